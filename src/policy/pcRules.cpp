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
    if (text == nullptr || length < 0) length = 0;
    source_ = text != nullptr ? text : "";
    sourceLength_ = length;
    int32_t lexError = lexer_.tokenize(text, length);
    if (lexError != 0) {
        int32_t offset = 0;
        int32_t errorLength = 0;
        const char* errorText = lexer_.errorInfo(&offset, &errorLength);
        status_->setError(sqlLexErrorToCode(lexError), offset, errorLength, fcString(errorText),
                          nullptr);
        source_ = nullptr;
        sourceLength_ = 0;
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
    } else {
        // The rules are built and hold copies of what they named: the
        // tokens, their texts and the lexer's copy of the policy go before
        // the statements are compiled.
        lexer_.releaseTokens();
        lexer_.tokenize(nullptr, 0);
        compileNoted();
    }
    pending_.clear();
    std::vector<List>().swap(added_);
    source_ = nullptr;
    sourceLength_ = 0;
    return status_->code() < 0 || compileFailed_ ? -1 : 0;
}

void pcRules::note(const pcTerminals& span, Part part, pcRuleC* rule) {
    pending_.push_back(Pending{pcTextSpan{span.startOffset(), span.endOffset()},
                               static_cast<int32_t>(added_.size()), part, rule});
}

void pcRules::noteWhen(const pcTerminals& span) { note(span, Part::when, nullptr); }

void pcRules::noteStatements(pcRuleC* rule, bool hasWhen, const pcTerminals* where,
                             const pcTerminals* weight) {
    // The WHEN condition of this rule is the last one noted: any earlier
    // one went to its own rule, or the parse stopped before this rule.
    if (hasWhen && !pending_.empty() && pending_.back().part == Part::when &&
        pending_.back().rule == nullptr)
        pending_.back().rule = rule;
    if (where != nullptr) note(*where, Part::where, rule);
    if (weight != nullptr) note(*weight, Part::weight, rule);
}

int32_t pcRules::compileNoted() {
    if (compileFailed_) return -1;
    compiling_ = true;
    while (!pending_.empty()) {
        // Taken off the front as it is compiled, so the notes give their
        // memory back while the statements take theirs.
        const Pending next = pending_.front();
        pending_.pop_front();
        sqlQuery* statement = nullptr;
        switch (next.part) {
            case Part::when:
                statement = compiler_.compileCondition(*this, next.span, pcTableEmpty);
                break;
            case Part::where:
                // Placement rules see the placement columns only.
                statement = compiler_.compileCondition(*this, next.span,
                                                       next.rule->ruleType() == pcRuleTypeStgPool
                                                           ? pcTableFilePlacement
                                                           : pcTableFileAll);
                break;
            case Part::weight:
                statement = compiler_.compileSelect(*this, next.span, pcTableFileAll);
                break;
        }
        if (statement == nullptr) {
            // As if the parse had stopped here: the rules listed since the
            // statement was met leave the lists, and nothing after it is
            // compiled or reported.
            for (auto i = static_cast<int32_t>(added_.size()); i > next.rulesBefore; --i) {
                ccListVectPV& list = listOf(added_[static_cast<size_t>(i - 1)]);
                list.removeAt(list.count() - 1);
            }
            added_.resize(static_cast<size_t>(next.rulesBefore));
            pending_.clear();
            compileFailed_ = true;
            compiling_ = false;
            return -1;
        }
        if (next.rule == nullptr) continue;
        switch (next.part) {
            case Part::when:
                static_cast<pcMigrateRule*>(next.rule)->setWhenStatement(statement);
                break;
            case Part::where:
                next.rule->setWhereStatement(statement);
                break;
            case Part::weight:
                static_cast<pcMigrateRule*>(next.rule)->setWeightStatement(statement);
                break;
        }
    }
    compiling_ = false;
    return 0;
}

ccListVectPV& pcRules::listOf(List list) {
    switch (list) {
        case List::placement:
            return placement_;
        case List::restore:
            return restore_;
        case List::migrate:
            return migrate_;
        case List::externalPool:
            break;
    }
    return externalPool_;
}

void pcRules::reportTokenError(int32_t code, int32_t token, const char* clauseWord) {
    if (!compiling_ && compileNoted() != 0) return;
    status_->setError(code, lexer_.tokenOffset(token), lexer_.tokenLength(token),
                      fcString(lexer_.tokenText(token)), clauseWord);
}

fcString pcRules::spanText(pcTextSpan span) const {
    if (span.start < 0 || span.end <= span.start || span.end > sourceLength_) return fcString();
    return fcString(static_cast<const void*>(source_ + span.start), span.end - span.start);
}

void pcRules::addPlacementRule(pcStgPoolRule* rule) {
    placement_.append(rule);
    added(List::placement);
}
void pcRules::addRestoreRule(pcRestoreRule* rule) {
    restore_.append(rule);
    added(List::restore);
}
void pcRules::addMigrateRule(pcMigrateRule* rule) {
    migrate_.append(rule);
    added(List::migrate);
}
void pcRules::addExternalPoolRule(pcExternalPoolRule* rule) {
    externalPool_.append(rule);
    added(List::externalPool);
}
