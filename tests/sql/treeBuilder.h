// Builds expression trees for the engine's tests from a prefix notation
// read through the real lexer, so that every node records the index of a
// real token and errors can be checked at their offsets. It stands in for
// the grammar as the statement's parse step.
//
//   atom:  a name (column reference, T.C and S.T.C qualify it), a number
//          (INTEGER without a point, else DECIMAL of its digits), 'text'
//          (CHAR of its length), X'hex' (CHAR), TRUE, FALSE, NULL (a NULL INTEGER),
//          DATE 'yyyy-mm-dd', CURRENT_USER
//   form:  ( op args... ) with op one of
//          = <> < > <= >=            two operands
//          AND OR                    two or more, nested to the left
//          NOT x
//          BETWEEN x lo hi, NOT BETWEEN x lo hi
//          LIKE s p [e], NOT LIKE s p [e]
//          IN x items..., NOT IN x items...
//          IS NULL x, IS NOT NULL x
//          NULLIF a b, COALESCE args...
//          CASE [x] (WHEN w THEN r)... [(ELSE r)]; r NULL is THEN NULL
//          NULL type                 a NULL of type CHAR, VARCHAR, DATE,
//                                    DECIMAL, DOUBLE, INTEGER
//          PROBE id truth [cost]     a probe node (below)
//
// A probe is a BOOLEAN node that is never constant: each evaluation appends
// its id to probeLog, and it yields its truth (TRUE, FALSE or NULL), or
// fails with -404 for the truth FAIL.
#pragma once

#include <cstdint>
#include <vector>

#include "sql/sqlFunction.h"
#include "sql/sqlParseRoot.h"

class sqlLex;

extern std::vector<int32_t> probeLog;

// Builds the form starting at token *pos (moved past it); null on a
// malformed form (the test fails it).
sqlFunction* buildTree(sqlQueryRep* statement, sqlLex* lexer, int32_t* pos);

// A parse step that builds the whole token list as a condition (the first
// token is skipped when it is WHERE or WHEN), giving a syntax error at the
// end of the text for a malformed one.
int32_t treeConditionParseStep(sqlParseContext* context);
