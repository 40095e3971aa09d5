#include "pcStandInCompiler.h"

#include <cstring>

#include "policy/pcRules.h"
#include "policy/pcTerminals.h"

sqlQuery* pcStandInCompiler::compileCondition(pcRules& rules, const pcTerminals& span,
                                              const char* table) {
    return compile(rules, span, table, pcCompiledSpan::condition);
}

sqlQuery* pcStandInCompiler::compileSelect(pcRules& rules, const pcTerminals& span,
                                           const char* table) {
    return compile(rules, span, table, pcCompiledSpan::select);
}

void pcStandInCompiler::failAt(const char* tokenText, int32_t code) {
    failText_ = tokenText != nullptr ? tokenText : "";
    failCode_ = code;
}

const pcStandInStatement* pcStandInCompiler::statement(const sqlQuery* query) {
    return reinterpret_cast<const pcStandInStatement*>(query);
}

sqlQuery* pcStandInCompiler::compile(pcRules& rules, const pcTerminals& span, const char* table,
                                     pcCompiledSpan::Kind kind) {
    fcString text = rules.spanText(span);
    pcCompiledSpan record{kind,
                          table != nullptr ? table : "",
                          std::string(text.text(), static_cast<size_t>(text.length())),
                          span.firstToken(),
                          span.lastToken(),
                          span.startOffset(),
                          span.endOffset(),
                          false};
    if (failCode_ != 0) {
        for (int32_t t = span.firstToken(); t <= span.lastToken(); ++t) {
            if (failText_ == rules.lexer().tokenText(t)) {
                rules.reportTokenError(failCode_, t, nullptr);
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
