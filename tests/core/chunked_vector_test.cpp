// The chunked sequence: chunk boundaries on push and resize, erasing spans,
// and the end of the program on an index past the end.
#include <gtest/gtest.h>

#include "support/harness.h"
#include "tavik/core/alloc/chunked_vector.h"

namespace tavik {
namespace {

constexpr u32 kBlock = ChunkedVector<u32>::kBlockLength;

void FillSequence(ChunkedVector<u32>& v, u32 n) {
    for (u32 i = 0; i < n; ++i) v.Push(i);
}

TEST(ChunkedVectorTest, PushAndResizeCrossChunkBoundaries) {
    ChunkedVector<u32> v;
    EXPECT_EQ(v.Count(), 0u);
    EXPECT_EQ(v.Blocks(), 1u);
    FillSequence(v, kBlock);
    EXPECT_EQ(v.Blocks(), 1u);
    v.Push(kBlock);
    EXPECT_EQ(v.Blocks(), 2u);
    EXPECT_EQ(v[kBlock], kBlock);

    // A multiple of the block length ends with an empty last chunk.
    v.Resize(kBlock);
    EXPECT_EQ(v.Blocks(), 2u);
    EXPECT_EQ(v.Count(), kBlock);
    EXPECT_EQ(v[kBlock - 1], kBlock - 1);

    FillSequence(v, 3 * kBlock);
    EXPECT_EQ(v.Count(), 4 * kBlock);
    EXPECT_EQ(v[2 * kBlock + 5], kBlock + 5);  // a middle chunk
    v.Resize(0);
    EXPECT_EQ(v.Blocks(), 1u);
    EXPECT_EQ(v.Count(), 0u);
    v.Resize(3 * kBlock + 7);
    EXPECT_EQ(v.Count(), 3 * kBlock + 7);
    v[3 * kBlock + 6] = 42;
    EXPECT_EQ(v[3 * kBlock + 6], 42u);
}

TEST(ChunkedVectorTest, EraseRangeKeepsTheOrderOfTheRest) {
    struct Case {
        u32 count, first, last;
    };
    const Case cases[] = {
        {10, 4, 4},                    // one element
        {10, 9, 9},                    // the last alone only shrinks
        {3 * kBlock, 5, 2 * kBlock},   // across chunks
        {kBlock + 1, 0, kBlock},       // everything
        {10, 6, 3},                    // last < first: nothing
        {10, 8, 10},                   // past the end: nothing
    };
    for (const Case& c : cases) {
        ChunkedVector<u32> v;
        FillSequence(v, c.count);
        const bool valid = c.last >= c.first && c.last < c.count;
        {
            test::ExpectAssertions expect;
            v.EraseRange(c.first, c.last);
            EXPECT_EQ(expect.Count() > 0, !valid) << c.first << ".." << c.last;
        }
        const u32 gap = valid ? c.last - c.first + 1 : 0;
        ASSERT_EQ(v.Count(), c.count - gap) << c.first << ".." << c.last;
        for (u32 i = 0; i < v.Count(); ++i) {
            const u32 expected = valid && i >= c.first ? i + gap : i;
            ASSERT_EQ(v[i], expected) << c.first << ".." << c.last << " at " << i;
        }
    }
}

TEST(ChunkedVectorDeathTest, IndexPastTheEndEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ChunkedVector<u32> v;
    FillSequence(v, kBlock + 3);
    EXPECT_DEATH((void)v[kBlock + 3], "segment < s->size");
    EXPECT_DEATH((void)v[5 * kBlock], "block < blocks");
}

}  // namespace
}  // namespace tavik
