// A scene's vehicles get their physical presence: the chassis body built
// from the physics configuration (a box or a rounded box, one sphere per
// wheel), the physics vehicle that drives it, and their rows in the gameplay
// component tables. Every vehicle leaves hidden and with its physics off.
#include <algorithm>
#include <cmath>

#include "vehicle/vd_vehicle.h"
#include "vehicle/vehicle_config_checks.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/player_system.h"
#include "vehicle/vehicle_disintegration.h"
#include "vehicle/vehicle_trail.h"
#include "tavik/core/log.h"
#include "tavik/core/math/quat.h"
#include "tavik/core/string.h"
#include "tavik/phys/physx_actor.h"
#include "vehicle/game_vehicle.h"
#include "vehicle/game_vehicle_window.h"
#include "vehicle/vehicle_instantiate.h"

namespace tavik {

namespace {

// The finite test is needed beside the comparison because positive infinity is greater than zero.
// NaN, zero and negative values are refused as well.
bool FinitePositive(float v) { return std::isfinite(v) && v > 0.0f; }

// The sphere takes the smaller of half the tyre's width and the radius scaled by one minus the
// profile. With a width of 0.3, a profile of 0.4 and a radius of 0.35 the candidates are 0.15 and
// 0.21, so the result is 0.15. A profile of 1 gives 0, which CanMakeBody refuses.
float WheelSphereRadius(const AxleConfig& a) { return std::min(a.tyreWidth * 0.5f, (1.0f - a.tyreProfile) * a.tyreRadius); }

// A body needs a collision volume and wheels with a size: the physics layer
// cannot build one from zeros (a script without the function hands over an
// all-zero record). A refused mass is replaced before the actor sees it.
bool CanMakeBody(const VehicleConfig& c) {
    if (!FinitePositive(c.collision.size.x) || !FinitePositive(c.collision.size.y) ||
        !FinitePositive(c.collision.size.z))
        return false;
    // There are two axle records for four wheels, so testing both covers every sphere that
    // MakeVehicleShapes adds.
    for (u32 k = 0; k < 2; ++k)
        if (!FinitePositive(WheelSphereRadius(c.axles[k]))) return false;
    return true;
}

// p x M turns about z, then x, then y, then moves by the offset.
PhysicsPose CollisionPose(const VehicleCollision& c) {
    const Mat4 rz = Mat4RotationAxis(TVec3<float>{0.0f, 0.0f, 1.0f}, c.rotation.z);
    const Mat4 rx = Mat4RotationX(c.rotation.x);
    const Mat4 ry = Mat4RotationY(c.rotation.y);
    // The translation is applied last, so the offset is not turned by the rotation and can be read
    // back unchanged from m[3] below.
    const Mat4 m = MulMat4(Mat4Translation(c.offset), MulMat4(ry, MulMat4(rx, rz)));
    const TVec4<float> q = Quat::FromMat4(m);
    PhysicsPose pose;
    pose.rotation[0] = q.x;
    pose.rotation[1] = q.y;
    pose.rotation[2] = q.z;
    pose.rotation[3] = q.w;
    pose.position[0] = m[3].x;
    pose.position[1] = m[3].y;
    pose.position[2] = m[3].z;
    return pose;
}

// Both shape kinds get the same pose and the same outer size. They differ in where the pose is
// stored: the hull has separate rotation and offset members, the box a localPose. The result is
// allocated from scope, so it must not be used after that scope ends.
const BasePhysXShape* BodyShape(Scope& scope, const VehicleCollision& c) {
    const PhysicsPose pose = CollisionPose(c);
    const TVec3<float> h{c.size.x * 0.5f, c.size.y * 0.5f, c.size.z * 0.5f};
    if (c.type == VehicleCollision::SmoothBox) {
        // The radius may not exceed the smallest half extent, or the sphere centres would cross to
        // the other side of the box. For half extents 1.0, 0.3 and 2.0 with a smoothing of 0.5, s
        // becomes 0.3, the centres lie at y = 0 and the warning is logged.
        const float s = std::min({h.x, h.y, h.z, c.smoothing});
        if (c.smoothing > s)
            tqLOG("WARN", "GameVehicle", "Smoothing value of %f clamped to %f due to box size", double(c.smoothing),
                  double(s));
        float points[8][4];
        // Each bit of i picks the sign of one axis: 4 for x, 2 for y, 1 for z. Corner 5 is
        // therefore (-x, +y, -z). The centres are pulled in by s, so the hull's faces still end at
        // the half extents: with h.x = 1.0 and s = 0.2, the centre is at 0.8 and the surface
        // reaches 1.0.
        for (u32 i = 0; i < 8; ++i) {
            points[i][0] = (i & 4) ? -(h.x - s) : h.x - s;
            points[i][1] = (i & 2) ? -(h.y - s) : h.y - s;
            points[i][2] = (i & 1) ? -(h.z - s) : h.z - s;
            points[i][3] = s;
        }
        auto* hull = scope.New<PhysicsMultiSphereHull>(points, 8u);
        std::copy(pose.rotation, pose.rotation + 4, hull->rotation);
        std::copy(pose.position, pose.position + 3, hull->offset);
        return hull;
    }
    // SmoothBox has already returned, so Box is the one type expected from here on.
    tqAssertMsg(c.type == VehicleCollision::Box, "false");
    auto* box = scope.New<PhysicsBox>();
    box->halfExtents[0] = h.x;
    box->halfExtents[1] = h.y;
    box->halfExtents[2] = h.z;
    box->localPose = pose;
    return box;
}

}  // namespace

// The sizes are not checked here. InstantiateScene calls CanMakeBody first, and another caller has
// to make sure of positive sizes in the same way. The body shape is pushed first and the wheels
// follow in wheel order, so shape 1 + i belongs to wheel i.
MovablePhysicsShapeGroup* MakeVehicleShapes(Scope& scope, const VehicleConfig& c) {
    auto* shapes = scope.New<MovablePhysicsShapeGroup>();
    shapes->shapes.push_back(BodyShape(scope, c.collision));
    for (u32 i = 0; i < 4; ++i) {
        auto* sphere = scope.New<PhysicsSphere>();
        // Wheels 0 and 1 use axle 0, wheels 2 and 3 use axle 1.
        sphere->radius = WheelSphereRadius(c.axles[i / 2]);
        sphere->localPose.position[0] = c.wheelTopPositions[i].x;
        sphere->localPose.position[1] = c.wheelTopPositions[i].y;
        sphere->localPose.position[2] = c.wheelTopPositions[i].z;
        shapes->shapes.push_back(sphere);
    }
    return shapes;
}

// Each vehicle goes through the same order: wheel positions, then the body and its physics
// vehicle, then deactivation, then the component rows. A vehicle that gets no body still takes the
// other steps, so code that walks the vehicles can meet one with rows but without a body made
// here.
void GameVehicleSystem::InstantiateScene(Scope& sceneScope, GameplayData& data, const UpgradeTargetSystems& upgrades,
                                         PhysXScene& scene, const CollisionGroup* vehicleGroup,
                                         const PhysicsMaterial& chassisMaterial, PlayerSystem& players) {
    const RaceRules& rules = data.m_raceRules;
    m_customPhysicsEnabled = rules.cheats;
    m_physicsScene = &scene;
    for (Iterator it = begin(); it != end(); ++it) {
        GameVehicle& v = *it;
        const GameVehicleId id = it.GetId();
        // This is a reference into the vehicle, so the mass corrected below is also the one that
        // Configure reads from m_vehicleConfig.
        VehicleConfig& c = v.m_vehicleConfig;

        // The group stays null while the rules allow collision, and the actor is then created
        // without one. vehicleGroup is required only when collision is off.
        const CollisionGroup* group = nullptr;
        if (!rules.collision) {
            tqAssertMsg(vehicleGroup, "vehicleGroup");
            group = vehicleGroup;
            // Wheel rays then pass through the other vehicles.
            if (group) g_wheelRayFilterFlags = int(group->Bits() & ~kDynamicGroupBit);
        }

        // The outer positions lie 0.1 further from the origin in x and z, with y unchanged. A
        // wheel top at (0.8, 0.3, -1.4) gives (0.9, 0.3, -1.5). A coordinate of exactly 0 counts
        // as positive and moves to 0.1.
        for (u32 i = 0; i < 4; ++i) {
            const TVec4<float>& t = c.wheelTopPositions[i];
            v.m_wheelTopPositions[i] = {t.x, t.y, t.z, 1.0f};
            v.m_wheelOuterPositions[i] = {t.x >= 0.0f ? t.x + 0.1f : t.x - 0.1f, t.y,
                                          t.z >= 0.0f ? t.z + 0.1f : t.z - 0.1f, 1.0f};
        }

        // The order inside this branch matters: the mass is settled before the actor is built from
        // it, the actor exists before the physics vehicle that is created around it, and the
        // configuration is applied to that vehicle last.
        if (CanMakeBody(c)) {
            // A new physics vehicle starts from the built-in configuration.
            c.bodyMass = AcceptedBodyMass(c.bodyMass, 0.0f);
            const MovablePhysicsShapeGroup* shapes = MakeVehicleShapes(sceneScope, c);
            // The actor receives the address of v together with the two callbacks, so the vehicle
            // has to stay at that address for as long as the actor can report touches or triggers.
            v.m_body = sceneScope.New<PhysXDynamicActor>(scene, *shapes, chassisMaterial, Mat4Identity(), c.bodyMass,
                                                         group, &v, &GameVehicle::TouchCallback,
                                                         &GameVehicle::TriggerCallback);
            VdVehicle* vehicle = VdVehicle::Create(sceneScope, scene, v.m_body.Get());
            v.m_physicsVehicle = vehicle;
            vehicle->Configure(v.m_vehicleConfig);
        } else if (v.m_configLoaded) {
            // A row no configuration reached yet (the hub's spare cars) has
            // nothing to report.
            tqLOG("ERROR", "GameVehicle",
                  "vehicle %u (%s): the physics configuration makes no body (mass, collision size and wheel radius "
                  "must be positive); it stays without physics",
                  unsigned(id.Value()), v.m_vehicleConfigName.c_str());
        }

        // This comes after the body and physics vehicle are in place, and it also runs for a
        // vehicle that got neither.
        v.SetActive(false, false);

        // These defaults serve a vehicle that no player drives: it still gets its component rows,
        // with team 0 and controller 0.
        const char* name = "Player";
        s32 team = 0;
        s32 controllerId = 0;
        bool local = false;
        int playerIndex = 0;
        if (players.FindPlayerByVehicle(id, playerIndex)) {
            if (const Player* p = players.GetPlayer(playerIndex)) {
                // The name is borrowed from the player's string and is needed only until
                // CreateComponents has formatted it into the window title.
                name = p->name.c_str();
                team = p->teamId;
                controllerId = p->inputIndex;
                // A driver counts as local here only when there is exactly one local driver. With
                // two of them, the flag is false for both.
                local = players.m_numLocalDrivers == 1 && players.IsLocalDriver(playerIndex);
            }
        }
        v.CreateComponents(sceneScope, data, upgrades, team, controllerId, name, local, id);
    }
}

namespace {

// Creates a row only where the vehicle has none and the system exists.
template <class Id, class System, class Fill>
void MakeRow(OwnId<Id>& owned, System* system, GameVehicleId vehicle, Fill&& fill) {
    // An existing row is kept as it is, so calling CreateComponents again neither duplicates rows
    // nor refreshes their links. A missing system or a failed allocation leaves the owned id as it
    // was, and rows made later then link to an invalid id.
    if (owned.Get().IsValid() || !system) return;
    const Id id = system->Allocate();
    if (!id.IsValid()) return;
    auto& row = *system->Find(id);
    row.vehicle = vehicle;
    // The fill runs before the id is stored in owned, so it can read the ids of rows made earlier
    // but not its own.
    fill(row);
    owned = id;
}

// For rows that need nothing beyond their vehicle id.
constexpr auto kNoFill = [](auto&) {};

}  // namespace

// The order of the rows is part of the logic, because each fill copies ids that must already
// exist. Energy comes before everything that draws on it, plasma before fusion, fusion before
// booster, checkpoint before the wrong-way and sector rows, and the upgrades come last. Moving a
// row above one it refers to would store an invalid link without any error.
void GameVehicle::CreateComponents(Scope& scope, GameplayData& data, const UpgradeTargetSystems& upgrades, s32 team,
                                   s32 controllerId, const char* name, bool local, GameVehicleId id) {
    const RaceRules& rules = data.m_raceRules;
    if (!m_devWindow) {
        const char* title = ScopePrintf(scope, "GameVehicle-%s", name ? name : "");
        m_devWindow = scope.New<ImGuiGameVehicleWindow>(title, *this);
    }
    if (!m_disintegration) m_disintegration = scope.New<VehicleDisintegrationEffect>();
    // This is set on every call, unlike the creation above, so an effect that already exists
    // follows the current rules.
    m_disintegration->enabled = !rules.collision;
    if (!m_trail && s32(rules.winCondition) != 0) {
        // The block is requested with 16-byte alignment and the trail is constructed in place, so
        // its memory belongs to the scope.
        void* block = scope.Alloc(sizeof(VehicleTrail), 16);
        m_trail = new (block) VehicleTrail();
        m_trail->enabled = true;
    }
    // The sector upgrade and sector pad rows copy m_teamId, so it has to be set before they are
    // made.
    m_teamId = team;

    MakeRow(m_energy, data.m_energySystem, id, [](EnergyComponent& r) { r.maxEnergy = 1.0f; });
    MakeRow(m_plasma, data.m_plasmaSystem, id, kNoFill);
    MakeRow(m_wind, data.m_windSystem, id, [&](WindComponent& r) { r.energyComponent = m_energy.Get(); });
    MakeRow(m_fusion, data.m_fusionSystem, id, [&](FusionComponent& r) {
        r.controllerId = controllerId;
        r.plasmaComponent = m_plasma.Get();
        r.fusionName = m_carConfig.booster;
        r.trackAbility = m_trackAbilities[4].Get();
        r.abilityCost = 0.0f;
    });
    MakeRow(m_booster, data.m_boosterSystem, id, [&](BoosterComponent& r) {
        r.controllerId = controllerId;
        r.energyComponent = m_energy.Get();
        r.fusionComponent = m_fusion.Get();
        r.boostMultplier = r.burnMultplier = r.boostPartFactor = 1.0f;
        r.boostName = m_carConfig.booster;
    });
    MakeRow(m_kers, data.m_kersSystem, id, [&](KersComponent& r) {
        r.energyComponent = m_energy.Get();
        r.kersPartFactor = 1.0f;
    });
    // Gliders and checkpoints are made by their system's own Create, so the two tests of MakeRow
    // are repeated here by hand.
    if (!m_glider.Get().IsValid() && data.m_gliderSystem)
        m_glider = data.m_gliderSystem->Create(id, m_energy.Get(), controllerId, m_carConfig.aero.c_str());
    if (!m_checkpoint.Get().IsValid() && data.m_checkpointSystem)
        m_checkpoint = data.m_checkpointSystem->Create(data, id, m_energy.Get(), controllerId, local,
                                                       data.m_gliderSystem == nullptr);
    MakeRow(m_wrongWay, data.m_wrongWaySystem, id, [&](WrongWayComponent& r) {
        r.checkpointId = m_checkpoint.Get();
        r.wrongWay = false;
    });
    MakeRow(m_sectorUpgrade, data.m_sectorUpgradeSystem, id, [&](SectorUpgradeComponent& r) {
        r.checkpoint = m_checkpoint.Get();
        r.captureData.mostBattledSector = r.captureData.mostSectorOwners = -1;
        r.teamId = m_teamId;
    });
    MakeRow(m_sectorCell, data.m_sectorCellsSystem, id, kNoFill);
    MakeRow(m_sectorPad, data.m_sectorPadSystem, id, [&](SectorPadComponent& r) {
        r.checkpointId = m_checkpoint.Get();
        r.teamId = m_teamId;
    });
    MakeRow(m_deathzone, data.m_deathzoneSystem, id, kNoFill);
    MakeRow(m_reset, data.m_resetSystem, id, kNoFill);
    // The links are copied from the energy, kers and booster ids, so this has to follow those
    // rows. The parts are marked dirty only when an upgrade row is newly requested, not on a
    // repeated call.
    if (!m_upgrades.Get().IsValid() && data.m_upgradesSystem) {
        UpgradableComponents links;
        links.vehicle = id;
        links.energy = m_energy.Get();
        links.kers = m_kers.Get();
        links.booster = m_booster.Get();
        m_upgrades = data.m_upgradesSystem->Allocate(m_loadout.Get(), upgrades, links);
        m_partsDirty = true;
    }
}

}  // namespace tavik
