/*
 * Keeps the hub's vehicles in one list and shows the selected one on the moving platform. OnReady
 * loads the parts and the fixed vehicles and builds the list, whose positions fall into three
 * ranges: listed vehicles, then fixed ones, then chassis built from parts. SelectVehicle and
 * UpdateParts turn a position or an edited part tree into a shown vehicle through SetVehicle, and
 * FollowPlatform keeps its body with the platform. Positions are computed from m_numListed and
 * m_numFixed, so both must match the list.
 */
#include "menu/hub_vehicle.h"

#include <cmath>

#include "camera/camera.h"
#include "config/text_compare.h"
#include "gameplay/frame_time_sample.h"
#include "gameplay/gameplay_data.h"
#include "config/game_systems.h"
#include "menu/hub_platform.h"
#include "vehicle/vehicle_disintegration.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/math/quat.h"
#include "tavik/gx/model_asset.h"
#include "tavik/phys/physx_actor.h"
#include "vehicle/fixed_vehicles.h"
#include "vehicle/game_vehicle.h"
#include "vehicle/vehicle_parts.h"

namespace tavik {

HubVehicleServices HubVehicleServicesOf(GameSystems& systems) {
    HubVehicleServices s;
    s.lua = systems.m_lua.Get();
    s.vehicleParts = systems.m_vehicleParts.Get();
    s.fixedVehicles = systems.m_fixedVehicles.Get();
    s.audio = systems.m_audio.Get();
    return s;
}

HubVehicle::HubVehicle(Scope&, HubPlatform& platform, Camera* camera) : m_platform(&platform), m_camera(camera) {}

// A node visitor whose vehicle argument is the HubVehicle to write to. The name is compared
// without regard to case, and if several nodes match, the last one visited gives the spawn
// transform.
u8 HubVehicle::FindSpawnNode(Scope&, const gx::ModelAsset*, const gx::MdlNode* node, gx::StateGroupWriter*,
                             gx::CB_Object*, void* vehicle, u32) {
    auto* self = static_cast<HubVehicle*>(vehicle);
    if (tqVerify(self) && node && EqualsIgnoringCase(node->Name(), kSpawnNode)) self->m_spawnTransform = node->world;
    return 0;
}

// Returns true on failure. The second load is tried even if the first one failed, and its text
// then replaces the first.
bool HubVehicle::OnReady(Scope& scope, const HubVehicleServices& services, GameVehicleSystem& vehicles,
                         rde::string& message) {
    bool failed = false;
    m_partTree = nullptr;
    if (tqVerifyMsg(services.vehicleParts, "vp") && !services.vehicleParts->LoadVehicles()) {
        message = "Failed to load vehicle parts.";
        failed = true;
    }
    if (tqVerifyMsg(services.fixedVehicles, "fv") && !services.fixedVehicles->Load(services.vehicleParts)) {
        message = "Failed to load vehicles.";
        failed = true;
    }
    m_numFixed = services.fixedVehicles ? services.fixedVehicles->GetNumVehicles() : 0;

    if (!tqVerifyMsg(!m_allVehicles.Data(), "!m_allVehicles")) return failed;
    const u32 n = vehicles.Capacity();
    GameVehicleId* ids = scope.Alloc<GameVehicleId>(n);
    tqAssertMsg(ids || n == 0, "m_allVehicles");
    if (!ids) return failed;
    for (u32 i = 0; i < n; ++i) new (ids + i) GameVehicleId();

    ArrayView<GameVehicleId> listed;
    vehicles.ListVehicles(listed, scope);
    m_numListed = listed.Size() < n ? listed.Size() : n;
    for (u32 i = 0; i < m_numListed; ++i) ids[i] = listed[i];
    // Positions after the listed vehicles take the system's id of the same number. With a capacity
    // of 8, 3 listed and 2 fixed, positions 3 and 4 stand for fixed vehicles 0 and 1, and 5 to 7
    // for chassis 0 to 2.
    for (u32 p = m_numListed; p < n; ++p) ids[p] = vehicles.GetVehicleId(p);
    m_allVehicles = ArrayView<GameVehicleId>(ids, n);

    vehicles.PlaceAllVehicles(m_spawnTransform);
    return failed;
}

Mat4 HubVehicle::CarriedSpawn() const { return MulMat4(m_spawnTransform, m_platform->GetMotion()); }

TVec4<float> HubVehicle::CarriedSpawnPosition() const {
    const HubPlatform& p = *m_platform;
    TVec4<float> at = Vec4Add(m_spawnTransform.rows[3], Vec4Sub(p.m_transform.rows[3], p.m_restPosition));
    at.w = m_spawnTransform.rows[3].w;
    return at;
}

void HubVehicle::SetVehicle(const HubVehicleServices& services, GameplayData& data) {
    const u32 p = m_vehicleIndex;
    if (p >= m_allVehicles.Size()) {
        tqLogError("HubVehicle", "No vehicle at position %u (%u listed)", p, m_allVehicles.Size());
        return;
    }
    GameVehicleSystem* vehicles = data.m_vehicles;
    if (!tqVerifyMsg(vehicles, "vehicles")) return;
    const GameVehicleId id = m_allVehicles[p];

    // A listed vehicle keeps a null part tree, so no configuration is loaded for it below.
    m_partTree = nullptr;
    if (p >= m_numListed && p < m_numListed + m_numFixed) {
        if (tqVerifyMsg(services.fixedVehicles, "fv"))
            m_partTree = const_cast<VehiclePart*>(services.fixedVehicles->GetVehicle(p - m_numListed));
    } else if (p >= m_numListed + m_numFixed) {
        if (tqVerifyMsg(services.vehicleParts, "vp"))
            m_partTree = services.vehicleParts->GetChassis(p - m_numListed - m_numFixed);
    }
    if (m_partTree && services.lua) {
        vehicles->HackLoadConfig(*services.lua, data, services.audio, m_partTree, services.vehicleParts, id);
        vehicles->PlaceAllVehicles(CarriedSpawn());
    }
    vehicles->SetVehicleActive(id, true, true);
    if (m_camera) m_camera->SetTarget(id, 0, -1);
}

GameVehicleId HubVehicle::SelectVehicle(GameVehicleId* outId, const HubVehicleServices& services, GameplayData& data,
                                        const FrameTimeSample& time, u32 position, bool dissolve) {
    GameVehicleSystem* vehicles = data.m_vehicles;
    if (position >= m_allVehicles.Size() || !tqVerifyMsg(vehicles, "vehicles")) {
        tqLogError("HubVehicle", "No vehicle at position %u (%u listed)", position, m_allVehicles.Size());
        if (outId) *outId = GameVehicleId();
        return GameVehicleId();
    }
    // Taken before m_vehicleIndex is overwritten, or the vehicle being left could no longer be
    // found.
    const GameVehicleId oldId = m_vehicleIndex < m_allVehicles.Size() ? m_allVehicles[m_vehicleIndex] : GameVehicleId();
    const GameVehicleId newId = m_allVehicles[position];
    if (oldId != newId && oldId.IsValid()) {
        // A dissolving vehicle is not deactivated here; only the end time of its effect is set.
        if (dissolve) {
            if (GameVehicle* old = vehicles->Find(oldId); old && old->m_disintegration)
                old->m_disintegration->endTime = time.time;
        } else {
            vehicles->SetVehicleActive(oldId, false, false);
        }
    }
    m_vehicleIndex = position;
    SetVehicle(services, data);

    Mat4 place = CarriedSpawn();
    // Only the position row is replaced; the orientation stays that of CarriedSpawn.
    place.rows[3] = CarriedSpawnPosition();
    vehicles->PlaceAllVehicles(place);
    if (GameVehicle* shown = vehicles->Find(newId); shown && shown->m_disintegration)
        shown->m_disintegration->startTime = time.time;
    if (outId) *outId = newId;
    return newId;
}

void HubVehicle::UpdateParts(const HubVehicleServices& services, GameplayData& data, const FrameTimeSample& time,
                             const VehiclePart* edited) {
    GameVehicleSystem* vehicles = data.m_vehicles;
    if (!tqVerifyMsg(vehicles, "vehicles")) return;
    const GameVehicleId shown = GetGameVehicleId(m_vehicleIndex);
    // With m_partTree cleared, the next edited tree cannot match it and goes through
    // SelectVehicle, which activates the vehicle again.
    if (!edited) {
        // Nothing to edit: the editor's vehicle is gone from the platform.
        m_partTree = nullptr;
        vehicles->SetVehicleActive(shown, false, false);
        return;
    }
    // The tree already shown is updated in place, without loading its configuration again.
    if (edited == m_partTree) {
        GameVehicle* v = vehicles->Find(shown);
        if (!tqVerifyMsg(v, "id")) return;
        v->UpdateParts(edited);
        vehicles->SetVehicleActive(shown, true, true);
        return;
    }
    // Chassis follow both other ranges: with 3 listed and 2 fixed, chassis 1 is position 6.
    const u32 built = services.vehicleParts ? services.vehicleParts->GetChassisIdx(edited) : 0;
    SelectVehicle(nullptr, services, data, time, m_numListed + m_numFixed + built, false);
}

void HubVehicle::FollowPlatform(GameVehicleSystem& vehicles, const Mat4& motion) {
    if (m_allVehicles.Size() == 0 || m_vehicleIndex >= m_allVehicles.Size()) return;
    PhysicsDynamicActor* body = vehicles.GetDynamicActor(m_allVehicles[m_vehicleIndex]);
    if (!body) return;
    const Mat4 p = body->GetTransform();
    // The orientation is set directly while the body keeps its position, which is corrected by an
    // impulse below.
    Mat4 turned = Mat4::FromQuat(QuatFromMatrix(MulMat4(p, motion)));
    turned.rows[3] = p.rows[3];
    body->SetTransform(turned);

    const TVec4<float> target = CarriedSpawnPosition();
    const float dx = target.x - p.rows[3].x, dz = target.z - p.rows[3].z;
    // Height is left out, and within kFollowSlack nothing is pushed. Offsets of 3 and 4 make a
    // distance of 5; beyond the slack the impulse is (3, 0, 4) times kFollowImpulse, so it grows
    // with the distance.
    if (std::sqrt(dx * dx + dz * dz) > kFollowSlack)
        body->AddImpulse({kFollowImpulse * dx, 0.0f, kFollowImpulse * dz});
}

GameVehicleId HubVehicle::GetGameVehicleId(u32 position) const {
    if (!tqVerifyMsg(position < m_allVehicles.Size(), "vehicleIdx < m_allVehicles.Size()")) return GameVehicleId();
    return m_allVehicles[position];
}

bool HubVehicle::IsReadyToRace(const HubVehicleServices& services) const {
    // Listed vehicles have no part tree to check; fixed and built ones need one.
    if (m_vehicleIndex < m_numListed) return true;
    return m_partTree && services.vehicleParts && services.vehicleParts->IsVehicleReadyToRace(m_partTree);
}

}  // namespace tavik
