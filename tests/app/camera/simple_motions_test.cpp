// The orbit, the target-driven views and the menu's cross-fade, and the
// fly-through along the track spline.
#include <gtest/gtest.h>

#include <vector>

#include "app/camera/camera_fixture.h"
#include "camera/motion_simple.h"
#include "config/startup_options.h"

namespace tavik::test {
namespace {

// Drives the simpler camera motions by hand, with explicit time steps, and checks their pose,
// weights and clock. The orbit follows the rig's car; the fixed, look-at and menu views read a
// CameraTarget that the test fills in and may change between updates. The menu spreads its weight
// over children that hand over to one another at each cut. The spline cases first check the
// evaluator on its own and then the fly-through motion that advances a time along the same keys.
class OrbitTest : public CameraRig {};

TEST_F(OrbitTest, ADistanceOfZeroStartsANewShot) {
    camera::motion::Orbit orbit(m_car);
    // A fresh orbit has a distance of zero, so its first update picks the shot itself and leaves
    // m_active false to mark the jump.
    orbit.Update(0.1f, m_context, m_config);
    EXPECT_FALSE(orbit.m_active);
    EXPECT_GE(orbit.m_distance, 4.0f);
    EXPECT_LT(orbit.m_distance, 8.0f);
    EXPECT_EQ(orbit.m_fov, 70.0f);

    // Set by hand because a plain update does not touch it; it therefore shows whether the
    // following update began a new shot.
    orbit.m_active = true;
    orbit.Update(0.1f, m_context, m_config);
    EXPECT_TRUE(orbit.m_active);
    orbit.m_distance = 0.0f;
    orbit.Update(0.1f, m_context, m_config);
    EXPECT_FALSE(orbit.m_active);
    EXPECT_GE(orbit.m_distance, 4.0f);
}

TEST_F(OrbitTest, ActivationsAlternateBehindAndInFront) {
    Place({0, 0, 0});
    camera::motion::Orbit orbit(m_car);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        orbit.Activate(m_context, m_config);
        // A step of zero keeps the orbit from turning, so the checks see the pose exactly as the
        // activation chose it.
        orbit.Update(0.0f, m_context, m_config);
        // The first activation is behind the car, the second in front, and so on; the side is
        // remembered across activations.
        const bool front = i % 2 == 1;
        EXPECT_EQ(orbit.m_lookingForward, front);
        EXPECT_EQ(orbit.m_position.z > 0.0f, front);
        EXPECT_NEAR(orbit.m_target.y, front ? -0.5f : 0.5f, 1e-6f);
        // The turn direction depends on which side of the car's axis the shot starts. A shot from
        // behind has its heading measured from pi: a heading of pi + 0.2 gives sin(0.2) > 0, so it
        // turns backwards.
        EXPECT_EQ(orbit.m_turnBackwards, std::sin(front ? orbit.m_heading : orbit.m_heading - 3.14159265f) > 0.0f);
    }
}

class TargetViewTest : public CameraRig {
protected:
    void SetUp() override {
        CameraRig::SetUp();
        m_target.m_eye = {0, 2, -10, 1};
        m_target.m_lookAt = {0, 0, 0, 1};
        m_target.m_pivot = {0, 0, 0.5f, 1};
        m_target.m_driftAmplitude = 3.0f;
        m_target.m_driftAngle = 10.0f;
        m_target.m_swingAngle = 60.0f;
        m_target.m_fov = 45.0f;
    }
    void TearDown() override {
        // The startup options are shared by the whole process. Resetting here also covers a test
        // that stopped at a failed assertion.
        GetStartupOptions().comparison = false;
        CameraRig::TearDown();
    }
    CameraTarget m_target;
};

TEST_F(TargetViewTest, TheFixedViewShowsTheTargetAsItIs) {
    camera::motion::Fixed fixed(nullptr);
    fixed.SetTarget(GameVehicleId(), &m_target);
    fixed.Update(0.1f, m_context, m_config);
    ExpectNearVec(fixed.m_position, m_target.m_eye);
    ExpectNearVec(fixed.m_target, m_target.m_lookAt);
    EXPECT_EQ(fixed.m_fov, 45.0f);
    EXPECT_EQ(fixed.m_far, 10000.0f);
}

// Drift and swing only outside a headset and without the option.
TEST_F(TargetViewTest, HeadsetOrComparisonShowsTheTargetWithoutDriftOrSwing) {
    struct Case {
        bool vr, comparison, still;
    };
    const Case cases[] = {{false, false, false}, {true, false, true}, {false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vr << c.comparison);
        GetStartupOptions().comparison = c.comparison;
        camera::motion::LookAt look(&m_target);
        camera::motion::Menu menu(m_scope.Get(), &m_target);
        look.m_vr = menu.m_vr = c.vr;
        menu.m_weight = 1.0f;
        // Ten seconds in all, long enough for the drift and swing to carry the eye measurably away
        // from the target's eye.
        for (int i = 0; i < 20; ++i) {
            look.Update(0.5f, m_context, m_config);
            menu.Update(0.5f, m_context, m_config);
        }
        EXPECT_TRUE(FiniteOutput(look));
        EXPECT_TRUE(FiniteOutput(menu));
        const float lookMoved = Length(Vec4Sub(look.m_position, m_target.m_eye));
        const float menuMoved = Length(Vec4Sub(menu.m_position, m_target.m_eye));
        if (c.still) {
            EXPECT_LT(lookMoved, 1e-4f);
            EXPECT_LT(menuMoved, 1e-4f);
            ExpectNearVec(menu.m_target, m_target.m_lookAt, 1e-4f);
        } else {
            EXPECT_GT(lookMoved, 0.01f);
            EXPECT_GT(menuMoved, 0.01f);
        }
    }
}

TEST_F(TargetViewTest, AMenuCutMidBlendStartsFromTheCurrentWeights) {
    camera::motion::Menu menu(m_scope.Get(), &m_target);
    menu.m_weight = 1.0f;
    EXPECT_FALSE(menu.CanBlend());
    // The flag requests one cut per update that sees it. The test must clear it afterwards, or the
    // next update would cut again.
    m_target.m_cut = true;
    menu.Update(0.5f, m_context, m_config);
    m_target.m_cut = false;
    // A cut takes one second outside a headset, and the update that sees it already advances the
    // blend: 0.5 s gives half and half. The outgoing child stops running while it fades.
    EXPECT_NEAR(menu.m_children[0]->m_weight, 0.5f, 1e-6f);
    EXPECT_NEAR(menu.m_children[1]->m_weight, 0.5f, 1e-6f);
    EXPECT_FALSE(menu.m_children[0]->m_running);

    m_target.m_cut = true;
    menu.Update(0.5f, m_context, m_config);
    m_target.m_cut = false;
    EXPECT_EQ(menu.m_current, 2u);
    // Child 1 had only reached 0.5 when the second cut came, so it fades from there and stands at
    // 0.5 * 0.5 = 0.25 halfway. Starting from 1 would make the picture jump. Child 0 finishes its
    // earlier fade in the same step.
    EXPECT_EQ(menu.m_children[1]->m_blendFrom, 0.5f);
    EXPECT_NEAR(menu.m_children[1]->m_weight, 0.25f, 1e-6f);
    EXPECT_NEAR(menu.m_children[2]->m_weight, 0.5f, 1e-6f);
    EXPECT_NEAR(menu.m_children[0]->m_weight, 0.0f, 1e-6f);
    EXPECT_FALSE(menu.m_children[1]->m_running);
    EXPECT_TRUE(menu.m_children[2]->m_running);
    EXPECT_EQ(menu.m_blend.m_activeMode, 2);

    // A headset's cut takes 1.25 s.
    menu.m_vr = true;
    m_target.m_cut = true;
    // With a zero step the cut is registered but no blend time passes. The new shot goes to child
    // 0, as the children are reused in turn.
    menu.Update(0.0f, m_context, m_config);
    m_target.m_cut = false;
    EXPECT_EQ(menu.m_children[0]->m_blendDuration, 1.25f);
}

// The fourth component is the key's time, not a position. The last gap is two units long, so
// evenly spaced keys are not assumed.
const std::vector<TVec4<float>> kSplineKeys = {{0, 0, 0, 0}, {10, 0, 0, 1}, {10, 0, 10, 2}, {0, 5, 10, 4}};

TEST(CameraSpline, CatmullRomPassesThroughItsKeys) {
    const SplineBlob blob(kSplineKeys);
    TVec4<float> at;
    for (const TVec4<float>& key : kSplineKeys) {
        ASSERT_TRUE(camera::motion::EvaluateCameraSpline(*blob.Path(), key.w, at));
        ExpectNearVec(at, key, 1e-5f);
    }
    // Past the last key the pair (last, first) runs backwards in time: the last key.
    ASSERT_TRUE(camera::motion::EvaluateCameraSpline(*blob.Path(), 5.0f, at));
    ExpectNearVec(at, kSplineKeys.back(), 1e-5f);
    // The length is the last key's time, not a distance.
    EXPECT_EQ(camera::motion::CameraSplineLength(*blob.Path()), 4.0f);
    ASSERT_TRUE(camera::motion::EvaluateCameraSpline(*blob.Path(), 1.5f, at));
    EXPECT_TRUE(FiniteVec(at));
    // Halfway between two keys that both have x = 10. The curve may bulge there, so the check is a
    // loose bound.
    EXPECT_GT(at.x, 9.0f);

    const SplineBlob empty({});
    EXPECT_FALSE(camera::motion::EvaluateCameraSpline(*empty.Path(), 1.0f, at));
    const SplineBlob one({{1, 2, 3, 0}});
    ASSERT_TRUE(camera::motion::EvaluateCameraSpline(*one.Path(), 0.5f, at));
    ExpectNearVec(at, {1, 2, 3, 0});
}

class TrackSplineTest : public CameraRig {};

TEST_F(TrackSplineTest, WithoutWeightSplineOrKeysTheViewIsTheDefaultPose) {
    const SplineBlob blob(kSplineKeys);
    const SplineBlob empty({});
    struct Case {
        float weight;
        const gx::GeoCurvedPath* spline;
    };
    // One cause per row: no weight, no spline, and a spline without keys.
    const Case cases[] = {{0.0f, blob.Path()}, {1.0f, nullptr}, {1.0f, empty.Path()}};
    for (const Case& c : cases) {
        camera::motion::TrackSpline fly;
        fly.SetSpline(c.spline);
        fly.m_weight = c.weight;
        fly.Update(1.0f, m_context, m_config);
        ExpectNearVec(fly.m_position, {0, 0, 0, 1});
        ExpectNearVec(fly.m_target, {0, 0, 10, 1});
        ExpectNearVec(fly.m_up, {0, 1, 0, 0});
        EXPECT_FALSE(fly.m_collide);
        // Time runs at 0.05 per second once there is weight and a spline, even if that spline has
        // no keys to evaluate.
        EXPECT_EQ(fly.m_time, c.weight > 0.0f && c.spline ? 0.05f : 0.0f);
    }
}

TEST_F(TrackSplineTest, TheTimeRunsOnlyWithWeightAndLoops) {
    const SplineBlob blob(kSplineKeys);
    camera::motion::TrackSpline fly;
    fly.SetSpline(blob.Path());
    fly.m_weight = 1.0f;
    // 20 s * 0.05 = 1.0, which is exactly the time of the second key, so the position can be
    // compared with that key.
    fly.Update(20.0f, m_context, m_config);  // 1.0
    EXPECT_NEAR(fly.m_time, 1.0f, 1e-6f);
    ExpectNearVec(fly.m_position, {10, 0, 0, 1}, 1e-4f);
    EXPECT_EQ(fly.m_fov, 60.0f);
    EXPECT_NEAR(Length(fly.m_up), 1.0f, 1e-5f);
    fly.m_weight = 0.0f;
    fly.Update(20.0f, m_context, m_config);
    EXPECT_NEAR(fly.m_time, 1.0f, 1e-6f);
    fly.m_weight = 1.0f;
    // 70 s * 0.05 = 3.5 on top of the held 1.0 gives 4.5. The length is 4, so the time wraps to
    // 0.5 and keeps the remainder instead of restarting at zero.
    fly.Update(70.0f, m_context, m_config);  // 4.5: past the last key
    EXPECT_NEAR(fly.m_time, 0.5f, 1e-5f);
    fly.Activate(m_context, m_config);
    EXPECT_EQ(fly.m_time, 0.0f);
}

}  // namespace
}  // namespace tavik::test
