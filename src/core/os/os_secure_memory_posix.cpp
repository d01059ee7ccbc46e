#include <sodium.h>
#include <sys/mman.h>

#include <cstdint>

#include "core/os/os_secure_memory.h"

namespace tavik::os {

namespace {

constinit SecureMemoryCounts g_secureMemoryCounts;

bool SodiumReady() { return sodium_init() >= 0; }

// Drawn once per process: nothing written to disk or handed to another
// process can be decrypted with it.
const u8* ProcessKey() {
    struct Key {
        u8 bytes[crypto_stream_xchacha20_KEYBYTES];
        Key() {
            if (SodiumReady()) crypto_stream_xchacha20_keygen(bytes);
        }
    };
    static const Key key;
    return key.bytes;
}

// The stream is XORed, so one call encrypts and the same call decrypts; the
// block's address in the nonce gives every block its own stream.
bool XorInPlace(void* p, u32 size) {
    if (!p || size % kProtectMemoryBlockSize != 0) return false;
    u8 nonce[crypto_stream_xchacha20_NONCEBYTES] = {};
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    for (u32 i = 0; i < sizeof(address); ++i) nonce[i] = static_cast<u8>(address >> (8 * i));
    auto* bytes = static_cast<u8*>(p);
    return crypto_stream_xchacha20_xor(bytes, bytes, size, nonce, ProcessKey()) == 0;
}

}  // namespace

bool InitializeSecureMemory() { return SodiumReady(); }

void* AllocateGuarded(u64 size) { return SodiumReady() ? sodium_malloc(size) : nullptr; }

void FreeGuarded(void* p) {
    if (p) sodium_free(p);
}

bool SetGuardedAccess(void* p, GuardedAccess access) {
    if (!p) return false;
    ++g_secureMemoryCounts.accessChanges;
    switch (access) {
        case GuardedAccess::None:
            return sodium_mprotect_noaccess(p) == 0;
        case GuardedAccess::ReadOnly:
            return sodium_mprotect_readonly(p) == 0;
        case GuardedAccess::ReadWrite:
            return sodium_mprotect_readwrite(p) == 0;
    }
    return false;
}

bool ProtectMemory(void* p, u32 size) {
    ++g_secureMemoryCounts.protectCalls;
    g_secureMemoryCounts.lastProtectSize = size;
    return XorInPlace(p, size);
}

bool UnprotectMemory(void* p, u32 size) {
    ++g_secureMemoryCounts.unprotectCalls;
    g_secureMemoryCounts.lastUnprotectSize = size;
    return XorInPlace(p, size);
}

void LockMemory(void* p, u64 size) {
    if (p && size) mlock(p, size);
}

void WipeAndUnlockMemory(void* p, u64 size) {
    if (!p || !size) return;
    sodium_memzero(p, size);
    munlock(p, size);
}

SecureMemoryCounts& GetSecureMemoryCounts() { return g_secureMemoryCounts; }

}  // namespace tavik::os
