#pragma once
// Drone vehicles fly as four-motor copters: stick shaping, angle and rate
// PID stages, a mixer and a motor model turn the player's four axes into
// four motor thrusts, one yaw torque and the rotor tilts of the physics car.
#include "vehicle/vehicle_physics.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"
#include "tavik/rde/vector.h"

namespace physx {
class PxRigidDynamic;
}

namespace tavik {

struct VehicleUserInput;

// A PID over the last `window` error samples: Simpson's sum for the
// integral, the last difference for the derivative.
class PidController {
public:
    // The sample ring's size; a larger window keeps this many.
    static constexpr u32 kMaxSamples = 32;

    // Appends the error, drops the oldest samples beyond the window and
    // recomputes the output.
    void Update(double error);
    double Output() const { return output; }
    void Reset();
    u32 NumSamples() const { return m_count; }
    // Sample i, oldest first.
    double Sample(u32 i) const { return m_errors[(m_first + i) % kMaxSamples]; }

    double dt = 0.016;
    s32 window = 7;
    double kI = 0.0;
    double kP = 0.0;
    double kD = 0.0;
    double scale = 1.0;
    double output = 0.0;

private:
    double m_errors[kMaxSamples] = {};
    u32 m_first = 0;
    u32 m_count = 0;
};

// Flight modes of CopterState::mode.
enum CopterMode : s32 { kCopterNone = 0, kCopterRate = 1, kCopterHorizon = 2, kCopterAngle = 3 };

// One vehicle id's controller: settings edited in the "Copter" window, the
// player's axes and what the last tick computed.
struct CopterState {
    PidController ratePid[3];                   // pitch, yaw, roll
    PidController anglePid[2];                  // pitch, roll
    float rates[3] = {400.0f, 400.0f, 400.0f};  // degrees per second at full stick
    float yawForce = 3630.0f;
    float maxForce = 29000.0f;
    float responsiveness = 0.987f;
    float tiltSmoothing = 0.85f;
    float terminalSpeed = 900.0f;  // km/h
    float airMode = 0.1f;
    float motorOutputs[4] = {};
    float tiltStates[4] = {};
    float effectiveOutputs[4] = {};
    float tpaBreakpoint = 0.75f;
    float tpaPercent = 0.5f;
    float minTilt = 0.0f;  // degrees
    float maxTilt = 90.0f;
    float horizonBreakpoint = 0.75f;
    float angleMax = 80.0f;  // degrees
    s32 mode = kCopterRate;
    float expoT = 3.0f;
    float expoY = 1.0f;
    float expoP = 1.0f;
    float expoR = 1.0f;
    float inputY = 0.0f;
    float inputT = 0.0f;
    float inputR = 0.0f;
    float inputP = 0.0f;
    float afterAngle[4] = {};  // Y, T, R, P
    float afterRate[4] = {};
    float afterMix[4] = {};
    float currentRoll = 0.0f;  // degrees
    float currentPitch = 0.0f;
    float targetRoll = 0.0f;
    float targetPitch = 0.0f;
    float angularVelocity[3] = {};   // degrees per second about x, y, z
    float rateCommands[3] = {};      // pitch, yaw, roll
    float angleP[2] = {1.0f, 1.0f};  // pitch, roll
    float angleI[2] = {1.5f, 1.5f};
    float angleD[2] = {3.0f, 3.0f};
    float rateP[3] = {1.0f, 1.0f, 1.0f};  // pitch, yaw, roll
    float rateI[3] = {1.5f, 1.5f, 1.5f};
    float rateD[3] = {3.0f, 3.0f, 3.0f};
};

// The records of vehicle ids 1..kCount; the record of id n is entry n - 1.
class CopterStates {
public:
    static constexpr u32 kCount = 1260;

    CopterStates();

    // Null for an id outside 1..kCount.
    CopterState* Find(GameVehicleId id);
    const CopterState* Find(GameVehicleId id) const;

    // One fixed tick of the id's controller: appends four motor forces and
    // the yaw torque to forces (none when unarmed or idle) and writes the
    // rotor tilts (radians). Nothing for an id outside the table.
    void PreTick(GameVehicleId id, const physx::PxRigidDynamic& body, rde::vector<VehicleForce>& forces, bool armed,
                 TVec4<float>& droneTilt, float dt);
    // Copies the player's axes into the id's record, then draws the
    // "Copter" window at most once per frame.
    void PreUpdate(GameVehicleId id, const physx::PxRigidDynamic& body, const VehicleUserInput& input);

private:
    void DrawWindow(CopterState& s, const physx::PxRigidDynamic& body);

    CopterState m_states[kCount];
    s32 m_lastDrawnFrame = -1;
};

// The process's table, built at start-up.
CopterStates& GetCopterStates();
inline CopterState* FindCopterState(GameVehicleId id) { return GetCopterStates().Find(id); }

// The process table's controller and input copy.
void CopterPreTick(GameVehicleId id, const physx::PxRigidDynamic& body, rde::vector<VehicleForce>& forces, bool armed,
                   TVec4<float>& droneTilt, float dt);
void CopterPreUpdate(GameVehicleId id, const physx::PxRigidDynamic& body, const VehicleUserInput& input);

}  // namespace tavik
