#pragma once
// The rigid state of a car's body and the records a car exchanges with its
// user. The body's pose, mass and velocities come from the physics engine's
// rigid body once per tick; the car integrates its own copy over the
// sub-steps and hands the summed impulses back.
#include "tavik/core/types.h"
#include "vehicle/model/vd_math.h"

namespace tavik {

class PhysCar;

// What the user passes every tick.
struct CarBodyState {
    float mass;
    float inertia[6];  // xx, xy, xz, yy, yz, zz; only the diagonal is used
    VdMat4 transform;
    VdVec3 centerOfMassLocal;
    VdVec3 linearVelocity;
    VdVec3 angularVelocity;
};
static_assert(sizeof(CarBodyState) == 4 * (1 + 6 + 16 + 3 + 3 + 3));

// The hitch to a towed car.
struct CarLink {
    PhysCar* target = nullptr;  // null: no link
    VdVec3 hitchPoint;          // this car's body frame
    VdVec3 targetHitchPoint;    // the target's body frame
    float stiffness = 0.0f;
    float damping = 0.0f;
    float yawLimit = 0.0f;   // radians
    float rollLimit = 0.0f;  // radians
};

// One wheel of the saved state.
struct WheelState {
    float loadedRadius;
    float cur_spring_len;
    float damper_speed;
    float brake_tor;
    float w;
    float roll_angle;
    float roll_tyre_angle;
    float trans_Torque;
    float longtitude_force;
    float secondForce;
    float normalizedLongSlip;
    float normalizedLatSlip;
};
static_assert(sizeof(WheelState) == 48);

inline constexpr s32 kCarWheelCount = 8;

// The saved simulation state the game takes after each tick, replicates and
// restores. Every field is 32 bits, no padding.
struct CarState {
    float wDiff, wDiffF, wDiffR;
    float accel;
    float clutch;
    float wEngine;
    float steer_ang;
    float load;
    float turboPressure;
    s32 num_wheels;
    WheelState wheels[kCarWheelCount];
};
static_assert(sizeof(CarState) == 10 * 4 + kCarWheelCount * sizeof(WheelState));

struct CarSimTelemetry {
    struct Wheel {
        float groundAngularVelocity;
        float measuredAngularAcceleration;
        float sinkAmount;
        float sinkDepth;
        float drivetrainAngularAcceleration;
        float aligningSum;
        float camberSlipSum;
        float espActivity;
        float effectivePressure;
        VdVec3 longitudinalForceSum;
        VdVec3 lateralForceSum;
        VdVec3 normalForceSum;
        u8 lowSpeedMode;
        u8 padding[3];
    };
    float engineTorque;
    float turboDeficit;
    float centerViscousTorque, frontViscousTorque, rearViscousTorque;
    float smoothEngineTorque, smoothClutchEngineTorque, smoothClutchWheelTorque;
    float smoothTorqueDifference, smoothClutchCapacity, smoothClutchSlip;
    float tcFuelRestriction;
    Wheel wheels[kCarWheelCount];
};
static_assert(sizeof(CarSimTelemetry::Wheel) == 19 * 4);

struct BodyRigidState {
    static constexpr s32 kImpulseLogSize = 32;

    BodyRigidState();

    // Impulses with a NaN component are dropped (false): the body never
    // takes a faulty value.
    bool AddImpulse(VdVec3 j);
    bool AddImpulseAtPoint(VdVec3 p, VdVec3 j);
    void IntegrateImpulses();
    void UpdateDerived();
    VdVec3 VelocityAt(VdVec3 p) const { return linearVelocity + Cross(angularVelocity, p - centerOfMassWorld); }
    void ClearTick();

    VdMat4 transform;
    VdMat4 inverseTransform;
    VdVec3 previousLinearVelocity, linearVelocity, linearAcceleration, angularVelocity;
    float mass = 1.0f, inverseMass = 1.0f;
    VdVec3 centerOfMassLocal, centerOfMassWorld;
    float inertia[6] = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f};
    VdMat4 inverseInertiaLocal, inverseInertiaWorld;
    VdVec3 linearImpulseAccum, angularImpulseAccum;
    VdVec3 stepLinearImpulse, stepAngularImpulse;
    s32 impulseLogCount = 0;
    VdVec3 impulseLogPoints[kImpulseLogSize];
    VdVec3 impulseLogImpulses[kImpulseLogSize];
    u32 rejectedImpulses = 0;  // NaN impulses dropped since construction
};

// Inline: every wheel adds two impulses a sub-step.
inline bool BodyRigidState::AddImpulse(VdVec3 j) {
    if (HasNaN(j)) {
        ++rejectedImpulses;
        return false;
    }
    linearImpulseAccum += j;
    return true;
}

inline bool BodyRigidState::AddImpulseAtPoint(VdVec3 p, VdVec3 j) {
    const VdVec3 angular = angularImpulseAccum + Cross(p - centerOfMassWorld, j);
    if (HasNaN(j) || HasNaN(angular)) {
        ++rejectedImpulses;
        return false;
    }
    linearImpulseAccum += j;
    angularImpulseAccum = angular;
    if (impulseLogCount < kImpulseLogSize) {
        impulseLogPoints[impulseLogCount] = p;
        impulseLogImpulses[impulseLogCount] = j;
        ++impulseLogCount;
    }
    return true;
}

// K^-1 dv for the point constraint between two bodies at rA and rB (from
// their centres of mass); zero when K is singular.
VdVec3 PointConstraintImpulse(const BodyRigidState& a, const BodyRigidState& b, VdVec3 rA, VdVec3 rB, VdVec3 dv);

}  // namespace tavik
