#include "policy/pcSQLCompiler.h"

#include <cctype>
#include <cstring>

#include "foundation/fcString.h"
#include "policy/pcRules.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlStatusArea.h"

namespace {

const char kSchema[] = "KOLM";
const char kSelect[] = "SELECT ";
const char kFrom[] = " FROM ";
constexpr int32_t kSelectLength = sizeof kSelect - 1;

// A new statement owned by the rule set; null (with -200 at the span's
// start) without memory.
sqlQueryRep* newStatement(pcRules& rules, pcTextSpan span) {
    sqlQueryRep* statement = sqlQueryRep::create(rules.database(), rules.status());
    if (statement == nullptr) {
        rules.status()->setError(sqlCodeNoMemory, span.start, 0, fcString(), nullptr);
        return nullptr;
    }
    rules.own(statement);
    return statement;
}

}  // namespace

namespace {

// The error of a statement whose text holds the span's length bytes from
// textOffset on, moved to the span at spanStart of the policy text: the
// part of the error inside the span; an error wholly before or after it
// becomes an empty one at the span's start or end.
void moveIntoSpan(sqlStatusArea* status, int32_t textOffset, int32_t spanStart, int32_t length) {
    int64_t begin = static_cast<int64_t>(status->errorOffset()) - textOffset;
    int64_t end = begin + (status->errorLength() > 0 ? status->errorLength() : 0);
    if (begin < 0) begin = 0;
    if (begin > length) begin = length;
    if (end > length) end = length;
    if (end < begin) end = begin;
    pcMoveErrorPosition(status, spanStart + static_cast<int32_t>(begin),
                        static_cast<int32_t>(end - begin));
}

}  // namespace

void pcMoveErrorPosition(sqlStatusArea* status, int32_t offset, int32_t length) {
    const int32_t code = status->code();
    fcString tokens[sqlStatusArea::tokenCount];
    for (int32_t i = 0; i < sqlStatusArea::tokenCount; ++i) tokens[i] = status->token(i + 1);
    status->clear();
    status->store(code, offset, length);
    for (int32_t i = 0; i < sqlStatusArea::tokenCount; ++i) status->setToken(i + 1, tokens[i]);
}

sqlQuery* pcSQLCompiler::compileCondition(pcRules& rules, pcTextSpan span, const char* table) {
    sqlStatusArea* status = rules.status();
    sqlQueryRep* statement = newStatement(rules, span);
    if (statement == nullptr) return nullptr;
    const char* text = rules.sourceText() + span.start;
    const int32_t length = span.end - span.start;
    if (statement->prepareCondition(kSchema, table, text, length, 1) == 0) return statement;

    // The statement counts from the start of the condition.
    moveIntoSpan(status, 0, span.start, length);
    sqlQueryRep::destroy(statement);
    return nullptr;
}

sqlQuery* pcSQLCompiler::compileSelect(pcRules& rules, pcTextSpan span, const char* table) {
    sqlStatusArea* status = rules.status();
    const char* source = rules.sourceText();
    int32_t start = span.start;
    // A hexadecimal or national literal starts at its quote; its prefix
    // letter belongs to the expression.
    if (start > 0 && source[start] == '\'' && strchr("XxNn", source[start - 1]) != nullptr &&
        source[start - 1] != '\0')
        --start;
    const int32_t length = span.end - start;

    fcString text(static_cast<const void*>(kSelect), kSelectLength);
    text.append(source + start, length);
    text.append(kFrom);
    text.append(table);

    sqlQueryRep* statement = newStatement(rules, span);
    if (statement == nullptr) return nullptr;
    if (statement->prepare(kSchema, text.text(), text.length(), 1) == 0) return statement;

    // The statement counts from "SELECT "; the window wants the policy
    // text. A position outside the expression (before it, or in the FROM
    // part that the policy does not hold) is clamped into it.
    moveIntoSpan(status, kSelectLength, start, length);
    sqlQueryRep::destroy(statement);
    return nullptr;
}
