// Stand-ins for what a statement drives but does not implement, so that the
// statement can be tested on its own:
//  - stubParse: the parse step. It pulls tokens up to a chosen token, lets a
//    parser action record a chosen code there, fills the parse root through
//    a chosen builder, and gives a chosen parser result.
//  - stubConditionPlan: the plan of a search condition; it records what the
//    statement handed it and answers a stub iterator.
//  - stubIterator: a plan with chosen output columns and plan class that
//    yields a chosen number of rows, or fails on a chosen call.
//  - stubNode and stubValue: an expression node and a value with a chosen
//    text and type name.
// Every stub counts its live objects, so tests can see that a statement's
// reset or destruction freed them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "sql/sqlCode.h"
#include "sql/sqlFunction.h"
#include "sql/sqlIterator.h"
#include "sql/sqlParseRoot.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlValue.h"

class stubValue : public sqlValueBase {
  public:
    static int alive;

    stubValue(sqlQueryRep* owner, std::string text = "", std::string typeName = "VARCHAR(8)");
    ~stubValue() override;

    fcOutStream& appendTypeName(fcOutStream& os) const override;
    int32_t sqlType() const override { return sqlTypeVarchar; }
    void setNull() override { markNull(); }
    int32_t displayWidth() const override { return static_cast<int32_t>(text_.size()); }
    int32_t setFromText(const char*, int32_t) override { return -1; }
    void appendText(fcOutStream& os) const override;
    void appendHex(fcOutStream&) const override {}
    sqlValueBase* clone() const override { return nullptr; }
    sqlValueBase* combineType(const sqlValueBase&) const override { return nullptr; }
    int32_t isAssignableFrom(const sqlValueBase&) const override { return 0; }
    int32_t assignFrom(const sqlValueBase&) override { return -1; }
    int32_t compare(const sqlValueBase&) const override { return 0; }
    int32_t storageSize() const override { return 0; }

  private:
    std::string text_;
    std::string typeName_;
};

class stubNode : public sqlFunction {
  public:
    static int alive;

    stubNode(sqlQueryRep* statement, int32_t token);
    ~stubNode() override;
    const char* getName() const override { return "stub"; }
};

// What a stub iterator's run did; kept by the test, so it outlives the plan.
struct stubCalls {
    int prepares = 0;
    int opens = 0;
    int rewinds = 0;
    int fetches = 0;
    int closes = 0;
    int all() const { return prepares + opens + rewinds + fetches + closes; }
};

struct stubColumn {
    const char* column;
    const char* alias;
};

enum class stubCall { none, prepare, open, rewind, fetch };

struct stubPlanShape {
    std::vector<stubColumn> columns = {};
    int32_t planClass = 1;
    int32_t rows = 0;
    // Fail the n-th call (1 = the first) of this kind with code (recorded
    // at the iterator's token).
    stubCall failOn = stubCall::none;
    int failAt = 1;
    int32_t failCode = sqlCodeTableAccess;
    stubCalls* calls = nullptr;
};

class stubIterator : public sqlIterator {
  public:
    static int alive;

    stubIterator(sqlQueryRep* statement, int32_t kind, int32_t token, stubPlanShape shape);
    ~stubIterator() override;

    int32_t prepare(sqlScope* scope) override;
    int32_t open() override;
    int32_t rewind() override;
    int32_t fetch() override;
    int32_t close() override;

  private:
    bool fails(stubCall call, int count);

    stubPlanShape shape_;
    stubCalls ownCalls_;
    stubCalls* calls_;
    int32_t position_ = 0;
};

// The parse step's script.
struct stubParseScript {
    int32_t result = sqlParseAccepted;
    // Tokens are pulled until this index is current (at most up to the end
    // of the tokens); -1 pulls none.
    int32_t stopAt = -1;
    // A code a parser action records at stopAt before the parse stops.
    int32_t actionCode = 0;
    std::function<void(sqlParseContext*)> build;
    // Observation.
    int calls = 0;
    int32_t kind = 0;
};

// The condition plan's script and what it was handed.
struct stubConditionScript {
    stubPlanShape plan;
    int calls = 0;
    std::string schema;
    std::string table;
    sqlFunction* condition = nullptr;
    int32_t levelSeen = -1;
};

extern stubParseScript stubParse;
extern stubConditionScript stubConditionPlan;

int32_t stubParseStep(sqlParseContext* context);
sqlIterator* stubConditionPlanStep(sqlQueryRep* statement, const char* schema, const char* table,
                                   sqlFunction* condition);

// Installs both stand-ins with fresh scripts for its lifetime.
class stubSteps {
  public:
    stubSteps();
    ~stubSteps();

  private:
    sqlParseStep parse_;
    sqlConditionPlanStep plan_;
};
