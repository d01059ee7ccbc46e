/*
 * Checks that an ArrayOffset resolves from its own address, forwards and backwards, and reports a
 * zero offset.
 */
#include <gtest/gtest.h>

#include "support/harness.h"
#include "tavik/core/array_offset.h"

namespace tavik {
namespace {

struct Blob {
    u32 values[4];
    ArrayOffset<u32> forward;
    u32 more[2];
    ArrayOffset<u32> backward;
};

TEST(ArrayOffset, PointsRelativeToItsOwnField) {
    // The forward field sits at byte 16, so 8 leads to byte 24, which is more[1]. The backward
    // offset works out as 4 - 28 = -24.
    Blob b{{10, 11, 12, 13}, {8}, {20, 21}, {0}};
    b.backward.offset = static_cast<s32>(reinterpret_cast<u8*>(&b.values[1]) - reinterpret_cast<u8*>(&b.backward));
    EXPECT_EQ(b.forward.Ptr(), &b.more[1]);
    EXPECT_EQ(*b.backward.Ptr(), 11u);
    const Blob copy = b;  // moved data stays valid
    EXPECT_EQ(*copy.forward.Ptr(), 21u);

    test::ExpectAssertions expect;
    ArrayOffset<u32> unset{0};
    EXPECT_EQ(unset.Ptr(), nullptr);
    EXPECT_TRUE(expect.Saw("offset"));
}

}  // namespace
}  // namespace tavik
