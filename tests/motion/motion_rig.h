#pragma once
// A vehicle readout with known values for the motion outputs: the pose turns
// 90 degrees about y (vehicle z along world x) at (1, 2, 10).
#include <cmath>

#include "tavik/input/controller_feedback.h"
#include "tavik/motion/motion_output.h"

namespace tavik::test {

struct MotionRig {
    MotionRig() {
        readout.pose = Mat4({0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {1, 2, 10, 1});
        readout.linearVelocity = {20, 1, 0, 0};
        readout.angularVelocity = {0, 0.5f, 0, 0};
        readout.centerOfMass = {0, -0.25f, 0.1f, 0};
        readout.speed = 72;
        readout.rpm = 7000;
        readout.maxRpm = 7500;
        readout.abs = 0.2f;
        readout.traction = 0.5f;
        readout.gear = 3;
        readout.steerAngle = 0.1f;
        readout.steerInput = -0.4f;
        readout.maxSteerDegrees = 30;
        readout.throttle = 0.5f;
        readout.brake = 1.2f;
        readout.clutch = 0;
        const float slips[4][2] = {{0.05f, 0.05f}, {1, 1}, {0, 0}, {0.25f, 0.25f}};
        const s32 surfaces[4] = {1, 10, 3, 4};  // road, rumble strip, grass, dirt
        const TVec4<float> wheels[4] = {
            {0.8f, 0, 1.25f, 0}, {-0.8f, 0, 1.25f, 0}, {0.8f, 0, -1.25f, 0}, {-0.8f, 0, -1.25f, 0}};
        for (int i = 0; i < 4; ++i) {
            readout.slip[i][0] = slips[i][0];
            readout.slip[i][1] = slips[i][1];
            readout.surface[i] = surfaces[i];
            readout.wheelPosition[i] = wheels[i];
        }
    }
    // Lap 2 of 3, resumed at 9.5 s; lap times that round.
    static MotionOutputRaceData Race() {
        MotionOutputRaceData race;
        race.lap = 2;
        race.laps = 3;
        race.position = 1;
        race.competitors = 1;
        race.currentLapTime = 12.3456f;
        race.bestLapTime = 40.0004f;
        race.lastLapTime = 41.5f;
        race.time = 9.5;
        return race;
    }
    // Steering effects inside their ranges but the slip (3 x 100 > 255).
    static VehicleFeedbackEffects Feedback() {
        VehicleFeedbackEffects feedback;
        feedback.outputs.rumble = 0.25f;
        feedback.outputs.dirtMagnitude = 0.5f;
        feedback.outputs.surfaceMagnitude = 0.25f;
        feedback.outputs.surfacePeriod = 80.9f;
        feedback.outputs.constantForce = -50.7f;
        feedback.outputs.damper = 0.3f;
        feedback.outputs.slipMagnitude = 3.0f;
        return feedback;
    }
    MotionOutputVehicleData Data() const {
        MotionOutputVehicleData d;
        d.readout = &readout;
        return d;
    }

    MotionVehicleReadout readout;
};

}  // namespace tavik::test
