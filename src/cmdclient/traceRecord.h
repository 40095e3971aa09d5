// Binary trace records on the trace device "/dev/trace0".
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int TRACE_DATA_MAX = 512;
constexpr int TRACE_INTS_MAX = 20;
constexpr int TRACE_KIND_INTS = 250;       // integers only
constexpr int TRACE_KIND_INTS_LONG = 251;  // integers, then one 64-bit value
constexpr int TRACE_KIND_TEXT = 252;       // text only
// Kinds 0 to 19: a text stands after that many integers.

// One record: the header and up to 512 bytes of data, little-endian.
struct TraceRecord {
    uint32_t hookId;
    uint8_t intCount;
    uint8_t kind;
    uint16_t textLength;  // padded text length, 0 without text
    uint8_t data[TRACE_DATA_MAX];
};
static_assert(sizeof(TraceRecord) == 8 + TRACE_DATA_MAX);
static_assert(offsetof(TraceRecord, intCount) == 4);
static_assert(offsetof(TraceRecord, kind) == 5);
static_assert(offsetof(TraceRecord, textLength) == 6);
static_assert(offsetof(TraceRecord, data) == 8);

// Descriptor of the trace device, -1 until an attach opens it.
extern int traceDescriptor;

// Writes one record: hook, the number of integers, the kind, then the
// integers (int), with the text (const char*) after the first `kind` of them
// for kinds 0 to 19, and the 64-bit value (unsigned long long) last for
// kind 251. Nothing is written when the trace device is not open, nor for
// more than 20 integers or a text position beyond them.
void writeTraceRecord(uint32_t hookId, int intCount, int kind, ...);

// Writes a text-only record (kind 252) formatted printf-style.
void writeTraceText(uint32_t hookId, const char* format, ...) __attribute__((format(printf, 2, 3)));
