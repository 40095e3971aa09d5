#include "policy/pcSQLCompiler.h"

#include <cctype>
#include <cstring>

#include "foundation/fcString.h"
#include "policy/pcRules.h"
#include "policy/pcTerminals.h"
#include "sql/sqlLex.h"
#include "sql/sqlQueryRep.h"
#include "sql/sqlStatusArea.h"

namespace {

const char kSchema[] = "KOLM";
const char kSelect[] = "SELECT ";
const char kFrom[] = " FROM ";
constexpr int32_t kSelectLength = sizeof kSelect - 1;

sqlQueryRep* newStatement(pcRules& rules) {
    sqlQueryRep* statement = sqlQueryRep::create(rules.database(), rules.status());
    if (statement != nullptr) rules.own(statement);
    return statement;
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

sqlQuery* pcSQLCompiler::compileCondition(pcRules& rules, const pcTerminals& span,
                                          const char* table) {
    sqlStatusArea* status = rules.status();
    sqlQueryRep* statement = newStatement(rules);
    if (statement == nullptr) {
        rules.reportTokenError(sqlCodeNoMemory, span.firstToken(), nullptr);
        return nullptr;
    }
    const char* text = rules.lexer().sourceText() + span.startOffset();
    const int32_t length = span.endOffset() - span.startOffset();
    if (statement->prepareCondition(kSchema, table, text, length, 1) == 0) return statement;

    // The statement counts from the start of the condition.
    int32_t offset = status->errorOffset();
    int32_t errorLength = status->errorLength();
    if (offset < 0) offset = 0;
    if (offset > length) offset = length;
    if (errorLength < 0 || errorLength > length - offset) errorLength = length - offset;
    pcMoveErrorPosition(status, span.startOffset() + offset, errorLength);
    sqlQueryRep::destroy(statement);
    return nullptr;
}

sqlQuery* pcSQLCompiler::compileSelect(pcRules& rules, const pcTerminals& span, const char* table) {
    sqlStatusArea* status = rules.status();
    const char* source = rules.lexer().sourceText();
    int32_t start = span.startOffset();
    // A hexadecimal or national literal starts at its quote; its prefix
    // letter belongs to the expression.
    if (start > 0 && source[start] == '\'' && strchr("XxNn", source[start - 1]) != nullptr &&
        source[start - 1] != '\0')
        --start;
    const int32_t length = span.endOffset() - start;

    fcString text(static_cast<const void*>(kSelect), kSelectLength);
    text.append(source + start, length);
    text.append(kFrom);
    text.append(table);

    sqlQueryRep* statement = newStatement(rules);
    if (statement == nullptr) {
        rules.reportTokenError(sqlCodeNoMemory, span.firstToken(), nullptr);
        return nullptr;
    }
    if (statement->prepare(kSchema, text.text(), text.length(), 1) == 0) return statement;

    // The statement counts from "SELECT "; the window wants the policy
    // text. A position outside the expression (before it, or in the FROM
    // part that the policy does not hold) is clamped into it.
    int32_t offset = status->errorOffset() - kSelectLength;
    int32_t errorLength = status->errorLength();
    if (offset < 0) offset = 0;
    if (offset > length) offset = length;
    if (errorLength < 0 || errorLength > length - offset) errorLength = length - offset;
    pcMoveErrorPosition(status, start + offset, errorLength);
    sqlQueryRep::destroy(statement);
    return nullptr;
}
