#pragma once
// What the traffic drivers read of and set on a vehicle: pose, speed and
// velocity, from the chassis body or, without one, the physics result.
#include "physx/physx.h"
#include "tavik/core/math/mat4.h"
#include "tavik/phys/physics_actor.h"
#include "track/trigger_collection.h"
#include "vehicle/game_vehicle.h"

namespace tavik {

inline float TrafficClamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

inline bool TrafficActorInside(const BoxTrigger* trigger, const PhysicsActor* actor) {
    if (!trigger || !trigger->trigger || !actor) return false;
    for (const PhysicsActor* inside : trigger->trigger->Touching())
        if (inside == actor) return true;
    return false;
}

// Pose of the vehicle's chassis; without one, of its physics result.
inline bool TrafficVehiclePose(const GameVehicleSystem& vehicles, GameVehicleId id, Mat4& out) {
    if (const PhysicsDynamicActor* body = vehicles.GetDynamicActor(id)) {
        out = body->GetTransform();
        return true;
    }
    if (const VehiclePhysicsResult* r = vehicles.GetPhysicsResult(id)) {
        out = r->transform;
        return true;
    }
    return false;
}

// km/h, 0 without a physics result.
inline float TrafficVehicleSpeed(const GameVehicleSystem& vehicles, GameVehicleId id) {
    const VehiclePhysicsResult* r = vehicles.GetPhysicsResult(id);
    return r ? r->speed : 0.0f;
}

// World m/s after the last physics step; zero without a result.
inline TVec4<float> TrafficVehicleVelocity(const GameVehicleSystem& vehicles, GameVehicleId id) {
    const VehiclePhysicsResult* r = vehicles.GetPhysicsResult(id);
    return r ? TVec4<float>{r->velocity.x, r->velocity.y, r->velocity.z, 0.0f} : TVec4<float>{};
}

// The body's linear velocity along axis at ms metres a second, waking it.
inline void TrafficSetVelocity(PhysicsDynamicActor& body, const TVec4<float>& axis, float ms) {
    physx::PxRigidActor* kit = body.KitActor();
    physx::PxRigidDynamic* dynamic = kit ? kit->isRigidDynamic() : nullptr;
    if (!dynamic) return;
    dynamic->setLinearVelocity(physx::PxVec3(axis.x * ms, axis.y * ms, axis.z * ms), true);
}

}  // namespace tavik
