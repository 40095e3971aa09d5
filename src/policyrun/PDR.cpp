#include "policyrun/PDR.h"

#include <cerrno>
#include <cstring>

#include "policyrun/RecordDigits.h"
#include "policyrun/WeightKey.h"

namespace {
using namespace recordDigits;

char* putText(char* p, const char* s, size_t len) {
    p = putUnsigned(p, len);
    *p++ = '!';
    if (len > 0) memcpy(p, s, len);
    return p + len;
}

// An optionally signed decimal number up to stop, within [lo, hi].
bool readDec(FILE* f, char stop, int64_t lo, int64_t hi, int64_t& out) {
    int c = getc_unlocked(f);
    bool negative = false;
    if (c == '-') {
        negative = true;
        c = getc_unlocked(f);
    }
    int n = 0;
    uint64_t v = 0;
    for (;; c = getc_unlocked(f)) {
        if (c == stop && n > 0) break;
        if (c < '0' || c > '9' || ++n > 20) return false;
        uint64_t next = v * 10 + static_cast<uint64_t>(c - '0');
        if (next / 10 != v) return false;
        v = next;
    }
    if (negative) {
        if (v > static_cast<uint64_t>(INT64_MAX) + 1) return false;
        out = static_cast<int64_t>(0 - v);
    } else {
        if (v > static_cast<uint64_t>(INT64_MAX)) return false;
        out = static_cast<int64_t>(v);
    }
    return out >= lo && out <= hi;
}

// An unsigned 64-bit decimal number up to stop.
bool readU64(FILE* f, char stop, uint64_t& out) {
    uint64_t v = 0;
    int n = 0;
    for (int c = getc_unlocked(f);; c = getc_unlocked(f)) {
        if (c == stop && n > 0) {
            out = v;
            return true;
        }
        if (c < '0' || c > '9') return false;
        n++;
        uint64_t d = static_cast<uint64_t>(c - '0');
        if (v > (UINT64_MAX - d) / 10) return false;
        v = v * 10 + d;
    }
}

// A length before "!" (false when not a number): lengths beyond any limit
// come back as limit + 1, so the caller refuses them.
bool readLength(FILE* f, int64_t limit, int64_t& out) {
    if (!readDec(f, '!', INT32_MIN, INT32_MAX, out)) return false;
    if (out > limit) out = limit + 1;
    return true;
}

// Exactly len bytes (0..limit) into buf, NUL-terminated.
bool readText(FILE* f, int64_t len, int64_t limit, char* buf) {
    if (len < 0 || len > limit) return false;
    size_t n = static_cast<size_t>(len);
    if (n > 0 && fread(buf, 1, n, f) != n) return false;
    buf[n] = '\0';
    return true;
}

constexpr int64_t kPool = static_cast<int64_t>(kPDRMaxPool);
constexpr int64_t kName = static_cast<int64_t>(kPDRMaxName);
constexpr int64_t kDir = static_cast<int64_t>(kPDRMaxDirPath);

int parseFields(FILE* f, char terminator, PDR& r, PDRTextBuffers& buf) {
    int c = getc_unlocked(f);
    if (c == EOF) return ferror(f) ? -1 : PDR_END;
    uint64_t key = 0, inode = 0, generation = 0;
    int64_t action = 0, rule = 0, data = 0, meta = 0, len = 0;
    uint64_t kb = 0;
    if (!readHex(f, c, 16, ':', key) || !readHex(f, getc_unlocked(f), 8, ':', inode) ||
        !readHex(f, getc_unlocked(f), 8, ':', generation) ||
        !readDec(f, ':', INT32_MIN, INT32_MAX, action) || !readU64(f, ':', kb) ||
        !readDec(f, '(', INT32_MIN, INT32_MAX, rule) ||
        !readDec(f, ',', INT32_MIN, INT32_MAX, data) ||
        !readDec(f, ')', INT32_MIN, INT32_MAX, meta) || !readLength(f, kPool, len))
        return 10;
    if (!readText(f, len, kPool, buf.fromPool)) return 20;
    if (getc_unlocked(f) != ':' || !readLength(f, kPool, len)) return 30;
    if (!readText(f, len, kPool, buf.toPool)) return 40;
    if (getc_unlocked(f) != ':' || !readLength(f, kName, len)) return 50;
    if (!readText(f, len, kName, buf.name)) return 60;
    if (getc_unlocked(f) != ':' || !readLength(f, kDir, len)) return 70;
    if (!readText(f, len, kDir, buf.dirPath)) return 80;
    if (getc_unlocked(f) != static_cast<unsigned char>(terminator)) return 90;
    r.inode = static_cast<uint32_t>(inode);
    r.generation = static_cast<uint32_t>(generation);
    r.dirInode = 0;
    r.dirGeneration = 0;
    r.dirPath = buf.dirPath;
    r.name = buf.name;
    r.action = static_cast<int32_t>(action);
    r.kb = kb;
    r.ruleIndex = static_cast<int32_t>(rule);
    r.weight = recordWeight(key);
    r.fromPool = buf.fromPool;
    r.toPool = buf.toPool;
    r.dataCode = static_cast<int32_t>(data);
    r.metaCode = static_cast<int32_t>(meta);
    return 0;
}
}  // namespace

bool pdrFits(const PDR& r) {
    return strlen(r.fromPool) <= kPDRMaxPool && strlen(r.toPool) <= kPDRMaxPool &&
           strlen(r.name) <= kPDRMaxName &&
           (r.dirPath == nullptr || strlen(r.dirPath) <= kPDRMaxDirPath);
}

bool pdrHoldsTerminator(const PDR& r, char terminator) {
    if (terminator == '\0') return false;
    return strchr(r.fromPool, terminator) != nullptr || strchr(r.toPool, terminator) != nullptr ||
           strchr(r.name, terminator) != nullptr ||
           (r.dirPath != nullptr && strchr(r.dirPath, terminator) != nullptr);
}

size_t formatPDR(char* buf, const PDR& r, char terminator) {
    char* p = putHex(buf, weightToKey(-r.weight), 16);
    *p++ = ':';
    p = putHex(p, r.inode, 8);
    *p++ = ':';
    p = putHex(p, r.generation, 1);
    *p++ = ':';
    p = putSigned(p, r.action);
    *p++ = ':';
    p = putUnsigned(p, r.kb);
    *p++ = ':';
    p = putSigned(p, r.ruleIndex);
    *p++ = '(';
    p = putSigned(p, r.dataCode);
    *p++ = ',';
    p = putSigned(p, r.metaCode);
    *p++ = ')';
    p = putText(p, r.fromPool, strlen(r.fromPool));
    *p++ = ':';
    p = putText(p, r.toPool, strlen(r.toPool));
    *p++ = ':';
    p = putText(p, r.name, strlen(r.name));
    *p++ = ':';
    const char* dir = r.dirPath != nullptr ? r.dirPath : "";
    p = putText(p, dir, strlen(dir));
    *p++ = terminator;
    return static_cast<size_t>(p - buf);
}

int parsePDR(FILE* f, char terminator, PDR& r, PDRTextBuffers& buf) {
    int rc = parseFields(f, terminator, r, buf);
    // A cut record on a stream that failed is the failure, not a malformed
    // record.
    if (rc > 0 && rc != PDR_END && ferror(f)) return -1;
    return rc;
}
