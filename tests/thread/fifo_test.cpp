/*
 * Tests the bounded queue first on one thread, for capacity, order and positions beyond 32 bits,
 * and then under several producers and consumers. Stress packs the producer and a running index
 * into each value, so the consumers can detect loss, repeats and reordering without sharing
 * anything but counters. The last test covers the opposite limit: a ring that is busy but never
 * full must not refuse a push.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support.h"
#include "tavik/core/thread/fifo_mpmc.h"

namespace tavik {
namespace {

using test::HeapScope;
using test::Watchdog;

TEST(FifoMpmc, HoldsOneElementLessThanItsCells) {
    for (u32 capacity : {1024u, 5u, 2u}) {
        HeapScope scope;
        FifoMpmc<u64> q(scope, capacity);
        EXPECT_EQ(q.Capacity(), capacity);
        EXPECT_TRUE(q.Empty());
        EXPECT_EQ(q.Peek(), nullptr);
        // Pushes capacity - 1 values, since one cell stays unused: five cells take 0 to 3, and two
        // cells take a single value.
        for (u64 i = 0; i + 1 < capacity; ++i) {
            u64* stored = q.TryPush(i);
            ASSERT_NE(stored, nullptr) << capacity << " cells, element " << i;
            EXPECT_EQ(*stored, i);
        }
        EXPECT_EQ(q.TryPush(999), nullptr) << capacity << " cells";
        ASSERT_NE(q.Peek(), nullptr);
        EXPECT_EQ(*q.Peek(), 0u);
        u64 out = 0;
        ASSERT_TRUE(q.TryPop(out));
        EXPECT_EQ(out, 0u);
        // Continues the sequence after 0 was popped, so the queue now holds 1 to capacity - 1 and
        // the loop below can check the order across the wrap.
        EXPECT_NE(q.TryPush(capacity - 1), nullptr) << "room again after one pop";
        EXPECT_EQ(q.TryPush(999), nullptr);
        for (u64 expected = 1; expected < capacity; ++expected) {
            ASSERT_TRUE(q.TryPop(out));
            EXPECT_EQ(out, expected);
        }
        EXPECT_FALSE(q.TryPop(out));
        EXPECT_TRUE(q.Empty());
    }
}

TEST(FifoMpmc, KeepsGoingPastTwoToThe32Positions) {
    // The old 32-bit sequence words stopped accepting pushes here.
    for (u64 start : {(1ull << 32) - 3, (1ull << 32) - 1024 * 3 + 7, (1ull << 34) - 1}) {
        HeapScope scope;
        FifoMpmc<u64> q(scope, 1024);
        // Starts the positions just short of a boundary so that the pushes cross it. From 2^32 -
        // 3065, for example, that happens in the fifth round of 700.
        q.dbg_SetPosition(start);
        u64 next = 0, expected = 0, out = 0;
        for (int round = 0; round < 20; ++round) {
            for (int i = 0; i < 700; ++i) ASSERT_NE(q.TryPush(next++), nullptr) << "start " << start;
            for (int i = 0; i < 700; ++i) {
                ASSERT_TRUE(q.TryPop(out));
                ASSERT_EQ(out, expected++);
            }
        }
        // Fills the ring from wherever the rounds left it, to show that the full capacity is still
        // there after the crossing.
        for (int i = 0; i < 1023; ++i) ASSERT_NE(q.TryPush(i), nullptr);
        EXPECT_EQ(q.TryPush(0), nullptr);
    }
}

struct StressCase {
    int producers;
    int consumers;
    u64 start;
};

// Every value comes out exactly once, and each consumer sees every producer's
// values in the order they were pushed.
void Stress(const StressCase& c) {
    constexpr u64 kPerProducer = 20000;
    // Bounds the failed tries of each thread, so that a lost value ends in a gaveUp count and not
    // in an endless loop.
    constexpr u64 kMaxRetries = 1ull << 28;
    HeapScope scope;
    FifoMpmc<u64> q(scope, 64);  // small, so it is full and empty often
    q.dbg_SetPosition(c.start);
    const u64 total = kPerProducer * static_cast<u64>(c.producers);
    std::vector<std::atomic<u8>> seen(total);
    std::atomic<u64> consumed{0};
    std::atomic<int> outOfOrder{0}, gaveUp{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < c.producers; ++p) {
        threads.emplace_back([&, p] {
            for (u64 i = 0; i < kPerProducer; ++i) {
                u64 tries = 0;
                // The shift binds tighter than the or, so the producer sits in the upper 32 bits
                // and the index in the lower ones. Producer 2 with index 5 is later counted in
                // seen[40005].
                while (!q.TryPush(static_cast<u64>(p) << 32 | i)) {
                    std::this_thread::yield();
                    if (++tries > kMaxRetries) {
                        ++gaveUp;
                        return;
                    }
                }
            }
        });
    }
    for (int k = 0; k < c.consumers; ++k) {
        threads.emplace_back([&] {
            // Kept by each consumer for itself, because order can be judged only among the values
            // one consumer took. Starting at -1 lets index 0 pass.
            std::vector<s64> last(static_cast<size_t>(c.producers), -1);
            u64 tries = 0;
            // An empty queue does not mean that the producers are done, so consumers stop on the
            // total count.
            while (consumed < total) {
                u64 v;
                if (!q.TryPop(v)) {
                    std::this_thread::yield();
                    if (++tries > kMaxRetries) {
                        ++gaveUp;
                        return;
                    }
                    continue;
                }
                const u64 p = v >> 32, i = v & 0xFFFFFFFF;
                // Checked before the value is used as an index, since a damaged one would reach
                // outside last and seen.
                if (p >= static_cast<u64>(c.producers) || i >= kPerProducer) {
                    ++outOfOrder;
                    continue;
                }
                if (static_cast<s64>(i) <= last[p]) ++outOfOrder;
                last[p] = static_cast<s64>(i);
                ++seen[p * kPerProducer + i];
                ++consumed;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(gaveUp, 0);
    EXPECT_EQ(outOfOrder, 0);
    u64 once = 0;
    for (auto& s : seen) once += s == 1;
    EXPECT_EQ(once, total) << c.producers << " producers, " << c.consumers << " consumers";
    EXPECT_TRUE(q.Empty());
}

TEST(FifoMpmc, ManyProducersAndConsumersGetEveryValueOnce) {
    Watchdog watchdog(240);
    const StressCase cases[] = {
        {1, 1, 0}, {4, 1, 0}, {1, 4, 0}, {4, 4, 0}, {3, 2, (1ull << 32) - 5000},
    };
    for (const StressCase& c : cases) Stress(c);
}

// Each thread pushes one value and takes one back, so the ring never holds
// more than one value per thread: a push must never see it full.
TEST(FifoMpmc, ABusyRingThatIsNeverFullAcceptsEveryPush) {
    Watchdog watchdog(240);
    constexpr u32 kThreads = 4;
    constexpr u32 kRounds = 200000;
    HeapScope scope;
    // Eight cells hold seven values, and four threads with at most one value each never reach
    // that.
    FifoMpmc<u64> q(scope, 8);
    std::atomic<u64> refused{0};
    std::vector<std::thread> threads;
    for (u32 t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            u64 value = 0;
            for (u32 i = 0; i < kRounds; ++i) {
                // A refused thread skips its pop as well: it added nothing, and would take a value
                // that another thread is waiting for.
                if (!q.TryPush(i)) {
                    refused.fetch_add(1);
                    continue;
                }
                while (!q.TryPop(value)) CpuPause();
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(refused.load(), 0u);
    EXPECT_TRUE(q.Empty());
}

}  // namespace
}  // namespace tavik
