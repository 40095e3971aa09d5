#include "foundation/fcString.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <new>

#include "foundation/fcAlloc.h"
#include "foundation/fcOutStream.h"

namespace {

const char kModule[] = "pc/fc/fcstring";

// Copies n bytes as text: the bytes up to the first NUL among them, then
// NUL bytes for the rest. Source and destination may overlap.
void copyAsText(char* dest, const char* src, int n) {
    const size_t k = strnlen(src, static_cast<size_t>(n));
    std::memmove(dest, src, k);
    std::memset(dest + k, 0, static_cast<size_t>(n) - k);
}

}  // namespace

fcStringRep* fcString::newRep(int64_t capacity) {
    const size_t bytes = sizeof(fcStringRep) + static_cast<size_t>(capacity) + 1;
    // The header stores the capacity in 32 bits.
    if (capacity < 0 || capacity > INT_MAX - 1) fcAllocExhausted(kModule, __LINE__, bytes);
    void* memory = fcAlloc(kModule, __LINE__, bytes, 0);
    fcStringRep* rep = new (memory) fcStringRep;
    rep->capacity = static_cast<int32_t>(capacity);
    rep->refs.store(0, std::memory_order_relaxed);
    rep->length = 0;
    rep->text()[0] = '\0';
    return rep;
}

void fcString::release(fcStringRep* rep) {
    if (rep == nullptr) return;
    if (rep->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        rep->~fcStringRep();
        fcFree(rep);
    }
}

void fcString::adopt(fcStringRep* rep) {
    if (rep != nullptr) rep->refs.fetch_add(1, std::memory_order_relaxed);
    fcStringRep* old = rep_;
    rep_ = rep;
    release(old);
}

// The one place where blocks are made. An unshared block of exactly the
// requested capacity is kept as it is; otherwise a new block gets the old
// text (cut to the capacity) unless discard is set. The old block is let go
// only after the new one holds what it needs.
void fcString::reallocate(int64_t capacity, bool discard) {
    if (rep_ != nullptr && rep_->refs.load(std::memory_order_acquire) < 2 &&
        rep_->capacity == capacity)
        return;
    fcStringRep* rep = newRep(capacity);
    if (!discard && rep_ != nullptr) {
        const int keep = rep_->length < capacity ? rep_->length : static_cast<int>(capacity);
        std::memcpy(rep->text(), rep_->text(), static_cast<size_t>(keep));
        rep->length = keep;
        rep->text()[keep] = '\0';
    }
    adopt(rep);
}

fcString::fcString(const char* text) {
    if (text != nullptr) assign(text, static_cast<int>(strnlen(text, INT_MAX)));
}

fcString::fcString(const void* bytes, int length, int mode) : mode_(mode) { assign(bytes, length); }

fcString::fcString(const fcString& other, int mode) : mode_(mode) {
    if (isShared() && other.isShared())
        adopt(other.rep_);
    else
        assign(other.text(), other.length());
}

fcString::~fcString() { release(rep_); }

fcString& fcString::operator=(const fcString& other) {
    if (this == &other) return *this;
    if (isShared() && other.isShared())
        adopt(other.rep_);
    else
        assign(other.text(), other.length());
    return *this;
}

fcString& fcString::operator=(const char* text) {
    return assign(text, text != nullptr ? static_cast<int>(strnlen(text, INT_MAX)) : 0);
}

fcString& fcString::assign(const void* bytes, int n) {
    if (bytes == nullptr || n < 1) {
        if (isShared()) {
            adopt(nullptr);
        } else if (rep_ != nullptr) {
            rep_->length = 0;
            rep_->text()[0] = '\0';
        }
        return *this;
    }
    const char* src = static_cast<const char*>(bytes);
    const int64_t capacity = static_cast<int64_t>(n) + 1;
    fcStringRep* target = rep_;
    const bool inPlace =
        rep_ != nullptr &&
        ((reusesCapacity() && rep_->capacity >= n) ||
         (rep_->refs.load(std::memory_order_acquire) < 2 && rep_->capacity == capacity));
    if (!inPlace) target = newRep(capacity);
    // The source may lie in the present block: copy before letting it go.
    std::memmove(target->text(), src, static_cast<size_t>(n));
    target->length = n;
    target->text()[n] = '\0';
    if (!inPlace) adopt(target);
    return *this;
}

const char* fcString::charAt(int index) const {
    if (index < 0 || index >= length()) return "";
    return rep_->text() + index;
}

fcString fcString::substring(int index) const {
    if (index < 0 || index >= length()) return fcString(mode_);
    return fcString(rep_->text() + index, length() - index, mode_);
}

fcString fcString::substring(int index, int count) const {
    if (index < 0 || index >= length() || count < 1) return fcString(mode_);
    const int rest = length() - index;
    return fcString(rep_->text() + index, count < rest ? count : rest, mode_);
}

int fcString::compare(const fcString& other) const { return std::strcmp(text(), other.text()); }

int fcString::compare(const char* other) const {
    return std::strcmp(text(), other != nullptr ? other : "");
}

fcOutStream& fcString::print(fcOutStream& out) const { return out << text(); }

fcString& fcString::append(const void* bytes, int n) {
    if (bytes == nullptr || n < 1) return *this;
    const char* src = static_cast<const char*>(bytes);
    const int oldLength = length();
    const int64_t needed = static_cast<int64_t>(oldLength) + n + 1;
    fcStringRep* target = rep_;
    const bool inPlace = rep_ != nullptr && reusesCapacity() && rep_->capacity >= needed;
    if (!inPlace) {
        const bool keep = rep_ != nullptr && rep_->refs.load(std::memory_order_acquire) < 2 &&
                          rep_->capacity == needed;
        if (keep) {
            target = rep_;
        } else {
            target = newRep(needed);
            if (oldLength > 0)
                std::memcpy(target->text(), rep_->text(), static_cast<size_t>(oldLength));
        }
    }
    // The source may lie in the present block: copy before letting it go.
    copyAsText(target->text() + oldLength, src, n);
    target->length = oldLength + n;
    target->text()[oldLength + n] = '\0';
    if (target != rep_) adopt(target);
    return *this;
}

fcString& fcString::append(const fcString& other) { return append(other.text(), other.length()); }

fcString& fcString::append(const char* text) {
    if (text == nullptr) return *this;
    return append(text, static_cast<int>(strnlen(text, INT_MAX)));
}

fcString& fcString::append(char c) { return append(&c, 1); }

fcString& fcString::toUpper() {
    if (length() == 0) return *this;
    makeUnique();
    char* t = rep_->text();
    for (int i = 0; i < rep_->length; ++i)
        t[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(t[i])));
    return *this;
}

fcString& fcString::toLower() {
    if (length() == 0) return *this;
    makeUnique();
    char* t = rep_->text();
    for (int i = 0; i < rep_->length; ++i)
        t[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(t[i])));
    return *this;
}

fcString& fcString::nextToken(char** cursor, int* remaining, char delimiter) {
    if (cursor == nullptr || *cursor == nullptr || remaining == nullptr) return assign(nullptr, 0);
    char* p = *cursor;
    int left = *remaining;
    while (left >= 1 && *p == delimiter) {
        ++p;
        --left;
    }
    char* start = p;
    while (left >= 1 && *p != delimiter) {
        ++p;
        --left;
    }
    *cursor = p;
    *remaining = left;
    return assign(start, static_cast<int>(p - start));
}

fcString& fcString::escape(const fcString& set, const fcString& escape) {
    const int len = length();
    if (len == 0 || escape.length() == 0) return *this;
    const char esc = escape.text()[0];
    const char* t = rep_->text();
    const char* s = set.text();
    const size_t setLength = static_cast<size_t>(set.length());
    bool needed = false;
    for (int i = 0; i < len && !needed; ++i)
        needed = t[i] == esc || (setLength > 0 && std::memchr(s, t[i], setLength) != nullptr);
    if (!needed) return *this;

    char* scratch =
        static_cast<char*>(fcAlloc(kModule, __LINE__, 2 * static_cast<size_t>(len) + 2, 0));
    int64_t out = 0;
    for (int i = 0; i < len; ++i) {
        const char c = t[i];
        if (c == esc) {
            scratch[out++] = esc;
        } else if (setLength > 0 && std::memchr(s, c, setLength) != nullptr) {
            scratch[out++] = esc;
        }
        scratch[out++] = c;
    }
    if (isShared())
        reallocate(out, true);
    else if (out > rep_->capacity)
        reallocate(out, true);
    std::memcpy(rep_->text(), scratch, static_cast<size_t>(out));
    rep_->length = static_cast<int32_t>(out);
    rep_->text()[out] = '\0';
    fcFree(scratch);
    return *this;
}

fcString& fcString::makeUnique() {
    if (!isShared() || rep_ == nullptr) return *this;
    reallocate(rep_->length, false);
    return *this;
}

fcString& fcString::reserve(int capacity, int discard) {
    if (isShared()) return *this;
    reallocate(capacity > 0 ? capacity : 0, discard != 0);
    return *this;
}

fcString& fcString::setMode(int mode) {
    if (mode == mode_) return *this;
    if (rep_ != nullptr) reallocate(rep_->length, false);
    mode_ = mode;
    return *this;
}
