// Base58 and chain addresses: the text forms both ways and the parse's
// refusals.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tarvel-api/chain/address.h"
#include "tarvel-api/chain/base58.h"

namespace tavik {
namespace {

// The 34 bytes 01 00 01 followed by zeros, as text: the prefix "P" for kind 1, then the Base58
// body.
constexpr char kUserText[] = "P2K3qzHiSAf8vGSRoaufRiLRS5kESJWREB7PuW8r1dUvefy";

// Bytes after head are zero. Head must hold at most kSize bytes, since the copy into the array
// checks nothing.
Address WithBytes(std::vector<u8> head) {
    u8 bytes[Address::kSize] = {};
    memcpy(bytes, head.data(), head.size());
    return Address::FromBytes(bytes, Address::kSize);
}
std::vector<u8> BytesOf(const Address& a) { return std::vector<u8>(a.Bytes(), a.Bytes() + Address::kSize); }
// The body without its prefix letter, so a test can put another letter before the same bytes.
std::string Base58Of(const Address& a) { return EncodeBase58(a.Bytes()).c_str(); }
// Length 0 lets Parse read up to the terminator. Parse does not clear the flag, so the caller must
// do so before the call.
Address Parsed(const std::string& text, bool& error) { return Address::Parse(text.c_str(), 0, &error); }

TEST(TarvelBase58, DecodesDigitsAndLeadingOnes) {
    // Each leading '1' stands for one zero byte, so this makes 36 bytes: more than the buffer form
    // takes, though counting without a buffer still answers.
    const std::string ones36(36, '1');
    const std::string fits48 = "2" + std::string(47, '1');  // 58^47: 35 bytes
    const std::string over48 = "2" + std::string(48, '1');  // 58^48: 36 bytes
    // Digits count from '1' = 0: "21" is 1 * 58 + 0 = 0x3A, and "z" is 57 = 0x39. In "112" the two
    // leading ones give two zero bytes before the 1. Characters outside the alphabet, a trailing
    // space included, answer -1.
    const struct {
        std::string text;
        s32 withBuffer;
        s32 counted;
        std::vector<u8> head;  // the first bytes written
    } cases[] = {
        {"2", 1, 1, {0x01}},      {"21", 1, 1, {0x3A}}, {"z", 1, 1, {0x39}},  {"111", 3, 3, {0, 0, 0}},
        {"112", 3, 3, {0, 0, 1}}, {"0", -1, -1, {}},    {"O", -1, -1, {}},    {"I", -1, -1, {}},
        {"l", -1, -1, {}},        {"2 ", -1, -1, {}},   {ones36, -1, 36, {}}, {fits48, 35, 35, {}},
        {over48, -1, 36, {}},  // too long to fit: refused before its value is made
        {"", 0, 0, {}},
    };
    for (const auto& c : cases) {
        u8 buffer[kBase58BufferBytes];
        // A fill other than zero shows that the zero bytes expected for "111" were really written.
        // For refused texts head is empty, so the buffer's content is not checked.
        memset(buffer, 0xEE, sizeof buffer);
        EXPECT_EQ(DecodeBase58(buffer, c.text.c_str(), 0), c.withBuffer) << c.text;
        EXPECT_EQ(DecodeBase58(nullptr, c.text.c_str(), 0), c.counted) << c.text;
        EXPECT_EQ(std::vector<u8>(buffer, buffer + c.head.size()), c.head) << c.text;
    }
    EXPECT_EQ(DecodeBase58(nullptr, nullptr, 0), -1);
    EXPECT_EQ(DecodeBase58(nullptr, "2", -1), -1);
    EXPECT_EQ(DecodeBase58(nullptr, "2zzz", 1), 1);
    // Counting alone stops at its limit too: a long outside text costs nothing.
    EXPECT_EQ(DecodeBase58(nullptr, std::string(256, 'z').c_str(), 0), 188);
    // The 256 digits above make 58^256 - 1, which is 1500 bits or 188 bytes, and are still
    // counted; a million digits are past the limit.
    EXPECT_EQ(DecodeBase58(nullptr, std::string(1000000, 'z').c_str(), 0), -1);

    // A long reply text costs nothing with a buffer.
    const std::string megabyte(1 << 20, '2');
    u8 buffer[kBase58BufferBytes];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(DecodeBase58(buffer, megabyte.c_str(), s32(megabyte.size())), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(TarvelAddress, FormatsAndParsesTheKnownTexts) {
    const Address null;
    EXPECT_TRUE(null.IsNull());
    EXPECT_EQ(Base58Of(null), std::string(34, '1'));
    EXPECT_EQ(null.Text().c_str(), "S" + std::string(34, '1'));
    EXPECT_STREQ(null.DisplayText().c_str(), "[Null address]");
    bool error = false;
    EXPECT_EQ(BytesOf(Parsed(null.Text().c_str(), error)), BytesOf(null));
    EXPECT_FALSE(error);

    const Address user = WithBytes({1, 0, 1});
    EXPECT_FALSE(user.IsNull());
    EXPECT_STREQ(user.Text().c_str(), kUserText);
    EXPECT_STREQ(user.DisplayText().c_str(), kUserText);
    EXPECT_EQ(BytesOf(Parsed(kUserText, error)), BytesOf(user));
    EXPECT_FALSE(error);
    // The body is of kind 1, which both of these prefixes refuse; the + 1 skips the "P".
    for (const char prefix : {'S', 'X'}) {
        bool refused = false;
        EXPECT_TRUE(Parsed(prefix + std::string(kUserText + 1), refused).IsNull()) << prefix;
        EXPECT_TRUE(refused) << prefix;
    }

    // Kind 1 over a null body is null: "S", and "P" refuses it.
    const Address nullUser = WithBytes({1});
    EXPECT_TRUE(nullUser.IsNull());
    // Kind() answers 2 for this null address although byte 0 holds 1.
    EXPECT_EQ(nullUser.Kind(), 2);
    EXPECT_EQ(nullUser.Text().c_str(), "S" + Base58Of(nullUser));
    EXPECT_STREQ(nullUser.DisplayText().c_str(), "[Null address]");
    EXPECT_TRUE(Parsed("P" + Base58Of(nullUser), error).IsNull());
    EXPECT_TRUE(error);

    // Only kind 3 formats with "X"; "X" parses every kind from 3 on.
    const Address kind3 = WithBytes({3, 0, 9});
    EXPECT_EQ(kind3.Text().c_str()[0], 'X');
    const Address kind5 = WithBytes({5, 0, 9});
    // The text of such a kind does not parse back as it stands: "S" refuses it, and the same body
    // needs an "X" in front.
    EXPECT_EQ(kind5.Text().c_str(), "S" + Base58Of(kind5));
    error = false;
    EXPECT_TRUE(Parsed(kind5.Text().c_str(), error).IsNull());
    EXPECT_TRUE(error);
    error = false;
    EXPECT_EQ(BytesOf(Parsed("X" + Base58Of(kind5), error)), BytesOf(kind5));
    EXPECT_FALSE(error);

    // Byte 0 and byte 33 play no part in being null.
    u8 edges[Address::kSize] = {};
    edges[0] = 7;
    edges[33] = 7;
    EXPECT_TRUE(Address::FromBytes(edges, Address::kSize).IsNull());
    EXPECT_TRUE(Address::FromBytes(edges, 33).IsNull());
    // Byte 0 is 0 and not the 7 passed in: an input one byte short is not copied.
    EXPECT_EQ(Address::FromBytes(edges, 33).Bytes()[0], 0);

    // A copy carries the text it had made.
    const Address copy = user;
    EXPECT_STREQ(copy.Text().c_str(), kUserText);
}

TEST(TarvelAddress, ParseFailuresOnlySetTheFlag) {
    // 0x00 0x05 ...: Base58 with one leading '1', which makes 33 or 35 bytes
    // when dropped or doubled.
    const std::string body = Base58Of(WithBytes({0, 5, 1}));
    ASSERT_EQ(body[0], '1');
    ASSERT_NE(body[1], '1');
    // In order: no prefix, two prefixes without a body, 33 bytes, 35 bytes, an unknown prefix,
    // kind 0 over a body that is not null, a body too long to decode, and a '0', which is no
    // Base58 digit.
    const std::string failures[] = {
        "",
        "P",
        "S",
        "S" + body.substr(1),
        "S" + std::string("1") + body,
        "Q" + body,
        "S" + body,
        "P" + std::string(200, '2'),
        "S0" + body.substr(2),
    };
    for (const std::string& text : failures) {
        bool error = false;
        const Address got = Parsed(text, error);
        EXPECT_TRUE(error) << text;
        // Compares the whole array because IsNull ignores bytes 0 and 33 and would miss a leftover
        // there.
        EXPECT_EQ(BytesOf(got), BytesOf(Address())) << text;
        EXPECT_TRUE(got.Text() == Address().Text()) << text;
    }
    EXPECT_TRUE(Address::Parse(nullptr, 0, nullptr).IsNull());
    // An explicit length ends the text: a prefix alone reads nothing after it.
    bool error = false;
    EXPECT_TRUE(Address::Parse(kUserText, 1, &error).IsNull());
    EXPECT_TRUE(error);

    // A success writes no flag, whatever it held.
    for (const bool before : {false, true}) {
        // A flag that is already true stays true after a success, so one reused after a failure
        // must be cleared first.
        bool flag = before;
        EXPECT_FALSE(Address::Parse(kUserText, 0, &flag).IsNull());
        EXPECT_EQ(flag, before);
        flag = before;
        EXPECT_FALSE(Address::Parse(kUserText, s32(strlen(kUserText)), &flag).IsNull());
        EXPECT_EQ(flag, before);
    }
}

TEST(TarvelAddress, FromPublicKeyPlacesTheKeyByItsLength) {
    u8 key[33];
    for (u8 i = 0; i < 33; ++i) key[i] = u8(0xA0 + i);
    const Address from32 = Address::FromPublicKey(key, 32);
    EXPECT_EQ(from32.Bytes()[0], 1);
    // A 32-byte key fills bytes 2 to 33 and leaves byte 1 zero; a 33-byte key starts at byte 1.
    EXPECT_EQ(from32.Bytes()[1], 0);
    EXPECT_EQ(memcmp(from32.Bytes() + 2, key, 32), 0);
    EXPECT_EQ(from32.Text().c_str()[0], 'P');
    const Address from33 = Address::FromPublicKey(key, 33);
    EXPECT_EQ(from33.Bytes()[0], 1);
    EXPECT_EQ(memcmp(from33.Bytes() + 1, key, 33), 0);
    // On a wrong length or a null key even byte 0 stays 0, so no half-made kind 1 address comes
    // back.
    for (const u32 length : {0u, 31u, 34u}) EXPECT_EQ(BytesOf(Address::FromPublicKey(key, length)), BytesOf(Address()));
    EXPECT_EQ(BytesOf(Address::FromPublicKey(nullptr, 32)), BytesOf(Address()));
}

TEST(TarvelAddress, TextOfAnyAddressParsesBackByItsPrefix) {
    std::mt19937 random(0xADD7E55u);
    for (u32 kind = 0; kind < 256; ++kind) {
        for (int round = 0; round < 4; ++round) {
            u8 bytes[Address::kSize];
            // Extra zeros, about one byte in three, bring up leading ones and null-like stretches
            // that plain random bytes would rarely give.
            for (u8& b : bytes) b = u8(random() % 3 == 0 ? 0 : random());
            bytes[0] = u8(kind);
            // Byte 33 keeps its random value, so these addresses are null without being all zero.
            if (round == 0) memset(bytes + 1, 0, 32);  // null bodies too
            const Address address = Address::FromBytes(bytes, Address::kSize);
            const std::string text = address.Text().c_str();
            SCOPED_TRACE(std::to_string(kind) + " " + text);
            bool error = false;
            const Address back = Parsed(text, error);
            // A null address parses whatever its kind byte; otherwise the kind must be one that
            // its own prefix accepts.
            const bool parses = address.IsNull() || kind == 1 || kind == 2 || kind == 3;
            EXPECT_EQ(error, !parses);
            if (parses) {
                EXPECT_EQ(BytesOf(back), BytesOf(address));
            } else {
                // Kinds "S" cannot carry: "X" takes those from 4 on.
                error = false;
                EXPECT_EQ(BytesOf(Parsed("X" + text.substr(1), error)),
                          kind >= 4 ? BytesOf(address) : BytesOf(Address()));
                EXPECT_EQ(error, kind < 4);
            }
        }
    }
}

}  // namespace
}  // namespace tavik
