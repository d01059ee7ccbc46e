#pragma once
// What the game's vehicle physics reports per vehicle each tick, and the
// force and wing records that aerodynamics hands back to the vehicles.
#include "tavik/core/array.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/primitive_wrap.h"
#include "tavik/core/typeinfo.h"
#include "tavik/core/types.h"
#include "vehicle/model/car_body.h"

namespace tavik {

struct tag_GameVehicleId;
// Slot index + 1 of the vehicle table; 0 is no vehicle.
using GameVehicleId = PrimitiveWrap<unsigned short, tag_GameVehicleId, 1>;

// The car model's full internal state beside its saved state.
using CarStateInternal = CarSimTelemetry;
static_assert(sizeof(CarStateInternal) == 656);

struct WheelContact;
class PhysicsStaticTrigger;
// A trigger volume a vehicle touched.
using PhysicsTrigger = PhysicsStaticTrigger;

// Per-vehicle physics output of one tick. The first five members replicate
// (packed position and orientation, velocities, the saved car state); the
// rest is local to this machine.
struct VehiclePhysicsResult {
    // Position inside the table's bounds, 0..16777216 per axis.
    TVec3<float> packedPosition;
    // Four 12-bit quaternion fields x, y, z, w from bit 0; bits 48-63 zero.
    u64 packedOrientation = 0;
    TVec3<float> velocity;   // world, m/s
    TVec3<float> avelocity;  // world
    // Owned by the scope the row was made in; null for a bare result.
    CarState* stateBackup = nullptr;
    CarStateInternal* stateInternal = nullptr;

    bool valid = false;
    GameVehicleId vehicle;
    float speed = 0.0f;  // km/h
    float timeSinceContact = 0.0f;
    float engineValue = 0.0f;
    s32 wheelsOnGround = 0;
    Mat4 transform = Mat4Identity();  // world, row-vector convention
    TVec3<float> localVelocity;       // the body's frame
    TVec3<float> localAngularVelocity;
    TVec3<float> localCenterOfMass;
    TVec3<float> externalForce;
    // Views into the vehicle system's per-tick scope, valid until the next tick.
    ArrayView<const float> wheelProbes;
    ArrayView<const WheelContact> contacts;
    ArrayView<const PhysicsTrigger* const> triggers;
    u32 surfaceMask = 0;
    float brakingKers = 0.0f;  // energy the brakes recovered this step, before rates
};

// A force request on a vehicle body. A position of (0, 0, 0) means none:
// world kinds then act at the centre of mass, body kinds at the body origin.
struct VehicleForce {
    enum Kind : u32 {
        Force = 0,         // world
        Impulse = 1,       // world
        LocalForce = 2,    // body
        LocalImpulse = 3,  // body
        BoostImpulse = 4,  // world, from the booster
        FusionImpulse = 5, // world, from the fusion ability
        AeroForce = 6,     // body, from drag and wings
        ThrustForce = 7,   // body
        Torque = 8,        // body
        kDrag = AeroForce,
        kLift = ThrustForce,
    };
    GameVehicleId vehicle;
    TVec4<float> force;     // w is only summed
    TVec4<float> position;  // world kinds: an offset from the body origin in world axes
    u32 kind = 0;
};

// A wing as it stands this tick, for display and the vehicle's wing list.
struct VehicleWing {
    GameVehicleId vehicle;
    TVec3<float> position;
    float span = 0.0f;
    TVec3<float> normal;
    float chord = 0.0f;
    TVec3<float> chordDirection;
};

}  // namespace tavik

tqTYPE_NAME(tavik::tag_GameVehicleId, "struct tavik::tag_GameVehicleId");
