#include "foundation/ccStringHeap.h"

#include <climits>
#include <cstring>

char* ccStringHeap::add(const char* text) {
    if (text == nullptr) return add(text, 0);
    size_t n = std::strlen(text);
    if (n >= static_cast<size_t>(INT_MAX)) return nullptr;
    return add(text, static_cast<int>(n));
}

char* ccStringHeap::add(const void* bytes, int length) {
    if (bytes == nullptr || length < 0) length = 0;
    if (length == INT_MAX) return nullptr;
    char* copy = static_cast<char*>(m_pool.allocate(length + 1));
    if (length > 0) std::memcpy(copy, bytes, static_cast<size_t>(length));
    copy[length] = '\0';
    return copy;
}
