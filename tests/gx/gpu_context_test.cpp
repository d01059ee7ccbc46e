// Contexts and command lists: the deferred pool, finishing, submission and
// abort, over the stand-in's recording contexts.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "gx/gx_fixture.h"
#include "support/harness.h"
#include "thread/support.h"

namespace tavik {
namespace {

using gx::GpuDeviceD11;

// Takes contexts through acquiring, recording, finishing and then submitting or aborting, and
// checks what reaches the back buffer. Deferred contexts come from a pool of seven; Submit and
// AbortContext both put them back. The tests watch two things: the journal of native calls and the
// first texel of the back buffer. Several tests end by holding all seven contexts at once, which
// would block if one had been lost. The immediate context stands outside the pool and finishes its
// frame with Present.
class GpuContextTest : public test::GxFixture {
protected:
    // The journal is cleared after the device exists, so the calls made during creation do not
    // enter the counts.
    void SetUp() override {
        GxFixture::SetUp();
        m_device = MakeDevice();
        ASSERT_NE(m_device, nullptr);
        d3d11shim::ClearJournal();
    }
    // Records a clear of the back buffer, as a render pass would.
    static void RecordClear(gx::GpuContext* ctx, const float color[4]) {
        auto& c = static_cast<gx::BaseContextD11&>(*ctx);
        // The context leads back to its device, whose texture table holds the back buffer's render
        // target view.
        ID3D11RenderTargetView* rtv = c.m_owner->m_textures[c.m_owner->m_backBuffer.Value()].rtv;
        c.context->OMSetRenderTargets(1, &rtv, nullptr);
        c.context->ClearRenderTargetView(rtv, color);
        // The clear goes straight to the native context, so the wrapper has to be told that it now
        // holds work. A context finished without any work is submitted without executing a list.
        c.MarkWork();
    }
    // The back buffer's first texel when it was cleared; empty otherwise.
    std::vector<unsigned char> BackBufferTexel() {
        ID3D11Resource* back = nullptr;
        // GetResource adds a reference, which the Release below gives back; without it the back
        // buffer would outlive its device.
        D11().m_textures[D11().m_backBuffer.Value()].rtv->GetResource(&back);
        std::vector<unsigned char> bytes;
        d3d11shim::RegionKind kind{};
        // EXPECT and not ASSERT, because a fatal assertion cannot return from a function that
        // yields a value.
        EXPECT_TRUE(d3d11shim::ReadSubresource(back, 0, 0, &bytes, &kind));
        back->Release();
        if (kind != d3d11shim::RegionKind::Cleared) return {};
        // Four bytes make one texel: a red clear reads 255, 0, 0, 255.
        return std::vector<unsigned char>(bytes.begin(), bytes.begin() + 4);
    }
    // Names must match in full; each equal entry adds 1 through the bool.
    static int Count(const std::vector<std::string>& journal, const char* name) {
        int n = 0;
        for (const auto& j : journal) n += j == name;
        return n;
    }
};

TEST_F(GpuContextTest, TheEighthAcquisitionWaitsUntilAnotherThreadGivesOneBack) {
    // If the waiting thread were never woken, the join below would block for good.
    test::Watchdog watchdog;
    std::vector<gx::GpuContext*> held;
    for (int i = 0; i < 7; ++i) held.push_back(m_device->AcquireDeferredContext());
    for (gx::GpuContext* c : held) ASSERT_NE(c, nullptr);

    test::LogCapture log;
    // Written by the waiting thread while this one reads it, hence atomic.
    std::atomic<gx::GpuContext*> eighth{nullptr};
    std::thread waiter([&] { eighth = m_device->AcquireDeferredContext(); });
    // Gives the waiter time to find the pool empty, which the count of log lines below depends on.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(eighth.load(), nullptr) << "no context was free";
    std::thread giver([&] { m_device->AbortContext(*held.back()); });
    giver.join();
    waiter.join();
    EXPECT_EQ(eighth.load(), held.back()) << "the one given back";
    EXPECT_EQ(log.Count("deferred contexts are in use"), 1) << "logged once, not every turn";
    // The eighth context is the one given back, so the list again names each held context once and
    // the loop aborts none twice.
    held.back() = eighth.load();
    for (gx::GpuContext* c : held) m_device->AbortContext(*c);
    NextFrame(m_device);
}

// Ids start at 1. Both contexts are back before the third acquisition, the second one by abort and
// the first by submission, and context 1 comes out again.
TEST_F(GpuContextTest, AFreshPoolHandsOutTheFirstContextFirstAndGetsItBack) {
    auto id = [](gx::GpuContext* ctx) { return static_cast<gx::BaseContextD11*>(ctx)->id; };
    gx::GpuContext* first = m_device->AcquireDeferredContext();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(id(first), 1);
    gx::GpuContext* second = m_device->AcquireDeferredContext();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(id(second), 2);
    m_device->AbortContext(*second);
    // Submit needs a finished command list, while AbortContext also accepts a context that is
    // still recording.
    first->Finish();
    m_device->Submit(*first);
    gx::GpuContext* again = m_device->AcquireDeferredContext();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(id(again), 1);
    m_device->AbortContext(*again);
    NextFrame(m_device);
}

// Finish just closes the list. The clear happens when Submit executes it, and an abort drops it
// whether or not it was finished.
TEST_F(GpuContextTest, RecordedWorkReachesStorageAtSubmitAndNeverAfterAbort) {
    const float red[4] = {1, 0, 0, 1};
    // Differs from the submitted red, so an aborted clear that ran anyway would show in the texel.
    const float blue[4] = {0, 0, 1, 1};
    gx::GpuContext* ctx = m_device->AcquireDeferredContext();
    ASSERT_NE(ctx, nullptr);
    RecordClear(ctx, red);
    ctx->Finish();
    EXPECT_TRUE(BackBufferTexel().empty()) << "finished is not run";
    EXPECT_TRUE(m_device->Submit(*ctx).IsEmpty());
    EXPECT_EQ(BackBufferTexel(), (std::vector<unsigned char>{255, 0, 0, 255}));
    EXPECT_EQ(Count(d3d11shim::Journal(), "ExecuteCommandList"), 1);

    // Aborted unfinished and aborted finished: neither reaches storage.
    for (bool finish : {false, true}) {
        gx::GpuContext* again = m_device->AcquireDeferredContext();
        RecordClear(again, blue);
        if (finish) again->Finish();
        m_device->AbortContext(*again);
    }
    EXPECT_EQ(BackBufferTexel(), (std::vector<unsigned char>{255, 0, 0, 255}));
    EXPECT_EQ(Count(d3d11shim::Journal(), "ExecuteCommandList"), 1);

    // The lists go at the next frame start; the contexts are all back.
    const long lists = d3d11shim::LiveObjects(d3d11shim::ObjectType::Other);
    // Executed and dropped lists stay alive until here, which is why the object count is read just
    // before.
    NextFrame(m_device);
    EXPECT_LT(d3d11shim::LiveObjects(d3d11shim::ObjectType::Other), lists);
    std::vector<gx::GpuContext*> all;
    // Would wait forever if a submitted or aborted context had not returned.
    for (int i = 0; i < 7; ++i) all.push_back(m_device->AcquireDeferredContext());
    for (gx::GpuContext* c : all) m_device->AbortContext(*c);
}

// The native list is still closed once, but with no work marked Submit skips the execution and
// just returns the context to the pool.
TEST_F(GpuContextTest, AContextFinishedEmptyIsSubmittedWithoutExecuting) {
    gx::GpuContext* ctx = m_device->AcquireDeferredContext();
    ctx->Finish();
    m_device->Submit(*ctx);
    EXPECT_EQ(Count(d3d11shim::Journal(), "ExecuteCommandList"), 0);
    EXPECT_EQ(Count(d3d11shim::Journal(), "FinishCommandList"), 1);
    // Back in the pool: seven can be held again.
    std::vector<gx::GpuContext*> all;
    for (int i = 0; i < 7; ++i) all.push_back(m_device->AcquireDeferredContext());
    for (gx::GpuContext* c : all) m_device->AbortContext(*c);
}

// A failed Finish leaves finishedCmdList null. Submit then asserts and executes nothing, yet still
// returns the context to the pool.
TEST_F(GpuContextTest, AFinishThatFailsWarnsAndLeavesNoList) {
    struct Case {
        const char* warning;
        bool removeDevice;  // else the kit runs out of memory
    };
    // Both rows use the same device, so removal comes last: a removed Direct3D device does not
    // come back.
    const Case cases[] = {
        {"Failed to compile command list due to out-of-memory condition!", false},
        {"Failed to compile command list due to device removed condition!", true},
    };
    const float red[4] = {1, 0, 0, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        gx::GpuContext* ctx = m_device->AcquireDeferredContext();
        RecordClear(ctx, red);
        if (c.removeDevice)
            d3d11shim::RemoveDevice(D11().m_device, DXGI_ERROR_DEVICE_REMOVED);
        else
            d3d11shim::FailNext("FinishCommandList", E_OUTOFMEMORY);
        test::LogCapture log;
        ctx->Finish();
        EXPECT_TRUE(log.Has(std::string("WARN : D3D11 : ") + c.warning));
        EXPECT_EQ(static_cast<gx::BaseContextD11*>(ctx)->finishedCmdList, nullptr);
        {
            // The scope keeps the expected assertion to this one call; an assertion anywhere else
            // still fails the test.
            test::ExpectAssertions expected;
            m_device->Submit(*ctx);
            EXPECT_TRUE(expected.Saw("ctx.finished && ctx.finishedCmdList"));
        }
        EXPECT_TRUE(BackBufferTexel().empty());
        EXPECT_EQ(Count(d3d11shim::Journal(), "ExecuteCommandList"), 0);
    }
    std::vector<gx::GpuContext*> all;
    // One context was used per failing row, and both must be free again for this to finish.
    for (int i = 0; i < 7; ++i) all.push_back(m_device->AcquireDeferredContext());
    for (gx::GpuContext* c : all) m_device->AbortContext(*c);
}

// Submit compares the context with the immediate one, while AbortContext finds that its index lies
// outside the pool's range.
TEST_F(GpuContextTest, TheImmediateContextIsNeverSubmittedNorPooled) {
    gx::GpuContext* immediate = m_device->GetImmediateContext();
    {
        test::ExpectAssertions expected;
        m_device->Submit(*immediate);
        EXPECT_TRUE(expected.Saw("self.m_immediate != &ctx"));
    }
    {
        test::ExpectAssertions expected;
        m_device->AbortContext(*immediate);
        EXPECT_TRUE(expected.Saw("index >= 0 && index < (int)self.m_deferred->m_deferredGraphicsIds.Capacity()"));
    }
    // Neither refused call may leave a mark on the immediate context, which goes on recording.
    EXPECT_FALSE(static_cast<gx::BaseContextD11*>(immediate)->finished);
    // A fence cannot be waited on; a list of contexts is refused whole.
    gx::GpuContext* ctx = m_device->AcquireDeferredContext();
    ctx->Finish();
    gx::DmaContext* list[] = {ctx};
    {
        test::ExpectAssertions expected;
        EXPECT_TRUE(m_device->Submit(list, 1).IsEmpty());
        // The list raises a single assertion and the fence below a second, both counted by the
        // same object.
        EXPECT_EQ(expected.Count(), 1);
        m_device->Submit(*ctx, gx::GpuFence{7});
        EXPECT_EQ(expected.Count(), 2);
    }
    EXPECT_EQ(Count(d3d11shim::Journal(), "ExecuteCommandList"), 0);
}

// The warning comes at the first empty frame after a drawn one and then stays silent until
// something is drawn again. Frames before the first draw are not reported.
TEST_F(GpuContextTest, TheImmediateContextWarnsOnceOfEmptyFrames) {
    test::LogCapture log;
    m_device->Present();
    m_device->Present();
    EXPECT_EQ(log.Count("Nothing was rendered this frame!!!"), 0) << "start-up draws nothing yet";
    const float red[4] = {1, 0, 0, 1};
    // Draws through a deferred context, so the frame counts as drawn because of the submission and
    // not because of work on the immediate context.
    auto drawOne = [&] {
        gx::GpuContext* ctx = m_device->AcquireDeferredContext();
        RecordClear(ctx, red);
        ctx->Finish();
        m_device->Submit(*ctx);
        m_device->Present();
    };
    drawOne();
    EXPECT_EQ(log.Count("Nothing was rendered this frame!!!"), 0) << "the submitted work counts";
    m_device->Present();
    EXPECT_EQ(log.Count("WARN : DebugBlink : Nothing was rendered this frame!!!"), 1);
    m_device->Present();
    EXPECT_EQ(log.Count("Nothing was rendered this frame!!!"), 1) << "once per run of empty frames";
    drawOne();
    m_device->Present();
    EXPECT_EQ(log.Count("Nothing was rendered this frame!!!"), 2) << "empty again";
    drawOne();
    for (int i = 0; i < 3; ++i) {
        // Excuses just the next Present, so it is repeated for each frame. A skipped frame does
        // not use up the warning either: the plain Present afterwards still reports.
        m_device->SkipFrame();
        m_device->Present();
    }
    EXPECT_EQ(log.Count("Nothing was rendered this frame!!!"), 2) << "left undrawn on purpose";
    m_device->Present();
    EXPECT_EQ(log.Count("Nothing was rendered this frame!!!"), 3) << "empty, and not skipped";
}

// Acquiring makes the calling thread the owner, and ValidateThread asserts when the owner mask
// names another.
TEST_F(GpuContextTest, ContextsAreUsedOnlyByTheirOwner) {
    gx::GpuContext* ctx = m_device->AcquireDeferredContext();
    auto& base = static_cast<gx::BaseContextD11&>(*ctx);
    EXPECT_TRUE(base.IsThreadCurrent());
    base.m_ownerMask = 1u << 3;  // as if worker 3 had taken it
    {
        test::ExpectAssertions expected;
        base.ValidateThread();
        EXPECT_TRUE(expected.Saw("IsGpuThreadCurrent()"));
    }
    // Ownership is taken back before the abort, which runs outside the block that expects
    // assertions.
    base.SetOwnerToCurrentThread();
    m_device->AbortContext(*ctx);
}

// A context queues what its recorded work still uses; the queue grows as
// needed and is emptied only once the work is submitted or presented.
TEST_F(GpuContextTest, PendingReleasesAllHappenOnlyOnceTheContextIsDone) {
    constexpr int kBuffers = 100;  // more than any fixed list would hold
    const float red[4] = {1, 0, 0, 1};
    // The two kinds of context reach their end differently: a deferred one at Submit, the
    // immediate one at Present.
    struct Case {
        const char* what;
        bool deferred;
    };
    for (const Case c : {Case{"deferred, at submit", true}, Case{"immediate, at present", false}}) {
        SCOPED_TRACE(c.what);
        // Read again for each row, as both rows share the device and its own buffers.
        const long nativeBefore = d3d11shim::LiveObjects(d3d11shim::ObjectType::Buffer);
        gx::GpuContext* ctx = c.deferred ? m_device->AcquireDeferredContext() : m_device->GetImmediateContext();
        auto& base = static_cast<gx::BaseContextD11&>(*ctx);
        RecordClear(ctx, red);
        std::vector<BufferId> ids;
        for (int i = 0; i < kBuffers; ++i) {
            ids.push_back(m_device->CreateBuffer({"pending"}, nullptr, 64, gx::BufferBindFlags::VertexBuffer, 0));
            ASSERT_TRUE(ids.back().IsValid());
            // Queues the release directly; from here on the context is responsible for releasing
            // the buffer.
            base.m_pendingReleases.push_back(ResourceId(ids.back()));
        }
        EXPECT_EQ(d3d11shim::LiveObjects(d3d11shim::ObjectType::Buffer), nativeBefore + kBuffers);
        if (c.deferred) ctx->Finish();
        // Finishing must not release anything, because the list has not run yet and may still
        // refer to the buffers.
        for (BufferId id : ids) EXPECT_TRUE(D11().m_buffers.IsValidId(id.Value())) << "still in use";
        if (c.deferred)
            m_device->Submit(*ctx);
        else
            m_device->Present();
        for (BufferId id : ids) EXPECT_FALSE(D11().m_buffers.IsValidId(id.Value()));
        // An invalid id alone would not prove that the native buffer is gone, so the objects are
        // counted as well.
        EXPECT_EQ(d3d11shim::LiveObjects(d3d11shim::ObjectType::Buffer), nativeBefore);
        EXPECT_EQ(base.m_pendingReleases.size(), 0u);
        EXPECT_GE(base.m_pendingReleases.capacity(), u32(kBuffers)) << "capacity kept for the next frame";
    }
}

}  // namespace
}  // namespace tavik
