// The task loop's cost of an empty frame (two frame allocations, as the game
// runs it) with 1, 2 and 4 workers, against the floor of a lockstep frame:
// std::barrier over the same number of std::threads, whose completion step
// prepares the next frame.
#include <benchmark/benchmark.h>

#include <barrier>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/thread/job_pool.h"
#include "tavik/core/thread/task_loop.h"

namespace tavik {
namespace {

constexpr u32 kWarmUpFrames = 100;
constexpr u32 kTimedFrames = 2000;

using Clock = std::chrono::steady_clock;

// Preparations run one after the other, so the fields need no atomics.
struct EmptyFrames {
    u32 next = 0;
    Clock::time_point start;
    Clock::time_point stop;
    u32 frame;  // what every frame hands its workers
};

// The next frame, or null once the timed frames are done.
u32* NextFrame(EmptyFrames& f) {
    const u32 n = f.next++;
    if (n == kWarmUpFrames) f.start = Clock::now();
    if (n == kWarmUpFrames + kTimedFrames) {
        f.stop = Clock::now();
        return nullptr;
    }
    return &f.frame;
}

void* Prepare(Scope&, void* user, void*, void*, internal::ThreadId&, void**) {
    return NextFrame(*static_cast<EmptyFrames*>(user));
}

void EmptyTask(Scope&, void*, void*, void* frame, internal::ThreadId&) { benchmark::DoNotOptimize(frame); }

void* Setup(Scope&, internal::ThreadId& thread, TaskLoop&, TaskLoop::Config& config) {
    if (thread.index == 0) {
        config.userData = config.setupData;
        config.userPrepare = &Prepare;
        config.userTask = &EmptyTask;
    }
    return nullptr;
}

void BM_TaskLoopEmptyFrame(benchmark::State& state) {
    const s32 workers = static_cast<s32>(state.range(0));
    constexpr u64 kArena = 8 << 20;
    std::unique_ptr<u8[]> arena(new u8[kArena]);
    double seconds = 0;
    for (auto _ : state) {
        EmptyFrames frames;
        {
            StackAlloc alloc(arena.get(), kArena);
            Scope scope(alloc, "bench");
            auto* loop = scope.New<TaskLoop>(scope, &Setup, &frames, ConcurrentFrames::TwoFrames, 1 << 20, 256 << 10);
            RunMainPool(scope, &TaskLoop::MainPoolEntry, loop, workers);
        }
        const double elapsed = std::chrono::duration<double>(frames.stop - frames.start).count();
        state.SetIterationTime(elapsed);
        seconds += elapsed;
    }
    state.counters["ns_per_frame"] = seconds * 1e9 / (static_cast<double>(state.iterations()) * kTimedFrames);
}
BENCHMARK(BM_TaskLoopEmptyFrame)->Arg(1)->Arg(2)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BarrierEmptyFrame(benchmark::State& state) {
    const int workers = static_cast<int>(state.range(0));
    double seconds = 0;
    for (auto _ : state) {
        EmptyFrames frames;
        bool done = false;
        auto prepare = [&]() noexcept { done = NextFrame(frames) == nullptr; };
        std::barrier sync(workers, prepare);
        auto body = [&] {
            while (!done) {
                benchmark::DoNotOptimize(frames.frame);
                sync.arrive_and_wait();
            }
        };
        std::vector<std::thread> threads;
        for (int i = 1; i < workers; ++i) threads.emplace_back(body);
        body();
        for (auto& t : threads) t.join();
        const double elapsed = std::chrono::duration<double>(frames.stop - frames.start).count();
        state.SetIterationTime(elapsed);
        seconds += elapsed;
    }
    state.counters["ns_per_frame"] = seconds * 1e9 / (static_cast<double>(state.iterations()) * kTimedFrames);
}
BENCHMARK(BM_BarrierEmptyFrame)->Arg(1)->Arg(2)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavik
