#include "foundation/fcBuffer.h"

#include <cstring>

#include "foundation/fcAlloc.h"

static const char kTraceFile[] = "pc/fc/fcbuffer";

fcBuffer::fcBuffer(int size, int mayFail) : m_mayFail(mayFail) { resize(size, 1); }

fcBuffer::fcBuffer(void* external, int size, int mayFail) : m_mayFail(mayFail) {
    attach(external, size);
}

fcBuffer::~fcBuffer() { release(); }

int fcBuffer::resize(int size, int discard) {
    if (size < 0) size = 0;
    if (size == m_size && !m_attached) return 0;

    void* fresh = nullptr;
    int rc = 0;
    if (size > 0) {
        fresh = fcAlloc(kTraceFile, __LINE__, static_cast<size_t>(size), m_mayFail);
        if (fresh == nullptr) {
            rc = -1;
            if (!discard) return rc;
            size = 0;
        }
    }
    if (!discard && fresh != nullptr && m_data != nullptr) {
        int keep = size < m_size ? size : m_size;
        std::memcpy(fresh, m_data, static_cast<size_t>(keep));
    }
    if (!m_attached && m_size > 0) fcFree(m_data);
    m_data = fresh;
    m_size = size;
    m_attached = 0;
    return rc;
}

int fcBuffer::ensure(int size, int discard) {
    if (size > m_size) return resize(size, discard);
    return 0;
}

void* fcBuffer::copyIn(const void* bytes, int n) {
    if (n < 1) return m_data;
    const char* src = static_cast<const char*>(bytes);
    const char* base = static_cast<const char*>(m_data);
    bool inside = src != nullptr && base != nullptr && src >= base && src < base + m_size;
    if (inside && n > m_size) {
        // The source is our own memory: grow keeping the contents, so that
        // the source moves with them instead of being freed under us.
        size_t offset = static_cast<size_t>(src - base);
        if (resize(n, 0) != 0) {
            release();
            return m_data;
        }
        src = static_cast<const char*>(m_data) + offset;
        // Bytes the caller named past the old end are undefined, as they
        // were before the growth; they are now at least inside the block.
        size_t avail = static_cast<size_t>(m_size) - offset;
        std::memmove(m_data, src, avail < static_cast<size_t>(n) ? avail : static_cast<size_t>(n));
        return m_data;
    }
    ensure(n, 1);
    if (m_data != nullptr && src != nullptr) std::memmove(m_data, src, static_cast<size_t>(n));
    return m_data;
}

void fcBuffer::release() {
    if (!m_attached && m_size > 0) fcFree(m_data);
    m_data = nullptr;
    m_size = 0;
    m_attached = 0;
}

void fcBuffer::attach(void* memory, int n) {
    char* mem = static_cast<char*>(memory);
    char* base = static_cast<char*>(m_data);
    if (!m_attached && base != nullptr && mem != nullptr && n >= 1 && mem >= base &&
        mem < base + m_size) {
        // Our own block: keep owning it rather than free what we are told
        // to use.
        int avail = static_cast<int>(base + m_size - mem);
        if (n > avail) n = avail;
        if (mem != base) std::memmove(base, mem, static_cast<size_t>(n));
        m_size = n;
        return;
    }
    release();
    if (memory != nullptr && n >= 1) {
        m_data = memory;
        m_size = n;
        m_attached = 1;
    }
}

void fcBuffer::takeOver(fcBuffer& other) {
    if (&other == this) return;
    release();
    m_data = other.m_data;
    m_size = other.m_size;
    m_attached = other.m_attached;
    other.m_data = nullptr;
    other.m_size = 0;
    other.m_attached = 0;
}
