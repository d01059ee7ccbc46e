// The vehicle table's commands: poses, speeds, gravity and activity set from
// outside the tick (the hub, lessons, respawns, scripts).
#include "vehicle/vehicle_commands.h"

#include <cmath>

#include "vehicle/vd_vehicle.h"
#include "physx/physx.h"
#include "tavik/core/log.h"
#include "tavik/core/thread/futex.h"
#include "tavik/phys/physx_actor.h"
#include "vehicle/game_vehicle.h"
#include "vehicle/model/vd_interfaces.h"

namespace tavik {

namespace {

// The body's velocities are in m/s while SetSpeed takes km/h: 10 m/s becomes 36 km/h.
constexpr float kMsToKmh = 3.6f;
// How far below the given pose a spawn looks for the ground.
constexpr float kSpawnDrop = 10.0f;

// Null both when the body has no kit actor and when that actor is not dynamic, so callers test the
// result before using it.
physx::PxRigidDynamic* Dynamic(const PhysicsDynamicActor& body) {
    physx::PxRigidActor* actor = body.KitActor();
    return actor ? actor->isRigidDynamic() : nullptr;
}

TVec3<float> Vec3(const physx::PxVec3& v) { return {v.x, v.y, v.z}; }

// With w = 0 the matrix's translation adds nothing: a velocity is only turned into the body's
// axes, not shifted by its position.
TVec3<float> ToBody(const Mat4& inverse, const TVec3<float>& v) {
    const TVec4<float> r = TransformVec4(inverse, TVec4<float>{v.x, v.y, v.z, 0.0f});
    return {r.x, r.y, r.z};
}

// The cast is unchecked and relies on the row's physics vehicle being a VdVehicle; a null one
// stays null.
VdVehicle* Physics(const GameVehicle& v) { return static_cast<VdVehicle*>(v.m_physicsVehicle.Get()); }

// The result's velocities from the body, so readers see a command's change
// before the next tick.
void RefreshResult(GameVehicle& v) {
    // m_body is dereferenced untested, so callers check it first.
    const physx::PxRigidDynamic* body = Dynamic(*v.m_body);
    if (!body) return;
    VehiclePhysicsResult& r = v.m_physicsResult;
    const Mat4 inverse = InverseMat4(v.m_body->GetTransform());
    r.velocity = Vec3(body->getLinearVelocity());
    r.localVelocity = ToBody(inverse, r.velocity);
    r.avelocity = Vec3(body->getAngularVelocity());
    r.localAngularVelocity = ToBody(inverse, r.avelocity);
}

// A jump: the display does not interpolate across it.
void Teleport(GameVehicle& v, const Mat4& pose, float speedKmh, const TVec3<float>& velocity) {
    // The car model and the body each hold a speed. The caller passes both, km/h here and m/s in
    // velocity, and they must describe the same motion.
    if (VdVehicle* pv = Physics(v)) pv->SetSpeed(speedKmh);
    v.m_body->SetTransformAndVelocity(pose, velocity, TVec3<float>{}, true);
}

}  // namespace

void GameVehicleSystem::PlaceAllVehicles(const Mat4& transform) {
    for (GameVehicle& v : *this) {
        if (!v.m_configLoaded) continue;
        v.ResetDriverState();
        if (v.m_physicsVehicle && v.m_body) Teleport(v, transform, 0.0f, {});
    }
}

// speed is in m/s along the car's own forward axis; a negative value moves it backwards.
void GameVehicleSystem::SetForwardSpeed(GameVehicleId id, float speed) {
    GameVehicle* v = Row(id);
    if (!v || !v->m_body) return;
    if (VdVehicle* pv = Physics(*v)) pv->SetSpeed(speed * kMsToKmh);
    if (physx::PxRigidDynamic* body = Dynamic(*v->m_body)) {
        // Row 2 is the forward axis in world space. Facing (0, 0, 1) at speed 10 gives the
        // velocity (0, 0, 10).
        const TVec4<float> z = v->m_body->GetTransform()[2];
        body->setLinearVelocity(physx::PxVec3(z.x * speed, z.y * speed, z.z * speed), true);
        body->setAngularVelocity(physx::PxVec3(0.0f, 0.0f, 0.0f), true);
    }
    RefreshResult(*v);
}

void GameVehicleSystem::SetGravityEnabled(GameVehicleId id, bool on) {
    GameVehicle* v = Row(id);
    if (!v || !v->m_body) return;
    // The flag disables gravity, hence the negation.
    if (physx::PxRigidActor* actor = v->m_body->KitActor()) actor->setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, !on);
    VdVehicle* pv = Physics(*v);
    if (!pv || !pv->System()) return;
    // The model job may be stepping the car.
    FutexLock lock(pv->System()->vehicleLock);
    // The car model has a gravity factor of its own, which has to agree with the body's flag. The
    // car is tested under the lock because ReleaseCar_Locked runs under it too.
    if (pv->car) pv->car->SetGravityFactor(on ? 1.0f : 0.0f);
}

void GameVehicleSystem::SpawnVehicle(GameVehicleId id, const Mat4& transform) {
    GameVehicle* v = Row(id);
    if (!v) return;
    VdVehicle* pv = Physics(*v);
    if (pv && v->m_body) {
        Mat4 pose = transform;
        const TVec4<float>& up = transform[1];
        const TVec4<float>& at = transform[3];
        RayTraceQuery ray;
        float hit[3] = {};
        for (u32 i = 0; i < 4; ++i) {
            // The ray starts one unit above the pose along its up axis, so ground level with the
            // pose is still hit. At height 5 with up (0, 1, 0) it runs from 6 down to -5.
            ray.start[i] = at[i] + up[i];
            ray.end[i] = at[i] - kSpawnDrop * up[i];
        }
        ray.outPosition = hit;
        // Its own chassis would otherwise be the ground.
        ray.ignoreActor = v->m_body.Get();
        // Only the position moves to the hit; the given rotation stays. Without a hit the pose is
        // used as given.
        if (pv->scene && pv->scene->RayTrace(ray)) pose[3] = {hit[0], hit[1], hit[2], 1.0f};
        Teleport(*v, pose, 0.0f, {});
    }
    // Runs even when there was no body to place, so the row becomes active either way.
    SetVehicleActive(id, true, true);
}

void GameVehicleSystem::PlaceVehicles(ArrayView<const VehicleTeleport> requests) {
    for (const VehicleTeleport& t : requests) {
        GameVehicle* v = Row(t.vehicle);
        if (!v || !v->m_body) continue;
        // A plain move keeps the driver state and the car model's speed, and passes false where
        // Teleport passes true for a jump.
        if (t.moveOnly) {
            v->m_body->SetTransformAndVelocity(t.transform, t.velocity, TVec3<float>{}, false);
            continue;
        }
        v->ResetDriverState();
        const TVec3<float>& u = t.velocity;
        // The model takes the velocity's length: (3, 0, 4) is 5 m/s, so 18 km/h.
        Teleport(*v, t.transform, std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z) * kMsToKmh, u);
        RefreshResult(*v);
        // RefreshResult writes velocities only, so the new pose is copied here.
        v->m_physicsResult.transform = v->m_body->GetTransform();
    }
}

void GameVehicleSystem::SetVehicleActive(GameVehicleId id, bool visual, bool physics) {
    GameVehicle* v = Row(id);
    if (!v) return;
    // Read before SetActive is given the new state; afterwards the change from hidden to shown
    // could be missed. Only that change acquires streaming assets.
    const bool shown = visual && !v->m_activeVisual;
    v->SetActive(visual, physics);
    // Added on every call, even when nothing changed, so an id can appear more than once.
    m_activityChanged.push_back(id);
    if (shown) v->m_model.AcquireStreamingAssets(m_streamingModelPool, v->m_carConfig, m_vehicleParts);
}

bool GameVehicleSystem::ApplyConfigText(GameVehicleId id, LuaState* lua, const char* text) {
    GameVehicle* v = Row(id);  // reports an id outside the table
    if (!v || !lua) return false;
    if (!m_customPhysicsEnabled) {
        tqLogWarn("GameVehicleSystem", "Configuration text refused: the race does not allow custom physics");
        return false;
    }
    if (!text || !*text) {
        tqLogWarn("GameVehicleSystem", "Configuration text refused: empty");
        return false;
    }
    return v->LoadCustomPhysics(*lua, text);
}

}  // namespace tavik
