// Character values CHAR (fixed length, padded with blanks) and VARCHAR
// (varying length). The bytes are not interpreted and not NUL-terminated.
// A value of at most 24 bytes keeps them inline; a longer one allocates its
// array once, when it is made, except a VARCHAR made deferred (the columns
// of a scanned table, most of which a statement never reads), which makes
// it when reserved or first written. A VARCHAR may also borrow bytes it
// does not own (a scanned table's column read in place): the borrowed
// bytes must stay valid while the value is read, and any write makes the
// value take its own array back first.
#pragma once

#include "sql/sqlValue.h"

class sqlCharValue : public sqlValueBase {
  public:
    static constexpr int32_t kChar = 1;
    static constexpr int32_t kVarchar = 2;
    static constexpr int32_t kInlineSize = 24;

    // A negative maximum length counts as 0; a kind other than kChar is
    // kVarchar.
    sqlCharValue(sqlQueryRep* owner, int32_t maxLength, int32_t kind, int32_t deferred = 0);
    ~sqlCharValue() override;

    fcOutStream& appendTypeName(fcOutStream& os) const override;
    int32_t sqlType() const override { return kind_ == kChar ? sqlTypeChar : sqlTypeVarchar; }
    int32_t precision() const override { return maxLength_; }
    void setNull() override;
    int32_t displayWidth() const override { return maxLength_; }
    // Both fit the text: 1 when a byte other than a blank is cut.
    int32_t setFromText(const char* text, int32_t length) override;
    int32_t setChar(const char* bytes, int32_t length) override;
    int32_t setCharInPlace(const char* bytes, int32_t length) override {
        return borrow(bytes, length);
    }
    void appendText(fcOutStream& os) const override;
    void appendHex(fcOutStream& os) const override;
    const char* charData() const override { return data_; }
    int32_t charLength() const override { return length_; }

    sqlValueBase* clone() const override;
    sqlValueBase* combineType(const sqlValueBase& other) const override;
    int32_t isAssignableFrom(const sqlValueBase& other) const override;
    // Another type is written as its text; 1 when any of it is cut.
    int32_t assignFrom(const sqlValueBase& other) override;
    // Unsigned bytes; unless both are VARCHAR, the longer value's rest is
    // compared with blanks.
    int32_t compare(const sqlValueBase& other) const override;
    int32_t storageSize() const override { return length_; }
    int32_t concatenate(const char* a, int32_t lengthA, const char* b, int32_t lengthB) override;
    // ASCII letters only, whatever the locale.
    int32_t foldCase(const char* text, int32_t length, int32_t upper) override;
    int32_t setFromHex(const char* digits, int32_t length) override;
    int32_t charKind() const override { return kind_; }

    int32_t maxLength() const { return maxLength_; }
    // Makes the array of a deferred value, so that writes allocate nothing.
    void reserve();
    // Reads length bytes in place, cut to the maximum length as setChar
    // cuts them (a CHAR copies them: it needs its padding). The result is
    // setChar's.
    int32_t borrow(const char* bytes, int32_t length);
    int32_t isBorrowing() const { return data_ != own_; }

  private:
    // The fitting rule behind every setter.
    int32_t fit(const char* text, int32_t length);
    // Back to the value's own array before a write.
    void ownBytes() { data_ = own_; }
    // CHAR pads from length to the maximum; VARCHAR takes length as its own.
    void finish(int32_t length);

    // The two flags sit in the tail of the value header: 72 bytes in all.
    uint8_t kind_ : 2;
    uint8_t deferred_ : 1 = 0;
    int32_t maxLength_;
    int32_t length_ = 0;
    char* data_;  // own_, or borrowed bytes
    char* own_;   // inline_ or the array
    char inline_[kInlineSize];
};
