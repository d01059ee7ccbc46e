#pragma once
// The 224-byte record of the "mervane_motion" mapping that local programs
// (motion platforms, dashboards) read. Little-endian, packed; vehicle-frame
// vectors are world vectors turned by the inverse of the vehicle's pose.
#include <cstddef>

#include "tavik/core/types.h"

namespace tavik {

// Kind of ground under one side of the vehicle.
enum class GroundType : u8 { Unknown = 0, Tarmac = 1, Grass = 2, Dirt = 3, Gravel = 4, RumbleStrip = 5 };

// A wheel's surface type of the vehicle model (PhysicsMaterialDesc::EffectType).
GroundType GroundTypeFromSurface(s32 surface);
// The name of the larger of two wheels' ground types.
const char* GroundTypeName(GroundType a, GroundType b);

namespace motion_flags {
enum : u32 {
    ShiftLight = 0x01,
    AbsIsWorking = 0x02,
    EspIsWorking = 0x04,
    FrontWheelDrive = 0x08,
    RearWheelDrive = 0x10,
    Paused = 0x20,
    RaceDataValid = 0x40,
    ClutchWarning = 0x80,
};
}

#pragma pack(push, 1)
struct MotionSample {
    static constexpr u32 kSize = 224;

    u32 size;
    char tag[4];  // "KOv1"
    u64 timeMs;   // game time; changes with every written record
    u32 flags;    // motion_flags
    float localLinearVelocity[3];
    float localAngularVelocity[3];
    float localLinearAcceleration[3];  // approximate, smoothed
    float localAngularAcceleration[3];
    float localCenterOfMass[3];
    float localCameraPosition[3];
    float xAxis[3];  // world
    float yAxis[3];
    float zAxis[3];
    float position[3];
    float rpm;
    float maxRpm;
    float kmh;
    float smallVibration;  // 0..1
    float bigVibration;    // 0..1
    u8 throttle;           // 0..100
    u8 brake;
    u8 clutch;
    u8 gear;
    u8 leftGround;  // GroundType
    u8 rightGround;
    u8 racePosition;
    u8 numCompetitors;
    u8 currentLap;
    u8 numLaps;
    u8 downforceReduction;  // 0..100
    u8 rocketBooster;       // 0..100
    s32 currentLapTimeMs;
    s32 bestLapTimeMs;
    s32 lastLapTimeMs;
    s32 timeAfterResumeMs;
    s32 timeFlyingMs;
    s32 timeSinceLandingMs;
    u8 skid[4];  // 0..255
    float wheelBase;
    float maxSteerAngle;  // radians
    float steerAngle;
    float steerInput;
    s8 steeringForce;  // -127..127
    u8 steeringDamping;
    u8 steeringSlip;
    u8 steeringBumpy;
    u8 steeringSquareWaveMagnitude;
    u8 steeringSquareWavePeriod;
    u8 reserved[2];
};
#pragma pack(pop)

static_assert(sizeof(MotionSample) == MotionSample::kSize);
static_assert(offsetof(MotionSample, timeMs) == 8 && offsetof(MotionSample, flags) == 16);
static_assert(offsetof(MotionSample, localLinearVelocity) == 20 && offsetof(MotionSample, localCameraPosition) == 80);
static_assert(offsetof(MotionSample, xAxis) == 92 && offsetof(MotionSample, position) == 128);
static_assert(offsetof(MotionSample, rpm) == 140 && offsetof(MotionSample, bigVibration) == 156);
static_assert(offsetof(MotionSample, throttle) == 160 && offsetof(MotionSample, rocketBooster) == 171);
static_assert(offsetof(MotionSample, currentLapTimeMs) == 172 && offsetof(MotionSample, timeAfterResumeMs) == 184);
static_assert(offsetof(MotionSample, timeSinceLandingMs) == 192 && offsetof(MotionSample, skid) == 196);
static_assert(offsetof(MotionSample, wheelBase) == 200 && offsetof(MotionSample, steerInput) == 212);
static_assert(offsetof(MotionSample, steeringForce) == 216 && offsetof(MotionSample, steeringSquareWavePeriod) == 221);

}  // namespace tavik
