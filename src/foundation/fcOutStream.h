// fcOutStream: abstract text sink through which value types write their
// text forms. It formats numbers and pointers itself and hands the bytes to
// the one virtual write operation.
//
// Two one-shot format flags: hex() makes the next integer or character
// insertion upper-case hexadecimal, scientific() makes the next double
// insertion scientific; the insertion that uses a flag clears it.
#pragma once

#include <cstdint>

class fcOutStream {
  public:
    static constexpr uint8_t kHexFlag = 0x80;
    static constexpr uint8_t kScientificFlag = 0x40;

    fcOutStream() = default;
    virtual ~fcOutStream();

    // The one output primitive; nothing happens for n below 1.
    virtual void write(const void* bytes, int n) = 0;
    virtual void newline() = 0;
    // Writes the terminating NUL byte.
    virtual void terminate() = 0;
    // The descriptor the stream writes to, -1 when it writes to no file.
    virtual int descriptor() = 0;

    fcOutStream& hex() {
        flags_ |= kHexFlag;
        return *this;
    }
    fcOutStream& scientific() {
        flags_ |= kScientificFlag;
        return *this;
    }
    uint8_t flags() const { return flags_; }

    // The byte itself; in hexadecimal its two upper-case digits.
    fcOutStream& operator<<(char c);
    fcOutStream& operator<<(unsigned char v);
    // The text's strlen bytes; null writes nothing.
    fcOutStream& operator<<(const char* text);
    // A signed value in hexadecimal is its two's complement at int width
    // (short -1 gives FFFFFFFF), at long width for long and long long.
    fcOutStream& operator<<(short v);
    fcOutStream& operator<<(unsigned short v);
    fcOutStream& operator<<(int v);
    fcOutStream& operator<<(unsigned int v);
    fcOutStream& operator<<(long v);
    fcOutStream& operator<<(unsigned long v);
    fcOutStream& operator<<(long long v);
    fcOutStream& operator<<(unsigned long long v);
    // Six digits after the point; scientific: d.ddddddE+dd.
    fcOutStream& operator<<(double v);
    fcOutStream& operator<<(const void* p);

    // Two upper-case hexadecimal digits per byte; nothing for n below 1.
    fcOutStream& writeHexBytes(const void* bytes, int n);
    fcOutStream& writeHex(const void* bytes, int n);
    // Printable bytes unchanged, every other byte as ".".
    fcOutStream& writePrintable(const void* bytes, int n);

  protected:
    fcOutStream(const fcOutStream&) = default;
    fcOutStream& operator=(const fcOutStream&) = default;

  private:
    // Clears the flag and tells whether it was set.
    bool takeFlag(uint8_t flag);
    fcOutStream& writeInteger(const char* fmt, long long sv, unsigned long long uv, bool isSigned);

    uint8_t flags_ = 0;
};

// fcBufOutStream writes into a caller's fixed buffer of size bytes and
// never beyond it. The last byte is kept for a terminating NUL (stored by
// the constructor), so at most size - 1 bytes are written; a write that
// does not fit is cut and sets the overflow mark for good. The buffer stays
// the caller's.
class fcBufOutStream : public fcOutStream {
  public:
    // A negative size counts as 0 (no room at all).
    fcBufOutStream(char* buffer, int size);
    ~fcBufOutStream() override;

    void write(const void* bytes, int n) override;
    void newline() override;
    void terminate() override;
    int descriptor() override;

    char* buffer() const { return buffer_; }
    int size() const { return size_; }
    // Bytes written so far.
    int position() const { return position_; }
    // 1 once any write did not fit, else 0.
    int overflow() const { return overflow_; }

    fcBufOutStream(const fcBufOutStream&) = delete;
    fcBufOutStream& operator=(const fcBufOutStream&) = delete;

  private:
    char* buffer_;
    int size_;
    int position_ = 0;
    int overflow_ = 0;
};
