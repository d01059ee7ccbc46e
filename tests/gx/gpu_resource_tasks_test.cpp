// Resource tasks: when they run, what a full queue does, release records and
// deferred texture releases, and many producers against the GPU thread.
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "gx/gx_fixture.h"
#include "support/harness.h"
#include "thread/support.h"

namespace tavik {
namespace {

using gx::DeferredResourceTask;
using gx::GpuDeviceD11;

// A caller's own task: notes the order it ran in and frees itself.
struct NoteTask : DeferredResourceTask {
    // Belongs to the test and is written when the task runs, so it must outlive the queue's hold
    // on the task.
    std::vector<int>* order;
    int tag;
    // The cast holds because New pairs this function with a NoteTask. The task deletes itself
    // here, so it must run exactly once and nobody may touch it afterwards.
    static void Run(DeferredResourceTask* task, GpuDeviceD11&) {
        auto* self = static_cast<NoteTask*>(task);
        self->order->push_back(self->tag);
        delete self;
    }
    static NoteTask* New(std::vector<int>& order, int tag) {
        auto* t = new NoteTask;
        t->fn = &Run;
        // Frame 0 leaves the choice to PushResourceTask, which stamps the task with the frame
        // after the current one.
        t->frame = 0;
        t->order = &order;
        t->tag = tag;
        return t;
    }
};

class GpuResourceTasks : public test::GxFixture {};

// Pushed in frame 5, the task is stamped 6. ExecuteResourceTasks returns false while a task is
// still waiting for its frame, and true once the queue is empty.
TEST_F(GpuResourceTasks, ATaskRunsAtTheStartOfTheNextFrameOnly) {
    gx::GpuDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    GpuDeviceD11& d = D11(device);
    d.m_frame = 5;
    std::vector<int> order;
    NoteTask* task = NoteTask::New(order, 1);
    d.PushResourceTask(task);
    EXPECT_EQ(task->frame, 6u);
    EXPECT_FALSE(d.ExecuteResourceTasks());  // still frame 5
    EXPECT_TRUE(order.empty());
    NextFrame(device);
    EXPECT_EQ(order, std::vector<int>{1});
    EXPECT_TRUE(d.ExecuteResourceTasks());
}

TEST_F(GpuResourceTasks, ATextureReleaseAndATaskOfOneFrameRunInQueueOrder) {
    gx::GpuDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    GpuDeviceD11& d = D11(device);
    const s64 before = device->GetMemoryUsage();
    // Counted before the texture exists, so equality at the end means that the native object is
    // gone as well as the id and the memory booking.
    const long texturesBefore = d3d11shim::LiveObjects(d3d11shim::ObjectType::Texture2D);
    const TextureId t =
        device->CreateTexture(nullptr, {"t"}, gx::TextureFlags::GpuRead, 64, 64, 1, 1, gx::TextureFormat::RGBA8);
    ASSERT_TRUE(t.IsValid());
    std::vector<int> order;
    device->ReleaseTexture(t);
    d.PushResourceTask(NoteTask::New(order, 2));
    // Nothing is given back within the frame.
    EXPECT_GT(device->GetMemoryUsage(), before);
    // The id stays valid for the rest of the frame, so work already recorded with it can still
    // look it up.
    EXPECT_TRUE(d.m_textures.IsValidId(t.Value()));
    NextFrame(device);
    EXPECT_EQ(order, std::vector<int>{2});
    EXPECT_FALSE(d.m_textures.IsValidId(t.Value()));
    EXPECT_EQ(device->GetMemoryUsage(), before);
    EXPECT_EQ(d3d11shim::LiveObjects(d3d11shim::ObjectType::Texture2D), texturesBefore);
}

// A record holds eight objects and further ones go into chained records: 8 fit in one, 9 need a
// second and 17 need three. The first record's own count stays at 8, and an empty record must pass
// through the queue as well.
TEST_F(GpuResourceTasks, ReleaseRecordsOfNoneEightAndNineObjects) {
    gx::GpuDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    GpuDeviceD11& d = D11(device);
    const long before = d3d11shim::LiveObjects(d3d11shim::ObjectType::Buffer);
    for (u32 count : {0u, 8u, 9u, 17u}) {
        gx::DeferredResourceRelease* record = gx::DeferredResourceRelease::New();
        D3D11_BUFFER_DESC desc{};
        desc.ByteWidth = 16;
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = D3D11_BIND_VERTEX_BUFFER;
        for (u32 i = 0; i < count; ++i) {
            ID3D11Buffer* buffer = nullptr;
            ASSERT_EQ(d.m_device->CreateBuffer(&desc, nullptr, &buffer), S_OK);
            // Hands the test's only reference to the record; nothing here calls Release, so the
            // live count can fall back only through the task.
            record->AddResourceToFree(buffer);
        }
        EXPECT_EQ(record->resourceCount, count < 8 ? count : 8u);
        EXPECT_EQ(record->next != nullptr, count > 8) << count;
        d.PushResourceTask(record);
        // Queuing the record releases nothing yet: all the buffers are alive until the next frame
        // starts.
        EXPECT_EQ(d3d11shim::LiveObjects(d3d11shim::ObjectType::Buffer), before + long(count));
        NextFrame(device);
        // Every object of the chain is released, every record freed (ASan).
        EXPECT_EQ(d3d11shim::LiveObjects(d3d11shim::ObjectType::Buffer), before) << count;
    }
}

TEST_F(GpuResourceTasks, TheDeviceDrainsTheQueueWhenDestroyed) {
    gx::GpuDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    GpuDeviceD11& d = D11(device);
    std::vector<int> order;
    device->ReleaseTexture(
        device->CreateTexture(nullptr, {"t"}, gx::TextureFlags::GpuRead, 8, 8, 1, 1, gx::TextureFormat::RGBA8));
    NoteTask* late = NoteTask::New(order, 7);
    late->frame = 3;  // two frames ahead
    d.PushResourceTask(late);
    // Ends the device, so device and d must not be used after this. The list is still alive and
    // shows that a task stamped for a later frame ran instead of being dropped.
    EndScope();  // no leak reported, no texture left (TearDown's live count)
    EXPECT_EQ(order, std::vector<int>{7});
}

TEST_F(GpuResourceTasks, AFullQueueIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    gx::GpuDeviceConfig config;
    // With a limit of 2 the first push succeeds and the second is already fatal.
    config.maxDeferredResourceTasks = 2;
    gx::GpuDevice* device = MakeDevice(config);
    ASSERT_NE(device, nullptr);
    GpuDeviceD11& d = D11(device);
    std::vector<int> order;
    d.PushResourceTask(NoteTask::New(order, 1));  // one task fits
    // The second push happens in a child process. This process's queue still holds only task 1,
    // which is why the list ends up with just that one.
    EXPECT_EXIT(
        {
            internal::SetFatalErrorHook(+[](const char*, const char* text) { fprintf(stderr, "fatal: %s\n", text); });
            d.PushResourceTask(NoteTask::New(order, 2));
        },
        ::testing::ExitedWithCode(255), "fatal: GpuDeviceConfig.maxDeferredResourceTasks was set too low!");
    NextFrame(device);
    EXPECT_EQ(order, std::vector<int>{1});
}

// Producers push from their own threads while the GPU thread starts frames;
// every task runs exactly once, in each producer's order.
TEST_F(GpuResourceTasks, ManyProducersAndTheGpuThreadRunEveryTaskOnce) {
    test::Watchdog watchdog;
    gx::GpuDeviceConfig config;
    config.maxDeferredResourceTasks = 64;
    gx::GpuDevice* device = MakeDevice(config);
    ASSERT_NE(device, nullptr);
    GpuDeviceD11& d = D11(device);
    constexpr int kProducers = 4;
    constexpr int kTasks = 2000;
    // Tasks queued and not yet run, kept below the 64 cells: a full queue is fatal.
    static std::atomic<int> s_inFlight;
    // The counter is static because CountTask::Run can't capture locals, and a static keeps its
    // value if the test is repeated in one process, so it is reset here.
    s_inFlight = 0;
    struct CountTask : DeferredResourceTask {
        std::atomic<int>* runs;
        int* last;  // only the GPU thread touches it
        int index;
        static void Run(DeferredResourceTask* task, GpuDeviceD11&) {
            auto* self = static_cast<CountTask*>(task);
            self->runs[self->index]++;
            // The indices of one producer must rise strictly; last starts at -1, so that index 0
            // passes too.
            EXPECT_LT(*self->last, self->index);
            *self->last = self->index;
            // Given back only after the task has run, so the counter never shows fewer tasks than
            // are queued.
            --s_inFlight;
            delete self;
        }
    };
    std::vector<std::atomic<int>> runs(kProducers * kTasks);
    int last[kProducers];
    for (int& l : last) l = -1;
    std::atomic<bool> done{false};
    // Once done is set, the loop still goes on until ExecuteResourceTasks finds the queue empty,
    // because the last tasks may be stamped for a frame that has not started.
    std::thread gpu([&] {
        while (!done || !d.ExecuteResourceTasks()) NextFrame(device);
    });
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kTasks; ++i) {
                // Reserves a place before the push. Checking and adding in one exchange keeps the
                // count from passing 48, where four producers doing it in two steps could
                // overshoot. A failed exchange yields and reads the counter again.
                for (int n = s_inFlight; n >= 48 || !s_inFlight.compare_exchange_weak(n, n + 1); n = s_inFlight)
                    std::this_thread::yield();
                auto* t = new CountTask;
                t->fn = &CountTask::Run;
                t->frame = 0;
                // Each producer writes to its own stretch of 2000 counters; producer 1, for
                // example, starts at 2000.
                t->runs = runs.data() + p * kTasks;
                t->last = &last[p];
                t->index = i;
                d.PushResourceTask(t);
            }
        });
    }
    // The producers are joined before done is set, so nothing can be pushed after the GPU thread
    // has found the queue empty.
    for (std::thread& t : producers) t.join();
    done = true;
    gpu.join();
    for (std::atomic<int>& r : runs) ASSERT_EQ(r.load(), 1);
}

}  // namespace
}  // namespace tavik
