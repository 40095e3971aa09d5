// Makes the engine's arithmetic, numeric, string, conversion and date and
// time function nodes from the grammar's node requests.
#pragma once

#include "sql/sqlParseBuilder.h"

// The node for the request when its kind is one of these function nodes
// (*handled set to true), else null with *handled false.
sqlFunction* sqlBuildFunctionNode(sqlQueryRep* statement, const sqlNodeRequest& request,
                                  bool* handled);

// Gives a difference the interval written after it; false for a node that
// takes none.
bool sqlFunctionTakesResultInterval(sqlFunction* node);
void sqlFunctionSetResultInterval(sqlFunction* node, sqlValue* interval);
