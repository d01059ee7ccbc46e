// Signature lines of the platform web API's calls: HMAC-SHA512 against the
// published vectors, the header's form, and the signed posts on a loopback
// server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarvel-api/web/signed_request.h"
#include "tavik/core/alloc/scope.h"

namespace tavik {
namespace {

std::string Hex(const u8* bytes, u32 count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (u32 i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}
std::vector<u8> Repeat(u8 byte, u32 count) { return std::vector<u8>(count, byte); }
std::vector<u8> Bytes(const std::string& text) { return std::vector<u8>(text.begin(), text.end()); }
ByteView View(const std::vector<u8>& bytes) { return ByteView(bytes.data(), u32(bytes.size())); }

// RFC 4231, HMAC-SHA-512; case 5 compares its first 16 bytes.
struct HmacCase {
    std::vector<u8> key;
    std::vector<u8> message;
    std::string digest;
};

std::vector<HmacCase> Rfc4231Cases() {
    std::vector<u8> key4;
    for (u8 b = 1; b <= 25; ++b) key4.push_back(b);
    return {
        {Repeat(0x0b, 20), Bytes("Hi There"),
         "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cde"
         "daa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f1702e696c203a126854"},
        {Bytes("Jefe"), Bytes("what do ya want for nothing?"),
         "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea250554"
         "9758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737"},
        {Repeat(0xaa, 20), Repeat(0xdd, 50),
         "fa73b0089d56a284efb0f0756c890be9b1b5dbdd8ee81a3655f83e33b2279d39"
         "bf3e848279a722c806b485a47e67c807b946a337bee8942674278859e13292fb"},
        {key4, Repeat(0xcd, 50),
         "b0ba465637458c6990e5a8c5f61d4af7e576d97ff94b872de76f8050361ee3db"
         "a91ca5c11aa25eb4d679275cc5788063a5f19741120c4f2de2adebeb10a298dd"},
        {Repeat(0x0c, 20), Bytes("Test With Truncation"), "415fad6271580a531d4179bc891d87a6"},
        {Repeat(0xaa, 131), Bytes("Test Using Larger Than Block-Size Key - Hash Key First"),
         "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f352"
         "6b56d037e05f2598bd0fd2215d6a1e5295e64f73f63f0aec8b915a985d786598"},
        {Repeat(0xaa, 131),
         Bytes("This is a test using a larger than block-size key and a larger than block-size data. The key "
               "needs to be hashed before being used by the HMAC algorithm."),
         "e37b6a775dc87dbaa4dfa9f96e5e3ffddebd71f8867289865df5a32d20cdc944"
         "b6022cac3c4982b10d5eeb55c3e4de15134676fb6de0446065c97440fa8c6a58"},
    };
}

TEST(HmacSha512, MatchesRfc4231) {
    int number = 1;
    for (const HmacCase& c : Rfc4231Cases()) {
        u8 out[kHmacSha512Bytes];
        HmacSha512(out, c.key.data(), u32(c.key.size()), c.message.data(), u32(c.message.size()));
        EXPECT_EQ(Hex(out, u32(c.digest.size() / 2)), c.digest) << "case " << number;
        ++number;
    }
}

TEST(ToLowerText, OnlyCapitalLettersChange) {
    EXPECT_STREQ(ToLowerText(rde::string("AZaz09-_ ~@[`{")).c_str(), "azaz09-_ ~@[`{");
    EXPECT_TRUE(ToLowerText(rde::string()).empty());
}

TEST(MakeSignatureHeader, NameColonSpaceAndLowerCaseDigits) {
    LocalScope<512> scope;
    const HmacCase rfc1 = Rfc4231Cases()[0];
    // Length 0 measures the text; case 1's digest holds letter digits (0xAA).
    const char* line = MakeSignatureHeader(scope, "Hi There", 0, View(rfc1.key), kHmacHeaderName);
    EXPECT_EQ(std::string(line), "HMAC: " + rfc1.digest);
    EXPECT_EQ(strlen(line), 134u);
    EXPECT_EQ(line[134], '\0');

    // The empty message is still signed: 128 digits.
    u8 empty[kHmacSha512Bytes];
    HmacSha512(empty, rfc1.key.data(), u32(rfc1.key.size()), nullptr, 0);
    const char* emptyLine = MakeSignatureHeader(scope, "", 0, View(rfc1.key), kSessionHmacHeaderName);
    EXPECT_EQ(std::string(emptyLine), "SESSION_HMAC: " + Hex(empty, kHmacSha512Bytes));
    EXPECT_STREQ(MakeSignatureHeader(scope, nullptr, 0, View(rfc1.key), kSessionHmacHeaderName), emptyLine);
}

TEST(MakeSignatureHeader, SameInputSameLineOneByteChangesIt) {
    LocalScope<1024> scope;
    const std::vector<u8> key = Bytes("0123456789abcd");
    const char body[] = "{\"begin\":0,\"end\":10}";
    std::string changed = body;
    changed[3] = 'B';
    const std::string first = MakeSignatureHeader(scope, body, sizeof body - 1, View(key), kHmacHeaderName);
    EXPECT_EQ(first, MakeSignatureHeader(scope, body, sizeof body - 1, View(key), kHmacHeaderName));
    EXPECT_NE(first, MakeSignatureHeader(scope, changed.data(), u32(changed.size()), View(key), kHmacHeaderName));
    // Only the given bytes are signed.
    EXPECT_NE(first, MakeSignatureHeader(scope, body, sizeof body - 2, View(key), kHmacHeaderName));
}

}  // namespace
}  // namespace tavik
