#include "tavik/core/hash_set.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "support.h"
#include "support/harness.h"

namespace tavik {
namespace test {
// A key that can hold an inserter inside its bucket's lock: while `hold` is
// set, the second comparison of key 107 with key 99 (the check an inserter
// makes after locking) waits.
struct GatedKey {
    u32 v;
    static inline std::atomic<bool> hold{false};
    static inline std::atomic<int> meetings{0};
};
}  // namespace test
template <>
struct HashSetKey<test::GatedKey> {
    static u32 Hash(test::GatedKey k) { return k.v % 4; }
    static bool Equal(test::GatedKey a, test::GatedKey b) {
        if (a.v == 99 && b.v == 107 && ++test::GatedKey::meetings == 2) {
            while (test::GatedKey::hold) std::this_thread::yield();
        }
        return a.v == b.v;
    }
};
}  // namespace tavik

namespace tavik::test {
namespace {

constexpr int kThreads = 4;

// Every thread inserts every shared key and some of its own, all at once.
TEST(HashSetConcurrent, EachKeyGetsOneNodeWhoeverInsertsIt) {
    Watchdog watchdog;
    constexpr u32 kShared = 3000, kOwn = 500;
    HeapScope scope;
    THashTableBase<u32, std::atomic<int>, 1> table;
    ASSERT_TRUE(table.Init(scope, kShared + kThreads * kOwn, 2000));

    std::vector<std::vector<s32>> indices(kThreads, std::vector<s32>(kShared));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ++ready;
            while (ready < kThreads) std::this_thread::yield();
            for (u32 i = 0; i < kShared; ++i) {
                // Different orders, so threads meet on the same buckets.
                const u32 k = t % 2 ? i : kShared - 1 - i;
                s32 index;
                if (table.Insert(k, index)) ++table.At(index);
                indices[t][k] = index;
                if (i % 6 == 0) {
                    s32 own;
                    EXPECT_TRUE(table.Insert(100000 + t * kOwn + i / 6, own));
                    EXPECT_EQ(table.Find(100000 + t * kOwn + i / 6), own);
                }
            }
        });
    }
    for (std::thread& th : threads) th.join();

    EXPECT_EQ(table.Count(), kShared + kThreads * kOwn);
    for (u32 k = 0; k < kShared; ++k) {
        const s32 index = table.Find(k);
        ASSERT_GE(index, 0) << k;
        EXPECT_EQ(table.At(index), 1) << "one inserter added " << k;
        for (int t = 0; t < kThreads; ++t) EXPECT_EQ(indices[t][k], index) << k;
    }
    u32 visited = 0;
    table.ForEach([&](u32, const std::atomic<int>&) { ++visited; });
    EXPECT_EQ(visited, kShared + kThreads * kOwn);
}

// More keys than nodes: exactly capacity insertions succeed, every one of
// them stays findable, and every refusal is logged.
TEST(HashSetConcurrent, FillingUpFromSeveralThreads) {
    Watchdog watchdog;
    constexpr u32 kCapacity = 1000, kPerThread = 400;
    HeapScope scope;
    THashSetBase<u32, 1> set;
    ASSERT_TRUE(set.Init(scope, kCapacity, 700));
    std::atomic<int> added{0}, refused{0};
    LogCapture log;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (u32 i = 0; i < kPerThread; ++i) {
                s32 index;
                if (set.Insert(t * kPerThread + i, index)) {
                    ++added;
                    EXPECT_EQ(set.Find(t * kPerThread + i), index);
                } else {
                    EXPECT_EQ(index, -1);
                    ++refused;
                }
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(added, static_cast<int>(kCapacity));
    EXPECT_EQ(refused, static_cast<int>(kThreads * kPerThread - kCapacity));
    EXPECT_EQ(log.Count("Hash table filled up!!!"), refused.load());
    u32 found = 0;
    for (u32 k = 0; k < kThreads * kPerThread; ++k) found += set.Find(k) >= 0;
    EXPECT_EQ(found, kCapacity);
}

// A walk that meets a bucket being inserted into waits for the insertion
// instead of skipping the bucket.
TEST(HashSetConcurrent, ForEachWaitsForALockedBucket) {
    Watchdog watchdog;
    HeapScope scope;
    THashTableBase<GatedKey, u32, 1> table;
    ASSERT_TRUE(table.Init(scope, 16, 4));
    s32 index;
    ASSERT_TRUE(table.Insert(GatedKey{99}, index));
    ASSERT_TRUE(table.Insert(GatedKey{1}, index));

    ASSERT_TRUE(table.Insert(GatedKey{103}, index));

    // The gate's counters outlive a run; a repeated run starts them again.
    GatedKey::meetings = 0;
    GatedKey::hold = true;
    std::thread inserter([&] {
        s32 i;
        EXPECT_TRUE(table.Insert(GatedKey{107}, i));
    });
    while (GatedKey::meetings < 2) std::this_thread::yield();
    std::atomic<bool> walked{false};
    std::vector<u32> seen;
    std::thread walker([&] {
        table.ForEach([&](GatedKey k, u32) { seen.push_back(k.v); });
        walked = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(walked) << "the walk passed a locked bucket";
    GatedKey::hold = false;
    inserter.join();
    walker.join();
    EXPECT_EQ(seen, (std::vector<u32>{1, 107, 103, 99}));
}

}  // namespace
}  // namespace tavik::test
