/*
 * Holds plain state with default values and, apart from one clutch function, no behaviour: PhysCar
 * reads and writes the fields directly while it steps, sets a speed or restores a saved state.
 * Values persist between ticks unless a step rewrites them.
 */
#pragma once
// The engine, clutch, gearbox, drivetrain, driver controls and aids of a
// car, with their defaults. The car's phases call their steps in fixed
// places (car_engine.cpp, car_drivetrain.cpp, car_aids.cpp).
#include "tavik/core/types.h"
#include "vehicle/model/vd_math.h"

namespace tavik {

struct CarEngine {
    // The default is 1000 rpm: 104.72 * 60 / (2 * pi).
    float engineSpeed = 104.72f;  // rad/s
    float engineInertia = 0.15f, drivelineInertiaA = 0.05f, drivelineInertiaB = 0.05f;
    float engineInertiaRatio = 1.0f;
    // The two sample arrays have 32 places, so the count must stay within 0 to 32.
    s32 torqueSampleCount = 0;
    float torqueSampleRpm[32] = {};
    float torqueSampleTorque[32] = {};
    float peakTorque = 370.0f, peakTorqueRpm = 4000.0f;
    float engineTorque = 0.0f, engineLoad = 0.0f;
    // A fuelFactor of 1 is no restriction; during a tick Integrate stores the smallest factor met
    // so far.
    float throttle = 0.0f, throttleEffective = 0.0f, idleThrottle = 0.0f, fuelFactor = 1.0f;
    float engineIdleRPM = 500.0f, engineCutRPM = 300.0f, starterMaxRPM = 800.0f, starterTorque = 50.0f;
    float starter = 0.0f, starterTimer = 0.0f;
    s32 stalled = 0;
    float engineRPMLimiter = 8000.0f, engineRPMLimiterPenalty = 0.02f, revLimiterTimer = 0.0f;
    float engineBrakeTorqueRatio = 0.07f;
    float maxTurboPressure = 0.0f, turboPressure = 0.0f, turboDeficit = 0.0f;
    s32 torqueOverrideEnabled = 0;
    float torqueOverride = 0.0f;
    float clutch = 0.5f;
    float clutchTorque = 500.0f;
    float automaticClutch = 6.0f;
};

struct CarGearbox {
    static constexpr s32 kRatioCount = 27;  // reverse, neutral, 25 forward gears
    float gearRatios[kRatioCount] = {-3.9f, 0.0f, 5.2f, 3.9f, 2.6f, 1.3f, 0.91f, 0.65f};
    float finalDrive = 5.42f;
    // Gear 6 sits at index 7, the last default ratio that is not zero; topGear + 1 must stay below
    // kRatioCount.
    s32 topGear = 6;
    // Index 0 is reverse and 1 neutral, so the default 2 is first gear, ratio 5.2.
    s32 gearIndex = 2;  // gear + 1
    float shiftRamp = 0.0f, shiftTimer = 0.0f, shiftLockTimer = 0.0f, shiftDelay = 0.0f;
    s32 manualShifting = 0;
    // SetSpeedKmh shifts up while the rpm is above the smaller of gearUpLimitRPM and the engine's
    // limiter.
    float gearUpLimitRPM = 3500.0f, gearDownLimitRPM = 2000.0f, gearChangeTargetRPM = 0.0f;
};

struct CarDrivetrain {
    s32 drivetrain = 1;
    float driveshaftSpeed = 0.0f, frontDriveSpeed = 0.0f, rearDriveSpeed = 0.0f;
    float viscousCoefficient = 10.0f;
    float centerViscousTorque = 0.0f, frontViscousTorque = 0.0f, rearViscousTorque = 0.0f;
    float brakePower = 0.0f;
    float smoothEngineTorque = 0.0f, smoothClutchEngineTorque = 0.0f, smoothClutchWheelTorque = 0.0f;
    float smoothTorqueDifference = 0.0f, smoothClutchCapacity = 0.0f, smoothClutchSlip = 0.0f;
};

// The clutch between engine and driveline for one sub-step: impulses on
// each side and the slip value (2 × capacity when the clutch slips backward).
struct ClutchResult {
    float engineSide = 0.0f, drivelineSide = 0.0f, slip = 0.0f;
};
ClutchResult ClutchCoupling(float capacity, float engineImpulse, float load, float je, float jd, float we, float wd);

// Wheel indices of one axle, where -1 marks an unset side; PreStep handles rear1Axle and rear2Axle
// only when both sides are set.
struct AxlePair {
    s32 left = -1, right = -1;
};

struct CarControls {
    AxlePair frontAxle, rearAxle, rear1Axle, rear2Axle;
    float frontAntiRoll = 20000.0f, rearAntiRoll = 20000.0f;
    s32 frontSuspensionType = 0, rearSuspensionType = 0;
    float ackerman = 0.0f;
    float brakeTorque = 2000.0f, brakeFrontBalance = 0.6f, brake = 0.0f, handbrake = 0.0f;
    float frontBrakeShare = 0.0f, rearBrakeShare = 0.0f;
    s32 abs = 1;
    s32 tractionControl = 0;
    float tcSlipThreshold = 1.2f, tcSlipScale = 0.5f, tcMaxFuelRestriction = 0.3f, tcKmhThreshold = 1.0f;
    float tcFuelRestriction = 0.0f;
    float aeroCx = 0.35f, aeroSx = 2.2f, aeroFrontDownforce = 0.0f, aeroRearDownforce = 0.0f;
    float aeroDownforceKmhLimit = 200.0f;
};

}  // namespace tavik
