// Job and job-list dispatch on our pool against oneTBB (task_group and
// parallel_for) over the same work and the same number of threads.
#include <benchmark/benchmark.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>
#include <memory>
#include <vector>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/core/thread/job_pool.h"

namespace tavik {
namespace {

// Times the same work dispatched two ways, on the engine's job pool and on oneTBB, for worker
// counts 1, 2, 4 and 8. A Round carries what a run shares: the benchmark state, the countdown of
// unfinished work and the output array. The pool runs drive the benchmark loop from inside the
// pool, on thread 0, while the TBB runs drive it inside a task_arena. Both sides call the same job
// bodies, so the difference lies in dispatch and waiting.
constexpr int kJobs = 1000;      // single jobs per round
constexpr int kIndices = 10000;  // indices per job list

// A few dozen nanoseconds of work per job or index.
inline u64 Work(u64 seed) {
    u64 x = seed * 0x9E3779B97F4A7C15ull;
    // Each pass needs the previous x, so the sixteen steps form one dependency chain that can't be
    // run side by side.
    for (int i = 0; i < 16; ++i) x = (x ^ (x >> 29)) * 0xBF58476D1CE4E5B9ull;
    return x;
}

struct Round {
    benchmark::State* state;
    // Must be set before the first push of a round, as a job may finish and count down while
    // others are still being pushed.
    Atomic remaining{0};
    std::vector<u64> out = std::vector<u64>(kIndices);
    bool lists = false;
};

void SingleJob(void* data, internal::ThreadId*) {
    auto* r = static_cast<Round*>(data);
    benchmark::DoNotOptimize(Work(static_cast<u64>(r->remaining)));
    // Counts down after the work, so zero means every job's work is finished, not merely started.
    --r->remaining;
}

// Each index writes only its own slot, so the array needs no lock.
void ListIndex(void* data, u32 index, internal::ThreadId*) { static_cast<Round*>(data)->out[index] = Work(index); }
void ListDone(void* data, internal::ThreadId*) { --static_cast<Round*>(data)->remaining; }

int PoolEntry(void* user, internal::ThreadId& thread, u32) {
    auto* round = static_cast<Round*>(user);
    if (thread.index != 0) {
        // Idle workers wait the way background workers do.
        BusyWait<1> wait(&thread);
        while (*thread.exit == 0) wait.Wait(1);
        return 0;
    }
    JobPoolImpl* pool = thread.pool;
    for (auto _ : *round->state) {
        if (round->lists) {
            // One count for the whole list: ListDone takes it to zero, whereas single jobs take
            // away one each from 1,000.
            round->remaining = 1;
            pool->PushJob(JobPool::JobList{&ListIndex, &ListDone, round, kIndices}, &thread);
        } else {
            round->remaining = kJobs;
            for (int i = 0; i < kJobs; ++i) pool->PushJob(JobPool::Job{&SingleJob, round});
        }
        // The next iteration resets the same counter, so a round has to drain completely first.
        BusyWaitUntilZero(round->remaining, 0, true, false);
    }
    return 0;
}

void RunOurs(benchmark::State& state, bool lists) {
    const s32 workers = static_cast<s32>(state.range(0));
    std::unique_ptr<u8[]> block(new u8[1 << 20]);
    StackAlloc alloc(block.get(), 1 << 20);
    Scope scope(alloc, "bench");
    Round round;
    round.state = &state;
    round.lists = lists;
    RunMainPool(scope, &PoolEntry, &round, workers);
    state.SetItemsProcessed(state.iterations() * (lists ? kIndices : kJobs));
}

void BM_JobPool_Jobs(benchmark::State& state) { RunOurs(state, false); }
void BM_JobPool_List(benchmark::State& state) { RunOurs(state, true); }

void BM_Tbb_TaskGroup(benchmark::State& state) {
    tbb::task_arena arena(static_cast<int>(state.range(0)));
    arena.execute([&] {
        Round round;
        for (auto _ : state) {
            // SingleJob still counts down here to keep its cost equal, but group.wait() is what
            // ends the round.
            round.remaining = kJobs;
            tbb::task_group group;
            for (int i = 0; i < kJobs; ++i) group.run([&round] { SingleJob(&round, nullptr); });
            group.wait();
        }
    });
    state.SetItemsProcessed(state.iterations() * kJobs);
}

template <class Partitioner>
void BM_Tbb_ParallelFor(benchmark::State& state) {
    tbb::task_arena arena(static_cast<int>(state.range(0)));
    arena.execute([&] {
        Round round;
        Partitioner partitioner;
        for (auto _ : state) {
            tbb::parallel_for(
                tbb::blocked_range<u32>(0, kIndices, 1),
                [&round](const tbb::blocked_range<u32>& r) {
                    for (u32 i = r.begin(); i != r.end(); ++i) ListIndex(&round, i, nullptr);
                },
                partitioner);
        }
    });
    state.SetItemsProcessed(state.iterations() * kIndices);
}

void Workers(benchmark::internal::Benchmark* b) {
    for (int w : {1, 2, 4, 8}) b->Arg(w);
    // Wall time, because the calling thread's CPU time would leave out work done on the other
    // threads.
    b->ArgName("workers")->UseRealTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_JobPool_Jobs)->Name("Jobs/JobPool")->Apply(Workers);
BENCHMARK(BM_Tbb_TaskGroup)->Name("Jobs/tbb_task_group")->Apply(Workers);
BENCHMARK(BM_JobPool_List)->Name("JobList/JobPool")->Apply(Workers);
BENCHMARK(BM_Tbb_ParallelFor<tbb::simple_partitioner>)->Name("JobList/tbb_parallel_for_grain1")->Apply(Workers);
BENCHMARK(BM_Tbb_ParallelFor<tbb::auto_partitioner>)->Name("JobList/tbb_parallel_for_auto")->Apply(Workers);

}  // namespace
}  // namespace tavik
