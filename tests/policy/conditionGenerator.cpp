// The generator keeps to what both dialects define alike. Left out on
// purpose, because the policy language means something else by it:
//
// - Overflow and division by zero fail the evaluation here (SQLite widens
//   to a float or gives NULL): every integer expression carries the range
//   of values it can take, an operation is written only when its result
//   fits the engine's width (INTEGER 32 bits unless a LARGEINT takes part)
//   and a divisor only when its range excludes zero.
// - Text to number conversion: a number is never compared with a text.
// - CHAR values compare with their blank padding here ('ab' = 'ab '):
//   records and literals hold no byte below the blank and never end in a
//   blank, a CHAR value is compared only with texts that cannot end in one
//   (SUBSTR, or trimming another character off the end, may bare one), and
//   a CASE whose results are all CHAR has results of one length (otherwise
//   the shorter ones would gain blanks).
// - DECIMAL and date arithmetic: decimal and float literals appear only as
//   whole operands of comparisons (halves and quarters, exact in both);
//   timestamps are only compared, never computed with.
// - IN with a NULL item or an empty list (x NOT IN (1, NULL) is true for 2
//   here; x IN () is unknown): items are never NULL, lists never empty.
// - A simple CASE whose operand is NULL is NULL here, not the ELSE: the
//   operand is never NULL. (NULLIF, whose NULL second operand also gives
//   NULL here, cannot be written in a policy condition.)
// - LIKE '_' over bytes above 0x7F, LENGTH, SUBSTR and POSITION count
//   bytes here and characters in SQLite: records and literals are ASCII.
// - SUBSTR of an empty selection is NULL here, not the empty text: the
//   SQLite form is NULLIF(substr(...), ''). A start below 1 counts against
//   the length here even without a length, and a negative start or length
//   means something else in SQLite: the start is 1 or more without a
//   length and 0 or more with one, the length 0 or more.
// - HEX(NULL) is NULL here and the empty text in SQLite: HEX takes only
//   operands that are never NULL.
// - A character escape of LIKE other than one byte fails here, and TRIM
//   takes one trim character where SQLite takes a set: both are one
//   character.
// - A character literal is read as a timestamp where it meets a TIMESTAMP
//   operand, one pair at a time in written order. With t and u texts of
//   timestamps: t BETWEEN t AND TIMESTAMP u makes the tested literal a
//   TIMESTAMP for the upper bound, which then no longer matches the lower
//   one (the condition does not compile); t IN (t, TIMESTAMP u) leaves the
//   first item a text that no longer compares with the converted subject
//   (the condition is false). SQLite compares texts throughout. The tested
//   operand of a time comparison is never a plain literal.
#include "conditionGenerator.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

namespace conditionGen {

namespace {

using i128 = __int128;

constexpr int64_t kInt32Min = INT32_MIN;
constexpr int64_t kInt32Max = INT32_MAX;

enum Kind { kNumber, kText, kTime, kTruth };

// The attribute domains of the records: user and group ids as a site has
// them, sizes up to 16 TB (wide: the whole unsigned 32-bit range of the
// ids and the whole non-negative LARGEINT range), times from 1970 to 2100.
constexpr int64_t kIdMax = 100000;
constexpr int64_t kSizeMax = int64_t{1} << 44;
constexpr std::time_t kTimeMax = 4102444800;  // 2100-01-01

// Pieces of names and paths; the conditions draw their literals from the
// same pieces, so that equality and patterns often hit.
const char* const kWords[] = {"a", "b", "ab", "A", "B",  "x.c", "tmp", "%", "_", "\\", "#",   "!",
                              "-", "0", "10", "9", "z_", "Ab%", "log", ".", "/", " ",  "a b", " x"};

std::string quoted(const std::string& s) { return "'" + s + "'"; }

std::string intText(int64_t v) {
    // A negative literal is a negation in the policy language; the
    // parentheses keep it one operand in both dialects.
    return v < 0 ? "(-" + std::to_string(-v) + ")" : std::to_string(v);
}

}  // namespace

struct Generator::Expr {
    std::string pc;
    std::string sq;
    int kind = kTruth;
    bool nullable = false;
    // Numbers: the engine's class (LARGEINT or INTEGER) and the range.
    bool large = false;
    int64_t lo = 0;
    int64_t hi = 0;
    // Texts: VARCHAR or CHAR, the declared length, and whether the text
    // may end in a blank.
    bool varchar = false;
    int length = 0;
    bool blankEnd = false;
};

using Expr = Generator::Expr;

namespace {

bool fits(i128 lo, i128 hi, bool large) {
    const i128 min = large ? i128{INT64_MIN} : i128{kInt32Min};
    const i128 max = large ? i128{INT64_MAX} : i128{kInt32Max};
    return lo >= min && hi <= max;
}

Expr numberExpr(std::string pc, std::string sq, bool large, int64_t lo, int64_t hi, bool nullable) {
    Expr e;
    e.pc = std::move(pc);
    e.sq = std::move(sq);
    e.kind = kNumber;
    e.large = large;
    e.lo = lo;
    e.hi = hi;
    e.nullable = nullable;
    return e;
}

Expr textExprOf(std::string pc, std::string sq, bool varchar, int length, bool nullable,
                bool blankEnd = false) {
    Expr e;
    e.pc = std::move(pc);
    e.sq = std::move(sq);
    e.kind = kText;
    e.varchar = varchar;
    e.length = length;
    e.nullable = nullable;
    e.blankEnd = blankEnd;
    return e;
}

Expr truth(std::string pc, std::string sq, bool nullable) {
    Expr e;
    e.pc = std::move(pc);
    e.sq = std::move(sq);
    e.kind = kTruth;
    e.nullable = nullable;
    return e;
}

const char* const kCompare[] = {"=", "<>", "<", ">", "<=", ">="};

}  // namespace

std::string timestampText(std::time_t t) {
    struct tm tm {};
    gmtime_r(&t, &tm);
    char buf[80];
    snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
             tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string describe(const FileRow& r) {
    auto opt = [](const std::optional<std::string>& s) { return s ? quoted(*s) : "NULL"; };
    return "NAME=" + quoted(r.name) + " PATH_NAME=" + opt(r.path) +
           " FILESET_NAME=" + opt(r.fileset) + " POOL_NAME=" + opt(r.pool) +
           " USER_ID=" + std::to_string(r.userId) + " GROUP_ID=" + std::to_string(r.groupId) +
           " FILE_SIZE=" + std::to_string(r.size) +
           " KB_ALLOCATED=" + std::to_string(r.kbAllocated) + " CREATION_TIME='" +
           timestampText(r.creation) + "' MODIFICATION_TIME='" + timestampText(r.modification) +
           "' ACCESS_TIME='" + timestampText(r.access) + "'";
}

Generator::Generator(uint64_t seed, bool wide)
    : state_(seed * 2654435761u + 0x9E3779B97F4A7C15u),
      idLo_(0),
      idHi_(wide ? int64_t{UINT32_MAX} : kIdMax),
      sizeMax_(wide ? INT64_MAX : kSizeMax) {
    if (state_ == 0) state_ = 1;
    for (int i = 0; i < 8; i++) next();
}

uint64_t Generator::next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
}

int64_t Generator::below(int64_t n) {
    return static_cast<int64_t>(next() % static_cast<uint64_t>(n));
}

std::string Generator::word() { return kWords[below(std::size(kWords))]; }

std::string Generator::text(int maxWords) {
    std::string s;
    const int64_t n = below(maxWords + 1);
    for (int64_t i = 0; i < n; i++) s += word();
    // Never a blank at the end (see the head of the file).
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::time_t Generator::someTime() {
    static const std::time_t kTimes[] = {0,          86399,      86400,       1000000000,
                                         1700000000, 1700000001, kTimeMax - 1};
    if (chance(30)) return kTimes[below(std::size(kTimes))];
    return static_cast<std::time_t>(below(kTimeMax));
}

FileRow Generator::row() {
    FileRow r;
    r.name = text(3);
    if (!chance(15)) {
        std::string p;
        const int64_t depth = below(4);
        for (int64_t i = 0; i < depth; i++) p += "/" + text(2);
        r.path = p + "/" + r.name;
    }
    static const char* const kSets[] = {"root", "data", "gold", "a", "", "x.c"};
    if (!chance(20)) r.fileset = kSets[below(std::size(kSets))];
    if (!chance(20)) r.pool = kSets[below(std::size(kSets))];
    static const uint32_t kIds[] = {0, 1, 2, 100, 500, 65534, 99999, 100000};
    static const uint32_t kWideIds[] = {
        0, 1, INT32_MAX - 1, INT32_MAX, uint32_t{INT32_MAX} + 1, UINT32_MAX - 1, UINT32_MAX};
    const bool wide = sizeMax_ != kSizeMax;
    auto id = [&]() -> uint32_t {
        if (chance(60))
            return wide ? kWideIds[below(std::size(kWideIds))] : kIds[below(std::size(kIds))];
        return static_cast<uint32_t>(idLo_ + below(idHi_ - idLo_ + 1));
    };
    r.userId = id();
    r.groupId = id();
    static const int64_t kSizes[] = {0, 1, 1023, 1024, 4096, 1048576, kSizeMax};
    static const int64_t kWideSizes[] = {
        0, 1, int64_t{1} << 53, (int64_t{1} << 53) + 1, int64_t{1} << 62, INT64_MAX - 1, INT64_MAX};
    auto size = [&]() -> int64_t {
        if (chance(50))
            return wide ? kWideSizes[below(std::size(kWideSizes))]
                        : kSizes[below(std::size(kSizes))];
        return wide ? below(INT64_MAX) : below(kSizeMax + 1);
    };
    r.size = size();
    r.kbAllocated = chance(30) ? r.size / 1024 + (r.size % 1024 != 0) : size();
    r.creation = someTime();
    r.modification = chance(20) ? r.creation : someTime();
    r.access = chance(20) ? r.modification : someTime();
    return r;
}

// ---- Numbers ----

Expr Generator::numberLiteral(int64_t v) {
    return numberExpr(intText(v), intText(v), false, v, v, false);
}

Expr Generator::numberLeaf() {
    switch (below(6)) {
        case 0:
            return numberExpr("USER_ID", "USER_ID", true, idLo_, idHi_, false);
        case 1:
            return numberExpr("GROUP_ID", "GROUP_ID", true, idLo_, idHi_, false);
        case 2:
            return numberExpr("FILE_SIZE", "FILE_SIZE", true, 0, sizeMax_, false);
        case 3:
            return numberExpr("KB_ALLOCATED", "KB_ALLOCATED", true, 0, sizeMax_, false);
        default: {
            static const int64_t kValues[] = {0,          1,       -1,   2,     3,      7,
                                              100,        1024,    4096, 65534, 100000, kInt32Max,
                                              -kInt32Max, 1048576, -5,   99999};
            if (chance(60)) return numberLiteral(kValues[below(std::size(kValues))]);
            if (chance(50)) return numberLiteral(below(41) - 20);
            return numberLiteral(below(2 * kInt32Max + 1) - kInt32Max);
        }
    }
}

Expr Generator::number(int depth) {
    if (depth <= 0 || chance(30)) return numberLeaf();
    if (chance(3)) {  // a unary plus is the operand itself
        Expr a = number(depth - 1);
        a.pc = "+(" + a.pc + ")";
        a.sq = "+(" + a.sq + ")";
        return a;
    }
    switch (below(10)) {
        case 0:
        case 1:
        case 2: {  // + - *
            for (int attempt = 0; attempt < 4; attempt++) {
                const int op = static_cast<int>(below(3));
                Expr a = number(depth - 1);
                Expr b =
                    op == 2 && chance(60) ? numberLiteral(below(2049) - 1024) : number(depth - 1);
                const bool large = a.large || b.large;
                i128 lo = 0;
                i128 hi = 0;
                if (op == 0) {
                    lo = i128{a.lo} + b.lo;
                    hi = i128{a.hi} + b.hi;
                } else if (op == 1) {
                    lo = i128{a.lo} - b.hi;
                    hi = i128{a.hi} - b.lo;
                } else {
                    const i128 c[] = {i128{a.lo} * b.lo, i128{a.lo} * b.hi, i128{a.hi} * b.lo,
                                      i128{a.hi} * b.hi};
                    lo = *std::min_element(std::begin(c), std::end(c));
                    hi = *std::max_element(std::begin(c), std::end(c));
                }
                if (!fits(lo, hi, large)) continue;
                const char* sign = op == 0 ? " + " : op == 1 ? " - " : " * ";
                return numberExpr("(" + a.pc + sign + b.pc + ")", "(" + a.sq + sign + b.sq + ")",
                                  large, static_cast<int64_t>(lo), static_cast<int64_t>(hi),
                                  a.nullable || b.nullable);
            }
            return numberLeaf();
        }
        case 3: {  // / % MOD
            Expr a = number(depth - 1);
            Expr b = number(depth - 1);
            if (b.lo <= 0 && b.hi >= 0) {
                int64_t v = below(41) - 20;
                if (v == 0) v = 3;
                b = numberLiteral(v);
            }
            const bool large = a.large || b.large;
            const i128 amax = std::max(-i128{a.lo}, i128{a.hi});
            const i128 bmin = b.lo > 0 ? i128{b.lo} : -i128{b.hi};
            const i128 bmax = b.lo > 0 ? i128{b.hi} : -i128{b.lo};
            const bool nullable = a.nullable || b.nullable;
            if (chance(50)) {
                const i128 m = amax / bmin;
                if (!fits(-m, m, large)) return a;  // the minimum divided by -1
                return numberExpr("(" + a.pc + " / " + b.pc + ")", "(" + a.sq + " / " + b.sq + ")",
                                  large, static_cast<int64_t>(-m), static_cast<int64_t>(m),
                                  nullable);
            }
            const i128 m = std::min(amax, bmax - 1);
            const int64_t lo = a.lo >= 0 ? 0 : static_cast<int64_t>(-m);
            std::string pc =
                chance(50) ? "MOD(" + a.pc + ", " + b.pc + ")" : "(" + a.pc + " % " + b.pc + ")";
            return numberExpr(pc, "(" + a.sq + " % " + b.sq + ")", large, lo,
                              static_cast<int64_t>(m), nullable);
        }
        case 4: {  // unary minus
            Expr a = number(depth - 1);
            if (!fits(-i128{a.hi}, -i128{a.lo}, a.large)) return a;
            return numberExpr("-(" + a.pc + ")", "-(" + a.sq + ")", a.large, -a.hi, -a.lo,
                              a.nullable);
        }
        case 5: {  // LENGTH
            Expr t = textExpr(depth - 1);
            static const char* const kNames[] = {"LENGTH", "LENGTH", "CHAR_LENGTH", "OCTET_LENGTH"};
            const int64_t f = below(4);
            // OCTET_LENGTH counts the bytes, as SQLite's length of a blob.
            return numberExpr(
                std::string(kNames[f]) + "(" + t.pc + ")",
                f == 3 ? "length(CAST(" + t.sq + " AS BLOB))" : "length(" + t.sq + ")", false, 0,
                8192, t.nullable);
        }
        case 6: {  // POSITION, POSSTR
            Expr needle = chance(60) ? textLeaf() : textExpr(depth - 1);
            Expr hay = textExpr(depth - 1);
            std::string pc = chance(50) ? "POSITION(" + needle.pc + " IN " + hay.pc + ")"
                                        : "POSSTR(" + hay.pc + ", " + needle.pc + ")";
            return numberExpr(pc, "instr(" + hay.sq + ", " + needle.sq + ")", false, 0, 1500,
                              needle.nullable || hay.nullable);
        }
        default:
            return caseOf(kNumber, depth - 1);
    }
}

// A number operand of a comparison, BETWEEN or IN: also a decimal or float
// literal, or an integer literal too large for INTEGER (a decimal literal
// in the policy language).
Expr Generator::comparableNumber(int depth) {
    if (!chance(15)) return number(depth);
    Expr e;
    e.kind = kNumber;
    static const char* const kFractions[] = {".5", ".25", ".75", ".0"};
    const int64_t whole = chance(50) ? below(41) - 20 : below(kSizeMax);
    switch (below(3)) {
        case 0: {
            std::string t = std::to_string(whole < 0 ? -whole : whole) +
                            kFractions[below(std::size(kFractions))];
            e.pc = e.sq = whole < 0 ? "(-" + t + ")" : t;
            break;
        }
        case 1: {
            std::string t = std::to_string(whole < 0 ? -whole : whole) + ".5E0";
            e.pc = e.sq = whole < 0 ? "(-" + t + ")" : t;
            break;
        }
        default: {
            // Integers beyond INTEGER; in SQLite those beyond LARGEINT are
            // floats, exact here for powers of two.
            static const char* const kBeyond[] = {"9223372036854775807", "9223372036854775808",
                                                  "18446744073709551616", "9007199254740993"};
            if (sizeMax_ != kSizeMax && chance(40))
                e.pc = e.sq = kBeyond[below(std::size(kBeyond))];
            else
                e.pc = e.sq = std::to_string(kInt32Max + 1 + below(sizeMax_ - kInt32Max));
            break;
        }
    }
    return e;
}

// ---- Texts ----

Expr Generator::textLeaf() {
    switch (below(7)) {
        case 0:
        case 1:
            return textExprOf("NAME", "NAME", true, 256, false);
        case 2:
            return textExprOf("PATH_NAME", "PATH_NAME", true, 4096, true);
        case 3:
            return textExprOf("FILESET_NAME", "FILESET_NAME", true, 256, true);
        case 4:
            return textExprOf("POOL_NAME", "POOL_NAME", true, 256, true);
        default: {
            std::string s = chance(20) ? "root" : text(3);
            return textExprOf(quoted(s), quoted(s), false, static_cast<int>(s.size()), false);
        }
    }
}

Expr Generator::textExpr(int depth) {
    if (depth <= 0 || chance(35)) return textLeaf();
    switch (below(9)) {
        case 0: {  // case folding
            Expr t = textExpr(depth - 1);
            static const char* const kPc[] = {"LOWER", "LCASE", "UPPER", "UCASE"};
            const int64_t f = below(4);
            t.pc = std::string(kPc[f]) + "(" + t.pc + ")";
            t.sq = std::string(f < 2 ? "lower" : "upper") + "(" + t.sq + ")";
            return t;
        }
        case 1: {  // SUBSTR, SUBSTRING
            Expr t = textExpr(depth - 1);
            const bool withLength = chance(60);
            const int64_t start = withLength ? below(7) : below(6) + 1;
            const int64_t length = below(6);
            std::string pc;
            std::string sq;
            const bool special = chance(40);
            if (withLength) {
                pc = special ? "SUBSTRING(" + t.pc + " FROM " + std::to_string(start) + " FOR " +
                                   std::to_string(length) + ")"
                             : "SUBSTR(" + t.pc + ", " + std::to_string(start) + ", " +
                                   std::to_string(length) + ")";
                sq = "substr(" + t.sq + ", " + std::to_string(start) + ", " +
                     std::to_string(length) + ")";
            } else {
                pc = special ? "SUBSTRING(" + t.pc + " FROM " + std::to_string(start) + ")"
                             : "SUBSTR(" + t.pc + ", " + std::to_string(start) + ")";
                sq = "substr(" + t.sq + ", " + std::to_string(start) + ")";
            }
            return textExprOf(pc, "nullif(" + sq + ", '')", true, t.length, true, true);
        }
        case 2: {  // TRIM family
            Expr t = textExpr(depth - 1);
            static const char kTrimChars[] = {'a', 'b', '/', '.', '_', '%', '0', '\\', ' '};
            const char trimChar = kTrimChars[below(std::size(kTrimChars))];
            const std::string c = quoted(std::string(1, trimChar));
            std::string pc;
            std::string sq;
            // Trimming the end with a character other than the blank may
            // bare a blank.
            bool blankEnd = t.blankEnd;
            const int64_t form = below(6);
            if (form == 0 || form == 1 || form == 3) blankEnd = trimChar != ' ';
            if (form == 5) blankEnd = false;
            switch (form) {
                case 0:
                    pc = "TRIM(" + c + " FROM " + t.pc + ")";
                    sq = "trim(" + t.sq + ", " + c + ")";
                    break;
                case 1:
                    pc = "TRIM(BOTH " + c + " FROM " + t.pc + ")";
                    sq = "trim(" + t.sq + ", " + c + ")";
                    break;
                case 2:
                    pc = "TRIM(LEADING " + c + " FROM " + t.pc + ")";
                    sq = "ltrim(" + t.sq + ", " + c + ")";
                    break;
                case 3:
                    pc = "TRIM(TRAILING " + c + " FROM " + t.pc + ")";
                    sq = "rtrim(" + t.sq + ", " + c + ")";
                    break;
                case 4:
                    pc = "LTRIM(" + t.pc + ")";
                    sq = "ltrim(" + t.sq + ")";
                    break;
                default:
                    pc = chance(50) ? "RTRIM(" + t.pc + ")" : "TRIM(" + t.pc + ")";
                    sq = pc[0] == 'R' ? "rtrim(" + t.sq + ")" : "trim(" + t.sq + ")";
                    break;
            }
            return textExprOf(pc, sq, true, t.length, t.nullable, blankEnd);
        }
        case 3:
        case 4: {  // concatenation
            Expr a = textExpr(depth - 1);
            Expr b = textExpr(depth - 1);
            const bool varchar = a.varchar || b.varchar;
            const int length = std::min(varchar ? 1500 : 250, a.length + b.length);
            if (!varchar && a.length + b.length > 250) return a;
            const int64_t form = below(10);
            std::string pc = form < 6   ? "(" + a.pc + " || " + b.pc + ")"
                             : form < 8 ? "(" + a.pc + " CONCAT " + b.pc + ")"
                                        : "CONCAT(" + a.pc + ", " + b.pc + ")";
            return textExprOf(pc, "(" + a.sq + " || " + b.sq + ")", varchar, length,
                              a.nullable || b.nullable, a.blankEnd || b.blankEnd);
        }
        case 5: {  // HEX, of a text that is never NULL
            Expr t = textExpr(depth - 1);
            if (t.nullable || (!t.varchar && 2 * t.length > 250)) return t;
            return textExprOf("HEX(" + t.pc + ")", "hex(" + t.sq + ")", t.varchar,
                              std::min(1500, 2 * t.length), false);
        }
        default:
            return caseOf(kText, depth - 1);
    }
}

// ---- Times ----

Expr Generator::timeExpr(int depth) {
    if (depth > 0 && chance(15)) return caseOf(kTime, depth - 1);
    static const char* const kColumns[] = {"CREATION_TIME", "MODIFICATION_TIME", "ACCESS_TIME"};
    Expr e;
    e.kind = kTime;
    if (chance(60)) {
        e.pc = e.sq = kColumns[below(3)];
        return e;
    }
    std::string text = timestampText(someTime());
    // A fraction of a second, without trailing zeros (SQLite compares the
    // texts): before, after or between the records' whole seconds.
    static const char* const kFractions[] = {".5", ".25", ".000001", ".999999"};
    if (chance(10)) text += kFractions[below(std::size(kFractions))];
    const std::string t = quoted(text);
    e.pc = "TIMESTAMP " + t;
    e.sq = t;
    return e;
}

// A time operand of a comparison: also a plain character literal, which
// the engine reads as a timestamp when the other side is one.
Expr Generator::comparableTime(int depth) {
    Expr e = timeExpr(depth);
    if (e.pc.rfind("TIMESTAMP ", 0) == 0 && chance(40)) e.pc = e.sq;
    return e;
}

// The tested operand of a comparison, BETWEEN or IN. A plain character
// literal is read as a timestamp only where it meets one, so it is never
// the tested operand: x BETWEEN 'text' AND TIMESTAMP '...' would convert
// the tested literal for the upper bound and then fail for the lower one.
Expr Generator::tested(int kind, int depth) {
    return kind == kTime ? timeExpr(depth) : operand(kind, depth, true);
}

// Whether a and b compare alike in both dialects: where a CHAR value takes
// part, neither text may end in a blank.
namespace {
bool padSafe(const Expr& a, const Expr& b) {
    if (a.kind != kText || (a.varchar && b.varchar)) return true;
    return !a.blankEnd && !b.blankEnd;
}
}  // namespace

// An operand to compare with a (padSafe), never NULL when value is set.
Expr Generator::partner(const Expr& a, int depth, bool comparison, bool value) {
    for (int attempt = 0; attempt < 8; attempt++) {
        Expr b = operand(a.kind, depth, comparison);
        if ((!value || !b.nullable) && padSafe(a, b)) return b;
    }
    // NAME is never NULL and never ends in a blank.
    return a.kind == kText ? textExprOf("NAME", "NAME", true, 256, false) : nonNull(a.kind, 0);
}

// ---- CASE ----

Expr Generator::operand(int kind, int depth, bool comparison) {
    switch (kind) {
        case kNumber:
            return comparison ? comparableNumber(depth) : number(depth);
        case kText:
            return textExpr(depth);
        case kTime:
            return comparison ? comparableTime(depth) : timeExpr(depth);
        default:
            return truthOperand(depth);
    }
}

// A truth value as an operand (compared, tested, a CASE result): TRUE or
// FALSE, a parenthesised condition or a CASE of truth values.
Expr Generator::truthOperand(int depth) {
    if (depth <= 0 || chance(20)) {
        const bool t = chance(50);
        return truth(t ? "TRUE" : "FALSE", t ? "TRUE" : "FALSE", false);
    }
    if (chance(20)) return caseOf(kTruth, depth - 1);
    Expr c = boolean(depth - 1);
    c.pc = "(" + c.pc + ")";
    c.sq = "(" + c.sq + ")";
    return c;
}

Expr Generator::nonNull(int kind, int depth) {
    for (int attempt = 0; attempt < 6; attempt++) {
        Expr e = operand(kind, depth, false);
        if (!e.nullable) return e;
    }
    switch (kind) {
        case kNumber:
            return numberLiteral(1);
        case kText:
            return textExprOf("NAME", "NAME", true, 256, false);
        case kTime:
            return timeExpr(0);
        default:
            return truth("TRUE", "TRUE", false);
    }
}

Expr Generator::caseOf(int kind, int depth) {
    // The operand of a simple CASE is never NULL.
    const bool simple = chance(35);
    int operandKind = kNumber;
    Expr op;
    if (simple) {
        operandKind = static_cast<int>(below(3));
        op = nonNull(operandKind, depth);
    }
    const int64_t whens = 1 + below(3);
    std::vector<Expr> results;
    bool nullResult = false;
    std::string pc = simple ? "CASE " + op.pc : "CASE";
    std::string sq = simple ? "CASE " + op.sq : "CASE";
    auto result = [&](std::string& p, std::string& s) {
        if (chance(12)) {
            p += "NULL";
            s += "NULL";
            nullResult = true;
            return;
        }
        Expr r = operand(kind, depth, false);
        p += r.pc;
        s += r.sq;
        results.push_back(r);
    };
    for (int64_t i = 0; i < whens; i++) {
        if (simple) {
            Expr w = partner(op, depth, false, false);
            pc += " WHEN " + w.pc + " THEN ";
            sq += " WHEN " + w.sq + " THEN ";
        } else {
            Expr c = boolean(depth);
            pc += " WHEN " + c.pc + " THEN ";
            sq += " WHEN " + c.sq + " THEN ";
        }
        result(pc, sq);
    }
    const bool withElse = chance(70);
    if (withElse) {
        pc += " ELSE ";
        sq += " ELSE ";
        result(pc, sq);
    }
    pc += " END";
    sq += " END";
    if (results.empty()) return operand(kind, depth, false);
    Expr e;
    e.pc = "(" + pc + ")";
    e.sq = "(" + sq + ")";
    e.kind = kind;
    e.nullable = nullResult || !withElse;
    e.lo = results[0].lo;
    e.hi = results[0].hi;
    for (const Expr& r : results) {
        e.nullable = e.nullable || r.nullable;
        e.large = e.large || r.large;
        e.lo = std::min(e.lo, r.lo);
        e.hi = std::max(e.hi, r.hi);
        e.varchar = e.varchar || r.varchar;
        e.length = std::max(e.length, r.length);
        e.blankEnd = e.blankEnd || r.blankEnd;
    }
    // Results all CHAR but of different lengths: the shorter ones would be
    // padded with blanks.
    if (kind == kText && !e.varchar) {
        for (const Expr& r : results)
            if (r.length != e.length) return results[0];
    }
    return e;
}

// ---- Conditions ----

std::string Generator::likePattern(char escape) {
    // Mostly short patterns; some as long as a path, with many runs of '%'
    // (the matcher keeps more than 16 runs apart from the others).
    const bool longer = chance(15);
    std::string base = text(3);
    if (longer) {
        base.clear();
        for (int64_t i = below(8); i >= 0; i--) base += "/" + text(3);
    }
    const int64_t any = longer ? 40 : 8;
    std::string out;
    for (char c : base) {
        const int64_t r = below(100);
        if (escape != 0 && r < 12) {
            out += escape;
            out += c;
        } else if (r < 22) {
            out += '%';
        } else if (r < 32) {
            out += '_';
        } else {
            out += c;
        }
        if (chance(any)) out += '%';
    }
    if (chance(30)) out = "%" + out;
    if (chance(30)) out += "%";
    if (chance(5)) out += ' ';
    if (escape != 0 && chance(5)) out += escape;  // a dangling escape matches nothing
    return out;
}

Expr Generator::likePredicate(int depth) {
    Expr subject = textExpr(depth);
    if (chance(15)) {
        Expr path = textExprOf("PATH_NAME", "PATH_NAME", true, 4096, true);
        subject = chance(50) ? path
                             : textExprOf("(PATH_NAME || NAME || PATH_NAME)",
                                          "(PATH_NAME || NAME || PATH_NAME)", true, 1500, true);
    }
    static const char kEscapes[] = {'\\', '#', '!', 'a', '/'};
    const char escape = chance(40) ? kEscapes[below(std::size(kEscapes))] : 0;
    std::string ppc;
    std::string psq;
    bool nullable = subject.nullable;
    if (chance(75)) {
        ppc = psq = quoted(likePattern(escape));
    } else {
        Expr p = textExpr(depth);
        ppc = p.pc;
        psq = p.sq;
        nullable = nullable || p.nullable;
    }
    const bool negated = chance(30);
    std::string pc = subject.pc + (negated ? " NOT LIKE " : " LIKE ") + ppc;
    std::string sq = subject.sq + (negated ? " NOT LIKE " : " LIKE ") + psq;
    if (escape != 0) {
        const std::string e = quoted(std::string(1, escape));
        pc += " ESCAPE " + e;
        sq += " ESCAPE " + e;
    }
    return truth(pc, sq, nullable);
}

Expr Generator::predicate(int depth) {
    const int kind = depth > 0 && chance(10) ? kTruth : static_cast<int>(below(3));
    switch (below(12)) {
        case 0:
        case 1:
        case 2:
        case 3: {
            Expr a = tested(kind, depth);
            Expr b = partner(a, depth, true, false);
            const char* op = kCompare[below(6)];
            return truth(a.pc + " " + op + " " + b.pc, a.sq + " " + op + " " + b.sq,
                         a.nullable || b.nullable);
        }
        case 4:
        case 5: {
            Expr a = tested(kind, depth);
            Expr lo = partner(a, depth, true, false);
            Expr hi = partner(a, depth, true, false);
            const char* between = chance(30) ? " NOT BETWEEN " : " BETWEEN ";
            return truth(a.pc + between + lo.pc + " AND " + hi.pc,
                         a.sq + between + lo.sq + " AND " + hi.sq, true);
        }
        case 6:
        case 7: {
            Expr a = tested(kind, depth);
            const char* in = chance(30) ? " NOT IN (" : " IN (";
            std::string pc = a.pc + in;
            std::string sq = a.sq + in;
            const int64_t items = 1 + below(4);
            for (int64_t i = 0; i < items; i++) {
                Expr item = partner(a, depth, true, true);
                if (i > 0) {
                    pc += ", ";
                    sq += ", ";
                }
                pc += item.pc;
                sq += item.sq;
            }
            return truth(pc + ")", sq + ")", true);
        }
        case 8:
        case 9:
            return likePredicate(depth);
        case 10: {
            Expr a = operand(kind, depth, false);
            const bool negated = chance(50);
            return truth(a.pc + (negated ? " IS NOT NULL" : " IS NULL"),
                         a.sq + (negated ? " IS NOT NULL" : " IS NULL"), false);
        }
        default:
            return truthOperand(depth);
    }
}

Expr Generator::boolean(int depth) {
    if (depth <= 0 || chance(35)) return predicate(depth);
    switch (below(5)) {
        case 0:
        case 1: {
            Expr a = boolean(depth - 1);
            Expr b = boolean(depth - 1);
            return truth("(" + a.pc + " AND " + b.pc + ")", "(" + a.sq + " AND " + b.sq + ")",
                         true);
        }
        case 2:
        case 3: {
            Expr a = boolean(depth - 1);
            Expr b = boolean(depth - 1);
            return truth("(" + a.pc + " OR " + b.pc + ")", "(" + a.sq + " OR " + b.sq + ")", true);
        }
        default: {
            Expr a = boolean(depth - 1);
            return truth("NOT (" + a.pc + ")", "NOT (" + a.sq + ")", true);
        }
    }
}

Condition Generator::condition() {
    Expr e = boolean(3);
    return {e.pc, e.sq};
}

}  // namespace conditionGen
