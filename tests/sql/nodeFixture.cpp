#include "nodeFixture.h"

#include "sql/sqlFunction.h"
#include "sql/sqlParseRoot.h"
#include "sql/sqlValueNodes.h"

selectScript selectPlan;

std::string valueText(const sqlValue* v) {
    if (v == nullptr) return "none";
    if (static_cast<const sqlValueBase*>(v)->isNull()) return "NULL";
    char buffer[512];
    fcBufOutStream out(buffer, sizeof buffer);
    v->appendText(out);
    return std::string(buffer, static_cast<size_t>(out.position()));
}

std::string typeText(const sqlValue* v) {
    if (v == nullptr) return "none";
    char buffer[128];
    fcBufOutStream out(buffer, sizeof buffer);
    v->appendTypeName(out);
    return std::string(buffer, static_cast<size_t>(out.position()));
}

int32_t selectParseStep(sqlParseContext* context) {
    sqlQueryRep* s = context->statement;
    sqlLex* lex = context->lexer;
    int32_t pos = 0;
    sqlFunction* where = nullptr;
    if (lex->tokenCount() > 0 && std::strcmp(lex->tokenText(0), "WHERE") == 0) {
        pos = 1;
        where = buildTree(s, lex, &pos);
        if (where == nullptr) return sqlParseSyntaxError;
    }
    sqlSelectItemCell* items = nullptr;
    int32_t count = 0;
    while (pos < lex->tokenCount()) {
        sqlSelectItemCell* cell = nullptr;
        const char* text = lex->tokenText(pos);
        if (std::strcmp(text, "*") == 0) {
            cell = s->newParseCell(nullptr, pos++, nullptr, nullptr, -1);
        } else if (std::strcmp(lex->namePart(pos, 3), "*") == 0) {
            cell = s->newParseCell(nullptr, pos, lex->namePart(pos, 1), lex->namePart(pos, 2), -1);
            ++pos;
        } else {
            sqlFunction* f = buildTree(s, lex, &pos);
            if (f == nullptr) return sqlParseSyntaxError;
            cell = s->newParseCell(f, -1, nullptr, nullptr, -1);
        }
        if (pos + 1 < lex->tokenCount() && std::strcmp(lex->tokenText(pos), "AS") == 0) {
            cell->aliasToken = pos + 1;
            pos += 2;
        }
        items = sqlListAppend(items, cell);
        ++count;
    }
    auto* scan = new sqlBaseTableIterator(s, 0, selectPlan.schema.c_str(), selectPlan.table.c_str(),
                                          selectPlan.table.c_str());
    context->root->setQuery(new sqlSelectIterator(s, 0, scan, where, items, count),
                            selectPlan.level);
    return sqlParseAccepted;
}

NodeTest::NodeTest() : savedParse_(sqlStatementParseStep) {
    sqlStatementParseStep = treeConditionParseStep;
    probeLog.clear();
    probeLog.reserve(200000);
    testTableDef row1;
    row1.name = "ROW1";
    row1.oneRow = true;
    row1.columns = {
        {"A", sqlTypeInteger},     {"B", sqlTypeInteger},        {"S", sqlTypeVarchar, 20},
        {"P", sqlTypeVarchar, 20}, {"F", sqlTypeChar, 6},        {"E", sqlTypeVarchar, 4},
        {"D", sqlTypeDate},        {"X", sqlTypeDecimal, 31, 0}, {"G", sqlTypeBoolean}};
    EXPECT_TRUE(db.addTable("KOLM", row1));

    testTableDef pairs;
    pairs.name = "PAIRS";
    pairs.columns = {{"A", sqlTypeInteger}, {"B", sqlTypeInteger}};
    pairs.index = {{0, 0}, {1, 0}};
    pairs.uniqueIndex = 1;
    pairs.rows = {{"1", "1"}, {"4", "7"}, {"5", "2"}, {"5", "4"}, {"6", "0"}, {N, "0"}};
    EXPECT_TRUE(db.addTable("KOLM", pairs));

    testTableDef names;
    names.name = "NAMES";
    names.columns = {{"NAME", sqlTypeVarchar, 300}};
    names.index = {{0, 0}};
    names.rows = {{"aa"}, {"ab"}, {"ab\tx"}, {"abz"}, {"ac"}, {"b"}};
    EXPECT_TRUE(db.addTable("KOLM", names));

    // The same names as CHAR(8): blank-padded, "ab\tx" comes before "ab".
    testTableDef cnames = names;
    cnames.name = "CNAMES";
    cnames.columns = {{"NAME", sqlTypeChar, 8}};
    cnames.rows = {{"aa"}, {"ab\tx"}, {"ab"}, {"abz"}, {"ac"}, {"b"}};
    EXPECT_TRUE(db.addTable("KOLM", cnames));

    testTableDef desc;
    desc.name = "DESCK";
    desc.columns = {{"K", sqlTypeInteger}};
    desc.index = {{0, 1}};
    desc.rows = {{"9"}, {"5"}, {"1"}};
    EXPECT_TRUE(db.addTable("KOLM", desc));

    testTableDef other;
    other.name = "OTHER";
    other.columns = {{"Z", sqlTypeInteger}};
    other.rows = {{"1"}};
    EXPECT_TRUE(db.addTable("KOLM", other));

    testTableDef sys;
    sys.name = "SYSONLY";
    sys.columns = {{"C", sqlTypeInteger}};
    sys.rows = {{"3"}};
    EXPECT_TRUE(db.addTable("SYS", sys));

    q = sqlQueryRep::create(&db, &area);
}

NodeTest::~NodeTest() {
    sqlQueryRep::destroy(q);
    sqlStatementParseStep = savedParse_;
    EXPECT_EQ(db.tablesAlive(), 0);
}

void NodeTest::addTable(const char* name, std::vector<testColumn> columns,
                        std::vector<testRow> rows, std::vector<sqlSortKey> index, int32_t unique,
                        int32_t planClass) {
    testTableDef d;
    d.name = name;
    d.columns = std::move(columns);
    d.rows = std::move(rows);
    d.index = std::move(index);
    d.uniqueIndex = unique;
    d.planClass = planClass;
    ASSERT_TRUE(db.addTable("KOLM", d));
}

int32_t NodeTest::offsetOf(int32_t i) {
    sqlLex lex(&db, nullptr);
    lex.tokenize(lastText_.data(), static_cast<int32_t>(lastText_.size()));
    return lex.tokenOffset(i);
}

int32_t NodeTest::condition(const std::string& text, const char* table) {
    lastText_ = text;
    sqlStatementParseStep = treeConditionParseStep;
    return q->prepareCondition("KOLM", table, text.data(), static_cast<int32_t>(text.size()), 0);
}

int32_t NodeTest::select(const std::string& text, const char* table, int32_t level) {
    lastText_ = text;
    sqlStatementParseStep = selectParseStep;
    selectPlan = selectScript();
    selectPlan.table = table;
    selectPlan.level = level;
    return q->prepare("KOLM", text.data(), static_cast<int32_t>(text.size()), 0);
}

int32_t NodeTest::open(const char* user) {
    return q->open(fcDate(2024, 2, 29), fcTime(13, 14, 15, 0), 0, user);
}

int32_t NodeTest::truth(const testRow& row) {
    db.setOneRow("KOLM", "ROW1", row);
    if (open() != 0) return -1;
    const int32_t rc = q->fetch();
    if (rc != 0 && area.code() != sqlCodeNoData) return -1;
    sqlFunction* where = root()->where();
    return where != nullptr ? where->resultValue()->booleanValue() : sqlTruthTrue;
}

std::string NodeTest::value(const testRow& row) {
    db.setOneRow("KOLM", "ROW1", row);
    if (open() != 0 || q->fetch() != 0) return "error";
    return valueText(q->columnValue(0));
}

std::string NodeTest::typeName(int32_t column) { return typeText(q->columnValue(column)); }

std::vector<std::string> NodeTest::rows() {
    std::vector<std::string> out;
    if (open() != 0) return {"error"};
    while (q->fetch() == 0) {
        std::string r;
        for (int32_t i = 0; i < q->columnCount(); ++i) {
            if (i > 0) r += ",";
            r += valueText(q->columnValue(i));
        }
        out.push_back(r);
    }
    if (area.code() != sqlCodeNoData) out.push_back("error " + std::to_string(area.code()));
    return out;
}
