// A parse-tree builder that records each construct the grammar asks for,
// so that every production can be tested before the engine has its node or
// operator: render() writes a recorded node or plan as a bracketed tree.
//
// Nodes and plans are registered in the statement like the engine's and
// freed by its reset. recordParseStep is a statement parse step that
// parses through a recordBuilder; recordConditionPlanStep answers a
// recorded plan for a search condition.
#pragma once

#include <string>

#include "sql/sqlFunction.h"
#include "sql/sqlIterator.h"
#include "sql/sqlParseBuilder.h"

class recNode : public sqlFunction {
  public:
    recNode(sqlQueryRep* statement, const sqlNodeRequest& request);
    const char* getName() const override { return "recorded"; }

    sqlNodeRequest request;
    sqlFunction* coalesce[50] = {};
    sqlValue* resultInterval = nullptr;
};

class recIterator : public sqlIterator {
  public:
    recIterator(sqlQueryRep* statement, const sqlIteratorRequest& request);
    int32_t prepare(sqlScope*) override { return 0; }
    int32_t rewind() override { return 0; }
    int32_t fetch() override { return 1; }
    int32_t close() override { return 0; }

    sqlIteratorRequest request;
};

class recordBuilder : public sqlParseBuilder {
  public:
    sqlFunction* makeNode(sqlQueryRep* statement, const sqlNodeRequest& request) override;
    sqlIterator* makeIterator(sqlQueryRep* statement, const sqlIteratorRequest& request) override;
    bool takesResultInterval(sqlFunction* node) override;
    void setResultInterval(sqlFunction* node, sqlValue* interval) override;
};

// Bracketed trees of recorded nodes and plans ("-" for none).
std::string render(const sqlQueryRep* statement, const sqlFunction* node);
std::string render(const sqlQueryRep* statement, const sqlIterator* plan);

// What the last recordParseStep left in its parse root: "L<level> <plan>"
// for a statement, the condition's tree (or "none") for a search condition.
extern std::string recordedRoot;
// When false, recordParseStep leaves recordedRoot empty (for inputs too
// deep to render).
extern bool recordRender;
int32_t recordParseStep(sqlParseContext* context);
sqlIterator* recordConditionPlanStep(sqlQueryRep* statement, const char* schema, const char* table,
                                     sqlFunction* condition);

// Installs both record steps for its lifetime.
class recordSteps {
  public:
    recordSteps();
    ~recordSteps();

  private:
    sqlParseStep parse_;
    sqlConditionPlanStep plan_;
};
