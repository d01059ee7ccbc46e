#pragma once
// Shared set-up of the vehicle model tests: the game's axes (y up, z
// forward, handedness -1), restored afterwards so a repeated run starts
// from the same process-wide frame, and a car standing at the origin.
#include <gtest/gtest.h>

#include "vehicle/model/car_manager.h"
#include "vehicle/model/phys_car.h"
#include "vehicle/model/vd_world.h"

namespace tavik::test {

class VehicleTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedWorld = g_vdWorld;
        const float right[3] = {1, 0, 0}, forward[3] = {0, 0, 1}, up[3] = {0, 1, 0};
        m_manager.SetAxes(right, forward, up);
        const float gravity[3] = {0.0f, -9.8f, 0.0f};
        m_manager.SetGravity(gravity);
    }
    void TearDown() override { g_vdWorld = m_savedWorld; }

    // A car of the given mass with an identity pose; the caller owns the
    // reference.
    PhysCar* NewCar(float mass = 1200.0f) {
        PhysCar* car = static_cast<PhysCar*>(m_manager.CreateCar());
        CarBodyState s{};
        s.mass = mass;
        s.inertia[0] = s.inertia[3] = s.inertia[5] = 1000.0f;
        s.transform = VdMat4{};
        car->SetBodyState(&s);
        return car;
    }

    // A car with wheels 0-3 enabled, 0/1 the front and 2/3 the rear axle.
    PhysCar* NewFourWheelCar() {
        PhysCar* car = NewCar();
        for (s32 i = 0; i < 4; ++i) car->Wheel(i).SetEnabled(true);
        car->SetFrontAxle(0, 1);
        car->SetRearAxle(2, 3);
        return car;
    }

    // Wheel 0 of the car, enabled, over flat ground `drop` metres below its
    // mount point, with contact detected and frames built.
    PhysWheel& WheelOverGround(PhysCar* car, float drop, IVdMaterial* surface = nullptr) {
        PhysWheel& w = car->Wheel(0);
        w.SetEnabled(true);
        w.SetRadius(0.3f);
        w.SetMountPosition({0.8f, 0.0f, 1.2f});
        VdVec3 start, end;
        EXPECT_TRUE(w.GetSuspensionRay(&start, &end));
        WheelRayHit hit;
        hit.point = start - VdVec3{0.0f, drop, 0.0f};
        hit.normal = {0.0f, 1.0f, 0.0f};
        hit.surface = surface;
        hit.userValue = -5;
        w.SetRayHit(false, &hit);
        w.UpdateMountFrame();
        w.DetectContact(1.0f / 60.0f);
        w.UpdateHubFrame();
        return w;
    }

    CarManager m_manager;

private:
    VdWorldFrame m_savedWorld;
};

}  // namespace tavik::test
