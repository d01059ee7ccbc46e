/*
 * Tests a slot allocator that keeps one bit per slot, with summary layers above in which a bit
 * tells whether a 64-bit word below is non-zero. Enable takes the lowest free slot, Disable frees
 * one, EnableOnly replaces the whole set from a sorted list, and the iterator visits the used
 * slots in ascending order. The tests compare this with ordered sets, recheck the summary layers
 * after changes, and provoke misuse to see that it is reported. Arrays take their memory from a
 * LocalScope, which is declared before them.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "support/harness.h"
#include "tavik/core/masked_array.h"

namespace tavik {
namespace {

std::vector<int> Visit(const MaskedArrayBase& base) {
    std::vector<int> out;
    for (MaskedArrayIteratorBase it(base.Size(), base.Masks()); !it.Ended(); it.Advance()) out.push_back(it.Index());
    return out;
}

// Every word of every upper layer must say exactly which words below are non-zero.
bool LayersConsistent(const MaskedArrayBase& base) {
    const u64* layer = base.Masks();
    for (u32 l = 0; l + 1 < base.NumLayers(); ++l) {
        // The layers lie one after another in a single block, lowest first.
        const u64* above = layer + base.LayerWords(l);
        for (u32 j = 0; j < base.LayerWords(l); ++j) {
            // Word 70 is summed up by bit 6 of word 1 above. Both directions count: a missing bit
            // would hide used slots, and a stale one would point at an empty word.
            const bool marked = (above[j / 64] >> (j % 64)) & 1;
            if (marked != (layer[j] != 0)) return false;
        }
        layer = above;
    }
    return true;
}

// A layer needs one bit per word below, rounded up to whole words, until a single word is left:
// 4097 slots take 65 words, then 2, then 1.
TEST(MaskedArray, LayerCountsFollowTheCapacity) {
    const struct {
        u32 capacity;
        std::vector<u32> words;
    } cases[] = {
        {1, {1}}, {64, {1}}, {65, {2, 1}}, {4096, {64, 1}}, {4097, {65, 2, 1}}, {262145, {4097, 65, 2, 1}},
    };
    for (const auto& c : cases) {
        LocalScope<65536> scope;
        MaskedArrayBase base(scope, c.capacity);
        std::vector<u32> words;
        for (u32 l = 0; l < base.NumLayers(); ++l) words.push_back(base.LayerWords(l));
        EXPECT_EQ(words, c.words) << c.capacity;
    }
}

TEST(MaskedArray, RandomEnableDisableMatchesAReferenceSet) {
    for (u32 capacity : {1u, 64u, 65u, 4097u, 262145u}) {
        SCOPED_TRACE(capacity);
        LocalScope<65536> scope;
        MaskedArrayBase base(scope, capacity);
        std::set<int> reference;
        // The slots not in use, so the lowest free one is found in log time:
        // a scan from 0 made the reference, not the array, cost the test's time.
        std::set<int> vacant;
        for (int slot = 0; slot < static_cast<int>(capacity); ++slot) vacant.insert(vacant.end(), slot);
        std::mt19937 rng(capacity);
        const int steps = capacity < 5000 ? 20000 : 60000;
        for (int step = 0; step < steps; ++step) {
            // Lean towards enabling, then towards disabling, so both full and
            // sparse states occur.
            const bool fill = (step / (steps / 4)) % 2 == 0;
            // With 20000 steps the bias changes every 5000: 70 enables in 100, then 30, and again.
            // An empty reference forces an enable, as there is nothing to disable.
            if (reference.empty() || (rng() % 100) < (fill ? 70u : 30u)) {
                const int slot = base.Enable();
                const int expected = vacant.empty() ? -1 : *vacant.begin();
                ASSERT_EQ(slot, expected);
                if (slot >= 0) {
                    reference.insert(slot);
                    vacant.erase(slot);
                }
            } else {
                auto it = reference.begin();
                // Advancing a set iterator is linear, so the walk stays within the first 64
                // entries. Half of the time the highest slot is taken instead, which also empties
                // words at the far end.
                std::advance(it, rng() % std::min<size_t>(reference.size(), 64));
                if (rng() % 2) it = std::prev(reference.end());
                base.Disable(static_cast<u32>(*it));
                // Both uses of *it come before the erase, which invalidates the iterator.
                vacant.insert(*it);
                reference.erase(it);
            }
            if (step % 997 == 0) {
                ASSERT_TRUE(LayersConsistent(base));
                ASSERT_EQ(Visit(base), std::vector<int>(reference.begin(), reference.end()));
            }
        }
        EXPECT_TRUE(LayersConsistent(base));
        EXPECT_EQ(Visit(base), std::vector<int>(reference.begin(), reference.end()));
    }
}

TEST(MaskedArray, FullArrayReturnsMinusOne) {
    LocalScope<1024> scope;
    MaskedArrayBase base(scope, 64);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(base.Enable(), i);
    EXPECT_EQ(base.Enable(), -1);
    test::ExpectAssertions expect;
    // Running full is a plain -1 from Enable, while Allocate reports it as well.
    EXPECT_EQ(base.Allocate(), -1);
    EXPECT_TRUE(expect.Saw("free < (int)size"));
}

TEST(MaskedArray, SparseIterationSkipsEmptyWords) {
    LocalScope<65536> scope;
    MaskedArrayBase base(scope, 65);
    for (int i = 0; i < 65; ++i) base.Enable();
    for (u32 i = 0; i < 64; ++i) base.Disable(i);
    EXPECT_EQ(Visit(base), std::vector<int>{64});
    // For 65 slots layer 0 takes words 0 and 1, so layer 1 is word 2. Slot 64 lives in word 1 and
    // sets bit 1.
    EXPECT_EQ(base.Masks()[2], 0b10u);  // layer 1: only the second word is in use

    MaskedArrayBase large(scope, 4097);
    for (int i = 0; i <= 4096; ++i) large.Enable();
    for (u32 i = 0; i < 4096; ++i) large.Disable(i);
    EXPECT_EQ(Visit(large), std::vector<int>{4096});
    EXPECT_TRUE(LayersConsistent(large));
}

TEST(MaskedArray, EnableOnlyReportsAddedAndRemovedBits) {
    LocalScope<1024> scope;
    MaskedArrayBase base(scope, 128);
    for (int i = 0; i < 6; ++i) base.Enable();
    for (u32 i : {0u, 1u, 2u, 4u}) base.Disable(i);  // 3 and 5 stay
    const u16 list[] = {3, 70};
    u64 added[2] = {}, removed[2] = {};
    // The set goes from {3, 5} to {3, 70}. Slot 3 is in both and appears in neither report, 5 is
    // bit 5 of removed[0], and 70 is bit 70 - 64 = 6 of added[1].
    base.EnableOnly(ArrayView<const u16>(list), ArrayView<u64>(added), ArrayView<u64>(removed));
    EXPECT_EQ(added[0], 0u);
    EXPECT_EQ(added[1], u64(1) << 6);
    EXPECT_EQ(removed[0], u64(1) << 5);
    EXPECT_EQ(removed[1], 0u);
    EXPECT_EQ(Visit(base), (std::vector<int>{3, 70}));
    EXPECT_TRUE(LayersConsistent(base));
}

// Lists come from streams: a refused list changes neither the masks nor the
// reports. Indices at or past the size inside the last word included.
TEST(MaskedArray, EnableOnlyRejectsBadListsWhole) {
    // {70, 3} goes back to a word already passed, and {3, 200} leaves an index that fits neither
    // of the two words.
    const struct {
        u32 capacity;
        std::vector<u16> list;
        const char* assertion;
    } cases[] = {
        {128, {70, 3}, "nextIndex >= m*64"}, {128, {3, 200}, "i == indices.Size()"}, {65, {3, 100}, "index < size"},
        {65, {3, 65}, "index < size"},       {65, {64, 127}, "index < size"},        {10, {10}, "index < size"},
        {10, {3, 63}, "index < size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capacity);
        LocalScope<1024> scope;
        MaskedArrayBase base(scope, c.capacity);
        base.Enable();
        // The reports start at 7 and slot 0 is enabled, so a stray write or a cleared mask would
        // show.
        u64 added[2] = {7, 7}, removed[2] = {7, 7};
        test::ExpectAssertions expect;
        base.EnableOnly(ArrayView<const u16>(c.list.data(), static_cast<u32>(c.list.size())), ArrayView<u64>(added),
                        ArrayView<u64>(removed));
        EXPECT_TRUE(expect.Saw(c.assertion)) << ::testing::PrintToString(expect.Expressions());
        EXPECT_EQ(Visit(base), std::vector<int>{0});
        EXPECT_TRUE(LayersConsistent(base));
        EXPECT_EQ(added[0], 7u);
        EXPECT_EQ(removed[0], 7u);
    }
}

TEST(MaskedArray, MisuseIsReportedAndChangesNothing) {
    LocalScope<1024> scope;
    MaskedArrayBase base(scope, 10);
    base.Enable();
    test::ExpectAssertions expect;
    base.Disable(10);
    EXPECT_TRUE(expect.Saw("index < size"));
    base.Disable(5);
    EXPECT_TRUE(expect.Saw("(masks[off] & (u64(1)<<bit)) != 0"));
    EXPECT_EQ(Visit(base), std::vector<int>{0});

    // An array of capacity 0 can be built: it is full from the start, and its iterator begins
    // ended, so Index and Advance on it are misuse.
    MaskedArrayBase empty(scope, 0);
    EXPECT_EQ(empty.Enable(), -1);
    empty.Disable(0);
    EXPECT_TRUE(expect.Saw("size"));
    MaskedArrayIteratorBase it(empty.Size(), empty.Masks());
    EXPECT_TRUE(it.Ended());
    EXPECT_EQ(it.Index(), -1);
    EXPECT_TRUE(expect.Saw("!m_ended && m_currentResult>=0"));
    it.Advance();
    EXPECT_TRUE(expect.Saw("!m_ended"));
}

TEST(MaskedArray, TypedArray) {
    LocalScope<4096> scope;
    MaskedArray<u32> array(scope, 100);
    for (int i = 0; i < 5; ++i) array[static_cast<u32>(array.Allocate())] = 10u * i;
    array.Release(1);
    std::vector<u32> values;
    for (u32& v : array) values.push_back(v);
    EXPECT_EQ(values, (std::vector<u32>{0, 20, 30, 40}));
    EXPECT_EQ(array.IndexOf(array[3]), 3);

    test::ExpectAssertions expect;
    array[100] = 1;
    EXPECT_TRUE(expect.Saw("i<base.Size()"));
    array.Release(1);
    EXPECT_TRUE(expect.Saw("base.Enabled(idx)"));
    array.Release(100);
    EXPECT_TRUE(expect.Saw("m_data.IndexIsValid(idx)"));
    // The value 0 is also in slot 0, so -1 shows that IndexOf goes by address and not by value.
    u32 outside = 0;
    EXPECT_EQ(array.IndexOf(outside), -1);
    EXPECT_EQ(array.Base().Enabled(4), true);
}

}  // namespace
}  // namespace tavik
