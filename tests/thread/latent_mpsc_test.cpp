/*
 * Pushes items through the latent queue from the workers of a running task loop and records the
 * frame in which each comes out. PipeSetup lets worker 0 build the queue and install the
 * callbacks: the prepare step numbers the frames and ends the loop, and the task pushes on each
 * worker but drains on worker 0 only. A second test uses loops that never run, so the frame stands
 * still while it tries full, empty and misused queues.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "support/harness.h"
#include "task_support.h"
#include "tavik/core/thread/latent_mpsc.h"

namespace tavik {
namespace {

using test::AsWorker;
using test::FakeWorker;
using test::HeapScope;
using test::LoopRig;
using test::Watchdog;

struct Item {
    u32 frame;
    s32 worker;
    u32 seq;
};
using Seen = std::tuple<u32, u32, s32, u32>;  // consumer frame, pushed frame, worker, seq

struct PipeScript {
    // Frames 0 to 13 run. The last pushes happen in frame 10 and are due in frame 12, which leaves
    // a frame to show anything that comes out late.
    u32 end = 14;
    u32 nextFrame = 0;
    LatentMpsc<Item>* pipe = nullptr;
    TaskLoop* loop = nullptr;
    std::vector<Seen> seen;  // worker 0 only
    std::atomic<int> refused{0};
};

// Frames 0 and 1 have items in flight at the same time; frame 10 follows a stretch in which the
// queues have run empty.
bool PushesIn(u32 frame) { return frame == 0 || frame == 1 || frame == 10; }

void* PipeSetup(Scope& threadScope, internal::ThreadId& thread, TaskLoop& loop, TaskLoop::Config& config) {
    auto* s = static_cast<PipeScript*>(config.setupData);
    if (thread.index != 0) return nullptr;
    s->loop = &loop;
    // The capacity has to count per worker: four workers push 12 items in one frame, more than 8,
    // and the test accepts no refusal.
    s->pipe = threadScope.New<LatentMpsc<Item>>(threadScope, 8, loop);
    config.userData = s;
    config.userPrepare = [](Scope& scratch, void* user, void*, void*, internal::ThreadId&, void**) -> void* {
        auto* s = static_cast<PipeScript*>(user);
        const u32 n = s->nextFrame++;
        if (n >= s->end) return nullptr;
        // The number is copied into the frame's own memory because nextFrame may already have
        // moved on when the task reads it, as frames can overlap.
        auto* f = static_cast<u32*>(scratch.Alloc(sizeof(u32)));
        *f = n;
        return f;
    };
    config.userTask = [](Scope&, void* user, void*, void* frameData, internal::ThreadId& thread) {
        auto* s = static_cast<PipeScript*>(user);
        const u32 frame = *static_cast<u32*>(frameData);
        if (PushesIn(frame)) {
            for (u32 seq = 0; seq < 3; ++seq)
                if (!s->pipe->Push(Item{frame, thread.index, seq})) ++s->refused;
        }
        if (thread.index == 0) {
            while (Item* item = s->pipe->Peek()) {
                s->seen.emplace_back(frame, item->frame, item->worker, item->seq);
                s->pipe->Pop();
            }
        }
    };
    return nullptr;
}

TEST(LatentMpsc, ItemsComeOutTwoFramesLaterNewestFirst) {
    Watchdog watchdog;
    for (s32 workers : {1, 2, 4}) {
        for (auto frames : {ConcurrentFrames::OneFrame, ConcurrentFrames::TwoFrames}) {
            PipeScript script;
            LoopRig rig;
            rig.workers = workers;
            rig.frames = frames;
            rig.Run(&PipeSetup, &script);

            // Workers come in rising order, and seq falls within each. For frame 0 the list starts
            // with consumer frame 2, worker 0 and seq 2, 1, 0, followed by worker 1.
            std::vector<Seen> expected;
            for (u32 pushed : {0u, 1u, 10u})
                for (s32 w = 0; w < workers; ++w)
                    for (u32 seq = 3; seq-- > 0;) expected.emplace_back(pushed + 2, pushed, w, seq);
            EXPECT_EQ(script.seen, expected) << workers << " workers, " << static_cast<u32>(frames) << " allocations";
            EXPECT_EQ(script.refused, 0);
        }
    }
}

TEST(LatentMpsc, FullQueuesRefuseAndEmptyPopsFail) {
    HeapScope scope;
    TaskLoop loop(scope, nullptr, nullptr, ConcurrentFrames::TwoFrames, 4096, 4096);
    internal::ThreadId worker = FakeWorker(nullptr, 1, 2);
    {
        AsWorker as(worker);
        LatentMpsc<Item> pipe(scope, 2, loop);
        EXPECT_EQ(pipe.Capacity(), 2u);
        EXPECT_TRUE(pipe.Push(Item{0, 1, 0}));
        EXPECT_TRUE(pipe.Push(Item{0, 1, 1}));
        EXPECT_FALSE(pipe.Push(Item{0, 1, 2})) << "this frame's queue is full";
        EXPECT_EQ(pipe.Peek(), nullptr) << "nothing pushed two frames ago";
        test::ExpectAssertions expect;
        EXPECT_FALSE(pipe.Pop());
        EXPECT_TRUE(expect.Saw("false"));
    }
    test::ExpectAssertions expect;
    {
        AsWorker as(worker);
        LatentMpsc<Item> pipe(scope, 2, loop);
        // Clearing the record makes this thread look like one outside the pools, where Push has to
        // refuse and Peek has to return null, both without a worker index to go by.
        internal::_tq_thread_id = nullptr;  // used from outside the pools
        EXPECT_FALSE(pipe.Push(Item{0, 0, 0}));
        EXPECT_EQ(pipe.Peek(), nullptr);
        EXPECT_TRUE(expect.Saw("static_cast<internal::ThreadId*>(internal::_tq_thread_id)"));
    }
    TaskLoop three(scope, nullptr, nullptr, ConcurrentFrames::ThreeFrames, 4096, 4096);
    AsWorker as(worker);
    LatentMpsc<Item> tooLoose(scope, 2, three);
    EXPECT_TRUE(expect.Saw("frames <= ConcurrentFrames::TwoFrames"));
}

}  // namespace
}  // namespace tavik
