/*
 * Checks which back-off step BusyWait takes at each call and that waiting threads run queued pool
 * jobs in its place. The recorder swaps the real pause, yield and sleep operations for ones that
 * append a letter, so a whole wait can be compared as a string without taking real time. The
 * remaining tests use real threads, the profiler or a running pool to show that the waits end when
 * the value changes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "support.h"
#include "support/profile_trace.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/core/thread/job_pool.h"

namespace tavik {
namespace {

using test::HeapScope;
using test::Watchdog;

// Records the ladder's rungs: p pause, y yield, 0/1 alertable sleep of that
// many ms, w the pool's wake-event wait.
class LadderRecorder {
public:
    // The operations are plain function pointers, so the lambdas capture nothing and reach the
    // string through the user pointer. The table is installed globally, which is why the previous
    // one is kept and put back by the destructor.
    LadderRecorder() {
        m_ops.pause = [](void* u) { static_cast<std::string*>(u)->push_back('p'); };
        m_ops.yield = [](void* u) { static_cast<std::string*>(u)->push_back('y'); };
        m_ops.sleepAlertable = [](void* u, u32 ms) { static_cast<std::string*>(u)->push_back(ms ? '1' : '0'); };
        m_ops.waitForWakeEvent = [](void* u, JobPoolImpl*) { static_cast<std::string*>(u)->push_back('w'); };
        m_ops.user = &m_steps;
        m_previous = internal::SetBusyWaitOpsForTest(&m_ops);
    }
    ~LadderRecorder() { internal::SetBusyWaitOpsForTest(m_previous); }
    // Swapping empties the record, so each call returns just the steps taken since the last one.
    std::string Take() {
        std::string s;
        s.swap(m_steps);
        return s;
    }

private:
    internal::BusyWaitOps m_ops{};
    const internal::BusyWaitOps* m_previous = nullptr;
    std::string m_steps;
};

// Calls Wait n times and returns the steps recorded. The string is shorter than n when some calls
// ran jobs in place of a step.
template <int W>
std::string Steps(BusyWait<W>& wait, LadderRecorder& rec, int n, u32 limit) {
    for (int i = 0; i < n; ++i) wait.Wait(limit);
    return rec.Take();
}

TEST(BusyWait, ClimbsTheLadderInItsOrder) {
    LadderRecorder rec;
    struct Case {
        const char* name;
        int willFire;
        u32 limit;
        const char* expected;
    };
    // With limit 2, two pauses lead to a yield, and after two yields the next pair of pauses leads
    // to a sleep: ppy ppy pp0. The following round ends in a 1 ms sleep, and then the ladder
    // starts over. BusyWait<1> waits for the wake event where BusyWait<0> sleeps 1 ms.
    const Case cases[] = {
        {"BusyWait<0>, limit 2", 0, 2, "ppyppypp0ppyppypp1ppy"},
        {"BusyWait<0>, limit 1", 0, 1, "pyp0pyp1pyp0"},
        {"BusyWait<1>, default limit 1", 1, 0, "pyp0pypwpyp0pypw"},
        {"BusyWait<1>, limit 2", 1, 2, "ppyppypp0ppyppyppw"},
    };
    HeapScope scope;
    JobPoolImpl pool(scope);
    internal::ThreadId worker = test::FakeWorker(&pool, 0, 1);
    for (const Case& c : cases) {
        // The pool has no jobs here, so each call records exactly one letter and the expected
        // length is the number of calls.
        const int n = static_cast<int>(std::string(c.expected).size());
        // The template argument must be a compile-time constant, so the two kinds need separate
        // branches.
        if (c.willFire) {
            BusyWait<1> wait(&worker);
            EXPECT_EQ(Steps(wait, rec, n, c.limit), c.expected) << c.name;
        } else {
            BusyWait<0> wait(nullptr);
            EXPECT_EQ(Steps(wait, rec, n, c.limit), c.expected) << c.name;
        }
    }
}

TEST(BusyWait, DefaultLadderYieldsAt151AndSleepsAfter150Yields) {
    LadderRecorder rec;
    BusyWait<0> wait(nullptr);
    // Two full rounds of 151 * 151 = 22801 steps, which makes the second sleep the very last step
    // recorded.
    const std::string steps = Steps(wait, rec, 2 * 151 * 151, 0);
    EXPECT_EQ(steps.find_first_not_of('p'), 150u) << "the 151st step yields";
    EXPECT_EQ(steps[150], 'y');
    const size_t firstSleep = steps.find_first_of("01");
    // 150 groups of 150 pauses and a yield take 22650 steps, then 150 more pauses put the sleep at
    // index 22800.
    EXPECT_EQ(firstSleep, 151u * 151u - 1);
    EXPECT_EQ(steps[firstSleep], '0');
    const size_t secondSleep = steps.find_first_of("01", firstSleep + 1);
    EXPECT_EQ(secondSleep - firstSleep, 151u * 151u);
    EXPECT_EQ(steps[secondSleep], '1');
    EXPECT_EQ(std::count(steps.begin(), steps.begin() + firstSleep, 'y'), 150);
}

// Global because the job function has no other way to reach it; Queue resets it, so counts start
// from zero for each batch.
std::atomic<int> g_jobsRun{0};
void CountJob(void*, internal::ThreadId*) { ++g_jobsRun; }

// A pool without threads whose jobs only the test's own waits run.
class BusyWaitJobs : public ::testing::Test {
protected:
    void Queue(int n) {
        g_jobsRun = 0;
        for (int i = 0; i < n; ++i) pool.PushJob(JobPool::Job{&CountJob, nullptr});
    }
    LadderRecorder rec;
    // The pool is built from scope and the worker record from the pool, so these three members
    // must keep this order.
    HeapScope scope;
    JobPoolImpl pool{scope};
    internal::ThreadId worker = test::FakeWorker(&pool, 0, 1);
};

TEST_F(BusyWaitJobs, RunAJobInsteadOfEachRung) {
    Queue(3);
    BusyWait<0> wait(&worker);
    // Each call finds a job, runs it and returns without taking a step, so nothing is recorded.
    EXPECT_EQ(Steps(wait, rec, 3, 2), "");
    EXPECT_EQ(g_jobsRun, 3);
    // The jobs left the counters alone: the ladder starts from its bottom.
    EXPECT_EQ(Steps(wait, rec, 3, 2), "ppy");

    BusyWait<0> noJobs(nullptr);
    Queue(1);
    EXPECT_EQ(Steps(noJobs, rec, 1, 2), "p") << "a wait without a record runs no jobs";
    EXPECT_EQ(g_jobsRun, 0);
    // Runs the job that the wait without a record left in the queue.
    while (pool.RunJob(&worker)) {
    }
}

TEST_F(BusyWaitJobs, WillFireWakeEventRunsFiveJobsPerStep) {
    Queue(7);
    BusyWait<1> wait(&worker);
    wait.Wait(0);
    // Seven jobs split into five and two. The second call is short of five but has still done
    // work, so it records no step; only the third, with an empty queue, pauses.
    EXPECT_EQ(g_jobsRun, 5);
    wait.Wait(0);
    EXPECT_EQ(g_jobsRun, 7);
    EXPECT_EQ(rec.Take(), "");
    wait.Wait(0);
    EXPECT_EQ(rec.Take(), "p");
}

TEST(BusyWait, WaitsEndWhenAnotherThreadChangesTheValue) {
    Watchdog watchdog;
    Atomic flag{0};
    Atomic busy{3};
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        flag = 1;
        // The countdown begins after the flag is set, so the second wait normally starts while
        // busy is still above zero.
        for (int i = 0; i < 3; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            --busy;
        }
    });
    flag.WaitUntilSet(false);
    EXPECT_EQ(flag, 1);
    BusyWaitUntilZero(busy, 5, false, false);
    EXPECT_EQ(busy, 0);
    setter.join();
}

// The third pause of the ladder sets the flag the wait is on.
struct SetOnThirdPause {
    Atomic* flag;
    int pauses = 0;
};

TEST(BusyWait, WaitUntilSetReturnsTheValueAndOpensItsZoneOnlyWhenItWaits) {
    Watchdog watchdog;
    test::TraceFolder folder("wait_until_set");
    test::ProfilerSetup profiler;
    ASSERT_TRUE(ProfileBegin());

    // Negative on purpose: a value other than zero counts as set and is returned unchanged.
    Atomic set{-7};
    {
        // The inner block ends the recorder's life, restoring the previous operations before the
        // next part installs its own.
        LadderRecorder rec;
        EXPECT_EQ(set.WaitUntilSet(false), -7);
        EXPECT_EQ(rec.Take(), "") << "no back-off step";
    }
    EXPECT_TRUE(Profiler::m_events->Empty()) << "no zone for a value already set";

    Atomic later{0};
    SetOnThirdPause setter{&later};
    // Only pause is filled in, so the wait must end before it climbs to any other rung. The third
    // pause stores 5, and the wait returns it.
    internal::BusyWaitOps ops{};
    ops.pause = [](void* u) {
        auto* s = static_cast<SetOnThirdPause*>(u);
        if (++s->pauses == 3) *s->flag = 5;
    };
    ops.user = &setter;
    const internal::BusyWaitOps* previous = internal::SetBusyWaitOpsForTest(&ops);
    EXPECT_EQ(later.WaitUntilSet(false), 5);
    internal::SetBusyWaitOpsForTest(previous);
    EXPECT_EQ(setter.pauses, 3);
    EXPECT_FALSE(Profiler::m_events->Empty()) << "the wait opened its zone";
    ProfileEnd(profiler.Get());

    const test::Trace trace = test::ReadTrace();
    ASSERT_TRUE(trace.valid) << trace.error;
    const auto tracks = trace.Tracks();
    ASSERT_EQ(tracks.size(), 1u);
    // One begin and end pair for the whole test: the first wait, which found its value already
    // set, added nothing.
    EXPECT_EQ(tracks.begin()->second, (std::vector<std::string>{"B Yield", "E Yield"}));
}

TEST(BusyWait, WaitUntilZeroOnAWorkerRunsThePoolsJobs) {
    Watchdog watchdog;
    test::RunWithPool(2, [](internal::ThreadId& thread) {
        // Static so that the job lambda can use it without a capture, which it needs to convert to
        // a function pointer. The count is assigned separately because a static is initialised
        // just once.
        static Atomic remaining{0};
        remaining = 50;
        for (int i = 0; i < 50; ++i)
            thread.pool->PushJob(JobPool::Job{[](void*, internal::ThreadId*) { --remaining; }, nullptr});
        BusyWaitUntilZero(remaining, 0, true, true);
        EXPECT_EQ(remaining, 0);
    });
}

}  // namespace
}  // namespace tavik
