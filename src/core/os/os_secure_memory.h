#pragma once
// Memory for secrets: guarded blocks whose page access can be switched off,
// encryption in place that only this process can undo, and locking in
// physical memory. The platform library's protected and locked buffers are
// built on these.
#include "tavik/core/types.h"

namespace tavik::os {

// Sizes given to ProtectMemory and UnprotectMemory must be multiples of this.
constexpr u32 kProtectMemoryBlockSize = 16;

// Starts the secrets library; true when it can be used. Every call below
// starts it as needed, so this only lets a program report a failure early.
bool InitializeSecureMemory();

// A block between inaccessible guard pages, locked in physical memory; null
// when it cannot be had. FreeGuarded wipes and releases it (null is ignored).
void* AllocateGuarded(u64 size);
void FreeGuarded(void* p);

enum class GuardedAccess : u8 { None, ReadOnly, ReadWrite };
// Changes the access of a whole block from AllocateGuarded; true on success.
bool SetGuardedAccess(void* p, GuardedAccess access);

// Encrypts (or decrypts) size bytes in place under this process's key; false,
// with the bytes untouched, for a size that is not a multiple of
// kProtectMemoryBlockSize.
bool ProtectMemory(void* p, u32 size);
bool UnprotectMemory(void* p, u32 size);

// Locks bytes in physical memory; WipeAndUnlockMemory zero-fills them and
// unlocks them. Callers keep only short secrets there and ignore whether the
// system granted the lock.
void LockMemory(void* p, u64 size);
void WipeAndUnlockMemory(void* p, u64 size);

// Counts of the calls above, so tests can check what reached the system.
struct SecureMemoryCounts {
    u32 protectCalls = 0;
    u32 unprotectCalls = 0;
    u32 lastProtectSize = 0;
    u32 lastUnprotectSize = 0;
    u32 accessChanges = 0;
};
SecureMemoryCounts& GetSecureMemoryCounts();

}  // namespace tavik::os
