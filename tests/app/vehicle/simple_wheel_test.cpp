// The simple wheel mode (load cap, free and driven wheels, frames); the car
// of the default configuration parked on a slope and driving, in both wheel
// models; a car with one axle only.
#include <gtest/gtest.h>

#include <cmath>

#include "configured_car.h"
#include "vehicle_fixture.h"

namespace tavik {
namespace {

using test::VehicleTest;

class SimpleWheelTest : public VehicleTest {
protected:
    void SetUp() override {
        VehicleTest::SetUp();
        car = NewFourWheelCar();
        car->SetSimpleWheelMode(1);
    }
    void TearDown() override {
        car->Release();
        VehicleTest::TearDown();
    }
    // Wheel i over flat ground, close enough that its spring is
    // `compression` shorter than its travel.
    void OnGround(s32 i, float compression) {
        PhysWheel& w = car->Wheel(i);
        VdVec3 start, end;
        ASSERT_TRUE(w.GetSuspensionRay(&start, &end));
        WheelRayHit hit;
        hit.point = start - VdVec3{0.0f, w.GetRadius() + w.GetMaxSpringLength() - compression, 0.0f};
        hit.normal = {0.0f, 1.0f, 0.0f};
        w.SetRayHit(false, &hit);
    }
    void Step(float h) {
        car->PreStep(h, 1, {});
        car->Integrate(h, 1);
    }

    PhysCar* car = nullptr;
};

// Sliding sideways, the lateral force is the whole friction circle:
// 1.2 × the load, with the load capped at 10000 N.
TEST_F(SimpleWheelTest, SlidingForceIsTheFrictionCircleOfTheCappedLoad) {
    const struct {
        float springRate, force;  // spring compressed 0.2 m: load = 0.2 × rate
    } cases[] = {{25000.0f, 6000.0f}, {50000.0f, 12000.0f}, {150000.0f, 12000.0f}};
    for (const auto& c : cases) {
        for (s32 i = 1; i < 4; ++i) car->Wheel(i).SetEnabled(false);
        PhysWheel& w = car->Wheel(0);
        w.SetSpringCoefficient(c.springRate);
        OnGround(0, 0.2f);
        car->Body().linearVelocity = {5.0f, 0.0f, 0.0f};
        car->Body().angularVelocity = {};
        w.m_angularVelocity = 0.0f;
        Step(0.001f);
        EXPECT_TRUE(w.IsInContact());
        EXPECT_FALSE(w.IsLowSpeedMode());
        EXPECT_NEAR(Length(w.m_lateralForceSum), c.force, c.force * 1e-4f) << c.springRate;
        // Against the slide.
        EXPECT_LT(w.m_lateralForceSum.x, 0.0f);
    }
}

// An undriven wheel under front-wheel drive turns only by its tyre torque.
TEST_F(SimpleWheelTest, FreeWheelTurnsByItsTyreTorque) {
    car->SetDrivetrain(1);
    OnGround(2, 0.1f);
    PhysWheel& w = car->Wheel(2);
    car->Body().linearVelocity = {0.0f, 0.0f, 10.0f};
    w.m_angularVelocity = 30.0f;  // spinning faster than the ground: a forward force
    const float before = w.m_angularVelocity;
    Step(0.002f);
    ASSERT_TRUE(w.IsInContact());
    EXPECT_GT(w.m_longitudinalForce, 0.0f);
    EXPECT_NEAR(w.m_angularVelocity - before, -w.GetRadius() * w.m_longitudinalForce * 0.002f / w.m_inertia, 1e-4f);
}

// In neutral the driven pair is still one axle on the shaft; the engine
// turns by its own torque.
TEST_F(SimpleWheelTest, NeutralKeepsTheDrivenPairOnTheShaft) {
    car->SetDrivetrain(1);
    car->SetGear(0);
    car->SetClutch(0.0f);
    car->Engine().throttleEffective = 1.0f;
    car->Wheel(0).m_angularVelocity = 40.0f;
    car->Wheel(1).m_angularVelocity = 20.0f;
    const float engine = car->Engine().engineSpeed;
    car->Integrate(0.01f, 1);
    // The pair's mean (30) is pulled onto the resting shaft.
    const float mean = 0.5f * (car->Wheel(0).m_angularVelocity + car->Wheel(1).m_angularVelocity);
    CarState s;
    car->GetState(&s, nullptr);
    EXPECT_NEAR(mean, s.wDiff, 1e-4f);
    EXPECT_LT(std::fabs(mean), 1.0f);
    // The viscous coupling closes the 20 rad/s gap beyond its dead band.
    EXPECT_LT(car->Wheel(0).m_angularVelocity - car->Wheel(1).m_angularVelocity, 20.0f);
    EXPECT_NEAR(car->Engine().engineSpeed, engine + 0.01f * car->GetEngineTorque() / car->Engine().engineInertia,
                1e-4f);
}

// The simple hub turns only with the steering (no camber, even in the
// extended model), while its display frame also spins; the full model's hub
// carries the camber.
TEST_F(SimpleWheelTest, SimpleHubCarriesNeitherCamberNorSpin) {
    m_manager.SetExtendedModel(1);
    PhysWheel& w = car->Wheel(0);
    w.SetCamber(5.0f);
    w.SetSpinAngle(1.0f);
    car->PreStep(0.01f, 1, {});
    const VdVec3 hubUp = w.HubFrame().Row(1);
    EXPECT_NEAR(hubUp.y, 1.0f, 1e-6f);
    const float side = w.m_isLeft ? -1.0f : 1.0f;
    const VdVec3 centre = w.m_mountPosition + VdVec3{side * 0.3f * w.GetWidth(), -w.m_springLength, 0.0f};
    EXPECT_NEAR(Length(w.HubFrame().Translation() - centre), 0.0f, 1e-6f);
    car->RefreshWheelVisuals();
    VdMat4 display;
    w.GetDisplayMatrix(&display);
    EXPECT_NEAR(display.Row(1).y, std::cos(1.0f), 1e-5f);
    car->SetSimpleWheelMode(0);
    car->PreStep(0.01f, 1, {});
    EXPECT_LT(w.HubFrame().Row(1).y, 0.999f);
}

TEST_F(SimpleWheelTest, DrivenWheelsAreClamped) {
    car->SetDrivetrain(2);
    car->SetSpeedKmh(1.0e6f);  // wheels and shaft at 5.6e5 rad/s
    car->Integrate(0.01f, 1);
    EXPECT_LE(car->Wheel(2).m_angularVelocity, 100000.0f);
    EXPECT_LE(car->Wheel(3).m_angularVelocity, 100000.0f);
}

// The car of the default configuration in the full and the simple wheel
// model. Parked, handbrake on, on a 10° plane: once settled it creeps by no
// more than a few millimetres in 5 s.
class DefaultCarTest : public VehicleTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DefaultCarTest, ParkedCarHoldsOnTenDegrees) {
    const float angle = 10.0f * 0.017453292f;
    const VdVec3 normal{0.0f, std::cos(angle), std::sin(angle)};
    // The body parallel to the plane, its wheels just above it.
    VdMat4 pose;
    pose.SetRow(1, normal);
    pose.SetRow(2, Cross(VdVec3{1.0f, 0.0f, 0.0f}, normal));
    pose.SetRow(3, normal * 0.8f);
    PhysCar* car = test::AddConfiguredCar(&m_manager, DefaultVehicleConfig(), GetParam(), pose);
    test::PlaneRig rig(&m_manager, car, normal, 0.0f);
    const float dt = 1.0f / 300.0f;
    const auto run = [&](int ticks) {
        for (int i = 0; i < ticks; ++i) {
            car->SetThrottle(0.0f);
            car->SetHandbrake(1.0f);
            rig.Tick(dt);
        }
    };
    run(600);
    const VdVec3 settled = car->Body().centerOfMassWorld;
    run(1500);
    const VdVec3 moved = car->Body().centerOfMassWorld - settled;
    EXPECT_LT(Length(moved - normal * Dot(moved, normal)), 0.003f);
    // Resting on its tyres: above the plane, wheels in contact, at rest.
    EXPECT_GT(Dot(normal, car->Body().centerOfMassWorld), 0.3f);
    for (s32 i = 0; i < 4; ++i) EXPECT_TRUE(car->Wheel(i).IsInContact()) << i;
    EXPECT_LT(Length(car->Body().linearVelocity), 0.01f);
    m_manager.RemoveCar(car);
    car->Release();
}

// The same car on full throttle on flat ground drives forward on its four
// wheels past 90 km/h within 10 s.
TEST_P(DefaultCarTest, FullThrottleDrivesForwardOnFourWheels) {
    VdMat4 pose;
    pose.SetRow(3, {0.0f, 0.8f, 0.0f});
    PhysCar* car = test::AddConfiguredCar(&m_manager, DefaultVehicleConfig(), GetParam(), pose);
    test::PlaneRig rig(&m_manager, car, {0.0f, 1.0f, 0.0f}, 0.0f);
    for (int i = 0; i < 3000; ++i) {
        car->SetThrottle(i < 300 ? 0.0f : 1.0f);
        rig.Tick(1.0f / 300.0f);
    }
    const BodyRigidState& b = car->Body();
    EXPECT_GT(Dot(b.linearVelocity, b.transform.Row(2)) * 3.6f, 90.0f);
    EXPECT_GT(b.transform.Row(1).y, 0.99f);
    for (s32 i = 0; i < 4; ++i) EXPECT_TRUE(car->Wheel(i).IsInContact()) << i;
    m_manager.RemoveCar(car);
    car->Release();
}

INSTANTIATE_TEST_SUITE_P(WheelModes, DefaultCarTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Simple" : "Full"; });

// A car with its front axle only: every reader of the rear axle finds it
// unassigned (-1) and nothing indexes wheels[-1] (the address sanitizer
// watches), whatever the layout and wheel model.
TEST_F(VehicleTest, OneAxleCarRunsEveryStep) {
    for (const u8 simple : {0, 1}) {
        for (const s32 layout : {0, 1, 2, 3, 4}) {
            PhysCar* car = NewCar();
            car->SetSimpleWheelMode(simple);
            car->Wheel(0).SetEnabled(true);
            car->Wheel(1).SetEnabled(true);
            car->SetFrontAxle(0, 1);
            car->SetDrivetrain(layout);
            car->SetTractionControl(1);
            car->SetFrontSuspensionType(1);
            car->SetRearSuspensionType(1);
            CarController controller;
            controller.SetCar(car, 0.5f, 0.0f);
            m_manager.AddCar(car);
            car->Body().linearVelocity = {0.0f, 0.0f, 10.0f};
            for (int i = 0; i < 5; ++i) {
                controller.Update(1.0f, 0.01f);
                car->SetSteering(controller.GetAngle(), 0.0f, 0.0f);
                car->SetThrottle(1.0f);
                car->SetBrake(0.5f);
                car->SetHandbrake(0.5f);
                m_manager.Step(0.01f);
            }
            EXPECT_EQ(car->GetRearAligningTorque(), 0.0f);
            EXPECT_EQ(car->GetRearTyreType(), 0);
            EXPECT_TRUE(std::isfinite(car->GetEngineRpm())) << int{simple} << " " << layout;
            controller.SetCar(nullptr, 0.5f, 0.0f);
            m_manager.RemoveCar(car);
            car->Release();
        }
    }
}

}  // namespace
}  // namespace tavik
