// Debug markers: who sees them (the frame profiler on the immediate context,
// PIX on the immediate context while attached), long names, and balance.
#include <string>
#include <vector>

#include "gx/gpu_submit_d11.h"
#include "gx/pass_fixture.h"
#include "support/harness.h"

namespace tavik {
namespace {

using Names = std::vector<std::string>;

// The GPU profile's event names, in report order (frame stamps left out).
struct Trace {
    // Output() hands out this object's address as the user pointer, so a Trace must stay where it
    // is for as long as events are delivered to it.
    Names names;
    static void Begin(void*, int) {}
    static void End(void*) {}
    // The profiler passes the Trace back as user, which is how a plain function reaches the list;
    // an event whose phase is not 2 is dropped.
    static void Event(void* user, int, int, const char* name, double, int phase) {
        if (phase != 2) static_cast<Trace*>(user)->names.push_back(name);
    }
    gx::GpuProfileOutput Output() { return {&Begin, &End, &Event, this}; }
};

class GpuMarkers : public test::PassFixture {};

// Both contexts submit the same clear under differently named passes, so a name in the trace tells
// which context was timed.
TEST_F(GpuMarkers, OnlyTheImmediateContextTimesItsMarkers) {
    const TextureId target = Texture(gx::TextureFlags::RenderTarget, gx::TextureFormat::RGBA8);
    gx::RenderPass* onGpuThread = m_writer.Create("immediate pass", 0, nullptr, target, TextureId());
    gx::RenderPass* onWorker = m_writer.Create("deferred pass", 0, nullptr, target, TextureId());
    const gx::ClearCommand* clear = Clear(gx::ClearMode::Clear, 0, 0, 0, 0);
    Trace trace;
    ASSERT_TRUE(m_device->BeginGpuProfile(trace.Output()));

    gx::GpuContext* deferred = m_device->AcquireDeferredContext();
    ASSERT_NE(deferred, nullptr);
    deferred->SubmitClear(*onWorker, *clear);
    EXPECT_STREQ(static_cast<gx::BaseContextD11*>(deferred)->lastMarker, "deferred pass");
    deferred->Finish();
    m_device->GetImmediateContext()->SubmitClear(*onGpuThread, *clear);
    m_device->Submit(*deferred);
    m_device->Present();
    // One clear on the immediate context gives two events of its name. The deferred pass gives
    // none, although its context was submitted before the Present.
    EXPECT_EQ(trace.names, (Names{"immediate pass", "immediate pass"}));
}

// A string pushes a marker and nullptr pops one. While the status is off nothing reaches d3d9perf,
// yet the context still remembers the name.
TEST_F(GpuMarkers, PixSeesTheImmediateContextsMarkersOnlyWhileAttached) {
    gx::GpuContextD11& ctx = Immediate();
    gx::Submit_DebugMarker_(ctx, "unseen");
    EXPECT_STREQ(ctx.lastMarker, "unseen");
    EXPECT_TRUE(d3d9perf::Colours().empty());
    gx::Submit_DebugMarker_(ctx, nullptr);

    d3d9perf::SetStatus(1);
    gx::Submit_DebugMarker_(ctx, "outer");
    gx::Submit_DebugMarker_(ctx, "");
    EXPECT_EQ(d3d9perf::Markers(), (Names{"outer", ""})) << "an empty name still pushes";
    // Colours gains an entry with each push and loses none on a pop, so these same two entries are
    // counted again at the end to show that the worker and compute markers added nothing.
    EXPECT_EQ(d3d9perf::Colours(), (std::vector<D3DCOLOR>{0x00FF0000, 0x00FF0000}));
    gx::Submit_DebugMarker_(ctx, nullptr);
    gx::Submit_DebugMarker_(ctx, nullptr);
    EXPECT_TRUE(d3d9perf::Markers().empty());
    EXPECT_STREQ(ctx.lastMarker, "") << "a pop keeps the last name";

    // Other contexts only remember the name.
    gx::GpuContext* deferred = m_device->AcquireDeferredContext();
    ASSERT_NE(deferred, nullptr);
    auto& base = *static_cast<gx::BaseContextD11*>(deferred);
    {
        gx::DebugMarkerScope scope(base, "worker");
        EXPECT_STREQ(base.lastMarker, "worker");
    }
    // The compute context may be null, in which case this part is passed over.
    if (gx::ComputeContextD11* compute = D11().m_deferred->m_compute[0]) {
        gx::Submit_DebugMarker(*compute, "compute");
        gx::Submit_DebugMarker(*compute, nullptr);
        EXPECT_STREQ(compute->lastMarker, "compute");
    }
    EXPECT_EQ(d3d9perf::Colours().size(), 2u);
    m_device->AbortContext(*deferred);
}

// A name of 254 characters arrives whole and one of 255 loses its last character. Length 0 still
// pushes one marker, and the pop in each round leaves the stack empty for the next length.
TEST_F(GpuMarkers, LongNamesAreCutTo254Characters) {
    d3d9perf::SetStatus(1);
    for (const size_t length : {size_t(0), size_t(254), size_t(255), size_t(256), size_t(1000)}) {
        const std::string name(length, 'n');
        gx::Submit_DebugMarker_(Immediate(), name.c_str());
        ASSERT_EQ(d3d9perf::Markers().size(), 1u);
        EXPECT_EQ(d3d9perf::Markers()[0].size(), std::min(length, size_t(254))) << length;
        gx::Submit_DebugMarker_(Immediate(), nullptr);
        EXPECT_TRUE(d3d9perf::Markers().empty());
    }
}

TEST_F(GpuMarkers, PerDrawMarkersAreOffUntilSwitchedOn) {
    EXPECT_FALSE(gx::PerDrawMarkersEnabled());
    gx::SetPerDrawMarkersEnabled(true);
    EXPECT_TRUE(gx::PerDrawMarkersEnabled());
    // The switch is not tied to a device, so it is turned off again for the tests that follow.
    gx::SetPerDrawMarkersEnabled(false);
    EXPECT_FALSE(gx::PerDrawMarkersEnabled());
}

}  // namespace
}  // namespace tavik
