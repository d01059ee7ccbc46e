// The VR system per back end and the devices it makes: the fake headset,
// Auto's detection over both runtimes, and the dispatch by kind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "support/harness.h"
#include "tavik/core/os_window.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/vr/vr_system.h"
#include "thread/support.h"
#include "vr/openvr_device.h"
#include "vr/vr_runtimes.h"

namespace tavik {
namespace {

using Answer = os::MessageBoxAnswer;

// Builds a VR system for a chosen back end, asks it for a device and checks which runtimes were
// started, what the device reports and which settings and window sizes it wrote. Both come from
// the heap scope, so unwinding the scope is what shuts a runtime down. When no headset is found
// the system asks through a message box; tests that expect this must queue their answers before
// Create, and the number of answers sets the number of detection rounds.
class VrSystemTest : public ::testing::Test {
protected:
    // Makes a new system on each call and points m_vr at it, also when no device results, so a
    // test can look at the system after a failure. Earlier systems stay in the scope until it
    // unwinds.
    VrDevice* Create(s32 backEnd, OsWindowParams* window = nullptr) {
        m_vr = scope.Get().New<VrSystemImpl>(scope, backEnd);
        return m_vr->CreateDevice(scope, Gpu(), window);
    }
    // The back ends never touch the GPU interface.
    gx::GpuInterface& Gpu() { return *reinterpret_cast<gx::GpuInterface*>(m_gpuStorage); }
    // Counts the boxes shown so far that contain the text. Callers compare with a count taken
    // beforehand, so earlier boxes do not matter.
    static size_t Boxes(const char* text) {
        size_t n = 0;
        for (const std::string& box : test::ShownMessageBoxes()) n += box.find(text) != std::string::npos;
        return n;
    }

    test::VrRuntimes runtimes;
    test::HeapScope scope;
    VrSystemImpl* m_vr = nullptr;
    alignas(16) unsigned char m_gpuStorage[64] = {};
};

TEST_F(VrSystemTest, FakeHeadsetIsASquareEyeAndConfiguresTheWindow) {
    OsWindowParams window;
    window.mode = WindowMode::FullScreen;
    VrDevice* hmd = Create(VrBackEnd::FakeVr, &window);
    ASSERT_NE(hmd, nullptr);
    EXPECT_NE(m_vr->m_fakeSystem, nullptr);
    EXPECT_EQ(hmd->Kind(), VrBackEnd::FakeVr);
    u32 w = 0, h = 0;
    hmd->GetRenderTargetSize(&w, &h);
    EXPECT_EQ(w, 1080u);
    EXPECT_EQ(h, 1080u);
    EXPECT_EQ(hmd->GetRenderTargetFlags(), 3u);
    // Half of the 1080 eye, and the full-screen request is replaced by a window.
    EXPECT_EQ(window.width, 540);
    EXPECT_EQ(window.mode, WindowMode::Window);
    // Neither the vsync setting nor the refresh rate is the fake's to change.
    EXPECT_TRUE(gx::GetVsyncOption());
    EXPECT_EQ(g_hmdRefreshRate, 60.0f);

    gx::GpuDeviceConfig config;
    // Both adapter fields are filled in first, so the null and the -1 below show that GetAdapter
    // overwrote them.
    const u64 luid = 7;
    config.adapterLuid = &luid;
    config.adapterIndex = 2;
    hmd->GetAdapter(config);
    EXPECT_EQ(config.adapterLuid, nullptr);
    EXPECT_EQ(config.adapterIndex, -1);
    EXPECT_FALSE(hmd->AttachAudio(nullptr));
    // The pointers start out non-null, so the nulls below must have been written by the call.
    const VrModel stale;
    const VrModel *left = &stale, *right = &stale;
    static_cast<VrDeviceImpl*>(hmd)->GetVrModels(&left, &right);
    EXPECT_EQ(left, nullptr);
    EXPECT_EQ(right, nullptr);
}

TEST_F(VrSystemTest, ResolutionScaleGrowsTheEyeAndTheWindow) {
    // Set before creation, where it is read: 1080 × 1.5 = 1620 for the eye, and half of that, 810,
    // for the window.
    g_vrResolutionScale = 1.5f;
    OsWindowParams window;
    VrDevice* hmd = Create(VrBackEnd::FakeVr, &window);
    ASSERT_NE(hmd, nullptr);
    u32 w = 0, h = 0;
    hmd->GetRenderTargetSize(&w, &h);
    EXPECT_EQ(w, 1620u);
    EXPECT_EQ(h, 1620u);
    EXPECT_EQ(window.width, 810);
    EXPECT_EQ(window.height, 810);
    EXPECT_EQ(window.mode, WindowMode::Window);
}

TEST_F(VrSystemTest, AutoWithoutRuntimesAsksUntilCancelAndNeverMakesTheFake) {
    // Two retries and a cancel make three rounds, each showing one box and starting the Oculus
    // runtime once.
    test::SetMessageBoxAnswers({Answer::Retry, Answer::Retry, Answer::Cancel});
    const size_t before = Boxes("VR headset not detected.");
    EXPECT_EQ(Create(VrBackEnd::Auto), nullptr);
    EXPECT_EQ(Boxes("VR headset not detected.") - before, 3u);
    EXPECT_EQ(ovr_StandIn_Counts().initialize, 3);
    EXPECT_EQ(VR_StandIn_Counts().init, 6) << "each round: the system's start, and the device's retry of it";
    // Each round's runtimes went with its unwind.
    EXPECT_EQ(ovr_StandIn_Counts().liveSessions, 0);
    // The objects of a failed round are gone with its memory, so the system's pointers must be
    // null again and its kind back at Auto.
    EXPECT_EQ(m_vr->m_oculus, nullptr);
    EXPECT_EQ(m_vr->m_openVr, nullptr);
    EXPECT_EQ(m_vr->m_fakeSystem, nullptr);
    EXPECT_EQ(m_vr->m_backEnd, VrBackEnd::Auto);
}

TEST_F(VrSystemTest, AutoTakesAnOculusHeadsetWithoutStartingOpenVr) {
    test::VrRuntimes::Oculus();
    // OpenVR has a headset too, so the init count of 0 shows that Oculus is tried first and ends
    // the search, not that OpenVR was missing.
    VR_StandIn_Set(VR_StandIn_Headset());
    OsWindowParams window;
    VrDevice* hmd = Create(VrBackEnd::Auto, &window);
    ASSERT_NE(hmd, nullptr);
    EXPECT_EQ(hmd->Kind(), VrBackEnd::Oculus);
    EXPECT_EQ(m_vr->m_backEnd, VrBackEnd::Oculus);
    EXPECT_NE(m_vr->m_oculus, nullptr);
    EXPECT_EQ(VR_StandIn_Counts().init, 0);
    EXPECT_EQ(window.width, 2160);
    EXPECT_STREQ(hmd->Vendor(), "Oculus");
    // The sealed loop scope lives on: the parent allocates again.
    EXPECT_NE(scope.Get().New<int>(3), nullptr);
}

TEST_F(VrSystemTest, AutoWithOnlyOpenVrGivesItsDevice) {
    VrStandInRuntime runtime = VR_StandIn_Headset();
    runtime.frequency = 0.0f;
    VR_StandIn_Set(runtime);
    OsWindowParams window;
    window.mode = WindowMode::FullScreen;
    VrDevice* hmd = Create(VrBackEnd::Auto, &window);
    ASSERT_NE(hmd, nullptr);
    EXPECT_EQ(hmd->Kind(), VrBackEnd::OpenVr);
    EXPECT_EQ(m_vr->m_backEnd, VrBackEnd::OpenVr);
    EXPECT_EQ(m_vr->m_oculus, nullptr);
    // Oculus is tried once and found missing before OpenVR is taken, with no box and no second
    // round.
    EXPECT_EQ(ovr_StandIn_Counts().initialize, 1);
    EXPECT_EQ(g_hmdRefreshRate, 90.0f) << "a frequency of 0 reads as 90";
    // Reset turned vsync on, so this headset switched it off; the fake one leaves it alone.
    EXPECT_FALSE(gx::GetVsyncOption());
    EXPECT_EQ(window.width, 1512 / 2);
    EXPECT_EQ(window.height, 1680 / 2);
    EXPECT_EQ(window.mode, WindowMode::Window);
    EXPECT_STREQ(hmd->Vendor(), "HTC");
    u32 w = 0, h = 0;
    hmd->GetRenderTargetSize(&w, &h);
    EXPECT_EQ(w, 1512u);
    EXPECT_EQ(h, 1680u);
    EXPECT_EQ(hmd->GetRenderTargetFlags(), 3u);
    gx::GpuDeviceConfig config;
    hmd->GetAdapter(config);
    EXPECT_EQ(config.adapterLuid, nullptr);
    EXPECT_EQ(config.adapterIndex, 0);
    EXPECT_FALSE(hmd->AttachAudio(nullptr));
}

TEST_F(VrSystemTest, ExplicitRuntimesAskWithTheirOwnBoxes) {
    const struct {
        s32 backEnd;
        const char* text;
    } cases[] = {
        {VrBackEnd::OpenVr, "VR headset not detected."},
        {VrBackEnd::Oculus, "Oculus Rift not detected."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const size_t before = Boxes(c.text);
        // Queued anew for each case: one retry and one cancel give the two boxes expected below.
        test::SetMessageBoxAnswers({Answer::Retry, Answer::Cancel});
        EXPECT_EQ(Create(c.backEnd), nullptr);
        EXPECT_EQ(Boxes(c.text) - before, 2u);
    }
    // The system is built once and the device asked for in two rounds, 1 + 2 = 3. In Auto each
    // round starts the system again, hence two per round there. The Oculus case adds none.
    EXPECT_EQ(VR_StandIn_Counts().init, 3) << "once at start, again on each round";
}

TEST_F(VrSystemTest, OpenVrConstructionReadsTheRuntime) {
    const struct {
        const char* name;
        void (*change)(VrStandInRuntime&);
        float scale;
        bool made;
        u32 width;
        const char* vendor;
    } cases[] = {
        {"scaled and truncated", [](VrStandInRuntime&) {}, 1.3f, true, 1965, "HTC"},
        {"no render models", [](VrStandInRuntime& r) { r.renderModelsValid = false; }, 1.0f, true, 1512, "HTC"},
        {"a name longer than the record",
         [](VrStandInRuntime& r) { snprintf(r.manufacturer, sizeof(r.manufacturer), "%040d", 7); }, 1.0f, true, 1512,
         ""},
        {"no compositor", [](VrStandInRuntime& r) { r.compositorValid = false; }, 1.0f, false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before Reset, so that the old headset shuts down on the runtime it was
        // started with.
        scope.Get().Unwind();  // the last case's runtime shuts down
        test::VrRuntimes::Reset();
        VrStandInRuntime runtime = VR_StandIn_Headset();
        runtime.frequency = 120.0f;
        c.change(runtime);
        VR_StandIn_Set(runtime);
        g_vrResolutionScale = c.scale;
        // Needed by the case without a compositor, where no device can be made and the box
        // appears; Cancel ends it after one round.
        test::SetMessageBoxAnswers({Answer::Cancel});
        VrDevice* hmd = Create(VrBackEnd::OpenVr);
        ASSERT_EQ(hmd != nullptr, c.made);
        if (!hmd) continue;
        u32 w = 0, h = 0;
        hmd->GetRenderTargetSize(&w, &h);
        EXPECT_EQ(w, c.width);
        EXPECT_STREQ(hmd->Vendor(), c.vendor);
        EXPECT_EQ(g_hmdRefreshRate, 120.0f);
        // Missing render models do not prevent the device; its pointer is just null.
        EXPECT_EQ(static_cast<VrDeviceImpl*>(hmd)->m_openVr->m_renderModels != nullptr, runtime.renderModelsValid);
        // The largest 2·atan of the eyes' top and bottom tangents.
        EXPECT_FLOAT_EQ(hmd->GetFov(), 2.0f * std::atan(1.47f));
    }
}

TEST_F(VrSystemTest, OpenVrLogsWhyItDidNotStart) {
    VrStandInRuntime runtime = VR_StandIn_Headset();
    runtime.systemValid = false;
    VR_StandIn_Set(runtime);
    test::LogCapture log;
    // The system is built directly and no device is asked for, so the log holds the one failed
    // start and no box appears.
    VrSystemImpl* vr = scope.Get().New<VrSystemImpl>(scope, VrBackEnd::OpenVr);
    EXPECT_EQ(vr->m_openVr->m_system, nullptr);
    EXPECT_TRUE(log.Has("VR_Init Failed: Unable to init VR runtime: "));
    EXPECT_TRUE(log.Has("(105)")) << "a runtime without the system interface is error 105";
    // The runtime had started before its system interface turned out to be missing, so the failed
    // start must also shut it down again.
    EXPECT_EQ(VR_StandIn_Counts().shutdown, 1);
}

TEST_F(VrSystemTest, AnUnknownBackEndIsReported) {
    // Has to exist before Create, so that both reports are collected here instead of failing the
    // test.
    test::ExpectAssertions expect;
    EXPECT_EQ(Create(VrBackEnd::Count), nullptr);
    EXPECT_EQ(expect.Count(), 2) << "once building the system, once asking it for a device";
}

}  // namespace
}  // namespace tavik
