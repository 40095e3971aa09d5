// The clauses of one rule while it is parsed, and the clause set that
// gathers them.
//
// Every clause knows the token of its keyword (where a second clause of its
// kind is reported) and attaches itself to the set: a clause whose value is
// a number or a token is copied into the set (attach answers 1 and the
// caller deletes the clause); a REPLICATE, THRESHOLD or WEIGHT clause is
// referred to by the set (attach answers 0, the set deletes it). A second
// clause of a kind records -803 at its keyword and attach answers -1: the
// caller deletes the clause and stops the parse.
#pragma once

#include <cstdint>

#include "foundation/DoublyLinked.h"
#include "foundation/fcSmallHeap.h"
#include "policy/pcTerminals.h"

class pcClauses;
class pcObjIdList;
class pcRules;

class pcClause : public virtual DoublyLinked {
  public:
    FC_SMALL_HEAP_OBJECT

    explicit pcClause(int32_t keywordToken) : keywordToken_(keywordToken) {}
    ~pcClause() override = default;

    // 1 stored by copy, 0 stored by reference, -1 a second clause (-803).
    virtual int attach(pcClauses* set, pcRules* rules) = 0;

    int32_t keywordToken() const { return keywordToken_; }

  protected:
    // Records -803 at the keyword with the clause word; -1.
    int duplicate(pcRules* rules, const char* clauseWord) const;

  private:
    int32_t keywordToken_;
};

class pcClauses : public DoublyLinked {
  public:
    FC_SMALL_HEAP_OBJECT

    pcClauses() = default;
    // Deletes the THRESHOLD, REPLICATE and WEIGHT clauses it refers to (not
    // the fileset name list, which passes to the rule).
    ~pcClauses() override;
    pcClauses(const pcClauses&) = delete;
    pcClauses& operator=(const pcClauses&) = delete;

    int32_t toPoolToken() const { return toPool_; }      // -1 unset
    int32_t fromPoolToken() const { return fromPool_; }  // -1 unset
    pcTerminals* weight() const { return weight_; }      // null unset
    pcArray* threshold() const { return threshold_; }    // null unset
    int32_t limit() const { return limit_; }             // -1 unset
    pcArray* replicate() const { return replicate_; }    // null unset
    pcObjIdList* filesets() const { return filesets_; }  // null unset

    void setToPoolToken(int32_t token) { toPool_ = token; }
    void setFromPoolToken(int32_t token) { fromPool_ = token; }
    void setWeight(pcTerminals* span) { weight_ = span; }
    void setThreshold(pcArray* values) { threshold_ = values; }
    void setLimit(int32_t limit) { limit_ = limit; }
    void setReplicate(pcArray* values) { replicate_ = values; }
    void setFilesets(pcObjIdList* list) { filesets_ = list; }

  private:
    int32_t toPool_ = -1;
    int32_t fromPool_ = -1;
    pcTerminals* weight_ = nullptr;
    pcArray* threshold_ = nullptr;
    int32_t limit_ = -1;
    pcArray* replicate_ = nullptr;
    pcObjIdList* filesets_ = nullptr;
};

class toPoolClause : public pcClause {
  public:
    toPoolClause(int32_t keywordToken, int32_t nameToken)
        : pcClause(keywordToken), nameToken_(nameToken) {}
    int attach(pcClauses* set, pcRules* rules) override;
    int32_t nameToken() const { return nameToken_; }

  private:
    int32_t nameToken_;
};

class fromPoolClause : public pcClause {
  public:
    fromPoolClause(int32_t keywordToken, int32_t nameToken)
        : pcClause(keywordToken), nameToken_(nameToken) {}
    int attach(pcClauses* set, pcRules* rules) override;
    int32_t nameToken() const { return nameToken_; }

  private:
    int32_t nameToken_;
};

class limitClause : public pcClause {
  public:
    limitClause(int32_t keywordToken, int32_t limit) : pcClause(keywordToken), limit_(limit) {}
    int attach(pcClauses* set, pcRules* rules) override;
    int32_t limit() const { return limit_; }

  private:
    int32_t limit_;
};

class replicateClause : public pcClause, public pcArray {
  public:
    FC_SMALL_HEAP_OBJECT

    replicateClause(int32_t keywordToken, int32_t first, int32_t second)
        : pcClause(keywordToken), pcArray(first, second) {}
    int attach(pcClauses* set, pcRules* rules) override;
};

class weightClause : public pcClause, public pcTerminals {
  public:
    FC_SMALL_HEAP_OBJECT

    // The span from firstToken to lastToken.
    weightClause(int32_t keywordToken, const sqlLex& lex, int32_t firstToken, int32_t lastToken);
    int attach(pcClauses* set, pcRules* rules) override;
};

class thresholdClause : public pcClause, public pcArray {
  public:
    FC_SMALL_HEAP_OBJECT

    thresholdClause(int32_t keywordToken, int32_t high, int32_t low)
        : pcClause(keywordToken), pcArray(high, low) {}
    int attach(pcClauses* set, pcRules* rules) override;
};

class fileset_listClause : public pcClause {
  public:
    fileset_listClause(int32_t keywordToken, pcObjIdList* names)
        : pcClause(keywordToken), names_(names) {}
    int attach(pcClauses* set, pcRules* rules) override;
    pcObjIdList* names() const { return names_; }

  private:
    pcObjIdList* names_;
};
