/*
 * Keeps secrets in a growable block that is locked while it holds data and wiped before it is
 * freed. Resize and Assign do the allocating, while WipeBlock, LockBlock and FreeBlock keep the
 * lock flag and the three pointers in step. All memory work goes through a LockedBufferMemory,
 * which the caller can replace.
 */
#include "tarvel-api/buffers/locked_buffer.h"

#include <sodium.h>

#include <cstring>

#include "core/os/os_secure_memory.h"
#include "tavik/core/assert.h"

namespace tavik {
namespace {

class OsLockedBufferMemory final : public LockedBufferMemory {
public:
    void* Allocate(rde::allocator& allocator, u32 size) override { return allocator.allocate(size); }
    void Free(rde::allocator& allocator, void* block, u32 size) override { allocator.deallocate(block, size); }
    void Lock(void* block, u32 size) override { os::LockMemory(block, size); }
    void WipeAndUnlock(void* block, u32 size) override { os::WipeAndUnlockMemory(block, size); }
    // A write the optimiser keeps.
    void Wipe(void* block, u32 size) override { sodium_memzero(block, size); }
};

OsLockedBufferMemory s_osMemory;

}  // namespace

LockedBufferMemory& DefaultLockedBufferMemory() { return s_osMemory; }

template <class T>
LockedBuffer<T>::LockedBuffer(const char* text, LockedBufferMemory& memory) : m_memory(&memory) {
    // An empty text gives an empty buffer, as a null one does: no secret.
    if (!text || !text[0]) return;
    const size_t length = strlen(text);
    // The size includes the closing zero, so "abc" takes 4 bytes; the limit keeps length + 1 from
    // wrapping to 0.
    if (!tqVerifyMsg(length < 0xFFFFFFFFu, "text too long") || !Resize(u32(length + 1))) return;
    memcpy(m_block, text, length);
    m_block[length] = 0;
}

template <class T>
LockedBuffer<T>::LockedBuffer(LockedBuffer&& other) noexcept : m_memory(other.m_memory) {
    TakeFrom(other);
}

template <class T>
LockedBuffer<T>& LockedBuffer<T>::operator=(LockedBuffer&& other) noexcept {
    if (this != &other) {
        // Must come before m_memory changes, as the old block goes back through the memory object
        // that made it.
        Release();
        m_memory = other.m_memory;
        TakeFrom(other);
    }
    return *this;
}

template <class T>
void LockedBuffer<T>::TakeFrom(LockedBuffer& other) {
    // Overwrites the pointers without freeing, so the target must own no block at this point.
    m_block = other.m_block;
    m_end = other.m_end;
    m_capacityEnd = other.m_capacityEnd;
    m_allocator = other.m_allocator;
    m_locked = other.m_locked;
    other.m_block = other.m_end = other.m_capacityEnd = nullptr;
    other.m_locked = false;
}

template <class T>
void LockedBuffer<T>::WipeBlock() {
    if (!m_block) return;
    // Covers the whole capacity, not just the bytes in use. The block itself stays and can be
    // filled again.
    if (m_locked)
        m_memory->WipeAndUnlock(m_block, Capacity());
    else
        m_memory->Wipe(m_block, Capacity());
    m_locked = false;
}

template <class T>
void LockedBuffer<T>::LockBlock() {
    if (m_locked || Empty()) return;
    m_memory->Lock(m_block, Capacity());
    m_locked = true;
}

template <class T>
void LockedBuffer<T>::FreeBlock() {
    // Capacity() is worked out from the pointers, so they are cleared only after the call.
    if (m_block) m_memory->Free(m_allocator, m_block, Capacity());
    m_block = m_end = m_capacityEnd = nullptr;
}

template <class T>
bool LockedBuffer<T>::Resize(u32 n) {
    const u32 size = Size();
    if (n <= Capacity()) {
        if (n > size) {
            memset(m_end, 0, n - size);
        } else if (n < size) {
            // Cut bytes do not wait for the block's end to be wiped.
            m_memory->Wipe(m_block + n, size - n);
        }
        m_end = m_block + n;
        // Grown again after an assignment emptied it: the block holds data.
        LockBlock();
        return true;
    }
    // Growth allocates exactly n: going from 4 to 10 copies 4 bytes and zeroes 6. The old block is
    // given up only afterwards, so a failed allocation leaves the contents unchanged.
    T* block = static_cast<T*>(m_memory->Allocate(m_allocator, n));
    if (!tqVerifyMsg(block, "memory")) return false;
    if (size) memcpy(block, m_block, size);
    memset(block + size, 0, n - size);
    WipeBlock();
    FreeBlock();
    m_block = block;
    m_end = m_capacityEnd = block + n;
    LockBlock();
    return true;
}

template <class T>
bool LockedBuffer<T>::Assign(const LockedBuffer& other) {
    if (this == &other) return true;
    const u32 size = other.Size();
    if (size > Capacity()) {
        // Takes over the other's capacity, not its size: 5 bytes in a block of 8 allocate 8. This
        // buffer keeps its own allocator.
        T* block = static_cast<T*>(m_memory->Allocate(m_allocator, other.Capacity()));
        if (!tqVerifyMsg(block, "memory")) return false;
        memset(block, 0, other.Capacity());
        WipeBlock();
        FreeBlock();
        m_block = block;
        m_capacityEnd = block + other.Capacity();
    } else {
        // Wiping first leaves no tail of a longer old secret behind a shorter new one.
        WipeBlock();
    }
    if (size) memcpy(m_block, other.m_block, size);
    m_end = m_block + size;
    LockBlock();
    return true;
}

template <class T>
void LockedBuffer<T>::Release() {
    WipeBlock();
    FreeBlock();
}

// Both types are one byte wide, which the code relies on when it passes element counts as byte
// counts.
template class LockedBuffer<char>;
template class LockedBuffer<u8>;

}  // namespace tavik
