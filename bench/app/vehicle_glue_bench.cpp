// The vehicle table's per-tick glue over a full field of 320 instantiated
// vehicles standing on a ground plane: the per-tick reset, three force
// requests per vehicle and the read-back after the step (transform,
// velocities, wheel contacts, surface bits, car state, packing). The physics
// step itself is not timed. Counter: nanoseconds per vehicle per tick.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "../bench_scope.h"
#include "../bench_smoke.h"
#include "vehicle_field.h"
#include "app/vehicle/component_tables_fixture.h"
#include "vehicle/vd_vehicle.h"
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

        const bench::VehicleField field = bench::NewVehicleField(scope, ground, kVehicles);
        GameVehicleSystem* vehicles = field.vehicles;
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
        field.Release();
        scope.Unwind();
    }
    g_wheelRayFilterFlags = savedFilter;
    g_vdWorld = savedWorld;
}
BENCHMARK(VehicleGlueFullField)->Unit(benchmark::kMicrosecond)->MinTime(bench::MinTimeOr(1.0));

}  // namespace
}  // namespace tavik
