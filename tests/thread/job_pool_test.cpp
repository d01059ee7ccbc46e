/*
 * Exercises the job pool with single jobs, indexed job lists, full queues, sleeping workers and
 * the start and end of whole pools. Many cases build a worker record by hand and call RunJob on
 * the test thread, which makes the order of work predictable; the others start real workers and
 * wait for an atomic to reach a value. Work reports back through the data pointer it was pushed
 * with or through globals. The index functions count their runs, and the completion takes a
 * snapshot of that count, which shows whether it came after the last index.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support.h"
#include "support/harness.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/core/thread/job_pool.h"

namespace tavik {
namespace {

using test::FakeWorker;
using test::HeapScope;
using test::PoolSleepers;
using test::RunWithPool;
using test::Watchdog;

// Filled through a list's data pointer. ranAtCompletion starts at -1 so that a completion that
// never came differs from one that saw no runs.
struct ListRecord {
    std::atomic<int> ran{0};
    std::atomic<int> completions{0};
    internal::ThreadId* completedOn = nullptr;
    std::atomic<int> ranAtCompletion{-1};
};

void CountIndex(void* data, u32, internal::ThreadId*) { ++static_cast<ListRecord*>(data)->ran; }
void CountCompletion(void* data, internal::ThreadId* thread) {
    auto* r = static_cast<ListRecord*>(data);
    r->completedOn = thread;
    // The snapshot is taken inside the completion because the final count alone could not show an
    // index that ran after it.
    r->ranAtCompletion = r->ran.load();
    ++r->completions;
}

TEST(JobPool, JobListsWakeSleepingWorkersAndCompleteAsTheirSizeSays) {
    Watchdog watchdog;
    struct Case {
        const char* name;
        s32 numJobs;
        s32 poolSize;
        s32 sleeping;
        // The smallest of jobs, sleepers and pool size: 5 jobs with 3 asleep and a pool of 2 wake
        // 2, while 3 jobs with 4 asleep wake 3.
        int woken;
    };
    const Case cases[] = {
        {"3 jobs, 4 asleep", 3, 4, 4, 3},
        {"5 jobs, 3 asleep", 5, 4, 3, 3},
        {"1 job, 1 asleep", 1, 2, 1, 1},
        {"5 jobs, 3 asleep, a pool of 2", 5, 2, 3, 2},
        {"4 jobs, all busy", 4, 4, 0, 0},
    };
    for (const Case& c : cases) {
        HeapScope scope;
        JobPoolImpl pool(scope);
        internal::ThreadId worker = FakeWorker(&pool, 0, c.poolSize);
        ListRecord record;
        {
            PoolSleepers sleepers(pool, c.sleeping);
            pool.PushJob(JobPool::JobList{&CountIndex, &CountCompletion, &record, c.numJobs}, &worker);
            // This one call has to work through the whole list: the count must equal numJobs
            // afterwards, and the next RunJob must find nothing.
            EXPECT_TRUE(pool.RunJob(&worker));
            EXPECT_EQ(sleepers.Woken(), c.woken) << c.name;
        }
        // A release that no sleeper used would make a later wait return true. The loop goes one
        // index past the sleepers, so it also tests the case where nobody was asleep.
        for (s32 i = 0; i <= c.sleeping; ++i)
            EXPECT_FALSE(pool.WaitForWakeEvent(i)) << c.name << ": no release left for worker " << i;
        EXPECT_EQ(record.ran, c.numJobs) << c.name;
        EXPECT_EQ(record.completions, 1) << c.name;
        EXPECT_EQ(record.ranAtCompletion, c.numJobs) << c.name;
        EXPECT_EQ(record.completedOn, &worker);
        EXPECT_FALSE(pool.RunJob(&worker)) << "the list left the queue";
    }
}

TEST(JobPool, ASingleJobWakesOneSleepingWorker) {
    Watchdog watchdog;
    for (const s32 sleeping : {0, 1, 3}) {
        HeapScope scope;
        JobPoolImpl pool(scope);
        internal::ThreadId worker = FakeWorker(&pool, 0, 4);
        {
            PoolSleepers sleepers(pool, sleeping);
            pool.PushJob(JobPool::Job{[](void*, internal::ThreadId*) {}, nullptr});
            EXPECT_TRUE(pool.RunJob(&worker));
            EXPECT_EQ(sleepers.Woken(), sleeping ? 1 : 0) << sleeping << " asleep";
        }
        for (s32 i = 0; i <= sleeping; ++i) EXPECT_FALSE(pool.WaitForWakeEvent(i)) << sleeping << " asleep";
    }
}

// A worker that lies down while work is queued (a push that read the
// sleepers before it joined), or after an event fired that its wait had not
// seen yet (the waiter looked at its condition before), leaves at once
// rather than sleep through it.
TEST(JobPool, AWorkerLyingDownAfterWorkOrAnEventItMissedDoesNotSleep) {
    Watchdog watchdog(60);
    HeapScope scope;
    JobPoolImpl pool(scope);
    internal::ThreadId worker = FakeWorker(&pool, 0, 2);
    ListRecord record;
    pool.PushJob(JobPool::JobList{&CountIndex, &CountCompletion, &record, 2}, &worker);
    // False alone does not tell leaving at once from sleeping until the time ran out, so the limit
    // is far longer than the test may take and the watchdog catches a real sleep.
    EXPECT_FALSE(pool.WaitForWakeEvent(1, 600000)) << "it would sleep ten minutes";
    EXPECT_EQ(pool.SleepingWorkers(), 0);
    EXPECT_TRUE(pool.RunJob(&worker));
    EXPECT_EQ(record.completions, 1);

    // The count has to be read before the event fires. Handed to the wait below, this older value
    // is what shows that an event has gone by in the meantime.
    const int seen = pool.FiredWakeEvents();
    pool.FireWakeEvent(&worker);  // nobody asleep yet: nothing released
    EXPECT_FALSE(pool.WaitForWakeEvent(1, 600000, seen));
    EXPECT_EQ(pool.SleepingWorkers(), 0);
}

TEST(JobPool, EmptyJobListCompletesOnThePushingThread) {
    HeapScope scope;
    JobPoolImpl pool(scope);
    internal::ThreadId worker = FakeWorker(&pool, 0, 4);
    ListRecord record;
    // With no index to run, nobody would ever reach the completion through the queue, so the push
    // has to call it before it returns.
    pool.PushJob(JobPool::JobList{&CountIndex, &CountCompletion, &record, 0}, &worker);
    EXPECT_EQ(record.completions, 1);
    EXPECT_EQ(record.completedOn, &worker);
    EXPECT_FALSE(pool.RunJob(&worker)) << "nothing was queued";
    pool.PushJob(JobPool::JobList{&CountIndex, nullptr, &record, 0}, nullptr);  // no completion: nothing to do
}

TEST(JobPool, OversizedJobListIsReportedAndStillRuns) {
    HeapScope scope;
    JobPoolImpl pool(scope);
    internal::ThreadId worker = FakeWorker(&pool, 0, 1);
    ListRecord record;
    test::ExpectAssertions expect;
    // No RunJob call follows, so the counts below hold only if the push itself ran all the indices
    // on this thread before it returned.
    pool.PushJob(JobPool::JobList{&CountIndex, &CountCompletion, &record, JobPool::kMaxListJobs + 1}, &worker);
    EXPECT_TRUE(expect.Saw("o.numJobs > 0 && o.numJobs <= 0xFFFFF"));
    EXPECT_EQ(record.ran, JobPool::kMaxListJobs + 1);
    EXPECT_EQ(record.completions, 1);
}

// Single is pushed with null data, so its tallies are globals. They outlive a test, which is why
// the tests using them set the count to zero first.
std::atomic<int> g_singleRuns{0};
std::atomic<internal::ThreadId*> g_lastSingleThread{nullptr};
void Single(void*, internal::ThreadId* thread) {
    ++g_singleRuns;
    g_lastSingleThread = thread;
}

TEST(JobPool, FullJobQueueRunsTheJobOnThePusher) {
    HeapScope scope;
    JobPoolImpl pool(scope);
    g_singleRuns = 0;
    // The queue holds one entry fewer than it has cells. These pushes fill it to the last place,
    // and none of them may run a job yet.
    for (u32 i = 0; i + 1 < JobPoolImpl::kQueueCells; ++i) pool.PushJob(JobPool::Job{&Single, nullptr});
    EXPECT_EQ(g_singleRuns, 0);
    pool.PushJob(JobPool::Job{&Single, nullptr});
    // The job itself, then one queued job to make room.
    EXPECT_EQ(g_singleRuns, 2);
    EXPECT_EQ(g_lastSingleThread, nullptr) << "not a pool worker";
    internal::ThreadId worker = FakeWorker(&pool, 0, 1);
    while (pool.RunJob(&worker)) {
    }
    // Two jobs ran on the pusher and the queue was left with kQueueCells - 2, so draining it
    // brings the total to kQueueCells: nothing was lost or run twice.
    EXPECT_EQ(g_singleRuns, static_cast<int>(JobPoolImpl::kQueueCells));
}

// The refusing push runs nothing on the pusher: the job is left to its caller.
TEST(JobPool, FullJobQueueRefusesATriedPush) {
    HeapScope scope;
    JobPoolImpl pool(scope);
    g_singleRuns = 0;
    for (u32 i = 0; i + 1 < JobPoolImpl::kQueueCells; ++i)
        EXPECT_TRUE(pool.TryPushJob(JobPool::Job{&Single, nullptr}));
    EXPECT_FALSE(pool.TryPushJob(JobPool::Job{&Single, nullptr}));
    EXPECT_EQ(g_singleRuns, 0);
    internal::ThreadId worker = FakeWorker(&pool, 0, 1);
    while (pool.RunJob(&worker)) {
    }
    // The refused job is missing from the total, which shows that the failed push left no trace in
    // the queue. The push after the drain shows that refusal ends once there is room.
    EXPECT_EQ(g_singleRuns, static_cast<int>(JobPoolImpl::kQueueCells) - 1);
    EXPECT_TRUE(pool.TryPushJob(JobPool::Job{&Single, nullptr}));
    while (pool.RunJob(&worker)) {
    }
}

TEST(JobPool, FullListQueueSaysSoAndHelpsUntilThereIsRoom) {
    HeapScope scope;
    JobPoolImpl pool(scope);
    internal::ThreadId worker = FakeWorker(&pool, 0, 1);
    ListRecord record;
    for (u32 i = 0; i + 1 < JobPoolImpl::kQueueCells; ++i)
        pool.PushJob(JobPool::JobList{&CountIndex, &CountCompletion, &record, 1}, &worker);
    ::testing::internal::CaptureStdout();
    // Unlike a single job, the new list does not run on the pusher when the queue is full. The
    // pusher finishes the list at the head, which accounts for the one completion, and then queues
    // its own for the drain below.
    pool.PushJob(JobPool::JobList{&CountIndex, &CountCompletion, &record, 1}, &worker);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("job queue filled up!\n"), std::string::npos);
    EXPECT_EQ(record.completions, 1) << "the pusher finished the head list to make room";
    while (pool.RunJob(&worker)) {
    }
    EXPECT_EQ(record.completions, static_cast<int>(JobPoolImpl::kQueueCells));
}

TEST(JobPool, EveryIndexRunsOnceAndTheCompletionOnce) {
    Watchdog watchdog;
    for (s32 workers : {1, 2, 4}) {
        RunWithPool(workers, [workers](internal::ThreadId& thread) {
            constexpr s32 kJobs = 3000;
            struct Data {
                // These counters have no initializer of their own; the empty braces after data set
                // them to zero.
                std::atomic<int> hits[kJobs];
                std::atomic<int> completions{0};
                std::atomic<int> hitsAtCompletion{0};
                Atomic remaining{1};
            } data{};
            JobPool::JobList list;
            list.fn = [](void* d, u32 index, internal::ThreadId*) { ++static_cast<Data*>(d)->hits[index]; };
            list.completion = [](void* d, internal::ThreadId*) {
                auto* data = static_cast<Data*>(d);
                int sum = 0;
                for (auto& h : data->hits) sum += h;
                data->hitsAtCompletion = sum;
                ++data->completions;
                // This has to be the last access to data. The waiting thread may go on as soon as
                // it reads zero, and data lives on that thread's stack.
                --data->remaining;
            };
            list.data = &data;
            list.numJobs = kJobs;
            thread.pool->PushJob(list, &thread);
            // In a pool of one there is no other worker, so the list can finish only if this
            // thread runs it, either in the push or while it waits.
            BusyWaitUntilZero(data.remaining, 0, true, false);
            int once = 0;
            // Counting the entries that equal 1 catches a skipped index and a doubled one
            // together; in a plain sum the two would cancel out.
            for (auto& h : data.hits) once += h == 1;
            EXPECT_EQ(once, kJobs) << workers << " workers";
            EXPECT_EQ(data.completions, 1);
            EXPECT_EQ(data.hitsAtCompletion, kJobs);
        });
    }
}

TEST(JobPool, ASecondListWaitsUntilTheFirstHasFinished) {
    Watchdog watchdog;
    RunWithPool(4, [](internal::ThreadId& thread) {
        struct Data {
            Atomic firstFinished{0};
            std::atomic<int> early{0};
            std::atomic<int> secondRan{0};
            // One for each list. Both completions must have run before the wait ends, and data
            // stays alive until then.
            Atomic remaining{2};
        } data;
        // The first list's last indices are slow, so idle workers would
        // happily start the second one early.
        JobPool::JobList first{[](void* d, u32 index, internal::ThreadId*) {
                                   if (index >= 8) std::this_thread::sleep_for(std::chrono::microseconds(500));
                                   // Counted after the sleep, so an index still sleeping is
                                   // missing from the 12. A second-list job that reads less than
                                   // 12 here has started early.
                                   ++static_cast<Data*>(d)->firstFinished;
                               },
                               [](void* d, internal::ThreadId*) { --static_cast<Data*>(d)->remaining; }, &data, 12};
        JobPool::JobList second{[](void* d, u32, internal::ThreadId*) {
                                    auto* data = static_cast<Data*>(d);
                                    if (data->firstFinished != 12) ++data->early;
                                    ++data->secondRan;
                                },
                                [](void* d, internal::ThreadId*) { --static_cast<Data*>(d)->remaining; }, &data, 12};
        thread.pool->PushJob(first, &thread);
        thread.pool->PushJob(second, &thread);
        BusyWaitUntilZero(data.remaining, 0, true, false);
        EXPECT_EQ(data.early, 0);
        EXPECT_EQ(data.secondRan, 12);
    });
}

TEST(JobPool, WorkerRecordsDescribeTheirPool) {
    Watchdog watchdog;
    HeapScope scope;
    struct Seen {
        std::atomic<int> bad{0};
        std::atomic<u32> masks{0};
        std::atomic<int> poolId{-1};
    } seen;
    const int result = RunMainPool(
        scope,
        [](void* user, internal::ThreadId& t, u32 osId) -> int {
            auto* seen = static_cast<Seen*>(user);
            if (GetCurrentThreadInfo() != &t || t.mask != 1u << t.index || t.poolSize != 3 || t.poolMask != 7u ||
                t.pool == nullptr || t.poolId != t.pool->Id() || (t.index == 0) != (osId == 0))
                ++seen->bad;
            // Set after the record was checked. Once worker 0 reads 7, which is 1 | 2 | 4, the
            // three verdicts are already in bad, so the test can read it without waiting for the
            // other workers to end.
            seen->masks |= t.mask;
            if (t.index != 0) {
                // Workers 1 and 2 stay until the exit flag is set, which happens when a worker
                // ends. Worker 0 ends first, after it has seen all the masks, and its 42 is the
                // result of the pool.
                t.exit->WaitUntilSet(false);
                return 0;
            }
            seen->poolId = t.poolId;
            while (seen->masks != 7u) std::this_thread::yield();
            return 42;
        },
        &seen, 3);
    EXPECT_EQ(result, 42);
    EXPECT_EQ(seen.bad, 0);
    EXPECT_EQ(GetCurrentThreadInfo(), nullptr) << "the record goes with the worker";

    // Pools are numbered in creation order.
    HeapScope later;
    auto idle = [](void*, internal::ThreadId&, u32) -> int { return 0; };
    JobPoolImpl* a = CreateBackgroundPool(later, idle, nullptr, 1);
    JobPoolImpl* b = CreateBackgroundPool(later, idle, nullptr, 1);
    EXPECT_GT(a->Id(), seen.poolId);
    EXPECT_EQ(b->Id(), a->Id() + 1);
}

TEST(JobPool, MainPoolOfOneRunsOnTheCallingThread) {
    HeapScope scope;
    // A default-constructed id belongs to no thread, so the comparison below also fails if the
    // function was never called.
    std::thread::id ranOn;
    RunMainPool(
        scope,
        [](void* user, internal::ThreadId& t, u32) -> int {
            *static_cast<std::thread::id*>(user) = std::this_thread::get_id();
            EXPECT_EQ(t.poolSize, 1);
            return 0;
        },
        &ranOn, 1);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(JobPool, BackgroundPoolRunsJobsPushedFromOutside) {
    Watchdog watchdog;
    HeapScope scope;
    // The lambdas below capture nothing, so they reach these through static storage. Statics keep
    // their values across repeated runs, hence the assignments, which must come before the pool
    // starts because its workers read stop at once.
    static Atomic stop{0};
    static Atomic remaining{0};
    stop = 0;
    remaining = 200;
    JobPoolImpl* pool = CreateBackgroundPool(
        scope,
        [](void*, internal::ThreadId& t, u32) -> int {
            // The worker function never calls RunJob. The queued jobs are run from inside this
            // wait, which knows the worker's record and can pass it on, so the jobs see a thread
            // that is not null.
            BusyWait<1> wait(&t);
            while (stop == 0) wait.Wait(1);
            return 0;
        },
        nullptr, 3);
    for (int i = 0; i < 200; ++i)
        pool->PushJob(JobPool::Job{[](void*, internal::ThreadId* t) {
                                       EXPECT_NE(t, nullptr);
                                       --remaining;
                                   },
                                   nullptr});
    BusyWaitUntilZero(remaining, 0, false, false);
    EXPECT_EQ(remaining, 0);
    // The workers loop until they see this, so it has to be set before the test returns and scope
    // is unwound.
    stop = 1;
}

TEST(JobPool, AWorkerEndedByAnExceptionStillSetsTheExitFlag) {
    Watchdog watchdog;
    HeapScope scope;
    RunMainPool(
        scope,
        [](void*, internal::ThreadId& t, u32) -> int {
            if (t.index == 1) throw std::runtime_error("worker failed");
            // Worker 0 has nothing else to wake it. If the throw in worker 1 left the flag unset,
            // this wait would not end and the watchdog would step in, so returning at all is the
            // result being tested.
            t.exit->WaitUntilSet(false);
            return 0;
        },
        nullptr, 2);
}

TEST(JobPool, PoolsAreCappedAt30Workers) {
    HeapScope scope;
    test::ExpectAssertions expect;
    static std::atomic<int> maxSize{0};
    RunMainPool(
        scope,
        [](void*, internal::ThreadId& t, u32) -> int {
            // Despite the name this keeps the last value stored, not the largest. That is enough,
            // since the workers of one pool report the same size.
            maxSize = t.poolSize;
            return 0;
        },
        nullptr, 32);
    EXPECT_TRUE(expect.Saw("count <= kMaxPoolWorkers"));
    EXPECT_EQ(maxSize, kMaxPoolWorkers);
}

}  // namespace
}  // namespace tavik
