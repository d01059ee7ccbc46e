// Unlocking a sealed account key with records sealed here by the same
// primitives: the seed lengths refused, the wrong password, a stored address
// of another key, the all-zero seed; and the key pair's copy.
#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "tarvel-api/keys/key_pair.h"

namespace tavik {
namespace {

constexpr char kPassword[] = "correct horse";

std::vector<u8> SeedOf(u8 first) {
    std::vector<u8> seed(kKeySeedBytes);
    for (u32 i = 0; i < kKeySeedBytes; ++i) seed[i] = first ? u8(first + i) : 0;
    return seed;
}

Address AddressOfSeed(const std::vector<u8>& seed) {
    u8 publicKey[crypto_sign_PUBLICKEYBYTES];
    u8 secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(publicKey, secretKey, seed.data());
    return Address::FromPublicKey(publicKey, kPublicKeyBytes);
}

// The password's key for the salt of every record below, derived once per test.
struct Sealer {
    Sealer() {
        for (u32 i = 0; i < kKeySaltBytes; ++i) salt[i] = u8(0xA0 + i);
        EXPECT_EQ(crypto_pwhash(key, sizeof key, kPassword, strlen(kPassword), salt, kKeyDerivationOps,
                                kKeyDerivationMemory, crypto_pwhash_ALG_ARGON2ID13),
                  0);
    }
    // plain sealed under the key: the tag, then the cipher text.
    EncryptedKey Seal(const std::vector<u8>& plain, const Address& address) const {
        EncryptedKey record;
        record.address = address;
        memcpy(record.salt, salt, sizeof salt);
        for (u32 i = 0; i < kKeyNonceBytes; ++i) record.nonce[i] = u8(i * 7);
        std::vector<u8> cipher(plain.size());
        u8 tag[crypto_secretbox_MACBYTES];
        crypto_secretbox_detached(cipher.data(), tag, plain.data(), plain.size(), record.nonce, key);
        for (u8 b : tag) record.sealedSeed.push_back(b);
        for (u8 b : cipher) record.sealedSeed.push_back(b);
        return record;
    }

    u8 salt[kKeySaltBytes];
    u8 key[crypto_secretbox_KEYBYTES];
};

std::vector<u8> SeedIn(KeyPair& pair) {
    ProtectedBuffer::ReadView view = pair.secret.AcquireRead();
    return std::vector<u8>(view.Data(), view.Data() + view.Length());
}

std::vector<u8> Bytes(const rde::vector<u8>& v) { return std::vector<u8>(v.begin(), v.end()); }

// A pair to be overwritten or left alone.
void FillMarker(KeyPair& pair) {
    const std::vector<u8> seed = SeedOf(0x70);
    pair.secret = ProtectedBuffer(kKeySeedBytes, seed.data(), true);
    pair.publicKey = PublicKeyFromSeed(seed.data());
    pair.address = AddressOfSeed(seed);
}

TEST(TarvelKeyPair, UnlocksOnlyAWholeSeedUnderTheRightPasswordAndItsOwnAddress) {
    const Sealer sealer;
    const std::vector<u8> seed = SeedOf(1);
    const Address address = AddressOfSeed(seed);
    const EncryptedKey good = sealer.Seal(seed, address);
    ASSERT_EQ(good.sealedSeed.size(), 48u);

    KeyPair out;
    ASSERT_TRUE(UnlockKeyPair(good, out, kPassword));
    EXPECT_EQ(SeedIn(out), seed);
    EXPECT_TRUE(out.secret.IsProtected());
    EXPECT_FALSE(out.zero);
    EXPECT_EQ(memcmp(out.address.Bytes(), address.Bytes(), Address::kSize), 0);
    EXPECT_EQ(Bytes(out.publicKey), Bytes(PublicKeyFromSeed(seed.data())));

    struct Refused {
        const char* name;
        EncryptedKey record;
        const char* password;
    };
    // Seeds of 31 and 33 bytes sealed with a valid tag: only the length
    // check refuses them (33 would overrun the seed's buffer).
    EncryptedKey wrongTag = good;
    wrongTag.sealedSeed[0] ^= 1;
    EncryptedKey tooShort;
    tooShort.sealedSeed.resize(15, 1);
    const Refused refused[] = {
        {"no sealed seed", EncryptedKey(), kPassword},
        {"15 bytes", tooShort, kPassword},
        {"a 31-byte seed", sealer.Seal(std::vector<u8>(seed.begin(), seed.end() - 1), address),
         kPassword},
        {"a 33-byte seed", sealer.Seal([&] { std::vector<u8> s = seed; s.push_back(9); return s; }(), address),
         kPassword},
        {"wrong password", good, "correct horsf"},
        {"no password", good, nullptr},
        {"damaged tag", wrongTag, kPassword},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.name);
        KeyPair marked;
        FillMarker(marked);
        const rde::vector<u8> before = marked.publicKey;
        EXPECT_FALSE(UnlockKeyPair(c.record, marked, c.password));
        EXPECT_EQ(Bytes(marked.publicKey), Bytes(before));
        EXPECT_EQ(SeedIn(marked), SeedOf(0x70));
    }
}

TEST(TarvelKeyPair, AnEmptySealedSeedFailsBeforeAnyDerivation) {
    KeyPair out;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(UnlockKeyPair(EncryptedKey(), out, kPassword));
    // Twenty derivations over 256 MiB would take seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

TEST(TarvelKeyPair, AnotherKeysAddressFailsButFillsTheOutputAndAZeroSeedIsFlagged) {
    const Sealer sealer;
    const std::vector<u8> seed = SeedOf(1);
    KeyPair out;
    EXPECT_FALSE(UnlockKeyPair(sealer.Seal(seed, AddressOfSeed(SeedOf(2))), out, kPassword));
    EXPECT_EQ(SeedIn(out), seed);
    EXPECT_EQ(memcmp(out.address.Bytes(), AddressOfSeed(seed).Bytes(), Address::kSize), 0);

    const std::vector<u8> zeros = SeedOf(0);
    KeyPair zero;
    ASSERT_TRUE(UnlockKeyPair(sealer.Seal(zeros, AddressOfSeed(zeros)), zero, kPassword));
    EXPECT_TRUE(zero.zero);
    EXPECT_EQ(SeedIn(zero), zeros);
}

TEST(TarvelKeyPair, PublicKeysAndCopies) {
    EXPECT_EQ(Bytes(PublicKeyFromSeed(nullptr)), std::vector<u8>(32, 0));
    const std::vector<u8> seed = SeedOf(3);
    u8 expected[crypto_sign_PUBLICKEYBYTES];
    u8 secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(expected, secretKey, seed.data());
    EXPECT_EQ(Bytes(PublicKeyFromSeed(seed.data())), std::vector<u8>(expected, expected + 32));

    KeyPair source;
    FillMarker(source);
    source.zero = true;
    KeyPair copy;
    copy = source;
    EXPECT_EQ(SeedIn(copy), SeedOf(0x70));
    EXPECT_TRUE(copy.secret.IsProtected());
    EXPECT_TRUE(copy.secret.IsEncrypted());
    EXPECT_NE(copy.secret.GuardedBlock(), source.secret.GuardedBlock());
    EXPECT_TRUE(copy.zero);
    EXPECT_EQ(Bytes(copy.publicKey), Bytes(source.publicKey));
    EXPECT_EQ(copy.address.Text(), source.address.Text());
    EXPECT_EQ(SeedIn(source), SeedOf(0x70));
    EXPECT_EQ(source.secret.Readers(), 0);

    // An unprotected seed stays plain; an empty one copies as empty.
    KeyPair plain;
    plain.secret = ProtectedBuffer(kKeySeedBytes, seed.data(), false);
    copy = plain;
    EXPECT_FALSE(copy.secret.IsProtected());
    EXPECT_EQ(SeedIn(copy), seed);
    copy = KeyPair();
    EXPECT_EQ(copy.secret.Length(), 0);
}

}  // namespace
}  // namespace tavik
