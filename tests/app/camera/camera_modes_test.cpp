// The camera of one viewport: which mode each game situation picks, the
// timed blends between modes, the countdown views, camera cuts and the
// fall-backs of a camera without a vehicle or with a bad requested mode.
#include <gtest/gtest.h>

#include <cmath>

#include "camera/camera.h"
#include "app/camera/camera_fixture.h"
#include "camera/motion_simple.h"
#include "config/startup_options.h"

namespace tavik::test {
namespace {

class CameraModes : public CameraRig {
protected:
    Camera& Make(GameVehicleId target) {
        // The camera belongs to the test's scope, so the reference stays good for the whole test.
        // It is given the fixture's m_viewportTarget by address, which lets a test move that
        // target afterwards.
        return *m_scope.Get().New<Camera>(m_scope.Get(), nullptr, target, &m_viewportTarget, false, nullptr);
    }
    // Ticks for seconds in steps of dt; returns the last continuity flag.
    bool Run(Camera& camera, float seconds, float dt = 0.1f, bool resetAll = false) {
        bool continuity = true;
        // The 1e-4 absorbs rounding in the summed steps. Without it, a sum landing just below
        // seconds would run one tick too many. Run(camera, 0.1f) is exactly one tick.
        for (float t = 0.0f; t < seconds - 1e-4f; t += dt) {
            // Reset before each tick, so a break in an earlier tick is forgotten. A test that
            // looks for a cut must therefore run a single tick.
            continuity = true;
            Mat4 out;
            camera.Update(out, dt, m_context, resetAll, m_config, continuity);
        }
        return continuity;
    }
    // Requests mode in the racing situation and lets every blend end.
    void Settle(Camera& camera, s32 mode) {
        m_context.m_state = camera::kSituationRacing;
        camera.m_mode = mode;
        // Six seconds outlast the longest blend tested here, the five seconds into the hero view.
        Run(camera, 6.0f);
        // In a helper, a failed ASSERT returns from the helper only; the calling test carries on.
        ASSERT_EQ(camera.m_activeMode, mode);
    }
    camera::Motion& M(Camera& camera, s32 mode) { return *camera.m_motions[u32(mode)]; }

    CameraTarget m_viewportTarget;
};

TEST_F(CameraModes, MotionsHaveTheirModesNames) {
    Camera& camera = Make(m_car);
    // The order must match the mode numbers, because the loop uses the index as the mode. A new
    // mode without a name here leaves a null pointer, which EXPECT_STREQ reports as a mismatch.
    const char* names[Camera::Mode_MAX] = {"Cockpit", "Third Person", "Bonnet", "Bumper",  "Hero",
                                           "Racing",  "Drone",        "Track",  "Orbit",   "ReplayMixer",
                                           "Menu",    "LookAt",       "Pre race", "TrackSpline", "Held in air"};
    for (s32 i = 0; i < Camera::Mode_MAX; ++i) EXPECT_STREQ(M(camera, i).m_name.c_str(), names[i]) << i;
    // Only the hero view has weight before the first tick.
    for (s32 i = 0; i < Camera::Mode_MAX; ++i) EXPECT_EQ(M(camera, i).m_weight, i == Camera::Mode_Hero ? 1.0f : 0.0f);
    EXPECT_EQ(camera.m_mode, Camera::Mode_ThirdPerson);
    EXPECT_EQ(camera.GetCameraPoint(), std::make_pair(false, camera::kNoCameraPoint));

    // The fifth argument, true, makes the Fixed camera. Its third-person slot holds a different
    // motion, told apart here by the small p in its name.
    Camera& fixed = *m_scope.Get().New<Camera>(m_scope.Get(), nullptr, m_car, &m_viewportTarget, true, nullptr);
    EXPECT_STREQ(M(fixed, Camera::Mode_ThirdPerson).m_name.c_str(), "Third person");
}

TEST_F(CameraModes, ModeChangesBlendForTheirTimesOrCut) {
    const struct {
        s32 from, to;
        float seconds;  // 0: a cut
    } cases[] = {
        {Camera::Mode_ThirdPerson, Camera::Mode_Bonnet, 1.0f},
        {Camera::Mode_ThirdPerson, Camera::Mode_Hero, 5.0f},
        {Camera::Mode_PreRace, Camera::Mode_ThirdPerson, 3.0f},
        {Camera::Mode_ThirdPerson, Camera::Mode_Menu, 0.0f},
        {Camera::Mode_ThirdPerson, Camera::Mode_LookAt, 0.0f},
        {Camera::Mode_ThirdPerson, Camera::Mode_TrackSpline, 0.0f},  // cannot blend
        {Camera::Mode_TrackSpline, Camera::Mode_Orbit, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        // A new camera for each case, so weights left by the previous change cannot affect this
        // one.
        Camera& camera = Make(m_car);
        Settle(camera, c.from);
        camera.m_mode = c.to;
        // One tick after the request, continuity is broken for timed blends as well as for cuts.
        EXPECT_FALSE(Run(camera, 0.1f));
        EXPECT_EQ(camera.m_activeMode, c.to);
        camera::Motion& from = M(camera, c.from);
        camera::Motion& to = M(camera, c.to);
        // A cut is complete within that single tick: the new motion has all the weight and the old
        // one none.
        if (c.seconds == 0.0f) {
            EXPECT_EQ(to.m_weight, 1.0f);
            EXPECT_EQ(from.m_weight, 0.0f);
            continue;
        }
        EXPECT_EQ(to.m_blendDuration, c.seconds);
        EXPECT_EQ(from.m_blendDuration, c.seconds);
        EXPECT_GT(to.m_weight, 0.0f);
        EXPECT_LT(to.m_weight, 1.0f);
        // Together with the first tick this stops 0.1 s short of the end, and the next run goes
        // 0.1 s past it. For a one-second blend the checks fall at 0.9 s and 1.1 s, which brackets
        // the duration.
        Run(camera, c.seconds - 0.2f);
        EXPECT_LT(to.m_weight, 1.0f);
        Run(camera, 0.2f);
        EXPECT_FLOAT_EQ(to.m_weight, 1.0f);
        EXPECT_FLOAT_EQ(from.m_weight, 0.0f);
    }
}

TEST_F(CameraModes, ReversalMidBlendStartsFromTheCurrentWeights) {
    Camera& camera = Make(m_car);
    Settle(camera, Camera::Mode_ThirdPerson);
    camera.m_mode = Camera::Mode_Bonnet;
    Run(camera, 0.5f);
    // Copied before the reversal, because the next tick changes the live weights that these values
    // are compared with.
    const float chase = M(camera, Camera::Mode_ThirdPerson).m_weight;
    const float bonnet = M(camera, Camera::Mode_Bonnet).m_weight;
    // Confirms that the blend really is part way; at either end, a restart from the current weight
    // would look like an ordinary blend.
    ASSERT_GT(chase, 0.1f);
    ASSERT_GT(bonnet, 0.1f);

    camera.m_mode = Camera::Mode_ThirdPerson;
    Run(camera, 0.1f);
    EXPECT_EQ(M(camera, Camera::Mode_ThirdPerson).m_blendFrom, chase);
    EXPECT_EQ(M(camera, Camera::Mode_ThirdPerson).m_blendTo, 1.0f);
    EXPECT_EQ(M(camera, Camera::Mode_Bonnet).m_blendFrom, bonnet);
    EXPECT_EQ(M(camera, Camera::Mode_Bonnet).m_blendTo, 0.0f);
    // Nothing jumps: the weights moved only one step's worth.
    EXPECT_NEAR(M(camera, Camera::Mode_ThirdPerson).m_weight, chase, 0.1f);
}

TEST_F(CameraModes, CountdownCutsToThePreRaceShotThenBlendsToTheChaseView) {
    Place({10.0f, 0.0f, 5.0f});
    Camera& camera = Make(m_car);
    m_context.m_state = camera::kSituationCountdown;
    m_context.m_countdown = 3.0f;
    Run(camera, 0.1f);

    // The shot is placed relative to the car at (10, 0, 5): the eye is offset by (0.2, 20, 8) and
    // the look-at point by (0.2, 0.3, 1).
    ExpectNearVec(camera.m_preRaceTarget.m_eye, {10.2f, 20.0f, 13.0f, 1.0f});
    ExpectNearVec(camera.m_preRaceTarget.m_lookAt, {10.2f, 0.3f, 6.0f, 1.0f});
    EXPECT_EQ(camera.m_preRaceTarget.m_fov, 3.0f);
    // The hero view begins with full weight, so 0 after one tick shows a cut. The chase view is
    // already the active mode while the pre-race shot fades out over 3 s.
    EXPECT_EQ(M(camera, Camera::Mode_Hero).m_weight, 0.0f);
    EXPECT_EQ(camera.m_activeMode, Camera::Mode_ThirdPerson);
    EXPECT_EQ(M(camera, Camera::Mode_ThirdPerson).m_blendDuration, 3.0f);
    EXPECT_EQ(M(camera, Camera::Mode_PreRace).m_blendTo, 0.0f);
    // The first view is the high shot.
    EXPECT_GT(camera.m_transform[3].y, 15.0f);
    EXPECT_LT(camera.m_fov, 10.0f);

    // Later countdown ticks keep the blend going rather than cutting again.
    Run(camera, 2.9f);
    EXPECT_FLOAT_EQ(M(camera, Camera::Mode_ThirdPerson).m_weight, 1.0f);
    EXPECT_FLOAT_EQ(M(camera, Camera::Mode_PreRace).m_weight, 0.0f);
}

TEST_F(CameraModes, HeadsetCountdownFadesTheCockpitInFromBlack) {
    Camera& camera = Make(m_car);
    camera.m_vr = true;
    m_context.m_state = camera::kSituationCountdown;
    camera::Motion& cockpit = M(camera, Camera::Mode_Cockpit);
    bool sawBlack = false;
    for (int i = 0; i < 50; ++i) {
        Run(camera, 0.1f);
        // A blackout of 0 is fully black and 1 is the full picture. The view stays black through
        // the first half of the cockpit's blend and has cleared by its end.
        if (cockpit.m_weight <= 0.5f) {
            EXPECT_EQ(camera.m_blackout, 0.0f) << cockpit.m_weight;
            sawBlack = true;
        }
    }
    // Without this, the check inside the loop could pass by never being reached.
    EXPECT_TRUE(sawBlack);
    EXPECT_FLOAT_EQ(cockpit.m_weight, 1.0f);
    EXPECT_NEAR(camera.m_blackout, 1.0f, 1e-5f);
    EXPECT_EQ(camera.m_activeMode, Camera::Mode_Cockpit);
}

TEST_F(CameraModes, ArcadeShowsTheCockpitAtOnce) {
    StartupOptions saved = GetStartupOptions();
    // Must be set before the camera is made, since the constructor already chooses the cockpit
    // from it. The options are global, so they are put back at the end; an ASSERT in between would
    // return before that happens.
    GetStartupOptions().arcade = true;
    Camera& camera = Make(m_car);
    EXPECT_EQ(camera.m_mode, Camera::Mode_Cockpit);
    m_context.m_state = camera::kSituationCountdown;
    Run(camera, 0.1f);
    const camera::Motion& cockpit = M(camera, Camera::Mode_Cockpit);
    // The cockpit has barely begun to gain weight, yet the picture is already entirely its own and
    // not darkened, unlike the headset countdown.
    EXPECT_LT(cockpit.m_weight, 0.1f);
    // The only motion with weight is the whole view.
    ExpectNearVec(camera.m_transform[3], cockpit.m_position);
    EXPECT_FLOAT_EQ(camera.m_blackout, 1.0f);
    GetStartupOptions() = saved;
}

TEST_F(CameraModes, SituationsPickTheirModes) {
    const struct {
        s32 state;
        s32 mode;
    } cases[] = {{0, Camera::Mode_Menu},   {1, Camera::Mode_Hero},        {2, Camera::Mode_Orbit},
                 {3, Camera::Mode_Hero},   {5, Camera::Mode_Bumper},      {6, Camera::Mode_HeldInAir},
                 {7, Camera::Mode_ReplayMixer}, {42, Camera::Mode_Bumper}};
    for (const auto& c : cases) {
        Camera& camera = Make(m_car);
        // Bumper is requested throughout to show who decides: states 5 and 42 keep the request, so
        // an unknown state acts like racing, while the others listed override it.
        camera.m_mode = Camera::Mode_Bumper;
        m_context.m_state = c.state;
        m_context.m_heldTransform = Mat4Translation(TVec3<float>{1.0f, 2.0f, 3.0f});
        Run(camera, 0.1f);
        EXPECT_EQ(camera.m_activeMode, c.mode) << c.state;
        EXPECT_EQ(camera.m_lastMode, c.mode) << c.state;
    }
    // Held in air looks from the hold along its forward axis.
    Camera& held = Make(m_car);
    // m_heldTransform still holds the translation set in the loop above. The eye takes its
    // position, and the look-at point lies one unit along z, from (1, 2, 3) to (1, 2, 4).
    m_context.m_state = 6;
    Run(held, 0.1f);
    ExpectNearVec(held.m_heldInAirTarget.m_eye, {1.0f, 2.0f, 3.0f, 1.0f});
    ExpectNearVec(held.m_heldInAirTarget.m_lookAt, {1.0f, 2.0f, 4.0f, 1.0f});
    EXPECT_EQ(held.m_heldInAirTarget.m_fov, 66.0f);
}

TEST_F(CameraModes, CameraCutActivatesEveryMotionAndBreaksContinuity) {
    Camera& camera = Make(m_car);
    Settle(camera, Camera::Mode_ThirdPerson);
    auto& spline = static_cast<camera::motion::TrackSpline&>(M(camera, Camera::Mode_TrackSpline));
    auto& orbit = static_cast<camera::motion::Orbit&>(M(camera, Camera::Mode_Orbit));
    // Marker values on two motions that are not showing. The cut must reset both of them while the
    // chase view remains the active one.
    spline.m_time = 5.0f;
    orbit.m_distance = 0.0f;
    EXPECT_TRUE(Run(camera, 0.1f));
    EXPECT_FALSE(Run(camera, 0.1f, 0.1f, true));
    EXPECT_EQ(spline.m_time, 0.0f);
    EXPECT_NE(orbit.m_distance, 0.0f);
}

TEST_F(CameraModes, NoTargetGivesIdentityAndLeavesTheWeights) {
    Camera& camera = Make(GameVehicleId());
    // Starts as something other than identity, so the check proves that Update writes the matrix
    // even without a vehicle.
    Mat4 out = Mat4Translation(TVec3<float>{5.0f, 5.0f, 5.0f});
    bool continuity = true;
    // A cut is requested here too, but without a target it has no effect: continuity stays true,
    // the weights stay put, and m_lastMode keeps Mode_MAX, meaning no mode was picked.
    camera.Update(out, 0.1f, m_context, true, m_config, continuity);
    for (u32 r = 0; r < 4; ++r) ExpectNearVec(out[r], Mat4Identity()[r]);
    EXPECT_TRUE(continuity);
    EXPECT_EQ(camera.m_lastMode, Camera::Mode_MAX);
    EXPECT_EQ(M(camera, Camera::Mode_Hero).m_weight, 1.0f);

    // A target arriving later is followed; 0 afterwards keeps it.
    camera.SetTarget(m_car, 0, -1);
    // An empty id is ignored rather than clearing the target, and the motions keep the vehicle
    // along with the camera.
    camera.SetTarget(GameVehicleId(), 0, -1);
    EXPECT_EQ(camera.m_target, m_car);
    EXPECT_EQ(M(camera, Camera::Mode_Orbit).GetTarget(), m_car);
}

TEST_F(CameraModes, BadRequestedModeIsUsedAsTheChaseView) {
    Camera& camera = Make(m_car);
    camera.m_mode = 99;
    {
        // The inner block limits the capture to this one tick, in which the bad mode is reported
        // and replaced by the chase view.
        ExpectAssertions expect;
        Run(camera, 0.1f);
        EXPECT_TRUE(expect.Saw("mode >= 0 && mode < Mode_MAX"));
    }
    EXPECT_EQ(camera.m_activeMode, Camera::Mode_ThirdPerson);
}

TEST_F(CameraModes, EyeStopsInFrontOfAWallAndTheMatrixStaysFinite) {
    MakePhysics();
    Place({0.0f, 0.0f, 0.0f});
    m_viewportTarget.m_eye = {0.0f, 0.5f, -20.0f, 1.0f};
    m_viewportTarget.m_lookAt = {0.0f, 0.5f, 0.0f, 1.0f};
    // The Fixed third-person view on the viewport target, behind a wall.
    Camera& fixed = *m_scope.Get().New<Camera>(m_scope.Get(), nullptr, m_car, &m_viewportTarget, true, nullptr);
    // The Fixed view learns its vehicle only through SetTarget.
    fixed.SetTarget(m_car, 0, -1);
    AddBox({0.0f, 0.5f, -10.0f}, {5.0f, 5.0f, 0.5f}, false);
    // Settling first gives the third-person view all the weight, so the final eye is that motion's
    // alone. Collision is switched on afterwards, and one tick is enough to move the eye.
    Settle(fixed, Camera::Mode_ThirdPerson);
    M(fixed, Camera::Mode_ThirdPerson).m_collide = true;
    Run(fixed, 0.1f);
    // Hit at z = -9.5, two units back towards the car.
    EXPECT_NEAR(fixed.m_transform[3].z, -7.5f, 1e-3f);

    // An eye exactly at the ray's start is left alone rather than turned NaN.
    m_viewportTarget.m_eye = {0.0f, 0.5f, 0.0f, 1.0f};
    m_viewportTarget.m_lookAt = {0.0f, 0.5f, 0.0f, 1.0f};
    Run(fixed, 0.1f);
    for (const TVec4<float>& row : fixed.m_transform.rows) EXPECT_TRUE(FiniteVec(row));
    ExpectNearVec(fixed.m_transform[2], {0.0f, 0.0f, 1.0f, 0.0f});
}

}  // namespace
}  // namespace tavik::test
