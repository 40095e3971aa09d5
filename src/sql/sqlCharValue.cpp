#include "sql/sqlCharValue.h"

#include <cstring>

#include "foundation/fcOutStream.h"
#include "foundation/traceNew.h"
#include "foundation/ucNumConv.h"

namespace {

bool anyNonBlank(const char* p, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (p[i] != ' ') return true;
    return false;
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Writes into exactly size bytes of a caller's array; what does not fit is
// cut and remembered. No byte is kept back for a terminator.
class ExactSink : public fcOutStream {
  public:
    ExactSink(char* buffer, int32_t size) : buffer_(buffer), size_(size) {}

    void write(const void* bytes, int n) override {
        if (n < 1) return;
        int take = size_ - position_;
        if (take > n) take = n;
        if (take < n) cut_ = 1;
        if (take > 0) {
            std::memmove(buffer_ + position_, bytes, static_cast<size_t>(take));
            position_ += take;
        }
    }
    void newline() override { write("\n", 1); }
    void terminate() override {}
    int descriptor() override { return -1; }

    int32_t position() const { return position_; }
    int32_t cut() const { return cut_; }

  private:
    char* buffer_;
    int32_t size_;
    int32_t position_ = 0;
    int32_t cut_ = 0;
};

}  // namespace

sqlCharValue::sqlCharValue(sqlQueryRep* owner, int32_t maxLength, int32_t kind, int32_t deferred)
    : sqlValueBase(owner, sqlClassChar, sqlFamilyCharacter),
      kind_(kind == kChar ? kChar : kVarchar),
      maxLength_(maxLength > 0 ? maxLength : 0),
      data_(inline_),
      own_(inline_) {
    // A NULL CHAR holds blanks, so only a VARCHAR can wait for its array.
    if (maxLength_ > kInlineSize) {
        if (deferred && kind_ == kVarchar)
            deferred_ = 1;
        else
            reserve();
    }
    setNull();
}

void sqlCharValue::reserve() {
    const int32_t borrowing = data_ != own_;
    if (own_ != inline_ || maxLength_ <= kInlineSize) return;
    own_ = new ("sql/sqlCharValue.cpp", __LINE__, 0) char[static_cast<size_t>(maxLength_)];
    if (!borrowing) data_ = own_;
    deferred_ = 0;
}

sqlCharValue::~sqlCharValue() {
    if (own_ != inline_) delete[] own_;
}

int32_t sqlCharValue::borrow(const char* bytes, int32_t length) {
    if (kind_ == kChar || bytes == nullptr || length <= 0) return fit(bytes, length);
    const int32_t n = length < maxLength_ ? length : maxLength_;
    data_ = const_cast<char*>(bytes);
    length_ = n;
    clearNull();
    return anyNonBlank(bytes + n, length - n) ? 1 : 0;
}

fcOutStream& sqlCharValue::appendTypeName(fcOutStream& os) const {
    return os << (kind_ == kChar ? "CHAR(" : "VARCHAR(") << maxLength_ << ')';
}

void sqlCharValue::finish(int32_t length) {
    if (kind_ == kChar) {
        if (length < maxLength_)
            std::memset(data_ + length, ' ', static_cast<size_t>(maxLength_ - length));
        length_ = maxLength_;
    } else {
        length_ = length;
    }
    clearNull();
}

int32_t sqlCharValue::fit(const char* text, int32_t length) {
    if (text == nullptr || length < 0) length = 0;
    const int32_t n = length < maxLength_ ? length : maxLength_;
    const int32_t truncated = anyNonBlank(text + n, length - n) ? 1 : 0;
    ownBytes();
    if (n > 0 && deferred_) reserve();
    if (n > 0) std::memmove(data_, text, static_cast<size_t>(n));
    finish(n);
    return truncated;
}

void sqlCharValue::setNull() {
    fit(nullptr, 0);
    markNull();
}

int32_t sqlCharValue::setFromText(const char* text, int32_t length) { return fit(text, length); }

int32_t sqlCharValue::setChar(const char* bytes, int32_t length) { return fit(bytes, length); }

void sqlCharValue::appendText(fcOutStream& os) const { os.write(data_, length_); }

void sqlCharValue::appendHex(fcOutStream& os) const { os.writeHexBytes(data_, length_); }

sqlValueBase* sqlCharValue::clone() const {
    return new ("sql/sqlCharValue.cpp", __LINE__, 0) sqlCharValue(owner(), maxLength_, kind_);
}

sqlValueBase* sqlCharValue::combineType(const sqlValueBase& other) const {
    if (!isCharacter(other)) return nullptr;
    const auto& o = static_cast<const sqlCharValue&>(other);
    const int32_t length = o.maxLength_ > maxLength_ ? o.maxLength_ : maxLength_;
    const int32_t kind = o.kind_ > kind_ ? o.kind_ : kind_;
    return new ("sql/sqlCharValue.cpp", __LINE__, 0) sqlCharValue(owner(), length, kind);
}

int32_t sqlCharValue::isAssignableFrom(const sqlValueBase&) const { return 1; }

int32_t sqlCharValue::assignFrom(const sqlValueBase& other) {
    if (isCharacter(other)) return fit(other.charData(), other.charLength());
    ownBytes();
    if (deferred_) reserve();
    ExactSink sink(data_, maxLength_);
    other.appendText(sink);
    finish(sink.position());
    return sink.cut();
}

int32_t sqlCharValue::compare(const sqlValueBase& other) const {
    if (!isCharacter(other)) return -1;
    const auto* a = reinterpret_cast<const unsigned char*>(data_);
    const auto* b = reinterpret_cast<const unsigned char*>(other.charData());
    const int32_t la = length_;
    const int32_t lb = other.charLength();
    const int32_t common = la < lb ? la : lb;
    for (int32_t i = 0; i < common; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    if (la == lb) return 0;
    if (kind_ == kVarchar && other.charKind() == kVarchar) return la < lb ? -1 : 1;
    // The longer value's rest against blanks.
    const unsigned char* rest = la > lb ? a : b;
    const int32_t longer = la > lb ? la : lb;
    const int32_t direction = la > lb ? 1 : -1;
    for (int32_t i = common; i < longer; ++i) {
        if (rest[i] > ' ') return direction;
        if (rest[i] < ' ') return -direction;
    }
    return 0;
}

int32_t sqlCharValue::concatenate(const char* a, int32_t lengthA, const char* b, int32_t lengthB) {
    if (a == nullptr || lengthA < 0) lengthA = 0;
    if (b == nullptr || lengthB < 0) lengthB = 0;
    ownBytes();
    if (deferred_) reserve();
    if (lengthA > maxLength_) {
        std::memmove(data_, a, static_cast<size_t>(maxLength_));
        const int32_t lost =
            anyNonBlank(a + maxLength_, lengthA - maxLength_) || anyNonBlank(b, lengthB);
        finish(maxLength_);
        return lost;
    }
    const int32_t room = maxLength_ - lengthA;
    const int32_t takeB = lengthB < room ? lengthB : room;
    // b first: either operand may be this value's own bytes.
    if (takeB > 0) std::memmove(data_ + lengthA, b, static_cast<size_t>(takeB));
    if (lengthA > 0) std::memmove(data_, a, static_cast<size_t>(lengthA));
    const int32_t lost = anyNonBlank(b + takeB, lengthB - takeB) ? 1 : 0;
    finish(lengthA + takeB);
    return lost;
}

int32_t sqlCharValue::foldCase(const char* text, int32_t length, int32_t upper) {
    const int32_t truncated = fit(text, length);
    for (int32_t i = 0; i < length_; ++i) {
        const char c = data_[i];
        if (upper != 0 && c >= 'a' && c <= 'z')
            data_[i] = static_cast<char>(c - 'a' + 'A');
        else if (upper == 0 && c >= 'A' && c <= 'Z')
            data_[i] = static_cast<char>(c - 'A' + 'a');
    }
    return truncated;
}

int32_t sqlCharValue::setFromHex(const char* digits, int32_t length) {
    if (digits == nullptr || length < 0) length = 0;
    for (int32_t i = 0; i < length; ++i)
        if (!isHexDigit(digits[i])) return -1;
    const int32_t bytes = (length + 1) / 2;
    const int32_t n = bytes < maxLength_ ? bytes : maxLength_;
    ownBytes();
    if (deferred_) reserve();
    // Byte i comes from digits 2i and 2i + 1, never behind what is written,
    // so the digits may be this value's own bytes.
    for (int32_t i = 0; i < n; ++i) {
        const int high = ucHexDigitValue(digits[2 * i]);
        const int low = 2 * i + 1 < length ? ucHexDigitValue(digits[2 * i + 1]) : 0;
        data_[i] = static_cast<char>((high << 4) | low);
    }
    finish(n);
    return bytes > maxLength_ ? 1 : 0;
}
