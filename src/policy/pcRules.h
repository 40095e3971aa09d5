// pcRules: a parsed policy. It tokenizes the policy text with the policy
// keywords, runs the policy grammar over the tokens and keeps what the
// grammar builds: four rule lists (placement, restore, MIGRATE/DELETE/
// EXCLUDE in policy order, external pool), which only point at rules, and
// the owned-object list, which holds every object the grammar builds and
// every compiled statement from the moment it exists until the rule set is
// destroyed. Errors go to the status area given at construction, which
// keeps the first one.
#pragma once

#include <cstdint>

#include "foundation/DoublyLinked.h"
#include "foundation/ccListVectPV.h"
#include "foundation/fcString.h"
#include "policy/pcLexCustom.h"
#include "sql/sqlLex.h"

class pcExternalPoolRule;
class pcMigrateRule;
class pcRestoreRule;
class pcStatementCompiler;
class pcStgPoolRule;
class pcTerminals;
class sqlDatabase;
class sqlQuery;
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

    // Tokenizes text (length bytes; it ends at its first NUL) and parses it.
    // Once per rule set: the rules keep pointers to the lexer's token texts.
    // 0, or -1 with the error in the status area: a lexer error (-308 to
    // -314), a syntax error (-300 to -307), a policy error (-800 to -805) or
    // the error of a condition that failed to compile. Rules finished before
    // an error stay in their lists.
    int32_t parse(const char* text, int32_t length);

    // Compile a span through the compiler; null on failure (the error is in
    // the status area).
    sqlQuery* compileCondition(pcTerminals* span, const char* table);
    sqlQuery* compileSelect(pcTerminals* span, const char* table);

    // Records code at a token of the policy text: its offset and length, its
    // text as message token 1 and clauseWord (when not null) as token 2. A
    // token index past the last token stands for the end of the text (offset
    // the text's length, length 0, empty text). The status area keeps the
    // first error.
    void reportTokenError(int32_t code, int32_t token, const char* clauseWord);

    // Links an object into the owned-object list.
    void own(DoublyLinked* object) { owned_.append(object); }

    // The policy text between the span's offsets.
    fcString spanText(const pcTerminals& span) const;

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
};
