#pragma once
// N bytes locked in physical memory while they hold a derived key or a
// decrypted seed, zero-filled and unlocked at their end. The growable locked
// buffer stands on the same two OS-layer calls; whether the system granted
// the lock is not looked at (the bytes are wiped either way).
#include "core/os/os_secure_memory.h"
#include "tavik/core/types.h"

namespace tavik {

template <u32 N>
class LockedArray {
public:
    static constexpr u32 kSize = N;

    LockedArray() { os::LockMemory(m_bytes, N); }
    ~LockedArray() { os::WipeAndUnlockMemory(m_bytes, N); }
    LockedArray(const LockedArray&) = delete;
    LockedArray& operator=(const LockedArray&) = delete;

    u8* Data() { return m_bytes; }
    const u8* Data() const { return m_bytes; }
    static constexpr u32 Size() { return N; }

private:
    u8 m_bytes[N] = {};
};

}  // namespace tavik
