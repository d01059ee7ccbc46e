/*
 * Turns one vehicle readout into the vehicle-frame vectors, smoothed accelerations, skids and
 * timers that a telemetry writer reports. What must survive between ticks lives in the caller's
 * FrameState, so every writer needs its own. Within a tick StepFrame has to run first: it works
 * out the time step and smoothing rate that StepSkids reads from the Frame. StepFlight uses just
 * the state and the clock.
 */
#include "motion/motion_frame.h"

#include <algorithm>

namespace tavik {

// Surfaces 1, 2, 8 and 9 fall through to Tarmac; zero, negative numbers and anything above 10
// become Unknown.
GroundType GroundTypeFromSurface(s32 surface) {
    switch (surface) {
        case 3:
            return GroundType::Grass;
        case 4:
            return GroundType::Dirt;
        case 5:
        case 6:
        case 7:
            return GroundType::Gravel;
        case 10:
            return GroundType::RumbleStrip;
        default:
            return surface >= 1 && surface <= 10 ? GroundType::Tarmac : GroundType::Unknown;
    }
}

// The table is indexed by enum value, so its order must follow GroundType. An index past its end
// gives "Unknown".
const char* GroundTypeName(GroundType a, GroundType b) {
    static constexpr const char* kNames[] = {"Unknown", "Tarmac", "Grass", "Dirt", "Gravel", "RumbleStrip"};
    const u32 i = u32(std::max(a, b));
    return i < std::size(kNames) ? kNames[i] : kNames[0];
}

namespace motion {

// The input's own w is ignored; forcing it to zero keeps the pose's translation out of the result.
TVec4<float> ToVehicleFrame(const Mat4& inverse, const TVec4<float>& world) {
    return TransformVec4(inverse, {world.x, world.y, world.z, 0.0f});
}

namespace {

TVec4<float> WheelMidpoint(const TVec4<float>& a, const TVec4<float>& b) { return Vec4Scale(Vec4Add(a, b), 0.5f); }

// Without drivetrain or internals the lost traction stands in for the sum. The wheel count is
// capped so the loop stays inside the wheel array.
float EspSum(const MotionVehicleReadout& r) {
    if (!r.drivetrain || !r.internals) return 1.0f - r.traction;
    float e = r.internals->tc;
    const u32 wheels = std::min(r.drivetrain->wheelCount, MotionDrivetrain::kMaxWheels);
    for (u32 i = 0; i < wheels; ++i) e += r.internals->wheels[i].esp;
    return e;
}

}  // namespace

Frame StepFrame(FrameState& s, const MotionOutputVehicleData& data, const MotionVehicleReadout& r,
                const TVec3<float>& camera, double time) {
    Frame f;
    // Zero marks a start time that has not been set yet.
    if (s.firstTime == 0.0) s.firstTime = time;
    f.esp = EspSum(r);
    f.tractionControl = r.internals ? r.internals->tc : 1.0f - r.traction;

    f.pose = r.pose;
    f.inverse = InverseMat4(r.pose);
    f.localAngularVelocity = ToVehicleFrame(f.inverse, r.angularVelocity);
    f.localLinearVelocity = ToVehicleFrame(f.inverse, r.linearVelocity);
    f.worldLinearVelocity = {r.linearVelocity.x, r.linearVelocity.y, r.linearVelocity.z, 0.0f};
    f.localCenterOfMass = {r.centerOfMass.x, r.centerOfMass.y, r.centerOfMass.z, 0.0f};
    // The camera is a point, so w = 1 lets the translation apply, unlike for the velocities.
    f.localCamera = TransformVec4(f.inverse, {camera.x, camera.y, camera.z, 1.0f});

    const double dt = s.lastTime != 0.0 ? time - s.lastTime : 0.0;
    s.lastTime = time;
    f.dt = float(dt);
    f.rate = float(dt * 10.0);
    if (dt > 1.0) {
        s.smoothedLinearAcceleration = Vec4Scale(s.smoothedLinearAcceleration, 0.5f);
        s.smoothedAngularAcceleration = Vec4Scale(s.smoothedAngularAcceleration, 0.5f);
    } else if (dt > 0.0) {
        // World velocities are differenced before rotation, so a turn of the vehicle's axes alone
        // adds no acceleration. With dt = 0.02 a change of 0.1 becomes 5, damped at rate 0.2.
        const float inv = float(1.0 / dt);
        TVec4<float> linear = Vec4Scale(Vec4Sub(f.worldLinearVelocity, s.lastGlobalVelocity), inv);
        linear.w = 0.0f;
        linear = ToVehicleFrame(f.inverse, linear);
        const TVec4<float> angular = Vec4Scale(Vec4Sub(f.localAngularVelocity, s.lastLocalAngularVelocity), inv);
        s.lastGlobalVelocity = f.worldLinearVelocity;
        s.lastLocalAngularVelocity = f.localAngularVelocity;
        s.smoothedLinearAcceleration = DampTowards(s.smoothedLinearAcceleration, linear, f.rate);
        s.smoothedAngularAcceleration = DampTowards(s.smoothedAngularAcceleration, angular, f.rate);
    } else {
        s.smoothedLinearAcceleration = {};
        s.smoothedAngularAcceleration = {};
    }
    // The first step after construction or a pause has no earlier velocity:
    // later differences start from this one.
    if (dt <= 0.0) {
        s.lastGlobalVelocity = f.worldLinearVelocity;
        s.lastLocalAngularVelocity = f.localAngularVelocity;
    }

    // Without race data this is -1, and so is the result. With race time 12, first time 10 and now
    // 15, the result is min(3, 5) = 3.
    const double sinceResume = data.race ? time - data.race->time : -1.0;
    double sinceFirst = time - s.firstTime;
    if (sinceFirst < 0.0) sinceFirst = 9000.0;
    f.afterResume = float(std::min(sinceResume, sinceFirst));

    const TVec4<float> front = WheelMidpoint(r.wheelPosition[0], r.wheelPosition[1]);
    const TVec4<float> rear = WheelMidpoint(r.wheelPosition[2], r.wheelPosition[3]);
    f.wheelBase = Length(Vec4Sub(front, rear));
    // Wheels 0 and 2 are the left side, 1 and 3 the right; the higher GroundType of the two wins.
    f.left = std::max(GroundTypeFromSurface(r.surface[0]), GroundTypeFromSurface(r.surface[2]));
    f.right = std::max(GroundTypeFromSurface(r.surface[1]), GroundTypeFromSurface(r.surface[3]));
    return f;
}

void StepSkids(FrameState& s, const MotionVehicleReadout& r, const Frame& f) {
    for (u32 i = 0; i < 4; ++i) {
        // Slips of 0.2 and 0.3 give 127.5. Outside a step between 0 and 1 second the target is
        // taken over undamped.
        const float target = (r.slip[i][0] + r.slip[i][1]) * 255.0f;
        s.skid[i] = f.dt > 0.0f && f.dt < 1.0f ? DampTowards(s.skid[i], target, f.rate) : target;
    }
}

// Returns 0 on the tick where the flying state changes, then counts up from there.
double StepFlight(FrameState& s, bool flying, double time) {
    if (u8(flying) != s.flying) {
        s.flightChangeTime = time;
        s.flying = u8(flying);
    }
    return time - s.flightChangeTime;
}

}  // namespace motion
}  // namespace tavik
