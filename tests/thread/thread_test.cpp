/*
 * Checks that a Thread runs its entry and is joined by its scope, that exit callbacks run in
 * order, and that a thread-local slot holds one value per thread. Results are read only after the
 * scope has closed or the std::thread has been joined. The callback tests share one mutex-guarded
 * list, which Record fills and TakeOrder empties, so each of them empties it first and compares it
 * with Range(n) at the end. Callbacks registered on the test's own thread are run by calling
 * RunThreadExitCallbacks; for other threads, the end of the thread runs them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "support.h"
#include "support/harness.h"
#include "tavik/core/thread/thread.h"

namespace tavik {
namespace {

using test::HeapScope;
using test::Watchdog;

struct EntryResult {
    void* arg = nullptr;
    u32 osId = 0;
    // Starts as a non-null dummy, so the null expected later proves that the entry stored it.
    internal::ThreadId* info = reinterpret_cast<internal::ThreadId*>(1);
    std::atomic<bool> ran{false};
};

TEST(Thread, StartsRunsAndJoinsWithItsScope) {
    Watchdog watchdog;
    EntryResult result;
    u32 id = 0;
    {
        HeapScope scope;
        Thread* t = scope.Get().New<Thread>(
            scope,
            [](void* arg, u32 osId) -> int {
                auto* r = static_cast<EntryResult*>(arg);
                r->arg = arg;
                r->osId = osId;
                r->info = GetCurrentThreadInfo();
                r->ran = true;
                return 7;
            },
            &result, "Worker");
        ASSERT_TRUE(t->Started());
        // Copied now because the Thread object goes away with the scope, while the comparison
        // comes after it.
        id = t->Id();
    }
    // The scope joined the thread: everything it wrote is visible.
    EXPECT_TRUE(result.ran);
    EXPECT_EQ(result.arg, &result);
    EXPECT_EQ(result.osId, id);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(result.info, nullptr) << "a plain Thread is not a pool worker";
    EXPECT_EQ(GetCurrentThreadInfo(), nullptr);
}

TEST(Thread, EntryThatReturnsAtOnceStillJoinsCleanly) {
    Watchdog watchdog;
    // The entry does nothing, so the join may meet a thread that has already ended; repeating it
    // gives both orders a chance.
    for (int i = 0; i < 20; ++i) {
        HeapScope scope;
        scope.Get().New<Thread>(
            scope, [](void*, u32) -> int { return 0; }, nullptr, "Quick");
    }
}

std::mutex g_orderMutex;
std::vector<int> g_order;

// The pointer carries a small integer in its own bits and is never dereferenced.
void Record(void* p) {
    std::lock_guard<std::mutex> lock(g_orderMutex);
    g_order.push_back(static_cast<int>(reinterpret_cast<intptr_t>(p)));
}

// The swap hands out the list and leaves it empty under a single lock.
std::vector<int> TakeOrder() {
    std::lock_guard<std::mutex> lock(g_orderMutex);
    std::vector<int> out;
    out.swap(g_order);
    return out;
}

std::vector<int> Range(int n) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(i);
    return v;
}

TEST(ThreadExitCallbacks, RunInRegistrationOrderAndSurviveGrowth) {
    Watchdog watchdog;
    // 16 fit the first array; the 17th doubles it.
    for (int count : {0, 1, 16, 17, 40}) {
        TakeOrder();
        {
            HeapScope scope;
            scope.Get().New<Thread>(
                scope,
                [](void* arg, u32) -> int {
                    const int n = static_cast<int>(reinterpret_cast<intptr_t>(arg));
                    for (int i = 0; i < n; ++i) RunOnThreadExit(&Record, reinterpret_cast<void*>(intptr_t(i)));
                    return 0;
                },
                reinterpret_cast<void*>(intptr_t(count)), "Callbacks");
        }
        EXPECT_EQ(TakeOrder(), Range(count)) << count << " callbacks";
    }
}

void RegisterAnother(void*) {
    Record(reinterpret_cast<void*>(intptr_t(1)));
    RunOnThreadExit(&Record, reinterpret_cast<void*>(intptr_t(2)));
}

TEST(ThreadExitCallbacks, CallbackRegisteredWhileRunningAlsoRuns) {
    TakeOrder();
    // The expected 0, 1, 2 come from three places: 0 is recorded here, 1 by RegisterAnother, and 2
    // by the callback it adds while the list is being run.
    Record(reinterpret_cast<void*>(intptr_t(0)));
    RunOnThreadExit(&RegisterAnother, nullptr);
    RunThreadExitCallbacks();
    EXPECT_EQ(TakeOrder(), Range(3));
    RunThreadExitCallbacks();
    EXPECT_TRUE(TakeOrder().empty()) << "the list is gone after running";
}

TEST(ThreadExitCallbacks, ThreadsTheEngineDidNotStartRunThemWhenTheyEnd) {
    Watchdog watchdog;
    TakeOrder();
    std::thread([] {
        for (int i = 0; i < 3; ++i) RunOnThreadExit(&Record, reinterpret_cast<void*>(intptr_t(i)));
    }).join();
    EXPECT_EQ(TakeOrder(), Range(3));
}

TEST(ThreadExitCallbacks, NullFunctionIsReportedAndNeverCalled) {
    TakeOrder();
    {
        test::ExpectAssertions expect;
        RunOnThreadExit(nullptr, nullptr);
        EXPECT_TRUE(expect.Saw("fn"));
    }
    // A valid callback after the rejected one shows that the list still works: only its 0 arrives,
    // which is Range(1).
    RunOnThreadExit(&Record, nullptr);
    RunThreadExitCallbacks();
    EXPECT_EQ(TakeOrder(), Range(1));
}

TEST(ThreadLocalSlot, EachThreadSeesItsOwnValue) {
    Watchdog watchdog;
    static ThreadLocalSlot<int> slot;
    int mine = 1, theirs = 2;
    slot = &mine;
    // Starts non-null, so the null check fails if the other thread sees this thread's value.
    int* seen = &mine;
    std::thread([&] {
        seen = slot;
        slot = &theirs;
    }).join();
    EXPECT_EQ(seen, nullptr);
    EXPECT_EQ(static_cast<int*>(slot), &mine);
    // The slot is static and would otherwise keep pointing at a local that is about to die.
    slot = nullptr;
}

}  // namespace
}  // namespace tavik
