// The vehicle table's per-tick glue over a full field of 320 instantiated
// vehicles standing on a ground plane: the per-tick reset, three force
// requests per vehicle and the read-back after the step (transform,
// velocities, wheel contacts, surface bits, car state, packing). The physics
// step itself is not timed. Counter: nanoseconds per vehicle per tick.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "../bench_scope.h"
#include "road_scene.h"
#include "app/vehicle/component_tables_fixture.h"
#include "game/physics/vd_vehicle.h"
#include "config/game_scene_config.h"
#include "gameplay/player_system.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/alloc/stack.h"
#include "tavik/phys/physx_actor.h"
#include "tavik/lua/lua.h"
#include "track/track.h"
#include "vehicle/vehicle_commands.h"
#include "vehicle/model/vd_world.h"
#include "vehicle/vehicle_surface.h"

namespace tavik {
namespace {

constexpr double kGlueTick = 1.0 / 300.0;
constexpr u32 kVehicles = 320;

using bench::BenchScope;

void VehicleGlueFullField(benchmark::State& state) {
    const VdWorldFrame savedWorld = g_vdWorld;
    const int savedFilter = g_wheelRayFilterFlags;
    {
        BenchScope world(256u << 20), frame(8u << 20);
        Scope& scope = world.scope;
        const bench::RoadScene ground = bench::NewRoadScene(scope, kGlueTick);
        PhysXScene* scene = ground.scene;
        PhysicsMaterial* road = ground.road;

        auto* tables = scope.New<test::ComponentTables>(scope, kVehicles);
        auto* vehicles = scope.New<GameVehicleSystem>(scope, kVehicles, nullptr, nullptr, false);
        GameSceneConfig noPlayers;
        noPlayers.clients[0].numPlayers = 0;
        GameClient* noClient = nullptr;
        auto* players = scope.New<PlayerSystem>(scope, tables->data, noPlayers, noClient, *vehicles);
        auto* group = scope.New<PhysXCollisionGroup>(*scene, CollisionGroupType::OwnDynamicGroup);
        GameplayData& data = tables->data;
        data.m_vehicles = vehicles;
        data.m_raceRules.collision = false;
        vehicles->m_minPosition = {-2000.0f, -100.0f, -2000.0f};
        vehicles->m_maxPosition = {2000.0f, 100.0f, 2000.0f};

        VehicleConfig config = DefaultVehicleConfig();
        config.collision.size = {config.bodySize.x, config.bodySize.y, config.bodySize.z};
        config.collision.offset = {0.0f, config.bodySize.y * 0.5f, 0.0f};
        for (u32 i = 0; i < kVehicles; ++i) {
            GameVehicle& v = *vehicles->Find(vehicles->CreateVehicle(scope));
            v.m_vehicleConfig = config;
            v.m_configLoaded = true;
        }
        const UpgradeTargetSystems targets{vehicles, &tables->energy, &tables->kers, &tables->booster};
        vehicles->InstantiateScene(scope, data, targets, *scene, group, *road, *players);
        std::vector<VehicleForce> forces;
        std::vector<VehicleTeleport> starts;
        for (GameVehicleSystem::Iterator it = vehicles->begin(); it != vehicles->end(); ++it) {
            // A grid 5 m apart, just above the ground.
            const u32 i = it.Index();
            vehicles->SetVehicleActive(it.GetId(), true, true);
            VehicleTeleport& start = starts.emplace_back();
            start.vehicle = it.GetId();
            start.transform = Mat4Translation(TVec3<float>{5.0f * float(i % 20), 0.8f, 5.0f * float(i / 20)});
            forces.push_back({it.GetId(), {0, 0, 100, 0}, {}, VehicleForce::Force});
            forces.push_back({it.GetId(), {0, -50, 0, 0}, {0, 0, 1.5f, 0}, VehicleForce::AeroForce});
            forces.push_back({it.GetId(), {1, 0, 0, 0}, {}, VehicleForce::Impulse});
        }
        vehicles->PlaceVehicles(ArrayView<const VehicleTeleport>(starts.data(), u32(starts.size())));
        Track track;
        track.m_materialSectorKeys.insert(road, SectorMaterialKey{1, 2});
        // Settled on their wheels, so the read-back copies real contacts.
        for (int i = 0; i < 60; ++i) {
            UpdatePhysics(*scene, frame.scope, 0.0f, {}, false, 1);
            frame.scope.Unwind();
        }

        LuaState lua(nullptr, nullptr);
        const ArrayView<const VehicleForce> requests(forces.data(), u32(forces.size()));
        for (auto _ : state) {
            vehicles->PreTick(float(kGlueTick));
            vehicles->AddForces(float(kGlueTick), requests);
            vehicles->OnSimOverride(float(kGlueTick), &track.m_materialSectorKeys);
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kVehicles);
        state.counters["ns_per_vehicle"] = benchmark::Counter(
            double(kVehicles) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        state.counters["contacts"] = double(vehicles->Find(GameVehicleId(1))->m_physicsResult.contacts.Size());
        for (GameVehicle& v : *vehicles) v.ReleaseComponents(data, lua);
        scope.Unwind();
    }
    g_wheelRayFilterFlags = savedFilter;
    g_vdWorld = savedWorld;
}
BENCHMARK(VehicleGlueFullField)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
}  // namespace tavik
