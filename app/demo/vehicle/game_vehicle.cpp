/*
 * Sets up, switches, queries and releases the rows of the vehicle table. A row takes its contact
 * timer and car state memory from the scene scope, but reaches its gameplay components by id in
 * tables held by GameplayData, so ReleaseComponents needs those tables still alive. Queries by id
 * go through Row or Find and test for null before touching a member. Pointers they return lead
 * into the row or to objects it refers to, so callers should not keep them beyond the row's life.
 */
#include "vehicle/game_vehicle.h"

#include <cstring>
#include <limits>

#include "vehicle/vd_vehicle.h"
#include "gameplay/gameplay_data.h"
#include "vehicle/vehicle_disintegration.h"
#include "vehicle/vehicle_trail.h"
#include "tavik/core/math/quat.h"
#include "tavik/core/thread/futex.h"
#include "tavik/phys/physics_actor.h"
#include "vehicle/model/car_body.h"
#include "vehicle/model/vd_interfaces.h"
#include "vehicle/vehicle_driver_widgets.h"
// The table takes its row and system records where it is built, so that
// unit must see them when they exist.
#include "vehicle/game_vehicle_reflect.h"

namespace tavik {

namespace {

// Marks a contact that has not happened yet: any measured time compares smaller.
constexpr float kInf = std::numeric_limits<float>::infinity();

// Clears a component id before its row goes, so the id never names a
// released row.
template <class Id, class System>
void ReleaseRow(OwnId<Id>& owned, System* system) {
    const Id id = owned.Get();
    if (!id.IsValid()) return;
    owned = Id(0);
    // Without a system only the release call is skipped; the id is already cleared.
    if (system) system->Release(id);
}

}  // namespace

GameVehicle::GameVehicle(Scope& sceneScope, GameVehicleSystem& system) : m_model(sceneScope, system.m_probeLighting) {
    // Has to exist before ResetDriverState below, which writes through it.
    m_collisionTimer = sceneScope.New<CollisionTimer>(CollisionTimer{kInf, kInf, 0.0f});
    CarState* state = sceneScope.Alloc<CarState>();
    memset(static_cast<void*>(state), 0, sizeof(CarState));
    m_physicsResult.stateBackup = state;
    // Raw memory: unlike the backup state above, it is neither constructed nor cleared here, so it
    // must be written before it is read.
    m_physicsResult.stateInternal =
        static_cast<CarStateInternal*>(sceneScope.Alloc(sizeof(CarStateInternal), alignof(CarStateInternal)));
    ResetDriverState();
    // Filled in the physics step, in the frame: a step's triggers fit from the start.
    m_triggers.reserve(16);
}

void GameVehicle::ReleaseComponents(GameplayData& data, LuaState& lua) {
    ReleaseRow(m_wind, data.m_windSystem);
    ReleaseRow(m_wrongWay, data.m_wrongWaySystem);
    ReleaseRow(m_booster, data.m_boosterSystem);
    ReleaseRow(m_fusion, data.m_fusionSystem);
    ReleaseRow(m_upgrades, data.m_upgradesSystem);
    ReleaseRow(m_kers, data.m_kersSystem);
    ReleaseRow(m_glider, data.m_gliderSystem);
    ReleaseRow(m_energy, data.m_energySystem);
    ReleaseRow(m_plasma, data.m_plasmaSystem);
    ReleaseRow(m_checkpoint, data.m_checkpointSystem);
    ReleaseRow(m_sectorUpgrade, data.m_sectorUpgradeSystem);
    ReleaseRow(m_sectorCell, data.m_sectorCellsSystem);
    ReleaseRow(m_sectorPad, data.m_sectorPadSystem);
    ReleaseRow(m_deathzone, data.m_deathzoneSystem);
    ReleaseRow(m_reset, data.m_resetSystem);
    for (OwnId<TrackAbilityComponentId>& ability : m_trackAbilities) ReleaseRow(ability, data.m_trackAbilitySystem);

    // Without a Lua state the script reference stays, so a later call with one can still dispose
    // of it.
    if (m_script.Empty() || !lua.L) return;
    // The reference is both the table searched for Dispose and the argument of the call, so it can
    // only be released afterwards.
    internal::LuaPCall<1>(nullptr, lua, LuaTableKey(&m_script, "Dispose"), m_script);
    m_script.Release(lua.L);
}

void GameVehicle::ResetDriverState() {
    if (m_driverWidgets) {
        VehicleDriverWidgets& w = *m_driverWidgets;
        w.indicator = w.lastIndicatorSign = w.mode = 0;
        w.armedIndicator = 0;
        if (w.headPan) w.headPan->headPan = 0.0f;
    }
    if (m_collisionTimer) *m_collisionTimer = CollisionTimer{kInf, kInf, 0.0f};
    // Raises both bits (1 + 2 = 3), so gameplay and visuals each see the reset even if one of them
    // clears its bit first.
    m_resetFlags = kResetAll;
}

void GameVehicle::SetActive(bool visual, bool physics) {
    m_activeVisual = visual;
    m_activePhysics = physics;
    if (m_physicsVehicle) {
        // The cast is unchecked: a physics vehicle attached to a row must be a VdVehicle.
        VdVehicle& pv = static_cast<VdVehicle&>(*m_physicsVehicle);
        if (pv.System()) {
            // The model job may be stepping the car.
            FutexLock lock(pv.System()->vehicleLock);
            if (pv.car) pv.car->SetEnabled(physics);
        }
        if (pv.actor) pv.actor->SetEnabled(physics);
    }
    if (!visual && m_disintegration) m_disintegration->Stop();
}

void GameVehicle::SetTeam(GameplayData& data, s32 team) {
    // The row keeps the team even when it has no sector rows; those are looked up by id and
    // skipped when absent.
    m_teamId = team;
    if (data.m_sectorUpgradeSystem) {
        if (SectorUpgradeComponent* c = data.m_sectorUpgradeSystem->Find(m_sectorUpgrade)) c->teamId = team;
    }
    if (data.m_sectorPadSystem) {
        if (SectorPadComponent* c = data.m_sectorPadSystem->Find(m_sectorPad)) c->teamId = team;
    }
}

void GameVehicle::ApplyVisualOffset(Mat4& m) const {
    // The offset turns in the body's own frame, so it multiplies from the right.
    const TVec4<float> q = QuatMul(Quat::FromMat4(m), m_visualRotationOffset);
    // Rebuilding the axes from a quaternion drops any scale, so m must be a pure rotation and
    // translation. The position offset is added afterwards along the outer axes, not the body's.
    const Mat4 r = Mat4::FromQuat(q);
    for (u32 i = 0; i < 3; ++i) m[i] = {r[i].x, r[i].y, r[i].z, 0.0f};
    m[3].x += m_visualPositionOffset.x;
    m[3].y += m_visualPositionOffset.y;
    m[3].z += m_visualPositionOffset.z;
}

// The scope works on the allocator, so m_alloc must stay declared before m_scope: members are
// built in declaration order.
BlockScope::BlockScope(Scope& parent, u64 size, const char* name)
    : m_alloc(parent.Alloc(size, 16), size), m_scope(m_alloc, name) {}

u64 GameVehicleSystem::TickScopeSize(u32 capacity) {
    // Each per-row array may start on a fresh 16-byte boundary.
    const u64 perRow = 4 * sizeof(WheelContact) + 4 * sizeof(float) + kTickTriggersPerRow * sizeof(PhysicsTrigger*) + 3 * 16;
    return u64(capacity) * perRow + 256;
}

// The Table base is built before the members, so Capacity() can already size the tick block.
GameVehicleSystem::GameVehicleSystem(Scope& scope, u32 capacity, StreamingModelPool* streamingModelPool,
                                     VehicleParts* vehicleParts, bool probeLighting)
    : Table(scope, capacity),
      m_tickScope(scope, TickScopeSize(Capacity()), "local"),
      m_streamingModelPool(streamingModelPool),
      m_vehicleParts(vehicleParts),
      m_probeLighting(probeLighting) {}

GameVehicleSystem::~GameVehicleSystem() = default;

GameVehicleId GameVehicleSystem::CreateVehicle(Scope& sceneScope) { return Allocate(sceneScope, *this); }

// Ids are one above their slot, so id 3 means slot 2. The range test comes before Enabled, which
// is then asked only about slots inside the table.
GameVehicle* GameVehicleSystem::Row(GameVehicleId id) const {
    const u32 idx = id.Index();
    if (!tqVerifyMsg(idx < Capacity(), "i<base.Size()")) return nullptr;
    return Enabled(idx) ? Rows() + idx : nullptr;
}

GameVehicleId GameVehicleSystem::GetVisibleVehicle(u32 slot) const {
    // Takes a slot, not an id. Enabled is tested first because a disabled slot holds no row to
    // read.
    return Enabled(slot) && Rows()[slot].m_activeVisual ? GameVehicleId::FromIndex(slot) : GameVehicleId();
}

GameVehicleId GameVehicleSystem::GetVehicleId(u32 slot) const {
    return Enabled(slot) ? GameVehicleId::FromIndex(slot) : GameVehicleId();
}

bool GameVehicleSystem::IsVehicleVisible(GameVehicleId id) const {
    const GameVehicle* v = Find(id);
    return v && v->m_activeVisual;
}

const VehiclePhysicsResult* GameVehicleSystem::GetPhysicsResult(GameVehicleId id) const {
    const GameVehicle* v = Find(id);
    // A hidden vehicle answers null even while its stored result is valid.
    return v && v->m_activeVisual && v->m_physicsResult.valid ? &v->m_physicsResult : nullptr;
}

const char* GameVehicleSystem::GetConfigName(GameVehicleId id) const {
    const GameVehicle* v = Row(id);
    return v ? v->m_configName.c_str() : "";
}

const CarConfig* GameVehicleSystem::GetConfig(GameVehicleId id) const {
    const GameVehicle* v = Row(id);
    return v ? &v->m_carConfig : nullptr;
}

void GameVehicleSystem::GetTransform(GameVehicleId id, Mat4& out) const {
    const GameVehicle* v = Row(id);
    if (!v || !v->m_body) return;
    out = v->m_body->GetTransform();
    // With smoothing at 0 the caller gets the simulated pose, whatever offsets the row still
    // holds.
    if (m_correctionSmoothing != 0.0f) v->ApplyVisualOffset(out);
}

s32 GameVehicleSystem::GetTeamId(GameVehicleId id) const {
    const GameVehicle* v = Row(id);
    return v ? v->m_teamId : 0;
}

void GameVehicleSystem::SetTeamId(GameplayData& data, GameVehicleId id, s32 team) {
    if (GameVehicle* v = Row(id)) v->SetTeam(data, team);
}

Loadout* GameVehicleSystem::GetLoadout(GameVehicleId id) const {
    const GameVehicle* v = Row(id);
    if (!v) return nullptr;
    // Being enabled is not enough: the constructor sets no loadout, so one must have been assigned
    // before this is called.
    tqAssertMsg(v->m_loadout, "loadout");
    return v->m_loadout.Get();
}

// Both pointers lead into the row, so the caller can replace the script or change the flag in
// place.
std::pair<LuaTableReference*, bool*> GameVehicleSystem::GetScript(GameVehicleId id) const {
    GameVehicle* v = Row(id);
    if (!v) return {nullptr, nullptr};
    return {&v->m_script, &v->m_scriptFlag};
}

PhysicsVehicle* GameVehicleSystem::GetPhysicsVehicle(GameVehicleId id) const {
    const GameVehicle* v = Row(id);
    return v ? v->m_physicsVehicle.Get() : nullptr;
}

PhysicsDynamicActor* GameVehicleSystem::GetDynamicActor(GameVehicleId id) const {
    const GameVehicle* v = Row(id);
    return v ? v->m_body.Get() : nullptr;
}

const TVec4<float>* GameVehicleSystem::GetWheelTopPositions(GameVehicleId id) const {
    const GameVehicle* v = Row(id);
    return v ? v->m_wheelTopPositions : nullptr;
}

VehicleDriverWidgets* GameVehicleSystem::GetDriverWidgets(GameVehicleId id) const {
    const GameVehicle* v = Row(id);
    return v ? v->m_driverWidgets.Get() : nullptr;
}

void GameVehicleSystem::SetTrailEnabled(GameVehicleId id, bool on) {
    GameVehicle* v = Row(id);
    if (v && v->m_trail) v->m_trail->enabled = on;
}

void GameVehicleSystem::ActivateAllVehicles() {
    // Goes straight to the rows, so m_activityChanged gets no entries from this call.
    for (GameVehicle& v : *this) v.SetActive(true, true);
}

void GameVehicleSystem::ListVehicles(ArrayView<GameVehicleId>& out, Scope& scope) const {
    u32 n = 0;
    // The first pass only counts, so the array can be taken from the scope at its exact size.
    for (const GameVehicle& v : *this) n += v.m_configLoaded ? 1 : 0;
    GameVehicleId* ids = scope.Alloc<GameVehicleId>(n);
    u32 i = 0;
    for (Iterator it = begin(); it != end() && i < n; ++it) {
        // The memory is raw, hence the placement new. With slots 0 to 2 enabled and slot 1 not
        // configured, the list holds ids 1 and 3.
        if (it->m_configLoaded) new (ids + i++) GameVehicleId(it.GetId());
    }
    out = ArrayView<GameVehicleId>(ids, n);
}

}  // namespace tavik
