/*
 * Opens an account's sealed seed with its password and builds the key pair from it. UnlockKeyPair
 * derives the sealing key, opens the seed, then derives the public key and from that the address,
 * which must match the record's. The pair reaches the caller through the assignment operator,
 * which gives it a guarded block of its own.
 */
#include "tarvel-api/keys/key_pair.h"

#include <sodium.h>

#include <cstring>

#include "tarvel-api/buffers/locked_array.h"

namespace tavik {

KeyPair& KeyPair::operator=(const KeyPair& other) {
    if (this == &other) return *this;
    // A read view only opens and reseals the other's block.
    ProtectedBuffer& source = const_cast<ProtectedBuffer&>(other.secret);
    {
        // The view must stay open while the new block is filled from it; the scope ends it before
        // the other members are copied.
        ProtectedBuffer::ReadView view = source.AcquireRead();
        secret = ProtectedBuffer(source.Length(), view.Data(), source.IsProtected());
    }
    zero = other.zero;
    publicKey = other.publicKey;
    address = other.address;
    return *this;
}

rde::vector<u8> PublicKeyFromSeed(const u8* seed) {
    rde::vector<u8> key;
    key.resize(kPublicKeyBytes, 0);
    if (!seed) return key;
    u8 secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(key.data(), secretKey, seed);
    // An Ed25519 secret key in libsodium's form begins with the seed itself, so the stack copy is
    // wiped.
    sodium_memzero(secretKey, sizeof secretKey);
    return key;
}

bool UnlockKeyPair(const EncryptedKey& record, KeyPair& out, const char* password, const KeyDerivationCost& cost) {
    const u32 n = u32(record.sealedSeed.size());
    if (n == 0) return false;
    const size_t passwordLength = password ? strlen(password) : 0;

    // Both wiped and unlocked on every way out.
    LockedArray<crypto_secretbox_KEYBYTES> key;
    if (passwordLength >= 1) {
        memset(key.Data(), 0, key.Size());
        // The algorithm is named, not left to the library's default: another one would derive
        // another key from the same password.
        if (crypto_pwhash(key.Data(), key.Size(), password, passwordLength, record.salt, cost.ops, cost.memory,
                          crypto_pwhash_ALG_ARGON2ID13) != 0)
            sodium_memzero(key.Data(), key.Size());  // a zero key opens nothing
    }
    LockedArray<kKeySeedBytes> seed;
    // Only a whole seed: a shorter one would leave seed bytes undefined.
    if (n < kKeyTagBytes || n - kKeyTagBytes != kKeySeedBytes) return false;
    const u8* sealed = record.sealedSeed.data();
    if (crypto_secretbox_open_detached(seed.Data(), sealed + kKeyTagBytes, sealed, n - kKeyTagBytes, record.nonce,
                                       key.Data()) != 0)
        return false;

    KeyPair opened;
    opened.secret = ProtectedBuffer(kKeySeedBytes, seed.Data(), true);
    opened.zero = sodium_is_zero(seed.Data(), kKeySeedBytes) == 1;
    opened.publicKey = PublicKeyFromSeed(seed.Data());
    opened.address = Address::FromPublicKey(opened.publicKey.data(), kPublicKeyBytes);
    out = opened;
    // The tag covers the seed but not the record's address, so only this comparison ties the two
    // together.
    return memcmp(out.address.Bytes(), record.address.Bytes(), Address::kSize) == 0;
}

}  // namespace tavik
