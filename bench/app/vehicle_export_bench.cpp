// The vehicle table's frame output over a full field of 320 instantiated,
// visible vehicles with printing trails, settled on a ground plane: every
// slot's record (its configuration published once, its wings in the frame
// scope), the dissolve visuals and one trail sample per wheel, then the frame
// scope unwound as the next frame does. Counters: microseconds per frame and
// heap blocks per frame (none expected once warm).
#include <benchmark/benchmark.h>

#include <chrono>

#include "../bench_scope.h"
#include "../heap_blocks.h"
#include "gameplay/frame_time_sample.h"
#include "vehicle/model/vd_world.h"
#include "vehicle/vehicle_export.h"
#include "vehicle/vehicle_surface.h"
#include "vehicle_field.h"

namespace tavik {
namespace {

constexpr double kExportTick = 1.0 / 300.0;
constexpr u32 kExportVehicles = 320;
constexpr u32 kExportWings = 2;

using bench::BenchScope;

void VehicleExportFullField(benchmark::State& state) {
    const VdWorldFrame savedWorld = g_vdWorld;
    const int savedFilter = g_wheelRayFilterFlags;
    {
        BenchScope world(256u << 20), frame(32u << 20);
        Scope& scope = world.scope;
        const bench::RoadScene ground = bench::NewRoadScene(scope, kExportTick);
        // Races print trails.
        const bench::VehicleField field = bench::NewVehicleField(scope, ground, kExportVehicles, GameRules::FreeForAll);
        GameVehicleSystem* vehicles = field.vehicles;
        for (GameVehicle& v : *vehicles) {
            // A configuration as the scripts leave it: names and a few models.
            CarConfig& c = v.m_carConfig;
            c.trails = 1;
            c.make = "Korvo Motors";
            c.model = "Interceptor Mk II";
            c.name = "interceptor_mk2_team_blue";
            c.loadout = "default_loadout";
            c.physics = "interceptor_physics";
            c.bodyAssets.push_back({CarConfig::Exterior, AssetName()});
            c.bodyAssets.push_back({CarConfig::Interior, AssetName()});
            c.cornerAssets.push_back({CarConfig::Tyre, AssetName()});
        }
        for (GameVehicleSystem::Iterator it = vehicles->begin(); it != vehicles->end(); ++it) {
            // A grid 5 m apart, just above the ground.
            const u32 i = it.Index();
            vehicles->SpawnVehicle(it.GetId(),
                                   Mat4Translation(TVec3<float>{5.0f * float(i % 20), 0.8f, 5.0f * float(i / 20)}));
            for (u32 w = 0; w < kExportWings; ++w)
                it->m_wings.push_back(VehicleWing{it.GetId(), {}, 1.0f, {}, 0.5f, {}});
        }
        for (int i = 0; i < 60; ++i) {
            UpdatePhysics(*ground.scene, frame.scope, 0.0f, {}, false, 1);
            frame.scope.Unwind();
        }

        TVec4<float> colours[8];
        for (u32 k = 0; k < 8; ++k) colours[k] = {float(k) / 8.0f, 0.5f, 0.25f, 1.0f};
        FrameTimeSample time{2.0, 1.0f / 60.0f};
        u32 trails = 0;
        auto frameOnce = [&] {
            frame.scope.Unwind();
            time.time += time.dt;
            const VehicleVisuals* v =
                vehicles->PostUpdate(frame.scope, time, *field.data, colours, &field.tables->reset, true);
            trails = v->trails.Size();
        };
        // Warm: the trails' first samples, the scope's first blocks.
        for (u32 i = 0; i < 10; ++i) frameOnce();
        bench::HeapBlockCount counting;
        constexpr u32 kCounted = 20;
        for (u32 i = 0; i < kCounted; ++i) frameOnce();
        const double heapBlocks = double(counting.Stop()) / kCounted;

        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state) frameOnce();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double frames = double(state.iterations());
        state.counters["us/frame"] = frames ? seconds * 1e6 / frames : 0;
        state.counters["heap allocs/frame"] = heapBlocks;
        state.counters["trails"] = double(trails);

        frame.scope.Unwind();
        field.Release();
        scope.Unwind();
    }
    g_wheelRayFilterFlags = savedFilter;
    g_vdWorld = savedWorld;
}
BENCHMARK(VehicleExportFullField)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace tavik
