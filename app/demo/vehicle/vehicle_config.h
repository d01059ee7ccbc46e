#pragma once
// The physical tuning of one car as the game's scripts write it, and the
// built-in configuration every new vehicle starts from. The records are
// compared byte for byte when applied, so they carry explicit padding, all
// zero by default, and their layout is fixed below. Member names are the
// scripts' tuning keys.
#include <cstddef>
#include <type_traits>

#include "tavik/core/bind.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"

namespace tavik {

struct Tyre {
    enum Type : s32 { Sport = 0, Racing = 1, AllSeason = 2, Drag = 3, Snow = 4, MagLev = 5 };
};

struct Suspension {
    enum Type : s32 { McFerson = 0, Dependent = 1, DoubleWishbone = 2 };
};

struct Drivetrain {
    enum Type : s32 { Gear0WD = 0, GearFWD = 1, GearRWD = 2, Gear4WD = 3, GearAWD = 4, Gear4WDR1 = 5, Gear4WDR2 = 6 };
};

// The slots of VehicleConfig::axles.
enum AxleName : s32 { Front = 0, Rear = 1, Rear1 = 2, Rear2 = 3 };

struct TorqueSample {
    float rpm = 0.0f;     // engine speed of the sample
    float torque = 0.0f;  // engine torque at that speed
};

struct VehicleCollision {
    enum Type : s32 { Box = 0, SmoothBox = 1 };
    Type type = Box;
    TVec3<float> size;       // extents of the box (m)
    TVec3<float> offset;     // position in vehicle space (m)
    TVec3<float> rotation;   // rotation of the box
    float smoothing = 0.0f;  // of a SmoothBox
};

struct AxleConfig {
    Tyre::Type tyreType = Tyre::Sport;
    float tyreProfile = 0.0f;  // fraction of the width
    float tyreWidth = 0.0f;    // m
    float tyreRadius = 0.0f;   // m
    float tyreMass = 0.0f;     // kg
    float tyrePressure = 0.0f;
    float frictionMultiplier = 0.0f;
    float noTCForwardsFricMult = 0.0f;
    float noTCSidewaysFricMult = 0.0f;
    float rollFrictionAdd = 0.0f;
    float squashSlip = 0.0f;
    float superSquashSlip = 0.0f;
    float rimStiffness = 0.0f;
    float normalForceLimit = 0.0f;
    float tyreDampForceLimit = 0.0f;
    float visualTyreWidth = 0.0f;   // m, drawing only
    float visualTyreRadius = 0.0f;  // m, drawing only
    float visualRimRadius = 0.0f;   // m, drawing only
    float toeIn = 0.0f;
    float camber = 0.0f;
    float caster = 0.0f;
    float steerAngleAdd = 0.0f;  // radians
    Suspension::Type suspension = Suspension::McFerson;
    float suspensionCamberTop = 0.0f;
    float suspensionCamberBottom = 0.0f;
    float stabilizerSpringCoefficient = 0.0f;
    float maxSpringLength = 0.0f;  // m
    float springCoefficient = 0.0f;
    float slowBump = 0.0f;
    float fastBump = 0.0f;
    float slowRebound = 0.0f;
    float fastRebound = 0.0f;
    float magLevRange = 0.0f;  // m beyond the tyre radius
    float magLevFade = 0.0f;   // m beyond the range
    float magLevForce = 0.0f;
    float magLevTouchMultiplier = 0.0f;
    float addSteeringAngle = 0.0f;     // share of the main steering angle
    float addAuxSteeringAngle = 0.0f;  // share of the auxiliary steering angle
    float frictionSteering = 0.0f;
    float engineSteering = 0.0f;
    float espSlipRatio = 0.0f;
    float espBleedFraction = 0.0f;
    float espMaxForce = 0.0f;
};

struct VehicleConfig {
    static constexpr u32 MAX_AXLES = 4;
    static constexpr u32 MAX_WHEELS = 8;
    static constexpr u32 MAX_TORQUE_SAMPLES = 27;
    static constexpr u32 MAX_GEARS = 25;

    float bodyMass = 0.0f;  // kg
    u8 padding0[12] = {};
    TVec4<float> bodySize;     // x, z full extents about the origin; y upward from it (m)
    TVec4<float> bodyBalance;  // balance point (m)
    VehicleCollision collision;
    u32 numAxles = 0;
    AxleConfig axles[MAX_AXLES];
    TVec4<float> wheelTopPositions[MAX_WHEELS];  // wheels 2k and 2k+1 on axle k
    float maxSteering = 0.0f;                    // degrees
    float maxAuxSteering = 0.0f;                 // degrees
    float steerAssist = 0.0f;
    float auxSteerAssist = 0.0f;
    float steerSpeed = 0.0f;
    float auxSteerSpeed = 0.0f;
    float physicalWheelRange = 0.0f;  // degrees
    float joystickAssistMultiplier = 0.0f;
    float joystickCenteredAssistMultiplier = 0.0f;
    float vibrationSpeed = 0.0f;
    float forceFeedbackSpeed = 0.0f;
    float forceFeedbackScale = 0.0f;
    float engineCutRPM = 0.0f;
    float engineIdleRPM = 0.0f;
    float engineRPMLimiter = 0.0f;
    float engineRPMLimiterPenalty = 0.0f;
    float starterMaxRPM = 0.0f;
    float engineBrakeTorqueRatio = 0.0f;
    float engineInertiaRatio = 0.0f;
    u32 numTorqueSamples = 0;
    TorqueSample torqueCurve[MAX_TORQUE_SAMPLES];
    float maxTurboPressure = 0.0f;
    float clutchTorque = 0.0f;
    u32 numGears = 0;  // reverse included
    Drivetrain::Type drivetrain = Drivetrain::Gear0WD;
    float gearRatios[MAX_GEARS] = {};  // 0 reverse, then the forward gears
    float finalDrive = 0.0f;
    bool automaticShifting = false;
    u8 padding1[3] = {};
    float gearUpLimitRPM = 0.0f;
    float gearDownLimitRPM = 0.0f;
    float gearChangeTargetRPM = 0.0f;
    float brakeTorque = 0.0f;
    float brakeFrontBalance = 0.0f;  // share on the front
    float viscousDifferentialCoefficient = 0.0f;
    float ackerman = 0.0f;
    float tcSlipThreshold = 0.0f;
    float tcSlipScale = 0.0f;
    float tcMaxFuelRestriction = 0.0f;
    float tcKmhThreshold = 0.0f;
    float aeroCx = 0.0f;
    float aeroSx = 0.0f;
    float aeroFrontDownforce = 0.0f;
    float aeroRearDownforce = 0.0f;
    float aeroDownforceKmhLimit = 0.0f;
    bool drone = false;
    bool abs = false;
    bool tractionControl = false;
    u8 padding2[1] = {};
    float automaticClutch = 0.0f;  // non-zero switches it on
    float absThreshold = 0.0f;     // brake input above which ABS acts
};

// The layout the byte comparison and the scripts' records rely on.
static_assert(sizeof(TorqueSample) == 8);
static_assert(sizeof(VehicleCollision) == 44);
static_assert(sizeof(AxleConfig) == 43 * 4 && offsetof(AxleConfig, suspension) == 22 * 4);
static_assert(alignof(VehicleConfig) == 16 && sizeof(VehicleConfig) == 1408);
static_assert(offsetof(VehicleConfig, bodySize) == 16 && offsetof(VehicleConfig, collision) == 48);
static_assert(offsetof(VehicleConfig, numAxles) == 92 && offsetof(VehicleConfig, axles) == 96);
static_assert(offsetof(VehicleConfig, wheelTopPositions) == 784 && offsetof(VehicleConfig, maxSteering) == 912);
static_assert(offsetof(VehicleConfig, numTorqueSamples) == 988 && offsetof(VehicleConfig, torqueCurve) == 992);
static_assert(offsetof(VehicleConfig, gearRatios) == 1224 && offsetof(VehicleConfig, automaticShifting) == 1328);
static_assert(offsetof(VehicleConfig, gearUpLimitRPM) == 1332 && offsetof(VehicleConfig, drone) == 1396);
static_assert(offsetof(VehicleConfig, automaticClutch) == 1400 && offsetof(VehicleConfig, absThreshold) == 1404);
static_assert(std::is_trivially_copyable_v<VehicleConfig> && std::is_standard_layout_v<VehicleConfig>);

// One set of driver control values.
struct VehicleControl {
    bool autoClutch = false;
    float accel = 0.0f;
    float clutch = 0.0f;
    float brake = 0.0f;
    float handBrake = 0.0f;
};

// A two-axle, front-wheel-drive road car: six forward gears shifted
// automatically, ABS on, traction control off. Any thread.
VehicleConfig DefaultVehicleConfig();

}  // namespace tavik

tqREFLECT(tavik::Tyre::Type, "enum tavik::Tyre::Type", bind::ScriptName("Tyre"), tqENUMERATOR(Sport),
          tqENUMERATOR(Racing), tqENUMERATOR(AllSeason), tqENUMERATOR(Drag), tqENUMERATOR(Snow), tqENUMERATOR(MagLev));
tqREFLECT(tavik::Suspension::Type, "enum tavik::Suspension::Type", bind::ScriptName("Suspension"),
          tqENUMERATOR(McFerson), tqENUMERATOR(Dependent), tqENUMERATOR(DoubleWishbone));
tqREFLECT(tavik::Drivetrain::Type, "enum tavik::Drivetrain::Type", bind::ScriptName("Drivetrain"),
          tqENUMERATOR(Gear0WD), tqENUMERATOR(GearFWD), tqENUMERATOR(GearRWD), tqENUMERATOR(Gear4WD),
          tqENUMERATOR(GearAWD), tqENUMERATOR(Gear4WDR1), tqENUMERATOR(Gear4WDR2));
tqREFLECT(tavik::AxleName, "enum tavik::AxleName", tqENUMERATOR(Front), tqENUMERATOR(Rear), tqENUMERATOR(Rear1),
          tqENUMERATOR(Rear2));
tqREFLECT(tavik::TorqueSample, "struct tavik::TorqueSample", tqFIELD(rpm), tqFIELD(torque), bind::LuaExposedWithTable());
// The collision kind has no record of its own: its values are listed here.
tqREFLECT(tavik::VehicleCollision, "struct tavik::VehicleCollision", tqFIELD(type), tqFIELD(size), tqFIELD(offset),
          tqFIELD(rotation), tqFIELD(smoothing), tqENUMERATOR(Box), tqENUMERATOR(SmoothBox), bind::LuaExposedWithTable());
// The visual sizes come last: scripts and the property view list them after
// the physical ones.
tqREFLECT(tavik::AxleConfig, "struct tavik::AxleConfig", tqFIELD(tyreType), tqFIELD(tyreProfile), tqFIELD(tyreWidth),
          tqFIELD(tyreRadius), tqFIELD(tyreMass), tqFIELD(tyrePressure), tqFIELD(frictionMultiplier),
          tqFIELD(noTCForwardsFricMult), tqFIELD(noTCSidewaysFricMult), tqFIELD(rollFrictionAdd), tqFIELD(squashSlip),
          tqFIELD(superSquashSlip), tqFIELD(rimStiffness), tqFIELD(normalForceLimit), tqFIELD(tyreDampForceLimit),
          tqFIELD(toeIn), tqFIELD(camber), tqFIELD(caster), tqFIELD(steerAngleAdd), tqFIELD(suspension),
          tqFIELD(suspensionCamberTop), tqFIELD(suspensionCamberBottom), tqFIELD(stabilizerSpringCoefficient),
          tqFIELD(maxSpringLength), tqFIELD(springCoefficient), tqFIELD(slowBump), tqFIELD(fastBump),
          tqFIELD(slowRebound), tqFIELD(fastRebound), tqFIELD(magLevRange), tqFIELD(magLevFade), tqFIELD(magLevForce),
          tqFIELD(magLevTouchMultiplier), tqFIELD(addSteeringAngle), tqFIELD(addAuxSteeringAngle),
          tqFIELD(frictionSteering), tqFIELD(engineSteering), tqFIELD(espSlipRatio), tqFIELD(espBleedFraction),
          tqFIELD(espMaxForce), tqFIELD(visualTyreWidth), tqFIELD(visualTyreRadius), tqFIELD(visualRimRadius),
          bind::LuaExposedWithTable());
// Listed in the order scripts convert them: steering and feedback before the
// axles.
tqREFLECT(tavik::VehicleConfig, "struct tavik::VehicleConfig", tqFIELD(bodyMass), tqFIELD(bodySize),
          tqFIELD(bodyBalance), tqFIELD(collision), tqFIELD(maxSteering), tqFIELD(maxAuxSteering), tqFIELD(steerAssist),
          tqFIELD(auxSteerAssist), tqFIELD(steerSpeed), tqFIELD(auxSteerSpeed), tqFIELD(physicalWheelRange),
          tqFIELD(joystickAssistMultiplier), tqFIELD(joystickCenteredAssistMultiplier), tqFIELD(vibrationSpeed),
          tqFIELD(forceFeedbackSpeed), tqFIELD(forceFeedbackScale), tqFIELD(numAxles), tqFIELD(axles),
          tqFIELD(wheelTopPositions), tqFIELD(engineCutRPM), tqFIELD(engineIdleRPM), tqFIELD(engineRPMLimiter),
          tqFIELD(engineRPMLimiterPenalty), tqFIELD(starterMaxRPM), tqFIELD(engineBrakeTorqueRatio),
          tqFIELD(engineInertiaRatio), tqFIELD(numTorqueSamples), tqFIELD(torqueCurve), tqFIELD(maxTurboPressure),
          tqFIELD(clutchTorque), tqFIELD(numGears), tqFIELD(drivetrain), tqFIELD(gearRatios), tqFIELD(finalDrive),
          tqFIELD(automaticShifting), tqFIELD(gearUpLimitRPM), tqFIELD(gearDownLimitRPM), tqFIELD(gearChangeTargetRPM),
          tqFIELD(brakeTorque), tqFIELD(brakeFrontBalance), tqFIELD(viscousDifferentialCoefficient), tqFIELD(ackerman),
          tqFIELD(tcSlipThreshold), tqFIELD(tcSlipScale), tqFIELD(tcMaxFuelRestriction), tqFIELD(tcKmhThreshold),
          tqFIELD(aeroCx), tqFIELD(aeroSx), tqFIELD(aeroFrontDownforce), tqFIELD(aeroRearDownforce),
          tqFIELD(aeroDownforceKmhLimit), tqFIELD(drone), tqFIELD(abs), tqFIELD(absThreshold), tqFIELD(tractionControl),
          tqFIELD(automaticClutch), bind::LuaExposedWithTable());
tqREFLECT(tavik::VehicleControl, "struct tavik::VehicleControl", tqFIELD(autoClutch), tqFIELD(accel), tqFIELD(clutch),
          tqFIELD(brake), tqFIELD(handBrake), bind::LuaExposedWithTable());
