#pragma once
// A growable byte buffer for secrets (session secrets, private keys): its
// whole block is locked in physical memory while it holds data, and every
// block is wiped before it is freed or replaced. Capacity grows to exactly
// what is asked, never doubling, so a block holds one secret and no spare
// copies. Whether the system granted a lock is not looked at.
//
// The lock is tracked, so each lock gets exactly one unlock, also when the
// buffer was cut to size 0 before its end. One owner at a time.
#include "tavik/core/types.h"
#include "tavik/rde/allocator.h"

namespace tavik {

// Where a locked buffer's blocks come from and how they are locked and
// wiped; the default is the engine heap and the OS layer's calls.
class LockedBufferMemory {
public:
    virtual void* Allocate(rde::allocator& allocator, u32 size) = 0;
    virtual void Free(rde::allocator& allocator, void* block, u32 size) = 0;
    virtual void Lock(void* block, u32 size) = 0;
    virtual void WipeAndUnlock(void* block, u32 size) = 0;
    // For bytes that are not locked.
    virtual void Wipe(void* block, u32 size) = 0;

protected:
    ~LockedBufferMemory() = default;
};

LockedBufferMemory& DefaultLockedBufferMemory();

// T is char or unsigned char; both behave alike.
template <class T>
class LockedBuffer {
    static_assert(sizeof(T) == 1, "a locked buffer holds bytes");

public:
    explicit LockedBuffer(LockedBufferMemory& memory = DefaultLockedBufferMemory()) : m_memory(&memory) {}
    // The text and its NUL (the last byte is 0 whatever the text holds);
    // empty for a null or empty text.
    explicit LockedBuffer(const char* text, LockedBufferMemory& memory = DefaultLockedBufferMemory());
    LockedBuffer(LockedBuffer&& other) noexcept;
    LockedBuffer& operator=(LockedBuffer&& other) noexcept;
    LockedBuffer(const LockedBuffer&) = delete;
    LockedBuffer& operator=(const LockedBuffer&) = delete;
    ~LockedBuffer() { Release(); }

    // New bytes read 0. Above the capacity the contents move to a fresh
    // block of exactly n bytes. False, with the buffer as it was, when no
    // block can be had.
    bool Resize(u32 n);
    // A copy of the other's bytes; the block is replaced, with the other's
    // capacity, only when they do not fit.
    bool Assign(const LockedBuffer& other);
    // Wipes, unlocks and frees the block; size and capacity become 0.
    void Release();

    T* Data() { return m_block; }
    const T* Data() const { return m_block; }
    u32 Size() const { return u32(m_end - m_block); }
    u32 Capacity() const { return u32(m_capacityEnd - m_block); }
    bool Empty() const { return m_end == m_block; }
    bool IsLocked() const { return m_locked; }
    const char* AllocatorName() const { return m_allocator.get_name(); }

private:
    // Zeros over the whole block, unlocking it when it was locked.
    void WipeBlock();
    void LockBlock();
    void FreeBlock();
    void TakeFrom(LockedBuffer& other);

    T* m_block = nullptr;
    T* m_end = nullptr;
    T* m_capacityEnd = nullptr;
    rde::allocator m_allocator;
    LockedBufferMemory* m_memory;
    bool m_locked = false;
};

extern template class LockedBuffer<char>;
extern template class LockedBuffer<u8>;

}  // namespace tavik
