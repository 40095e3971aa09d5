#include "sql/sqlLex.h"

#include <climits>
#include <cstring>

#include "foundation/fcUnicodeStr.h"
#include "sql/sqlCharClass.h"
#include "sql/sqlCodeSetMode.h"
#include "sql/sqlDatabase.h"
#include "sql/sqlLexStd.h"

namespace {

const char kStar[] = "*";

inline bool isNameStart(unsigned char c) {
    return sqlIsAlpha(c) || c == '$' || c == '#' || c == '@';
}
inline bool isNameChar(unsigned char c) { return isNameStart(c) || sqlIsDigit(c) || c == '_'; }

// Operators and punctuation, two-character forms first.
struct OperatorForm {
    const char* text;
    int32_t index;
    int32_t tokenClass;
};
const OperatorForm kOperators[] = {
    {"**", sqlSpecialPower, sqlClassOperator},    {"+", sqlSpecialPlus, sqlClassOperator},
    {"-", sqlSpecialMinus, sqlClassOperator},     {"*", sqlSpecialStar, sqlClassOperator},
    {"/", sqlSpecialSlash, sqlClassOperator},     {"%", sqlSpecialPercent, sqlClassOperator},
    {"||", sqlSpecialConcat, sqlClassOperator},   {"==", sqlSpecialEq, sqlClassOperator},
    {"<>", sqlSpecialNe, sqlClassOperator},       {"^=", sqlSpecialNe, sqlClassOperator},
    {"!=", sqlSpecialNe, sqlClassOperator},       {"<=", sqlSpecialLe, sqlClassOperator},
    {"^>", sqlSpecialLe, sqlClassOperator},       {"!>", sqlSpecialLe, sqlClassOperator},
    {">=", sqlSpecialGe, sqlClassOperator},       {"^<", sqlSpecialGe, sqlClassOperator},
    {"!<", sqlSpecialGe, sqlClassOperator},       {"=", sqlSpecialEq, sqlClassOperator},
    {"<", sqlSpecialLt, sqlClassOperator},        {">", sqlSpecialGt, sqlClassOperator},
    {",", sqlSpecialComma, sqlClassPunctuation},  {"(", sqlSpecialLParen, sqlClassPunctuation},
    {")", sqlSpecialRParen, sqlClassPunctuation},
};

}  // namespace

sqlLex::sqlLex(sqlDatabase* db, sqlLexAdapter* adapter)
    : db_(db),
      adapter_(adapter != nullptr ? adapter : &sqlLexStd::defaultAdapter()),
      heap_(0, 250) {
    maxName_ = db_ != nullptr ? db_->maxIdentifierLength() : INT32_MAX;
    keywords_ = adapter_->sortedKeywords(&keywordCount_);
    for (int32_t i = 0; i < sqlSpecialTokenCount; ++i) special_[i] = adapter_->specialToken(i);
    tokens_.reserve(32);
}

sqlLex::~sqlLex() = default;

int32_t sqlLex::specialCode(int32_t index) const {
    if (index < 0 || index >= sqlSpecialTokenCount) return -1;
    return special_[index];
}

int32_t sqlLex::tokenize(const char* text, int32_t length) {
    if (length < 0 || text == nullptr) length = 0;
    // Copied before anything is freed: the text may be this lexer's own
    // source text or a token text.
    fcString copy(static_cast<const void*>(text), length);
    text_ = copy;
    tokens_.clear();
    extras_.clear();
    texts_.clear();
    kept_ = false;
    heap_.reset(0);
    error_ = 0;
    errorText_ = "";
    errorOffset_ = 0;
    errorLength_ = 0;
    length = text_.length();
    // One byte more than the text: the content of a literal or a name never
    // exceeds the text, and the terminating NUL still fits.
    scratch_.assign(static_cast<size_t>(length) + 1, '\0');
    cursor_ = 0;
    while (error_ == 0 && byteAt(cursor_) != 0) scanToken();
    if (error_ == 0 && cursor_ < length) {
        // A NUL byte ended the scan. NUL bytes that merely pad the text are
        // ignored; text after a NUL would be lost, so it is reported.
        for (int32_t p = cursor_; p < length; ++p) {
            if (byteAt(p) != 0) {
                setError(sqlLexBadCharacter, cursor_, cursor_ + 1);
                break;
            }
        }
    }
    current_ = -1;
    // A statement keeps its lexer as long as it lives: the scanning space
    // goes, and the tokens keep no room beyond their count.
    std::vector<char>().swap(scratch_);
    tokens_.shrink_to_fit();
    extras_.shrink_to_fit();
    packTexts();
    return error_;
}

void sqlLex::packTexts() {
    // A text that is empty or the star of a name is not in the heap.
    auto inHeap = [](const char* p) { return p[0] != '\0' && p != kStar; };
    size_t bytes = 0;
    for (const sqlToken& t : tokens_) bytes += std::strlen(t.text) + 1;
    for (const sqlTokenExtra& e : extras_)
        for (const char* p : e.part)
            if (inHeap(p)) bytes += std::strlen(p) + 1;
    if (inHeap(errorText_)) bytes += std::strlen(errorText_) + 1;
    if (bytes == 0 && !keepsPositions_) {
        // Nothing to keep: an error text, if any, is empty, and may have
        // been made in the heap.
        errorText_ = "";
        heap_.reset(0);
        return;
    }
    const auto count = static_cast<int32_t>(tokens_.size());
    texts_.make(count, text_.length(), keepsPositions_, bytes);
    char* out = texts_.textArea();
    auto move = [&out](const char* p) {
        const size_t n = std::strlen(p) + 1;
        std::memcpy(out, p, n);
        const char* copy = out;
        out += n;
        return copy;
    };
    // Token texts first, in token order: the kept form finds them so.
    for (int32_t i = 0; i < count; ++i) {
        sqlToken& t = tokens_[static_cast<size_t>(i)];
        t.text = move(t.text);
        texts_.setPosition(i, t.offset, t.length);
    }
    for (sqlTokenExtra& e : extras_)
        for (const char*& p : e.part) p = inHeap(p) ? move(p) : p[0] == '\0' ? "" : p;
    errorText_ = inHeap(errorText_) ? move(errorText_) : "";
    heap_.reset(0);
}

void sqlLex::keepForMessages() {
    if (kept_ || texts_.count() != static_cast<int32_t>(tokens_.size()) || tokens_.empty()) return;
    kept_ = true;
    std::vector<sqlToken>().swap(tokens_);
    std::vector<sqlTokenExtra>().swap(extras_);
}

sqlTokenTexts sqlLex::takeTexts() {
    std::vector<sqlToken>().swap(tokens_);
    std::vector<sqlTokenExtra>().swap(extras_);
    kept_ = false;
    errorText_ = "";
    return std::move(texts_);
}

void sqlLex::releaseTokens() {
    std::vector<sqlToken>().swap(tokens_);
    std::vector<sqlTokenExtra>().swap(extras_);
    kept_ = false;
}

int sqlLex::reset() {
    current_ = -1;
    return 0;
}

int sqlLex::nextToken(int* tokenIndex) {
    int32_t count = static_cast<int32_t>(tokens_.size());
    if (current_ < count) ++current_;
    if (current_ < count) {
        if (tokenIndex != nullptr) *tokenIndex = current_;
        int32_t code = tokens_[static_cast<size_t>(current_)].code;
        // A code of 0 or less would end the parse as if the input had ended.
        return code > 0 ? code : sqlUndefinedTokenCode;
    }
    current_ = count;
    if (tokenIndex != nullptr) *tokenIndex = count;
    return 0;
}

const sqlToken* sqlLex::token(int32_t i) const {
    if (i < 0 || i >= static_cast<int32_t>(tokens_.size())) return nullptr;
    return &tokens_[static_cast<size_t>(i)];
}

int32_t sqlLex::tokenCode(int32_t i) const {
    const sqlToken* t = token(i);
    return t != nullptr ? t->code : 0;
}

int32_t sqlLex::tokenClass(int32_t i) const {
    const sqlToken* t = token(i);
    return t != nullptr ? static_cast<int32_t>(t->tokenClass) : static_cast<int32_t>(sqlClassName);
}

int32_t sqlLex::tokenOffset(int32_t i) const {
    if (i < 0) return 0;
    if (kept_) return texts_.offset(i);
    if (const sqlToken* t = token(i)) return t->offset;
    return text_.length();
}

int32_t sqlLex::tokenLength(int32_t i) const {
    if (kept_) return texts_.length(i);
    const sqlToken* t = token(i);
    return t != nullptr ? t->length : 0;
}

const char* sqlLex::tokenText(int32_t i) const {
    if (kept_) return texts_.text(i);
    const sqlToken* t = token(i);
    return t != nullptr ? t->text : "";
}

int32_t sqlLex::tokenValueKind(int32_t i) const {
    const sqlToken* t = token(i);
    return t != nullptr ? static_cast<int32_t>(t->kind) : static_cast<int32_t>(sqlValueKindNone);
}

void sqlLex::setExtra(sqlToken& t, int32_t kind, const sqlTokenExtra& extra) {
    t.kind = static_cast<int8_t>(kind);
    t.extra = static_cast<int32_t>(extras_.size());
    extras_.push_back(extra);
}

const sqlTokenExtra* sqlLex::extraOf(int32_t i, int32_t kind) const {
    const sqlToken* t = token(i);
    if (t == nullptr || t->kind != kind || t->extra < 0) return nullptr;
    return &extras_[static_cast<size_t>(t->extra)];
}

int32_t sqlLex::numberParts(int32_t i) const {
    const sqlTokenExtra* e = extraOf(i, sqlValueKindNumeric);
    return e != nullptr ? e->digits : 0;
}

int32_t sqlLex::numberScale(int32_t i) const {
    const sqlTokenExtra* e = extraOf(i, sqlValueKindNumeric);
    return e != nullptr ? e->scale : 0;
}

const char* sqlLex::namePart(int32_t i, int32_t part) const {
    const sqlToken* t = token(i);
    if (t == nullptr || t->kind != sqlValueKindName || part < 1 || part > 3) return "";
    if (t->extra < 0) return part == 3 ? t->text : "";
    return extras_[static_cast<size_t>(t->extra)].part[part - 1];
}

void sqlLex::enumParts(int32_t i, const char** typeName, const char** valueName) const {
    const sqlTokenExtra* e = extraOf(i, sqlValueKindEnum);
    if (typeName != nullptr) *typeName = e != nullptr ? e->part[0] : "";
    if (valueName != nullptr) *valueName = e != nullptr ? e->part[1] : "";
}

const char* sqlLex::errorInfo(int32_t* offset, int32_t* length) const {
    if (offset != nullptr) *offset = errorOffset_;
    if (length != nullptr) *length = errorLength_;
    return errorText_;
}

void sqlLex::setError(int32_t code, int32_t start, int32_t end) {
    if (error_ != 0) return;
    error_ = code;
    errorOffset_ = start;
    errorLength_ = end - start;
    errorText_ = copyText(at(start), end - start);
}

const char* sqlLex::copyText(const char* bytes, int32_t length) {
    const char* copy = heap_.add(bytes, length);
    return copy != nullptr ? copy : "";
}

const char* sqlLex::upperCopy(int32_t start, int32_t end) {
    char* buf = scratch_.data();
    for (int32_t p = start; p < end; ++p) buf[p - start] = sqlToUpper(byteAt(p));
    return copyText(buf, end - start);
}

int32_t sqlLex::nameRunEnd(int32_t pos) const {
    while (isNameChar(byteAt(pos))) ++pos;
    return pos;
}

// End of the run of name characters and separators (':' or '.') from pos:
// the span a malformed name or enumerated literal swallows.
int32_t sqlLex::errorRunEnd(int32_t pos, char separator) const {
    for (;;) {
        unsigned char c = byteAt(pos);
        if (!isNameChar(c) && c != static_cast<unsigned char>(separator)) return pos;
        ++pos;
    }
}

sqlToken& sqlLex::addToken(int32_t code, int32_t tokenClass, int32_t start, int32_t end,
                           const char* text) {
    sqlToken t;
    t.code = static_cast<int16_t>(code);
    t.tokenClass = static_cast<int8_t>(tokenClass);
    t.offset = start;
    t.length = end - start;
    t.text = text;
    t.kind = sqlValueKindNone;
    t.extra = -1;
    tokens_.push_back(t);
    return tokens_.back();
}

void sqlLex::scanToken() {
    int32_t old = cursor_;
    int32_t unterminated = 0;
    const char* next = adapter_->skipBlanks(at(cursor_), &unterminated, nullptr);
    cursor_ = static_cast<int32_t>(next - text_.text());
    if (unterminated != 0) {
        setError(sqlLexUnterminated, old, cursor_);
        return;
    }
    unsigned char c = byteAt(cursor_);
    if (c == 0) return;
    unsigned char c1 = byteAt(cursor_ + 1);
    if ((c == 'x' || c == 'X') && c1 == '\'') {
        scanString(cursor_ + 1, sqlSpecialHexString, true);
    } else if ((c == 'n' || c == 'N') && c1 == '\'') {
        scanString(cursor_ + 1, sqlSpecialNationalString, false);
    } else if (c == '\'') {
        scanString(cursor_, sqlSpecialString, false);
    } else if (c == '"') {
        scanString(cursor_, sqlSpecialIdentifier, false);
    } else if (isNameStart(c)) {
        scanName(cursor_);
    } else if (sqlIsDigit(c) || (c == '.' && sqlIsDigit(c1))) {
        scanNumber(cursor_);
    } else if (!scanOperator(cursor_)) {
        int32_t end = cursor_;
        while (byteAt(end) != 0 && !sqlIsSpace(byteAt(end))) ++end;
        setError(sqlLexBadCharacter, cursor_, end);
        cursor_ = end;
    }
}

bool sqlLex::scanOperator(int32_t start) {
    const char* p = at(start);
    for (const OperatorForm& op : kOperators) {
        if (op.text[0] != *p) continue;
        size_t n = std::strlen(op.text);
        if (std::strncmp(p, op.text, n) == 0) {
            addToken(special_[op.index], op.tokenClass, start, start + static_cast<int32_t>(n),
                     op.text);
            cursor_ = start + static_cast<int32_t>(n);
            return true;
        }
    }
    return false;
}

void sqlLex::scanString(int32_t start, int32_t specialIndex, bool hex) {
    const unsigned char q = byteAt(start);
    char* buf = scratch_.data();
    int32_t out = 0;
    int32_t pos = start + 1;
    bool bad = false;
    int32_t badEnd = -1;  // the first byte that is not printable
    for (;;) {
        unsigned char c = byteAt(pos);
        if (c == 0) {
            setError(sqlLexUnterminated, start, pos);
            cursor_ = pos;
            return;
        }
        if (c == q) {
            if (byteAt(pos + 1) == q) {
                if (badEnd < 0) buf[out++] = static_cast<char>(q);
                pos += 2;
                continue;
            }
            ++pos;
            break;
        }
        bool ok = hex ? sqlIsHexDigit(c) : (sqlCodeSetMode != 0 || sqlIsPrint(c));
        if (!ok) {
            bad = true;
            if (badEnd < 0 && !sqlIsPrint(c)) badEnd = pos;
        }
        if (badEnd < 0) buf[out++] = static_cast<char>(c);
        ++pos;
    }
    cursor_ = pos;
    if (bad) {
        setError(sqlLexBadString, start, badEnd >= 0 ? badEnd : pos);
        return;
    }
    const char* content = nullptr;
    if (sqlCodeSetMode != 0 && !hex && std::memchr(buf, '&', static_cast<size_t>(out)) != nullptr) {
        bool high = false;
        for (int32_t i = 0; i < out && !high; ++i) high = static_cast<unsigned char>(buf[i]) > 128;
        if (!high) {
            // Character entities of XML text become UTF-8.
            fcUnicodeStr units;
            units.assignXml(buf, out);
            fcString utf8;
            units.toUtf8(utf8);
            content = copyText(utf8.text(), utf8.length());
        }
    }
    if (content == nullptr) content = copyText(buf, out);
    addToken(special_[specialIndex], sqlClassLiteral, start, pos, content);
}

int32_t sqlLex::lookupKeyword(const char* word, int32_t length) const {
    if (length < 2 || length > 32) return -1;
    int32_t lo = 0;
    int32_t hi = keywordCount_ - 1;
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo) / 2;
        int cmp = std::strcmp(keywords_[mid].word, word);
        if (cmp == 0) return keywords_[mid].code;
        if (cmp < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return -1;
}

void sqlLex::scanName(int32_t start) {
    int32_t end1 = nameRunEnd(start);
    if (end1 - start > maxName_) {
        setError(sqlLexNameTooLong, start, end1);
        cursor_ = end1;
        return;
    }
    auto fail = [this](int32_t code, int32_t from, int32_t to) {
        setError(code, from, to);
        cursor_ = to;
    };

    if (byteAt(end1) == ':') {
        if (byteAt(end1 + 1) != ':') {
            fail(sqlLexBadName, start, errorRunEnd(end1, ':'));
            return;
        }
        int32_t v = end1 + 2;
        unsigned char c = byteAt(v);
        if (c == 0 || sqlIsSpace(c)) {
            fail(sqlLexBadName, start, v);
            return;
        }
        if (!isNameStart(c)) {
            fail(sqlLexBadName, start, errorRunEnd(v, ':'));
            return;
        }
        int32_t vEnd = nameRunEnd(v);
        if (vEnd - v > maxName_) {
            fail(sqlLexNameTooLong, v, vEnd);
            return;
        }
        if (byteAt(vEnd) == ':') {
            fail(sqlLexBadName, start, errorRunEnd(vEnd, ':'));
            return;
        }
        const char* typeName = upperCopy(start, end1);
        const char* valueName = upperCopy(v, vEnd);
        sqlToken& t = addToken(special_[sqlSpecialEnumLiteral], sqlClassLiteral, start, vEnd,
                               upperCopy(start, vEnd));
        setExtra(t, sqlValueKindEnum, sqlTokenExtra{{typeName, valueName, ""}, 0, 0});
        cursor_ = vEnd;
        return;
    }

    if (byteAt(end1) == '.') {
        // Up to three parts; a part after a period may be "*", which ends the
        // name.
        int32_t partStart[3] = {start, 0, 0};
        int32_t partEnd[3] = {end1, 0, 0};
        int32_t parts = 1;
        int32_t pos = end1;
        bool star = false;
        while (byteAt(pos) == '.') {
            if (parts == 3) {
                fail(sqlLexBadName, start, errorRunEnd(pos, '.'));
                return;
            }
            unsigned char c = byteAt(pos + 1);
            if (c == '*') {
                star = true;
                pos += 2;
                break;
            }
            if (c == 0 || sqlIsSpace(c)) {
                fail(sqlLexBadName, start, pos + 1);
                return;
            }
            if (!isNameStart(c)) {
                fail(sqlLexBadName, start, errorRunEnd(pos + 1, '.'));
                return;
            }
            int32_t e = nameRunEnd(pos + 1);
            if (e - (pos + 1) > maxName_) {
                fail(sqlLexNameTooLong, pos + 1, e);
                return;
            }
            partStart[parts] = pos + 1;
            partEnd[parts] = e;
            ++parts;
            pos = e;
        }
        const char* names[3];
        for (int32_t i = 0; i < parts; ++i) names[i] = upperCopy(partStart[i], partEnd[i]);
        int32_t index;
        const char* p[3];
        if (star) {
            index = parts == 1 ? sqlSpecialNameStar : sqlSpecialQualifiedNameStar;
            p[0] = parts == 1 ? "" : names[0];
            p[1] = parts == 1 ? names[0] : names[1];
            p[2] = kStar;
        } else {
            index = parts == 2 ? sqlSpecialQualifiedName : sqlSpecialQualifiedName3;
            p[0] = parts == 2 ? "" : names[0];
            p[1] = parts == 2 ? names[0] : names[1];
            p[2] = parts == 2 ? names[1] : names[2];
        }
        sqlToken& t = addToken(special_[index], sqlClassName, start, pos, upperCopy(start, pos));
        setExtra(t, sqlValueKindName, sqlTokenExtra{{p[0], p[1], p[2]}, 0, 0});
        cursor_ = pos;
        return;
    }

    // A plain name: keyword, enumerated type name, enumerated value name or
    // identifier.
    const char* name = upperCopy(start, end1);
    int32_t len = end1 - start;
    int32_t code = lookupKeyword(name, len);
    int32_t cls = sqlClassKeyword;
    if (code < 0) {
        if (db_ != nullptr && db_->findEnumType(name, len, nullptr) >= 0) {
            code = special_[sqlSpecialEnumTypeName];
            cls = sqlClassEnumTypeName;
        } else if (db_ != nullptr && db_->findEnumTypeOfMember(name, len, nullptr, nullptr) != 0) {
            code = special_[sqlSpecialEnumValueName];
            cls = sqlClassLiteral;
        } else {
            code = special_[sqlSpecialIdentifier];
            cls = sqlClassName;
        }
    }
    sqlToken& t = addToken(code, cls, start, end1, name);
    // A plain name's one part is its text.
    t.kind = sqlValueKindName;
    cursor_ = end1;
}

void sqlLex::scanNumber(int32_t start) {
    int32_t pos = start;
    int32_t index = sqlSpecialInteger;
    bool leadingPeriod = false;
    bool bad = false;
    int32_t digits = 0;
    int32_t scale = 0;
    if (byteAt(pos) == '.') {
        index = sqlSpecialDecimal;
        leadingPeriod = true;
        ++pos;
    }
    int32_t intStart = pos;
    while (sqlIsDigit(byteAt(pos))) {
        ++digits;
        if (leadingPeriod) ++scale;
        ++pos;
    }
    int32_t intEnd = pos;
    if (byteAt(pos) == '.') {
        if (leadingPeriod) bad = true;
        index = sqlSpecialDecimal;
        ++pos;
        while (sqlIsDigit(byteAt(pos))) {
            ++digits;
            ++scale;
            ++pos;
        }
    }
    if (byteAt(pos) == 'e' || byteAt(pos) == 'E') {
        index = sqlSpecialFloat;
        ++pos;
        if (byteAt(pos) == '+' || byteAt(pos) == '-') ++pos;
        int32_t exponentDigits = 0;
        while (sqlIsDigit(byteAt(pos))) {
            ++exponentDigits;
            ++pos;
        }
        if (exponentDigits == 0) bad = true;
    }
    while (isNameChar(byteAt(pos)) || byteAt(pos) == '.') {
        bad = true;
        ++pos;
    }
    cursor_ = pos;
    if (bad) {
        setError(sqlLexBadNumber, start, pos);
        return;
    }
    if (index == sqlSpecialInteger) {
        // Above 2147483647 an integer becomes a decimal literal, decided on the
        // digits without leading zeros.
        int32_t s = intStart;
        while (s < intEnd && byteAt(s) == '0') ++s;
        int32_t n = intEnd - s;
        if (n > 10 || (n == 10 && std::strncmp(at(s), "2147483647", 10) > 0)) {
            index = sqlSpecialDecimal;
        }
    }
    sqlToken& t =
        addToken(special_[index], sqlClassLiteral, start, pos, copyText(at(start), pos - start));
    setExtra(t, sqlValueKindNumeric, sqlTokenExtra{{"", "", ""}, digits, scale});
}
