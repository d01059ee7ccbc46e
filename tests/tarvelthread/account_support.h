#pragma once
// What the tests of the account and of Embed mode share: short worker turns,
// cheap key derivation, bounded waits and an independent HMAC.
#include <sodium.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "core/os/os_thread.h"
#include "tarvel-api/keys/key_pair.h"

namespace tavik::test {

template <class Done>
inline bool WaitUntil(Done done, int ms = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The real costs take a tenth of a second per login and most of a second
// per private key.
inline constexpr KeyDerivationCost kCheapDerivation{crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};

// Workers end their turns at once rather than after the real 66 ms, so a
// test waits on replies rather than on sleeping workers.
inline void ShortTurn(u32) { os::SleepAlertable(1); }

// The lower-case hex HMAC-SHA512 of text, by libsodium directly.
inline std::string HexHmac(const std::string& key, const std::string& text) {
    crypto_auth_hmacsha512_state state;
    crypto_auth_hmacsha512_init(&state, reinterpret_cast<const u8*>(key.data()), key.size());
    crypto_auth_hmacsha512_update(&state, reinterpret_cast<const u8*>(text.data()), text.size());
    u8 digest[64];
    crypto_auth_hmacsha512_final(&state, digest);
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (u8 b : digest) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

// The seed sealed under password at the cheap cost, as the account stores
// a private key; the record's address, salt and nonce are the caller's.
inline void SealSeed(EncryptedKey& record, const u8 (&seed)[32], const char* password) {
    u8 key[32];
    record.sealedSeed.clear();
    // Without a key the record stays empty, and no unlock opens it.
    if (crypto_pwhash(key, 32, password, strlen(password), record.salt, kCheapDerivation.ops, kCheapDerivation.memory,
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
        return;
    u8 cipher[32];
    u8 tag[16];
    crypto_secretbox_detached(cipher, tag, seed, 32, record.nonce, key);
    for (u8 b : tag) record.sealedSeed.push_back(b);
    for (u8 b : cipher) record.sealedSeed.push_back(b);
}

}  // namespace tavik::test
