#include "recordBuilder.h"

#include <cstring>

#include "sql/sqlParseActions.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlValue.h"
#include "valueOwner.h"

std::string recordedRoot;
bool recordRender = true;

namespace {

bool isAggregate(int32_t kind) {
    return kind == sqlFnAvg || kind == sqlFnMinMax || kind == sqlFnVariance || kind == sqlFnSum ||
           kind == sqlFnCount;
}

struct Shape {
    const char* name;
    int codes;
    int operands;
};

// How the kinds without a form of their own are written: name, then the
// codes, then the operands.
Shape shapeOf(int32_t kind) {
    switch (kind) {
        case sqlFnCurrentDate:
            return {"CURRENT_DATE", 1, 0};
        case sqlFnCurrentUser:
            return {"USER", 0, 0};
        case sqlFnCounter:
            return {"COUNTER", 1, 1};
        case sqlFnAvg:
            return {"AVG", 1, 1};
        case sqlFnMinMax:
            return {"MINMAX", 2, 1};
        case sqlFnVariance:
            return {"VARIANCE", 2, 1};
        case sqlFnSum:
            return {"SUM", 1, 1};
        case sqlFnCount:
            return {"COUNT", 1, 1};
        case sqlFnExtract:
            return {"EXTRACT", 1, 1};
        case sqlFnPosition:
            return {"POSITION", 0, 2};
        case sqlFnSubstr:
            return {"SUBSTR", 0, 3};
        case sqlFnTrim:
            return {"TRIM", 1, 2};
        case sqlFnAbs:
            return {"ABS", 0, 1};
        case sqlFnSign:
            return {"SIGN", 0, 1};
        case sqlFnMathUtil1:
            return {"MATH1", 1, 1};
        case sqlFnLength:
            return {"LENGTH", 1, 1};
        case sqlFnHex:
            return {"HEX", 0, 1};
        case sqlFnFold:
            return {"FOLD", 1, 1};
        case sqlFnJustify:
            return {"JUSTIFY", 1, 3};
        case sqlFnNullIf:
            return {"NULLIF", 0, 2};
        case sqlFnChar:
            return {"CHARFN", 1, 2};
        case sqlFnDecimal:
            return {"DECIMALFN", 1, 3};
        case sqlFnTimestamp:
            return {"TIMESTAMPFN", 0, 2};
        case sqlFnFormatDateTime:
            return {"FORMATDATETIME", 0, 2};
        case sqlFnDateUtil:
            return {"DATEUTIL", 1, 1};
        default:
            return {"?", 2, 3};
    }
}

const char* const kCompare[] = {"=", "<>", "<", ">", "<=", ">="};
const char* const kMath[] = {"+", "-", "*", "/", "%"};

std::string value(const sqlValue* v) {
    if (v == nullptr) return "-";
    return valueText(*v) + ":" + valueTypeName(*v);
}

std::string typeOf(const sqlValue* v) { return v != nullptr ? valueTypeName(*v) : "-"; }

}  // namespace

recNode::recNode(sqlQueryRep* statement, const sqlNodeRequest& r)
    : sqlFunction(statement, r.kind, r.token), request(r) {
    hasAggregate_ = isAggregate(r.kind) ? 1 : 0;
    for (sqlFunction* op : r.operand) {
        if (op != nullptr && op->hasAggregate()) hasAggregate_ = 1;
    }
    for (int32_t i = 0; i < r.operandCount && i < 50; ++i) {
        coalesce[i] = r.operands[i];
        if (coalesce[i] != nullptr && coalesce[i]->hasAggregate()) hasAggregate_ = 1;
    }
    request.operands = coalesce;
}

recIterator::recIterator(sqlQueryRep* statement, const sqlIteratorRequest& r)
    : sqlIterator(statement, r.kind, r.token), request(r) {}

sqlFunction* recordBuilder::makeNode(sqlQueryRep* statement, const sqlNodeRequest& request) {
    return new recNode(statement, request);
}

sqlIterator* recordBuilder::makeIterator(sqlQueryRep* statement,
                                         const sqlIteratorRequest& request) {
    return new recIterator(statement, request);
}

bool recordBuilder::takesResultInterval(sqlFunction* node) {
    auto* rec = static_cast<recNode*>(node);
    return rec->kind() == sqlFnMath && rec->resultInterval == nullptr;
}

void recordBuilder::setResultInterval(sqlFunction* node, sqlValue* interval) {
    static_cast<recNode*>(node)->resultInterval = interval;
}

std::string render(const sqlQueryRep* s, const sqlFunction* node) {
    if (node == nullptr) return "-";
    const auto* n = static_cast<const recNode*>(node);
    const sqlNodeRequest& r = n->request;
    auto op = [&](int i) { return render(s, r.operand[i]); };
    auto neg = [&](const char* word) { return std::string(r.code[0] ? "NOT " : "") + word; };
    std::string out;
    switch (r.kind) {
        case sqlFnAndOr:
            return "(" + std::string(r.code[0] ? "OR " : "AND ") + op(0) + " " + op(1) + ")";
        case sqlFnNot:
            return "(NOT " + op(0) + ")";
        case sqlFnCompare:
            return "(" + std::string(kCompare[r.code[0]]) + " " + op(0) + " " + op(1) + ")";
        case sqlFnBetween:
            return "(" + neg("BETWEEN ") + op(0) + " " + op(1) + " " + op(2) + ")";
        case sqlFnQuantComp:
            return "(" + std::string(kCompare[r.code[0]]) + (r.code[1] ? " ALL " : " ANY ") +
                   op(0) + " " + render(s, r.query) + ")";
        case sqlFnInList:
            out = "(" + neg("IN ") + op(0) + " (";
            for (const sqlValueListCell* c = r.list; c != nullptr; c = c->next) {
                out += render(s, c->expression) + (c->next != nullptr ? " " : "");
            }
            return out + "))";
        case sqlFnLike:
            return "(" + neg("LIKE ") + op(0) + " " + op(1) +
                   (r.operand[2] != nullptr ? " ESCAPE " + op(2) : "") + ")";
        case sqlFnIsNull:
            return std::string(r.code[0] ? "(IS NOT NULL " : "(IS NULL ") + op(0) + ")";
        case sqlFnExists:
            return "(EXISTS " + render(s, r.query) + ")";
        case sqlFnMath:
            return "(" + std::string(kMath[r.code[0]]) + " " + op(0) + " " + op(1) +
                   (n->resultInterval != nullptr ? " RESULT " + typeOf(n->resultInterval) : "") +
                   ")";
        case sqlFnConcat:
            return "(|| " + op(0) + " " + op(1) + ")";
        case sqlFnPower:
            return "(** " + op(0) + " " + op(1) + ")";
        case sqlFnNegate:
            return "(NEG " + op(0) + ")";
        case sqlFnCast:
            return "(CAST " + (r.operand[0] != nullptr ? op(0) : std::string("NULL")) + " " +
                   typeOf(r.value) + ")";
        case sqlFnLitVal:
            return value(r.value);
        case sqlFnColVal:
            for (const char* part : r.name) {
                if (*part == '\0') continue;
                out += (out.empty() ? "" : ".") + std::string(part);
            }
            return out.empty() ? "\"\"" : out;
        case sqlFnSubquery:
            return "(SUBQUERY " + render(s, r.query) + ")";
        case sqlFnCoalesce:
            out = "(COALESCE";
            for (int32_t i = 0; i < r.operandCount; ++i) out += " " + render(s, r.operands[i]);
            return out + ")";
        case sqlFnCase:
            out = "(CASE";
            if (r.operand[0] != nullptr) out += " " + op(0);
            for (const sqlWhenCell* w = r.whens; w != nullptr; w = w->next) {
                out += " (WHEN " + render(s, w->condition) + " THEN " +
                       (w->result != nullptr ? render(s, w->result) : std::string("NULL")) + ")";
            }
            if (r.elseToken >= 0) {
                out += " ELSE " + (r.operand[1] != nullptr ? op(1) : std::string("NULL"));
            }
            return out + ")";
        default: {
            const Shape shape = shapeOf(r.kind);
            out = "(" + std::string(shape.name);
            for (int i = 0; i < shape.codes; ++i) out += " " + std::to_string(r.code[i]);
            for (int i = 0; i < shape.operands; ++i) out += " " + op(i);
            return out + ")";
        }
    }
}

std::string render(const sqlQueryRep* s, const sqlIterator* plan) {
    if (plan == nullptr) return "-";
    const sqlIteratorRequest& r = static_cast<const recIterator*>(plan)->request;
    std::string out;
    switch (r.kind) {
        case sqlIterBaseTable:
            return "(SCAN " + (*r.schema != '\0' ? std::string(r.schema) + "." : "") + r.table +
                   " " + r.correlation + ")";
        case sqlIterJoin:
            return "(JOIN " + render(s, r.input[0]) + " " + render(s, r.input[1]) + ")";
        case sqlIterUnique:
            return "(DISTINCT " + render(s, r.input[0]) + ")";
        case sqlIterSort:
            out = "(SORT " + render(s, r.input[0]);
            for (const sqlSortKeyCell* k = r.sortKeys; k != nullptr; k = k->next) {
                out += " " + std::string(s->tokenText(k->token)) + (k->descending ? " DESC" : "");
            }
            return out + ")";
        default:
            break;
    }
    out = r.kind == sqlIterGroup ? "(GROUP " : "(SELECT ";
    out += render(s, r.input[0]);
    if (r.where != nullptr) out += " WHERE " + render(s, r.where);
    if (r.grouping != nullptr) {
        out += " BY";
        for (const sqlGroupingCell* g = r.grouping; g != nullptr; g = g->next) {
            out += " " + std::string(s->tokenText(g->token));
        }
    }
    if (r.having != nullptr) out += " HAVING " + render(s, r.having);
    out += " :";
    for (const sqlSelectItemCell* i = r.items; i != nullptr; i = i->next) {
        out += " ";
        if (i->starToken >= 0) {
            if (i->schema != nullptr) out += std::string(i->schema) + ".";
            if (i->table != nullptr) out += std::string(i->table) + ".";
            out += "*";
        } else {
            out += render(s, i->expression);
        }
        if (i->aliasToken >= 0) out += " AS " + std::string(s->tokenText(i->aliasToken));
        if (i->next != nullptr) out += ",";
    }
    return out + ")";
}

int32_t recordParseStep(sqlParseContext* context) {
    static recordBuilder builder;
    recordedRoot.clear();
    const int32_t result = sqlParseWithBuilder(context, &builder);
    if (result != sqlParseAccepted || !recordRender) return result;
    const sqlParseRoot* root = context->root;
    if (root->query() != nullptr) {
        recordedRoot =
            "L" + std::to_string(root->level()) + " " + render(context->statement, root->query());
    } else {
        recordedRoot = root->expression() != nullptr
                           ? render(context->statement, root->expression())
                           : std::string("none");
    }
    return result;
}

sqlIterator* recordConditionPlanStep(sqlQueryRep* statement, const char*, const char*,
                                     sqlFunction*) {
    sqlIteratorRequest r;
    r.kind = sqlIterSelect;
    return new recIterator(statement, r);
}

recordSteps::recordSteps() : parse_(sqlStatementParseStep), plan_(sqlStatementConditionPlanStep) {
    sqlStatementParseStep = recordParseStep;
    sqlStatementConditionPlanStep = recordConditionPlanStep;
}

recordSteps::~recordSteps() {
    sqlStatementParseStep = parse_;
    sqlStatementConditionPlanStep = plan_;
}
