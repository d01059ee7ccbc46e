#pragma once
// Helpers shared by the task-section and task-loop tests.
#include <functional>
#include <memory>

#include "support.h"
#include "tavik/core/thread/job_pool.h"
#include "tavik/core/thread/task_loop.h"

namespace tavik::test {

// The calling thread acts as the given worker while this lives.
class AsWorker {
public:
    explicit AsWorker(internal::ThreadId& t) : m_previous(internal::_tq_thread_id) { internal::_tq_thread_id = &t; }
    ~AsWorker() { internal::_tq_thread_id = m_previous; }
    AsWorker(const AsWorker&) = delete;
    AsWorker& operator=(const AsWorker&) = delete;

private:
    internal::ThreadId* m_previous;
};

// Runs fn on every worker of a main pool of `workers`; joins them all. No
// worker leaves before all are done, since the first to leave makes every
// unfinished wait of the pool throw.
inline void RunOnEveryWorker(s32 workers, const std::function<void(internal::ThreadId&)>& fn) {
    HeapScope scope;
    struct Context {
        const std::function<void(internal::ThreadId&)>* fn;
        Atomic running;
    } context{&fn, {}};
    context.running = workers;
    RunMainPool(
        scope,
        [](void* user, internal::ThreadId& thread, u32) -> int {
            auto* c = static_cast<Context*>(user);
            (*c->fn)(thread);
            --c->running;
            BusyWaitUntilZero(c->running, 0, true, false);
            return 0;
        },
        &context, workers);
}

// A task loop with small memory on a main pool of `workers`, and a
// background pool when asked, in an arena of its own.
struct LoopRig {
    s32 workers = 2;
    ConcurrentFrames frames = ConcurrentFrames::TwoFrames;
    s32 backgroundWorkers = 0;
    u32 memSize = 64 << 10;
    u32 scratchSize = 16 << 10;
    u64 arenaSize = 4 << 20;

    std::unique_ptr<u8[]> arena;
    TaskLoop* loop = nullptr;
    JobPoolImpl* background = nullptr;  // valid during Run only

    bool InArena(const void* p, u64 size) const {
        const u8* b = static_cast<const u8*>(p);
        return b >= arena.get() && b + size <= arena.get() + arenaSize;
    }

    // Returns once every thread of both pools has been joined; exceptions
    // from worker 0 come through.
    void Run(TaskLoop::Setup setup, void* setupData) {
        arena.reset(new u8[arenaSize]);
        StackAlloc alloc(arena.get(), arenaSize);
        Scope scope(alloc, "test");
        loop = scope.New<TaskLoop>(scope, setup, setupData, frames, memSize, scratchSize);
        if (backgroundWorkers) {
            background = CreateBackgroundPool(scope, &TaskLoop::BackgroundPoolEntry, loop, backgroundWorkers);
        }
        RunMainPool(scope, &TaskLoop::MainPoolEntry, loop, workers);
    }
};

}  // namespace tavik::test
