#include "tavik/core/hash_set.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/harness.h"
#include "tavik/core/alloc/scope.h"

namespace tavik {
namespace test {
// A key whose bucket the test picks: its hash is its value.
struct Slot {
    u32 v;
};
}  // namespace test
template <>
struct HashSetKey<test::Slot> {
    static u32 Hash(test::Slot k) { return k.v; }
    static bool Equal(test::Slot a, test::Slot b) { return a.v == b.v; }
};
}  // namespace tavik

namespace tavik::test {
namespace {

struct StateDesc {
    u32 mode;
    u16 a, b;
};

TEST(HashSet, FillsToCapacityThenRefusesNewKeysAndKeepsFindingOldOnes) {
    LocalScope<16384> scope("hash");
    THashSetBase<u32, 1> set;
    ASSERT_TRUE(set.Init(scope, 8, 5));
    for (u32 k = 0; k < 8; ++k) {
        s32 index = -2;
        EXPECT_TRUE(set.Insert(k * 7, index));
        EXPECT_EQ(index, static_cast<s32>(k)) << "nodes are taken in order";
    }
    EXPECT_EQ(set.Count(), 8u);

    LogCapture log;
    s32 index = 5;
    EXPECT_FALSE(set.Insert(1000, index));
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(set.Insert(1001, index));
    EXPECT_EQ(log.Count("ERROR : THashSetBase : Hash table filled up!!!"), 2);
    EXPECT_EQ(set.Find(1000), -1);

    for (u32 k = 0; k < 8; ++k) {
        EXPECT_EQ(set.Find(k * 7), static_cast<s32>(k));
        EXPECT_FALSE(set.Insert(k * 7, index)) << "present keys still answer in a full table";
        EXPECT_EQ(index, static_cast<s32>(k));
    }
    // A refused insertion unlocked its bucket: the bucket still takes lookups
    // and further refusals without waiting.
    EXPECT_FALSE(set.Insert(1000, index));
    EXPECT_EQ(log.Count("Hash table filled up!!!"), 3);
}

TEST(HashSet, DuplicatesUseNoNode) {
    LocalScope<4096> scope("hash");
    THashSetBase<AssetName, 1> set;
    ASSERT_TRUE(set.Init(scope, 4, 3));
    s32 first, again;
    EXPECT_TRUE(set.Insert(AssetName("a.tex"), first));
    EXPECT_FALSE(set.Insert(AssetName("a.tex"), again));
    EXPECT_EQ(again, first);
    // The text is not the key: equal hashes are the same asset.
    EXPECT_FALSE(set.Insert(AssetName{Fnv32a("a.tex"), "a.tex"}, again));
    EXPECT_EQ(set.Count(), 1u);
    EXPECT_EQ(set.Find(AssetName("b.tex")), -1);
}

// One bucket: every key shares a chain, and the walk goes newest first.
TEST(HashSet, ForEachWalksBucketsInOrderNewestFirstWithinEach) {
    LocalScope<8192> scope("hash");
    THashTableBase<Slot, u32, 1> table;
    ASSERT_TRUE(table.Init(scope, 16, 4));
    const u32 keys[] = {1, 5, 2, 9, 13, 6, 4};  // buckets 1, 1, 2, 1, 1, 2, 0
    for (u32 k : keys) {
        s32 index;
        ASSERT_TRUE(table.Insert(Slot{k}, index));
        table.At(index) = k * 10;
    }
    for (s32 i = 0; i < 7; ++i) EXPECT_EQ(table.Find(Slot{keys[i]}), i);

    std::vector<u32> seen;
    table.ForEach([&](Slot key, u32 value) {
        EXPECT_EQ(value, key.v * 10);
        seen.push_back(key.v);
    });
    EXPECT_EQ(seen, (std::vector<u32>{4, 13, 9, 5, 1, 6, 2}));

    seen.clear();
    table.ForEachBreak([&](Slot key, u32, bool& stop) {
        seen.push_back(key.v);
        stop = key.v == 9;
    });
    EXPECT_EQ(seen, (std::vector<u32>{4, 13, 9}));
}

TEST(HashSet, ValuesStartZeroAndOutOfRangeAccessIsRefused) {
    LocalScope<4096> scope("hash");
    THashTableBase<void*, u64, 1> table;
    ASSERT_TRUE(table.Init(scope, 3, 2));
    int a, b;
    s32 ia, ib;
    ASSERT_TRUE(table.Insert(&a, ia));
    ASSERT_TRUE(table.Insert(&b, ib));
    EXPECT_EQ(table.At(ia), 0u);
    table.At(ib) = 77;
    EXPECT_EQ(table.At(table.Find(&b)), 77u);
    EXPECT_EQ(table.At(ia), 0u);

    ExpectAssertions expect;
    table.At(3) = 5;
    table.At(-1) = 6;
    EXPECT_EQ(expect.Count(), 2);
    EXPECT_TRUE(expect.Saw("i >= 0 && i<(int)capacity"));
    EXPECT_EQ(table.At(2), 0u);
}

// Plain records hash and compare over all of their bytes.
TEST(HashSet, RecordKeysCompareByBytes) {
    LocalScope<4096> scope("hash");
    THashSetBase<StateDesc, 1> set;
    ASSERT_TRUE(set.Init(scope, 4, 3));
    s32 i1, i2, i3;
    EXPECT_TRUE(set.Insert(StateDesc{1, 2, 3}, i1));
    EXPECT_TRUE(set.Insert(StateDesc{1, 3, 2}, i2));
    EXPECT_FALSE(set.Insert(StateDesc{1, 2, 3}, i3));
    EXPECT_EQ(i3, i1);
    EXPECT_EQ(set.Find(StateDesc{1, 3, 2}), i2);
}

// Links are 16 bits wide: the largest table is 32,768 nodes, whose last node
// links back across the whole table.
TEST(HashSet, CapacityIsBoundedByTheLinkWidth) {
    std::vector<u8> block(1 << 20);
    StackAlloc alloc(block.data(), block.size());
    Scope scope(alloc, "hash");
    THashSetBase<Slot, 1> set;
    {
        ExpectAssertions expect;
        EXPECT_FALSE(set.Init(scope, 32769, 100));
        EXPECT_FALSE(set.Init(scope, 16, 0));
        EXPECT_TRUE(expect.Saw("capacity <= 32768"));
        EXPECT_TRUE(expect.Saw("numBuckets != 0"));
        s32 index = 3;
        EXPECT_FALSE(set.Insert(Slot{1}, index));
        EXPECT_EQ(index, -1);
        EXPECT_EQ(set.Find(Slot{1}), -1);
    }
    // Keys k land in bucket k: only the first and the last node share bucket 0.
    ASSERT_TRUE(set.Init(scope, 32768, 32768));
    s32 index;
    ASSERT_TRUE(set.Insert(Slot{0}, index));
    EXPECT_EQ(index, 0);
    for (u32 k = 1; k < 32767; ++k) ASSERT_TRUE(set.Insert(Slot{k}, index));
    ASSERT_TRUE(set.Insert(Slot{32768}, index));
    EXPECT_EQ(index, 32767);
    EXPECT_EQ(set.Find(Slot{0}), 0) << "reached from the newest node, 32,767 nodes back";
    EXPECT_EQ(set.Find(Slot{32768}), 32767);
    EXPECT_EQ(set.Find(Slot{20000}), 20000);
    LogCapture log;
    EXPECT_FALSE(set.Insert(Slot{65536}, index));
    EXPECT_TRUE(log.Has("Hash table filled up!!!"));
}

}  // namespace
}  // namespace tavik::test
