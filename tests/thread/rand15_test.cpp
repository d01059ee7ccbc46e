#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "tavik/core/math/random.h"

namespace tavik {
namespace {

TEST(Rand15, FollowsTheRuntimeSequenceFromSeed) {
    // The C runtime's first draws after srand(1).
    SeedRand(1);
    const s32 expected[] = {41, 18467, 6334, 26500, 19169};
    for (s32 e : expected) EXPECT_EQ(Rand(), e);
    SeedRand(1);
    EXPECT_EQ(Rand(), 41);
}

TEST(Rand15, ThreadsShareOneSequenceWithoutRepeats) {
    // Every step is taken exactly once, so the union of all threads' draws is
    // the single-thread sequence.
    constexpr int kThreads = 4, kEach = 2000;
    SeedRand(7);
    std::vector<s32> serial;
    for (int i = 0; i < kThreads * kEach; ++i) serial.push_back(Rand());
    SeedRand(7);
    std::vector<std::vector<s32>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&drawn, t] {
            for (int i = 0; i < kEach; ++i) drawn[t].push_back(Rand());
        });
    }
    for (auto& th : threads) th.join();
    std::vector<s32> all;
    for (auto& d : drawn) all.insert(all.end(), d.begin(), d.end());
    std::sort(all.begin(), all.end());
    std::sort(serial.begin(), serial.end());
    EXPECT_EQ(all, serial);
    for (s32 v : all) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, LcgRandom::kMax);
    }
}

}  // namespace
}  // namespace tavik
