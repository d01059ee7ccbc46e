// The API object's shared part: the callback queue that Poll runs and the
// board records whose addresses are handles.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tarvel-api/api/tarvel_api_impl.h"
#include "tarvel/bare_api.h"
#include "tavik/core/heap_object.h"
#include "thread/support.h"

namespace tavik {
namespace {

TEST(TarvelApiImpl, StartsEmpty) {
    test::BareTarvelApi impl;
    EXPECT_EQ(impl.State(), -1);
    EXPECT_EQ(impl.GetInventory().updateTime, 0u);
    EXPECT_TRUE(impl.GetInventory().address.IsNull());
    EXPECT_TRUE(impl.GetInventory().items.empty());
    EXPECT_EQ(impl.GetInventoryMeta().fetchTime, 0u);
    EXPECT_TRUE(impl.ApplicationId().empty());
    EXPECT_EQ(impl.GetRootDirectory(), nullptr);
    EXPECT_EQ(impl.GetKnownUser(), nullptr);
}

TEST(TarvelApiImpl, PollRunsCallbacksQueuedOnAnotherThreadInOrder) {
    test::Watchdog watchdog;
    test::BareTarvelApi impl;
    std::vector<int> ran;
    EXPECT_EQ(impl.Poll(), 0);
    std::thread([&] {
        for (int i = 0; i < 3; ++i) impl.QueueCallback([&ran, i] { ran.push_back(i); });
    }).join();
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(impl.Poll(), 3);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(impl.Poll(), 0);
    EXPECT_EQ(ran.size(), 3u);
}

TEST(TarvelApiImpl, DestructionRunsNoQueuedCallback) {
    int ran = 0;
    auto* impl = HeapNew<test::BareTarvelApi>();
    impl->QueueCallback([&ran] { ++ran; });
    impl->QueueCallback([&ran] { ++ran; });
    HeapDelete(impl);
    EXPECT_EQ(ran, 0);
}

// Callbacks run with no lock held: a producer queues while one runs, and a
// callback may poll again; what either queued runs in a later Poll.
TEST(TarvelApiImpl, CallbacksRunOutsideTheQueueLock) {
    test::Watchdog watchdog;
    test::BareTarvelApi impl;
    std::atomic<bool> running{false};
    std::atomic<bool> queued{false};
    bool queuedDuringCallback = false;
    s32 nestedPoll = -1;
    std::thread producer;
    impl.QueueCallback([&] {
        running = true;
        for (int i = 0; i < 5000 && !queued; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        queuedDuringCallback = queued;
        nestedPoll = impl.Poll();
    });
    producer = std::thread([&] {
        while (!running) std::this_thread::yield();
        impl.QueueCallback([] {});
        queued = true;
    });
    EXPECT_EQ(impl.Poll(), 1);
    producer.join();
    EXPECT_TRUE(queuedDuringCallback);
    EXPECT_EQ(nestedPoll, 1) << "the producer's callback, run by the nested poll";
    EXPECT_EQ(impl.Poll(), 0);
}

// A callback whose request ran inline on the polling thread queues its own
// completion: it waits for the next Poll.
TEST(TarvelApiImpl, ACallbackQueuedByACallbackRunsInTheNextPoll) {
    test::Watchdog watchdog;
    test::BareTarvelApi impl;
    std::vector<int> ran;
    impl.QueueCallback([&] {
        ran.push_back(1);
        impl.QueueCallback([&] { ran.push_back(2); });
    });
    EXPECT_EQ(impl.Poll(), 1);
    EXPECT_EQ(ran, std::vector<int>{1});
    EXPECT_EQ(impl.Poll(), 1);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(impl.Poll(), 0);
}

TEST(TarvelApiImpl, BoardHandlesAreStablePerExactName) {
    test::BareTarvelApi impl;
    TarvelApiLeaderboard first = impl.FindLeaderboard("a");
    EXPECT_EQ(impl.FindLeaderboard("a"), first);
    EXPECT_NE(impl.FindLeaderboard("A"), first);
    for (int i = 0; i < 64; ++i) impl.FindLeaderboard(("board" + std::to_string(i)).c_str());
    EXPECT_EQ(impl.FindLeaderboard("a"), first);
    const auto& record = *static_cast<TarvelApiImpl::Leaderboard*>(first);
    EXPECT_EQ(record.name, rde::string("a"));
    EXPECT_TRUE(record.id.empty());
    EXPECT_EQ(record.failures, 0u);
    EXPECT_FALSE(record.lock.dbg_IsLocked());
}

}  // namespace
}  // namespace tavik
