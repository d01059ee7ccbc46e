// The chase camera: its reset, where it looks, the crash framing's timing,
// the glide kick, the wall test, look-behind, the boost kick, and zero tuning.
#include <gtest/gtest.h>

#include "app/camera/camera_fixture.h"
#include "camera/motion_third_person.h"

namespace tavik::test {
namespace {

using camera::motion::ThirdPerson;

// Runs the chase camera against a car whose body, situation and surroundings the tests set
// directly, then inspects its springs as well as its final pose. SetUp writes the tuning the
// expected numbers are derived from, and Tick advances the camera in 0.1 s steps unless told
// otherwise. State carries over between ticks, so cases that share one camera ask for a reset
// through m_reset. Spring targets are checked where the decision matters, since they change at
// once while positions lag behind.
class ChaseTest : public CameraRig {
protected:
    void SetUp() override {
        CameraRig::SetUp();
        CameraConfig& c = m_config;
        c.thirdperson_cameraHeight = 1.5f;
        c.thirdperson_cameraDistance_normal = 6.0f;
        c.thirdperson_cameraDistance_jump = 9.0f;
        c.thirdperson_cameraDistance_crash = 12.0f;
        c.thirdperson_cameraDistance_crash_min = 4.0f;
        c.thirdperson_cameraDistance_spring_stiffness = 3.0f;
        // The two delays are named from the stable side: 0.95 s is the wait before returning to
        // normal framing, 0.45 s the time in the air before leaving it.
        c.thirdperson_crashMode_delay_enter = 0.95f;
        c.thirdperson_crashMode_delay_exit = 0.45f;
        c.thirdperson_crashMode_trigger_angularVelocity = 6.0f;
        c.thirdperson_crashMode_transitionSpring_stiffness = 3.0f;
        c.thirdperson_directionSpring_maxSpeed = 30.0f;
        c.thirdperson_directionSpring_stiffness_min = 20.0f;
        c.thirdperson_directionSpring_stiffness_max = 60.0f;
        c.thirdperson_lookTowardVelocity_stiffness = 20.0f;
        c.thirdperson_upSpring_stiffness = 14.0f;
        c.thirdperson_collisionTest_startY = 1.0f;
        c.thirdperson_fov = 66.0f;
        c.thirdperson_boostingForce = 1.0f;
        c.thirdperson_boostingForceExtra = 10.0f;
        c.thirdperson_minJostleAmount = 1.0f;
        // Four wheels down is the resting state; with none the airborne timer would run in tests
        // that are not about crashes.
        Body().wheelsOnGround = 4;
        m_chase.SetTarget(m_car, nullptr);
    }
    void Tick(int n = 1, float dt = 0.1f) {
        for (int i = 0; i < n; ++i) m_chase.Update(dt, m_context, m_config);
    }
    ThirdPerson m_chase{GameVehicleId()};
};

TEST_F(ChaseTest, TheResetStartsBehindTheVehicleOnItsAxes) {
    Place({5, 0, 5}, 1.5707964f);  // facing +X
    // Stale crash state, planted to show that the reset clears it.
    m_chase.m_stable = false;
    m_chase.m_crashTimer = 3.0f;
    Tick();
    EXPECT_FALSE(m_chase.m_active);
    EXPECT_FALSE(m_chase.m_reset);
    EXPECT_TRUE(m_chase.m_stable);
    ExpectNearVec(m_chase.m_directionSpring.m_position, {1, 0, 0, 0}, 1e-3f);
    // Six units behind a car at x = 5 puts the eye near x = -1, which is why the check below
    // expects a negative x.
    EXPECT_NEAR(m_chase.m_distance.m_position, 6.0f, 1e-3f);
    // Critical damping for stiffness 3, derived from the tuning rather than set separately.
    EXPECT_NEAR(m_chase.m_distance.m_damping, 2.0f * std::sqrt(3.0f), 1e-5f);
    // Behind (along -X) and above.
    EXPECT_LT(m_chase.m_position.x, 0.0f);
    EXPECT_GT(m_chase.m_position.y, 1.0f);
    EXPECT_TRUE(FiniteOutput(m_chase));
    EXPECT_EQ(m_chase.m_near, 10.0f);
}

// Where the view aims: the forward axis at rest, backing up slowly and in the
// countdown; the travel direction when moving forward.
TEST_F(ChaseTest, TheViewAimsAlongTheForwardAxisOrTheTravel) {
    struct Case {
        TVec3<float> velocity;
        s32 situation;
        TVec4<float> aim;
    };
    const Case cases[] = {
        {{0, 0, 0}, camera::kSituationRacing, {0, 0, 1, 0}},
        {{0, 0, -5}, camera::kSituationRacing, {0, 0, 1, 0}},
        {{10, 0, 10}, camera::kSituationRacing, {0.70710678f, 0, 0.70710678f, 0}},
        {{10, 0, 10}, camera::kSituationCountdown, {0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        // Without the reset, the aim of the previous row would still be in the direction spring.
        m_chase.m_reset = true;
        Body().velocity = c.velocity;
        m_context.m_state = c.situation;
        Tick();
        // Compares the spring's target, so no settling time is needed. Velocity (10, 0, 10)
        // normalises to 0.7071 on x and z.
        ExpectNearVec(m_chase.m_directionSpring.m_target, c.aim, 1e-4f);
    }
}

TEST_F(ChaseTest, CrashFramingTiming) {
    struct Step {
        s32 wheels;
        float spin;
        s32 situation;
        bool stable;  // after the step
        bool crashing;
    };
    struct Case {
        const char* name;
        Step steps[8];
        int count;
    };
    const s32 R = camera::kSituationRacing, C = camera::kSituationCountdown;
    // Stability and crash framing are separate results: a spin of 7 in the countdown ends
    // stability, but the crash blend keeps its target of 0. Airborne, four steps make 0.4 s, still
    // under 0.45, and the fifth makes 0.5. In the countdown even 0.7 s in the air changes nothing.
    const Case cases[] = {
        {"spin over the trigger", {{4, 7, R, false, true}}, 1},
        {"spin below the trigger", {{4, 5, R, true, false}}, 1},
        {"spin outside the race", {{4, 7, C, false, false}}, 1},
        // 0.1 s per step: past 0.45 s in the air at the fifth.
        {"airborne",
         {{0, 0, R, true, false},
          {0, 0, R, true, false},
          {0, 0, R, true, false},
          {0, 0, R, true, false},
          {0, 0, R, false, true}},
         5},
        {"airborne outside the race",
         {{0, 0, C, true, false},
          {0, 0, C, true, false},
          {0, 0, C, true, false},
          {0, 0, C, true, false},
          {0, 0, C, true, false},
          {0, 0, C, true, false},
          {0, 0, C, true, false}},
         7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the air time and crash state of the previous case; the steps within a case build
        // on one another.
        m_chase.m_reset = true;
        for (int i = 0; i < c.count; ++i) {
            const Step& s = c.steps[i];
            Body().wheelsOnGround = s.wheels;
            Body().avelocity = {s.spin, 0, 0};
            m_context.m_state = s.situation;
            Tick();
            EXPECT_EQ(m_chase.m_stable, s.stable) << i;
            EXPECT_EQ(m_chase.m_crashBlend.m_target, s.crashing ? 1.0f : 0.0f) << i;
        }
    }
}

TEST_F(ChaseTest, CrashFramingEndsAfterTheEnterDelayWithTwoWheelsDown) {
    Tick();
    Body().avelocity = {7, 0, 0};
    Tick();
    ASSERT_FALSE(m_chase.m_stable);
    Body().avelocity = {};
    Body().wheelsOnGround = 1;
    // Two seconds, far beyond the 0.95 s delay, so it is the wheel count and not the time that
    // holds the framing.
    Tick(20);
    EXPECT_FALSE(m_chase.m_stable);  // one wheel is not enough
    Body().wheelsOnGround = 2;
    // The wait counts from the moment two wheels are down, not from the end of the spin: nine
    // steps make 0.9 s, still short of 0.95, and the tenth passes it.
    Tick(9);
    EXPECT_FALSE(m_chase.m_stable);  // 0.9 s
    Tick();
    EXPECT_TRUE(m_chase.m_stable);
    EXPECT_GT(m_chase.m_crashBlend.m_position, 0.0f);  // the blend back takes its time
    EXPECT_TRUE(FiniteOutput(m_chase));
}

// Without distance stiffness the spring keeps whatever velocity it is given.
TEST_F(ChaseTest, StartingToGlideKicksTheDistanceOutwardOnce) {
    // Damping derives from stiffness, so it is zero too and the kick can be read back exactly.
    m_config.thirdperson_cameraDistance_spring_stiffness = 0.0f;
    Tick();
    EXPECT_EQ(m_chase.m_distance.m_velocity, 0.0f);
    Place({0, 50, 0});  // no physics scene: nothing below
    Glide(true);
    Tick();
    EXPECT_EQ(m_chase.m_distance.m_velocity, 2.0f);
    EXPECT_EQ(m_chase.m_distance.m_target, 9.0f);
    // Cleared by hand so that a second kick would show up as a nonzero velocity.
    m_chase.m_distance.m_velocity = 0.0f;
    Tick();
    EXPECT_EQ(m_chase.m_distance.m_velocity, 0.0f);  // still gliding: no new kick
    Glide(false);
    // The end of the glide has to be seen by an update, which clears m_wasGliding. Without this
    // tick the next glide would look like the old one continuing and give no kick.
    Tick();
    EXPECT_FALSE(m_chase.m_wasGliding);
    Glide(true);
    Tick();
    EXPECT_EQ(m_chase.m_distance.m_velocity, 2.0f);
}

TEST_F(ChaseTest, AStaticWallPutsTheEyeTwoUnitsInFrontOfTheHit) {
    MakePhysics();
    // Three seconds for the springs to settle, so later movement of the eye comes from the boxes.
    Tick(30);
    const TVec4<float> open = m_chase.m_camPos;
    ASSERT_LT(open.z, -5.0f);
    // The wall test starts at the car, raised by thirdperson_collisionTest_startY = 1.
    const TVec4<float> start{0, 1, 0, 1};

    // A body between the car and the eye does not pull it in.
    AddBox({0, 1, -4.0f}, {5, 5, 0.1f}, true);
    Tick();
    ExpectNearVec(m_chase.m_camPos, open, 0.05f);

    AddBox({0, 1, -3.0f}, {5, 5, 0.1f}, false);
    Tick();
    const TVec4<float> eye = m_chase.m_camPos;
    // On the line from the ray start to the open eye, 2 units short of z = -2.9.
    const TVec4<float> dir = Normalize(Vec4Sub(open, start));
    // Turns the depth of the wall's near face (-3 + 0.1 = -2.9) into a distance along the sloping
    // ray. With dir.z = -0.98 that would be about 2.96, leaving the eye 0.96 from the start.
    const float hitDistance = (-2.9f - start.z) / dir.z;
    ExpectNearVec(eye, camera::Vec4Mad(start, dir, hitDistance - 2.0f), 0.05f);
}

TEST_F(ChaseTest, LookingBehindReversesTheViewAndKeepsTheEye) {
    Body().velocity = {0, 0, 10};
    ThirdPerson behind(m_car);
    behind.m_reset = true;
    // Both cameras get identical updates first, so the single differing input is the flag in the
    // last one.
    for (int i = 0; i < 5; ++i) {
        Tick();
        behind.Update(0.1f, m_context, m_config);
    }
    // Must come before the flag is set, because both cameras read the same context.
    Tick();
    m_context.m_lookBehind = true;
    behind.Update(0.1f, m_context, m_config);
    ExpectNearVec(behind.m_position, m_chase.m_position, 1e-5f);
    // The look-at point mirrored through the eye: eye - (lookAt - eye) = 2 * eye - lookAt.
    ExpectNearVec(behind.m_target, Vec4Sub(Vec4Scale(m_chase.m_camPos, 2.0f), m_chase.m_lookAt), 1e-4f);
    EXPECT_LT(Dot(Vec4Sub(behind.m_target, behind.m_position), Vec4Sub(m_chase.m_target, m_chase.m_position)), 0.0f);
}

// The shake of a boost whose force more than doubled is 5 times that of a
// steady one (same random direction).
TEST_F(ChaseTest, ABoostThatMoreThanDoublesKicksFiveTimesHarder) {
    Body().externalForce = {0, 0, 5};
    auto kick = [&](float lastForce) {
        ThirdPerson chase(m_car);
        chase.SetTarget(GameVehicleId(), nullptr);
        chase.m_reset = true;
        // The last force decides the case: 5 is more than twice 0, so that is a fresh boost, but
        // less than twice 100, so that counts as steady.
        chase.m_lastBoostForce = lastForce;
        // The shake direction is random; the same seed before each update makes the two velocities
        // comparable, which the positive dot product confirms.
        GetThreadRandom().seed(11);
        chase.Update(0.1f, m_context, m_config);
        EXPECT_GT(chase.m_smoothedFov, 0.0f);
        return chase.m_boostShakeSpring.m_velocity;
    };
    const TVec4<float> fresh = kick(0.0f);
    const TVec4<float> steady = kick(100.0f);
    // Guards the division below: with no steady shake the ratio would mean nothing.
    ASSERT_GT(Length(steady), 0.0f);
    EXPECT_NEAR(Length(fresh) / Length(steady), 5.0f, 1e-3f);
    EXPECT_GT(Dot(fresh, steady), 0.0f);
}

}  // namespace
}  // namespace tavik::test
