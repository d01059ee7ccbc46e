// Driver controls, aids and aerodynamics: steering geometry, brake split,
// handbrake by layout, ABS, traction control, rigid-axle camber, downforce.
#include <gtest/gtest.h>

#include "vehicle_fixture.h"

namespace tavik {
namespace {

using test::VehicleTest;

// A four-wheel car in the game's axes (x right, z forward): wheelbase 2.5 m,
// track 1.5 m, axles 0/1 front and 2/3 rear.
class AidsTest : public VehicleTest {
protected:
    // Gives every test a fresh car. Wheel indices run left then right, front then rear, and the
    // axle calls below pair them in that order, so wheel 0 is front left at x = -0.75.
    void SetUp() override {
        VehicleTest::SetUp();
        car = NewCar();
        const VdVec3 mounts[4] = {{-0.75f, 0, 1.25f}, {0.75f, 0, 1.25f}, {-0.75f, 0, -1.25f}, {0.75f, 0, -1.25f}};
        for (s32 i = 0; i < 4; ++i) {
            car->Wheel(i).SetEnabled(true);
            car->Wheel(i).SetMountPosition(mounts[i]);
        }
        car->SetFrontAxle(0, 1);
        car->SetRearAxle(2, 3);
    }
    // The car goes back before the base fixture is torn down, the reverse of the order in SetUp.
    void TearDown() override {
        car->Release();
        VehicleTest::TearDown();
    }
    PhysWheel& W(s32 i) { return car->Wheel(i); }

    PhysCar* car = nullptr;
};

// With tan(0.3) = 0.3093 the turning radius at the car's centre line is 2.5 / 0.3093 = 8.08 m.
// Wheel 0 is the inner one for a positive angle: atan(2.5 / (8.08 - 0.75)) = 0.3286. Wheel 1 is
// the outer one: atan(2.5 / (8.08 + 0.75)) = 0.2759.
TEST_F(AidsTest, AckermannAngles) {
    car->SetSteering(0.3f, 0.0f, 0.0f);
    EXPECT_NEAR(W(0).GetSteerAngle(), 0.32862f, 1e-4f);
    EXPECT_NEAR(W(1).GetSteerAngle(), 0.27585f, 1e-4f);
    EXPECT_EQ(W(2).GetSteerAngle(), 0.0f);
    // A setting of 1 makes the front wheels parallel: both take the driver's angle exactly.
    car->SetAckermann(1.0f);
    car->SetSteering(0.3f, 0.0f, 0.0f);
    EXPECT_EQ(W(0).GetSteerAngle(), 0.3f);
    EXPECT_EQ(W(1).GetSteerAngle(), 0.3f);
    car->SetAckermann(0.0f);
    // So small an angle skips the geometry, which would give about 0.000500075 and 0.000499925.
    // Only an exact comparison can tell the two apart.
    car->SetSteering(0.0005f, 0.0f, 0.0f);
    EXPECT_EQ(W(0).GetSteerAngle(), 0.0005f);
    EXPECT_EQ(W(1).GetSteerAngle(), 0.0005f);
    // Without a rear axle there is no wheelbase: the driver's angle as it is.
    car->SetRearAxle(-1, -1);
    car->SetSteering(0.3f, 0.0f, 0.0f);
    EXPECT_EQ(W(0).GetSteerAngle(), 0.3f);
}

// A pair names wheels 0..7 or -1, never one wheel twice; anything else
// leaves the old pair.
TEST_F(AidsTest, AxlePairsOutsideTheCarAreRefused) {
    const struct {
        s32 left, right;
        bool taken;
    } cases[] = {{0, 0, false}, {8, 1, false}, {-2, 1, false}, {1, 100, false},
                 {3, 2, true},  {-1, 2, true}, {-1, -1, true}};
    for (const auto& c : cases) {
        // Starting each row from 2 and 3 makes a refusal visible, because the old pair must then
        // come back unchanged.
        car->SetRearAxle(2, 3);
        car->SetRearAxle(c.left, c.right);
        s32 left = 0, right = 0;
        car->GetRearAxle(&left, &right);
        EXPECT_EQ(left, c.taken ? c.left : 2) << c.left << " " << c.right;
        EXPECT_EQ(right, c.taken ? c.right : 3) << c.left << " " << c.right;
    }
}

// The pedal is squared and then shared 0.6 front to 0.4 rear: 0.5² = 0.25 gives 0.15 and 0.10 of
// the 2000 torque, so 300 and 200 per wheel.
TEST_F(AidsTest, BrakeSplitIsQuadraticAndSkipsUnassignedAxles) {
    car->SetBrake(0.5f);
    EXPECT_NEAR(W(0).m_brakeTorqueRequest, 0.15f * 2000.0f, 1e-3f);
    EXPECT_NEAR(W(1).m_brakeTorqueRequest, 0.15f * 2000.0f, 1e-3f);
    EXPECT_NEAR(W(2).m_brakeTorqueRequest, 0.1f * 2000.0f, 1e-3f);
    EXPECT_NEAR(W(3).m_brakeTorqueRequest, 0.1f * 2000.0f, 1e-3f);
    car->SetFrontAxle(-1, -1);
    car->SetBrake(1.0f);  // no wheel -1 touched
    // The rear wheels keep their 0.4 share, 800 at full pedal, and do not take over the share of
    // the unassigned front axle.
    EXPECT_NEAR(W(2).m_brakeTorqueRequest, 800.0f, 1e-3f);
}

TEST_F(AidsTest, HandbrakeActsByLayout) {
    const struct {
        s32 layout;
        bool front;
    } cases[] = {{1, false}, {2, false}, {3, true}, {4, true}};
    for (const auto& c : cases) {
        car->SetDrivetrain(c.layout);
        // One car serves all rows, so the handbrake is released first and each layout is tested
        // with a fresh pull.
        car->SetHandbrake(0.0f);
        car->SetHandbrake(1.0f);
        EXPECT_EQ(W(2).m_handbrakeTorque, 2000.0f) << c.layout;
        EXPECT_EQ(W(0).m_handbrakeTorque, c.front ? 2000.0f : 0.0f) << c.layout;
        EXPECT_EQ(car->GetClutch(), 1.0f);  // the automatic clutch presses
    }
}

// The wheel stands still while the ground passes at 20 rad/s. The request is kept apart from the
// torque applied: Integrate turns a request of 1000 into 0 while ABS is on, which it is here
// without being switched on.
TEST_F(AidsTest, AbsReleasesALockingWheel) {
    W(0).m_brakeTorqueRequest = 1000.0f;
    W(0).m_angularVelocity = 0.0f;
    W(0).m_groundAngularVelocity = 20.0f;
    W(0).m_normalizedLongSlip = -1.5f;
    car->Integrate(0.01f, 1);
    EXPECT_EQ(W(0).m_brakeTorque, 0.0f);
    // The request is not set again: it outlives the first step, so the full 1000 comes through
    // once ABS is off.
    car->SetAbs(0);
    car->Integrate(0.01f, 1);
    EXPECT_EQ(W(0).m_brakeTorque, 1000.0f);
}

TEST_F(AidsTest, TractionControlWatchesTheDrivenAxle) {
    const struct {
        s32 layout;
        s32 slipping;  // the wheel given the slip
        bool acts;
    } cases[] = {{1, 0, true}, {1, 2, false}, {2, 2, true}, {2, 0, false}, {3, 3, true}, {5, 2, false}};
    car->SetTractionControl(1);
    for (const auto& c : cases) {
        // Slip left over from the previous row would otherwise trigger the control on the wrong
        // wheel.
        for (s32 i = 0; i < 4; ++i) W(i).m_normalizedLongSlip = 0.0f;
        W(c.slipping).m_normalizedLongSlip = 2.0f;
        car->SetDrivetrain(c.layout);
        car->Body().linearVelocity = {0.0f, 0.0f, 10.0f};
        // (2 - 1.2) × 0.5 capped at 0.3.
        EXPECT_NEAR(car->TractionControlRestriction(0.01f), c.acts ? 0.3f : 0.0f, 1e-6f)
            << c.layout << " " << c.slipping;
    }
    // Below the speed threshold: nothing.
    car->SetDrivetrain(1);
    // The same layout and slip gave 0.3 in the first row at 10 m/s, so the zero here can come only
    // from the speed of 0.2 m/s.
    W(0).m_normalizedLongSlip = 2.0f;
    car->Body().linearVelocity = {0.0f, 0.0f, 0.2f};
    EXPECT_EQ(car->TractionControlRestriction(0.01f), 0.0f);
}

// A dependent axle tilts as one beam: a spring difference of 0.05 m over the 1.5 m track is
// atan(0.05 / 1.5) = 1.909 degrees. The wheel with the longer spring gets the positive offset and
// its partner the same amount negative. PreStep computes it, so no Integrate is needed.
TEST_F(AidsTest, DependentAxleCambersWithTheSprings) {
    car->SetFrontSuspensionType(1);
    W(0).m_springLength = 0.15f;
    W(1).m_springLength = 0.10f;
    W(2).m_springLength = 0.15f;  // the rear axle is not dependent
    car->PreStep(0.01f, 1, {0.0f, -9.8f, 0.0f});
    EXPECT_NEAR(W(0).m_camberOffset, 1.909f, 1e-3f);
    EXPECT_NEAR(W(1).m_camberOffset, -1.909f, 1e-3f);
    EXPECT_EQ(W(2).m_camberOffset, 0.0f);
}

// Each axle with a setting of 1 adds 0.012939289 × v² of force, and the 0.01 s step turns the sum
// into an impulse. The limit is in km/h: 100 is 27.78 m/s, where the impulse is about 0.2. At 60
// m/s it stays there instead of growing to about 0.93.
TEST_F(AidsTest, DownforceStopsAtTheLimitAndNeedsForwardSpeed) {
    car->SetAeroCx(0.0f);
    for (s32 i = 0; i < 4; ++i) W(i).SetEnabled(false);  // the body's impulses only
    car->SetDownforceSpeedLimit(100.0f);
    const struct {
        float speed, downImpulse;
    } cases[] = {{-20.0f, 0.0f},
                 {10.0f, 2.0f * 0.012939289f * 100.0f * 0.01f},
                 {27.777779f, 2.0f * 0.012939289f * 27.777779f * 27.777779f * 0.01f},
                 {60.0f, 2.0f * 0.012939289f * 27.777779f * 27.777779f * 0.01f}};
    for (const auto& c : cases) {
        // The downforce's share of the tick's impulse: with it minus without.
        float y[2];
        for (int on = 0; on < 2; ++on) {
            car->SetFrontDownforce(static_cast<float>(on));
            car->SetRearDownforce(static_cast<float>(on));
            // The speed is set anew for both passes, as the step before may have changed it.
            car->Body().linearVelocity = {0.0f, 0.0f, c.speed};
            VdVec3 linear, angular;
            car->PreStep(0.01f, 1, {0.0f, 0.0f, 0.0f});
            car->Integrate(0.01f, 1);
            car->GetStepImpulse(&linear, &angular);
            y[on] = linear.y;
        }
        // Up is positive, so the pass without downforce minus the pass with it gives a positive
        // downward impulse. Whatever acts equally in both passes cancels out.
        EXPECT_NEAR(y[0] - y[1], c.downImpulse, 1e-3f) << c.speed;
    }
}

}  // namespace
}  // namespace tavik
