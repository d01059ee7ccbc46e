// The OpenVR headset's frame over the runtime stand-in: sizes, poses and
// views, submission with its results, and the left eye shown on the monitor
// (read back as pixels).
#include <gtest/gtest.h>

#include <cmath>

#include "tavik/core/log.h"
#include "vr/openvr_fixture.h"

namespace tavik {
namespace {

using test::OpenVrHeadset;

TEST_F(OpenVrHeadset, TheEyeSizeScalesAndTheWindowIsHalfOfIt) {
    const struct {
        float scale;
        float frequency;
        u32 width, height;
        int windowWidth, windowHeight;
        float refresh;
    } cases[] = {
        {1.0f, 120.0f, 1512, 1680, 756, 840, 120.0f},
        {1.5f, 0.0f, 2268, 2520, 1134, 1260, 90.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        // Replacing the scope destroys the last case's headset while its runtime is still set up;
        // Reset must come after that.
        m_vr = std::make_unique<test::HeapScope>();
        test::VrRuntimes::Reset();
        VrStandInRuntime r = VR_StandIn_Headset();
        r.frequency = c.frequency;
        r.adapterIndex = 2;
        VR_StandIn_Set(r);
        // Set after Reset, which puts the scale back to 1, and before the headset is created from
        // it.
        g_vrResolutionScale = c.scale;
        OsWindowParams window;
        window.mode = WindowMode::FullScreen;
        VrSystemImpl* system = m_vr->Get().New<VrSystemImpl>(m_vr->Get(), VrBackEnd::OpenVr);
        // The GPU interface is zeroed storage, so creation may pass the reference along but must
        // not call through it.
        VrDevice* hmd = system->CreateDevice(m_vr->Get(), *reinterpret_cast<gx::GpuInterface*>(m_gpuStorage), &window);
        ASSERT_NE(hmd, nullptr);
        u32 w = 0, h = 0;
        hmd->GetRenderTargetSize(&w, &h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(window.width, c.windowWidth);
        EXPECT_EQ(window.height, c.windowHeight);
        EXPECT_EQ(window.mode, WindowMode::Window);
        EXPECT_EQ(g_hmdRefreshRate, c.refresh);
        EXPECT_EQ(hmd->GetRenderTargetFlags(), 3u);
        VrViewport eyes[2];
        VrGetViewports(*hmd, eyes);
        for (const VrViewport& eye : eyes) {
            EXPECT_EQ(eye.x + eye.y, 0);
            EXPECT_EQ(eye.width, c.width);
            EXPECT_EQ(eye.height, c.height);
        }
        gx::GpuDeviceConfig config;
        hmd->GetAdapter(config);
        // The runtime's adapter index comes through unchanged and no LUID goes with it.
        EXPECT_EQ(config.adapterIndex, 2);
        EXPECT_EQ(config.adapterLuid, nullptr);
    }
}

TEST_F(OpenVrHeadset, AFrameBeginsOnlyWhenTheCompositorCanRenderTheScene) {
    m_runtime.canRenderScene = false;
    Attached();
    // The last argument asks for recentring. It takes effect although the begin itself fails,
    // which the single seated reset below shows.
    EXPECT_FALSE(VrBeginFrame(*m_hmd, *m_device, true));
    EXPECT_FALSE(VrEndFrame(*m_hmd, *m_device)) << "no frame was started";
    VrStandInCounts counts = VR_StandIn_Counts();
    EXPECT_EQ(counts.seatedResets, 1) << "recentring comes first";
    EXPECT_EQ(counts.waits, 0);
    EXPECT_EQ(VR_StandIn_Submitted(vr::Eye_Left).count, 0);

    // The headset is already attached, so the live record is edited; a change to m_runtime would
    // not reach the runtime here. The counters run on across the Set, which is why seatedResets is
    // still 1 after a begin that asks for no recentring.
    VrStandInRuntime r = VR_StandIn_Get();
    r.canRenderScene = true;
    r.pendingEvents = 3;
    VR_StandIn_Set(r);
    EXPECT_TRUE(VrBeginFrame(*m_hmd, *m_device, false));
    counts = VR_StandIn_Counts();
    EXPECT_EQ(counts.seatedResets, 1);
    EXPECT_EQ(counts.waits, 1);
    EXPECT_EQ(counts.eventsPolled, 3) << "every pending event is drained";
    EXPECT_EQ(counts.trackingSpace, int(vr::TrackingUniverseSeated));
    EXPECT_TRUE(VrEndFrame(*m_hmd, *m_device));
    EXPECT_FALSE(VrEndFrame(*m_hmd, *m_device)) << "a frame ends once";
    EXPECT_EQ(VR_StandIn_Counts().handoffs, 1);
}

TEST_F(OpenVrHeadset, ViewsPlaceEachEyeOfTheTrackedHeadAtTheOrigin) {
    // The head turned a quarter about y, at (1, 2, 3).
    m_runtime.poses[0] = VR_StandIn_Pose({0, 0, 1, 0, 1, 0, -1, 0, 0}, {1, 2, 3});
    OpenVrDeviceImpl& d = Attached();
    ASSERT_TRUE(VrBeginFrame(*m_hmd, *m_device, false));
    // A lost head keeps its last valid pose.
    VrStandInRuntime r = VR_StandIn_Get();
    // The invalid pose is also moved to x = 50, so a headset that ignored the flag would show 50
    // in m_head instead of 1.
    r.poses[0].bPoseIsValid = false;
    r.poses[0].mDeviceToAbsoluteTracking.m[0][3] = 50.0f;
    VR_StandIn_Set(r);
    ASSERT_TRUE(VrBeginFrame(*m_hmd, *m_device, false));
    EXPECT_FLOAT_EQ(d.m_head.rows[3].x, 1.0f);

    VrEyeViewData eyes[2];
    VrGetViewData(*m_hmd, 0.1f, 100.0f, eyes);
    const vr::IVRSystem& system = *d.m_system;
    for (u32 eye = 0; eye < 2; ++eye) {
        SCOPED_TRACE(eye);
        // The eye's offset from the head (x, 0, 0.015) in the runtime's
        // tracking space: the head's rotation takes x to -z and z to x.
        const float ex = m_runtime.eyeToHead[eye].m[0][3];
        const TVec4<float> runtimeEye{1.0f + 0.015f, 2.0f, 3.0f - ex, 1.0f};
        // Ours has z negated.
        const TVec4<float> world{runtimeEye.x, runtimeEye.y, -runtimeEye.z, 1.0f};
        // The view transform must take the eye's own position to zero. A wrong sign on the 0.015
        // offset alone would leave 0.03, far above the tolerance.
        const TVec4<float> at = TransformVec4(eyes[eye].eyeTransform, world);
        EXPECT_NEAR(at.x, 0.0f, 1e-5f);
        EXPECT_NEAR(at.y, 0.0f, 1e-5f);
        EXPECT_NEAR(at.z, 0.0f, 1e-5f);
        // The runtime's matrix multiplies column vectors and ours row vectors, so the two are
        // transposes: entry m[2][3] has to arrive in rows[3].z.
        const vr::HmdMatrix44_t p = const_cast<vr::IVRSystem&>(system).GetProjectionMatrix(vr::EVREye(eye), 0.1f, 100.0f);
        for (u32 i = 0; i < 4; ++i)
            for (u32 j = 0; j < 4; ++j) EXPECT_EQ((&eyes[eye].projection.rows[i].x)[j], p.m[j][i]) << i << j;
    }
}

TEST_F(OpenVrHeadset, SubmitResultsDecideWhatIsShownAndLogged) {
    // One refused eye is enough to keep the frame off the monitor, whichever eye it is: the right
    // one fails in the texture case, the left one in the two others. A null line means that the
    // result is not logged at all.
    const struct {
        const char* name;
        vr::EVRCompositorError left, right;
        bool shown;
        const char* line;
    } cases[] = {
        {"both taken", vr::VRCompositorError_None, vr::VRCompositorError_None, true, nullptr},
        {"an unnamed failure", vr::VRCompositorError_RequestFailed, vr::VRCompositorError_None, false, nullptr},
        {"a bad texture", vr::VRCompositorError_None, vr::VRCompositorError_InvalidTexture, false,
         "ERROR : OpenVrDeviceImpl : VRCompositorError_InvalidTexture"},
        {"no focus", vr::VRCompositorError_DoNotHaveFocus, vr::VRCompositorError_None, false,
         "WARN : OpenVrDeviceImpl : VRCompositorError_DoNotHaveFocus"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_runtime.submitResult[0] = c.left;
        m_runtime.submitResult[1] = c.right;
        // A new headset and a monitor cleared to white for each case, so no picture is left over
        // from the case before.
        OpenVrDeviceImpl& d = Attached();
        ASSERT_TRUE(VrBeginFrame(*m_hmd, *m_device, false));
        // Handoffs and presents are compared as differences, so counts from earlier cases do not
        // matter.
        const int handoffs = VR_StandIn_Counts().handoffs;
        const u32 presents = D11().m_frame;
        // Opened after the frame has begun, so that the count covers what ending the frame logs.
        test::LogCapture log;
        EXPECT_EQ(VrEndFrame(*m_hmd, *m_device), c.shown);
        EXPECT_EQ(log.Count("OpenVrDeviceImpl"), c.line ? 1 : 0);
        if (c.line) {
            EXPECT_TRUE(log.Has(c.line));
        }
        EXPECT_EQ(VR_StandIn_Counts().handoffs - handoffs, c.shown ? 1 : 0);
        EXPECT_EQ(D11().m_frame - presents, c.shown ? 1u : 0u) << "presented only when shown";
        const std::vector<u8> monitor = Pixels(m_monitor);
        ASSERT_EQ(monitor.size(), 8u * 6 * 4);
        // Eye and monitor are both 8 × 6, so a shown eye is an exact copy. An untouched monitor is
        // still white, and that can't match because the third byte of an eye's pixel is 7.
        EXPECT_EQ(monitor == EyePixels(8, 6, 0), c.shown);
        if (c.shown) {
            EXPECT_EQ(VR_StandIn_Submitted(vr::Eye_Left).pixels, EyePixels(8, 6, 0));
            EXPECT_EQ(VR_StandIn_Submitted(vr::Eye_Right).pixels, EyePixels(8, 6, 1));
            // The submitted handle must be the headset's own record of the right eye's texture,
            // not just one with equal pixels.
            EXPECT_EQ(VR_StandIn_Submitted(vr::Eye_Right).handle, d.m_eyeTextures[1].handle);
        }
    }
}

TEST_F(OpenVrHeadset, TheLeftEyeIsCentredOnTheMonitorAndCroppedWhereLarger) {
    const struct {
        u32 ew, eh, mw, mh;
        // Whether the uncovered part is black. That holds just for an eye smaller in both
        // directions; in the other cases the strips beside it keep the white that Attached put
        // there.
        bool cleared;
    } cases[] = {
        {6, 4, 10, 8, true},    // smaller in both: centred on black
        {10, 4, 6, 8, false},   // wider: cropped in x, centred in y
        {6, 10, 10, 6, false},  // taller: cropped in y, centred in x
        {10, 10, 6, 6, false},  // larger in both
        {6, 6, 6, 10, false},   // as wide
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ew << "x" << c.eh << " on " << c.mw << "x" << c.mh);
        m_runtime.width = c.ew;
        m_runtime.height = c.eh;
        Attached(c.mw, c.mh);
        ASSERT_TRUE(VrBeginFrame(*m_hmd, *m_device, false));
        ASSERT_TRUE(VrEndFrame(*m_hmd, *m_device));
        const std::vector<u8> monitor = Pixels(m_monitor);
        ASSERT_EQ(monitor.size(), size_t(c.mw) * c.mh * 4);
        // Where the eye's first column or row falls on the monitor. An eye of 6 on 10 starts at 2;
        // one of 10 on 6 starts at -2, so two columns are cut from each side. The two branches
        // keep the unsigned subtraction from wrapping.
        const auto origin = [](u32 e, u32 m) { return e < m ? int(m - e) / 2 : -int(e - m) / 2; };
        const int ox = origin(c.ew, c.mw), oy = origin(c.eh, c.mh);
        for (u32 y = 0; y < c.mh; ++y)
            for (u32 x = 0; x < c.mw; ++x) {
                // Back from monitor to eye coordinates: with an origin of -2, monitor column 0
                // shows eye column 2. EyePixels stores the coordinates in the first two bytes, so
                // each pixel tells where it came from.
                const int sx = int(x) - ox, sy = int(y) - oy;
                const bool inside = sx >= 0 && sy >= 0 && sx < int(c.ew) && sy < int(c.eh);
                const u8* p = &monitor[(y * c.mw + x) * 4];
                if (inside) {
                    EXPECT_EQ(p[0], sx) << x << "," << y;
                    EXPECT_EQ(p[1], sy) << x << "," << y;
                    EXPECT_EQ(p[2], 7) << "the left eye";
                } else {
                    EXPECT_EQ(p[0], c.cleared ? 0 : 255) << x << "," << y;
                }
            }
    }
}

}  // namespace
}  // namespace tavik
