// A fixture for tests of expression nodes and plans over the test
// database: conditions in the prefix notation of treeBuilder.h, prepared as
// search conditions (level 0) or as selects over a scan (any level), then
// run through open and fetch.
//
// Tables of schema KOLM:
//  ROW1   one-row table A, B INTEGER, S, P VARCHAR(20), F CHAR(6),
//         E VARCHAR(4), D DATE, X DECIMAL(31,0), G BOOLEAN
//  PAIRS  A, B INTEGER, index (A, B) ascending
//  NAMES  NAME VARCHAR(300), index (NAME)
//  CNAMES NAME CHAR(8), index (NAME), the names of NAMES in CHAR order
//  DESCK  K INTEGER, index (K descending)
//  OTHER  Z INTEGER
// and schema SYS: SYSONLY (C INTEGER).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/fcOutStream.h"
#include "sql/sqlBaseTableIterator.h"
#include "sql/sqlCode.h"
#include "sql/sqlLex.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlSelectIterator.h"
#include "sql/sqlStatusArea.h"
#include "sql/sqlValue.h"
#include "testdb.h"
#include "treeBuilder.h"

// The table, level and text layout of a select built by selectParseStep:
// "[WHERE expr] item..." where an item is an expression, "*" or "T.*",
// optionally followed by AS name.
struct selectScript {
    std::string schema;
    std::string table = "ROW1";
    int32_t level = 2;
};
extern selectScript selectPlan;

int32_t selectParseStep(sqlParseContext* context);

inline const testCell N = std::nullopt;

class NodeTest : public ::testing::Test {
  protected:
    NodeTest();
    ~NodeTest() override;

    // Prepares text as a search condition over table (level 0).
    int32_t condition(const std::string& text, const char* table = "ROW1");
    // Prepares text as a select over table at the given level.
    int32_t select(const std::string& text, const char* table = "ROW1", int32_t level = 2);
    int32_t open(const char* user = nullptr);
    // Refills ROW1 (A, B, S, P, F, E, D, X, G; missing cells NULL), runs
    // the prepared statement once and gives the WHERE's truth (2 when the
    // WHERE was dropped), or -1 with the error in the status area.
    int32_t truth(const testRow& row);
    // Refills ROW1, runs once and gives column 0's text ("NULL" for NULL)
    // or "error".
    std::string value(const testRow& row);
    std::string typeName(int32_t column = 0);
    // Adds a table of schema KOLM (index keys {column, descending}).
    void addTable(const char* name, std::vector<testColumn> columns, std::vector<testRow> rows,
                  std::vector<sqlSortKey> index = {}, int32_t unique = 0, int32_t planClass = 0);
    // All rows the statement gives, each as its column texts joined by ",".
    std::vector<std::string> rows();

    sqlSelectIterator* root() const { return static_cast<sqlSelectIterator*>(q->rootIterator()); }
    sqlBaseTableIterator* scan() const {
        return static_cast<sqlBaseTableIterator*>(root()->child());
    }
    // Offset of token i of the text last prepared (a failed prepare keeps
    // no tokens, so the text is tokenized again here).
    int32_t offsetOf(int32_t i);

    testDatabase db;
    sqlStatusArea area;
    sqlQueryRep* q = nullptr;

  private:
    sqlParseStep savedParse_;
    std::string lastText_;
};

std::string valueText(const sqlValue* v);
std::string typeText(const sqlValue* v);
