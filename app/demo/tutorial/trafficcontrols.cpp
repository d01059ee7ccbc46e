// Driving controls: a traffic driver's plan turned into its vehicle's
// inputs, shaped by delays and rates like a hesitant human driver, with the
// indicator, the lights and the road-rage signal.
#include <cmath>

#include "gameplay/controller_task.h"
#include "render/atmosphere.h"
#include "tavik/core/assert.h"
#include "tavik/core/math/random.h"
#include "tutorial/traffic_vehicle_read.h"
#include "tutorial/trafficai.h"
#include "tutorial/trafficbraking.h"
#include "vehicle/vehicle_driver_widgets.h"

namespace tavik {

namespace {

constexpr float kControlsSteerGain = 1.2732395f;  // 4 / pi: full lock at 45 degrees
constexpr float kControlsEndRadiusSq = 400.0f;     // 20 m from the last lane's front
constexpr float kControlsSunLow = 0.05f;

// Lights go on when the sun stands this low (y of its unit direction).
bool ControlsLightsOn() {
    const float* d = g_atmosphere.sunDirection;
    const TVec3<float> sun = NormalizeOr(TVec3<float>(d[0], d[1], d[2]), TVec3<float>{});
    return sun.y < kControlsSunLow;
}

float ControlsUnitRandom() { return float(double(GetThreadRandom()()) * (1.0 / 4294967296.0)); }

}  // namespace

bool TrafficAiState::React(TrafficAiState& state, float dt, UserInputs& inputs, GameVehicleSystem& vehicles) {
    // A record that cannot be driven is released rather than read past.
    if (!tqVerifyMsg(vehicles.IsVehicleVisible(state.vehicleId), "m_vehicles.IsActive(state.vehicleId)"))
        return false;
    if (!tqVerifyMsg(state.course.Length(), "state.course.length")) return false;
    if (!tqVerifyMsg(u32(state.checkpoint) < state.course.Length(), "(uint)state.checkpoint < state.course.length"))
        return false;
    const BoxTrigger* target = state.course[u32(state.checkpoint)];
    if (!tqVerifyMsg(target, "target")) return false;
    Mat4 pose;
    if (!TrafficVehiclePose(vehicles, state.vehicleId, pose)) return false;
    const TVec4<float> X = pose.rows[0], Z = pose.rows[2];
    const TVec4<float> O = {pose.rows[3].x, pose.rows[3].y, pose.rows[3].z, 0.0f};
    const float vp = TrafficVehicleSpeed(vehicles, state.vehicleId);

    if (VehicleDriverWidgets* widgets = vehicles.GetDriverWidgets(state.vehicleId)) {
        widgets->indicator = state.indicator;
        widgets->lights = ControlsLightsOn() ? 1 : 0;
    }

    // Queue positions after the first act in one frame of 2P, spreading the
    // start of a queue.
    if (state.queuePosition != 0) {
        state.queueDuration += dt;
        if (state.queuePosition > 1 && std::round(ControlsUnitRandom() * float(state.queuePosition)) != 0.0f)
            return true;
    }

    const Mat4 targetPose = target->GetTransform();
    TVec4<float> F = Vec4Add(targetPose.rows[3], Vec4Scale(targetPose.rows[2], target->HalfExtent(2)));
    F.w = 0.0f;
    if (state.numLookAhead > 0) {
        // The preview shortens when an intersection is near.
        float H = 1.0f;
        for (u32 i = 0; i < state.numLookAhead && i < kMaxLookAhead; ++i) {
            const Waypoint& p = state.lookAhead[i];
            if (p.distance > 50.0f) break;
            if (p.nextLane.IsValid()) {
                H = TrafficClamp(p.distance * 0.02f, 0.0f, 1.0f);
                break;
            }
        }
        const float preview = TrafficClamp(state.currentSpeed * 0.02f, 0.0f, 1.0f) * 20.0f * H + 7.0f;
        state.steerTarget = LookAheadAt(state, preview).position;
    } else {
        state.steerTarget = {F.x, F.y, F.z, 1.0f};
    }

    const TVec4<float> toTarget = {state.steerTarget.x - O.x, state.steerTarget.y - O.y, state.steerTarget.z - O.z,
                                   0.0f};
    const float w = TrafficClamp(std::atan2(-Dot(toTarget, X), Dot(toTarget, Z)) * kControlsSteerGain, -1.0f, 1.0f);

    if (state.checkpoint + 1 == s32(state.course.Length()) && LengthSquared(Vec4Sub(O, F)) < kControlsEndRadiusSq)
        return false;

    float G = 0.0f;
    if ((state.adjustedSpeed < 1.0f && state.waypointDistance < 1.0f) || state.hazardAhead) {
        G = 1.0f;
        if (state.thought == Driving || state.hazardAhead) state.thought = Stop;
    }

    const float U = ApproachSpeed(state.speedLimit, state.speedLimit, state.adjustedSpeed, state.waypointDistance);
    float B = TrafficClamp(G + state.adjustedBrake, 0.0f, 1.0f);
    const float floorIt = state.thought == RunYellow && state.waypointDistance < 20.0f ? 1.0f : 0.0f;
    float A = TrafficClamp(TrafficClamp((U - vp) * 0.1f + floorIt, 0.0f, 1.0f) - B * 100.0f, 0.0f, 1.0f);
    float K = B > 0.1f && vp < 15.0f ? 1.0f : 0.0f;

    if (state.thought == StopAtRed && state.queuePosition < 2) {
        const float cs = state.currentSpeed, wd = state.waypointDistance;
        if (cs > 5.0f && cs < 15.0f && wd > 4.11f && wd < 20.0f) {
            // Roll towards the line, clutch partly down, brake eased.
            const float c1 = TrafficClamp((cs - 5.0f) * 0.2f, 0.0f, 1.0f);
            const float c2 = TrafficClamp((cs - 10.0f) * 0.2f, 0.0f, 1.0f);
            const float k = (1.0f - c2) * c1;
            const float q = TrafficClamp(wd * 0.05f, 0.0f, 1.0f);
            const float m = q * q * k * k;
            K = 1.0f - (1.0f - K) * m;
            B = B * TrafficClamp(m + 0.75f, 0.0f, 1.0f);
        } else if (wd < 8.22f) {
            const float q = TrafficClamp((wd - 2.055f) / 6.165f, 0.0f, 1.0f);
            K = 1.0f - q * q * (1.0f - K);
            B = TrafficClamp(B + q * q * 0.125f, 0.0f, 1.0f);
        }
    }

    float t = 0.1f, o = 0.5f;
    if (state.thought == StopAtRed && state.queuePosition >= 2 && state.queuePosition <= 4 &&
        state.currentSpeed < 10.0f && A > B) {
        A = A < 0.2f ? A : 0.2f;
        t = 0.001f;
        o = 0.01f;
    }

    B = B * (1.0f - TrafficClamp((1.0f - G) * std::fabs(w), 0.0f, 1.0f));

    if (B < 0.05f) {
        state.brakeDelay = 0.2f;
        B = 0.0f;
    } else {
        state.brakeDelay -= dt;
        if (state.brakeDelay > 0.0f) B = 0.0f;
    }

    if (A > B) {
        state.accelDelay -= dt;
        if (state.accelDelay > 0.0f) {
            B = B > 0.06f ? B : 0.06f;  // held on a light brake
            A = 0.0f;
        } else {
            B = 0.0f;
            if (state.brakeState > 0.01f) A = 0.0f;
        }
        K = 0.0f;
    } else if (A < B) {
        if (B > 0.1f) state.accelDelay = 1.0f;
        A = 0.0f;
        if (state.accelState > 0.1f) B = 0.0f;  // off the accelerator before braking
    }

    const float s = state.steerState;
    const float m = std::fabs(w) > std::fabs(s) ? TrafficClamp(std::fabs(s - w) * 0.5f + 0.1f, 0.0f, 1.0f)
                                                : TrafficClamp(std::fabs(s - w) * 0.9f + 0.2f, 0.0f, 1.0f);
    state.steerState = s * (1.0f - m) + w * m;

    // The outputs take the states before this call's move: one frame of lag.
    const u32 entry = state.vehicleId.Index();
    const u32 entries = inputs.Count();
    // A missing entry is reported once per driver, not flushed to the log
    // every frame.
    if (entry >= entries && !state.inputEntryMissing) {
        state.inputEntryMissing = true;
        tqAssertMsg(entry < entries, "i<size");
    }
    if (entry < entries) {
        UserInputRecord& user = inputs.users[entry];
        if (entry == 0 && user.dev.cheatFreeDrive.presses != 0) return true;
        VehicleUserInput& in = user.vehicle;
        state.accelOut = 0.75f * state.accelOut + 0.25f * state.accelState;
        in.accel.value = state.accelOut;
        state.steerOut = state.steerState;
        in.steer.value = state.steerOut;
        state.brakeOut = 0.85f * state.brakeState + 0.15f * state.brakeOut;
        in.brake.value = state.brakeOut;
        state.clutchOut = 0.75f * state.clutchOut + 0.25f * state.clutchState;
        in.slot2.value = state.clutchOut;  // the clutch input has no field of its own
        in.hbrake.value = state.hazardAhead ? 1.0f
                                            : (1.0f - in.accel.value) *
                                                  TrafficClamp((in.brake.value - 0.98f) * 52.0f, 0.0f, 1.0f);
        // The rage signal rides on a slot no field reads: it changes no driving.
        in.slot12.presses = state.rageSignal > 0.5f ? 1 : 0;
    }

    state.accelState += TrafficClamp(std::fabs(state.accelState - A) * o + t, 0.0f, 1.0f) * (A - state.accelState);
    state.brakeState +=
        TrafficClamp(std::fabs(state.brakeState - B) * o + 3.0f * t, 0.0f, 1.0f) * (B - state.brakeState);
    state.clutchState +=
        TrafficClamp(std::fabs(state.clutchState - K) * o + t, 0.0f, 1.0f) * (K - state.clutchState);
    return true;
}

}  // namespace tavik
