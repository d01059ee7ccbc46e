// Decimal text and little-endian bytes of big integers: one table of texts,
// the printed forms, and round trips checked against 128-bit arithmetic.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tarvel-api/chain/big_integer.h"

namespace tavik {
namespace {

using u128 = unsigned __int128;

std::vector<u32> WordsOf(const BigInteger& v) {
    return std::vector<u32>(v.Limbs().data(), v.Limbs().data() + v.Limbs().size());
}
std::vector<u8> ToByteList(const BigInteger& v) {
    const rde::vector<u8> bytes = v.ToBytes();
    return std::vector<u8>(bytes.data(), bytes.data() + bytes.size());
}
std::string Decimal(u128 v) {
    std::string text;
    do {
        text.insert(text.begin(), char('0' + int(v % 10)));
        v /= 10;
    } while (v != 0);
    return text;
}
BigInteger Big128(u128 v) {
    const u32 limbs[4] = {u32(v), u32(v >> 32), u32(v >> 64), u32(v >> 96)};
    return BigInteger::FromLimbs(limbs, 4);
}

struct TextCase {
    const char* text;
    bool error;
    s32 sign;
    std::vector<u32> limbs;
};

const TextCase kTextCases[] = {
    // Zero, the flag untouched.
    {nullptr, false, 0, {0}},
    {"", false, 0, {0}},
    {"0", false, 0, {0}},
    {"00", false, 0, {0}},
    {"-0", false, 0, {0}},
    {"-", false, 0, {0}},
    {"\r\n\n\r", false, 0, {0}},
    // Line breaks go at both ends only.
    {"\r\n42\r\n", false, 1, {42}},
    {"\n-7\n", false, -1, {7}},
    {"18446744073709551616", false, 1, {0, 0, 1}},
    {"-4294967296", false, -1, {0, 1}},
    {"000123", false, 1, {123}},
    // Anything else is refused: zero in canonical form, the flag set.
    {" 1", true, 0, {0}},
    {"1 ", true, 0, {0}},
    {"+1", true, 0, {0}},
    {"1 2", true, 0, {0}},
    {"0x1", true, 0, {0}},
    {"12a", true, 0, {0}},  // a reads as the digit 10, above the radix
    {"4\r\n2", true, 0, {0}},
    {"--1", true, 0, {0}},
    {"1-", true, 0, {0}},
    {"\t5", true, 0, {0}},
};

TEST(BigIntegerText, ParsesTheTable) {
    for (const TextCase& c : kTextCases) {
        for (const bool before : {false, true}) {
            bool error = before;
            const BigInteger value(c.text, &error);
            const std::string name = c.text ? c.text : "(null)";
            EXPECT_EQ(error, before || c.error) << name;
            EXPECT_EQ(value.Sign(), c.sign) << name;
            EXPECT_EQ(WordsOf(value), c.limbs) << name;
        }
        // The flag is optional.
        EXPECT_EQ(BigInteger(c.text).Sign(), c.sign);
    }
}

TEST(BigIntegerText, PrintsDecimalWithASignAndNoLeadingZeros) {
    const u32 twoTo32[] = {0, 1};
    const u32 twoTo64[] = {0, 0, 1};
    EXPECT_STREQ(BigInteger(s64(0)).ToString().c_str(), "0");
    EXPECT_STREQ(BigInteger(s64(-1)).ToString().c_str(), "-1");
    EXPECT_STREQ(BigInteger::FromLimbs(twoTo32, 2).ToString().c_str(), "4294967296");
    EXPECT_STREQ(BigInteger::FromLimbs(twoTo64, 3).ToString().c_str(), "18446744073709551616");
    EXPECT_STREQ((BigInteger(s64(0)) - BigInteger::FromLimbs(twoTo64, 3)).ToString().c_str(), "-18446744073709551616");
    EXPECT_STREQ(BigInteger(s64(1000000)).ToString().c_str(), "1000000");
}

TEST(BigIntegerText, BytesAreTheMagnitudeLeastSignificantFirst) {
    const u32 twoTo32[] = {0, 1};
    EXPECT_EQ(ToByteList(BigInteger(s64(0))), std::vector<u8>{});
    EXPECT_EQ(ToByteList(BigInteger(s64(1))), std::vector<u8>{1});
    EXPECT_EQ(ToByteList(BigInteger(s64(256))), (std::vector<u8>{0, 1}));
    EXPECT_EQ(ToByteList(BigInteger::FromLimbs(twoTo32, 2)), (std::vector<u8>{0, 0, 0, 0, 1}));
    EXPECT_EQ(ToByteList(BigInteger(s64(-5))), std::vector<u8>{5});
    EXPECT_EQ(ToByteList(BigInteger(s64(0x0102030405))), (std::vector<u8>{5, 4, 3, 2, 1}));
}

TEST(BigIntegerText, ValidTextsRoundTripAndAgreeWith128BitValues) {
    for (const char* text : {"1", "-1", "9", "10", "-10", "4294967295", "4294967296", "-18446744073709551616",
                             "123456789012345678901234567890123456789012345678901234567890"}) {
        bool error = false;
        EXPECT_STREQ(BigInteger(text, &error).ToString().c_str(), text);
        EXPECT_FALSE(error) << text;
    }
    std::mt19937_64 random(141);
    for (int i = 0; i < 300; ++i) {
        const u128 v = (u128(random()) << 64 | random()) >> (random() % 128);
        const std::string text = Decimal(v);
        bool error = false;
        const BigInteger parsed(text.c_str(), &error);
        EXPECT_FALSE(error) << text;
        EXPECT_TRUE(parsed == Big128(v)) << text;
        EXPECT_EQ(std::string(parsed.ToString().c_str()), text);
        const std::string negative = "-" + text;
        if (v != 0) {
            EXPECT_EQ(std::string(BigInteger(negative.c_str()).ToString().c_str()), negative);
        }
    }
}

}  // namespace
}  // namespace tavik
