/*
 * Checks the atomic integers, the futex lock and the counted global initializer, from their plain
 * results on one thread to their behaviour under contention. The contended cases start threads,
 * join them and only then compare totals, so a lost update or an overlap shows as a wrong number.
 * Misuse of the lock is expected to raise an assertion, which an object on the stack captures and
 * matches by its text.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <thread>
#include <vector>

#include "support.h"
#include "support/harness.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/core/thread/futex.h"

namespace tavik {
namespace {

using test::Watchdog;

TEST(Atomic, OperationsReturnWhatTheyPromise) {
    constinit static Atomic global{5};  // usable before main
    EXPECT_EQ(global, 5);
    Atomic a{1};
    EXPECT_EQ(++a, 2);
    EXPECT_EQ(--a, 1);
    a += 10;
    EXPECT_EQ(a, 11);
    // The new value comes first and the expected one second: with a at 11, (3, 4) compares against
    // 4 and stores nothing, while (3, 11) stores 3, which Swap then hands back.
    EXPECT_FALSE(a.SetIfEqual(3, 4));
    EXPECT_EQ(a, 11);
    EXPECT_TRUE(a.SetIfEqual(3, 11));
    EXPECT_EQ(a.Swap(9), 3);
    EXPECT_EQ(a, 9);

    Atomic64 b{1ll << 40};
    b += 1;
    b -= 2;
    EXPECT_EQ(b, (1ll << 40) - 1);
    EXPECT_TRUE(b.SetIfEqual(-1, (1ll << 40) - 1));
    EXPECT_EQ(b, -1);
}

TEST(Futex, TryLockOnAHeldFutexFailsAndUnlockOnAFreeOneIsReported) {
    Futex f;
    EXPECT_TRUE(f.TryLock());
    EXPECT_TRUE(f.dbg_IsLocked());
    EXPECT_FALSE(f.TryLock());
    EXPECT_TRUE(f.dbg_IsLocked());
    f.Unlock();
    EXPECT_FALSE(f.dbg_IsLocked());
    {
        test::ExpectAssertions expect;
        f.Unlock();
        EXPECT_TRUE(expect.Saw("value == 1"));
    }
    EXPECT_FALSE(f.dbg_IsLocked());
    EXPECT_TRUE(f.TryLock());
    f.Unlock();
}

TEST(Futex, DestroyedWhileHeldIsReported) {
    // Raw storage lets the test run the destructor by hand exactly once; an ordinary local would
    // be destroyed a second time at the end of the scope.
    alignas(Futex) unsigned char storage[sizeof(Futex)];
    Futex* f = new (storage) Futex;
    f->Lock();
    test::ExpectAssertions expect;
    f->~Futex();
    EXPECT_TRUE(expect.Saw("value==0"));
}

TEST(Futex, ExcludesEveryOtherThread) {
    Watchdog watchdog;
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    Futex lock;
    int counter = 0;  // plain on purpose: only the lock protects it
    int inside = 0;
    std::atomic<int> overlaps{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                FutexLock hold(lock);
                // The lock guards inside as well, so a holder that is alone reads 1 here; a second
                // thread in the section could make it 2.
                if (++inside != 1) ++overlaps;
                ++counter;
                --inside;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, kThreads * kRounds);
    EXPECT_EQ(overlaps, 0);
}

TEST(Futex, AnotherThreadMayReleaseIt) {
    Watchdog watchdog;
    Futex f;
    f.Lock();
    std::thread([&] { f.Unlock(); }).join();
    EXPECT_FALSE(f.dbg_IsLocked());
    EXPECT_TRUE(f.TryLock());
    f.Unlock();
}

struct Counted {
    static inline std::atomic<int> initialized{0};
    static inline std::atomic<int> shutDown{0};
    static inline std::atomic<bool> inInitialize{false};
    static void Initialize() {
        inInitialize = true;
        // The sleep keeps Initialize running long enough for the second holder to arrive in the
        // middle of it, which is the moment the test is about.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ++initialized;
        inInitialize = false;
    }
    static void Shutdown() { ++shutDown; }
};

TEST(GlobalInitializer, RacingHoldersInitializeOnceAndTheLastShutsDown) {
    Watchdog watchdog;
    using Init = GlobalInitializer<Counted>;
    // The counters outlive a run; a repeated run starts them again.
    Counted::initialized = 0;
    Counted::shutDown = 0;
    std::atomic<int> ready{0};
    std::atomic<int> returnedEarly{0};
    Init* holders[2] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            ++ready;
            while (ready < 2) std::this_thread::yield();
            holders[t] = new Init;
            // Nobody returns before Initialize has finished.
            if (Counted::initialized != 1 || Counted::inInitialize) ++returnedEarly;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(Counted::initialized, 1);
    EXPECT_EQ(returnedEarly, 0);
    EXPECT_EQ(Init::count, 2);

    delete holders[0];
    EXPECT_EQ(Counted::shutDown, 0);
    EXPECT_EQ(Init::count, 1);
    delete holders[1];
    EXPECT_EQ(Counted::shutDown, 1);
    EXPECT_EQ(Init::count, 0);

    // A later holder sets it up again.
    Init again;
    // The count had gone back to 0, so this holder is a first one again and raises the total from
    // 1 to 2.
    EXPECT_EQ(Counted::initialized, 2);
    EXPECT_EQ(Init::count, 1);
}

}  // namespace
}  // namespace tavik
