// The engine's physics runtime over the stand-in: start and teardown, the
// kit's reports in the log, and the CPU dispatcher on the job pool.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "phys/physx_fixture.h"
#include "physx/physx.h"
#include "support/harness.h"
#include "support/heap_block_count.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/phys/physx_api.h"
#include "thread/task_support.h"

using namespace physx;

namespace tavik {
namespace {

using test::NothingAlive;

// Builds the physics runtime in a local scope, checks what it exposes, and lets the scope's end
// tear it down so that leftovers can be counted. Most of the remaining code drives the CPU
// dispatcher. Worker 0 of a two-worker pool creates the runtime and submits counting tasks, which
// collect into batches that become pool jobs once full or flushed. The tasks add to atomics owned
// by the test body, so tasks and counters are declared ahead of the workers and outlive the
// runtime. Waiting loops watch releases, because a task is released only after it has run.
TEST(PhysXApi, StartsTheKitAndTearsItDown) {
    {
        LocalScope<4096> scope;
        PhysXApi* api = scope->New<PhysXApi>(nullptr, true);
        PhysicsApi& physics = *api;
        ASSERT_NE(physics.GetFoundation(), nullptr);
        ASSERT_NE(physics.GetPhysics(), nullptr);
        EXPECT_NE(physics.GetCooking(), nullptr);
        EXPECT_EQ(api->m_cudaContextManager.Get(), nullptr);
        EXPECT_FLOAT_EQ(physics.GetPhysics()->getTolerancesScale().mass, 1000);
        EXPECT_TRUE(physics.GetPhysics()->m_articulationsRegistered);
        EXPECT_TRUE(physics.GetPhysics()->m_heightFieldsRegistered);
        EXPECT_FLOAT_EQ(physics.GetCooking()->getParams().skinWidth, 0.025f);
        // Off a pool the kit's tasks run inline.
        EXPECT_EQ(physics.GetDispatcher().getWorkerCount(), 1u);
        EXPECT_EQ(shim::GetLiveCounts().extensions, 1);
        EXPECT_FALSE(physics.IsAborted());
    }
    // This has to stay outside the inner block: the runtime dies with the scope, and a count taken
    // before that would still find the kit's objects.
    EXPECT_TRUE(NothingAlive());
}

TEST(PhysXApi, WithAGpuDeviceStillHasNoCudaManager) {
    LocalScope<4096> scope;
    // Only the address of this int is used, to give the constructor a non-null device pointer.
    // There is no device behind it, so the test relies on construction not using it as one.
    int device = 0;
    PhysXApi* api = scope->New<PhysXApi>(reinterpret_cast<gx::GpuDevice*>(&device), true);
    EXPECT_EQ(api->m_cudaContextManager.Get(), nullptr);
    EXPECT_NE(api->GetPhysics(), nullptr);
}

TEST(PhysXApi, ASecondApiIsReportedAndHarmless) {
    LocalScope<8192> scope;
    PhysXApi* first = scope->New<PhysXApi>(nullptr, false);
    // Installed after the first runtime is up, so an assertion seen here can only come from
    // constructing the second.
    test::ExpectAssertions asserts;
    PhysXApi* second = scope->New<PhysXApi>(nullptr, false);
    EXPECT_TRUE(asserts.Saw("m_foundation"));
    // The second runtime still gets constructed and destroyed, but it holds no kit objects;
    // callers have to be ready for a null GetPhysics. The first one keeps its own.
    EXPECT_EQ(second->GetPhysics(), nullptr);
    EXPECT_NE(first->GetPhysics(), nullptr);
}

TEST(PhysXApi, KitReportsBecomeLogLines) {
    struct Case {
        // Held as int because the table also passes the plain numbers 256 and 512; the cast to the
        // kit's enum happens at the call.
        int code;
        const char* expected;  // null: nothing logged
    };
    const Case cases[] = {
        {PxErrorCode::eDEBUG_INFO, nullptr},
        {PxErrorCode::eDEBUG_WARNING, "WARN : Phys : kit.cpp(7) : the text"},
        {PxErrorCode::eINVALID_PARAMETER, "ERROR : Phys : kit.cpp(7) : Invalid parameter: the text"},
        {PxErrorCode::eINVALID_OPERATION, "ERROR : Phys : kit.cpp(7) : Invalid operation: the text"},
        {PxErrorCode::eOUT_OF_MEMORY, "ERROR : Phys : kit.cpp(7) : Out of memory: the text"},
        {PxErrorCode::eINTERNAL_ERROR, "ERROR : Phys : kit.cpp(7) : Internal error: the text"},
        {PxErrorCode::eABORT, "ERROR : Phys : kit.cpp(7) : PhysX ABORT!! the text"},
        {PxErrorCode::ePERF_WARNING, "WARN : Phys : kit.cpp(7) : Performance: the text"},
        {256, "ERROR : Phys : kit.cpp(7) : Failed to start PhysX: the text"},
        {512, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        bool aborted = false;
        PhysErrorCallback callback(&aborted);
        test::LogCapture log;
        callback.reportError(PxErrorCode::Enum(c.code), "the text", "kit.cpp", 7);
        // A silent case searches for the bare message text, so a line with any prefix or severity
        // would fail it, not just one in the expected format.
        if (c.expected)
            EXPECT_EQ(log.Count(c.expected), 1);
        else
            EXPECT_EQ(log.Count("the text"), 0);
        // Compared in both directions: eABORT must set the flag, and the other codes must leave it
        // false. A fresh flag for each case keeps one abort from leaking into the next.
        EXPECT_EQ(aborted, c.code == PxErrorCode::eABORT);
    }
    bool aborted = false;
    PhysErrorCallback callback(&aborted);
    test::ExpectAssertions asserts;
    // eNO_ERROR is kept out of the table because reporting it is a caller's mistake, answered with
    // an assertion instead of a log line.
    callback.reportError(PxErrorCode::eNO_ERROR, "none", "kit.cpp", 1);
    EXPECT_TRUE(asserts.Saw("false"));
}

TEST(PhysXApi, AllocatorGivesAlignedTaggedBlocks) {
    PhysAllocator allocator;
    void* p = allocator.allocate(100, "T", "f", 1);
    ASSERT_NE(p, nullptr);
    // PhysX requires 16-byte alignment from its allocator callback, since it keeps SIMD data in
    // these blocks. The size of 100 is not a multiple of 16, so alignment cannot come from the
    // size alone.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    allocator.deallocate(p);
    allocator.deallocate(nullptr);
}

// A task that counts its run and its release.
struct ApiCountingTask : PxBaseTask {
    // Shared by all tasks of a test and bumped from both workers, hence atomic. The pointers have
    // no default and must be set before the task is submitted.
    std::atomic<int>* runs;
    std::atomic<int>* releases;
    void run() override { ++*runs; }
    const char* getName() const override { return "CountingTask"; }
    void release() override { ++*releases; }
};

TEST(PhysXApi, DispatcherBatchesTasksOnThePool) {
    test::Watchdog watchdog;
    constexpr int kTasks = 250;
    std::atomic<int> runs{0}, releases{0};
    std::vector<ApiCountingTask> tasks(kTasks);
    for (ApiCountingTask& t : tasks) t.runs = &runs, t.releases = &releases;
    // Two workers: worker 0 submits, both run jobs.
    test::RunOnEveryWorker(2, [&](internal::ThreadId& thread) {
        // Worker 1 leaves the body at once and is then free to take jobs from the pool, while
        // worker 0 alone owns the runtime and submits.
        if (thread.index != 0) return;
        LocalScope<4096> scope;
        PhysXApi* api = scope->New<PhysXApi>(nullptr, true);
        // Flush belongs to the engine's dispatcher and not to the kit's interface, so the concrete
        // type is needed here.
        auto& dispatcher = static_cast<PhysCpuDispatcher&>(api->GetDispatcher());
        EXPECT_EQ(dispatcher.getWorkerCount(), 2u);
        for (ApiCountingTask& t : tasks) dispatcher.submitTask(t);
        // Batches of 100 went to the pool; the last 50 wait for a flush.
        while (releases.load() < 200) thread.pool->RunJob(&thread);
        // Gives a wrongly submitted third batch a chance to show itself: with 250 tasks, two
        // batches of 100 are done and these extra attempts must find none of the other 50.
        for (int i = 0; i < 100; ++i) thread.pool->RunJob(&thread);
        EXPECT_EQ(runs.load(), 200);
        dispatcher.Flush(&thread);
        while (releases.load() < kTasks) thread.pool->RunJob(&thread);
        EXPECT_EQ(runs.load(), kTasks);
    });
    EXPECT_EQ(releases.load(), kTasks);
}

// Each step hands the kit's tasks over in batches: a batch whose job has
// finished is kept for the next, so steady steps take no heap block.
TEST(PhysXApi, DispatcherReusesFinishedBatches) {
    test::Watchdog watchdog;
    // Taken from the dispatcher so that each loop fills a batch exactly; the last submit hands it
    // over and no flush is needed.
    constexpr int kBatch = int(PhysCpuDispatcher::kMaxTasks);
    std::atomic<int> runs{0}, releases{0};
    std::vector<ApiCountingTask> tasks(2 * kBatch);
    for (ApiCountingTask& t : tasks) t.runs = &runs, t.releases = &releases;
    // Starts at a value no count can give, so the final check fails if worker 0 never reaches the
    // measurement.
    s64 blocks = -1;
    test::RunOnEveryWorker(2, [&](internal::ThreadId& thread) {
        if (thread.index != 0) return;
        LocalScope<4096> scope;
        PhysXApi* api = scope->New<PhysXApi>(nullptr, true);
        auto& dispatcher = static_cast<PhysCpuDispatcher&>(api->GetDispatcher());
        for (int i = 0; i < kBatch; ++i) dispatcher.submitTask(tasks[i]);
        while (releases.load() < kBatch) thread.pool->RunJob(&thread);
        {
            // Counting starts only after the first batch has released its tasks, since a batch
            // still in use could not be reused and a new one would be allocated.
            test::HeapBlockCount count;
            for (int i = kBatch; i < 2 * kBatch; ++i) dispatcher.submitTask(tasks[i]);
            // Stopped before the wait below, so only the submits and the handover are measured,
            // not the running of the jobs.
            blocks = count.Stop();
        }
        while (releases.load() < 2 * kBatch) thread.pool->RunJob(&thread);
    });
    EXPECT_EQ(blocks, 0);
    EXPECT_EQ(runs.load(), 2 * kBatch);
    EXPECT_EQ(releases.load(), 2 * kBatch);
}

// A step's results come once its last task has run, while the pool still
// ends that task's job: the runtime torn down then waits for the job.
TEST(PhysXApi, TeardownWaitsForABatchStillRunning) {
    test::Watchdog watchdog;
    constexpr int kBatch = int(PhysCpuDispatcher::kMaxTasks);
    std::atomic<int> runs{0}, releases{0};
    std::atomic<bool> started{false}, finished{false};
    struct SlowTask : ApiCountingTask {
        std::atomic<bool>* started;
        std::atomic<bool>* finished;
        void run() override {
            *started = true;
            // Holds the job open long enough for worker 0 to leave its scope while the task is
            // still running. Without the delay the job could end first and the test would pass
            // without any waiting.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ApiCountingTask::run();
            *finished = true;
        }
    };
    // One short of a batch: the slow task fills the remaining place, so the last submit sends the
    // batch off.
    std::vector<ApiCountingTask> tasks(kBatch - 1);
    for (ApiCountingTask& t : tasks) t.runs = &runs, t.releases = &releases;
    SlowTask slow;
    slow.runs = &runs, slow.releases = &releases, slow.started = &started, slow.finished = &finished;
    bool finishedAtTeardown = false;
    test::RunOnEveryWorker(2, [&](internal::ThreadId& thread) {
        if (thread.index != 0) return;
        {
            LocalScope<4096> scope;
            PhysXApi* api = scope->New<PhysXApi>(nullptr, true);
            // Worker 0 only yields after submitting and never runs a job itself. Were it to help
            // out, it could run the slow task to its end before teardown, leaving nothing to wait
            // for.
            api->GetDispatcher().submitTask(slow);
            for (ApiCountingTask& t : tasks) api->GetDispatcher().submitTask(t);
            // The full batch went to the pool; worker 1 takes the slow task.
            while (!started) std::this_thread::yield();
        }
        // Read straight after the scope closes, while still on worker 0. Read after the workers
        // have ended, it would be true even if teardown had not waited.
        finishedAtTeardown = finished;
    });
    EXPECT_TRUE(finishedAtTeardown);
    EXPECT_EQ(runs.load(), kBatch);
    EXPECT_EQ(releases.load(), kBatch);
}

TEST(PhysXApi, DispatcherDropsAnUnflushedBatchAtTeardown) {
    test::Watchdog watchdog;
    std::atomic<int> runs{0}, releases{0};
    std::vector<ApiCountingTask> tasks(10);
    for (ApiCountingTask& t : tasks) t.runs = &runs, t.releases = &releases;
    test::RunOnEveryWorker(2, [&](internal::ThreadId& thread) {
        if (thread.index != 0) return;
        LocalScope<4096> scope;
        PhysXApi* api = scope->New<PhysXApi>(nullptr, true);
        for (ApiCountingTask& t : tasks) api->GetDispatcher().submitTask(t);
    });
    EXPECT_EQ(runs.load(), 0);
    // Dropped tasks are not released either, so code that counts on release must flush before
    // tearing the runtime down.
    EXPECT_EQ(releases.load(), 0);
    EXPECT_TRUE(NothingAlive());
}

}  // namespace
}  // namespace tavik
