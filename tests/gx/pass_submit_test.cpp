// Pass submission: what reaches the stand-in for empty lists, clears,
// items of other passes and compute passes, and that markers stay balanced.
#include <cstring>
#include <string>
#include <vector>

#include "gx/draw_rig.h"
#include "gx/gpu_submit_d11.h"
#include "gx/pass_fixture.h"
#include "support/harness.h"
#include "tavik/gx/resource_list.h"

namespace tavik {
namespace {

using Names = std::vector<std::string>;

// The tests count log output by this text and the next, so both have to follow the submitter's
// wording.
constexpr const char* kPassStateWarning =
    "Draw item was prepared using different Pass State data - submitted rendering commands may not match "
    "programmer expectations!";
constexpr const char* kFormatError =
    "Draw item was prepared using different render target formats. May cause corrupt results or hangs on D3D12/PS4!";

// Adds a draw rig, with its own pass, target, constants and writer, on the base fixture's device.
// The rig is therefore built after the base SetUp and released before the base TearDown.
class PassSubmit : public test::PassFixture {
protected:
    void SetUp() override {
        PassFixture::SetUp();
        std::string error;
        ASSERT_TRUE(m_rig.Build(*m_device, GetScope(), 4, error)) << error;
        // Both journals are emptied once the rig exists, so calls made while building it can't
        // count towards a test.
        d3d11shim::ClearJournal();
        d3d11shim::ClearDrawJournal();
    }
    void TearDown() override {
        // The kernel, the markers and the logging are reset here and not in the tests, because a
        // failing ASSERT leaves a test body early and would let them leak into the next test.
        d3d11shim::RegisterKernel("RigFill", nullptr);
        gx::SetPerDrawMarkersEnabled(false);
        gx::SetSubmitLoggingEnabled(false);
        m_rig.Release();
        PassFixture::TearDown();
    }
    gx::GpuContext& Ctx() { return *m_device->GetImmediateContext(); }
    // A sorted key array's items: the entries start at the first pointer.
    gx::DrawList List(const std::vector<gx::DrawItemKey>& keys) {
        // The stride is a whole key, so stepping from the first item pointer lands on the item of
        // each following key. The list points into the caller's vector, which must outlive the
        // submit. An empty vector gives a count of 0 and a null pointer, as &keys[0] would be
        // invalid.
        return {u32(keys.size()), sizeof(gx::DrawItemKey), keys.empty() ? nullptr : &keys[0].item};
    }

    test::DrawRig m_rig;
};

// Colours still holds the push after Markers is empty again, so the two checks together show one
// push and its pop.
TEST_F(PassSubmit, AnEmptyListWithoutAClearTouchesNothingButItsMarker) {
    d3d9perf::SetStatus(1);
    Ctx().Submit(*m_rig.m_pass, {});
    EXPECT_TRUE(d3d11shim::Journal().empty()) << ::testing::PrintToString(d3d11shim::Journal());
    EXPECT_EQ(d3d9perf::Colours().size(), 1u) << "the pass's marker was pushed";
    EXPECT_TRUE(d3d9perf::Markers().empty()) << "and popped";
    EXPECT_STREQ(Immediate().lastMarker, "rig pass");
}

// Red and alpha are 1.0f as bits, which the 8-bit target holds as 0xFF. Reading the texels back
// shows that the clear reached the right target, which the call counts alone can't.
TEST_F(PassSubmit, AnEmptyListWithAClearBindsAndClears) {
    Ctx().Submit(*m_rig.m_pass, {}, Clear(gx::ClearMode::Clear, 0x3F800000, 0, 0, 0x3F800000));
    EXPECT_EQ(JournalCount("OMSetRenderTargets"), 1);
    EXPECT_EQ(JournalCount("ClearRenderTargetView"), 1);
    EXPECT_TRUE(d3d11shim::DrawJournal().empty());
    EXPECT_TRUE(AllTexels(m_rig.m_target, {0xFF, 0, 0, 0xFF}));
}

TEST_F(PassSubmit, ItemsDrawInOrderInsideThePassMarkerAndNullEntriesAreSkipped) {
    d3d9perf::SetStatus(1);
    gx::SetPerDrawMarkersEnabled(true);
    const std::vector<gx::DrawItemKey> keys = {{0, m_rig.Item(*m_rig.m_pass, m_rig.m_constants[0], "first")},
                                               {0, nullptr},
                                               {0, m_rig.Item(*m_rig.m_pass, m_rig.m_constants[1], "second")}};
    // Checked up front, because an item that failed to build would be null and be skipped just
    // like the deliberate gap between the two.
    ASSERT_NE(keys[0].item, nullptr);
    ASSERT_NE(keys[2].item, nullptr);
    Ctx().Submit(*m_rig.m_pass, List(keys));
    const auto draws = d3d11shim::DrawJournal();
    ASSERT_EQ(draws.size(), 2u);
    // Each draw records the marker stack at its moment. If the first item's marker weren't popped
    // before the second draw, "first" would show up in the second list as well.
    EXPECT_EQ(draws[0].markers, (Names{"rig pass", "first"}));
    EXPECT_EQ(draws[1].markers, (Names{"rig pass", "second"}));
    EXPECT_TRUE(d3d9perf::Markers().empty());
}

TEST_F(PassSubmit, ItemsOfAnotherPassAreReportedAndStillDrawn) {
    // Same formats, other pass state; other formats; a pass that ignores its state.
    gx::StateGroupWriter w;
    w.Begin(*m_device, &GetScope());
    gx::RasterDesc raster;
    raster.cull = gx::CullMode::None;
    w.SetRaster(raster);
    const gx::PassState* other = m_rig.m_writer.CreatePassState(w.End(), nullptr);
    gx::RenderPass* otherState = m_rig.m_writer.Create("other state", 0, other, m_rig.m_target, TextureId());
    const TextureId wide = Texture(gx::TextureFlags::RenderTarget, gx::TextureFormat::RGBA16F);
    gx::RenderPass* otherFormat = m_rig.m_writer.Create("other format", 0, nullptr, wide, TextureId());
    // The flag sits on the writer and applies to passes created while it is set, so it is raised
    // around this one Create and dropped again at once.
    m_rig.m_writer.m_ignorePassState = true;
    gx::RenderPass* ignoring = m_rig.m_writer.Create("ignoring", 0, nullptr, m_rig.m_target, TextureId());
    m_rig.m_writer.m_ignorePassState = false;

    struct Case {
        const char* what;
        const gx::RenderPass* compiledFor;
        const gx::RenderPass* submittedTo;
        int warnings, errors;
    };
    // The first pass is the one the item is built for, the second the one it is submitted to.
    // otherState shares the rig's target and so its formats, which leaves just the warning;
    // otherFormat has an RGBA16F target and the default state, which leaves just the error. The
    // last row repeats the state mismatch, but the receiving pass ignores state, so both counts
    // stay 0.
    const Case cases[] = {
        {"same pass", m_rig.m_pass, m_rig.m_pass, 0, 0},
        {"other pass state", otherState, m_rig.m_pass, 1, 0},
        {"other formats", otherFormat, m_rig.m_pass, 0, 1},
        {"pass ignoring its state", otherState, ignoring, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<gx::DrawItemKey> keys = {{0, m_rig.Item(*c.compiledFor, m_rig.m_constants[0])}};
        ASSERT_NE(keys[0].item, nullptr);
        // The draw journal and the log capture start afresh for each case, so the counts below
        // belong to this row alone.
        d3d11shim::ClearDrawJournal();
        test::LogCapture log;
        Ctx().Submit(*c.submittedTo, List(keys));
        EXPECT_EQ(log.Count(kPassStateWarning), c.warnings);
        EXPECT_EQ(log.Count(kFormatError), c.errors);
        EXPECT_EQ(d3d11shim::DrawJournal().size(), 1u) << "drawn all the same";
    }
}

TEST_F(PassSubmit, ANullEntryArrayIsReportedAndDrawsNothing) {
    d3d9perf::SetStatus(1);
    test::ExpectAssertions expect;
    // The list claims 3 entries 16 bytes apart but has no array. The assertion is caught by the
    // guard above, which has to be alive during the call, and the empty marker stack shows that
    // this path also leaves the pass marker balanced.
    Ctx().Submit(*m_rig.m_pass, {3, 16, nullptr});
    EXPECT_TRUE(expect.Saw("false && \"todo\""));
    EXPECT_TRUE(d3d11shim::DrawJournal().empty());
    EXPECT_TRUE(d3d9perf::Markers().empty());
}

TEST_F(PassSubmit, LoggingNamesThePassWhenSwitchedOn) {
    test::LogCapture log;
    Ctx().Submit(*m_rig.m_pass, {}, Clear(gx::ClearMode::Clear, 0, 0, 0, 0));
    // Has to come before the switch: the same capture later holds the lines that are expected, so
    // silence can be proved only here.
    EXPECT_FALSE(log.Has("Submit rig pass"));
    gx::SetSubmitLoggingEnabled(true);
    Ctx().Submit(*m_rig.m_pass, {}, Clear(gx::ClearMode::Clear, 0, 0, 0, 0));
    Ctx().SubmitClear(*m_rig.m_pass, *Clear(gx::ClearMode::Clear, 0, 0, 0, 0));
    EXPECT_TRUE(log.Has("Submit rig pass / 0 - with clear"));
    EXPECT_TRUE(log.Has("Submit rig pass / 0 - Clear only"));
}

TEST_F(PassSubmit, ADeferredContextsItemsDrawWhenItsListRuns) {
    const std::vector<gx::DrawItemKey> keys = {{0, m_rig.Item(*m_rig.m_pass, m_rig.m_constants[0])},
                                               {0, m_rig.Item(*m_rig.m_pass, m_rig.m_constants[1])}};
    gx::GpuContext* deferred = m_device->AcquireDeferredContext();
    ASSERT_NE(deferred, nullptr);
    // The order is record, Finish, then submit on the device. The journal is still empty after
    // Finish, which shows that recording alone draws nothing.
    deferred->Submit(*m_rig.m_pass, List(keys));
    deferred->Finish();
    EXPECT_TRUE(d3d11shim::DrawJournal().empty());
    m_device->Submit(*deferred);
    const auto draws = d3d11shim::DrawJournal();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_TRUE(draws[0].deferred);
}

// ---------------------------------------------------------------------------
// Compute passes

TEST_F(PassSubmit, ComputePassesRunWithTheirReadWriteTargets) {
    const gx::BufferViewFormat words{1, u32(gx::TextureFormat::R32UI), 0};
    const BufferId out = Buffer(64, gx::BufferBindFlags::UnorderedAccess, &words);
    const ResourceId item(out);
    const ResourceListId list = m_device->CreateResourceList({"rig rw"}, 1, 1, &item);
    ASSERT_TRUE(list.IsValid());
    // The pass has no colour or depth targets; its output goes through list 0, which the kernel
    // below sees as uavs[0].
    gx::RwTargetList rw{};
    rw.lists[0] = list;
    gx::RenderPass* pass = m_rig.m_writer.Create("rig compute", 0, nullptr, 0, nullptr, TextureId(), nullptr, &rw);
    ASSERT_NE(pass, nullptr);
    const gx::DispatchItem* dispatch = m_rig.Dispatch(*pass, 4);
    ASSERT_NE(dispatch, nullptr);
    // Stands in for the shader. With x at 4 it writes words 0 to 3 as 0xC0DE0000 to 0xC0DE0003,
    // the values checked further down. The size test keeps writes inside the 64-byte buffer, which
    // has room for 16 words, and a missing view writes nothing.
    d3d11shim::RegisterKernel("RigFill", [](const d3d11shim::KernelView& view, UINT x, UINT, UINT) {
        std::size_t size = 0;
        unsigned char* bytes = d3d11shim::ViewBufferBytes(view.uavs[0], &size);
        for (UINT i = 0; bytes && i < x && (i + 1) * 4 <= size; ++i) {
            const u32 v = 0xC0DE0000 | i;
            std::memcpy(bytes + 4 * i, &v, 4);
        }
    });

    // Targets bound by a draw pass are let go of first.
    Ctx().Submit(*m_rig.m_pass, {}, Clear(gx::ClearMode::Clear, 0, 0, 0, 0));
    // Makes sure a target really is bound, or the later check for 0 would pass without anything
    // having been unbound.
    ASSERT_EQ(Immediate().cache.numRenderTargets, 1u);
    d3d9perf::SetStatus(1);
    // The list is an array of one pointer, namely the local variable dispatch, so that variable
    // must stay alive until the submit.
    const gx::DispatchList dispatches = {1, sizeof(void*), &dispatch};
    {
        test::LogCapture log;
        // Runs before the real dispatch and shares its draw journal, so the single entry expected
        // below also proves that the empty list dispatched nothing.
        Ctx().SubmitCompute(*pass, {});
        EXPECT_TRUE(log.Lines().empty()) << "an empty list says nothing";
    }
    Ctx().SubmitCompute(*pass, dispatches);
    EXPECT_EQ(Immediate().cache.numRenderTargets, 0u);
    EXPECT_TRUE(Immediate().cache.computeBindingsActive);
    const auto runs = d3d11shim::DrawJournal();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].call, "Dispatch");
    EXPECT_EQ(runs[0].markers, (Names{"rig compute"}));
    EXPECT_TRUE(d3d9perf::Markers().empty());
    const auto* bytes = static_cast<const u32*>(d3d11shim::BufferBytes(D11().m_buffers[out.Value()].Native()));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[0], 0xC0DE0000u);
    EXPECT_EQ(bytes[3], 0xC0DE0003u);

    // The next draw pass unbinds the compute views.
    d3d11shim::ClearJournal();
    Ctx().Submit(*m_rig.m_pass, {}, Clear(gx::ClearMode::Clear, 0, 0, 0, 0));
    EXPECT_EQ(JournalCount("CSSetUnorderedAccessViews"), 1);
    EXPECT_FALSE(Immediate().cache.computeBindingsActive);
    // The list refers to the buffer, so it goes first; TearDown releases the buffer itself.
    m_device->ReleaseResourceList(list);
}

TEST_F(PassSubmit, ComputeWithoutReadWriteTargetsIsRefused) {
    test::LogCapture log;
    test::ExpectAssertions expect;
    const gx::DispatchItem* none = nullptr;
    // The rig's draw pass has no read-write targets. The empty journal shows that the refusal
    // comes before any call reaches the device.
    Ctx().SubmitCompute(*m_rig.m_pass, {1, sizeof(void*), &none});
    EXPECT_TRUE(expect.Saw("command.hasRwTargets"));
    EXPECT_TRUE(log.Has("Submitting dispatch jobs without any RW resources - where will they write their results!?!?"));
    EXPECT_TRUE(d3d11shim::Journal().empty());
}

}  // namespace
}  // namespace tavik
