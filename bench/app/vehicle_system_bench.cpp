// Twenty default cars on a ground plane through the scene's vehicle system
// at the game's tick (300 Hz, 10 sub-steps): drain, impulses, the rigid-body
// step, state transfer, wheel rays, contacts and the model job, one serial
// model job per tick. Timed in wall time; counters: simulated seconds per
// wall second and the machine's core count.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../bench_scope.h"
#include "road_scene.h"
#include "vehicle/vd_vehicle.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/alloc/stack.h"
#include "tavik/phys/physx_actor.h"
#include "vehicle/model/vd_world.h"
#include "vehicle/vehicle_surface.h"

namespace tavik {
namespace {

constexpr double kSystemTick = 1.0 / 300.0;
constexpr int kCars = 20;

// A scope over a heap block.
using bench::BenchScope;

void VehicleSystemTwentyCars(benchmark::State& state) {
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
    state.counters["cores"] = double(std::thread::hardware_concurrency());
    state.counters["km/h"] = cars[0]->speed;
    scope.Unwind();
    g_vdWorld = savedWorld;
}
BENCHMARK(VehicleSystemTwentyCars)->Unit(benchmark::kMicrosecond)->MinTime(3.0)->UseRealTime();

}  // namespace
}  // namespace tavik
