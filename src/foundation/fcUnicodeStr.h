// String of UTF-16 code units with UTF-8 and XML character-entity
// conversion and a switchable case mapping.
#ifndef TARQ_FOUNDATION_FCUNICODESTR_H
#define TARQ_FOUNDATION_FCUNICODESTR_H

#include <cstdint>

#include "foundation/fcBuffer.h"

class fcOutStream;
class fcString;

class fcUnicodeStr {
  public:
    using unit = std::uint16_t;
    using CaseFn = unit (*)(unit);

    // Process-wide case mapping, the Unicode tables by default.
    static CaseFn upperCaseFn;
    static CaseFn lowerCaseFn;
    // 0: ASCII mapping (units below 128 only); 2: the Unicode tables; any
    // other mode changes nothing.
    static void setCaseMode(int mode);
    static unit unicodeUpper(unit u);
    static unit unicodeLower(unit u);
    static unit asciiUpper(unit u);
    static unit asciiLower(unit u);

    fcUnicodeStr();
    // Storage attached to the caller's memory of that many bytes (not owned);
    // the length is kept within it.
    fcUnicodeStr(int bytes, void* external, int length);
    explicit fcUnicodeStr(const char* utf8);
    fcUnicodeStr(const char* utf8, int len);
    fcUnicodeStr(const unit* units, int n);
    fcUnicodeStr(const fcUnicodeStr& other);
    ~fcUnicodeStr() = default;
    fcUnicodeStr& operator=(const fcUnicodeStr& other);
    fcUnicodeStr& operator=(const char* utf8);

    int length() const { return length_; }
    const unit* units() const { return static_cast<const unit*>(storage_.data()); }
    // Bytes of storage (two per unit).
    int storageSize() const { return storage_.size(); }

    // Copies n units; the storage grows (contents discarded) only when it is
    // too small.
    void assign(const unit* units, int n);
    // The same with the two bytes of every unit exchanged.
    void assignSwapped(const unit* units, int n);
    // Copies at most maxUnits units out with their bytes exchanged; returns
    // the number copied.
    int getSwapped(unit* out, int maxUnits) const;
    // Decodes n bytes of UTF-8; bad sequences become U+FFFD.
    void assignUtf8(const char* bytes, int n);
    // Every byte one unit, except the entities &amp; &gt; &lt; and &#N;.
    void assignXml(const char* bytes, int n);

    // Strict UTF-8 of the string (stops at a broken surrogate).
    void toUtf8(fcString& out) const;
    // XML text: non-ASCII as &#N;, & < > as entities (with passReferences an
    // "&" directly before "#" is kept); ends at the first zero unit.
    void toXml(fcString& out, bool passReferences) const;

    // Out of range: a zero unit (writes to it are not kept).
    unit& operator[](int index);
    unit operator[](int index) const;

    int compare(const fcUnicodeStr& other) const;
    bool operator==(const fcUnicodeStr& o) const { return compare(o) == 0; }
    bool operator!=(const fcUnicodeStr& o) const { return compare(o) != 0; }
    bool operator<(const fcUnicodeStr& o) const { return compare(o) < 0; }
    bool operator<=(const fcUnicodeStr& o) const { return compare(o) <= 0; }
    bool operator>(const fcUnicodeStr& o) const { return compare(o) > 0; }
    bool operator>=(const fcUnicodeStr& o) const { return compare(o) >= 0; }
    // Compares after upper-casing; when equal so, the plain unit order decides.
    static int compareCaseless(const unit* a, int na, const unit* b, int nb);

    void toUpper();
    void toLower();
    void append(const fcUnicodeStr& other);
    // Doubles every escape unit (the first unit of escape) and puts one before
    // every unit of the set. An empty escape changes nothing.
    void escape(const fcUnicodeStr& set, const fcUnicodeStr& escape);
    // True when the ASCII mapping is in force and it would miss the case
    // partner of some non-ASCII unit of the string.
    bool caseModeLoses() const;

    // Units up to 127 as bytes, others as "<hex>".
    fcOutStream& print(fcOutStream& os) const;

    // UTF-16 to UTF-8 into out (size bytes); a NUL follows when there is room
    // (not counted). Returns the bytes written.
    int encodeUtf8(char* out, int size, bool lenient) const;
    static int encodeUtf8(const unit* units, int n, char* out, int size, bool lenient);
    // UTF-8 to UTF-16; returns the units written.
    static int decodeUtf8(const std::uint8_t* bytes, const std::uint8_t* end, unit* out,
                          unit* outEnd);

  private:
    unit* mutableUnits() { return static_cast<unit*>(storage_.data()); }

    fcBuffer storage_;
    int length_ = 0;
};

#endif
