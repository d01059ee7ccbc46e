// A failed configuration load leaves every member 0; degenerate tuning like
// that must still give finite cameras in every motion.
#include <gtest/gtest.h>

#include "app/camera/camera_fixture.h"
#include "camera/motion_hardpoint.h"
#include "camera/motion_simple.h"
#include "camera/motion_third_person.h"

namespace tavik::test {
namespace {

// Runs eight camera motions over three tunings and three vehicle states and asks only that the
// results are finite. The rig supplies the vehicle body, car and context, which each pass
// overwrites before it builds new motions. Those are given a target, updated together for 30 ticks
// and then checked, so nothing carries over from one combination to the next.
class ZeroTuningTest : public CameraRig {};

TEST_F(ZeroTuningTest, EveryMotionStaysFinite) {
    // Zero, then zero with the crash blend able to move (the crash point
    // starts on the vehicle itself), then direction stiffness without a top
    // speed.
    CameraConfig crash;
    // Stiffness alone is raised here, with the other crash settings still zero, so the spring has
    // a force but nothing else to shape it.
    crash.thirdperson_crashMode_transitionSpring_stiffness = 50.0f;
    CameraConfig direction;
    direction.thirdperson_directionSpring_stiffness_max = 40.0f;
    direction.hardpoint_maxBlackout = 1.0f;
    direction.enable_blackout = 2;
    const CameraConfig configs[] = {CameraConfig(), crash, direction};

    struct Vehicle {
        TVec3<float> velocity, spin;
        s32 wheels;
        bool boosting;
    };
    const Vehicle states[] = {
        {{0, 0, 0}, {0, 0, 0}, 4, false},
        {{0, 0, 30}, {0, 0, 0}, 4, true},
        {{5, 2, -8}, {3, 9, 1}, 0, false},
    };
    CameraTarget target;
    target.m_eye = {0, 1, -5, 1};
    target.m_pivot = {0, 0, 1, 1};
    target.m_driftAmplitude = 1.0f;
    // Three points in the xz plane with a right angle at (10, 0, 0). It lives outside the loops,
    // so the path stays valid for all nine combinations.
    const SplineBlob spline({{0, 0, 0, 0}, {10, 0, 0, 1}, {10, 0, 10, 2}});

    for (u32 ci = 0; ci < 3; ++ci) {
        for (const Vehicle& v : states) {
            SCOPED_TRACE(testing::Message() << "config " << ci << " wheels " << v.wheels);
            Body().velocity = v.velocity;
            Body().avelocity = v.spin;
            Body().wheelsOnGround = v.wheels;
            Body().externalForce = v.boosting ? TVec3<float>{0, 0, 50} : TVec3<float>{};
            // The whole speed goes on the local z axis whatever the world direction: (5, 2, -8)
            // gives sqrt(93), about 9.64.
            Body().localVelocity = {0, 0, Length(v.velocity)};

            camera::motion::ThirdPerson chase{GameVehicleId()};
            camera::motion::Hardpoint cockpit(GameVehicleId(), camera::motion::kCockpitOffset,
                                              camera::motion::Hardpoint::Cockpit);
            camera::motion::Hardpoint bumper(GameVehicleId(), camera::motion::kBumperOffset,
                                             camera::motion::Hardpoint::Bumper);
            camera::motion::Orbit orbit{GameVehicleId()};
            camera::motion::Fixed fixed(&target);
            camera::motion::LookAt look(&target);
            camera::motion::Menu menu(m_scope.Get(), &target);
            camera::motion::TrackSpline fly;
            camera::Motion* motions[] = {&chase, &cockpit, &bumper, &orbit, &fixed, &look, &menu, &fly};
            for (camera::Motion* m : motions) {
                m->SetTarget(m_car, nullptr);
                m->m_weight = 0.5f;
            }
            fly.SetSpline(spline.Path());
            for (int tick = 0; tick < 30; ++tick) {
                // The cut is set on tick 10 alone, so a motion meets it with ten ticks of state
                // behind it and then has 19 more to show a bad value.
                target.m_cut = tick == 10;
                for (camera::Motion* m : motions) m->Update(0.05f, m_context, configs[ci]);
            }
            for (camera::Motion* m : motions) EXPECT_TRUE(FiniteOutput(*m)) << m->m_name.c_str();
            EXPECT_TRUE(FiniteVec(chase.m_crashPoint));
        }
    }
}

}  // namespace
}  // namespace tavik::test
