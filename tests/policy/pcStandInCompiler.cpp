#include "pcStandInCompiler.h"

#include <cstring>

#include "policy/pcLexCustom.h"
#include "policy/pcRules.h"
#include "sql/sqlLex.h"
#include "sql/sqlStatusArea.h"

sqlQuery* pcStandInCompiler::compileCondition(pcRules& rules, pcTextSpan span, const char* table) {
    return compile(rules, span, table, pcCompiledSpan::condition);
}

sqlQuery* pcStandInCompiler::compileSelect(pcRules& rules, pcTextSpan span, const char* table) {
    return compile(rules, span, table, pcCompiledSpan::select);
}

void pcStandInCompiler::failAt(const char* tokenText, int32_t code) {
    failText_ = tokenText != nullptr ? tokenText : "";
    failCode_ = code;
}

const pcStandInStatement* pcStandInCompiler::statement(const sqlQuery* query) {
    return reinterpret_cast<const pcStandInStatement*>(query);
}

sqlQuery* pcStandInCompiler::compile(pcRules& rules, pcTextSpan span, const char* table,
                                     pcCompiledSpan::Kind kind) {
    fcString text = rules.spanText(span);
    pcCompiledSpan record{kind,
                          table != nullptr ? table : "",
                          std::string(text.text(), static_cast<size_t>(text.length())),
                          span.start,
                          span.end,
                          false,
                          rules.lexer().tokenCount(),
                          rules.lexer().sourceLength()};
    if (failCode_ != 0) {
        pcLexCustom adapter;
        sqlLex lexer(rules.database(), &adapter);
        lexer.tokenize(text.text(), text.length());
        for (int32_t t = 0; t < lexer.tokenCount(); ++t) {
            if (failText_ == lexer.tokenText(t)) {
                rules.status()->setError(failCode_, span.start + lexer.tokenOffset(t),
                                         lexer.tokenLength(t), fcString(lexer.tokenText(t)),
                                         nullptr);
                failCode_ = 0;
                record.failed = true;
                calls_.push_back(record);
                return nullptr;
            }
        }
    }
    calls_.push_back(record);
    auto* statement = new pcStandInStatement(record);
    rules.own(statement);
    // The rule keeps it as its statement; nothing reads it as one until the
    // SQL engine compiles conditions.
    return reinterpret_cast<sqlQuery*>(statement);
}
