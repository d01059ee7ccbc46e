#pragma once
// What the game's vehicle physics reports per vehicle each tick, and the
// force and wing records that aerodynamics hands back to the vehicles.
#include "tavik/core/math/mat4.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"

namespace tavik {

using GameVehicleId = u16;

// Per-vehicle physics output of one tick.
struct VehiclePhysicsResult {
    GameVehicleId vehicle = 0;
    Mat4 transform;                // world, row-vector convention
    TVec4<float> linearVelocity;   // world
    TVec4<float> localVelocity;    // the body's frame
    TVec4<float> angularVelocity;  // world
    TVec4<float> centreOfMass;     // the body's frame
};

// A force request on a vehicle body.
struct VehicleForce {
    enum Kind : u32 { kDrag = 6, kLift = 7 };
    GameVehicleId vehicle = 0;
    TVec4<float> force;     // the body's frame, w 0
    TVec4<float> position;  // the body's frame
    u32 kind = 0;
};

// A wing as it stands this tick, for display and the vehicle's wing list.
struct VehicleWing {
    GameVehicleId vehicle = 0;
    TVec3<float> position;
    float span = 0.0f;
    TVec3<float> normal;
    float chord = 0.0f;
    TVec3<float> chordDirection;
};

}  // namespace tavik
