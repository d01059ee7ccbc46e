#pragma once
// An account's own Ed25519 identity: stored sealed under the account
// password, and unlocked into a key pair whose seed stays in a protected
// buffer. The derived key and the plain seed live only in locked memory, and
// only while an unlock runs.
//
// Threads: an unlock runs on its caller's thread and touches only the record
// and the key pair it is given.
#include "tarvel-api/buffers/protected_buffer.h"
#include "tarvel-api/chain/address.h"
#include "tavik/core/types.h"
#include "tavik/rde/vector.h"

namespace tavik {

inline constexpr u32 kKeySaltBytes = 16;
inline constexpr u32 kKeyNonceBytes = 24;
inline constexpr u32 kKeyTagBytes = 16;
inline constexpr u32 kKeySeedBytes = 32;
inline constexpr u32 kPublicKeyBytes = 32;
// Argon2id 1.3, three passes over 256 MiB, one lane.
inline constexpr unsigned long long kKeyDerivationOps = 3;
inline constexpr size_t kKeyDerivationMemory = 268435456;

// The cost of deriving the sealing key from the password.
struct KeyDerivationCost {
    unsigned long long ops = kKeyDerivationOps;
    size_t memory = kKeyDerivationMemory;
};

// The stored form; salt, nonce and sealed seed are the account's own.
struct EncryptedKey {
    Address address;
    u8 salt[kKeySaltBytes] = {};
    u8 nonce[kKeyNonceBytes] = {};
    rde::vector<u8> sealedSeed;  // the tag, then the encrypted seed
};

class KeyPair {
public:
    KeyPair() = default;
    KeyPair(const KeyPair&) = delete;
    // A copy of the other's seed in fresh guarded memory, protected as the
    // other's is; this pair must have no open views.
    KeyPair& operator=(const KeyPair& other);

    ProtectedBuffer secret;  // the 32-byte seed
    bool zero = false;       // all seed bytes 0
    rde::vector<u8> publicKey;
    Address address;
};

// True when the record's seed opened under password (null: none) and its
// key's address is the record's. Out is untouched when the seed did not
// open, and holds the opened pair, to be used only on true, when it did.
// Records sealed at another cost open only with that cost.
bool UnlockKeyPair(const EncryptedKey& record, KeyPair& out, const char* password,
                   const KeyDerivationCost& cost = KeyDerivationCost());

// The Ed25519 public key of a 32-byte seed; 32 zeros without one.
rde::vector<u8> PublicKeyFromSeed(const u8* seed);

}  // namespace tavik
