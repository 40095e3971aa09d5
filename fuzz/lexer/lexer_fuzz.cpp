// Fuzz target: tokenizes arbitrary bytes with the SQL and the policy
// keyword adapters and checks what the parsers rely on: tokens lie inside
// the text in ascending order, the error span too, the token source ends
// with 0 and never hands out a code of 0 or less before that.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "policy/pcLexCustom.h"
#include "sql/sqlLex.h"
#include "sql/sqlLexStd.h"
#include "testdb.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void run(sqlLex& lex, const uint8_t* data, size_t size) {
    int32_t len = static_cast<int32_t>(size);
    int32_t rc = lex.tokenize(reinterpret_cast<const char*>(data), len);
    check(rc == 0 || (rc >= 9001 && rc <= 9006));
    check(rc == lex.errorCode());
    int32_t prevEnd = 0;
    for (int32_t i = 0; i < lex.tokenCount(); ++i) {
        int32_t off = lex.tokenOffset(i);
        int32_t n = lex.tokenLength(i);
        check(off >= prevEnd && n > 0 && off + n <= len);
        prevEnd = off + n;
        check(std::strlen(lex.tokenText(i)) <= static_cast<size_t>(n));
        for (int32_t p = 1; p <= 3; ++p) check(lex.namePart(i, p) != nullptr);
        const char* t;
        const char* v;
        lex.enumParts(i, &t, &v);
        check(t != nullptr && v != nullptr);
    }
    if (rc != 0) {
        int32_t off = -1, n = -1;
        const char* text = lex.errorInfo(&off, &n);
        check(text != nullptr && off >= prevEnd && n >= 0 && off + n <= len);
    }
    check(lex.tokenOffset(lex.tokenCount()) == len);
    int idx = -1;
    for (int32_t i = 0; i < lex.tokenCount(); ++i) {
        check(lex.nextToken(&idx) > 0 && idx == i);
    }
    check(lex.nextToken(&idx) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static testDatabase* db = [] {
        testDatabase* d = new testDatabase;
        d->setMaxIdentifierLength(12);
        d->addEnumType("COLOR", {"RED", "GREEN"});
        return d;
    }();
    static pcLexCustom policy;
    static sqlLex sqlLexer(db, nullptr);
    static sqlLex policyLexer(db, &policy);
    if (size > 1 << 20) return 0;
    run(sqlLexer, data, size);
    run(policyLexer, data, size);
    // Both languages skip blanks and comments alike.
    check(sqlLexer.errorCode() == policyLexer.errorCode());
    check(sqlLexer.tokenCount() == policyLexer.tokenCount());
    // A fresh lexer gives the same result as a reused one.
    sqlLex fresh(db, nullptr);
    fresh.tokenize(reinterpret_cast<const char*>(data), static_cast<int32_t>(size));
    check(fresh.tokenCount() == sqlLexer.tokenCount() && fresh.errorCode() == sqlLexer.errorCode());
    return 0;
}
