// pcRules: a parsed policy. It tokenizes the policy text with the policy
// keywords, runs the policy grammar over the tokens and keeps what the
// grammar builds: four rule lists (placement, restore, MIGRATE/DELETE/
// EXCLUDE in policy order, external pool), which only point at rules, and
// the owned-object list, which holds every object the grammar builds and
// every compiled statement from the moment it exists until the rule set is
// destroyed. Errors go to the status area given at construction, which
// keeps the first one.
//
// The grammar only notes where each condition and WEIGHT expression lies;
// the rule set compiles them in policy order once the parse is through and
// its tokens are gone, so a policy's tokens and its compiled statements
// never take memory at the same time. The errors keep the order in which
// the parse meets them: before any other error is recorded, the statements
// noted so far are compiled, and the first of them that fails is the error
// of the parse.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "foundation/DoublyLinked.h"
#include "foundation/ccListVectPV.h"
#include "foundation/fcString.h"
#include "policy/pcLexCustom.h"
#include "policy/pcStatementCompiler.h"
#include "sql/sqlLex.h"

class pcExternalPoolRule;
class pcMigrateRule;
class pcRestoreRule;
class pcRuleC;
class pcStgPoolRule;
class pcTerminals;
class sqlDatabase;
class sqlStatusArea;

// Tables the conditions of a policy are compiled over.
extern const char pcTableFileAll[];        // "FILE_ALL"
extern const char pcTableFilePlacement[];  // "FILE_PLACEMENT"
extern const char pcTableEmpty[];          // "EMPTY"

class pcRules {
  public:
    // The database, the status area and the compiler outlive the rule set.
    pcRules(sqlDatabase* db, sqlStatusArea* status, pcStatementCompiler& compiler);
    // Deletes every object of the owned-object list.
    ~pcRules();
    pcRules(const pcRules&) = delete;
    pcRules& operator=(const pcRules&) = delete;

    // Tokenizes text (length bytes; it ends at its first NUL), parses it and
    // compiles its statements. Once per rule set. After a parse that
    // succeeds the lexer holds nothing; the rules keep copies of what they
    // name. 0, or -1 with the error in the status area: a lexer error (-308
    // to -314), a syntax error (-300 to -307), a policy error (-800 to -805)
    // or the error of a condition that failed to compile. Rules finished
    // before an error (and whose statements compiled) stay in their lists.
    int32_t parse(const char* text, int32_t length);

    // The grammar's side: notes a WHEN condition, read before its rule is
    // built (the next rule built takes it). Nothing is compiled yet.
    void noteWhen(const pcTerminals& span);
    // Notes the WHERE condition (when not null; compiled over FILE_PLACEMENT
    // for a SET POOL rule, else FILE_ALL) and the WEIGHT expression (when not
    // null; over FILE_ALL) of a rule just built, which also takes the WHEN
    // condition noted for it when hasWhen.
    void noteStatements(pcRuleC* rule, bool hasWhen, const pcTerminals* where,
                        const pcTerminals* weight);

    // Records code at a token of the policy text: its offset and length, its
    // text as message token 1 and clauseWord (when not null) as token 2. A
    // token index past the last token stands for the end of the text (offset
    // the text's length, length 0, empty text). The statements noted so far
    // are compiled first; when one fails, its error is the one recorded.
    // The status area keeps the first error.
    void reportTokenError(int32_t code, int32_t token, const char* clauseWord);

    // Links an object into the owned-object list.
    void own(DoublyLinked* object) { owned_.append(object); }

    // While parse runs: the text it parses (its length bytes), which the
    // compiler reads the spans from; null before and after.
    const char* sourceText() const { return source_; }
    int32_t sourceLength() const { return sourceLength_; }
    // While parse runs: the policy text between the span's offsets.
    fcString spanText(pcTextSpan span) const;

    sqlDatabase* database() const { return db_; }
    sqlStatusArea* status() const { return status_; }
    sqlLex& lexer() { return lexer_; }
    const sqlLex& lexer() const { return lexer_; }

    void addPlacementRule(pcStgPoolRule* rule);
    void addRestoreRule(pcRestoreRule* rule);
    void addMigrateRule(pcMigrateRule* rule);
    void addExternalPoolRule(pcExternalPoolRule* rule);

    // The lists; an index i must lie in 0..count-1.
    int32_t placementRuleCount() const { return placement_.count(); }
    int32_t restoreRuleCount() const { return restore_.count(); }
    int32_t migrateRuleCount() const { return migrate_.count(); }
    int32_t externalPoolRuleCount() const { return externalPool_.count(); }
    pcStgPoolRule* placementRule(int32_t i) const {
        return static_cast<pcStgPoolRule*>(placement_[i]);
    }
    pcRestoreRule* restoreRule(int32_t i) const { return static_cast<pcRestoreRule*>(restore_[i]); }
    // A MIGRATE, DELETE or EXCLUDE rule (see pcRuleB::ruleType).
    pcMigrateRule* migrateRule(int32_t i) const { return static_cast<pcMigrateRule*>(migrate_[i]); }
    pcExternalPoolRule* externalPoolRule(int32_t i) const {
        return static_cast<pcExternalPoolRule*>(externalPool_[i]);
    }

  private:
    // A statement noted and not yet compiled.
    enum class Part : uint8_t { when, where, weight };
    struct Pending {
        pcTextSpan span;
        int32_t rulesBefore;  // rules in the lists when it was noted
        Part part;
        pcRuleC* rule;  // null until its rule is built
    };
    enum class List : uint8_t { placement, restore, migrate, externalPool };

    void note(const pcTerminals& span, Part part, pcRuleC* rule);
    void added(List list) { added_.push_back(list); }
    // Compiles the noted statements in order and gives each to its rule:
    // 0, or -1 when one failed (then and on any later call), its error in
    // the status area and the lists cut back to the rules listed before it.
    int32_t compileNoted();
    ccListVectPV& listOf(List list);

    sqlDatabase* db_;
    sqlStatusArea* status_;
    pcLexCustom adapter_;
    sqlLex lexer_;
    ccListVectPV placement_{0, 0};
    ccListVectPV restore_{0, 0};
    ccListVectPV migrate_{0, 0};
    ccListVectPV externalPool_{0, 0};
    DoublyLinkedList<DoublyLinked> owned_;
    pcStatementCompiler& compiler_;
    // While parse runs.
    const char* source_ = nullptr;
    int32_t sourceLength_ = 0;
    std::deque<Pending> pending_;
    std::vector<List> added_;  // the list of each rule listed, in order
    bool compiling_ = false;
    bool compileFailed_ = false;
};
