// Hexadecimal and Base64 into caller buffers, and their container wrappers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tavik/core/byte_codecs.h"
#include "tarvel-api/codec/byte_vectors.h"

namespace tavik {
namespace {

constexpr u8 kUnwritten = 0xEE;

std::vector<u8> Bytes(const u8* data, s32 n) { return n > 0 ? std::vector<u8>(data, data + n) : std::vector<u8>(); }

struct DecodeCase {
    const char* text;
    s32 length;  // 0: up to the NUL
    bool buffer;
    s32 capacity;
    s32 result;
    std::vector<u8> written;  // and nothing after them
};

void ExpectDecodes(s32 (*decode)(void*, s32, const char*, s32), const std::vector<DecodeCase>& cases) {
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " length " + std::to_string(c.length) + " capacity " +
                     std::to_string(c.capacity));
        u8 out[8];
        memset(out, kUnwritten, sizeof out);
        EXPECT_EQ(decode(c.buffer ? out : nullptr, c.capacity, c.text, c.length), c.result);
        EXPECT_EQ(Bytes(out, s32(c.written.size())), c.written);
        EXPECT_EQ(out[c.written.size()], kUnwritten);
    }
}

TEST(TarvelBase16, DecodesIntoTheBufferItIsGiven) {
    const std::vector<DecodeCase> cases = {
        {"0x0aFF", 0, true, 8, 2, {0x0A, 0xFF}},
        {"0x0aFF", 0, false, 0, 2, {}},  // a size query, whatever the capacity
        {"0x0aFF", 0, false, 1, 2, {}},
        {"0x0aFF", 0, false, 100, 2, {}},
        {"0x0aFF", 4, true, 8, 1, {0x0A}},  // the length counts the "0x"
        {"0x0aFF", 0, true, 1, 1, {0x0A}},  // stops at the capacity
        {"0X0aFF", 0, true, 8, 0, {}},      // only a lower-case x
        {"0x", 0, true, 8, 0, {}},
        {"abc", 0, true, 8, 0, {}},
        {"zz11", 0, true, 8, 0, {}},
        {"11zz", 0, true, 8, 1, {0x11}},
        {"zz", 0, false, 0, 1, {}},  // the size query does not read the digits
        {"", 0, true, 8, 0, {}},
        {"0aff", -1, true, 8, 0, {}},
        {"0aff", 0, true, -1, 0, {}},
        {"0aff", 0, false, -1, 0, {}},
    };
    ExpectDecodes(&DecodeBase16, cases);
    EXPECT_EQ(DecodeBase16(nullptr, 8, nullptr, 0), 0);
}

TEST(TarvelBase16, EncodesUpperCaseAndCutsToTheCapacity) {
    const u8 bytes[] = {0x0A, 0xFF};
    const struct {
        bool buffer;
        s32 capacity;
        s32 count;
        s32 result;
        const char* text;
    } cases[] = {
        {true, 3, 2, 3, "0A"}, {true, 5, 2, 5, "0AFF"},  {true, 4, 2, 4, "0AF"},     {true, 64, 2, 5, "0AFF"},
        {true, 1, 2, 1, ""},   {true, 0, 2, 5, nullptr}, {true, -3, 2, 5, nullptr},  {false, 64, 2, 5, nullptr},
        {true, 64, 0, 1, ""},  {true, 64, -4, 1, ""},    {false, 0, -4, 1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("capacity " + std::to_string(c.capacity) + " count " + std::to_string(c.count));
        char out[64];
        memset(out, 'x', sizeof out);
        EXPECT_EQ(EncodeBase16ToBuffer(c.buffer ? out : nullptr, c.capacity, bytes, c.count), c.result);
        if (c.text) {
            EXPECT_STREQ(out, c.text);
        } else {
            EXPECT_EQ(out[0], 'x');
        }
    }
    // Null bytes are the empty text; a text no signed size can hold is refused.
    char out[4] = "abc";
    EXPECT_EQ(EncodeBase16ToBuffer(out, 4, nullptr, 2), 1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(EncodeBase16ToBuffer(nullptr, 0, bytes, kMaxBase16Bytes), 0x7FFFFFFF);
    EXPECT_EQ(EncodeBase16ToBuffer(nullptr, 0, bytes, kMaxBase16Bytes + 1), 0);
    EXPECT_STREQ(EncodeBase16(bytes, 2).c_str(), "0AFF");
    EXPECT_STREQ(EncodeBase16(bytes, 0).c_str(), "");
    EXPECT_STREQ(EncodeBase16(nullptr, 2).c_str(), "");
}

TEST(TarvelBase64, DecodesWholeGroupsWithTrailingPadding) {
    const std::vector<DecodeCase> cases = {
        {"YWJj", 0, true, 8, 0, {'a', 'b', 'c'}},
        {"YWJj", 0, false, 0, 3, {}},
        {"YWJj", 0, true, 2, -1, {}},
        {"YQ==", 0, true, 1, 0, {'a'}},
        {"YQ==", 0, false, 0, 1, {}},
        {"YWI=", 0, false, 0, 2, {}},
        {"YR==", 0, true, 1, 0, {'a'}},  // the bits under the padding are not looked at
        {"Y===", 0, true, 8, -1, {}},
        {"YQ=a", 0, true, 8, -1, {}},
        {"YQ==YWJj", 0, true, 8, -1, {}},
        {"YWJ", 0, true, 8, -1, {}},
        {"YWJjYW", 6, true, 8, -1, {}},
        {"YWJjYWJj", 4, true, 8, 0, {'a', 'b', 'c'}},
        {"", 0, true, 8, -1, {}},
        {"YWJj", -4, true, 8, -1, {}},
        {"YWJjY!Jj", 0, true, 8, -1, {'a', 'b', 'c'}},  // the groups before stay written
        {"YWJj-_Jj", 0, true, 8, -1, {'a', 'b', 'c'}},  // not the URL alphabet
    };
    ExpectDecodes(&DecodeBase64, cases);
    EXPECT_EQ(DecodeBase64(nullptr, 0, nullptr, 4), -1);
}

TEST(TarvelBase64, EncodesWithPaddingAndItsNul) {
    const struct {
        const char* bytes;
        s32 count;
        bool buffer;
        s32 capacity;
        s32 result;
        const char* text;  // null: nothing written
    } cases[] = {
        {"abc", 3, false, 0, 5, nullptr}, {"abc", 3, true, 5, 0, "YWJj"},    {"abc", 3, true, 4, -1, nullptr},
        {"a", 1, true, 5, 0, "YQ=="},     {"ab", 2, true, 5, 0, "YWI="},     {"abcd", 4, true, 9, 0, "YWJjZA=="},
        {"abc", 0, true, 8, -1, nullptr}, {"abc", -1, true, 8, -1, nullptr}, {nullptr, 3, true, 8, -1, nullptr},
        {"abc", 0, false, 0, 1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " bytes, capacity " + std::to_string(c.capacity));
        char out[16];
        memset(out, 'x', sizeof out);
        EXPECT_EQ(EncodeBase64(c.buffer ? out : nullptr, c.capacity, c.bytes, c.count), c.result);
        if (c.text) {
            EXPECT_STREQ(out, c.text);
        } else {
            EXPECT_EQ(out[0], 'x');
        }
    }
    // The size would not fit a signed 32-bit count.
    EXPECT_EQ(EncodeBase64(nullptr, 0, "a", 1610612733), 2147483645);
    EXPECT_EQ(EncodeBase64(nullptr, 0, "a", 1610612734), -1);
}

TEST(TarvelByteVectors, WrapTheCodecs) {
    const struct {
        const char* text;
        std::vector<u8> bytes;
    } hex[] = {
        {"0x0aFF", {0x0A, 0xFF}}, {"0aff", {0x0A, 0xFF}}, {"0x", {}}, {"abc", {}}, {"zz", {}}, {"0a0z", {}}, {"", {}},
    };
    for (const auto& c : hex) {
        const rde::vector<u8> got = DecodeHexToBytes(c.text, 0);
        EXPECT_EQ(Bytes(got.data(), s32(got.size())), c.bytes) << c.text;
    }
    EXPECT_TRUE(DecodeHexToBytes(nullptr, 0).empty());
    EXPECT_TRUE(DecodeHexToBytes("0aff", -1).empty());

    const struct {
        const char* text;
        std::vector<u8> bytes;
    } base64[] = {
        {"TWE=", {'M', 'a'}},
        {"TW==", {'M'}},
        {"TWFu", {'M', 'a', 'n'}},
        {"TWE", {}},
        {"T===", {}},
        {"TW=a", {}},
        {"====", {}},
        {"", {}},
        {"TWFuTW!u", {'M', 'a', 'n', 0, 0, 0}},  // a bad character leaves zeros from its group on
    };
    for (const auto& c : base64) {
        const rde::vector<u8> got = DecodeBase64ToBytes(c.text, 0);
        EXPECT_EQ(Bytes(got.data(), s32(got.size())), c.bytes) << c.text;
    }
    EXPECT_TRUE(DecodeBase64ToBytes(nullptr, 0).empty());

    EXPECT_STREQ(EncodeBytesToBase64("Ma", 2).c_str(), "TWE=");
    EXPECT_STREQ(EncodeBytesToBase64("Ma", 0).c_str(), "");
    EXPECT_STREQ(EncodeBytesToBase64(nullptr, 2).c_str(), "");

    const rde::vector<char> chars = CopyTextToChars("ab");
    ASSERT_EQ(chars.size(), 3u);
    EXPECT_EQ(std::string(chars.data(), 3), std::string("ab", 3));
    EXPECT_TRUE(CopyTextToChars("").empty());
    EXPECT_TRUE(CopyTextToChars(nullptr).empty());
}

}  // namespace
}  // namespace tavik
