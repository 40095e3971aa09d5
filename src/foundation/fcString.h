// fcString: reference-counted byte string.
//
// The text lives in one representation block (capacity, reference count,
// length, then capacity + 1 bytes of text, always NUL-terminated at
// text[length]). An empty string holds no block. Two modes:
//   0  shared: copies share the block; it is copied before a change;
//   1  private: never shared; assignments reuse the capacity when the text
//      fits. Any other value is private without capacity reuse.
// The reference count is atomic, so strings that share a block may live in
// different threads; one string object is still used by one thread at a time.
#pragma once

#include <atomic>
#include <cstdint>

class fcOutStream;

struct fcStringRep {
    int32_t capacity;
    std::atomic<int32_t> refs;
    int32_t length;
    // capacity + 1 bytes of text follow the header.
    char* text() { return reinterpret_cast<char*>(this + 1); }
};
static_assert(sizeof(fcStringRep) == 12, "three 32-bit header words");
static_assert(std::atomic<int32_t>::is_always_lock_free);

class fcString {
  public:
    fcString() = default;
    explicit fcString(int mode) : mode_(mode) {}
    // The text up to its NUL; null gives the empty string.
    fcString(const char* text);
    // length bytes, assigned as they are.
    fcString(const void* bytes, int length, int mode = 0);
    // fcString(chars, n) would read as "text in mode n" and silently drop the
    // length; write fcString(bytes, length, mode) for bytes, and
    // fcString(fcString(text), mode) (or assign) for a text in another mode.
    fcString(const char* text, int modeOrLength) = delete;
    // Shares the other's block when both modes are 0, else copies its text.
    fcString(const fcString& other, int mode = 0);
    ~fcString();

    fcString& operator=(const fcString& other);
    // Null empties.
    fcString& operator=(const char* text);
    // Copies n bytes as they are (embedded NUL bytes included); null bytes or
    // n below 1 empty the string.
    fcString& assign(const void* bytes, int n);

    const char* text() const { return rep_ != nullptr ? rep_->text() : ""; }
    int length() const { return rep_ != nullptr ? rep_->length : 0; }
    bool isEmpty() const { return length() == 0; }
    int mode() const { return mode_; }
    // The block's reference count; 1 for a string without a block.
    int refCount() const {
        return rep_ != nullptr ? rep_->refs.load(std::memory_order_relaxed) : 1;
    }
    // The block's capacity; 0 for a string without a block.
    int capacity() const { return rep_ != nullptr ? rep_->capacity : 0; }

    // Pointer to the byte at index; "" when index is outside 0..length-1.
    const char* charAt(int index) const;
    // The bytes from index to the end, in this string's mode; empty when
    // index is outside 0..length-1.
    fcString substring(int index) const;
    // At most count bytes from index; empty when index is outside
    // 0..length-1 or count is below 1.
    fcString substring(int index, int count) const;

    // strcmp of the two texts; an empty string or null text counts as "".
    int compare(const fcString& other) const;
    int compare(const char* other) const;
    bool operator==(const fcString& o) const { return compare(o) == 0; }
    bool operator!=(const fcString& o) const { return compare(o) != 0; }
    bool operator<(const fcString& o) const { return compare(o) < 0; }
    bool operator>(const fcString& o) const { return compare(o) > 0; }
    bool operator<=(const fcString& o) const { return compare(o) <= 0; }
    bool operator>=(const fcString& o) const { return compare(o) >= 0; }
    bool operator==(const char* o) const { return compare(o) == 0; }
    bool operator!=(const char* o) const { return compare(o) != 0; }
    bool operator<(const char* o) const { return compare(o) < 0; }
    bool operator>(const char* o) const { return compare(o) > 0; }
    bool operator<=(const char* o) const { return compare(o) <= 0; }
    bool operator>=(const char* o) const { return compare(o) >= 0; }

    // Writes the text to the stream and returns the stream.
    fcOutStream& print(fcOutStream& out) const;

    // Appends the bytes as text: bytes after the first NUL among them are
    // stored as NUL bytes; the length grows by n. Null or n below 1 appends
    // nothing. In shared mode every append makes a new block.
    fcString& append(const void* bytes, int n);
    fcString& append(const fcString& other);
    fcString& append(const char* text);
    fcString& append(char c);

    // Make the block unique, then map every byte (nothing for an empty string).
    fcString& toUpper();
    fcString& toLower();

    // Tokenizer over a caller's text: skips delimiter bytes, then takes the
    // bytes up to the next delimiter (or until *remaining reaches 0) as this
    // string. The cursor is left on the delimiter that ended the token and
    // *remaining counts the bytes left. A null cursor empties the string.
    fcString& nextToken(char** cursor, int* remaining, char delimiter);

    // Escaping for a quoting syntax: the escape byte (first byte of escape)
    // is doubled, and every byte found in set gets one escape byte before it.
    // An empty escape string leaves the text unchanged.
    fcString& escape(const fcString& set, const fcString& escape);

    // Gives a shared-mode string a block of its own.
    fcString& makeUnique();
    // Private modes only: reallocates to the capacity, keeping the text (cut
    // to the capacity) unless discard is set.
    fcString& reserve(int capacity, int discard);
    // Changes the mode; the string gets a block of its own.
    fcString& setMode(int mode);

  private:
    bool isShared() const { return mode_ == 0; }
    bool reusesCapacity() const { return mode_ == 1; }
    void reallocate(int64_t capacity, bool discard);
    static fcStringRep* newRep(int64_t capacity);
    static void release(fcStringRep* rep);
    void adopt(fcStringRep* rep);

    fcStringRep* rep_ = nullptr;
    int mode_ = 0;
};
