// Byte buffer that owns its memory or is attached to a caller's memory.
//
// A buffer is in one of three states: empty (no memory), owned (memory from
// fcAlloc, freed here) or attached (the caller's memory, never freed here).
// Only owned memory is ever freed. The flag mayFail is handed to fcAlloc:
// with 1 a failed allocation leaves the buffer to cope (see resize); with any
// other value exhaustion stops the process.
#pragma once

class fcBuffer {
  public:
    // Empty, then resize(size, discard).
    explicit fcBuffer(int size = 0, int mayFail = 0);
    // Empty, then attach(external, size).
    fcBuffer(void* external, int size, int mayFail);
    ~fcBuffer();

    fcBuffer(const fcBuffer&) = delete;
    fcBuffer& operator=(const fcBuffer&) = delete;

    // Copies n bytes to the start of the buffer, growing it (contents
    // discarded) when it is smaller than n. n below 1 copies nothing. The
    // bytes may lie inside the buffer itself. Returns data() (null when a
    // mayFail buffer could not get memory).
    void* copyIn(const void* bytes, int n);

    // Gives the buffer size bytes of its own memory (a negative size counts
    // as 0). Without discard the leading bytes common to the old and the new
    // size are kept. An owned buffer that already has this size is left
    // alone; an attached one always gets memory of its own. Returns 0, or -1
    // when a mayFail allocation failed: then without discard nothing has
    // changed, with discard the buffer is empty.
    int resize(int size, int discard);

    // resize only when size is larger than the present size.
    int ensure(int size, int discard);

    // Frees owned memory; the buffer becomes empty.
    void release();

    // release, then, for non-null memory and n of 1 or more, use the
    // caller's n bytes without owning them. Attaching memory that lies inside
    // the buffer's own block keeps that block (its bytes from memory on are
    // moved to the front, at most up to the block's end).
    void attach(void* memory, int n);

    // Frees its own owned memory, takes the other's memory, size and state
    // and leaves the other empty (the other's mayFail stays).
    void takeOver(fcBuffer& other);

    void* data() const { return m_data; }
    char* chars() const { return static_cast<char*>(m_data); }
    int size() const { return m_size; }
    int isAttached() const { return m_attached; }
    int mayFail() const { return m_mayFail; }

  private:
    void* m_data = nullptr;
    int m_size = 0;
    int m_attached = 0;
    int m_mayFail = 0;
};
