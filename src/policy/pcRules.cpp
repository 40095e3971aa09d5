#include "policy/pcRules.h"

#include "policy/pcPolicyGrammar.h"
#include "policy/pcRule.h"
#include "policy/pcStatementCompiler.h"
#include "policy/pcTerminals.h"
#include "sql/sqlCode.h"
#include "sql/sqlStatusArea.h"

const char pcTableFileAll[] = "FILE_ALL";
const char pcTableFilePlacement[] = "FILE_PLACEMENT";
const char pcTableEmpty[] = "EMPTY";

pcRules::pcRules(sqlDatabase* db, sqlStatusArea* status, pcStatementCompiler& compiler)
    : db_(db), status_(status), lexer_(db, &adapter_), compiler_(compiler) {}

pcRules::~pcRules() {
    // Each deletion unlinks the object; an object may delete others it
    // refers to (a clause set its clauses), which unlink themselves too. A
    // clause set is linked before its clauses (it exists before the first
    // clause is read), so it is always deleted before them.
    while (DoublyLinked* object = owned_.first()) delete object;
}

int32_t pcRules::parse(const char* text, int32_t length) {
    int32_t lexError = lexer_.tokenize(text, length);
    if (lexError != 0) {
        int32_t offset = 0;
        int32_t errorLength = 0;
        const char* errorText = lexer_.errorInfo(&offset, &errorLength);
        status_->setError(sqlLexErrorToCode(lexError), offset, errorLength, fcString(errorText),
                          nullptr);
        return -1;
    }

    int result = parsePolicyGrammar(this);
    int32_t current = lexer_.currentIndex();
    if (result == pcGrammarStackExhausted) {
        reportTokenError(sqlCodeParserStack, current, nullptr);
    } else if (result != pcGrammarAccepted) {
        // A syntax error at the current token; when an action stopped the
        // parse, its own error is recorded already and this one is ignored.
        int32_t code = sqlCodeIncomplete;
        if (current < lexer_.tokenCount()) {
            switch (lexer_.tokenClass(current)) {
                case sqlClassKeyword:
                    code = sqlCodeUnexpectedKeyword;
                    break;
                case sqlClassEnumTypeName:
                    code = sqlCodeUnexpectedEnumType;
                    break;
                case sqlClassLiteral:
                    code = sqlCodeUnexpectedLiteral;
                    break;
                case sqlClassOperator:
                    code = sqlCodeUnexpectedOperator;
                    break;
                case sqlClassPunctuation:
                    code = sqlCodeUnexpectedPunctuation;
                    break;
                default:
                    code = sqlCodeUnexpectedIdentifier;
                    break;
            }
        }
        reportTokenError(code, current, nullptr);
    }
    if (status_->code() < 0) return -1;
    // The rules and their statements are built: what they named was given
    // out as texts, which stay with the lexer, but no token is read again.
    lexer_.releaseTokens();
    return 0;
}

sqlQuery* pcRules::compileCondition(pcTerminals* span, const char* table) {
    return compiler_.compileCondition(*this, *span, table);
}

sqlQuery* pcRules::compileSelect(pcTerminals* span, const char* table) {
    return compiler_.compileSelect(*this, *span, table);
}

void pcRules::reportTokenError(int32_t code, int32_t token, const char* clauseWord) {
    status_->setError(code, lexer_.tokenOffset(token), lexer_.tokenLength(token),
                      fcString(lexer_.tokenText(token)), clauseWord);
}

fcString pcRules::spanText(const pcTerminals& span) const {
    int32_t start = span.startOffset();
    int32_t end = span.endOffset();
    if (start < 0 || end <= start || end > lexer_.sourceLength()) return fcString();
    return fcString(static_cast<const void*>(lexer_.sourceText() + start), end - start);
}

void pcRules::addPlacementRule(pcStgPoolRule* rule) { placement_.append(rule); }
void pcRules::addRestoreRule(pcRestoreRule* rule) { restore_.append(rule); }
void pcRules::addMigrateRule(pcMigrateRule* rule) { migrate_.append(rule); }
void pcRules::addExternalPoolRule(pcExternalPoolRule* rule) { externalPool_.append(rule); }
