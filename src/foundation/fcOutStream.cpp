#include "foundation/fcOutStream.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

// The longest fixed form of a double: sign, 309 integer digits, point and
// six decimals, with room to spare; the scientific form is far shorter.
constexpr int kDoubleScratch = 352;

}  // namespace

fcOutStream::~fcOutStream() = default;

bool fcOutStream::takeFlag(uint8_t flag) {
    if ((flags_ & flag) == 0) return false;
    flags_ = static_cast<uint8_t>(flags_ & ~flag);
    return true;
}

fcOutStream& fcOutStream::operator<<(char c) {
    if (takeFlag(kHexFlag)) {
        const unsigned char b = static_cast<unsigned char>(c);
        const char digits[2] = {kHexDigits[b >> 4], kHexDigits[b & 0x0F]};
        write(digits, 2);
    } else {
        write(&c, 1);
    }
    return *this;
}

fcOutStream& fcOutStream::operator<<(const char* text) {
    if (text != nullptr) write(text, static_cast<int>(std::strlen(text)));
    return *this;
}

fcOutStream& fcOutStream::writeInteger(const char* fmt, long long sv, unsigned long long uv,
                                       bool isSigned) {
    char scratch[32];
    int n;
    if (isSigned)
        n = std::snprintf(scratch, sizeof scratch, fmt, sv);
    else
        n = std::snprintf(scratch, sizeof scratch, fmt, uv);
    if (n > 0)
        write(scratch,
              n < static_cast<int>(sizeof scratch) ? n : static_cast<int>(sizeof scratch) - 1);
    return *this;
}

// Every integer form goes through writeInteger at the widest type, so the
// value is widened (sign-extended) first and, in hexadecimal, reinterpreted
// at the width the table gives: int width for the 8-, 16- and 32-bit
// forms, long width for the 64-bit ones.
fcOutStream& fcOutStream::operator<<(unsigned char v) {
    if (takeFlag(kHexFlag)) return writeInteger("%llX", 0, v, false);
    return writeInteger("%llu", 0, v, false);
}

fcOutStream& fcOutStream::operator<<(short v) {
    if (takeFlag(kHexFlag))
        return writeInteger("%llX", 0, static_cast<unsigned int>(static_cast<int>(v)), false);
    return writeInteger("%lld", v, 0, true);
}

fcOutStream& fcOutStream::operator<<(unsigned short v) {
    if (takeFlag(kHexFlag)) return writeInteger("%llX", 0, v, false);
    return writeInteger("%llu", 0, v, false);
}

fcOutStream& fcOutStream::operator<<(int v) {
    if (takeFlag(kHexFlag)) return writeInteger("%llX", 0, static_cast<unsigned int>(v), false);
    return writeInteger("%lld", v, 0, true);
}

fcOutStream& fcOutStream::operator<<(unsigned int v) {
    if (takeFlag(kHexFlag)) return writeInteger("%llX", 0, v, false);
    return writeInteger("%llu", 0, v, false);
}

fcOutStream& fcOutStream::operator<<(long v) {
    if (takeFlag(kHexFlag)) return writeInteger("%llX", 0, static_cast<unsigned long>(v), false);
    return writeInteger("%lld", v, 0, true);
}

fcOutStream& fcOutStream::operator<<(unsigned long v) {
    if (takeFlag(kHexFlag)) return writeInteger("%llX", 0, v, false);
    return writeInteger("%llu", 0, v, false);
}

fcOutStream& fcOutStream::operator<<(long long v) {
    if (takeFlag(kHexFlag))
        return writeInteger("%llX", 0, static_cast<unsigned long long>(v), false);
    return writeInteger("%lld", v, 0, true);
}

fcOutStream& fcOutStream::operator<<(unsigned long long v) {
    if (takeFlag(kHexFlag)) return writeInteger("%llX", 0, v, false);
    return writeInteger("%llu", 0, v, false);
}

// Doubles are written in the C locale's form whatever locale the process
// runs in (nlsInit takes it from the environment): values and records read
// back what this stream writes, so the decimal point is always ".".
fcOutStream& fcOutStream::operator<<(double v) {
    char scratch[kDoubleScratch];
    const bool scientific = takeFlag(kScientificFlag);
    const std::to_chars_result r =
        std::to_chars(scratch, scratch + sizeof scratch, v,
                      scientific ? std::chars_format::scientific : std::chars_format::fixed, 6);
    if (r.ec != std::errc()) return *this;
    const int n = static_cast<int>(r.ptr - scratch);
    // The upper-case scientific form: d.ddddddE+dd, INF, NAN.
    if (scientific) {
        for (int i = 0; i < n; ++i)
            if (scratch[i] >= 'a' && scratch[i] <= 'z')
                scratch[i] = static_cast<char>(scratch[i] - 'a' + 'A');
    }
    write(scratch, n);
    return *this;
}

fcOutStream& fcOutStream::operator<<(const void* p) {
    char scratch[64];
    const int n = std::snprintf(scratch, sizeof scratch, "%p", p);
    if (n > 0)
        write(scratch,
              n < static_cast<int>(sizeof scratch) ? n : static_cast<int>(sizeof scratch) - 1);
    return *this;
}

fcOutStream& fcOutStream::writeHexBytes(const void* bytes, int n) {
    if (bytes == nullptr || n < 1) return *this;
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    char chunk[128];
    int used = 0;
    for (int i = 0; i < n; ++i) {
        chunk[used++] = kHexDigits[b[i] >> 4];
        chunk[used++] = kHexDigits[b[i] & 0x0F];
        if (used == static_cast<int>(sizeof chunk)) {
            write(chunk, used);
            used = 0;
        }
    }
    if (used > 0) write(chunk, used);
    return *this;
}

fcOutStream& fcOutStream::writeHex(const void* bytes, int n) { return writeHexBytes(bytes, n); }

fcOutStream& fcOutStream::writePrintable(const void* bytes, int n) {
    if (bytes == nullptr || n < 1) return *this;
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    char chunk[128];
    int used = 0;
    for (int i = 0; i < n; ++i) {
        chunk[used++] = std::isprint(b[i]) ? static_cast<char>(b[i]) : '.';
        if (used == static_cast<int>(sizeof chunk)) {
            write(chunk, used);
            used = 0;
        }
    }
    if (used > 0) write(chunk, used);
    return *this;
}

fcBufOutStream::fcBufOutStream(char* buffer, int size)
    : buffer_(buffer), size_(size > 0 ? size : 0) {
    if (size_ > 0 && buffer_ != nullptr) buffer_[size_ - 1] = '\0';
}

fcBufOutStream::~fcBufOutStream() = default;

void fcBufOutStream::write(const void* bytes, int n) {
    if (n < 1) return;
    // The last byte stays reserved for the terminating NUL; a stream without
    // a buffer or of size 0 has no room at all.
    int room = (buffer_ != nullptr && size_ > 0) ? size_ - 1 - position_ : 0;
    if (room < 0) room = 0;
    int take = n;
    if (n > room) {
        overflow_ = 1;
        take = room;
    }
    if (take > 0 && bytes != nullptr) {
        std::memcpy(buffer_ + position_, bytes, static_cast<size_t>(take));
        position_ += take;
    }
}

void fcBufOutStream::newline() { write("\n", 1); }

void fcBufOutStream::terminate() {
    const char nul = '\0';
    write(&nul, 1);
}

int fcBufOutStream::descriptor() { return -1; }
