#include "policy/pcErrorContext.h"

namespace {

bool isLineEndByte(char c) { return c == '\n' || c == '\r'; }

void appendShown(std::string& out, const char* bytes, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        out.push_back((c < 0x20 || c == 0x7f) ? ' ' : static_cast<char>(c));
    }
}

}  // namespace

void pcBuildErrorContext(const char* text, int32_t length, int32_t offset, int32_t errorLength,
                         pcSQLErrorContext* ctx, char openMarker, char closeMarker) {
    if (text == nullptr || length < 0) length = 0;
    // Clamp before any byte is read.
    if (offset < 0) offset = 0;
    if (offset > length) offset = length;
    if (errorLength < 0) errorLength = 0;
    if (errorLength > length - offset) errorLength = length - offset;
    // At the very end of a text that ends with a line end: the end of the
    // last line.
    if (offset == length && length > 0 && isLineEndByte(text[length - 1])) {
        offset = length - 1;
        if (text[offset] == '\n' && offset > 0 && text[offset - 1] == '\r') --offset;
        errorLength = 0;
    }

    // Lines.
    int32_t lineEnds = 0;
    int32_t endsBefore = 0;
    int32_t lineStart = 0;
    int32_t lineEnd = -1;
    for (int32_t p = 0; p < length; ++p) {
        if (!isLineEndByte(text[p])) continue;
        const int32_t begin = p;
        if (text[p] == '\r' && p + 1 < length && text[p + 1] == '\n') ++p;
        ++lineEnds;
        if (begin < offset) {
            ++endsBefore;
            lineStart = p + 1;
        } else if (lineEnd < 0) {
            lineEnd = begin;
        }
    }
    if (lineEnd < 0) lineEnd = length;
    ctx->errorLine = 1 + endsBefore;
    ctx->lineCount = 1 + lineEnds - (length > 0 && isLineEndByte(text[length - 1]) ? 1 : 0);

    // The window [start, end) and the token [tokenBegin, tokenEnd) in it.
    int32_t start, end, tokenBegin, tokenEnd;
    if (ctx->lineCount > 1) {
        start = lineStart;
        end = lineEnd;
        tokenBegin = offset;
        tokenEnd = offset + errorLength < lineEnd ? offset + errorLength : lineEnd;
        if (tokenEnd < tokenBegin) tokenEnd = tokenBegin;
    } else {
        const int32_t w = pcContextWidth;
        if (errorLength >= w) {
            start = offset;
            end = offset + w;
        } else if (offset + errorLength <= w) {
            start = 0;
            end = length < w ? length : w;
        } else {
            const int32_t middle = offset + errorLength / 2;
            const int32_t half = 40 - pcContextMarkers;
            if (length - middle - 1 < half) {
                start = length > w ? length - w : 0;
                end = length;
            } else {
                start = middle - half;
                end = start + w;
            }
        }
        tokenBegin = offset;
        tokenEnd = offset + errorLength < end ? offset + errorLength : end;
    }

    std::string& out = ctx->window;
    out.clear();
    out.reserve(static_cast<size_t>(end - start + 2 * pcContextMarkers + 1));
    ctx->windowStart = start;
    appendShown(out, text + start, tokenBegin - start);
    out.append(pcContextMarkers, openMarker);
    ctx->tokenPos = static_cast<int32_t>(out.size());
    appendShown(out, text + tokenBegin, tokenEnd - tokenBegin);
    out.append(pcContextMarkers, closeMarker);
    ctx->afterPos = static_cast<int32_t>(out.size());
    appendShown(out, text + tokenEnd, end - tokenEnd);
}
