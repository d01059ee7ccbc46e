// The copter flight mode: the PID over its sample ring, the controller on a
// stand-in body, the gameplay data's calls and the "Copter" window.
#include "vehicle/copter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "app/vehicle/game_vehicle_scene_fixture.h"
#include "gameplay/controller_task.h"
#include "physx/physx.h"
#include "support/imgui_headless.h"

namespace tavik {
namespace {

constexpr float kCopterNaN = std::numeric_limits<float>::quiet_NaN();
// Degrees to radians: 90 becomes about 1.5708.
constexpr float kCopterDeg = 3.14159265358979323846f / 180.0f;

// ---- PID ----

struct CopterPidCase {
    // The errors go in one by one, and output is what the controller gives after the last. kept
    // lists the samples that must remain, oldest first.
    const char* name;
    s32 window;
    double kP, kI, kD, scale, dt;
    std::vector<double> errors;
    double output;
    std::vector<double> kept;
};

// With fewer than three samples the output is 0, even though the proportional term alone would not
// be. A non-finite error empties the window, so the controller starts collecting again.
TEST(PidControllerTest, OutputOverTheSampleWindow) {
    // Simpson's weights 1 4 2 4 ... 1 over the kept samples, divided by dt.
    const CopterPidCase cases[] = {
        {"under three samples", 7, 1, 1, 1, 1, 0.5, {5, -2}, 0.0, {5, -2}},
        // P 2*4, I 3*(1 + 4*2 + 4)/3/0.5, D (4 - 2)/0.5
        {"three samples, n even", 7, 2, 3, 1, 1, 0.5, {1, 2, 4}, 38.0, {1, 2, 4}},
        // P 8, I 3*(1 + 4*2 + 2*4 + 8)/3/0.5, scaled by 0.5
        {"four samples, n odd", 7, 1, 3, 0, 0.5, 0.5, {1, 2, 4, 8}, 29.0, {1, 2, 4, 8}},
        {"the window drops the oldest", 3, 2, 3, 1, 1, 0.5, {100, -7, 1, 2, 4}, 38.0, {1, 2, 4}},
        // P 1, I (0 + 1 + 4*(1 + 1) + 2*1)/3/0.016 with kI 0.048
        {"five samples at the default step", 7, 1, 0.048, 0, 1, 0.016, {0, 1, 1, 1, 1}, 12.0, {0, 1, 1, 1, 1}},
        {"a non-finite error clears the samples", 7, 1, 1, 1, 1, 0.5, {1, 2, 4, std::nan("")}, 0.0, {}},
    };
    for (const CopterPidCase& c : cases) {
        SCOPED_TRACE(c.name);
        PidController pid;
        pid.window = c.window;
        pid.kP = c.kP;
        pid.kI = c.kI;
        pid.kD = c.kD;
        pid.scale = c.scale;
        pid.dt = c.dt;
        for (double e : c.errors) pid.Update(e);
        EXPECT_NEAR(pid.Output(), c.output, 1e-9);
        // Stops here on a mismatch, as the loop below reads as many samples as the case expects.
        ASSERT_EQ(pid.NumSamples(), c.kept.size());
        for (u32 i = 0; i < c.kept.size(); ++i) EXPECT_EQ(pid.Sample(i), c.kept[i]) << i;
    }
}

// Long runs wrap the ring: the result is that of the last samples alone.
TEST(PidControllerTest, WrappedRingMatchesAFreshWindow) {
    // 1000 updates go far past each window. The fresh controller sees just the last of them, for a
    // window of 3 errors 997 to 999, and must agree.
    for (s32 window : {3, 7, 31, 32}) {
        PidController long_run, fresh;
        for (PidController* p : {&long_run, &fresh}) {
            p->window = window;
            p->kP = 0.7;
            p->kI = 0.002;
            p->kD = 0.01;
        }
        std::vector<double> errors;
        // A sine on a slow ramp makes neighbouring windows differ, so a start index off by one
        // would change the result.
        for (int i = 0; i < 1000; ++i) errors.push_back(std::sin(i * 0.37) + 0.01 * i);
        for (double e : errors) long_run.Update(e);
        for (size_t i = errors.size() - window; i < errors.size(); ++i) fresh.Update(errors[i]);
        // Compared exactly: a sum carried from update to update would keep rounding from dropped
        // samples and fail here.
        EXPECT_EQ(long_run.Output(), fresh.Output()) << window;
        EXPECT_EQ(long_run.NumSamples(), u32(window));
    }
    // A window beyond the ring keeps the ring's worth.
    PidController wide;
    wide.window = 1000;
    for (int i = 0; i < 100; ++i) wide.Update(i);
    EXPECT_EQ(wide.NumSamples(), PidController::kMaxSamples);
    // The inputs were 0 to 99, so a ring of N samples that holds the newest has 100 - N as its
    // oldest.
    EXPECT_EQ(wide.Sample(0), 100.0 - PidController::kMaxSamples);
}

// ---- Controller on a stand-in body ----

constexpr float kCopterTick = 1.0f / 300.0f;

class CopterTest : public test::GameVehicleSceneTest {
protected:
    void SetUp() override {
        GameVehicleSceneTest::SetUp();
        m_id = AddVehicle();
        m_body = StandInBody(m_id);
        m_states = std::make_unique<CopterStates>();
        m_state = m_states->Find(m_id);
        ASSERT_NE(m_state, nullptr);
    }
    physx::PxRigidDynamic& Kit() { return *m_body->KitActor()->isRigidDynamic(); }

    // The requests of the last of n ticks.
    std::vector<VehicleForce> Tick(int n = 1, bool armed = true) {
        // The request list is new for each tick, so the result holds the last tick's forces alone,
        // while the PID samples and lags carry over from tick to tick.
        std::vector<VehicleForce> last;
        for (int i = 0; i < n; ++i) {
            rde::vector<VehicleForce> forces;
            m_states->PreTick(m_id, Kit(), forces, armed, m_tilt, kCopterTick);
            last.assign(forces.begin(), forces.end());
        }
        return last;
    }

    GameVehicleId m_id;
    PhysicsDynamicActor* m_body = nullptr;
    std::unique_ptr<CopterStates> m_states;
    CopterState* m_state = nullptr;
    // Output of PreTick. Its start of -1 is no angle the cases expect, so a tilt that was never
    // written stands out.
    TVec4<float> m_tilt{-1.0f, -1.0f, -1.0f, -1.0f};
};

// setUp runs after the record and body have been reset, then the given number of ticks follows.
// check sees the record, the requests of the last tick and the tilt.
struct CopterControllerCase {
    const char* name;
    std::function<void(CopterState&, physx::PxRigidDynamic&)> setUp;
    int ticks;
    bool armed;
    std::function<void(const CopterState&, const std::vector<VehicleForce>&, const TVec4<float>&)> check;
};

TEST_F(CopterTest, ControllerCases) {
    const CopterControllerCase cases[] = {
        {"throttle at -1: no force, rotors at the minimum tilt",
         [](CopterState& s, physx::PxRigidDynamic&) {
             // A stick of -1 is throttle 0, as the stick maps by (t + 1) / 2. minTilt is set in
             // degrees, while the tilt comes out in radians.
             s.inputT = -1.0f;
             s.minTilt = 10.0f;
         },
         3, true,
         [](const CopterState& s, const std::vector<VehicleForce>& f, const TVec4<float>& tilt) {
             EXPECT_TRUE(f.empty());
             for (float t : {tilt.x, tilt.y, tilt.z, tilt.w}) EXPECT_FLOAT_EQ(t, 10.0f * kCopterDeg);
             for (float m : s.motorOutputs) EXPECT_EQ(m, 0.0f);
         }},
        {"full throttle: gains halved, thrust along z", [](CopterState& s, physx::PxRigidDynamic&) { s.inputT = 1.0f; },
         1, true,
         [](const CopterState& s, const std::vector<VehicleForce>& f, const TVec4<float>&) {
             EXPECT_EQ(s.ratePid[0].kP, 0.5);
             EXPECT_NEAR(s.ratePid[2].kI, 0.5 * 1.5 * 0.001, 1e-9);
             // Four motor thrusts come first and one torque last; the other cases index the list
             // by the same layout.
             ASSERT_EQ(f.size(), 5u);
             for (u32 k = 0; k < 4; ++k) {
                 EXPECT_EQ(f[k].force.x, 0.0f);
                 EXPECT_GT(f[k].force.z, 1000.0f);
                 // The bound is relative, because the cosine of 90 degrees in float is a tiny
                 // residue and not exactly 0.
                 EXPECT_LT(std::fabs(f[k].force.y), f[k].force.z * 1e-6f);
             }
         }},
        {"full throttle without stages: roll and yaw swap",
         [](CopterState& s, physx::PxRigidDynamic&) {
             s.mode = kCopterNone;
             s.inputT = 1.0f;
             s.inputY = 0.5f;
             s.inputR = 0.25f;
         },
         1, true,
         [](const CopterState& s, const std::vector<VehicleForce>&, const TVec4<float>&) {
             // The yaw stick enters slot 0 negated and the roll stick enters slot 2. The mix stage
             // then exchanges them, with 0.25 moving to slot 0 and -0.5 to slot 2 with its sign
             // turned.
             EXPECT_FLOAT_EQ(s.afterAngle[0], -0.5f);
             EXPECT_FLOAT_EQ(s.afterAngle[2], 0.25f);
             EXPECT_FLOAT_EQ(s.afterMix[0], 0.25f);
             EXPECT_FLOAT_EQ(s.afterMix[2], 0.5f);
         }},
        {"the yaw and pitch exponents are crossed",
         [](CopterState& s, physx::PxRigidDynamic&) {
             s.mode = kCopterNone;
             s.expoY = 2.0f;
             s.expoP = 3.0f;
             s.inputY = 0.5f;
             s.inputP = -0.5f;
             s.inputR = -0.5f;
             s.expoR = 2.0f;
         },
         1, true,
         [](const CopterState& s, const std::vector<VehicleForce>&, const TVec4<float>&) {
             // The exponent works on the magnitude and the sign is kept: 0.5 cubed is 0.125,
             // negated for yaw, while a stick of -0.5 squared stays negative at -0.25.
             EXPECT_FLOAT_EQ(s.afterAngle[0], -0.125f);  // yaw by "P##Expo"
             EXPECT_FLOAT_EQ(s.afterAngle[3], -0.25f);   // pitch by "Y##Expo"
             EXPECT_FLOAT_EQ(s.afterAngle[2], -0.25f);
             EXPECT_FLOAT_EQ(s.afterAngle[1], 0.125f);  // ((0 + 1) / 2)^3
         }},
        {"mixer below full output, scaled by throttle and air mode",
         [](CopterState& s, physx::PxRigidDynamic&) {
             s.mode = kCopterNone;
             s.maxTilt = 0.0f;
             s.responsiveness = 1.0f;
             s.expoT = 1.0f;
             s.inputY = -0.05f;
             s.inputP = 0.1f;
             s.inputR = 0.2f;
         },
         1, true,
         [](const CopterState&, const std::vector<VehicleForce>& f, const TVec4<float>&) {
             ASSERT_EQ(f.size(), 5u);
             // Throttle is 0.5 and the shares are roll 0.2, pitch 0.1 and yaw 0.05. Motor 0 gets
             // 0.5 - 0.2 - 0.1 + 0.05 = 0.25 and motor 3 gets 0.5 + 0.2 + 0.1 + 0.05 = 0.85, all
             // then scaled by 0.6. With maxTilt at 0 the thrust points straight up, so y carries
             // all of it.
             const float expected[4] = {0.25f * 0.6f, 0.55f * 0.6f, 0.35f * 0.6f, 0.85f * 0.6f};
             for (u32 k = 0; k < 4; ++k) EXPECT_NEAR(f[k].force.y, 29000.0f * expected[k], 0.05f) << k;
             // The torque follows the yaw share under the same scale: 0.05 · 0.6 = 0.03.
             EXPECT_NEAR(f[4].force.y, 3630.0f * 0.03f, 1e-3f);
         }},
        {"mixer past full output divides by the largest motor",
         [](CopterState& s, physx::PxRigidDynamic&) {
             s.mode = kCopterNone;
             s.maxTilt = 0.0f;
             s.responsiveness = 1.0f;
             s.inputT = 1.0f;
             s.inputR = 0.5f;
         },
         1, true,
         [](const CopterState&, const std::vector<VehicleForce>& f, const TVec4<float>&) {
             ASSERT_EQ(f.size(), 5u);
             // Throttle 1 with roll 0.5 asks for 0.5 and 1.5. Dividing by the largest, 1.5, gives
             // 1/3 and 1, which keeps the ratio between the sides where clamping would not.
             const float expected[4] = {1.0f / 3.0f, 1.0f, 1.0f / 3.0f, 1.0f};
             for (u32 k = 0; k < 4; ++k) EXPECT_NEAR(f[k].force.y, 29000.0f * expected[k], 0.05f) << k;
         }},
        {"rate stage works in body axes",
         [](CopterState& s, physx::PxRigidDynamic& body) {
             s.inputR = 0.5f;
             body.setGlobalPose(
                 physx::PxTransform(physx::PxVec3(0, 1, 0), physx::PxQuat(90.0f * kCopterDeg, {0, 1, 0})));
             // A quarter turn about y puts the body's z axis on world x, so this world rate must
             // show up as roll, at index 2, and leave index 0 at zero.
             body.setAngularVelocity(physx::PxVec3(0.2f, 0.0f, 0.0f));
         },
         1, true,
         [](const CopterState& s, const std::vector<VehicleForce>&, const TVec4<float>&) {
             EXPECT_NEAR(s.angularVelocity[0], 0.0f, 1e-3f);
             EXPECT_NEAR(s.angularVelocity[2], 0.2f * 57.29578f, 1e-3f);
             // -(0.2 - 400 degrees/s * 0.5)
             EXPECT_NEAR(s.ratePid[2].Sample(0), 200.0 * kCopterDeg - 0.2, 1e-5);
             EXPECT_NEAR(s.ratePid[0].Sample(0), 0.0, 1e-5);
         }},
        {"horizon, pitch stick 0.8: angle stage skipped",
         [](CopterState& s, physx::PxRigidDynamic&) {
             // This case and the next put the pitch stick on either side of the point where
             // horizon mode gives up levelling. The rate stage still gets its sample here.
             s.mode = kCopterHorizon;
             s.inputP = 0.8f;
         },
         1, true,
         [](const CopterState& s, const std::vector<VehicleForce>&, const TVec4<float>&) {
             EXPECT_EQ(s.anglePid[0].NumSamples(), 0u);
             EXPECT_EQ(s.ratePid[0].NumSamples(), 1u);
         }},
        {"horizon, pitch stick 0.7: angle stage runs",
         [](CopterState& s, physx::PxRigidDynamic&) {
             s.mode = kCopterHorizon;
             s.inputP = 0.7f;
         },
         1, true,
         [](const CopterState& s, const std::vector<VehicleForce>&, const TVec4<float>&) {
             EXPECT_EQ(s.anglePid[0].NumSamples(), 1u);
             // The stick becomes an angle: 0.7 of 80 degrees is 56.
             EXPECT_FLOAT_EQ(s.targetPitch, 0.7f * 80.0f);
         }},
        {"upside down with 30 degrees of roll",
         [](CopterState& s, physx::PxRigidDynamic& body) {
             s.mode = kCopterAngle;
             body.setGlobalPose(
                 physx::PxTransform(physx::PxVec3(0, 1, 0), physx::PxQuat(150.0f * kCopterDeg, {0, 0, 1})));
         },
         1, true,
         [](const CopterState& s, const std::vector<VehicleForce>&, const TVec4<float>&) {
             // 150 degrees about z is 30 short of fully inverted, and the roll is measured from
             // there.
             EXPECT_NEAR(s.currentRoll, 30.0f, 1e-3f);
             ASSERT_EQ(s.anglePid[1].NumSamples(), 1u);
             // The error goes beyond 1 when inverted: -1.375 equals -(1 + 30 / 80).
             EXPECT_NEAR(s.anglePid[1].Sample(0), -1.375, 1e-5);
             EXPECT_NEAR(s.anglePid[0].Sample(0), -1.0, 1e-5);
         }},
        {"a non-unit attitude past 1 is read as 90 degrees",
         [](CopterState& s, physx::PxRigidDynamic& body) {
             s.mode = kCopterAngle;
             const physx::PxQuat q(90.0f * kCopterDeg, {0, 0, 1});
             // Written to the pose directly, so the quaternion goes in with its length of 1.01.
             // Products of its parts then reach about 1.02, past the range of an arcsine, which
             // would give NaN without a limit.
             body.m_pose.q = physx::PxQuat(q.x * 1.01f, q.y * 1.01f, q.z * 1.01f, q.w * 1.01f);
         },
         1, true,
         [](const CopterState& s, const std::vector<VehicleForce>&, const TVec4<float>&) {
             EXPECT_NEAR(s.currentRoll, 90.0f, 1e-3f);
             EXPECT_TRUE(std::isfinite(s.anglePid[1].Sample(0)));
         }},
        {"responsiveness 1 and tilt smoothing 1: no lag",
         [](CopterState& s, physx::PxRigidDynamic&) {
             s.mode = kCopterNone;
             s.inputT = 1.0f;
             s.responsiveness = 1.0f;
             s.tiltSmoothing = 1.0f;
             for (float& m : s.motorOutputs) m = 0.3f;
         },
         1, true,
         [](const CopterState& s, const std::vector<VehicleForce>& f, const TVec4<float>& tilt) {
             // With responsiveness 1 the motor lag is bypassed: the planted 0.3 is neither used
             // nor updated, and the thrust below is the full 29000 instead of 0.3 of it.
             for (float m : s.motorOutputs) EXPECT_EQ(m, 0.3f);
             for (float t : s.tiltStates) EXPECT_EQ(t, 1.0f);
             ASSERT_EQ(f.size(), 5u);
             for (u32 k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(f[k].force.z, 29000.0f);
             EXPECT_FLOAT_EQ(tilt.x, 90.0f * kCopterDeg);
         }},
        {"default lags approach the target",
         [](CopterState& s, physx::PxRigidDynamic&) {
             s.mode = kCopterNone;
             s.inputT = 1.0f;
         },
         1, true,
         [](const CopterState& s, const std::vector<VehicleForce>&, const TVec4<float>&) {
             // 1 - 2^(-(1/300) / 0.013) and that share again over 0.15.
             EXPECT_NEAR(s.motorOutputs[0], 0.162832f, 1e-4f);
             // The second lag starts from the value the first one reached in the same tick, hence
             // the product, about 0.0025.
             EXPECT_NEAR(s.tiltStates[0], 0.162832f * 0.015285f, 1e-5f);
         }},
        {"unarmed: no force while the lags decay",
         [](CopterState& s, physx::PxRigidDynamic&) {
             // Full stick on purpose: without arming it must not drive the motors, and the planted
             // 0.5 has to fall. The lower bound shows that the lag fades out instead of being cut
             // to zero.
             s.inputT = 1.0f;
             for (float& m : s.motorOutputs) m = 0.5f;
             for (float& t : s.tiltStates) t = 0.5f;
         },
         2, false,
         [](const CopterState& s, const std::vector<VehicleForce>& f, const TVec4<float>&) {
             EXPECT_TRUE(f.empty());
             for (u32 k = 0; k < 4; ++k) {
                 EXPECT_GT(s.motorOutputs[k], 0.0f);
                 EXPECT_LT(s.motorOutputs[k], 0.5f);
                 EXPECT_LT(s.tiltStates[k], 0.5f);
             }
         }},
        {"every request names the vehicle and its motor point",
         [](CopterState& s, physx::PxRigidDynamic& body) {
             s.inputT = 1.0f;
             body.setCMassLocalPose(physx::PxTransform(physx::PxVec3(0.1f, 0.2f, 0.3f)));
         },
         1, true,
         [this](const CopterState&, const std::vector<VehicleForce>& f, const TVec4<float>&) {
             ASSERT_EQ(f.size(), 5u);
             // Each point is the centre of mass (0.1, 0.2, 0.3) plus a motor offset of ±2 in x and
             // z and ±0.5 in y. The first is 0.1 - 2, 0.2 - 0.5, 0.3 + 2.
             const float points[4][3] = {
                 {-1.9f, -0.3f, 2.3f}, {2.1f, -0.3f, 2.3f}, {-1.9f, 0.7f, -1.7f}, {2.1f, 0.7f, -1.7f}};
             for (u32 k = 0; k < 5; ++k) {
                 EXPECT_EQ(f[k].vehicle, m_id);
                 EXPECT_EQ(f[k].kind, k < 4 ? u32(VehicleForce::ThrustForce) : u32(VehicleForce::Torque));
                 const TVec4<float> p = f[k].position;
                 // The torque has no point of attack, so its position stays zero even though the
                 // centre of mass has moved.
                 if (k == 4) {
                     EXPECT_EQ(p.x, 0.0f);
                     EXPECT_EQ(p.y, 0.0f);
                     EXPECT_EQ(p.z, 0.0f);
                     continue;
                 }
                 EXPECT_FLOAT_EQ(p.x, points[k][0]);
                 EXPECT_FLOAT_EQ(p.y, points[k][1]);
                 EXPECT_FLOAT_EQ(p.z, points[k][2]);
             }
         }},
    };
    for (const CopterControllerCase& c : cases) {
        SCOPED_TRACE(c.name);
        *m_state = CopterState{};
        // All cases share one body, so the pose, centre of mass and angular velocity that a case
        // may have set go back before the next. No case sets a linear velocity.
        Kit().setGlobalPose(physx::PxTransform(physx::PxVec3(0, 1, 0)));
        Kit().setCMassLocalPose(physx::PxTransform());
        Kit().setAngularVelocity(physx::PxVec3(0.0f, 0.0f, 0.0f));
        c.setUp(*m_state, Kit());
        const std::vector<VehicleForce> forces = Tick(c.ticks, c.armed);
        c.check(*m_state, forces, m_tilt);
    }
}

// Thrust fades with the motor's speed along its axis and is gone at the
// terminal speed.
TEST_F(CopterTest, TerminalSpeedFalloff) {
    struct Case {
        float speed;  // m/s along the thrust axis
        float share;
    };
    // 900 km/h in m/s, which is 250.
    const float terminal = 900.0f / 3.6f;
    // The expected share is 1 - speed / 250 kept within 0 and 1: 125 m/s gives 0.5, 375 gives 0
    // and not reverse thrust, and sinking at 50 gives no extra.
    for (const Case& c : {Case{0.0f, 1.0f}, Case{-50.0f, 1.0f}, Case{terminal * 0.5f, 0.5f}, Case{terminal, 0.0f},
                          Case{terminal * 1.5f, 0.0f}}) {
        SCOPED_TRACE(c.speed);
        *m_state = CopterState{};
        m_state->mode = kCopterNone;
        m_state->inputT = 1.0f;
        m_state->maxTilt = 0.0f;  // thrust straight up
        // Both lags are switched off, so one tick shows the full output and nothing but the
        // falloff can lower it.
        m_state->responsiveness = 1.0f;
        m_state->tiltSmoothing = 1.0f;
        Kit().setLinearVelocity(physx::PxVec3(0.0f, c.speed, 0.0f));
        const std::vector<VehicleForce> f = Tick();
        ASSERT_EQ(f.size(), 5u);
        for (u32 k = 0; k < 4; ++k) {
            EXPECT_NEAR(f[k].force.y, 29000.0f * c.share, 0.01f);
            EXPECT_NEAR(m_state->effectiveOutputs[k], c.share, 1e-6f);
        }
    }
    // Spinning about the roll axis: only the rising motor loses thrust.
    *m_state = CopterState{};
    m_state->mode = kCopterNone;
    m_state->inputT = 1.0f;
    m_state->maxTilt = 0.0f;
    Kit().setLinearVelocity(physx::PxVec3(0.0f, 0.0f, 0.0f));
    // At 5 rad/s about z a motor at x = +2 rises at 10 m/s and keeps 1 - 10 / 250 = 0.96 of its
    // output, while the one at x = -2 sinks and loses none.
    Kit().setAngularVelocity(physx::PxVec3(0.0f, 0.0f, 5.0f));
    Tick();
    // Compared with tiltStates and not with 1, because the default lags are active in this part.
    EXPECT_EQ(m_state->effectiveOutputs[0], m_state->tiltStates[0]);  // x = -2 sinks
    EXPECT_LT(m_state->effectiveOutputs[1], m_state->tiltStates[1]);  // x = +2 rises
}

// A non-finite attitude or stick poisons neither the PIDs nor the lags:
// the next sane tick gives finite output again.
TEST_F(CopterTest, NonFiniteTickRecoversOnTheNext) {
    for (int poisonStick = 0; poisonStick < 2; ++poisonStick) {
        SCOPED_TRACE(poisonStick ? "stick" : "attitude");
        *m_state = CopterState{};
        m_state->mode = kCopterAngle;
        m_state->inputT = 0.6f;
        m_state->inputR = 0.3f;
        const physx::PxTransform sane(physx::PxVec3(0, 1, 0), physx::PxQuat(0.2f, {0, 0, 1}));
        Kit().setGlobalPose(sane);
        // Five ticks fill the PIDs past the three samples they need, so there is real history for
        // the bad tick to spoil.
        Tick(5);
        if (poisonStick) {
            m_state->inputT = kCopterNaN;
        } else {
            // Assigned to the pose directly, as in the non-unit case, so the NaNs reach the
            // controller as they are.
            Kit().m_pose.q = physx::PxQuat(kCopterNaN, kCopterNaN, kCopterNaN, kCopterNaN);
        }
        Tick();
        m_state->inputT = 0.6f;
        Kit().m_pose = sane;
        // A single sane tick has to be enough. The bad tick's own output is not checked, but a NaN
        // kept in a lag or a sample would show here.
        const std::vector<VehicleForce> f = Tick();
        ASSERT_EQ(f.size(), 5u);
        for (const VehicleForce& r : f)
            for (float v : {r.force.x, r.force.y, r.force.z}) EXPECT_TRUE(std::isfinite(v));
        for (u32 k = 0; k < 4; ++k) {
            EXPECT_TRUE(std::isfinite(m_state->motorOutputs[k])) << k;
            EXPECT_TRUE(std::isfinite(m_state->tiltStates[k])) << k;
            EXPECT_TRUE(std::isfinite(m_state->effectiveOutputs[k])) << k;
        }
        for (float t : {m_tilt.x, m_tilt.y, m_tilt.z, m_tilt.w}) EXPECT_TRUE(std::isfinite(t));
        for (const PidController& p : m_state->anglePid) EXPECT_TRUE(std::isfinite(p.Output()));
        for (const PidController& p : m_state->ratePid) EXPECT_TRUE(std::isfinite(p.Output()));
    }
}

TEST_F(CopterTest, IdsOutsideTheTableDoNothing) {
    // Ids count from 1: the default id and kCount + 1 have no record, while kCount is the last
    // that has one.
    EXPECT_EQ(m_states->Find(GameVehicleId()), nullptr);
    EXPECT_EQ(m_states->Find(GameVehicleId(CopterStates::kCount + 1)), nullptr);
    EXPECT_NE(m_states->Find(GameVehicleId(CopterStates::kCount)), nullptr);
    for (GameVehicleId id : {GameVehicleId(), GameVehicleId(CopterStates::kCount + 1), GameVehicleId(0xFFFF)}) {
        rde::vector<VehicleForce> forces;
        // The 7 is a marker: a rejected id must leave the caller's tilt unwritten, not set it to
        // zero.
        TVec4<float> tilt{7.0f, 7.0f, 7.0f, 7.0f};
        m_states->PreTick(id, Kit(), forces, true, tilt, kCopterTick);
        EXPECT_TRUE(forces.empty());
        EXPECT_EQ(tilt.x, 7.0f);
        VehicleUserInput input{};
        input.steer_v.value = 1.0f;
        m_states->PreUpdate(id, Kit(), input);
    }
    // The last record is the last id's; nothing else was touched.
    EXPECT_EQ(m_states->Find(GameVehicleId(CopterStates::kCount))->inputT, 0.0f);
    // The vehicle's own record is checked too, in case a bad id wrote to it instead of being
    // dropped.
    EXPECT_EQ(m_state->inputT, 0.0f);
}

// ---- The gameplay data's calls ----

class CopterGameplayTest : public test::GameVehicleSceneTest {
protected:
    // Two drones with a plain car between them, so a call that ignores the drone flag would reach
    // the car. These tests work on the process's records through FindCopterState, not on a
    // CopterStates of their own.
    void SetUp() override {
        GameVehicleSceneTest::SetUp();
        VehicleConfig drone = DefaultVehicleConfig();
        drone.drone = true;
        m_drone = AddCar(Mat4Translation(TVec3<float>{0.0f, 5.0f, 0.0f}), drone);
        m_car = AddCar(Mat4Translation(TVec3<float>{10.0f, 5.0f, 0.0f}));
        m_drone2 = AddCar(Mat4Translation(TVec3<float>{20.0f, 5.0f, 0.0f}), drone);
        Data().AllocateDroneTilt(m_scope.Get(), m_capacity);
        // The process's records keep edits for the run: put them back.
        for (GameVehicleId id : {m_drone, m_car, m_drone2}) m_saved.push_back(*FindCopterState(id));
    }
    void TearDown() override {
        const GameVehicleId ids[] = {m_drone, m_car, m_drone2};
        // Restored before the base teardown, since later tests in the same process share these
        // records.
        for (u32 i = 0; i < 3; ++i) *FindCopterState(ids[i]) = m_saved[i];
        GameVehicleSceneTest::TearDown();
    }
    // Counts the forces that have reached the body and wait there, which is how the tests see that
    // a request was applied.
    static physx::PxU32 Pending(PhysicsDynamicActor* body) {
        return body->KitActor()->isRigidDynamic()->shimStats().pendingForces;
    }

    GameVehicleId m_drone, m_car, m_drone2;
    std::vector<CopterState> m_saved;
};

TEST_F(CopterGameplayTest, PreTickFliesOnlyDrones) {
    for (bool armed : {true, false}) {
        SCOPED_TRACE(armed);
        for (GameVehicleId id : {m_drone, m_car}) {
            CopterState& s = *FindCopterState(id);
            s = CopterState{};
            s.inputT = 1.0f;
            // Without tilt smoothing one tick is enough for the output to show.
            s.tiltSmoothing = 1.0f;
        }
        Data().m_drivingAllowed = armed;
        *Data().DroneTilt(m_drone) = TVec4<float>();
        // The counter is compared with its value before the call, as forces from the first pass
        // may still be waiting in the second.
        const physx::PxU32 droneBefore = Pending(Row(m_drone).m_body.Get());
        const physx::PxU32 carBefore = Pending(Row(m_car).m_body.Get());
        GameplayPreTick(m_frame.Get(), kCopterTick);
        EXPECT_EQ(Pending(Row(m_drone).m_body.Get()) > droneBefore, armed);
        EXPECT_EQ(Pending(Row(m_car).m_body.Get()), carBefore);
        // The requests must be handed to the bodies within the same call. Any left over would be
        // applied again on the next tick.
        EXPECT_TRUE(Data().m_tickForces.empty());
        // The car's record has full throttle as well, so a zero here means that the controller
        // never ran for it.
        EXPECT_EQ(FindCopterState(m_car)->motorOutputs[0], 0.0f);
        EXPECT_EQ(FindCopterState(m_drone)->motorOutputs[0] > 0.0f, armed);
        EXPECT_EQ(Data().DroneTilt(m_drone)->x > 0.0f, armed);
    }
}

TEST_F(CopterGameplayTest, PreUpdateCopiesLocalDriversAxes) {
    // Three drivers of this machine: a drone on input record 1, a drone
    // without a viewport (driven from elsewhere) and a car.
    PlayerSystem& players = MakeDrivers(3);
    Player& local = *players.GetPlayer(0);
    // Record 1 for player 0, so a lookup by player number instead of inputIndex would read the
    // wrong record.
    local.inputIndex = 1;
    local.vehicle = m_drone;
    Player& remote = *players.GetPlayer(1);
    remote.viewportIndex = -1;
    remote.vehicle = m_drone2;
    players.GetPlayer(2)->vehicle = m_car;
    for (GameVehicleId id : {m_drone, m_car, m_drone2}) *FindCopterState(id) = CopterState{};

    auto inputs = std::make_unique<UserInputs>();
    inputs->numUsers = 2;
    VehicleUserInput& in = inputs->users[1].vehicle;
    // Four different values, so two axes exchanged on the way to yaw, throttle, roll and pitch
    // would be noticed.
    in.steer.value = 0.5f;
    in.steer_v.value = -0.25f;
    in.aux_h.value = 0.75f;
    in.aux_v.value = -1.0f;
    Data().OnCopterPreUpdate(*inputs);
    const CopterState& s = *FindCopterState(m_drone);
    EXPECT_EQ(s.inputY, 0.5f);
    EXPECT_EQ(s.inputT, -0.25f);
    EXPECT_EQ(s.inputR, 0.75f);
    EXPECT_EQ(s.inputP, -1.0f);
    EXPECT_EQ(FindCopterState(m_drone2)->inputY, 0.0f);
    EXPECT_EQ(FindCopterState(m_car)->inputY, 0.0f);

    // A controller beyond this frame's users gives nothing.
    inputs->numUsers = 1;
    in.steer.value = 0.9f;
    Data().OnCopterPreUpdate(*inputs);
    EXPECT_EQ(s.inputY, 0.5f);
}

// ---- The window ----

TEST_F(CopterTest, WindowDrawnOncePerFrame) {
    test::ImGuiHeadless gui;
    const GameVehicleId other = AddVehicle();
    m_states->Find(m_id)->mode = kCopterNone;
    // The modes give the two records windows of different height, and the height then tells which
    // of them was drawn.
    m_states->Find(other)->mode = kCopterAngle;  // shows more rows
    VehicleUserInput input{};

    // Height of the window's content in the last frame, or -1 if the window was never made. The
    // lookup searches ImGui's current context, so the headless one has to be selected first.
    auto height = [&] {
        ImGui::SetCurrentContext(&gui.Context());
        ::ImGuiWindow* w = ImGui::FindWindowByName("Copter");
        return w ? w->DC.CursorMaxPos.y - w->DC.CursorStartPos.y : -1.0f;
    };
    gui.Frame([&] { m_states->PreUpdate(m_id, Kit(), input); });
    const float few = height();
    ASSERT_GT(few, 0.0f);
    gui.Frame([&] {
        m_states->PreUpdate(m_id, Kit(), input);
        m_states->PreUpdate(other, Kit(), input);
    });
    // The first vehicle in a frame draws the window and the second adds nothing; appended rows
    // would have made it taller.
    EXPECT_EQ(height(), few);
    // The order is reversed, to show that being first decides and not the id.
    gui.Frame([&] {
        m_states->PreUpdate(other, Kit(), input);
        m_states->PreUpdate(m_id, Kit(), input);
    });
    const float more = height();
    EXPECT_GT(more, few);
    // Both records still took their inputs.
    input.aux_h.value = 0.5f;
    gui.Frame([&] {
        m_states->PreUpdate(m_id, Kit(), input);
        m_states->PreUpdate(other, Kit(), input);
    });
    // Not being the one drawn must not cost the second vehicle its input.
    EXPECT_EQ(m_states->Find(other)->inputR, 0.5f);
    EXPECT_EQ(height(), few);

    // Without a GUI frame the inputs are still copied.
    input.aux_h.value = -0.5f;
    // Called outside a frame, where drawing isn't possible, so the copy of the axes can't depend
    // on the window.
    m_states->PreUpdate(m_id, Kit(), input);
    EXPECT_EQ(m_state->inputR, -0.5f);
}

}  // namespace
}  // namespace tavik
