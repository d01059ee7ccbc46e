// The steering assistant: its window, rates and change limit.
#include <gtest/gtest.h>

#include "vehicle/model/car_controller.h"
#include "vehicle_fixture.h"

namespace tavik {
namespace {

using test::VehicleTest;

class ControllerTest : public VehicleTest {
protected:
    void SetUp() override {
        VehicleTest::SetUp();
        car = NewFourWheelCar();
        controller.SetCar(car, 0.5f, 0.0f);
    }
    void TearDown() override {
        controller.SetCar(nullptr, 0.5f, 0.0f);
        car->Release();
        VehicleTest::TearDown();
    }
    PhysCar* car = nullptr;
    CarController controller;
};

TEST_F(ControllerTest, BelowFiveMetresASecondFullInputReachesTheLock) {
    // The change limit is 2 rad/s: 0.5 rad in 0.25 s.
    for (int i = 0; i < 24; ++i) controller.Update(1.0f, 0.01f);
    EXPECT_LT(controller.GetAngle(), 0.5f);
    EXPECT_GT(controller.GetAngle(), 0.0f);
    for (int i = 0; i < 200; ++i) controller.Update(1.0f, 0.01f);
    EXPECT_FLOAT_EQ(controller.GetAngle(), 0.5f);
    // Without input it returns toward 0.3 × the window's centre (0 here).
    for (int i = 0; i < 200; ++i) controller.Update(0.0f, 0.01f);
    EXPECT_NEAR(controller.GetAngle(), 0.0f, 1e-6f);
}

TEST_F(ControllerTest, PartialInputSetsTheScaledLimit) {
    for (int i = 0; i < 100; ++i) controller.Update(0.5f, 0.01f);
    EXPECT_NEAR(controller.GetAngle(), 0.25f, 1e-5f);
    for (int i = 0; i < 100; ++i) controller.Update(-0.5f, 0.01f);
    EXPECT_NEAR(controller.GetAngle(), -0.25f, 1e-5f);
}

// The game passes dt in milliseconds while the rates are per second: one
// call snaps the angle to the lock. Kept as the game relies on it.
TEST_F(ControllerTest, MillisecondStepSnapsToTheLock) {
    controller.Update(1.0f, 1000.0f / 300.0f);
    EXPECT_EQ(controller.GetAngle(), 0.5f);
    controller.Update(-1.0f, 1000.0f / 300.0f);
    EXPECT_EQ(controller.GetAngle(), -0.5f);
}

TEST_F(ControllerTest, UnassignedFrontAxleUsesTheFullLock) {
    car->SetFrontAxle(-1, -1);
    car->Body().linearVelocity = {0.0f, 0.0f, 30.0f};
    for (int i = 0; i < 200; ++i) controller.Update(1.0f, 0.01f);
    EXPECT_FLOAT_EQ(controller.GetAngle(), 0.5f);
}

TEST(ControllerNoCarTest, UpdateWithoutACarDoesNothing) {
    CarController controller;
    controller.Update(1.0f, 0.01f);
    EXPECT_EQ(controller.GetAngle(), 0.0f);
}

}  // namespace
}  // namespace tavik

namespace tavik {
namespace {

using CameraTest = test::VehicleTest;

TEST_F(CameraTest, FixedCameraZoomsWithDistance) {
    PhysCar* car = NewCar();
    CarCamera camera;
    camera.SetCar(car);
    camera.SetFixedMode();
    camera.SetFixedPosition(car->Body().centerOfMassWorld + VdVec3{30.0f, 0.0f, 0.0f});
    camera.Update(0.01f, nullptr, nullptr, {-1, -0.5f, -2}, {1, 0.5f, 2});
    EXPECT_NEAR(camera.GetFieldOfView(), 13.4f, 0.05f);
    EXPECT_NEAR(camera.GetLensValue(), 1.03f, 0.002f);
    camera.SetCar(nullptr);
    car->Release();
}

// Each camera smooths on its own: a second camera's first update starts
// from its own car, not from the first camera's state.
TEST_F(CameraTest, ChaseDistanceStaysInRangeAndStateIsPerCamera) {
    PhysCar* car = NewCar();
    CarCamera first, second;
    first.SetCar(car);
    second.SetCar(car);
    const VdVec3 fast{0.0f, 0.0f, 40.0f};
    for (int i = 0; i < 300; ++i) first.Update(0.02f, nullptr, &fast, {-1, -0.5f, -2}, {1, 0.5f, 2});
    const VdVec3 still{};
    second.Update(0.02f, nullptr, &still, {-1, -0.5f, -2}, {1, 0.5f, 2});
    VdMat4 view;
    first.GetViewMatrix(&view);
    const VdVec3 eye = InvertRigid(view).Translation();
    const VdVec3 target = car->Body().transform.Translation();
    const float d = Length(VdVec3{eye.x - target.x, 0.0f, eye.z - target.z});
    EXPECT_GE(d, 1.0f);
    EXPECT_LE(d, 8.5f);
    VdMat4 secondView;
    second.GetViewMatrix(&secondView);
    EXPECT_TRUE(IsFinite(InvertRigid(secondView).Translation()));
    first.SetCar(nullptr);
    second.SetCar(nullptr);
    car->Release();
}

}  // namespace
}  // namespace tavik
