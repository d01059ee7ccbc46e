// One car of the default configuration at the game's tick (300 Hz, 10
// sub-steps): the whole per-tick exchange with the vehicle model, that is
// the wheels' rays against a plane, the model's step and the body state
// handed back. Parked (every tyre in its sticking patch) and driving
// (throttle and a weaving steer, tyres on the full curve), in the full and
// the simple wheel model. Time per tick; items per second = car-ticks per
// second on one core.
#include <benchmark/benchmark.h>

#include <cmath>

#include "app/vehicle/configured_car.h"

namespace tavik {
namespace {

constexpr float kTick = 1.0f / 300.0f;

void CarTick(benchmark::State& state) {
    const bool simple = state.range(0) != 0;
    const bool driving = state.range(1) != 0;
    CarManager manager;
    const float right[3] = {1, 0, 0}, forward[3] = {0, 0, 1}, up[3] = {0, 1, 0};
    manager.SetAxes(right, forward, up);
    const float gravity[3] = {0.0f, -9.8f, 0.0f};
    manager.SetGravity(gravity);
    VdMat4 pose;
    pose.SetRow(3, {0.0f, 0.8f, 0.0f});
    PhysCar* car = test::AddConfiguredCar(&manager, DefaultVehicleConfig(), simple, pose);
    car->SetSubsteps(10);
    test::PlaneRig rig(&manager, car, {0.0f, 1.0f, 0.0f}, 0.0f);
    // Settled on its springs before the clock starts.
    for (int i = 0; i < 600; ++i) {
        car->SetHandbrake(1.0f);
        rig.Tick(kTick);
    }
    u64 tick = 0;
    for (auto _ : state) {
        const float t = static_cast<float>(tick++ % 3000) * kTick;
        car->SetThrottle(driving ? 1.0f : 0.0f);
        car->SetHandbrake(driving ? 0.0f : 1.0f);
        car->SetSteering(driving ? 0.008f * std::sin(3.1415927f * t) : 0.0f, 0.0f, 0.0f);
        rig.Tick(kTick);
        VdVec3 linear, angular;
        car->GetStepImpulse(&linear, &angular);
        benchmark::DoNotOptimize(linear);
        benchmark::DoNotOptimize(angular);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["km/h"] = car->GetSpeedKmh();
    manager.RemoveCar(car);
    car->Release();
}
BENCHMARK(CarTick)->ArgNames({"simple", "driving"})->ArgsProduct({{0, 1}, {0, 1}});

}  // namespace
}  // namespace tavik
