/*
 * Checks the sections that share work out among pool workers: how a worker enters and leaves one,
 * what the done word holds in between, how a wait ends, and how Shared values build on all this.
 * With the FakePool fixture the test thread plays one worker after another through AsWorker, so
 * the state can be looked at between any two steps. Later tests run pools of 1, 2 and 4 workers
 * and check totals once the pool has returned. Wrong use is expected to be reported through
 * assertions, which ExpectAssertions collects, and in some cases to throw.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "remotery/remotery.h"
#include "support/harness.h"
#include "task_support.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/shared.h"
#include "tavik/core/thread/task_section.h"

namespace tavik {
namespace {

using test::AsWorker;
using test::FakeWorker;
using test::HeapScope;
using test::PoolSleepers;
using test::RunOnEveryWorker;
using test::Watchdog;

int DoneWord(const TaskSection& s) { return s.workersDone; }

// Four workers of a pool without threads, played one after the other by the
// test thread.
class FakePool : public ::testing::Test {
protected:
    static constexpr s32 kWorkers = 4;
    internal::ThreadId& Worker(s32 i) { return workers[i]; }

    // The order of these members matters: pool is built on scope, and the worker records take the
    // addresses of pool and exit. All four records point to the same exit, so setting it once
    // tells every worker that the pool is ending.
    HeapScope scope;
    JobPoolImpl pool{scope};
    Atomic exit{0};
    internal::ThreadId workers[kWorkers] = {
        FakeWorker(&pool, 0, kWorkers, &exit), FakeWorker(&pool, 1, kWorkers, &exit),
        FakeWorker(&pool, 2, kWorkers, &exit), FakeWorker(&pool, 3, kWorkers, &exit)};
};

// A worker's rank is the number of set bits below its own. In 1010 worker 3 has one such bit, that
// of worker 1, and gets rank 1; workers 0 and 2 aren't in the mask and get -1. Those left out
// still learn the number of workers taking part.
TEST_F(FakePool, WorkersLearnTheirRankInTheSection) {
    struct Case {
        const char* name;
        u32 mask;
        bool isMask;
        s32 numWorkers;
        s32 ranks[kWorkers];
    };
    const Case cases[] = {
        {"counting 1010", 0b1010, false, 2, {-1, 0, -1, 1}},  {"counting 1111", 0b1111, false, 4, {0, 1, 2, 3}},
        {"counting 0001", 0b0001, false, 1, {0, -1, -1, -1}}, {"mask 0110", 0b0110, true, 2, {-1, 0, 1, -1}},
        {"mask 1000", 0b1000, true, 1, {-1, -1, -1, 0}},
    };
    for (const Case& c : cases) {
        TaskSection section(c.mask, false, c.isMask);
        for (s32 w = 0; w < kWorkers; ++w) {
            AsWorker as(Worker(w));
            TaskDistribution d;
            if (c.isMask) {
                d = internal::EnterTaskSectionMask(section, Worker(w));
            } else {
                bool entered = false;
                d = internal::EnterTaskSection(section, Worker(w), entered);
                EXPECT_EQ(entered, c.ranks[w] >= 0) << c.name << " worker " << w;
            }
            EXPECT_EQ(d.thisWorker, c.ranks[w]) << c.name << " worker " << w;
            EXPECT_EQ(d.numWorkers, c.numWorkers) << c.name;
            EXPECT_EQ(d.threadIndex, w);
            EXPECT_EQ(d.poolSize, kWorkers);
        }
    }
}

TEST_F(FakePool, OnlyTheLastWorkerToLeaveFinishesTheSectionAndWakesThePool) {
    TaskSection section(0b1010, false, false);
    TaskDistribution work[kWorkers];
    for (s32 w : {1, 3}) {
        AsWorker as(Worker(w));
        bool entered = false;
        work[w] = internal::EnterTaskSection(section, Worker(w), entered);
        ASSERT_TRUE(entered);
    }
    // Started after both workers have entered, so the wakes counted come from the exits alone.
    PoolSleepers sleepers(pool, kWorkers - 1);
    AsWorker as1(Worker(1));
    internal::ExitTaskSection(section, work[1], Worker(1));
    EXPECT_FALSE(internal::IsTaskSectionDone(section));
    EXPECT_EQ(sleepers.Woken(), 0) << "the first to leave wakes nobody";
    {
        AsWorker as3(Worker(3));
        internal::ExitTaskSection(section, work[3], Worker(3));
    }
    EXPECT_TRUE(internal::IsTaskSectionDone(section));
    // The done word of a counting section collects the mask bits of the workers that left, not
    // their number: 0010 after worker 1, then 1010 after worker 3. That equals the section's own
    // mask, which makes it done.
    EXPECT_EQ(static_cast<int>(section.workersDone), 0b1010);
    EXPECT_EQ(sleepers.Woken(), kWorkers - 1) << "the last one wakes every sleeping worker";
}

TEST_F(FakePool, EnteringTwiceBeforeAResetIsReported) {
    TaskSection section(0b0001, false, false);
    AsWorker as(Worker(0));
    // Takes the section's only worker through once, which sets its done bit. Entering again then
    // clashes with that bit.
    tqTASK_BEGIN(, section, Worker(0))
    tqTASK_END
    test::ExpectAssertions expect;
    bool entered = false;
    internal::EnterTaskSection(section, Worker(0), entered);
    EXPECT_TRUE(expect.Saw("0 == (thread.mask & task.workersDone)"));
    EXPECT_TRUE(entered) << "it still runs; the report is the point";
    internal::ResetTaskSection(section);
    EXPECT_EQ(static_cast<int>(section.workersDone), 0);
}

TEST_F(FakePool, TaskListHandsOutEachSlotOnceAndCountsItsHolders) {
    PoolSleepers sleepers(pool, kWorkers - 1);
    TaskList list(1);
    std::vector<int> values{DoneWord(list)};
    TaskDistribution held{};
    s32 holder = -1;
    for (s32 w = 0; w < kWorkers; ++w) {
        AsWorker as(Worker(w));
        bool locked = false;
        const TaskDistribution d = internal::EnterTaskSectionTaskList(list, Worker(w), locked);
        EXPECT_EQ(d.numWorkers, 1);
        if (locked) {
            EXPECT_EQ(holder, -1) << "one slot, one holder";
            holder = w;
            held = d;
            values.push_back(DoneWord(list));
        } else {
            EXPECT_EQ(d.thisWorker, -1);
        }
    }
    ASSERT_EQ(holder, 0);
    EXPECT_EQ(held.thisWorker, 0);
    EXPECT_EQ(sleepers.Woken(), 0);
    {
        AsWorker as(Worker(holder));
        EXPECT_FALSE(internal::IsTaskSectionDone(list));
        internal::ExitTaskSectionTaskList(list, held, Worker(holder));
        values.push_back(DoneWord(list));
        EXPECT_TRUE(internal::IsTaskSectionDone(list));
    }
    // The low 16 bits count the slots handed out, the high 16 bits those still held. Taking the
    // slot adds 0x10001 and leaving it subtracts 0x10000, so the low half keeps the slot used up.
    // While the high half is 1 the list isn't done, although no slot is left to take.
    EXPECT_EQ(values, (std::vector<int>{0, 0x10001, 0x00001}));
    EXPECT_EQ(sleepers.Woken(), kWorkers - 1);
}

TEST_F(FakePool, OneWorkerMayTakeEverySlotInTurn) {
    AsWorker as(Worker(2));
    TaskList two(2);
    bool locked = false;
    EXPECT_EQ(internal::EnterTaskSectionTaskList(two, Worker(2), locked).thisWorker, 0);
    EXPECT_EQ(internal::EnterTaskSectionTaskList(two, Worker(2), locked).thisWorker, 1);
    // Both slots are gone while worker 2 still holds them: taking a slot doesn't require leaving
    // the one before.
    EXPECT_EQ(internal::EnterTaskSectionTaskList(two, Worker(2), locked).thisWorker, -1);
    EXPECT_FALSE(locked);

    // The block form repeats its body for every slot it gets.
    TaskList three(3);
    std::vector<s32> slots;
    tqTASKLIST_BEGIN(Slots, three, Worker(2))
        slots.push_back(_tq_task_distribution_value.thisWorker);
        EXPECT_EQ(_tq_task_distribution_value.numWorkers, 3);
    tqTASKLIST_END
    EXPECT_EQ(slots, (std::vector<s32>{0, 1, 2}));
    EXPECT_TRUE(internal::IsTaskSectionDone(three));
}

TEST_F(FakePool, MisusedGuardsAndResetsAreReported) {
    AsWorker as(Worker(0));
    struct Case {
        const char* expect;
        std::function<void()> misuse;
    };
    // The expected strings are the texts of the asserted conditions, so they have to follow any
    // change to those conditions.
    const Case cases[] = {
        {"!entered",
         [&] {
             TaskSection s(0b0011, false, false);
             internal::TaskSectionNoLock guard(s, Worker(0));
         }},
        {"!locked",
         [&] {
             TaskList s(1);
             internal::TaskSectionLock guard(s, Worker(0));
         }},
        {"task.WorkersUsed() == task.workersDone || task.workersDone == 0",
         [&] {
             // Worker 0 leaves and worker 1 never enters, so the done word is 0001 while the
             // section uses 0011. A reset now would lose worker 0's bit, which is why only an
             // empty or a full word may be reset.
             TaskSection s(0b0011, false, false);
             tqTASK_BEGIN(, s, Worker(0))
             tqTASK_END
             internal::ResetTaskSection(s);  // 1 of 2 done
         }},
        {"counter && newValue < value && (newValue&0xffff)==(value&0xffff)",
         [&] {
             TaskList s(1);
             // The word is 0, so there is no holder to take off. Subtracting 0x10000 anyway would
             // wrap round and leave 0xFFFF in the holder half, and the list could then not be
             // counted down to done.
             internal::ExitTaskSectionTaskList(s, TaskDistribution{0, 1, 0, kWorkers}, Worker(0));
             EXPECT_EQ(static_cast<int>(s.workersDone), 0) << "nothing subtracted without a holder";
         }},
        {"*_tq_thread_id == thread",
         [&] {
             TaskSection s(0b0011, false, false);
             bool entered;
             internal::EnterTaskSection(s, Worker(1), entered);  // acting as worker 0
         }},
        {"task.IsTaskList() == false && task.IsMask() == false",
         [&] {
             TaskList s(2);
             bool entered = true;
             internal::EnterTaskSection(s, Worker(0), entered);
             EXPECT_FALSE(entered) << "a list's word must not take done bits";
         }},
        {"!task.IsMask()",
         [&] {
             const TaskSection s = TaskSection::FromMask(0b0001);
             EXPECT_TRUE(internal::IsTaskSectionDone(s)) << "waiting on a mask section must not hang";
         }},
        {"workerIndex < numWorkers",
         [&] {
             // Starting from 7 shows that the call writes both ends, as an empty range, instead of
             // leaving them alone.
             u32 b = 7, e = 7;
             DistributeTask(4, 4, 10, b, e);
             EXPECT_EQ(b, 0u);
             EXPECT_EQ(e, 0u);
             DistributeTask(0, 0, 10, b, e);  // no division by zero
         }},
    };
    for (const Case& c : cases) {
        test::ExpectAssertions expect;
        c.misuse();
        EXPECT_TRUE(expect.Saw(c.expect)) << c.expect;
    }
}

TEST_F(FakePool, WaitingAfterThePoolBeganToExitThrows) {
    // Needs workers 0 and 1, and neither has run, so the section is still open when the pool
    // begins to exit. Nobody would complete it any more, hence a throw instead of a wait without
    // end.
    TaskSection section(0b0011, false, false);
    AsWorker as(Worker(0));
    exit = 1;
    test::ExpectAssertions expect;
    EXPECT_THROW(internal::IsTaskSectionDone(section), task_section_wait_after_pool_exit);
    EXPECT_THROW(BusyWaitUntilSectionDone(section), task_section_wait_after_pool_exit);
    EXPECT_TRUE(expect.Saw("!\"waiting on task after pool-therads have terminated\""));
}

TEST(TaskSection, AskingOutsideThePoolsIsReportedNotACrash) {
    ASSERT_EQ(GetCurrentThreadInfo(), nullptr);
    TaskSection section(0b0001, false, false);
    test::ExpectAssertions expect;
    EXPECT_FALSE(internal::IsTaskSectionDone(section));
    EXPECT_TRUE(expect.Saw("_tq_thread_id->exit"));
    // Without a worker record the pool counts as having a single worker, so index 3 lands on mask
    // 1, and AllWorkers means that same worker.
    EXPECT_EQ(ValidateThreadMaskFromIndex(3), 1u);
    EXPECT_EQ(TaskSection::AllWorkers().WorkersUsed(), 1u);
}

TEST(TaskSection, DistributeTaskSharesItemsOutWithoutGapsOrOverlap) {
    struct Case {
        u32 worker, workers, items, begin, end;
    };
    // Each worker gets items / workers, but at least one while items last, and the last worker
    // takes the rest: 10 items over 4 workers give 2, 2, 2 and 4. With 3 items over 4 workers, the
    // first three get one each and the last gets an empty range at 3.
    const Case cases[] = {
        {3, 4, 10, 6, 10}, {0, 4, 10, 0, 2}, {1, 4, 10, 2, 4}, {2, 4, 3, 2, 3},
        {3, 4, 3, 3, 3},   {0, 1, 0, 0, 0},  {0, 1, 7, 0, 7},  {1, 3, 1, 1, 1},
        {2, 4, 10, 4, 6},  {0, 4, 3, 0, 1},  {1, 4, 3, 1, 2},
        // Counts past the signed range still split evenly.
        {1, 2, 0xFFFFFFFFu, 0x7FFFFFFFu, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        u32 b = 99, e = 99;
        DistributeTask(c.worker, c.workers, c.items, b, e);
        EXPECT_EQ(b, c.begin) << c.worker << "/" << c.workers << " of " << c.items;
        EXPECT_EQ(e, c.end) << c.worker << "/" << c.workers << " of " << c.items;
    }
    for (u32 workers : {1, 2, 3, 4, 7, 30}) {
        for (u32 items : {0, 1, 2, 5, 29, 30, 31, 100}) {
            u32 next = 0;
            for (u32 w = 0; w < workers; ++w) {
                u32 b, e;
                DistributeTask(w, workers, items, b, e);
                // Workers left without items get empty ranges, which are passed over. The others
                // must start where the one before ended, so next arriving at items proves that
                // everything was covered once.
                if (e > b) {
                    EXPECT_EQ(b, next) << w << "/" << workers << " of " << items;
                    next = e;
                }
            }
            EXPECT_EQ(next, items) << workers << " workers, " << items << " items";
        }
    }
}

TEST(TaskSection, LogicalThreadIndicesMapOntoTheWorkers) {
    HeapScope scope;
    JobPoolImpl pool(scope);
    struct Case {
        s32 poolSize, index;
        u32 mask;
    };
    // An index past the pool wraps round: 5 in a pool of 4 is 5 % 4 = 1, mask 0010. A negative
    // index goes to worker 0 instead of wrapping, which would have made -3 worker 1. Code can thus
    // name a logical thread without knowing the pool size.
    const Case cases[] = {
        {4, 5, 0b0010}, {4, 0, 0b0001}, {4, -3, 0b0001}, {4, 1, 0b0010}, {4, 4, 0b0001},
        {2, 1, 0b0010}, {2, 2, 0b0001}, {1, 1, 0b0001},  {1, 2, 0b0001},
    };
    for (const Case& c : cases) {
        internal::ThreadId worker = FakeWorker(&pool, 0, c.poolSize);
        AsWorker as(worker);
        EXPECT_EQ(ValidateThreadMaskFromIndex(c.index), c.mask) << c.index << " in a pool of " << c.poolSize;
        const TaskSection s = TaskSection::FromIndex(c.index);
        EXPECT_TRUE(s.IsMask());
        EXPECT_EQ(s.WorkersUsed(), c.mask);
    }
}

TEST(TaskSection, ConstructionAndCopiesKeepTheRightFlags) {
    HeapScope scope;
    JobPoolImpl pool(scope);
    internal::ThreadId worker = FakeWorker(&pool, 2, 3);
    AsWorker as(worker);

    const TaskSection mask = TaskSection::FromMask(0b0101);
    EXPECT_TRUE(mask.IsMask());
    const TaskSection copy(mask);
    EXPECT_FALSE(copy.IsMask()) << "a copy of a logical thread counts its workers";
    EXPECT_EQ(copy.WorkersUsed(), 0b0101u);

    TaskSection all;
    all.workersDone = 7;
    TaskSection::Init(all);
    EXPECT_EQ(all.workers, 0b0111u);
    EXPECT_EQ(static_cast<int>(all.workersDone), 0);

    EXPECT_EQ(TaskSection::AllWorkers().workers, 0b0111u | TaskSection::kIsMask);
    EXPECT_EQ(TaskSection::ForCurrentWorker().workers, 0b0100u | TaskSection::kIsMask);
    const TaskList list(5);
    const TaskList listCopy(list);
    // Unlike a mask section, a list keeps its flag when copied. The flag and the slot count share
    // the workers word.
    EXPECT_EQ(listCopy.workers, 5u | TaskSection::kIsTaskList);
}

TEST(TaskSection, ZoneTextsFollowTheBlockKind) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // The macros turn their arguments into text without evaluating them, so the names used here
    // needn't be declared. An empty name leaves its place empty: two spaces follow the colon in
    // Task, but only one in Wait, whose text has no space before the bracket.
    const Case cases[] = {
        {tqTASK_ZONE_TEXT(Frame, tasks.frameTask), "Task: Frame (tasks.frameTask)"},
        {tqTASK_ZONE_TEXT(, tasks.startedThisFrame), "Task:  (tasks.startedThisFrame)"},
        {tqTASK_ZONE_TEXT(, tasks.completedInterrupt), "Task:  (tasks.completedInterrupt)"},
        {tqTASK_ZONE_TEXT(HUD, frameData.markup.Task()), "Task: HUD (frameData.markup.Task())"},
        {tqTHREAD_ZONE_TEXT(, m_initialTask), "Thread:  (m_initialTask)"},
        {tqTASKLIST_ZONE_TEXT(, s), "TaskList:  (s)"},
        {tqTASKLIST_ZONE_TEXT(ControllerFeedback, controller.m_controlFeedback.Task()),
         "TaskList: ControllerFeedback (controller.m_controlFeedback.Task())"},
        {tqWAIT_ZONE_TEXT(OtherThreads, frameTask), "Wait: OtherThreads(frameTask)"},
        {tqWAIT_ZONE_TEXT(OtherThreads, tasks.startedThisFrame), "Wait: OtherThreads(tasks.startedThisFrame)"},
        {tqWAIT_ZONE_TEXT(OtherThreads, prevTasks.startedThisFrame), "Wait: OtherThreads(prevTasks.startedThisFrame)"},
        {tqWAIT_ZONE_TEXT(PrepareNextFrame, tasks.prepareNextFrame), "Wait: PrepareNextFrame(tasks.prepareNextFrame)"},
        {tqWAIT_ZONE_TEXT(, tasks.startedThisFrame), "Wait: (tasks.startedThisFrame)"},
        {tqWAIT_ZONE_TEXT(, tasks.completedInterrupt), "Wait: (tasks.completedInterrupt)"},
        {tqWAIT_ZONE_TEXT(SharedData, task), "Wait: SharedData(task)"},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.text, c.expected);
}

// The depth counts open samples, while OpenSample takes an index that starts at 0, hence the - 1.
// It has to be called inside the block whose name is wanted. An empty string stands for no sample.
std::string InnermostSample() {
    rmt_state::Sample s{};
    return rmt_state::OpenSample(rmt_state::OpenSampleDepth() - 1, &s) ? s.name : "";
}

std::string LastSample() {
    rmt_state::Sample s{};
    return rmt_state::LastSample(&s) ? s.name : "";
}

// The kit shows a block by its short sample name, not by its zone text.
TEST(TaskSection, KitSamplesAreNamedByTheTaskName) {
    Watchdog watchdog;
    Remotery* rmt = nullptr;
    ASSERT_EQ(rmt_CreateGlobalInstance(&rmt), RMT_ERROR_NONE);
    RunOnEveryWorker(1, [](internal::ThreadId& thread) {
        TaskSection frameTask(1, false, false);
        TaskSection mask = TaskSection::FromMask(1);
        TaskList list(1);
        Shared<int, TaskList> shared;
        struct Case {
            const char* sample;
            std::function<std::string()> run;
        };
        // The order of the cases matters: the waits on frameTask and list end only because the
        // first and third cases have already completed them. With one worker, a wait placed
        // earlier would have nobody to finish the section.
        const Case cases[] = {
            {"Task_Frame",
             [&] {
                 std::string seen;
                 tqTASK_BEGIN(Frame, frameTask, thread)
                     seen = InnermostSample();
                 tqTASK_END
                 return seen;
             }},
            {"Task_MainTasks",
             [&] {
                 std::string seen;
                 tqTHREAD_BEGIN(MainTasks, mask, thread)
                     seen = InnermostSample();
                 tqTHREAD_END
                 return seen;
             }},
            {"Task_ControllerFeedback",
             [&] {
                 std::string seen;
                 tqTASKLIST_BEGIN(ControllerFeedback, list, thread)
                     seen = InnermostSample();
                 tqTASKLIST_END
                 return seen;
             }},
            {"OtherThreads",
             [&] {
                 tqWAIT(OtherThreads, frameTask);
                 return LastSample();
             }},
            {"PrepareNextFrame",
             [&] {
                 tqWAIT(PrepareNextFrame, list);
                 return LastSample();
             }},
            {"SharedData",
             [&] {
                 // The write block has no name. The sample looked for comes from Read, which waits
                 // for the section before it returns the value.
                 tqTASKLIST_BEGIN(, shared.Task(), thread)
                     shared.Write() = 1;
                 tqTASKLIST_END
                 EXPECT_EQ(shared.Read(), 1);
                 return LastSample();
             }},
            {"PollEvents",
             [] {
                 { tqPROFILE_ZONE("PollEvents"); }
                 return LastSample();
             }},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(c.run(), c.sample);
            EXPECT_EQ(rmt_state::OpenSampleDepth(), 0u) << c.sample;
        }
    });
    rmt_DestroyGlobalInstance(rmt);
}

TEST(TaskSection, EveryWorkerRunsACountingBlockOnceAndWaitsForTheOthers) {
    Watchdog watchdog;
    for (s32 workers : {1, 2, 4}) {
        constexpr int kRounds = 200;
        // A deque builds the sections in place and doesn't move them as it grows, so they are
        // never copied and keep their addresses.
        std::deque<TaskSection> sections;
        for (int r = 0; r < kRounds; ++r) sections.emplace_back(static_cast<u32>((1u << workers) - 1), false, false);
        std::atomic<int> ran[kRounds] = {};
        std::atomic<int> early{0};
        RunOnEveryWorker(workers, [&](internal::ThreadId& thread) {
            for (int r = 0; r < kRounds; ++r) {
                tqTASK_BEGIN(Round, sections[r], thread)
                    ++ran[r];
                tqTASK_END
                tqWAIT(Round, sections[r]);
                // The block adds to ran before it leaves the section, so after the wait every
                // worker must have been counted. A lower number means that the wait ended too
                // soon.
                if (ran[r] != workers) ++early;
            }
        });
        EXPECT_EQ(early, 0) << workers << " workers";
        for (int r = 0; r < kRounds; ++r) EXPECT_EQ(ran[r], workers);
    }
}

TEST(TaskSection, TaskListSlotsRunOnceEachAcrossWorkers) {
    Watchdog watchdog;
    for (s32 workers : {1, 2, 4}) {
        constexpr s32 kSlots = 500;
        TaskList list(kSlots);
        std::atomic<int> hits[kSlots] = {};
        std::atomic<int> ranBeforeDone{0};
        RunOnEveryWorker(workers, [&](internal::ThreadId& thread) {
            // In a list, thisWorker is the slot number, so it can serve as the index into hits.
            // One worker may run many slots and another none.
            tqTASKLIST_BEGIN(, list, thread)
                ++hits[_tq_task_distribution_value.thisWorker];
            tqTASKLIST_END
            tqWAIT(, list);
            int sum = 0;
            for (auto& h : hits) sum += h;
            if (sum == kSlots) ++ranBeforeDone;
        });
        int once = 0;
        // Counts the slots hit exactly once, since a sum of 500 alone could hide one slot run
        // twice and another left out.
        for (auto& h : hits) once += h == 1;
        EXPECT_EQ(once, kSlots) << workers << " workers";
        EXPECT_EQ(ranBeforeDone, workers) << "every slot had run when the wait ended";
    }
}

TEST(Shared, ReadersSeeWhatTheWriterWroteOnceItsSectionIsDone) {
    Watchdog watchdog;
    for (s32 workers : {1, 2, 4}) {
        constexpr int kRounds = 100;
        std::deque<Shared<int, TaskSection>> byLuaThread;
        std::deque<Shared<int, TaskList>> byFirstComer(kRounds);
        {
            // The logical thread's mask depends on the pool size.
            internal::ThreadId shape = FakeWorker(nullptr, 0, workers);
            AsWorker as(shape);
            // FromIndex(1) works out the mask from the current worker's pool size: worker 0 in a
            // pool of 1, worker 1 in pools of 2 and 4. The record above only lends that size,
            // which is why it can do without a pool.
            for (int r = 0; r < kRounds; ++r) byLuaThread.emplace_back(TaskSection::FromIndex(1));
        }
        std::atomic<int> wrong{0};
        std::atomic<int> consumed{0};
        RunOnEveryWorker(workers, [&](internal::ThreadId& thread) {
            for (int r = 0; r < kRounds; ++r) {
                auto& lua = byLuaThread[r];
                // One fixed worker writes and the others skip the block. No tqWAIT is needed
                // before the read, since Read itself waits for the section.
                tqTASK_BEGIN(Write, lua.Task(), thread)
                    lua.Write() = r * 7;
                tqTASK_END
                if (lua.Read() != r * 7) ++wrong;

                auto& first = byFirstComer[r];
                tqTASKLIST_BEGIN(Write, first.Task(), thread)
                    first.Write() = r + 1;
                tqTASKLIST_END
                if (thread.index == workers - 1) {
                    // A value may be consumed only once and not read as well, so a single worker
                    // takes it and the others leave the slot alone.
                    if (first.Consume() != r + 1) ++wrong;
                    ++consumed;
                }
            }
        });
        EXPECT_EQ(wrong, 0) << workers << " workers";
        EXPECT_EQ(consumed, kRounds);
    }
}

TEST_F(FakePool, SharedSlotsReportReadsAndTakesThatClash) {
    AsWorker as(Worker(0));
    struct Case {
        const char* name;
        std::function<void(Shared<int, TaskList>&)> use;
        const char* expect;
    };
    // The expected texts name the flag that clashes. Reading sets dbgRead and consuming sets
    // dbgConsumed, and each use checks the flags it can't go together with. A slot that has been
    // read can therefore be neither consumed nor written again.
    const Case cases[] = {
        {"read after consume",
         [](auto& s) {
             s.Consume();
             s.Read();
         },
         "dbgConsumed.SetIfEqual(0,0)"},
        {"consume after read",
         [](auto& s) {
             s.Read();
             s.Consume();
         },
         "dbgRead.SetIfEqual(0,0)"},
        {"consume twice",
         [](auto& s) {
             s.Consume();
             s.Consume();
         },
         "dbgConsumed.SetIfEqual(1,0)"},
        {"write after read",
         [](auto& s) {
             s.Read();
             s.Write();
         },
         "dbgRead.SetIfEqual(0,0)"},
    };
    for (const Case& c : cases) {
        Shared<int, TaskList> slot;
        tqTASKLIST_BEGIN(, slot.Task(), Worker(0))
            slot.Write() = 5;
        tqTASKLIST_END
        {
            // Two readers are fine.
            Shared<int, TaskList> fine;
            tqTASKLIST_BEGIN(, fine.Task(), Worker(0))
                fine.Write() = 1;
            tqTASKLIST_END
            EXPECT_EQ(fine.Read(), 1);
            EXPECT_EQ(fine.Read(), 1);
            fine.AssertTaskDone();
        }
        test::ExpectAssertions expect;
        c.use(slot);
        EXPECT_TRUE(expect.Saw(c.expect)) << c.name;
        // Neither the report nor Consume changes the stored value, and the write case only asks
        // for the reference without assigning to it.
        EXPECT_EQ(slot.value, 5) << c.name;
    }
}

TEST(TaskSection, AWaitAfterAWorkerLeftThrowsInsteadOfHanging) {
    Watchdog watchdog;
    test::ExpectAssertions expect;  // the report that comes with each throw
    std::atomic<int> threw{0};
    HeapScope scope;
    struct Data {
        TaskSection neverDone;
        std::atomic<int>* threw;
    } data{TaskSection(0b11, false, false), &threw};
    // Worker 1 leaves at once; worker 0 then waits for a section worker 1
    // would have had to finish.
    RunMainPool(
        scope,
        [](void* user, internal::ThreadId& thread, u32) -> int {
            auto* d = static_cast<Data*>(user);
            if (thread.index != 0) return 0;
            // Worker 0 does its own share first, so the only bit still open is that of worker 1,
            // which has already been told to leave.
            tqTASK_BEGIN(, d->neverDone, thread)
            tqTASK_END
            try {
                tqWAIT(, d->neverDone);
            } catch (const task_section_wait_after_pool_exit&) {
                ++*d->threw;
            }
            return 0;
        },
        &data, 2);
    EXPECT_EQ(threw, 1);

    // The other way round: the exception leaves worker 1's thread, which
    // reports it and ends rather than taking the process down.
    HeapScope second;
    Data other{TaskSection(0b11, false, false), &threw};
    RunMainPool(
        second,
        [](void* user, internal::ThreadId& thread, u32) -> int {
            auto* d = static_cast<Data*>(user);
            if (thread.index == 0) return 0;
            // Worker 0 returns without entering, so this wait throws and the return below isn't
            // reached.
            tqWAIT(, d->neverDone);
            return 1;
        },
        &other, 2);
    EXPECT_TRUE(expect.Saw("!\"waiting on task after pool-therads have terminated\""));
}

}  // namespace
}  // namespace tavik
