// The cameras fixed to the vehicle: the attachment offset without camera
// points, the points' look targets, the field of view, the blackout and the
// drop while blending in.
#include <gtest/gtest.h>

#include <imgui.h>
#include "app/camera/camera_fixture.h"

#include <optional>

#include "camera/motion_hardpoint.h"

namespace tavik::test {
namespace {

using camera::motion::Hardpoint;

// Places a car at (10, 0, 5) facing +X, fixes a Hardpoint view to it, and compares the view's
// outputs with hand-worked values after one or two updates. The cases feed the view through the
// shared context (look-behind, camera points, cockpit field of view), the shared config and the
// car's body, all of which must be set before Update is called. Because the car faces +X, its
// local z shows up as world x in the expected positions. The last case goes the other way and
// turns a world-space developer camera into an attachment.
class HardpointTest : public CameraRig {
protected:
    void SetUp() override {
        CameraRig::SetUp();
        Place({10, 0, 5}, 1.5707964f);  // facing +X
    }
    // A view of the attachment, settled at full weight.
    Hardpoint& View(s32 attachment, float weight = 1.0f) {
        // Indexed by attachment, so the order must match the Cockpit, Bonnet and Bumper values.
        // Custom has no entry here; that test builds a Cockpit view and switches it afterwards.
        static const TVec4<float> offsets[] = {camera::motion::kCockpitOffset, camera::motion::kBonnetOffset,
                                               camera::motion::kBumperOffset};
        // emplace destroys the previous view, so a reference from an earlier View call is dead
        // after the next one. In return, no spring, fade or reset state leaks between table cases.
        m_view.emplace(GameVehicleId(), offsets[attachment], attachment);
        m_view->SetTarget(m_car, nullptr);
        m_view->m_weight = weight;
        return *m_view;
    }
    std::optional<Hardpoint> m_view;
};

TEST_F(HardpointTest, WithoutCameraPointsTheOffsetIsCarriedIntoTheWorld) {
    Hardpoint& v = View(Hardpoint::Bonnet);
    EXPECT_EQ(v.m_name, "Hardpoint");
    v.Update(0.1f, m_context, m_config);
    // The bonnet offset is 1 forward and 0.9 up: forward is +X here, so 10 + 1 = 11 while z stays
    // 5. The target lies one unit further along the same axis.
    ExpectNearVec(v.m_position, {11, 0.9f, 5, 1});
    ExpectNearVec(v.m_target, {12, 0.9f, 5, 1});
    ExpectNearVec(v.m_up, {0, 1, 0, 0});
    EXPECT_EQ(v.m_viewIndex, camera::kNoCameraPoint);
    EXPECT_FALSE(v.m_onCameraPoint);
    EXPECT_FALSE(v.m_active);  // the first update of a new vehicle resets
}

TEST_F(HardpointTest, OnlyTheCockpitTakesTheVehiclesFieldOfView) {
    struct Case {
        s32 attachment;
        float cockpitFov;
        float fov;
    };
    // A cockpit value of 0 counts as not set and falls back to 70, the value the other attachments
    // get regardless.
    const Case cases[] = {{Hardpoint::Cockpit, 55, 55},
                          {Hardpoint::Cockpit, 0, 70},
                          {Hardpoint::Bonnet, 55, 70},
                          {Hardpoint::Bumper, 55, 70}};
    for (const Case& c : cases) {
        m_context.m_cockpitFov = c.cockpitFov;
        Hardpoint& v = View(c.attachment);
        v.Update(0.1f, m_context, m_config);
        EXPECT_EQ(v.m_fov, c.fov) << c.attachment;
    }
}

TEST_F(HardpointTest, ACameraPointGivesTheViewAndItsLookTargets) {
    VehilceCameraPoint points[2];
    // Only entry 1 is filled in, and the Bonnet view is expected to report that index.
    points[1].hasTransform = true;
    points[1].transform = Mat4Translation(TVec3<float>{0, 1, 0.5f});
    points[1].hasInterest = true;
    points[1].interest = {0, 1, 20};
    m_context.m_cameraPoints = {points, 2};
    m_config.hardpoint_target_distance_forward = 10.0f;

    struct Case {
        bool behind, reverseTransform, vr;
        float weight;
        TVec4<float> position, target;
    };
    // Point (0, 1, 0.5) lands at x = 10.5 and its interest at x = 30. Looking behind at weight 1,
    // the distance is 10 * (1 + 0.5) = 15, so x = 10.5 - 15 = -4.5. The headset row ignores the
    // weight factor: despite weight 0.2 it uses the plain 10, giving 0.5. The last row starts from
    // the rear transform, 2 behind the car at x = 8, and aims 10 further back to -2.
    const Case cases[] = {
        {false, false, false, 1.0f, {10.5f, 1, 5, 1}, {30, 1, 5, 1}},
        // Looking behind without rear data: the front transform, aimed back along -F by (w^2 + 0.5).
        {true, false, false, 1.0f, {10.5f, 1, 5, 1}, {-4.5f, 1, 5, 1}},
        {true, false, true, 0.2f, {10.5f, 1, 5, 1}, {0.5f, 1, 5, 1}},
        {true, true, true, 1.0f, {8, 2, 5, 1}, {-2, 2, 5, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.behind << c.reverseTransform << c.vr);
        points[1].hasReverseTransform = c.reverseTransform;
        // The rear transform is filled in for all cases, so it is the flag above, not the data,
        // that decides whether it is used.
        points[1].reverseTransform = Mat4Translation(TVec3<float>{0, 2, -2});
        m_context.m_lookBehind = c.behind;
        Hardpoint& v = View(Hardpoint::Bonnet, c.weight);
        v.m_vr = c.vr;
        v.Update(0.1f, m_context, m_config);
        ExpectNearVec(v.m_position, c.position);
        ExpectNearVec(v.m_target, c.target);
        EXPECT_EQ(v.m_viewIndex, 1);
        EXPECT_TRUE(v.m_onCameraPoint);
    }
}

TEST_F(HardpointTest, BlackoutFollowsTheSettingAndTheHeadset) {
    // A spin of 10 is well over the threshold of 1, and the fade speeds are high enough for a
    // single 0.1 s update to reach the limit.
    Body().avelocity = {0, 10, 0};
    CameraConfig& c = m_config;
    c.hardpoint_avelocityCrashWeight = {1, 1, 1, 0};
    c.hardpoint_avelocityCrashWeight2 = 1.0f;
    c.hardpoint_avelocityCrashThreshold = 1.0f;
    c.hardpoint_avelocityCrashScale = 1.0f;
    c.hardpoint_maxEdgeFade = 0.3f;
    c.hardpoint_blackoutSpeed = 100.0f;
    c.hardpoint_recoverySpeed = 100.0f;
    struct Case {
        s32 setting;
        bool vr;
        float maxBlackout;
        float blackout, edgeFade;
    };
    // Setting 0 is off even in a headset, 1 needs the headset, and 2 and 3 work without one.
    // m_blackout is the brightness left, 1 - maxBlackout: a maximum of 0.5 leaves 0.5, and a
    // maximum of 1 leaves 0.
    const Case cases[] = {
        {0, true, 0.5f, 1, 1},        {1, false, 0.5f, 1, 1}, {1, true, 0.5f, 0.5f, 0.3f}, {2, false, 0.5f, 0.5f, 0.3f},
        {3, false, 0.5f, 0.5f, 0.3f}, {2, false, 1.0f, 0, 1},  // a full blackout allowed: no edge fade
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << t.setting << " " << t.vr << " " << t.maxBlackout);
        c.enable_blackout = t.setting;
        c.hardpoint_maxBlackout = t.maxBlackout;
        Hardpoint& v = View(Hardpoint::Cockpit);
        v.m_vr = t.vr;
        v.Update(0.1f, m_context, m_config);
        EXPECT_NEAR(v.m_blackout, t.blackout, 1e-5f);
        EXPECT_NEAR(v.m_edgeFade, t.edgeFade, 1e-5f);
    }
}

TEST_F(HardpointTest, BlendingInTheEyeComesDownFromAbove) {
    struct Case {
        float weight;
        bool vr;
        float height;
    };
    // The settled height is 0.6, and the missing weight adds 5 * (1 - w): at weight 0.5 that is
    // 0.6 + 2.5 = 3.1. A headset view skips the drop altogether.
    const Case cases[] = {{1.0f, false, 0.6f}, {0.5f, false, 3.1f}, {0.0f, false, 5.6f}, {0.0f, true, 0.6f}};
    for (const Case& c : cases) {
        Hardpoint& v = View(Hardpoint::Cockpit, c.weight);
        v.m_vr = c.vr;
        v.Update(0.1f, m_context, m_config);
        EXPECT_NEAR(v.m_position.y, c.height, 1e-5f) << c.weight;
    }
}

TEST_F(HardpointTest, AVelocityChangeKicksTheEyeThroughTheJostleSpring) {
    m_config.hardpoint_jostle_stiffness = 100.0f;
    m_config.hardpoint_jostle_dampingFactor = 1.0f;
    m_config.hardpoint_jostle_factor = 0.1f;
    Hardpoint& v = View(Hardpoint::Bonnet);
    // This update takes up the reset and gives the resting position, so the next one sees the
    // velocity jump from 0 to 20.
    v.Update(0.01f, m_context, m_config);
    // Critical damping: 2 * sqrt(100) * factor 1 = 20.
    EXPECT_NEAR(v.m_jostleSpring.m_damping, 20.0f, 1e-4f);
    const float still = v.m_position.x;
    Body().velocity = {20, 0, 0};
    v.Update(0.01f, m_context, m_config);
    EXPECT_GT(v.m_position.x - still, 0.005f);
}

TEST_F(HardpointTest, TheDevCameraBecomesTheCustomAttachment) {
    Hardpoint& v = View(Hardpoint::Cockpit);
    camera::DevCamera dev;
    // The developer camera's yaw has the opposite sign to the vehicle's heading: the car faces +X
    // at plus a quarter turn.
    dev.m_yaw = -1.5707964f;  // looking along +X
    dev.m_position = {12, 1, 5, 1};
    // Without the vehicles there is no car transform to express the camera in, so the call reports
    // failure.
    EXPECT_FALSE(v.SetFromDevCamera(dev, nullptr));
    ASSERT_TRUE(v.SetFromDevCamera(dev, m_vehicles.get()));
    v.m_attachment = Hardpoint::Custom;
    v.Update(0.1f, m_context, m_config);
    ExpectNearVec(v.m_position, {12, 1, 5, 1});
    ExpectNearVec(v.m_target, {13, 1, 5, 1});

    // The editor draws the custom widgets without input.
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = {640, 480};
    io.IniFilename = nullptr;  // a test leaves no settings file in the working folder
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // ImGui needs a built font atlas before NewFrame. No renderer backend does that here, so
    // asking for the pixels forces the build.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    ImGui::NewFrame();
    ImGui::Begin("Camera");
    v.DrawEditor(dev, m_vehicles.get());
    ImGui::End();
    ImGui::EndFrame();
    ImGui::DestroyContext(context);
    EXPECT_EQ(v.m_attachment, Hardpoint::Custom);
    // The stored transform is local to the car: world x = 12 is 2 ahead of the car at 10, hence z
    // = 2. Checking it after DrawEditor also shows that drawing without input changes nothing.
    EXPECT_NEAR(v.m_attachTransform[3].z, 2.0f, 1e-5f);
}

}  // namespace
}  // namespace tavik::test
