// The drivetrain: clutch coupling, layouts, free wheels and the wheel-speed
// clamp, stepped through the car's integration with no ground contact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "vehicle_fixture.h"

namespace tavik {
namespace {

using test::VehicleTest;

class DrivetrainTest : public VehicleTest {
protected:
    void SetUp() override {
        VehicleTest::SetUp();
        car = NewFourWheelCar();
    }
    void TearDown() override {
        car->Release();
        VehicleTest::TearDown();
    }
    void Step(float h = 0.01f) { car->Integrate(h, 1); }
    float Spin(s32 i) { return car->Wheel(i).m_angularVelocity; }

    PhysCar* car = nullptr;
};

TEST(ClutchCouplingTest, OpenClutchPassesOnlyTheEngineTorque) {
    // Pedal at 0.8 or more: no capacity, the engine keeps its own impulse and
    // the lower limit marks no slip.
    const ClutchResult c = ClutchCoupling(0.0f, 3.0f, -2.0f, 0.3f, 0.05f, 100.0f, 50.0f);
    EXPECT_EQ(c.engineSide, 3.0f);
    EXPECT_EQ(c.slip, 0.0f);
    // A slipping clutch passes at most its capacity.
    const ClutchResult s = ClutchCoupling(1.0f, 0.0f, 0.0f, 0.3f, 0.05f, 500.0f, 0.0f);
    EXPECT_LE(std::fabs(s.engineSide), 1.0f + 1e-5f);
}

TEST_F(DrivetrainTest, NeutralLeavesTheEngineFree) {
    car->SetGear(0);
    car->SetClutch(0.0f);
    car->Engine().throttleEffective = 1.0f;
    car->Wheel(0).m_angularVelocity = 30.0f;
    car->Wheel(1).m_angularVelocity = 30.0f;
    const float before = car->Engine().engineSpeed;
    Step();
    EXPECT_NEAR(car->Engine().engineSpeed, before + 0.01f * car->GetEngineTorque() / car->Engine().engineInertia,
                1e-4f);
}

TEST_F(DrivetrainTest, ViscousCouplingHasADeadBand) {
    const struct {
        float difference, change;  // change of the difference over one step
    } cases[] = {{5.0f, 0.0f}, {-5.0f, 0.0f}, {8.0f, -4.0f}, {-8.0f, 4.0f}};
    for (const auto& c : cases) {
        car->SetGear(0);
        car->Wheel(0).m_angularVelocity = 20.0f + c.difference;
        car->Wheel(1).m_angularVelocity = 20.0f;
        car->Wheel(0).m_drivetrainTorque = car->Wheel(1).m_drivetrainTorque = 0.0f;
        Step();
        // Δ(ωA - ωB) = 2τh / I with τ = 2 × 10 N·m·s/rad.
        const float expected = c.change * 10.0f * 0.01f / car->Wheel(0).m_inertia;
        EXPECT_NEAR(Spin(0) - Spin(1) - c.difference, expected, 1e-4f) << c.difference;
    }
}

TEST_F(DrivetrainTest, BrakedFreeWheelStopsAtZero) {
    car->SetDrivetrain(2);  // rear-wheel drive: the front wheels roll free
    car->Wheel(0).m_angularVelocity = 5.0f;
    car->Wheel(1).m_angularVelocity = -7.0f;
    car->Wheel(0).m_brakeTorqueRequest = 50000.0f;
    Step();
    EXPECT_EQ(Spin(0), 0.0f);
    EXPECT_EQ(Spin(1), -7.0f);  // unbraked, no tyre force: keeps its speed
    Step();
    EXPECT_EQ(Spin(0), 0.0f);
}

TEST_F(DrivetrainTest, DrivenWheelSpeedIsClamped) {
    const struct {
        s32 layout, first, last;  // the driven wheels
    } cases[] = {{1, 0, 1}, {2, 2, 3}, {3, 0, 3}, {5, 2, 5}, {6, 4, 7}};
    car->SetRear1Axle(4, 5);
    car->SetRear2Axle(6, 7);
    for (const auto& c : cases) {
        car->SetDrivetrain(c.layout);
        for (s32 i = 0; i < 8; ++i) {
            car->Wheel(i).SetEnabled(true);
            car->Wheel(i).m_angularVelocity = 3.0e5f;
        }
        Step();
        for (s32 i = c.first; i <= c.last; ++i) EXPECT_LE(Spin(i), 100000.0f) << c.layout << " " << i;
    }
}

TEST_F(DrivetrainTest, UnassignedAxlesDriveNothing) {
    // In gear, clutch in, full throttle: the largest drive torque and wheel
    // speed of the four wheels over two steps of each layout.
    const auto driven = [&] {
        float most = 0.0f;
        for (s32 layout : {1, 2, 3, 4, 5, 6, 7}) {
            car->SetDrivetrain(layout);
            car->SetGear(1);
            car->SetClutch(0.0f);
            for (int step = 0; step < 2; ++step) {
                car->SetThrottle(1.0f);
                car->Engine().throttleEffective = 1.0f;
                Step();
                for (s32 i = 0; i < 4; ++i) {
                    most = std::max({most, std::fabs(car->Wheel(i).m_drivetrainTorque), std::fabs(Spin(i))});
                }
            }
        }
        return most;
    };
    // The same drive reaches the wheels of assigned axles.
    ASSERT_GT(driven(), 0.0f);
    car->Release();
    car = NewFourWheelCar();
    car->SetFrontAxle(-1, -1);
    car->SetRearAxle(-1, 3);  // half an axle is none
    EXPECT_EQ(driven(), 0.0f);
}

}  // namespace
}  // namespace tavik
