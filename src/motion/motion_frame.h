#pragma once
// The per-tick values both telemetry writers (the shared record and the web
// document) derive from a vehicle readout: vehicle-frame vectors, smoothed
// accelerations, skids, ground types, air timer and the ESP sum. Each writer
// keeps its own state.
#include "tavik/motion/motion_output.h"
#include "tavik/motion/motion_sample.h"

namespace tavik::motion {

using FrameState = MotionFrameState;

struct Frame {
    Mat4 pose;
    Mat4 inverse;
    TVec4<float> localAngularVelocity;
    TVec4<float> localLinearVelocity;
    TVec4<float> worldLinearVelocity;
    TVec4<float> localCenterOfMass;
    TVec4<float> localCamera;
    float dt = 0.0f;
    float rate = 0.0f;
    float afterResume = 0.0f;  // seconds
    float esp = 0.0f;
    float tractionControl = 0.0f;
    float wheelBase = 0.0f;
    GroundType left = GroundType::Unknown;
    GroundType right = GroundType::Unknown;
};

// World vector (w = 0) into the vehicle frame.
TVec4<float> ToVehicleFrame(const Mat4& inverse, const TVec4<float>& world);

// Vectors, time step, accelerations, time after resume, ESP, wheel base and
// ground types; updates the time base and the accelerations.
Frame StepFrame(FrameState& state, const MotionOutputVehicleData& data, const MotionVehicleReadout& readout,
                const TVec3<float>& camera, double time);
// Smoothed skid values (0..255 scale, unclamped) into state.skid.
void StepSkids(FrameState& state, const MotionVehicleReadout& readout, const Frame& frame);
// Seconds since the vehicle last took off or landed.
double StepFlight(FrameState& state, bool flying, double time);

}  // namespace tavik::motion
