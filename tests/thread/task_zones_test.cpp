// The profiler zones a task-loop run records, read back from its trace.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support.h"
#include "support/harness.h"
#include "support/profile_trace.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/shared.h"
#include "tavik/core/thread/task_loop.h"

namespace tavik {
namespace {

using test::Watchdog;

// One frame's data, created in the scratch scope by userPrepare. userTask writes the number into
// the slot and reads it back, so the run has both a task list and a shared-data wait to record.
struct ZoneFrame {
    u32 number;
    Shared<int, TaskList> slot;
};

// State that all workers of one run share. It lives on the stack of RecordedZones, outside the
// scope that holds the loop, so it outlives the loop's use of it.
struct ZoneRun {
    s32 workers = 2;
    // A plain integer that only userPrepare touches, so the prepare steps must not run at the same
    // time as each other.
    u32 next = 0;
    Atomic joined{0};
    TaskLoop* loop = nullptr;
};

// Every frame hands a value over through a slot, and frame 2 has an interrupt.
void* ZoneSetup(Scope&, internal::ThreadId& thread, TaskLoop&, TaskLoop::Config& config) {
    // Only worker 0 fills in the config; the others return before they touch it.
    if (thread.index != 0) return nullptr;
    config.userData = config.setupData;
    config.userPrepare = [](Scope& scratch, void* user, void*, void*, internal::ThreadId&, void** interrupt) -> void* {
        auto* run = static_cast<ZoneRun*>(user);
        const u32 n = run->next++;
        // Calls 0 to 3 each give a frame. The fifth gets n == 4 and returns null, which is what
        // ends the run.
        if (n == 4) return nullptr;
        auto* f = scratch.New<ZoneFrame>();
        f->number = n;
        // Without this one interrupt the two completedInterrupt zones in the test's table would
        // have nothing to record them.
        if (n == 2) *interrupt = f;
        return f;
    };
    config.userTask = [](Scope&, void*, void*, void* frame, internal::ThreadId& thread) {
        auto* f = static_cast<ZoneFrame*>(frame);
        // The block name and the slot expression are part of the recorded text, "TaskList: Write
        // (f->slot.Task())". Renaming either one, or f, means changing the table below as well.
        tqTASKLIST_BEGIN(Write, f->slot.Task(), thread)
            f->slot.Write() = static_cast<int>(f->number);
        tqTASKLIST_END
        EXPECT_EQ(f->slot.Read(), static_cast<int>(f->number));
    };
    config.userInterrupt = [](Scope&, void*, void*, internal::ThreadId&) {};
    return nullptr;
}

std::set<std::string> RecordedZones(s32 workers, ConcurrentFrames frames) {
    // The enum value in the folder name keeps the traces of the three runs apart.
    test::TraceFolder folder("task_zones_" + std::to_string(static_cast<u32>(frames)));
    test::ProfilerSetup profiler;
    ZoneRun run;
    run.workers = workers;
    {
        test::HeapScope scope(4u << 20);
        run.loop = scope.Get().New<TaskLoop>(scope.Get(), &ZoneSetup, &run, frames, 64u << 10, 64u << 10);
        RunMainPool(
            scope,
            [](void* user, internal::ThreadId& thread, u32) -> int {
                auto* run = static_cast<ZoneRun*>(user);
                test::HeapScope own(1u << 20);
                ProfileBegin();
                // Nobody may end the capture before everybody joined it.
                ++run->joined;
                while (run->joined < run->workers) CpuPause();
                run->loop->Run(thread);
                ProfileEnd(own);
                return 0;
            },
            &run, workers);
    }
    const test::Trace trace = test::ReadTrace();
    EXPECT_TRUE(trace.valid) << trace.error;
    // A zone recorded many times collapses to one name, so count() on the result is 0 or 1.
    std::set<std::string> names;
    for (const test::TraceRecord& r : trace.events) names.insert(r.name);
    return names;
}

TEST(TaskLoopZones, EveryBlockAndWaitOfTheLoopRecordsItsExactText) {
    Watchdog watchdog(60);
    struct Case {
        const char* text;
        bool oneAllocation;
        bool twoAllocations;
        bool threeAllocations;
    };
    // The texts are compared whole. A double space, as in "Task:  (", stands where a block has no
    // name; compare "Task: Frame (".
    const Case cases[] = {
        {"Thread:  (m_initialTask)", true, true, true},
        {"Task:  (tasks.startedThisFrame)", true, true, true},
        {"Task: Frame (tasks.frameTask)", true, true, true},
        {"PrepareFrameAndUnwind", true, true, true},
        {"Wait: (tasks.startedThisFrame)", true, true, true},
        {"Task:  (tasks.completedInterrupt)", true, true, true},
        {"Wait: (tasks.completedInterrupt)", true, true, true},
        {"Wait: SharedData(task)", true, true, true},
        {"TaskList: Write (f->slot.Task())", true, true, true},
        {"Wait: OtherThreads(frameTask)", true, false, false},
        {"Wait: OtherThreads(tasks.startedThisFrame)", false, true, false},
        {"Wait: OtherThreads(prevTasks.startedThisFrame)", false, false, true},
        {"TaskList:  (s)", false, true, true},
        {"Wait: PrepareNextFrame(tasks.prepareNextFrame)", false, true, true},
    };
    for (auto frames : {ConcurrentFrames::OneFrame, ConcurrentFrames::TwoFrames, ConcurrentFrames::ThreeFrames}) {
        const std::set<std::string> names = RecordedZones(2, frames);
        for (const Case& c : cases) {
            const bool expected = frames == ConcurrentFrames::OneFrame    ? c.oneAllocation
                                  : frames == ConcurrentFrames::TwoFrames ? c.twoAllocations
                                                                          : c.threeAllocations;
            // Absence is checked too: with TwoFrames, "Wait: OtherThreads(frameTask)" must be
            // counted 0 times.
            EXPECT_EQ(names.count(c.text), expected ? 1u : 0u)
                << c.text << " with " << static_cast<u32>(frames) << " allocations";
        }
    }
}

}  // namespace
}  // namespace tavik
