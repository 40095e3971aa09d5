#include "stubPlan.h"

#include "foundation/fcOutStream.h"
#include "sql/sqlLex.h"
#include "sql/sqlScope.h"

int stubValue::alive = 0;
int stubNode::alive = 0;
int stubIterator::alive = 0;
stubParseScript stubParse;
stubConditionScript stubConditionPlan;

stubValue::stubValue(sqlQueryRep* owner, std::string text, std::string typeName)
    : sqlValueBase(owner, sqlClassChar, sqlFamilyCharacter),
      text_(std::move(text)),
      typeName_(std::move(typeName)) {
    ++alive;
}

stubValue::~stubValue() { --alive; }

fcOutStream& stubValue::appendTypeName(fcOutStream& os) const {
    os.write(typeName_.data(), static_cast<int>(typeName_.size()));
    return os;
}

void stubValue::appendText(fcOutStream& os) const {
    os.write(text_.data(), static_cast<int>(text_.size()));
}

stubNode::stubNode(sqlQueryRep* statement, int32_t token)
    : sqlFunction(statement, sqlFnCompare, token) {
    ++alive;
}

stubNode::~stubNode() { --alive; }

stubIterator::stubIterator(sqlQueryRep* statement, int32_t kind, int32_t token, stubPlanShape shape)
    : sqlIterator(statement, kind, token),
      shape_(std::move(shape)),
      calls_(shape_.calls != nullptr ? shape_.calls : &ownCalls_) {
    ++alive;
}

stubIterator::~stubIterator() { --alive; }

bool stubIterator::fails(stubCall call, int count) {
    if (shape_.failOn != call || shape_.failAt != count) return false;
    statement()->setCodeAtToken(shape_.failCode, token(), "stub");
    return true;
}

int32_t stubIterator::prepare(sqlScope*) {
    if (fails(stubCall::prepare, ++calls_->prepares)) return -1;
    const auto n = static_cast<int32_t>(shape_.columns.size());
    setColumnCount(n);
    for (int32_t i = 0; i < n; ++i) {
        columnDescs()[i].column = shape_.columns[i].column;
        columnDescs()[i].alias = shape_.columns[i].alias;
        columnValues()[i] = new stubValue(statement(), "v" + std::to_string(i));
    }
    planClass_ = shape_.planClass;
    return 0;
}

int32_t stubIterator::open() { return fails(stubCall::open, ++calls_->opens) ? -1 : 0; }

int32_t stubIterator::rewind() {
    if (fails(stubCall::rewind, ++calls_->rewinds)) return -1;
    position_ = 0;
    return 0;
}

int32_t stubIterator::fetch() {
    if (fails(stubCall::fetch, ++calls_->fetches)) return -1;
    if (position_ >= shape_.rows) return 1;
    ++position_;
    return 0;
}

int32_t stubIterator::close() {
    ++calls_->closes;
    return 0;
}

int32_t stubParseStep(sqlParseContext* context) {
    ++stubParse.calls;
    stubParse.kind = context->root->kind();
    int index = -1;
    while (context->lexer->currentIndex() < stubParse.stopAt &&
           context->lexer->currentIndex() < context->lexer->tokenCount())
        context->lexer->nextToken(&index);
    if (stubParse.actionCode != 0)
        context->statement->setCodeAtToken(stubParse.actionCode, stubParse.stopAt, "");
    if (stubParse.build) stubParse.build(context);
    return stubParse.result;
}

sqlIterator* stubConditionPlanStep(sqlQueryRep* statement, const char* schema, const char* table,
                                   sqlFunction* condition) {
    ++stubConditionPlan.calls;
    stubConditionPlan.schema = schema;
    stubConditionPlan.table = table;
    stubConditionPlan.condition = condition;
    stubConditionPlan.levelSeen = statement->optimisationLevel();
    return new stubIterator(statement, sqlIterSelect, -1, stubConditionPlan.plan);
}

stubSteps::stubSteps() : parse_(sqlStatementParseStep), plan_(sqlStatementConditionPlanStep) {
    stubParse = stubParseScript();
    stubConditionPlan = stubConditionScript();
    sqlStatementParseStep = stubParseStep;
    sqlStatementConditionPlanStep = stubConditionPlanStep;
}

stubSteps::~stubSteps() {
    sqlStatementParseStep = parse_;
    sqlStatementConditionPlanStep = plan_;
}
