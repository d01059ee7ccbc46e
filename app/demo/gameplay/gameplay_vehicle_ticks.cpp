/*
 * Feeds per-tick and per-frame calls to the vehicles, mostly to drone copters. A tilt vector per
 * vehicle slot is set up by AllocateDroneTilt and read back through DroneTilt. The tick pass flies
 * every drone body with its stored tilt, while the frame pass hands stick input only to drones
 * driven by a local player. Both find drones through CopterBody, so other vehicles are skipped.
 */
#include "gameplay/gameplay_data.h"
#include "gameplay/controller_task.h"
#include "vehicle/vd_vehicle.h"
#include "gameplay/player_system.h"
#include "physx/physx.h"
#include "tavik/core/profile.h"
#include "tavik/phys/physics_actor.h"
#include "track/track.h"
#include "vehicle/copter.h"
#include "vehicle/game_vehicle.h"

namespace tavik {

void GameplayData::OnVehicleSimOverride(float dt) {
    if (m_vehicles) m_vehicles->OnSimOverride(dt, m_track ? &m_track->m_materialSectorKeys : nullptr);
}

TVec4<float>* GameplayData::DroneTilt(GameVehicleId id) const {
    // The index is taken before validity is known, so it may only be used after both tests on the
    // next line pass.
    const u32 i = id.Index();
    return id.IsValid() && i < m_droneTilt.Size() ? &m_droneTilt[i] : nullptr;
}

void GameplayData::AllocateDroneTilt(Scope& scope, u32 vehicleCapacity) {
    TVec4<float>* tilts = scope.Alloc<TVec4<float>>(vehicleCapacity);
    // The view below neither owns nor constructs its elements, so each is built here; the scope
    // must outlive m_droneTilt.
    for (u32 i = 0; i < vehicleCapacity; ++i) new (tilts + i) TVec4<float>();
    m_droneTilt = ArrayView<TVec4<float>>(tilts, vehicleCapacity);
}

// --- Copter flight of drone vehicles ---

namespace {
// The kit body of a drone row; null for other rows.
const physx::PxRigidDynamic* CopterBody(const GameVehicle& v) {
    if (!v.m_physicsVehicle || !v.m_body || !v.m_body->KitActor()) return nullptr;
    if (!static_cast<const VdVehicle&>(*v.m_physicsVehicle).GetConfig().drone) return nullptr;
    return v.m_body->KitActor()->isRigidDynamic();
}
}  // namespace

void GameplayData::OnCopterPreTick(float dt) {
    if (!m_vehicles) return;
    const bool armed = m_drivingAllowed;
    for (auto it = m_vehicles->begin(); it != m_vehicles->end(); ++it) {
        const physx::PxRigidDynamic* body = CopterBody(*it);
        if (!body) continue;
        // A drone without a tilt slot still flies, but what is written here is dropped with the
        // iteration.
        TVec4<float> unused;
        TVec4<float>* tilt = DroneTilt(it.GetId());
        CopterPreTick(it.GetId(), *body, m_tickForces2, armed, tilt ? *tilt : unused, dt);
    }
}

void GameplayData::OnCopterPreUpdate(const UserInputs& inputs) {
    if (!m_vehicles || !m_playerSystem) return;
    for (u32 i = 0; i < m_playerSystem->NumPlayers(); ++i) {
        if (!m_playerSystem->IsLocalDriver(i)) continue;
        const Player& p = *m_playerSystem->GetPlayer(i);
        // The unsigned cast turns a negative index into a huge one: -1 becomes 4294967295 and is
        // refused like any index past the end.
        if (u32(p.inputIndex) >= inputs.Count()) continue;
        const GameVehicle* v = m_vehicles->Find(p.vehicle);
        const physx::PxRigidDynamic* body = v ? CopterBody(*v) : nullptr;
        if (body) CopterPreUpdate(p.vehicle, *body, inputs.users[p.inputIndex].vehicle);
    }
}

}  // namespace tavik
