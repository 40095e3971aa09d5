#include "sql/sqlTokenTexts.h"

#include <cstring>
#include <initializer_list>

#include "foundation/fcAlloc.h"
#include "foundation/fcSmallHeap.h"

static const char kTraceFile[] = "sql/sqlTokenTexts.cpp";

struct sqlTokenTexts::Header {
    int32_t count;
    int32_t sourceLength;
    int32_t width;  // bytes of one position field; 0 without a table
    uint32_t bytes;  // of the whole block, header included
};

sqlTokenTexts::~sqlTokenTexts() { clear(); }

sqlTokenTexts& sqlTokenTexts::operator=(sqlTokenTexts&& other) noexcept {
    if (this != &other) {
        clear();
        block_ = other.block_;
        other.block_ = nullptr;
    }
    return *this;
}

void sqlTokenTexts::clear() {
    if (block_ != nullptr) fcSmallHeap::release(block_, header()->bytes);
    block_ = nullptr;
}

sqlTokenTexts::Header* sqlTokenTexts::header() const { return reinterpret_cast<Header*>(block_); }

void sqlTokenTexts::make(int32_t count, int32_t sourceLength, bool positions, size_t textBytes) {
    clear();
    if (count < 0 || !positions) count = 0;
    if (sourceLength < 0) sourceLength = 0;
    const int32_t width = count == 0 ? 0 : sourceLength < 256 ? 1 : sourceLength < 65536 ? 2 : 4;
    const size_t table = static_cast<size_t>(count) * 2 * static_cast<size_t>(width);
    const size_t bytes = sizeof(Header) + table + textBytes;
    if (bytes > UINT32_MAX) fcAllocExhausted(kTraceFile, __LINE__, bytes);
    block_ = static_cast<char*>(fcSmallHeap::allocate(bytes));
    *header() = Header{count, sourceLength, width, static_cast<uint32_t>(bytes)};
}

char* sqlTokenTexts::textArea() {
    const Header* h = header();
    return block_ + sizeof(Header) + static_cast<size_t>(h->count) * 2 * h->width;
}

void sqlTokenTexts::setPosition(int32_t i, int32_t offset, int32_t length) {
    const Header* h = header();
    if (i < 0 || i >= h->count) return;
    unsigned char* p = reinterpret_cast<unsigned char*>(block_ + sizeof(Header)) +
                       static_cast<size_t>(i) * 2 * h->width;
    for (const int32_t v : {offset, length}) {
        const auto u = static_cast<uint32_t>(v);
        for (int32_t b = 0; b < h->width; ++b) *p++ = static_cast<unsigned char>(u >> (8 * b));
    }
}

int32_t sqlTokenTexts::field(int32_t index) const {
    const Header* h = header();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(block_ + sizeof(Header)) +
                             static_cast<size_t>(index) * h->width;
    uint32_t u = 0;
    for (int32_t b = 0; b < h->width; ++b) u |= static_cast<uint32_t>(p[b]) << (8 * b);
    return static_cast<int32_t>(u);
}

int32_t sqlTokenTexts::count() const { return block_ != nullptr ? header()->count : 0; }

int32_t sqlTokenTexts::sourceLength() const {
    return block_ != nullptr ? header()->sourceLength : 0;
}

int32_t sqlTokenTexts::offset(int32_t i) const {
    if (i < 0) return 0;
    return i < count() ? field(2 * i) : sourceLength();
}

int32_t sqlTokenTexts::length(int32_t i) const {
    return i >= 0 && i < count() ? field(2 * i + 1) : 0;
}

const char* sqlTokenTexts::text(int32_t i) const {
    if (i < 0 || i >= count()) return "";
    // Token texts lie in token order, each behind the NUL of the one
    // before: messages are rare enough to count them off.
    const char* p = const_cast<sqlTokenTexts*>(this)->textArea();
    for (; i > 0; --i) p += std::strlen(p) + 1;
    return p;
}
