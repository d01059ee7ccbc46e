// Twenty default cars on a ground plane through the scene's vehicle system
// at the game's tick (300 Hz, 10 sub-steps): drain, impulses, the rigid-body
// step, state transfer, wheel rays, contacts and the model job, on a main
// pool as the game runs it. Timed in wall time; counters: simulated seconds
// per wall second, the cores the process was given and the workers
// (TAVIK_BENCH_SERIAL_CARS=1: each tick's car steps on one of them).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../bench_scope.h"
#include "../bench_smoke.h"
#include "core/os/os_thread.h"
#include "road_scene.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/alloc/stack.h"
#include "tavik/phys/physx_actor.h"
#include "tavik/phys/vehicle_system.h"
#include "thread/task_support.h"
#include "vehicle/vd_vehicle.h"
#include "vehicle/model/vd_world.h"
#include "vehicle/vehicle_surface.h"

namespace tavik {
namespace {

constexpr double kSystemTick = 1.0 / 300.0;
constexpr int kCars = 20;

// A scope over a heap block.
using bench::BenchScope;

void TwentyCars(benchmark::State& state) {
    const VdWorldFrame savedWorld = g_vdWorld;
    BenchScope world(64u << 20), frame(8u << 20);
    Scope& scope = world.scope;
    const bench::RoadScene ground = bench::NewRoadScene(scope, kSystemTick);
    PhysXScene* scene = ground.scene;
    PhysicsMaterial* road = ground.road;

    // Chassis as the game builds them: the body box and a sphere per wheel.
    const VehicleConfig c = DefaultVehicleConfig();
    PhysicsBox box;
    for (u32 i = 0; i < 3; ++i) box.halfExtents[i] = c.bodySize[i] * 0.5f;
    box.localPose.position[1] = c.bodySize.y * 0.5f;
    PhysicsSphere spheres[4];
    MovablePhysicsShapeGroup group;
    group.shapes.push_back(&box);
    for (u32 i = 0; i < 4; ++i) {
        const AxleConfig& a = c.axles[i / 2];
        spheres[i].radius = std::fmin(a.tyreWidth * 0.5f, (1.0f - a.tyreProfile) * a.tyreRadius);
        for (u32 k = 0; k < 3; ++k) spheres[i].localPose.position[k] = c.wheelTopPositions[i][k];
        group.shapes.push_back(&spheres[i]);
    }
    std::vector<VdVehicle*> cars;
    for (int i = 0; i < kCars; ++i) {
        // Side by side, 4 m apart.
        const Mat4 pose = Mat4Translation(TVec3<float>{4.0f * float(i), 0.8f, 0.0f});
        auto* chassis =
            scope.New<PhysXDynamicActor>(*scene, group, *road, pose, c.bodyMass, nullptr, nullptr, nullptr, nullptr);
        chassis->SetEnabled(true);
        cars.push_back(VdVehicle::Create(scope, *scene, chassis));
    }

    double time = 0.0;
    auto preTick = [&](double, float) {
        // Full throttle and a slow weave: every tyre works on its curve.
        const float steer = 0.2f * std::sin(0.5f * float(time));
        for (VdVehicle* v : cars)
            v->SetInputs(float(kSystemTick), steer, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, false, false, false,
                         true);
    };
    PhysicsStepCallbacks callbacks;
    callbacks.onPreTick = preTick;
    auto tick = [&] {
        UpdatePhysics(*scene, frame.scope, 0.0f, callbacks, false, 1);
        frame.scope.Unwind();
        time += kSystemTick;
    };
    // Settled on their wheels before the clock starts.
    for (int i = 0; i < 300; ++i) tick();

    u64 ticks = 0;
    for (auto _ : state) {
        tick();
        ++ticks;
    }
    state.SetItemsProcessed(static_cast<int64_t>(ticks) * kCars);
    state.counters["simulated_s_per_wall_s"] =
        benchmark::Counter(double(ticks) * kSystemTick, benchmark::Counter::kIsRate);
    state.counters["km/h"] = cars[0]->speed;
    scope.Unwind();
    g_vdWorld = savedWorld;
}

// On a main pool of as many workers as the game takes on the cores the
// process was given (1 to 4): the model job and the rays' and cars'
// helpers run on the others.
void VehicleSystemTwentyCars(benchmark::State& state) {
    const s32 workers = s32(std::clamp(os::ProcessorCount(), 1u, 4u));
    g_vehicleCarHelpers = std::getenv("TAVIK_BENCH_SERIAL_CARS") ? 0 : 1;
    test::RunOnEveryWorker(workers, [&](internal::ThreadId& t) {
        if (t.index == 0) TwentyCars(state);
    });
    state.counters["cores"] = double(os::ProcessorCount());
    state.counters["main_workers"] = double(workers);
    state.counters["car_helpers"] = double(int(g_vehicleCarHelpers));
    g_vehicleCarHelpers = 1;
}
BENCHMARK(VehicleSystemTwentyCars)->Unit(benchmark::kMicrosecond)->MinTime(bench::MinTimeOr(3.0))->UseRealTime();

}  // namespace
}  // namespace tavik
