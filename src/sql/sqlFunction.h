// sqlFunction: the base of every expression node (predicates, operators,
// function calls, aggregates, subqueries, column references, literals).
// A node owns one result value that always holds its latest value: nodes
// never return values, they update their result and report 0 or -1. While
// an evaluation frame of the statement's layout is active, the node's
// result is the frame's copy of that value (sqlEvalFrame.h) and the
// node's own value is only read, for its type.
//
// Phases: bind once while the statement is prepared (names, types, result
// value, cost, folding); accumulate (aggregates) and evaluate per row;
// reset when a run ends. A node registers itself with its statement when
// constructed and gives its slot back when destroyed; the statement's reset
// deletes the nodes still registered. A node never deletes its operands or
// values.
#pragma once

#include <cstdint>

#include "foundation/fcSmallHeap.h"
#include "sql/sqlBooleanValue.h"
#include "sql/sqlEvalFrame.h"

class sqlAndOrFunction;
class sqlColValFunction;
class sqlQueryRep;
class sqlScope;
class sqlValueBase;

// Node kinds, numbered in alphabetical order of the node classes.
enum sqlFunctionKind : int32_t {
    sqlFnAbs = 0,
    sqlFnAndOr = 1,
    sqlFnAvg = 2,
    sqlFnBetween = 3,
    sqlFnCase = 4,
    sqlFnCast = 5,
    sqlFnChar = 6,
    sqlFnCoalesce = 7,
    sqlFnColVal = 8,
    sqlFnCompare = 9,
    sqlFnConcat = 10,
    sqlFnCount = 11,
    sqlFnCounter = 12,
    sqlFnCurrentDate = 13,
    sqlFnCurrentUser = 14,
    sqlFnDateUtil = 15,
    sqlFnDecimal = 16,
    sqlFnExists = 17,
    sqlFnExtract = 18,
    sqlFnFold = 19,
    sqlFnFormatDateTime = 20,
    sqlFnHex = 21,
    sqlFnInList = 22,
    sqlFnIsNull = 23,
    sqlFnJustify = 24,
    sqlFnLength = 25,
    sqlFnLike = 26,
    sqlFnLitVal = 27,
    sqlFnMath = 28,
    sqlFnMathUtil1 = 29,
    sqlFnMinMax = 30,
    sqlFnNegate = 31,
    sqlFnNot = 32,
    sqlFnNullIf = 33,
    sqlFnPosition = 34,
    sqlFnPower = 35,
    sqlFnQuantComp = 36,
    sqlFnSign = 37,
    sqlFnSubquery = 38,
    sqlFnSubstr = 39,
    sqlFnSum = 40,
    sqlFnTimestamp = 41,
    sqlFnTrim = 42,
    sqlFnVariance = 43,
};

// The answers of sqlFunction::keepsRunState, in increasing order.
enum sqlRunState : int32_t {
    sqlRunStateNone = 0,
    sqlRunStateInstant = 1,
    sqlRunStateOther = 2,
};

class sqlFunction {
  public:
    FC_SMALL_HEAP_OBJECT

    sqlFunction(const sqlFunction&) = delete;
    sqlFunction& operator=(const sqlFunction&) = delete;
    virtual ~sqlFunction();

    // inAggregate: 1 while an aggregate's operand is bound; grouped: 1 for
    // the select list and HAVING of a grouped query.
    virtual int32_t bind(sqlScope* scope, int32_t inAggregate, int32_t grouped);
    // Offers the node to the base-table scan as key bounds; *handled = 1
    // when the bounds alone decide it.
    virtual int32_t getSearchArg(int32_t* handled);
    // newGroup 1 restarts an aggregate; 0 adds the current row.
    virtual int32_t accumulate(int32_t newGroup);
    virtual int32_t evaluate();
    // The run has ended.
    virtual void reset() {}
    // What reset has to clear in this node or below it: sqlRunStateNone
    // (nothing), sqlRunStateInstant (only values computed from the
    // statement's evaluation instant and user: the special registers and
    // what is kept from them), or sqlRunStateOther (a value kept for the
    // run from anything else, an aggregate, a subquery, a counter...).
    // Nodes whose reset only forwards to their operands answer the highest
    // of their operands' answers; every other node answers sqlRunStateOther
    // unless it says otherwise. Read once the node is bound.
    virtual int32_t keepsRunState() const { return sqlRunStateOther; }
    // Operator or function name, the message token when the statement keeps
    // no token text.
    virtual const char* getName() const = 0;

    sqlQueryRep* statement() const { return statement_; }
    int32_t registryIndex() const { return registryIndex_; }
    int32_t kind() const { return kind_; }
    int32_t token() const { return token_; }
    int32_t hasAggregate() const { return hasAggregate_; }
    int32_t isConstant() const { return constant_; }
    // The node's value holds for the run; in a frame, for the frame's
    // instant, when the frame holds the node's value (a slot of its own).
    int32_t isCurrent() const { return current_ != 0 && heldNow(); }
    int32_t cost() const { return cost_; }
    // The result as this thread sees it (its frame's copy in a frame).
    sqlValueBase* resultValue() const { return result_.get(); }
    // The statement's own result value.
    sqlValueBase* planResult() const { return result_.plan(); }
    // Bytes of scratch the node uses while it evaluates (frames hold them
    // for it, sqlEvalFrame::scratch).
    virtual int32_t scratchBytes() const { return 0; }

    // The node itself when it is an AND/OR, a column reference or an
    // arithmetic node; else null.
    sqlAndOrFunction* asAndOr();
    sqlColValFunction* asColVal();
    sqlFunction* asMath() { return kind_ == sqlFnMath ? this : nullptr; }

    // Converts a constant character operand of one node to the date, time,
    // timestamp, interval or enumerated type of the other, once (bind).
    static int32_t coerceLiteral(sqlFunction* a, sqlFunction* b);
    // Gives an enumerated literal of unknown type the type of the
    // enumerated operand it meets; -316 when neither type is known.
    static int32_t resolveEnumOperands(sqlFunction* a, sqlFunction* b);
    // A constant node takes v (which takes the old value first) as its
    // result; -1 leaves the node as it was and v to its owner.
    static int32_t replaceConstantValue(sqlFunction* node, sqlValueBase* v);
    // Stable ascending sort by cost.
    static void sortByCost(sqlFunction** nodes, int32_t count);
    // Evaluates an operand unless it is constant or current.
    static int32_t evaluateOperand(sqlFunction* node) {
        return node->constant_ || node->isCurrent() ? 0 : node->evaluate();
    }
    // Marks the node's value as holding for the run, or in a frame for the
    // frame's instant.
    void holdForRun() {
        if (sqlEvalFrame* f = sqlActiveFrame) {
            if ((current_ & kHoldsInFrames) != 0) f->hold(result_.plan()->frameSlot());
        } else {
            current_ |= kHeldInPlan;
        }
    }
    // Its value computed from the instant alone is kept by frames (the
    // layout gave its result a slot of its own).
    void holdInFrames() { current_ |= kHoldsInFrames; }

  protected:
    // Registers the node with its statement.
    sqlFunction(sqlQueryRep* statement, int32_t kind, int32_t token);

    // Every node of every compiled statement carries these: kept to five
    // words (the flags and the kind in one).
    sqlQueryRep* statement_;
    sqlFrameRef result_;
    int32_t registryIndex_;
    int32_t token_;
    int32_t cost_ = 0;
    uint8_t kind_;
    uint8_t hasAggregate_ = 0;
    uint8_t constant_ = 0;
    uint8_t current_ = 0;  // kHeldInPlan, kHoldsInFrames

    static constexpr uint8_t kHeldInPlan = 1;
    static constexpr uint8_t kHoldsInFrames = 2;
    // A run has ended: the value no longer holds (plan mode).
    void dropHold() { current_ &= static_cast<uint8_t>(~kHeldInPlan); }
    bool heldNow() const {
        const sqlEvalFrame* f = sqlActiveFrame;
        if (f == nullptr) return (current_ & kHeldInPlan) != 0;
        return (current_ & kHoldsInFrames) != 0 && f->held(result_.plan()->frameSlot());
    }

    // Bind helpers. makeBooleanResult creates the BOOLEAN result; fold
    // evaluates a constant node once (a failure fails the bind).
    void makeBooleanResult();
    int32_t fold() { return constant_ ? evaluate() : 0; }
    // -321 (or another "expecting" code) at the operand's token with its
    // text and type name.
    void setOperandTypeError(int32_t code, const sqlFunction* operand) const;
    // The three-valued truth an operand's result holds.
    static int32_t truthOf(const sqlFunction* node) {
        const sqlValueBase* v = node->resultValue();
        if (v == nullptr) return sqlTruthUnknown;
        return v->classCode() == sqlClassBoolean
                   ? static_cast<const sqlBooleanValue*>(v)->sqlBooleanValue::booleanValue()
                   : v->booleanValue();
    }
    void setTruth(int32_t truth) {
        sqlValueBase* r = result_.get();
        if (r->classCode() == sqlClassBoolean && truth >= sqlTruthUnknown && truth <= sqlTruthTrue)
            static_cast<sqlBooleanValue*>(r)->setTruth(truth);
        else
            r->setBoolean(truth);
    }
};

// The NOT table and the swapped-comparison table.
extern const int32_t sqlNotTruth[3];
extern const int32_t sqlSwappedCompare[6];
