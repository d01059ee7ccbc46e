// The first drive: the default car on a ground plane, through the vehicle
// system at the game's tick (300 Hz, 10 sub-steps), 20 simulated seconds of
// throttle and some steering.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/vehicle/vd_vehicle_fixture.h"

namespace tavik {
namespace {

struct DriveResult {
    Mat4 pose;
    physx::PxVec3 velocity;
    float topSpeed = 0.0f;
    float finalSpeed = 0.0f;
    s32 topGear = 0;
    float lowestUp = 1.0f;
    float heading = 0.0f;  // radians turned from +z
    bool finite = true;
};

class FirstDriveTest : public test::VdVehicleTest {
protected:
    DriveResult Drive() {
        Ground();
        VdVehicle* v = Vehicle();
        DriveResult r;
        double time = 0.0;
        auto preTick = [&](double, float) {
            // A gentle curve after the start, straight otherwise.
            const float steer = time > 4.0 && time < 7.0 ? 0.2f : 0.0f;
            v->SetInputs(float(kTick), steer, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, false, false, false, true);
        };
        PhysicsStepCallbacks callbacks;
        callbacks.onPreTick = preTick;
        for (int tick = 0; tick < 6000; ++tick) {
            time = tick * kTick;
            Step(1, callbacks);
            const Mat4 m = v->actor->GetTransform();
            r.lowestUp = std::min(r.lowestUp, m.rows[1].y);
            r.topSpeed = std::max(r.topSpeed, v->speed);
            r.topGear = std::max(r.topGear, v->gear);
            for (float f : {v->speed, v->rpm, v->engineLoad, v->meanSkidLong, v->meanSkidLat, m.rows[3].x, m.rows[3].y,
                            m.rows[3].z, v->feedback.steeringTorque, v->feedback.steeringForce})
                r.finite = r.finite && std::isfinite(f);
        }
        r.pose = v->actor->GetTransform();
        r.velocity = v->actor->KitActor()->isRigidDynamic()->getLinearVelocity();
        r.finalSpeed = v->speed;
        r.heading = std::atan2(r.pose.rows[2].x, r.pose.rows[2].z);
        return r;
    }
};

TEST_F(FirstDriveTest, DefaultCarDrivesTwentySeconds) {
    const DriveResult first = Drive();
    EXPECT_TRUE(first.finite);
    EXPECT_GE(first.topSpeed, 80.0f);
    EXPECT_LE(first.topSpeed, 200.0f);
    EXPECT_GE(first.topGear, 3);
    EXPECT_GT(std::fabs(first.heading), 0.2f);  // it turned
    EXPECT_GT(first.lowestUp, 0.8f);            // on its wheels throughout
    printf("first drive: top %.1f km/h, gear %d, turned %.2f rad, lowest up %.3f\n", first.topSpeed, first.topGear,
           first.heading, first.lowestUp);

    // A second drive in a fresh scene ends in exactly the same state.
    TearDown();
    SetUp();
    const DriveResult second = Drive();
    EXPECT_EQ(memcmp(&first.pose, &second.pose, sizeof(Mat4)), 0);
    EXPECT_EQ(memcmp(&first.velocity, &second.velocity, sizeof(first.velocity)), 0);
}

}  // namespace
}  // namespace tavik
