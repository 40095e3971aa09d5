// Random file records and random rule conditions written twice: in the
// policy language and in the SQLite dialect, with the same meaning in both
// for every record the generator makes. The differential test evaluates the
// first through the policy package and the second in SQLite and compares
// the truth values. What the two dialects deliberately do differently is
// kept out by construction; conditionGenerator.cpp lists it.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace conditionGen {

// One file's attributes, as the policy package receives them. An absent
// path, fileset or pool is the SQL NULL of its column.
struct FileRow {
    std::string name;
    std::optional<std::string> path;
    std::optional<std::string> fileset;
    std::optional<std::string> pool;
    uint32_t userId = 0;
    uint32_t groupId = 0;
    int64_t size = 0;
    int64_t kbAllocated = 0;
    std::time_t creation = 0;
    std::time_t modification = 0;
    std::time_t access = 0;
};

// A condition in both dialects.
struct Condition {
    std::string policy;
    std::string sqlite;
};

// A time as SQLite holds the timestamp columns: "YYYY-MM-DD HH:MM:SS" (UTC),
// whose byte order is the order of time.
std::string timestampText(std::time_t t);

// The record in one line, for failure messages.
std::string describe(const FileRow& row);

class Generator {
  public:
    // wide: user and group ids over the whole unsigned 32-bit range and sizes over
    // the whole non-negative LARGEINT range, so that comparisons meet the
    // extremes (and little arithmetic on them fits).
    explicit Generator(uint64_t seed, bool wide = false);

    FileRow row();
    Condition condition();

    // The generator's own pseudo-random sequence (xorshift), so that a
    // seed gives the same cases with every standard library.
    uint64_t next();
    // 0 .. n-1 (n > 0).
    int64_t below(int64_t n);
    bool chance(int percent) { return below(100) < percent; }

    struct Expr;

  private:
    std::string word();
    std::string text(int maxWords);
    std::time_t someTime();

    Expr number(int depth);
    Expr numberLeaf();
    Expr numberLiteral(int64_t value);
    Expr comparableNumber(int depth);
    Expr nonNull(int kind, int depth);
    Expr textExpr(int depth);
    Expr textLeaf();
    Expr timeExpr(int depth);
    Expr comparableTime(int depth);
    Expr operand(int kind, int depth, bool comparison);
    Expr tested(int kind, int depth);
    Expr truthOperand(int depth);
    Expr partner(const Expr& a, int depth, bool comparison, bool value);
    Expr caseOf(int kind, int depth);
    Expr boolean(int depth);
    Expr predicate(int depth);
    Expr likePredicate(int depth);
    std::string likePattern(char escape);

    uint64_t state_;
    int64_t idLo_;
    int64_t idHi_;
    int64_t sizeMax_;
};

}  // namespace conditionGen
