/*
 * Builds job pools and gives each worker its thread record before the user's entry function runs.
 * A main pool uses the calling thread as worker 0 and returns when that worker's entry does. A
 * background pool gets a new thread for each worker, and its creator does not wait for them. A
 * worker that leaves raises the exit flag its pool shares.
 */
#include "tavik/core/alloc/scope.h"
#include "tavik/core/math/random.h"
#include "tavik/core/thread/job_pool.h"

namespace tavik {

namespace {

int PoolThreadEntry(void* record, u32 osThreadId) {
    // The thread's generator now: its first job list would otherwise take it
    // from the heap in the middle of a frame.
    (void)GetThreadRandom();
    return PoolWorkerMain(*static_cast<PoolWorkerRecord*>(record), osThreadId);
}

s32 ClampWorkers(s32 count) {
    if (!tqVerifyMsg(count <= kMaxPoolWorkers, "count <= kMaxPoolWorkers")) return kMaxPoolWorkers;
    return count < 1 ? 1 : count;
}

// Builds the exit flag, the pool and threads for workers first .. count - 1.
JobPoolImpl* BuildPool(Scope& scope, PoolWorkerEntry entry, void* userData, s32 count, s32 first, const char* name,
                       Atomic*& exit) {
    exit = scope.New<Atomic>(0);
    JobPoolImpl* pool = scope.New<JobPoolImpl>(scope);
    for (s32 i = first; i < count; ++i) {
        // The new thread reads its record after this loop has moved on, so the record lives in the
        // scope.
        PoolWorkerRecord* record = scope.New<PoolWorkerRecord>(PoolWorkerRecord{entry, exit, pool, i, count, userData});
        scope.New<Thread>(scope, &PoolThreadEntry, record, name);
    }
    return pool;
}

}  // namespace

int PoolWorkerMain(PoolWorkerRecord& record, u32 osThreadId) {
    internal::ThreadId thread;
    thread.mask = 1u << record.index;
    thread.index = record.index;
    thread.poolSize = record.count;
    // Shifted in 64 bits, because a 32-bit shift by 32 is undefined; 4 workers give 0xF.
    thread.poolMask = static_cast<u32>((1ull << record.count) - 1);
    thread.exit = record.exit;
    thread.pool = record.pool;
    thread.poolId = record.pool ? record.pool->Id() : -1;
    // Points into this stack frame, so Leave clears it before the frame goes.
    internal::_tq_thread_id = &thread;

    // Also on the way out of an exception, so the other workers stop waiting.
    struct Leave {
        internal::ThreadId& thread;
        Atomic* exit;
        ~Leave() {
            if (exit) *exit = 1;
            thread = internal::ThreadId{};
            internal::_tq_thread_id = nullptr;
        }
    } leave{thread, record.exit};
    return record.entry(record.userData, thread, osThreadId);
}

int RunMainPool(Scope& scope, PoolWorkerEntry entry, void* userData, s32 count) {
    if (count < 1) {
        // One less than the count: 8 gives 7 workers, and 1 still gives 1.
        const s32 cores = static_cast<s32>(NumberOfPhysicalCores(scope)) - 1;
        count = cores < 1 ? 1 : (cores > kMaxPoolWorkers ? kMaxPoolWorkers : cores);
    }
    count = ClampWorkers(count);
    Atomic* exit = nullptr;
    JobPoolImpl* pool = BuildPool(scope, entry, userData, count, 1, "Pool", exit);
    // Can stay on the stack, as this function outlasts worker 0's run.
    PoolWorkerRecord worker0{entry, exit, pool, 0, count, userData};
    return PoolWorkerMain(worker0, 0);
}

JobPoolImpl* CreateBackgroundPool(Scope& scope, PoolWorkerEntry entry, void* userData, s32 count, const char* name) {
    count = ClampWorkers(count);
    Atomic* exit = nullptr;
    // Starts at worker 0, as the caller does not become a worker.
    return BuildPool(scope, entry, userData, count, 0, name ? name : "BackgroundPool", exit);
}

}  // namespace tavik
