// Small helpers of the fuzz targets: a stream over the input bytes, and an
// abort that libFuzzer reports as a crash with its input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fuzzsupport {

inline void check(bool ok) {
    if (!ok) std::abort();
}

// A read stream over a copy of the bytes (fmemopen takes no empty buffer:
// an empty input is a stream at its end).
class InputStream {
  public:
    InputStream(const uint8_t* data, size_t size) : bytes_(data, data + size) {
        if (size == 0) {
            bytes_.push_back(0);
            stream_ = fmemopen(bytes_.data(), 1, "r");
            if (stream_ != nullptr) fgetc(stream_);
        } else {
            stream_ = fmemopen(bytes_.data(), size, "r");
        }
        check(stream_ != nullptr);
    }
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;
    ~InputStream() { fclose(stream_); }
    FILE* get() const { return stream_; }
    // Bytes consumed so far.
    long position() const { return ftell(stream_); }

  private:
    std::vector<uint8_t> bytes_;
    FILE* stream_ = nullptr;
};

}  // namespace fuzzsupport
