#include "foundation/ucString.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "foundation/fcAlloc.h"
#include "foundation/ucUtf8.h"

int ucTrimPad(const char** start, int length, int mode, char pad) {
    if (start == nullptr || *start == nullptr || length < 1) return length < 0 ? 0 : length;
    const char* s = *start;
    if (mode != 1) {
        while (length > 0 && *s == pad) {
            ++s;
            --length;
        }
    }
    if (mode != 0) {
        while (length > 0 && s[length - 1] == pad) --length;
    }
    *start = s;
    return length;
}

int ucTrimPad(char** start, int length, int mode, char pad) {
    const char* s = start != nullptr ? *start : nullptr;
    const int r = ucTrimPad(start != nullptr ? &s : nullptr, length, mode, pad);
    if (start != nullptr) *start = const_cast<char*>(s);
    return r;
}

namespace {

// The LIKE matcher. The pattern is a chain of segments separated by runs of
// anySequence; a segment matches deterministically from a given subject
// position. A run tries each later subject position as the start of the rest.
// Whether the rest of the pattern after run j can match from subject
// position c does not depend on how c was reached, and if it fails from
// every position >= e it fails from every position >= e' > e; so for each run
// we keep the lowest entry position known to fail, and each (run, position)
// pair is tried at most once: time O(pattern x subject), memory O(runs).
class LikeMatcher {
  public:
    enum Status { kFail, kMatch, kRun };

    LikeMatcher(const std::uint8_t* s, int sLen, const std::uint8_t* p, int pLen, std::uint8_t any,
                std::uint8_t one, const std::uint8_t* esc, int escLen, void* scratch = nullptr,
                int scratchBytes = 0)
        : scratch_(scratch),
          scratchBytes_(scratchBytes),
          s_(s),
          sLen_(sLen),
          p_(p),
          pLen_(pLen),
          any_(any),
          one_(one),
          esc_(esc),
          escLen_(escLen) {}

    int run();

    struct Frame {
        int pc;     // pattern position after the run
        int cand;   // next subject position to try
        int entry;  // subject position at which the run was entered
        std::uint8_t ch;
        bool anyCh;
    };

    bool escapeAt(int pi) const {
        return escLen_ > 0 && pi + escLen_ <= pLen_ &&
               std::memcmp(p_ + pi, esc_, static_cast<size_t>(escLen_)) == 0;
    }

  private:
    int countRuns() const;
    Status segment(int pi, int si, int* runAt, int* subjectAt) const;

    void* scratch_;
    int scratchBytes_;
    const std::uint8_t* s_;
    int sLen_;
    const std::uint8_t* p_;
    int pLen_;
    std::uint8_t any_;
    std::uint8_t one_;
    const std::uint8_t* esc_;
    int escLen_;
};

int LikeMatcher::countRuns() const {
    int runs = 0;
    int pi = 0;
    while (pi < pLen_) {
        if (escapeAt(pi)) {
            if (pi + escLen_ >= pLen_) break;
            pi += escLen_ + 1;
        } else if (p_[pi] == one_) {
            ++pi;
        } else if (p_[pi] == any_) {
            ++runs;
            while (pi < pLen_ && p_[pi] == any_) ++pi;
        } else {
            ++pi;
        }
    }
    return runs;
}

LikeMatcher::Status LikeMatcher::segment(int pi, int si, int* runAt, int* subjectAt) const {
    for (;;) {
        if (pi >= pLen_) return si == sLen_ ? kMatch : kFail;
        if (escapeAt(pi)) {
            if (pi + escLen_ >= pLen_ || si >= sLen_) return kFail;
            if (p_[pi + escLen_] != s_[si]) return kFail;
            pi += escLen_ + 1;
            ++si;
            continue;
        }
        const std::uint8_t c = p_[pi];
        if (c == one_) {
            if (si >= sLen_) return kFail;
            const int len = ucUtf8CharLenOfByte(s_[si]);
            if (len > sLen_ - si) return kFail;
            si += len;
            ++pi;
            continue;
        }
        if (c == any_) {
            *runAt = pi;
            *subjectAt = si;
            return kRun;
        }
        if (si >= sLen_ || s_[si] != c) return kFail;
        ++si;
        ++pi;
    }
}

int LikeMatcher::run() {
    const int runs = countRuns();
    constexpr int kLocal = 16;
    Frame localFrames[kLocal];
    int localFail[kLocal];
    Frame* frames = localFrames;
    int* minFail = localFail;
    void* heap = nullptr;
    const size_t needed = static_cast<size_t>(runs) * (sizeof(Frame) + sizeof(int));
    if (runs > kLocal && scratch_ != nullptr && static_cast<size_t>(scratchBytes_) >= needed) {
        frames = static_cast<Frame*>(scratch_);
        minFail = reinterpret_cast<int*>(frames + runs);
    } else if (runs > kLocal) {
        heap = fcAlloc("pc/fc/ucstring", __LINE__,
                       static_cast<size_t>(runs) * (sizeof(Frame) + sizeof(int)), 0);
        frames = static_cast<Frame*>(heap);
        minFail = reinterpret_cast<int*>(frames + runs);
    }
    for (int j = 0; j < runs; ++j) minFail[j] = sLen_;

    int depth = 0;
    int result = 0;
    int runAt = 0;
    int subjectAt = 0;
    Status st = segment(0, 0, &runAt, &subjectAt);
    for (;;) {
        if (st == kMatch) {
            result = 1;
            break;
        }
        if (st == kRun) {
            int pc = runAt;
            while (pc < pLen_ && p_[pc] == any_) ++pc;
            if (pc >= pLen_) {
                result = 1;
                break;
            }
            const int j = depth;
            if (escapeAt(pc) && pc + escLen_ >= pLen_) {
                minFail[j] = 0;  // an escape that ends the pattern matches nothing
            } else if (subjectAt < minFail[j]) {
                Frame& f = frames[j];
                f.pc = pc;
                f.cand = subjectAt;
                f.entry = subjectAt;
                f.ch = escapeAt(pc) ? p_[pc + escLen_] : p_[pc];
                f.anyCh = f.ch == one_;
                ++depth;
            }
        }
        // Try the next candidate of the innermost open run, closing exhausted ones.
        bool tried = false;
        while (depth > 0) {
            Frame& f = frames[depth - 1];
            const int limit = minFail[depth - 1];
            while (f.cand < limit && !f.anyCh && s_[f.cand] != f.ch) ++f.cand;
            if (f.cand < limit) {
                const int c = f.cand++;
                st = segment(f.pc, c, &runAt, &subjectAt);
                tried = true;
                break;
            }
            minFail[depth - 1] = f.entry;
            --depth;
        }
        if (!tried) break;
    }
    fcFree(heap);
    return result;
}

}  // namespace

int ucLikeScratchBytes(int patternLength) {
    // Every run but the last is followed by at least one other byte.
    const int runs = patternLength < 0 ? 0 : (patternLength + 1) / 2;
    if (runs <= 16) return 0;
    return runs * static_cast<int>(sizeof(LikeMatcher::Frame) + sizeof(int));
}

int ucLikeMatch(const char* subject, int subjectLength, const char* pattern, int patternLength,
                char anySequence, char anyOne, const char* escape) {
    return ucLikeMatch(subject, subjectLength, pattern, patternLength, anySequence, anyOne, escape,
                       nullptr, 0);
}

int ucLikeMatch(const char* subject, int subjectLength, const char* pattern, int patternLength,
                char anySequence, char anyOne, const char* escape, void* scratch,
                int scratchBytes) {
    if (subject == nullptr || subjectLength < 0) subjectLength = 0;
    if (pattern == nullptr || patternLength < 0) patternLength = 0;
    if (patternLength == 0) return subjectLength == 0 ? 1 : 0;
    int escLen = 0;
    if (escape != nullptr && escape[0] != '\0') {
        escLen = ucUtf8CharLen(escape);
        const int avail = static_cast<int>(strnlen(escape, static_cast<size_t>(escLen)));
        if (avail < escLen) escLen = avail;
    }
    static const std::uint8_t kEmpty = 0;
    LikeMatcher m(subject != nullptr ? reinterpret_cast<const std::uint8_t*>(subject) : &kEmpty,
                  subjectLength, reinterpret_cast<const std::uint8_t*>(pattern), patternLength,
                  static_cast<std::uint8_t>(anySequence), static_cast<std::uint8_t>(anyOne),
                  reinterpret_cast<const std::uint8_t*>(escape), escLen, scratch, scratchBytes);
    return m.run();
}

int ucLikeMatch(const char* subject, const char* pattern, char anySequence, char anyOne,
                const char* escape) {
    const int sLen = subject != nullptr ? static_cast<int>(std::strlen(subject)) : 0;
    const int pLen = pattern != nullptr ? static_cast<int>(std::strlen(pattern)) : 0;
    return ucLikeMatch(subject, sLen, pattern, pLen, anySequence, anyOne, escape);
}

unsigned ucHash(const void* bytes, int length, unsigned tableSize) {
    const auto* b = static_cast<const std::uint8_t*>(bytes);
    std::uint32_t key = 0;
    if (b != nullptr && length > 0) {
        if (length == 1) {
            key = b[0];
        } else if (length == 2) {
            key = static_cast<std::uint32_t>(b[0]) << 8 | b[1];
        } else if (length == 3) {
            key = static_cast<std::uint32_t>(b[0]) << 16 | static_cast<std::uint32_t>(b[1]) << 8 |
                  b[2];
        } else {
            const std::uint8_t* t = b + length - 4;
            key = static_cast<std::uint32_t>(t[0]) | static_cast<std::uint32_t>(t[1]) << 8 |
                  static_cast<std::uint32_t>(t[2]) << 16 | static_cast<std::uint32_t>(t[3]) << 24;
        }
    }
    const long double product = static_cast<long double>(key) * 0.618034L;
    const long double frac = product - std::floor(product);
    return static_cast<unsigned>(std::floor(frac * static_cast<long double>(tableSize)));
}

unsigned ucHash(const char* text, unsigned tableSize) {
    return ucHash(text, text != nullptr ? static_cast<int>(std::strlen(text)) : 0, tableSize);
}
