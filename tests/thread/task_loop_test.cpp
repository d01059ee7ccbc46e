/*
 * Runs the task loop with 1, 2 and 4 workers and 1 to 3 concurrent frame allocations, and checks
 * which frames each worker gets, when interrupts run and how the loop ends. A Script holds both a
 * run's orders and its counters: Setup hooks Prepare, RunTask and OnInterrupt into the loop, and
 * these follow the orders and count what happened. The tests compare the counters after RunScript
 * has returned. The last test brings its own callbacks and a ScratchScript to check how long
 * scratch memory stays valid.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/harness.h"
#include "task_support.h"
#include "tavik/core/thread/task_loop.h"

#if defined(__SANITIZE_ADDRESS__)
#define TQ_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature. The query needs a condition of its own,
// because a preprocessor without __has_feature can't parse it, even behind a false defined() on
// the same line.
#define TQ_TEST_ASAN 1
#endif
#endif
#if defined(TQ_TEST_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace tavik {
namespace {

using test::LoopRig;
using test::Watchdog;

// These size the counter arrays indexed by worker and frame. The tests go up to 4 workers and 14
// frames, so raise them before adding a larger run.
constexpr s32 kMaxWorkers = 4;
constexpr u32 kMaxFrames = 16;

struct Frame {
    u32 number;
};
struct Interrupt {
    u32 frame;
};
struct WorkerContext {
    s32 index;
};

struct Shape {
    s32 workers;
    u32 allocs;
};

// What a test loop does and what it saw. Preparations run one after the
// other (the loop orders them), so their own fields need no atomics.
struct Script {
    Script() = default;
    explicit Script(const Shape& shape) : workers(shape.workers), allocs(shape.allocs) {}

    s32 workers = 1;
    u32 allocs = 2;
    u32 end = 5;            // preparation returns null for this frame
    u32 interruptMask = 0;  // frames whose preparation sets an interrupt
    bool pushJobsAtEnd = false;
    bool setCallbacks = true;
    bool setInterrupt = true;
    // No worker has index -1, so by default nobody throws.
    s32 throwWorker = -1;
    u32 throwFrame = 0;

    TaskLoop* loop = nullptr;
    LoopRig* rig = nullptr;  // its background pool takes the jobs' follow-up work
    u32 nextNumber = 0;
    Frame* last = nullptr;

    std::atomic<int> setups{0};
    std::atomic<int> prepared[kMaxFrames] = {};
    std::atomic<int> ran[kMaxWorkers][kMaxFrames] = {};
    std::atomic<int> began[kMaxFrames] = {};
    std::atomic<int> finished[kMaxFrames] = {};
    std::atomic<int> interrupts[kMaxWorkers][kMaxFrames] = {};
    std::atomic<int> interruptsOfFrame[kMaxFrames] = {};
    std::atomic<int> mainJobs{0};
    std::atomic<int> backgroundJobs{0};
};

// Numbers the frames from 0 and counts a preparation before deciding whether to end. With end at
// 5, frames 0 to 4 get data and the sixth call returns null, so prepared[5] is 1 although no
// worker runs frame 5.
void* Prepare(Scope& scratch, void* user, void* setupResult, void* previous, internal::ThreadId& thread,
              void** interrupt) {
    auto* s = static_cast<Script*>(user);
    EXPECT_EQ(static_cast<WorkerContext*>(setupResult)->index, thread.index);
    const u32 n = s->nextNumber++;
    // With one allocation, the frame before lived in the very memory that is being reused, so
    // there is no previous frame to hand over.
    EXPECT_EQ(previous, s->allocs == 1 ? nullptr : s->last) << "frame " << n;
    EXPECT_EQ(*interrupt, nullptr);
    if (n >= kMaxFrames) return nullptr;
    ++s->prepared[n];
    if (n >= s->end) return nullptr;
    auto* f = static_cast<Frame*>(scratch.Alloc(sizeof(Frame)));
    f->number = n;
    s->last = f;
    if (s->interruptMask & (1u << n)) {
        auto* i = static_cast<Interrupt*>(scratch.Alloc(sizeof(Interrupt)));
        i->frame = n;
        *interrupt = i;
    }
    return f;
}

void CountMainJob(void* data, internal::ThreadId*) {
    auto* s = static_cast<Script*>(data);
    ++s->mainJobs;
    // A job that hands on more work to the background pool, like a save
    // whose write goes to the I/O threads.
    s->rig->background->PushJob(
        JobPool::Job{[](void* d, internal::ThreadId*) { ++static_cast<Script*>(d)->backgroundJobs; }, s});
}

// Checks that the arguments belong together, then counts in three steps: began on entry, ran after
// the interrupt check, finished at the end. A frame that throws therefore shows up in began and
// ran but not in finished.
void RunTask(Scope& scratch, void* user, void* setupResult, void* frameData, internal::ThreadId& thread) {
    auto* s = static_cast<Script*>(user);
    auto* f = static_cast<Frame*>(frameData);
    EXPECT_EQ(static_cast<WorkerContext*>(setupResult)->index, thread.index);
    EXPECT_EQ(s->loop->WorkerFrame(thread.index), f->number);
    // Frames take the allocations in turn: with 3 of them, frame 4 uses number 1. Each worker has
    // its own scope in it.
    EXPECT_EQ(&scratch, &s->loop->GetScratch(f->number % s->allocs, thread.index));
    ++s->began[f->number];
    if (s->setInterrupt && (s->interruptMask & (1u << f->number))) {
        EXPECT_EQ(s->interruptsOfFrame[f->number], s->workers) << "every interrupt ran before any frame work";
    }
    ++s->ran[thread.index][f->number];
    if (thread.index == s->throwWorker && f->number == s->throwFrame) throw std::runtime_error("frame failed");
    if (s->pushJobsAtEnd && thread.index == 0 && f->number + 1 == s->end) {
        for (int i = 0; i < 100; ++i) thread.pool->PushJob(JobPool::Job{&CountMainJob, s});
    }
    ++s->finished[f->number];
}

// The two checks cover both sides of the interrupt: its own frame hasn't begun on any worker, and
// the frame before is finished on all of them. Frame 0 has no frame before it, so the second check
// is left out there.
void OnInterrupt(Scope&, void* interrupt, void* user, internal::ThreadId& thread) {
    auto* s = static_cast<Script*>(user);
    const u32 frame = static_cast<Interrupt*>(interrupt)->frame;
    EXPECT_EQ(s->began[frame], 0) << "no worker began frame " << frame << " yet";
    if (frame > 0) {
        EXPECT_EQ(s->finished[frame - 1], s->workers) << "every worker left the frame before";
    }
    ++s->interrupts[thread.index][frame];
    ++s->interruptsOfFrame[frame];
}

// Runs once on every worker, but only worker 0 writes the callbacks into the config. With
// setCallbacks off the config stays as it came, which is the fault one test wants. The result
// comes from the thread's scope, not from scratch, because every later frame gets it again.
void* Setup(Scope& threadScope, internal::ThreadId& thread, TaskLoop& loop, TaskLoop::Config& config) {
    auto* s = static_cast<Script*>(config.setupData);
    ++s->setups;
    if (thread.index == 0 && s->setCallbacks) {
        s->loop = &loop;
        config.userData = s;
        config.userPrepare = &Prepare;
        config.userTask = &RunTask;
        config.userInterrupt = s->setInterrupt ? &OnInterrupt : nullptr;
    }
    return threadScope.New<WorkerContext>(WorkerContext{thread.index});
}

std::string Name(const Shape& shape) {
    return std::to_string(shape.workers) + " workers, " + std::to_string(shape.allocs) + " allocations";
}
std::vector<Shape> EveryShape() {
    std::vector<Shape> shapes;
    for (s32 workers : {1, 2, 4})
        for (u32 allocs : {1u, 2u, 3u}) shapes.push_back({workers, allocs});
    return shapes;
}

void RunScript(Script& script, LoopRig& rig) {
    rig.workers = script.workers;
    rig.frames = static_cast<ConcurrentFrames>(script.allocs);
    rig.Run(&Setup, &script);
}

TEST(TaskLoop, EveryWorkerRunsEachFrameOnceAndTheLoopEnds) {
    Watchdog watchdog;
    for (const Shape& shape : EveryShape()) {
        Script script(shape);
        LoopRig rig;
        rig.backgroundWorkers = 2;
        RunScript(script, rig);
        const std::string name = Name(shape);
        EXPECT_EQ(script.setups, shape.workers) << name;
        for (u32 f = 0; f < kMaxFrames; ++f) {
            EXPECT_EQ(script.prepared[f], f <= 5 ? 1 : 0) << name << ", frame " << f;
            for (s32 w = 0; w < shape.workers; ++w)
                EXPECT_EQ(script.ran[w][f], f < 5 ? 1 : 0) << name << ", worker " << w << ", frame " << f;
        }
        EXPECT_TRUE(rig.loop->Finished()) << name;
    }
}

TEST(TaskLoop, AnInterruptRunsOncePerWorkerBetweenTheBarriers) {
    Watchdog watchdog;
    for (const Shape& shape : EveryShape()) {
        Script script(shape);
        script.end = 8;
        // Covers the first frame and two frames in a row, 3 and 4. The mask is 25: shifted right
        // by 3 it gives 3, whose lowest bit is set, while for frame 2 it gives 6, whose lowest bit
        // is clear.
        script.interruptMask = 1u << 0 | 1u << 3 | 1u << 4;
        LoopRig rig;
        RunScript(script, rig);
        for (u32 f = 0; f < script.end; ++f) {
            const int expected = (script.interruptMask >> f) & 1;
            for (s32 w = 0; w < shape.workers; ++w)
                EXPECT_EQ(script.interrupts[w][f], expected) << Name(shape) << ", worker " << w << ", frame " << f;
            EXPECT_EQ(script.finished[f], shape.workers) << Name(shape) << ", frame " << f;
        }
    }
}

// Worker 0 queues 100 jobs in the last frame, and each job pushes one more to the background pool.
// Both counts reach 100 only if the two pools are emptied before the run returns.
TEST(TaskLoop, WorkQueuedInTheLastFrameStillRuns) {
    Watchdog watchdog;
    for (const Shape& shape : EveryShape()) {
        Script script(shape);
        script.pushJobsAtEnd = true;
        LoopRig rig;
        rig.backgroundWorkers = 1;
        script.rig = &rig;
        RunScript(script, rig);
        EXPECT_EQ(script.mainJobs, 100) << Name(shape);
        EXPECT_EQ(script.backgroundJobs, 100) << Name(shape);
    }
}

TEST(TaskLoop, SetUpFaultsAndANullFirstFrameEndTheLoopCleanly) {
    Watchdog watchdog;
    struct Case {
        const char* name;
        u32 end;
        bool setCallbacks;
        bool setInterrupt;
        u32 interruptMask;
        const char* expect;  // null: no report
        u32 framesRun;
    };
    // The second case leaves the config without callbacks, so no frame runs. In the third, frame 2
    // sets an interrupt that has no callback: the loop reports it and still runs all four frames.
    const Case cases[] = {
        {"null first frame", 0, true, true, 0, nullptr, 0},
        {"no frame or prepare callback", 5, false, true, 0, "m_config.userTask && m_config.userPrepare", 0},
        {"interrupt without its callback", 4, true, false, 1u << 2, "m_config.userInterrupt", 4},
    };
    for (const Case& c : cases) {
        for (const Shape& shape : EveryShape()) {
            Script script(shape);
            script.end = c.end;
            script.setCallbacks = c.setCallbacks;
            script.setInterrupt = c.setInterrupt;
            script.interruptMask = c.interruptMask;
            LoopRig rig;
            rig.backgroundWorkers = 1;
            test::ExpectAssertions expect;
            RunScript(script, rig);
            const std::string name = std::string(c.name) + ", " + Name(shape);
            if (c.expect) {
                EXPECT_TRUE(expect.Saw(c.expect)) << name;
            } else {
                EXPECT_EQ(expect.Count(), 0) << name;
            }
            for (u32 f = 0; f < kMaxFrames; ++f)
                EXPECT_EQ(script.finished[f], f < c.framesRun ? shape.workers : 0) << name;
            EXPECT_TRUE(rig.loop->Finished()) << name;
        }
    }
}

TEST(TaskLoop, AnExceptionOnOneWorkerEndsTheLoopOnEveryWorker) {
    Watchdog watchdog;
    for (s32 workers : {2, 4}) {
        for (u32 allocs : {1u, 2u, 3u}) {
            for (s32 thrower : {0, workers - 1}) {
                Script script(Shape{workers, allocs});
                // Ten frames leave several after the failed frame 3 that must not begin. With 2
                // allocations another worker may already be in frame 4, so the check below starts
                // at frame 5; with 1 allocation it starts at 4.
                script.end = 10;
                script.throwWorker = thrower;
                script.throwFrame = 3;
                LoopRig rig;
                rig.backgroundWorkers = 1;
                test::ExpectAssertions expect;
                const std::string name = Name({workers, allocs}) + ", worker " + std::to_string(thrower) + " throws";
                // Worker 0's exception comes out of the pool; the others'
                // end their threads.
                EXPECT_ANY_THROW(RunScript(script, rig)) << name;
                EXPECT_TRUE(rig.loop->Finished()) << name << ": background workers stopped";
                // Nobody gets further ahead of the failed frame than the
                // allocations let frames overlap.
                for (u32 f = script.throwFrame + allocs; f < kMaxFrames; ++f)
                    EXPECT_EQ(script.began[f], 0) << name << ", frame " << f;
            }
        }
    }
}

// Scratch memory handed to a frame must outlive the frame on every worker
// and its preparation of the next frame, and be reused once its allocation
// comes round again. Each worker fills a block per frame; the preparation
// that reuses an allocation poisons the blocks it took back, so a worker
// still using one trips over it.
constexpr u32 kBlock = 256;
constexpr u8 kPoison = 0xDD;

// Fills the block before marking it, because a write to a marked region would itself be reported.
void Poison(void* p, u32 size) {
    memset(p, kPoison, size);
#if defined(TQ_TEST_ASAN)
    ASAN_POISON_MEMORY_REGION(p, size);
#endif
}
void Unpoison(void* p, u64 size) {
#if defined(TQ_TEST_ASAN)
    ASAN_UNPOISON_MEMORY_REGION(p, size);
#endif
    (void)p;
    (void)size;
}
// One byte per frame and worker: frame 2 on worker 1 gives 62 + 7 + 1 = 70. Over the 14 frames and
// 4 workers used here, the value cut to 8 bits never repeats and never equals kPoison, so neither
// a foreign block nor a poisoned one can pass for intact.
u8 Pattern(u32 frame, s32 worker) { return static_cast<u8>(frame * 31 + worker * 7 + 1); }

struct ScratchScript {
    s32 workers = 1;
    u32 allocs = 2;
    u32 end = 14;
    LoopRig* rig = nullptr;
    u32 nextNumber = 0;
    u8* blocks[kMaxWorkers][kMaxFrames] = {};
    std::atomic<int> outside{0};
    std::atomic<int> damaged{0};
    std::atomic<int> checked{0};
};

bool Intact(const u8* block, u8 pattern) {
    for (u32 i = 0; i < kBlock; ++i)
        if (block[i] != pattern) return false;
    return true;
}

void* ScratchSetup(Scope&, internal::ThreadId& thread, TaskLoop&, TaskLoop::Config& config) {
    if (thread.index == 0) {
        config.userData = config.setupData;
        config.userPrepare = [](Scope& scratch, void* user, void*, void* previous, internal::ThreadId&,
                                void**) -> void* {
            auto* s = static_cast<ScratchScript*>(user);
            const u32 n = s->nextNumber++;
            // The frame before is still alive while the next one is prepared.
            if (previous && static_cast<Frame*>(previous)->number + 1 != n) ++s->damaged;
            if (n >= s->end) return nullptr;
            // The allocation this frame reuses was just emptied.
            if (n >= s->allocs)
                for (s32 w = 0; w < s->workers; ++w) Poison(s->blocks[w][n - s->allocs], kBlock);
            // Has to follow the poisoning: the frame may get the room of an old block and would be
            // overwritten otherwise.
            auto* f = static_cast<Frame*>(scratch.Alloc(sizeof(Frame)));
            Unpoison(f, sizeof(Frame));
            f->number = n;
            return f;
        };
        config.userTask = [](Scope& scratch, void* user, void*, void* frameData, internal::ThreadId& thread) {
            auto* s = static_cast<ScratchScript*>(user);
            const u32 n = static_cast<Frame*>(frameData)->number;
            const s32 w = thread.index;
            u8* block = static_cast<u8*>(scratch.Alloc(kBlock));
            Unpoison(block, kBlock);
            // Never emptied, the scopes would spill onto the heap.
            if (!s->rig->InArena(block, kBlock)) ++s->outside;
            memset(block, Pattern(n, w), kBlock);
            // Kept for the preparation of frame n + allocs: with 2 allocations, frame 7 poisons
            // the blocks of frame 5.
            s->blocks[w][n] = block;
            // Other workers may prepare the next frames meanwhile.
            for (int pass = 0; pass < 3; ++pass) {
                std::this_thread::yield();
                ++s->checked;
                if (!Intact(block, Pattern(n, w))) ++s->damaged;
            }
            // A scope emptied under this frame would hand the block's room out again.
            if (static_cast<u8*>(scratch.Alloc(16)) <= block) ++s->damaged;
        };
    }
    return nullptr;
}

TEST(TaskLoop, ScratchLivesUntilItsAllocationIsPreparedAgain) {
    Watchdog watchdog;
    for (s32 workers : {1, 2, 4}) {
        for (u32 allocs : {1u, 2u, 3u}) {
            LoopRig rig;
            rig.workers = workers;
            rig.frames = static_cast<ConcurrentFrames>(allocs);
            // Gives 1024 bytes for each allocation and worker. Even with 3 allocations, the first
            // serves 5 of the 14 frames, and 5 blocks of 256 bytes need 1280, so scopes that are
            // never emptied run out of room.
            rig.scratchSize = allocs * static_cast<u32>(workers) * 1024;  // room for about three frames
            ScratchScript script;
            script.workers = workers;
            script.allocs = allocs;
            script.rig = &rig;
            rig.Run(&ScratchSetup, &script);
            // Some blocks may still be marked. The marks are lifted before the rig goes away, so
            // they can't trip whatever touches this memory next.
            Unpoison(rig.arena.get(), rig.arenaSize);
            const std::string name = Name({workers, allocs});
            EXPECT_EQ(script.outside, 0) << name;
            EXPECT_EQ(script.damaged, 0) << name;
            // Without this, a run in which no frame did anything would pass both checks above.
            EXPECT_GT(script.checked, 0) << name;
        }
    }
}

}  // namespace
}  // namespace tavik
