#pragma once
// Pieces shared by the task-section and task-loop tests.
#include <functional>

#include "support.h"
#include "tavik/core/thread/job_pool.h"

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

// How often the pool's wake event was released (reads it back to zero).
inline u32 CountWakes(JobPoolImpl& pool) {
    u32 wakes = 0;
    while (wakes < 100 && pool.WaitForWakeEvent()) ++wakes;
    return wakes;
}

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

}  // namespace tavik::test
