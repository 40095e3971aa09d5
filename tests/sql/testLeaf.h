// Leaves for expression trees built by hand in tests: a value that is
// constant (a literal) or changes between evaluations (a column), with a
// count of its evaluations and an optional failure.
#pragma once

#include <cstring>
#include <string>

#include "foundation/fcOutStream.h"
#include "sql/sqlFunction.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlStatusArea.h"
#include "sql/sqlValue.h"
#include "testdb.h"

class testLeaf : public sqlFunction {
  public:
    // A leaf of the type; text "NULL" leaves it NULL.
    testLeaf(sqlQueryRep* q, int32_t constant, int32_t sqlType, int32_t a, int32_t b,
             const char* text, const char* name = "leaf")
        : sqlFunction(q, constant ? sqlFnLitVal : sqlFnColVal, -1), name_(name) {
        constant_ = constant;
        result_ = sqlCreateValue(q, sqlType, a, b);
        set(text);
        cost_ = 1;
    }

    // 0 when the text was taken.
    int32_t set(const char* text) {
        if (std::strcmp(text, "NULL") == 0) {
            result_->setNull();
            return 0;
        }
        return result_->setFromText(text, static_cast<int32_t>(std::strlen(text)));
    }
    void failNext() { fail_ = 1; }
    // Stands in for an aggregate: counts the accumulate calls it receives.
    void markAggregate() { hasAggregate_ = 1; }
    int32_t accumulate(int32_t) override {
        ++accumulations;
        return 0;
    }

    int32_t evaluate() override {
        ++evaluations;
        if (fail_) {
            fail_ = 0;
            statement_->setCodeAtToken(-421, token_, name_);
            return -1;
        }
        return 0;
    }
    void reset() override { ++resets; }
    const char* getName() const override { return name_; }

    int32_t evaluations = 0;
    int32_t resets = 0;
    int32_t accumulations = 0;

  private:
    const char* name_;
    int32_t fail_ = 0;
};

// A statement over the test database with its status area; values and
// nodes made for it go with it.
struct testStatement {
    testDatabase db;
    sqlStatusArea status;
    sqlQueryRep* q;

    testStatement() {
        db.setLimits(250, 1500, 64);
        q = sqlQueryRep::create(&db, &status);
    }
    ~testStatement() { sqlQueryRep::destroy(q); }
    testStatement(const testStatement&) = delete;
    testStatement& operator=(const testStatement&) = delete;

    testLeaf* lit(int32_t type, int32_t a, int32_t b, const char* text, const char* name = "lit") {
        return new testLeaf(q, 1, type, a, b, text, name);
    }
    testLeaf* col(int32_t type, int32_t a, int32_t b, const char* text, const char* name = "col") {
        return new testLeaf(q, 0, type, a, b, text, name);
    }
    int32_t code() const { return status.code(); }
    std::string token(int32_t n) const { return status.token(n); }
    void clear() { status.clear(); }
};

inline std::string textOf(const sqlValue* v) {
    if (v == nullptr) return "<none>";
    const sqlValueBase* b = static_cast<const sqlValueBase*>(v);
    if (b->isNull()) return "NULL";
    char buf[4096];
    fcBufOutStream os(buf, sizeof buf);
    v->appendText(os);
    return std::string(buf, static_cast<size_t>(os.position()));
}

inline std::string typeOf(const sqlValue* v) {
    if (v == nullptr) return "<none>";
    char buf[128];
    fcBufOutStream os(buf, sizeof buf);
    v->appendTypeName(os);
    return std::string(buf, static_cast<size_t>(os.position()));
}
