// The hub's render side without a model: the camera spot the pages choose
// and its zoom, the ring stack's depth spring and the full-screen dimming.
#include <gtest/gtest.h>

#include "camera/camera_state.h"
#include "menu/hub_controls_pages.h"
#include "menu/hub_menu.h"
#include "menu/hub_vehicle_pages.h"
#include <cmath>

#include "records/camera_data.h"
#include "support/harness.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

// Gives the hub camera spots that can be told apart, for tests that call its camera, ring depth
// and dimming code directly, without scripts. Spot i stands at x = i, ten units in front of its
// target, with a lens of 40 + i, so a result of 41 means spot 1. The select page's state picks the
// spot, and the zoom then blends its lens and target. The current camera and the ring offset stay
// in the hub between calls, so the cut and spring checks depend on the order of the calls.
void PlaceHubSpots(HubMenu& hub) {
    for (u32 i = 0; i < HubMenu::kCameraCount; ++i) {
        CameraPosition& c = hub.m_cameraPositions[i];
        c.origin = {float(i), 1.0f, -10.0f, 1.0f};
        c.target = {float(i), 1.0f, 0.0f, 1.0f};
        // Without these flags GetCamera asserts for the spot, once for the origin and once for the
        // target.
        c.foundOrigin = c.foundTarget = true;
        c.cameraData[0] = 40.0f + float(i);
    }
    // The spots' targets lie at z = 0 and this one at z = 2, so the z of the resulting pivot shows
    // how far the blend went.
    hub.m_zoomedInTarget = {0.0f, 0.5f, 2.0f, 1.0f};
    hub.m_foundzoomedInTarget = true;
}

TEST(HubMenuCamera, ThePagesChooseTheSpotAndTheZoomBlendsIt) {
    HeapScope scope;
    HubPlatform platform(scope);
    HubVehicle vehicle(scope, platform, nullptr);
    VehicleSelectMenu select(scope, nullptr, vehicle);
    HubZoom zoom;
    HubMenu hub;
    hub.m_vehicleSelectMenu = &select;
    hub.m_hubZoom = &zoom;
    PlaceHubSpots(hub);

    struct Case {
        const char* name;
        s32 selectState;
        float zoomIn, dollyIn;
        s32 camera;
        float fov;
        float targetZ;  // of the target used
    };
    // The lens blends by zoomIn alone: 0.7 gives 17.5 + 12.3 = 29.8. The expected targets fit the
    // sum of zoomIn and dollyIn, capped at one: 0.5 + 0 gives z = 1, and 0.7 + 0.7 gives the full
    // z = 2.
    const Case cases[] = {
        {"main menu", VehicleSelectMenu::kIdle, 0.0f, 0.0f, 0, 40.0f, 0.0f},
        {"main menu ignores the zoom", VehicleSelectMenu::kIdle, 1.0f, 1.0f, 0, 40.0f, 0.0f},
        {"browsing vehicles", VehicleSelectMenu::kBrowsing, 0.0f, 0.0f, 1, 41.0f, 0.0f},
        {"going to customise", VehicleSelectMenu::kGoingToCustomise, 0.0f, 0.0f, 1, 41.0f, 0.0f},
        {"half zoom: half the lens", VehicleSelectMenu::kBrowsing, 0.5f, 0.0f, 1, 0.5f * 25.0f + 0.5f * 41.0f, 1.0f},
        {"zoom and dolly past one: the zoomed target", VehicleSelectMenu::kBrowsing, 0.7f, 0.7f, 1,
         0.7f * 25.0f + 0.3f * 41.0f, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        select.m_state = c.selectState;
        zoom.zoomIn = c.zoomIn;
        zoom.dollyIn = c.dollyIn;
        CameraTarget out;
        hub.GetCamera(out, {0.0f, 0.0f, 0.0f, 1.0f});
        EXPECT_EQ(hub.m_currentCamera, c.camera);
        EXPECT_FLOAT_EQ(out.m_fov, c.fov);
        EXPECT_NEAR(out.m_pivot.z, c.targetZ, 1e-5f);
        // Spot 0 ignores the dolly, as it ignores the zoom.
        const float dolly = (c.camera == 1 || c.camera == 2) ? c.dollyIn * zoom.dollyDistance : 0.0f;
        const TVec4<float>& o = hub.m_cameraPositions[c.camera].origin;
        // The direction comes from the pivot actually returned, so it already includes the blend
        // towards the zoomed target.
        const TVec4<float> forward = NormalizeOr(Vec4Sub(out.m_pivot, o), {0.0f, 0.0f, 1.0f, 0.0f});
        EXPECT_NEAR(out.m_eye.z, o.z + dolly * forward.z, 1e-4f);
        // The look-at point lies five units ahead of the eye after the dolly, not ahead of the
        // spot's origin.
        EXPECT_NEAR(out.m_lookAt.z - out.m_eye.z, 5.0f * forward.z, 1e-4f);
    }
}

TEST(HubMenuCamera, ChangedOnlyWhenTheSpotChangesAndAZeroTargetLooksAtTheVehicle) {
    HubMenu hub;
    PlaceHubSpots(hub);
    hub.m_cameraPositions[0].target = {0.0f, 0.0f, 0.0f, 0.0f};
    // Starting on another spot makes the first call a change; without a select page the hub goes
    // to spot 0.
    hub.m_currentCamera = 3;
    CameraTarget out;
    const TVec4<float> car{4.0f, 0.0f, 7.0f, 1.0f};
    hub.GetCamera(out, car);
    EXPECT_TRUE(out.m_cut);
    EXPECT_EQ(out.m_pivot.x, 4.0f);
    EXPECT_EQ(out.m_pivot.z, 7.0f);
    hub.GetCamera(out, car);
    EXPECT_FALSE(out.m_cut) << "the same spot twice";
}

TEST(HubMenuCamera, AMissingSpotIsReported) {
    HubMenu hub;
    ExpectAssertions asserts;
    CameraTarget out;
    hub.GetCamera(out, {0.0f, 0.0f, 0.0f, 1.0f});
    // Two reports for each spot, origin and target, and one for the zoomed-in target.
    EXPECT_EQ(asserts.Count(), int(2 * HubMenu::kCameraCount + 1));
}

TEST(HubMenuScene, TheRingStackJumpsALevelThenSettles) {
    HubMenu hub;
    HubMenuSetup setup;
    setup.FadeTime = 0.25f;
    auto frame = [&](s32 depth) { hub.UpdateRingDepth(depth, setup, 1.0f / 60.0f); };
    frame(2);
    EXPECT_EQ(hub.m_depthOffset, -1.0f) << "the first frame comes from one level below";
    // 600 frames are ten seconds, or forty fade times, which is ample for the spring to come to
    // rest.
    for (int i = 0; i < 600; ++i) frame(2);
    EXPECT_NEAR(hub.m_depthOffset, 0.0f, 1e-3f);
    frame(3);
    EXPECT_NEAR(hub.m_depthOffset, -1.0f, 1e-3f) << "deeper";
    for (int i = 0; i < 600; ++i) frame(3);
    frame(2);
    EXPECT_NEAR(hub.m_depthOffset, 1.0f, 1e-3f) << "back";

    // A zero fade from the scripts settles at once instead of dividing by zero.
    setup.FadeTime = 0.0f;
    // The depth is still 2 and the offset still about one level, so this single frame has to close
    // the whole gap.
    frame(2);
    EXPECT_EQ(hub.m_depthOffset, 0.0f);
    // The velocity is carried into the next frame, so a NaN here would spoil the frames after it.
    EXPECT_FALSE(std::isnan(hub.m_depthVelocity));
}

TEST(HubMenuScene, AnOpenFullscreenControlsPageDimsTheView) {
    HeapScope scope;
    HubMenu hub;
    hub.m_fullscreenControlsFade = 0.25f;
    EXPECT_EQ(hub.GetFullscreenMenuCameraScale(), 1.0f);
    FullscreenControlsMenu full(scope, "", "");
    // The null entry stands for a device without a full-screen page and has to be skipped on the
    // way to the open one.
    FullscreenControlsMenu* pages[2] = {nullptr, &full};
    ArrayView<FullscreenControlsMenu*> list(pages, 2);
    hub.m_fullscreenControlsMenus = &list;
    EXPECT_EQ(hub.GetFullscreenMenuCameraScale(), 1.0f) << "none open";
    full.Open();
    EXPECT_EQ(hub.GetFullscreenMenuCameraScale(), 0.25f);
    // The list is destroyed before the hub, so the hub must let go of its address first.
    hub.m_fullscreenControlsMenus = nullptr;
}

}  // namespace
}  // namespace tavik::test
