#include "treeBuilder.h"

#include <cstring>
#include <string>

#include "sql/sqlAggregates.h"
#include "sql/sqlAndOrFunction.h"
#include "sql/sqlBaseTableIterator.h"
#include "sql/sqlCaseFunction.h"
#include "sql/sqlCode.h"
#include "sql/sqlGroupIterator.h"
#include "sql/sqlLex.h"
#include "sql/sqlPredicates.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlSelectIterator.h"
#include "sql/sqlSubqueryFunctions.h"
#include "sql/sqlValue.h"
#include "sql/sqlValueNodes.h"

std::vector<int32_t> probeLog;

namespace {

class probeNode : public sqlFunction {
  public:
    probeNode(sqlQueryRep* s, int32_t token, int32_t id, int32_t truth, int32_t cost)
        : sqlFunction(s, sqlFnCompare, token), id_(id), truth_(truth) {
        cost_ = cost;
    }
    int32_t bind(sqlScope*, int32_t, int32_t) override {
        makeBooleanResult();
        return 0;
    }
    int32_t evaluate() override {
        if (probeLog.size() < probeLog.capacity()) probeLog.push_back(id_);
        if (truth_ < 0) {
            statement_->setCodeAtToken(sqlCodeInvalidArgument, token_, "PROBE");
            return -1;
        }
        setTruth(truth_);
        return 0;
    }
    const char* getName() const override { return "PROBE"; }

  private:
    int32_t id_;
    int32_t truth_;
};

struct Reader {
    sqlQueryRep* s;
    sqlLex* lex;
    int32_t pos;

    const char* text(int32_t i) const { return lex->tokenText(i); }
    bool is(int32_t i, const char* t) const {
        return i < lex->tokenCount() && std::strcmp(text(i), t) == 0;
    }
    bool atEnd() const { return pos >= lex->tokenCount(); }

    sqlFunction* literal(int32_t token, int32_t type, int32_t a, int32_t b, const char* value,
                         int32_t length) {
        sqlValueBase* v = sqlCreateValue(s, type, a, b);
        if (value != nullptr && v->setFromText(value, length) < 0) return nullptr;
        return new sqlLitValFunction(s, token, v);
    }

    sqlFunction* atom() {
        const int32_t t = pos++;
        const sqlToken* tok = lex->token(t);
        const char* x = text(t);
        if (tok->tokenClass == sqlClassName) {
            return new sqlColValFunction(s, t, lex->namePart(t, 1), lex->namePart(t, 2),
                                         lex->namePart(t, 3));
        }
        if (tok->tokenClass == sqlClassLiteral && tok->kind == sqlValueKindNumeric) {
            const bool point = std::strchr(x, '.') != nullptr;
            if (!point) return literal(t, sqlTypeInteger, 0, 0, x, tok->length);
            return literal(t, sqlTypeDecimal, lex->numberParts(t), lex->numberScale(t), x,
                           static_cast<int32_t>(std::strlen(x)));
        }
        const char* src = lex->sourceText();
        const bool hex = tok->offset > 0 && src[tok->offset] == '\'' &&
                         (src[tok->offset - 1] == 'X' || src[tok->offset - 1] == 'x');
        if (tok->tokenClass == sqlClassLiteral && hex) {
            const auto digits = static_cast<int32_t>(std::strlen(x));
            sqlValueBase* v = sqlCreateValue(s, sqlTypeChar, (digits + 1) / 2, 0);
            if (v->setFromHex(x, digits) < 0) return nullptr;
            return new sqlLitValFunction(s, t, v);
        }
        if (tok->tokenClass == sqlClassLiteral) {
            const auto n = static_cast<int32_t>(std::strlen(x));
            sqlValueBase* v = sqlCreateValue(s, sqlTypeChar, n, 0);
            v->setChar(x, n);
            return new sqlLitValFunction(s, t, v);
        }
        if (is(t, "TRUE")) return literal(t, sqlTypeBoolean, 0, 0, "TRUE", 4);
        if (is(t, "FALSE")) return literal(t, sqlTypeBoolean, 0, 0, "FALSE", 5);
        if (is(t, "NULL")) return literal(t, sqlTypeInteger, 0, 0, nullptr, 0);
        if (is(t, "CURRENT_USER")) return new sqlCurrentUserFunction(s, t);
        if (is(t, "DATE")) {
            const int32_t st = pos++;
            const char* d = text(st);
            sqlValueBase* v = sqlCreateValue(s, sqlTypeDate, 0, 0);
            if (v->setFromText(d, static_cast<int32_t>(std::strlen(d))) < 0) return nullptr;
            return new sqlLitValFunction(s, st, v);
        }
        return nullptr;
    }

    // Reads operands up to the closing parenthesis.
    bool operands(std::vector<sqlFunction*>& out) {
        while (!atEnd() && !is(pos, ")")) {
            sqlFunction* f = expr();
            if (f == nullptr) return false;
            out.push_back(f);
        }
        if (atEnd()) return false;
        ++pos;
        return true;
    }

    int32_t compareCode(int32_t t) const {
        static const char* const ops[] = {"=", "<>", "<", ">", "<=", ">="};
        for (int32_t i = 0; i < 6; ++i)
            if (is(t, ops[i])) return i;
        return -1;
    }

    sqlFunction* caseForm(int32_t t) {
        sqlFunction* operand = nullptr;
        if (!(is(pos, "(") && is(pos + 1, "WHEN"))) {
            operand = expr();
            if (operand == nullptr) return nullptr;
        }
        sqlWhenCell* whens = nullptr;
        int32_t elseToken = -1;
        sqlFunction* elseNode = nullptr;
        while (is(pos, "(")) {
            const int32_t kw = pos + 1;
            pos += 2;
            if (is(kw, "WHEN")) {
                sqlFunction* w = expr();
                if (w == nullptr || !is(pos, "THEN")) return nullptr;
                const int32_t thenToken = pos++;
                sqlFunction* r = nullptr;
                if (is(pos, "NULL"))
                    ++pos;
                else if ((r = expr()) == nullptr)
                    return nullptr;
                whens = sqlListAppend(whens, s->newWhenCell(kw, w, thenToken, r));
            } else if (is(kw, "ELSE")) {
                elseToken = kw;
                if (is(pos, "NULL"))
                    ++pos;
                else if ((elseNode = expr()) == nullptr)
                    return nullptr;
            } else {
                return nullptr;
            }
            if (!is(pos, ")")) return nullptr;
            ++pos;
        }
        if (!is(pos, ")")) return nullptr;
        ++pos;
        return new sqlCaseFunction(s, t, operand, whens, elseToken, elseNode);
    }

    sqlFunction* nullOf(int32_t t) {
        const int32_t typeToken = pos++;
        static const struct {
            const char* name;
            int32_t type, a, b;
        } types[] = {{"CHAR", sqlTypeChar, 1, 0},     {"VARCHAR", sqlTypeVarchar, 8, 0},
                     {"DATE", sqlTypeDate, 0, 0},     {"DECIMAL", sqlTypeDecimal, 5, 2},
                     {"DOUBLE", sqlTypeDouble, 0, 0}, {"INTEGER", sqlTypeInteger, 0, 0}};
        for (const auto& ty : types) {
            if (!is(typeToken, ty.name)) continue;
            if (!is(pos, ")")) return nullptr;
            ++pos;
            return literal(t, ty.type, ty.a, ty.b, nullptr, 0);
        }
        return nullptr;
    }

    bool isAggregate(int32_t t) const {
        static const char* const names[] = {"COUNT", "SUM",      "AVG",   "MIN",
                                            "MAX",   "VARIANCE", "STDDEV"};
        for (const char* n : names)
            if (is(t, n)) return true;
        return false;
    }

    // (COUNT *), (F [DISTINCT] x) for the aggregates F.
    sqlFunction* aggregateForm(int32_t op) {
        if (!isAggregate(op)) return nullptr;
        int32_t distinct = 0;
        if (is(pos, "DISTINCT")) {
            distinct = 1;
            ++pos;
        }
        sqlFunction* x = nullptr;
        if (is(op, "COUNT") && is(pos, "*"))
            ++pos;
        else if ((x = expr()) == nullptr)
            return nullptr;
        if (!is(pos, ")")) return nullptr;
        ++pos;
        if (is(op, "COUNT")) return new sqlCountFunction(s, op, x, distinct);
        if (x == nullptr) return nullptr;
        if (is(op, "SUM")) return new sqlSumFunction(s, op, x, distinct);
        if (is(op, "AVG")) return new sqlAvgFunction(s, op, x, distinct);
        if (is(op, "MIN") || is(op, "MAX")) return new sqlMinMaxFunction(s, op, is(op, "MAX"), x);
        return new sqlVarianceFunction(s, op, x, distinct, is(op, "STDDEV") ? 1 : 0);
    }

    // After "(SELECT": table [WHERE w] items... ")"; a select, or a group
    // operator without GROUP BY when an item holds an aggregate.
    sqlIterator* selectForm(int32_t t) {
        if (atEnd()) return nullptr;
        const int32_t tableToken = pos++;
        sqlFunction* where = nullptr;
        if (is(pos, "WHERE")) {
            ++pos;
            if ((where = expr()) == nullptr) return nullptr;
        }
        sqlSelectItemCell* items = nullptr;
        int32_t count = 0;
        bool aggregate = false;
        while (!atEnd() && !is(pos, ")")) {
            sqlSelectItemCell* cell = nullptr;
            if (is(pos, "*")) {
                cell = s->newParseCell(nullptr, pos++, nullptr, nullptr, -1);
            } else {
                sqlFunction* f = expr();
                if (f == nullptr) return nullptr;
                aggregate = aggregate || f->hasAggregate();
                cell = s->newParseCell(f, -1, nullptr, nullptr, -1);
            }
            items = sqlListAppend(items, cell);
            ++count;
        }
        if (atEnd()) return nullptr;
        ++pos;
        const char* table = text(tableToken);
        auto* scan = new sqlBaseTableIterator(s, tableToken, "", table, table);
        if (aggregate)
            return new sqlGroupIterator(s, t, scan, where, nullptr, nullptr, items, count);
        return new sqlSelectIterator(s, t, scan, where, items, count);
    }

    // A "(SELECT ...)" operand.
    sqlIterator* subquery() {
        if (!is(pos, "(") || !is(pos + 1, "SELECT")) return nullptr;
        pos += 2;
        return selectForm(pos - 1);
    }

    sqlFunction* subqueryForm(int32_t op) {
        sqlFunction* f = nullptr;
        if (is(op, "SELECT")) {
            sqlIterator* root = selectForm(op);
            return root != nullptr ? new sqlSubqueryFunction(s, op, root) : nullptr;
        }
        if (is(op, "EXISTS")) {
            sqlIterator* root = subquery();
            if (root != nullptr) f = new sqlExistsFunction(s, op, root);
        } else {
            const int32_t code = compareCode(pos++);
            sqlFunction* left = code >= 0 ? expr() : nullptr;
            sqlIterator* root = left != nullptr ? subquery() : nullptr;
            if (root != nullptr)
                f = new sqlQuantCompFunction(s, op, code, left, root, is(op, "ALL"));
        }
        if (f == nullptr || !is(pos, ")")) return nullptr;
        ++pos;
        return f;
    }

    sqlFunction* form() {
        ++pos;  // "("
        const int32_t t = pos++;
        bool negated = false;
        int32_t op = t;
        if (is(t, "NOT") && (is(pos, "BETWEEN") || is(pos, "LIKE") || is(pos, "IN"))) {
            negated = true;
            op = pos++;
        }
        if (is(op, "CASE")) return caseForm(op);
        if (is(op, "NULL")) return nullOf(op);
        if (is(op, "IS")) {
            if (is(pos, "NOT")) {
                negated = true;
                ++pos;
            }
            if (!is(pos, "NULL")) return nullptr;
            ++pos;
        }
        if (is(op, "PROBE")) {
            const int32_t id = std::atoi(text(pos++));
            const char* truth = text(pos++);
            int32_t value = std::strcmp(truth, "TRUE") == 0    ? sqlTruthTrue
                            : std::strcmp(truth, "FALSE") == 0 ? sqlTruthFalse
                            : std::strcmp(truth, "NULL") == 0  ? sqlTruthUnknown
                                                               : -1;
            int32_t cost = 1;
            if (!is(pos, ")")) cost = std::atoi(text(pos++));
            if (!is(pos, ")")) return nullptr;
            ++pos;
            return new probeNode(s, t, id, value, cost);
        }
        if (is(op, "SELECT") || is(op, "EXISTS") || is(op, "ALL") || is(op, "SOME"))
            return subqueryForm(op);
        if (sqlFunction* f = aggregateForm(op); f != nullptr || isAggregate(op)) return f;
        std::vector<sqlFunction*> a;
        if (!operands(a)) return nullptr;
        const auto n = a.size();
        if (const int32_t code = compareCode(op); code >= 0 && n == 2)
            return new sqlCompareFunction(s, op, code, a[0], a[1]);
        if ((is(op, "AND") || is(op, "OR")) && n >= 2) {
            const int32_t which = is(op, "OR") ? sqlAndOrFunction::kOr : sqlAndOrFunction::kAnd;
            sqlFunction* f = new sqlAndOrFunction(s, op, which, a[0], a[1]);
            for (size_t i = 2; i < n; ++i) f = new sqlAndOrFunction(s, op, which, f, a[i]);
            return f;
        }
        if (is(op, "NOT") && n == 1) return new sqlNotFunction(s, op, a[0]);
        if (is(op, "BETWEEN") && n == 3)
            return new sqlBetweenFunction(s, op, a[0], a[1], a[2], negated);
        if (is(op, "LIKE") && (n == 2 || n == 3))
            return new sqlLikeFunction(s, op, a[0], a[1], n == 3 ? a[2] : nullptr, negated);
        if (is(op, "IN") && n >= 1) {
            sqlValueListCell* items = nullptr;
            for (size_t i = 1; i < n; ++i) items = sqlListAppend(items, s->newValueListCell(a[i]));
            return new sqlInListFunction(s, op, a[0], items, negated);
        }
        if (is(op, "IS") && n == 1) return new sqlIsNullFunction(s, op, a[0], negated);
        if (is(op, "NULLIF") && n == 2) return new sqlNullIfFunction(s, op, a[0], a[1]);
        if (is(op, "COALESCE") && n >= 1)
            return new sqlCoalesceFunction(s, op, a.data(), static_cast<int32_t>(n));
        return nullptr;
    }

    sqlFunction* expr() {
        if (atEnd()) return nullptr;
        return is(pos, "(") ? form() : atom();
    }
};

}  // namespace

sqlFunction* buildTree(sqlQueryRep* statement, sqlLex* lexer, int32_t* pos) {
    Reader r{statement, lexer, *pos};
    sqlFunction* f = r.expr();
    *pos = r.pos;
    return f;
}

int32_t treeConditionParseStep(sqlParseContext* context) {
    sqlLex* lex = context->lexer;
    int32_t pos = 0;
    if (lex->tokenCount() == 0) return sqlParseAccepted;
    if (std::strcmp(lex->tokenText(0), "WHERE") == 0 || std::strcmp(lex->tokenText(0), "WHEN") == 0)
        pos = 1;
    sqlFunction* f = buildTree(context->statement, lex, &pos);
    if (f == nullptr || pos != lex->tokenCount()) return sqlParseSyntaxError;
    context->root->setExpression(f);
    return sqlParseAccepted;
}
