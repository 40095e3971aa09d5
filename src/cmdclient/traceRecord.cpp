// Binary trace records (see traceRecord.h).
#include "cmdclient/traceRecord.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

int traceDescriptor = -1;

namespace {

void putU32(uint8_t* p, uint32_t v) {
    memcpy(p, &v, 4);  // little-endian host
}

void emit(const TraceRecord& rec, int dataLength) {
    if (traceDescriptor < 0) return;
    ssize_t w = write(traceDescriptor, &rec, 8 + static_cast<size_t>(dataLength));
    (void)w;  // a trace record that cannot be written is dropped
}

}  // namespace

void writeTraceRecord(uint32_t hookId, int intCount, int kind, ...) {
    if (intCount < 0 || intCount > TRACE_INTS_MAX) return;
    bool withText = kind >= 0 && kind <= 19;
    if (withText && kind > intCount) return;

    TraceRecord rec;
    rec.hookId = hookId;
    rec.intCount = static_cast<uint8_t>(intCount);
    rec.kind = static_cast<uint8_t>(kind);
    rec.textLength = 0;
    int len = 0;

    va_list ap;
    va_start(ap, kind);
    if (!withText) {
        for (int i = 0; i < intCount; i++, len += 4) putU32(rec.data + len, va_arg(ap, unsigned));
    } else {
        for (int i = 0; i < kind; i++, len += 4) putU32(rec.data + len, va_arg(ap, unsigned));
        const char* text = va_arg(ap, const char*);
        if (text == nullptr) text = "";
        size_t maxChars = static_cast<size_t>(500 - 4 * intCount);
        size_t n = strnlen(text, maxChars);
        size_t padded = (n + 1 + 3) & ~static_cast<size_t>(3);
        memcpy(rec.data + len, text, n);
        memset(rec.data + len + n, 0, padded - n);
        len += static_cast<int>(padded);
        rec.textLength = static_cast<uint16_t>(padded);
        for (int i = kind; i < intCount; i++, len += 4)
            putU32(rec.data + len, va_arg(ap, unsigned));
    }
    if (kind == TRACE_KIND_INTS_LONG) {
        unsigned long long v = va_arg(ap, unsigned long long);
        memcpy(rec.data + len, &v, 8);
        len += 8;
    }
    va_end(ap);
    emit(rec, len);
}

void writeTraceText(uint32_t hookId, const char* format, ...) {
    TraceRecord rec;
    rec.hookId = hookId;
    rec.intCount = 0;
    rec.kind = TRACE_KIND_TEXT;
    char* text = reinterpret_cast<char*>(rec.data);
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, 504, format, ap);
    va_end(ap);
    size_t n = strlen(text);
    size_t padded = (n + 1 + 3) & ~static_cast<size_t>(3);
    memset(text + n, 0, padded - n);
    rec.textLength = static_cast<uint16_t>(padded);
    emit(rec, static_cast<int>(padded));
}
