#include "sql/sqlStatusArea.h"

#include <cstring>

const char* sqlStatusArea::token(int32_t n) const {
    if (n < 1 || n > tokenCount) return "";
    return tokens_[n - 1].text();
}

int32_t sqlStatusArea::store(int32_t code, int32_t offset, int32_t length) {
    if (!accepts(code)) return 1;
    code_ = code;
    offset_ = offset;
    length_ = length;
    for (fcString& t : tokens_)
        if (!t.isEmpty()) t = nullptr;
    return 0;
}

int32_t sqlStatusArea::setError(int32_t code, int32_t offset, int32_t length, const fcString& tok1,
                                const char* tok2) {
    if (store(code, offset, length) != 0) return 1;
    tokens_[0] = tok1;
    if (tok2 != nullptr) tokens_[1] = tok2;
    return 0;
}

void sqlStatusArea::setToken(int32_t n, const fcString& text) {
    if (n < 1 || n > tokenCount) return;
    tokens_[n - 1] = text;
}

void sqlStatusArea::setToken(int32_t n, const char* text, int32_t maxBytes) {
    if (n < 1 || n > tokenCount) return;
    if (text == nullptr) {
        tokens_[n - 1] = nullptr;
        return;
    }
    size_t len = std::strlen(text);
    if (maxBytes >= 0 && len > static_cast<size_t>(maxBytes)) len = static_cast<size_t>(maxBytes);
    tokens_[n - 1].assign(text, static_cast<int>(len));
}

void sqlStatusArea::clear() {
    if (code_ == 0) return;
    if (code_ == sqlCodeNoData) {
        code_ = 0;
        return;
    }
    code_ = 0;
    offset_ = 0;
    length_ = 0;
    for (fcString& t : tokens_)
        if (!t.isEmpty()) t = nullptr;
}
