/*
 * Checks how a vehicle readout becomes a pair of motor values. One converter works from the pose,
 * one from smoothed accelerations and turn rates, and a third blends the two and adds steering and
 * shake. A local Vehicle holds the readout; Convert takes data pointing at it together with a
 * time, and Pause lets the motors decay. The converters carry state between calls, so the order of
 * calls and the times passed matter, and several tests read or set that state directly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tavik/motion/motion_output.h"
#include "tavik/motion/motor_converters.h"

namespace tavik {
namespace {

// A readout with a set pose and world velocities; everything else zero.
struct Vehicle {
    explicit Vehicle(const Mat4& pose, TVec3<float> velocity = {}, TVec3<float> angular = {}) {
        readout.pose = pose;
        readout.linearVelocity = {velocity.x, velocity.y, velocity.z, 0.0f};
        readout.angularVelocity = {angular.x, angular.y, angular.z, 0.0f};
    }
    // The data points at this object's readout but takes boost by value: a readout changed
    // afterwards is seen through it, a changed boost is not. The Vehicle must outlive the data; a
    // temporary one lasts to the end of the full expression, which covers the Convert call it is
    // passed to.
    MotionOutputVehicleData Data() const {
        MotionOutputVehicleData data;
        data.readout = &readout;
        data.boost = boost;
        return data;
    }

    MotionVehicleReadout readout;
    float boost = 0.0f;
};

// The position is not zero, so a converter that let it into a tilt or a velocity would miss the
// expected motors.
Mat4 Pose(TVec4<float> x, TVec4<float> y, TVec4<float> z) { return Mat4(x, y, z, {5.0f, 6.0f, 7.0f, 1.0f}); }

TEST(MotorConverters, OrientationFollowsRollAndPitchAndLeansOnTheBackWhenUpsideDown) {
    struct Case {
        const char* name;
        Mat4 pose;
        float motor0, motor1;
    };
    const float s = 0.5f, c = std::sqrt(0.75f);
    // Motor 0 follows the y part of the vehicle's x axis, motor 1 that of its z axis. Once the y
    // axis points down, half of its downward part is added to motor 1: fully upside down gives 0 +
    // 0.5 x 1 = 0.5.
    const Case cases[] = {
        {"level", Mat4Identity(), 0.0f, 0.0f},
        {"rolled 30 degrees", Pose({c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}), 0.5f, 0.0f},
        {"on its side", Pose({0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}), 1.0f, 0.0f},
        {"nose up 30 degrees", Pose({1, 0, 0, 0}, {0, c, -s, 0}, {0, s, c, 0}), 0.0f, 0.5f},
        {"upside down", Pose({1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}), 0.0f, 0.5f},
        // 0.5 x 0.6 + 0.8 clamps to 1.
        {"upside down, nose up", Pose({1, 0, 0, 0}, {0, -0.6f, -0.8f, 0}, {0, 0.8f, -0.6f, 0}), 0.0f, 1.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case starts from a new converter, so no motor value carries over from the case
        // before.
        Telemetry2Motor_2DOF_VehicleOrientation conv;
        s32 n = 0;
        const float* m = conv.Convert(Vehicle(k.pose).Data(), 123.0, n);
        EXPECT_EQ(n, 2);
        EXPECT_NEAR(m[0], k.motor0, 1e-6f);
        EXPECT_NEAR(m[1], k.motor1, 1e-6f);
        m = conv.Pause(0.0, n);
        EXPECT_EQ(n, 2);
        EXPECT_FLOAT_EQ(m[1], k.motor1 * 0.995f);
    }
}

// The vehicle's x axis along world -z and its z axis along world x: a world
// velocity along x is along the vehicle's z.
const Mat4 kTurned = Pose({0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0});

TEST(MotorConverters, TheFirstAccelerationEstimateIsNearZeroAndAPauseMakesTheNextSeeTheWholeVelocity) {
    const Vehicle moving(kTurned, {10.0f, 0.0f, 0.0f});
    Telemetry2Motor_2DOF_VehicleAcceleration paused, running;
    s32 n = 0;
    for (auto* conv : {&paused, &running}) {
        // The last time starts at -9000, so the step from rest to 10 m/s gives 10 / 9001 x 0.005,
        // about 6e-6, which stays inside the tolerance.
        conv->Convert(moving.Data(), 1.0, n);  // dt = 9001 s
        EXPECT_EQ(n, 2);
        EXPECT_NEAR(conv->m_smoothedAcceleration.z, 0.0f, 1e-5f);
        EXPECT_FLOAT_EQ(conv->m_lastLocalVelocity.z, 10.0f);
        EXPECT_NEAR(conv->m_lastLocalVelocity.x, 0.0f, 1e-6f);
    }
    paused.Pause(1.005, n);
    EXPECT_EQ(n, 2);
    // Pause clears the stored velocity but not the stored time. The next step therefore still
    // counts from 1.0: 10 / 0.01 x 0.005 = 5, where counting from 1.005 would give 10.
    EXPECT_EQ(paused.m_lastLocalVelocity.z, 0.0f);
    for (auto* conv : {&paused, &running}) conv->Convert(moving.Data(), 1.01, n);
    // 10 m/s over 0.01 s, smoothed by 0.004999995.
    EXPECT_NEAR(paused.m_smoothedAcceleration.z, 5.0f, 1e-3f);
    // Without a pause the stored velocity equals the new one, so the difference is zero however
    // short the step.
    EXPECT_NEAR(running.m_smoothedAcceleration.z, 0.0f, 1e-5f);
    // 0.5 x 0.07 x 5 on pitch.
    EXPECT_NEAR(paused.m_motors[1], 0.175f, 1e-4f);
}

TEST(MotorConverters, AccelerationMotorsWeighRatesAndAccelerationsByTheFactorTable) {
    Telemetry2Motor_2DOF_VehicleAcceleration conv;
    s32 n = 0;
    // Set by hand so that each axis has its own weight to show; w is filled too, to follow its
    // decay further down.
    conv.m_smoothedAcceleration = {2.0f, 4.0f, 6.0f, 8.0f};
    // The rates on the vehicle's axes (x, y, z) = (1, 2, 3), with no acceleration.
    conv.m_lastTime = 0.0;
    // The world rates (3, 2, -1) projected on the turned axes: x axis (0, 0, -1) gives 1, y gives
    // 2, z axis (1, 0, 0) gives 3.
    const float* m = conv.Convert(Vehicle(kTurned, {}, {3.0f, 2.0f, -1.0f}).Data(), 0.01, n);
    // Copies, since the Pause below changes the members these expectations are built from.
    const TVec4<float> d = conv.m_smoothedAngularVelocity;
    EXPECT_NEAR(d.x, 0.004999995f * 1.0f, 1e-7f);
    EXPECT_NEAR(d.z, 0.004999995f * 3.0f, 1e-7f);
    const TVec4<float> a = conv.m_smoothedAcceleration;
    EXPECT_FLOAT_EQ(a.y, 4.0f * 0.995f);
    // In numbers: 0.5 x 0.01 + 0.5 x 0.015 - 0.05 x 1.99 = -0.087, so a motor can go below zero.
    EXPECT_NEAR(m[0], 0.5f * d.y + 0.5f * d.z + 0.5f * -0.1f * a.x, 1e-6f);
    EXPECT_NEAR(m[1], 0.5f * 0.05f * a.y + 0.5f * 0.07f * a.z - 0.5f * d.x, 1e-6f);

    // Pause decays both smoothed vectors, w included, and recomputes the motors.
    m = conv.Pause(0.0, n);
    // Two factors of 0.995, one from Convert with a zero acceleration and one from Pause.
    EXPECT_FLOAT_EQ(conv.m_smoothedAcceleration.w, 8.0f * 0.995f * 0.995f);
    EXPECT_FLOAT_EQ(conv.m_smoothedAngularVelocity.z, d.z * 0.995f);
    // The motors are linear in both vectors, so decaying each vector by 0.995 scales the motor by
    // the same factor.
    EXPECT_NEAR(m[1], 0.995f * (0.5f * 0.05f * a.y + 0.5f * 0.07f * a.z - 0.5f * d.x), 1e-6f);
}

TEST(MotorConverters, ARepeatedOrEarlierTimeSkipsOnlyTheAccelerationUpdate) {
    // Against the first call at 2.0 these give steps of 0 and -0.5 s; neither may be used as a
    // divisor for the velocity change.
    for (double second : {2.0, 1.5}) {
        Telemetry2Motor_2DOF_VehicleAcceleration conv;
        s32 n = 0;
        conv.Convert(Vehicle(Mat4Identity(), {1.0f, 0.0f, 0.0f}).Data(), 2.0, n);
        const TVec4<float> before = conv.m_smoothedAcceleration;
        const float* m =
            conv.Convert(Vehicle(Mat4Identity(), {50.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}).Data(), second, n);
        EXPECT_EQ(conv.m_smoothedAcceleration.x, before.x);
        EXPECT_GT(conv.m_smoothedAngularVelocity.y, 0.0f);
        // The velocity is stored even though no acceleration came of it, so the next valid step is
        // measured from 50 and not from 1.
        EXPECT_EQ(conv.m_lastLocalVelocity.x, 50.0f);
        EXPECT_TRUE(std::isfinite(m[0]) && std::isfinite(m[1]));
        // Only the yaw rate drives this: 0.5 x 0.005 x 1 = 0.0025, against a sideways acceleration
        // that is close to zero.
        EXPECT_GT(m[0], 0.0f);
    }
}

TEST(MotorConverters, RoughnessIsTheRoughestWheelsSurface) {
    struct Case {
        s32 surfaces[4];
        float roughness;
    };
    // The rough surface sits on a different wheel from row to row, so all four entries have to be
    // read. Values outside the known surfaces, such as -1 and 99, count as the smoothest, 0.05.
    const Case cases[] = {
        {{0, 1, 2, 8}, 0.05f}, {{3, 0, 0, 0}, 0.8f},   {{0, 4, 9, 0}, 0.8f},
        {{0, 0, 5, 0}, 1.0f},  {{6, 0, 0, 0}, 1.0f},   {{0, 0, 0, 7}, 1.0f},
        {{0, 10, 0, 0}, 1.0f}, {{3, 10, 4, 11}, 1.0f}, {{-1, 99, 0, 0}, 0.05f},
    };
    for (const Case& k : cases)
        EXPECT_EQ(Telemetry2Motor_2DOF_KorvoVehicleEffects::Roughness(k.surfaces), k.roughness) << k.surfaces[1];
}

TEST(MotorConverters, UpTo100KmhWithoutBoostOnlyTheBlendAndTheSteeringRemain) {
    const Mat4 tilted = Pose({0.8f, 0.6f, 0, 0}, {-0.6f, 0.8f, 0, 0}, {0, 0, 1, 0});
    for (float speed : {0.0f, 60.0f, 100.0f}) {
        Telemetry2Motor_2DOF_KorvoVehicleEffects korvo;
        // These two run beside the blend on the same data and, for the acceleration, the same
        // times. Their smoothing state must match that of the converters inside it, so a call
        // added to one side needs its twin on the other.
        Telemetry2Motor_2DOF_VehicleOrientation tilt;
        Telemetry2Motor_2DOF_VehicleAcceleration accel;
        Vehicle vehicle(tilted, {3.0f, 0.0f, 4.0f}, {0.5f, 1.0f, -2.0f});
        vehicle.readout.speed = speed;
        vehicle.readout.steerAngle = 0.4f;
        // The roughest surface on all wheels, so any shake let through at these speeds would show
        // in the motors.
        for (s32& s : vehicle.readout.surface) s = 10;
        const MotionOutputVehicleData data = vehicle.Data();
        s32 n = 0;
        for (double time : {0.25, 0.5}) {
            // Reaches the converters through the pointer in data, and keeps the acceleration from
            // being zero at the second time.
            vehicle.readout.linearVelocity.x += 1.0f;
            const float* m = korvo.Convert(data, time, n);
            EXPECT_EQ(n, 2);
            const float* t = tilt.Convert(data, 0.0, n);
            const float* a = accel.Convert(data, time, n);
            // Steering adds 0.4 x 0.125 = 0.05 to motor 0 alone, outside the 0.75 that scales the
            // blend.
            EXPECT_NEAR(m[0], 0.4f * 0.125f + (a[0] + t[0]) * 0.75f, 1e-6f) << speed;
            EXPECT_NEAR(m[1], (a[1] + t[1]) * 0.75f, 1e-6f) << speed;
        }
    }
}

TEST(MotorConverters, SpeedAndBoostShakeThePlatformAndPauseDecaysOnlyTheBlend) {
    Telemetry2Motor_2DOF_KorvoVehicleEffects korvo;
    // Level and at rest, so tilt and acceleration add nothing and the motors show the shake alone.
    Vehicle vehicle(Mat4Identity());
    vehicle.readout.speed = 1000.0f;
    vehicle.boost = 1.0f;
    vehicle.readout.surface[2] = 5;
    const MotionOutputVehicleData data = vehicle.Data();
    s32 n = 0;
    // At time 0 the phase is 0: h (1) x roughness (1) + m (1) on pitch.
    const float* m = korvo.Convert(data, 0.0, n);
    EXPECT_NEAR(m[0], 0.0f, 1e-5f);
    EXPECT_NEAR(m[1], 0.25f, 1e-5f);
    // Half a turn of the phase (80 rad/s) later the shake is at its low.
    m = korvo.Convert(data, M_PI / 80.0, n);
    // The shake moves between 0 and 0.25 and does not swing to -0.25.
    EXPECT_NEAR(m[1], 0.0f, 1e-3f);

    // Kept by value, because m is about to be replaced by the result of Pause.
    const float before[2] = {m[0], m[1]};
    const float tilt = korvo.m_orientation.m_motors[1];
    const double lastTime = korvo.m_acceleration.m_lastTime;
    m = korvo.Pause(9.0, n);
    EXPECT_EQ(n, 2);
    EXPECT_FLOAT_EQ(m[0], before[0] * 0.995f);
    EXPECT_FLOAT_EQ(m[1], before[1] * 0.995f);
    EXPECT_EQ(korvo.m_orientation.m_motors[1], tilt);
    EXPECT_EQ(korvo.m_acceleration.m_lastTime, lastTime);
}

TEST(MotorConverters, ACopiedConverterKeepsTheStateAndBindsItsOwnPair) {
    Telemetry2Motor_2DOF_VehicleAcceleration original;
    s32 n = 0;
    const Vehicle vehicle(Mat4Identity(), {0.0f, 0.0f, 2.0f}, {1.0f, 0.0f, 0.0f});
    const MotionOutputVehicleData data = vehicle.Data();
    original.Convert(data, 1.0, n);
    Telemetry2Motor_2DOF_VehicleAcceleration copy = original;
    // The pair holds the address of the object it was taken from, so it has to come from the copy
    // itself, and the copy must outlive it.
    const MotorConverter pair = copy.Callables();
    EXPECT_EQ(pair.converter, &copy);
    EXPECT_EQ(copy.m_lastTime, 1.0);
    // This compares addresses: the call has to return the copy's own array, not merely equal
    // values.
    EXPECT_EQ(pair.convert(pair.converter, data, 2.0, n), copy.m_motors);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(copy.m_lastTime, 2.0);
    EXPECT_EQ(original.m_lastTime, 1.0);
    // Cleared so that the 2 below can only have been written by the pause call.
    n = 0;
    EXPECT_EQ(pair.pause(pair.converter, 0.0, n), copy.m_motors);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(copy.m_lastLocalVelocity.z, 0.0f);
    EXPECT_EQ(original.m_lastLocalVelocity.z, 2.0f);
}

TEST(MotorConverters, ATickWithoutAReadoutLeavesEveryConverterAsItWas) {
    const Vehicle vehicle(Pose({0.8f, 0.6f, 0, 0}, {-0.6f, 0.8f, 0, 0}, {0, 0, 1, 0}), {0.0f, 0.0f, 2.0f});
    Telemetry2Motor_2DOF_KorvoVehicleEffects korvo;
    s32 n = 0;
    const float* m = korvo.Convert(vehicle.Data(), 1.0, n);
    const float before[2] = {m[0], m[1]};
    n = 0;
    // Default data carries no readout. The count and the previous motors still come back, so a
    // caller can send them on as usual.
    m = korvo.Convert(MotionOutputVehicleData(), 2.0, n);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(m[0], before[0]);
    EXPECT_EQ(m[1], before[1]);
    // The skipped tick at 2.0 leaves no trace, so the next step with a readout is measured from
    // 1.0.
    EXPECT_EQ(korvo.m_acceleration.m_lastTime, 1.0);
    EXPECT_EQ(korvo.m_acceleration.m_lastLocalVelocity.z, 2.0f);
}

}  // namespace
}  // namespace tavik
