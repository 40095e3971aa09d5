// pcSQLErrorContext: where a failed policy load went wrong, for its
// "PCSQLCTX: at line %d of %d: " line: the error line, the line count and a
// window of the policy text with markers around the failing token.
#pragma once

#include <cstdint>
#include <string>

struct pcSQLErrorContext {
    std::string window;       // the window with its markers; no control bytes
    int32_t windowStart = 0;  // offset in the text where the window begins
    int32_t tokenPos = 0;     // position of the token in window
    int32_t afterPos = 0;     // position in window after the closing markers
    int32_t errorLine = 1;    // from 1
    int32_t lineCount = 1;    // from 1
};

// The width of the one-line window: the 80 columns of a line less the
// markers on both sides.
constexpr int32_t pcContextMarkers = 3;
constexpr int32_t pcContextWidth = 80 - 2 * pcContextMarkers;

// Fills ctx for an error at offset (errorLength bytes) of text (length
// bytes, trailing NUL bytes already left out). The offset and length are
// first clamped to the text. CR LF, a lone CR and a lone LF each end a
// line. An error at the very end of a text that ends with a line end is
// placed at the end of its last line. On a text of several lines the
// window is the whole error line; on a one-line text it is at most
// pcContextWidth bytes around the token. Every control byte in the window
// is written as a blank.
void pcBuildErrorContext(const char* text, int32_t length, int32_t offset, int32_t errorLength,
                         pcSQLErrorContext* ctx, char openMarker = '{', char closeMarker = '}');
