// The per-file state text kept in the attribute user.tarq:
// "pool=ID[ fileset=ID][ data=N][ meta=N][ flags=HEX]".
#include <cstdio>
#include <cstring>
#include <string_view>

#include "tarqCore.h"

namespace tarq {

namespace {

bool readNumber(const char*& p, const char* end, int base, uint32_t* out) {
    uint64_t v = 0;
    const char* start = p;
    while (p < end) {
        int d;
        if (*p >= '0' && *p <= '9')
            d = *p - '0';
        else if (base == 16 && *p >= 'a' && *p <= 'f')
            d = *p - 'a' + 10;
        else
            break;
        v = v * base + d;
        if (v > UINT32_MAX) return false;
        ++p;
    }
    *out = static_cast<uint32_t>(v);
    return p > start;
}

}  // namespace

bool parseState(const char* text, size_t len, FileState* st) {
    const char* p = text;
    const char* end = text + len;
    FileState s;
    bool ok = true;
    while (p < end) {
        while (p < end && (*p == ' ' || *p == '\0')) ++p;
        if (p >= end) break;
        const char* eq = static_cast<const char*>(std::memchr(p, '=', end - p));
        if (!eq) {
            ok = false;
            break;
        }
        std::string_view key(p, eq - p);
        p = eq + 1;
        uint32_t v = 0;
        if (key == "pool" && readNumber(p, end, 10, &v)) {
            s.hasPool = true;
            s.pool = v;
        } else if (key == "fileset" && readNumber(p, end, 10, &v)) {
            s.hasFileset = true;
            s.fileset = v;
        } else if (key == "data" && readNumber(p, end, 10, &v) && v >= 1 && v <= 2) {
            s.dataRepl = v;
        } else if (key == "meta" && readNumber(p, end, 10, &v) && v >= 1 && v <= 2) {
            s.metaRepl = v;
        } else if (key == "flags" && readNumber(p, end, 16, &v)) {
            s.ill = static_cast<uint16_t>(v & (TARQ_IAFLAG_ILLPLACED | TARQ_IAFLAG_ILLREPLICATED));
        } else {
            ok = false;
        }
        while (p < end && *p != ' ' && *p != '\0') ++p;
    }
    *st = s;
    return ok;
}

size_t formatState(const FileState& st, char* buf, size_t size) {
    int n = std::snprintf(buf, size, "pool=%u", st.pool);
    if (st.hasFileset) n += std::snprintf(buf + n, size - n, " fileset=%u", st.fileset);
    if (st.dataRepl != 1) n += std::snprintf(buf + n, size - n, " data=%u", st.dataRepl);
    if (st.metaRepl != 1) n += std::snprintf(buf + n, size - n, " meta=%u", st.metaRepl);
    if (st.ill) n += std::snprintf(buf + n, size - n, " flags=%x", st.ill);
    return static_cast<size_t>(n);
}

uint16_t flagWord(const FileState& st) {
    uint16_t f = st.ill;
    if (st.dataRepl >= 2) f |= TARQ_IAFLAG_DATAREPLICATED;
    if (st.metaRepl >= 2) f |= TARQ_IAFLAG_METAREPLICATED;
    return f;
}

}  // namespace tarq
