/*
 * Compares two bit counters with std::popcount over whole input ranges, then shows that a bit
 * above the accepted width raises an assertion and is still counted.
 */
#include <gtest/gtest.h>

#include <bit>

#include "support/harness.h"
#include "tavik/core/bit/twiddling.h"

namespace tavik {
namespace {

TEST(BitTwiddling, CountsEveryMaskOfItsWidth) {
    // The range covers 15 bits, the same width that its assertion mask 0x7FFF accepts.
    for (u32 i = 0; i <= 0x7FFF; ++i) ASSERT_EQ(CountBitsSet_14bit(i), u32(std::popcount(i))) << i;
    for (u32 i = 0; i <= 0xFF; ++i) ASSERT_EQ(CountBitsSet_8bit(i), u32(std::popcount(i))) << i;
    EXPECT_EQ(CountBitsSet_8bit(0xFF), 8u);
}

TEST(BitTwiddling, BitsAboveTheWidthAreReported) {
    struct Case {
        u32 (*count)(u32);
        u32 value;
        const char* report;
    };
    const Case cases[] = {
        {&CountBitsSet_8bit, 0x100, "(i & ~0xFFU)==0"},
        {&CountBitsSet_14bit, 0x8000, "(i & ~0x7FFFU)==0"},
    };
    for (const Case& c : cases) {
        test::ExpectAssertions expect;
        EXPECT_EQ(c.count(c.value), 1u) << c.report;
        EXPECT_EQ(expect.Expressions(), std::vector<std::string>{c.report});
    }
}

}  // namespace
}  // namespace tavik
