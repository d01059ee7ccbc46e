// The render models of 20 loaded synthetic cars on the Direct3D 11
// stand-in: each frame every car's scene update (streaming check, rig,
// visibility, pivots with two wing records, wheels, hubs, steering wheels,
// lamps) as the render task runs it. Half the cars blink an indicator, so
// their lamp state changes twice a second. Counters: microseconds per car
// per frame, and engine heap blocks per frame once the first frames are
// done (none expected).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "../headless_gpu.h"
#include "../heap_blocks.h"
#include "app/vehicle/vehicle_model_rig.h"

namespace tavik {
namespace {

constexpr u32 kModelBenchCars = 20;
const VehicleWing kBenchWings[2] = {{{}, {}, 1.0f, {0, 1, 0}, 1.0f, {0, 0, 1}}, {{}, {}, 1.0f, {0, 1, 0}, 1.0f, {0, 0, 1}}};

void VehicleModelUpdateScene(benchmark::State& state) {
    bench::HeadlessGpu gpu("vehicle model bench");
    if (!gpu.device) {
        state.SkipWithError("no device");
        return;
    }
    {
        test::VehicleModelRig rig(gpu.scope);
        std::string error = rig.Start(*gpu.device);
        const test::SyntheticCar car = test::DefaultSyntheticCar();
        if (error.empty()) error = rig.AddModels(car);
        std::vector<GameVehicleModel*> models;
        std::vector<VehicleData> records(kModelBenchCars);
        for (u32 i = 0; i < kModelBenchCars && error.empty(); ++i) {
            models.push_back(&rig.NewCar());
            VehicleData& v = records[i];
            v = test::ShownVehicleData();
            v.bodyTransform = Mat4Translation(TVec3<float>{5.0f * float(i), 0.0f, 0.0f});
            v.engineRpm = 3000.0f;
            v.indicator = i % 2 ? 1 : 0;
            v.maxSteeringAngle = 0.5f;
            v.steeringWheelRange = 6.0f;
            v.wings = ArrayView<const VehicleWing>(kBenchWings, 2);
            if (!rig.Load(*models.back(), v, car.config)) error = "a car never loaded";
        }
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }

        double time = 0.0;
        const float dt = 1.0f / 60.0f;
        auto frame = [&] {
            time += dt;
            for (u32 i = 0; i < kModelBenchCars; ++i) {
                VehicleData& v = records[i];
                v.steeringAngle = 0.4f * float(std::sin(time + i));
                v.brake = std::fmod(time, 2.0) < 0.5 ? 1.0f : 0.0f;
                rig.Update(*models[i], v, car.config, time, dt);
            }
        };
        // Warm: the materials' first edits, the dissolve-free path settled.
        bench::MeasureFrames(state, frame, "us/car/frame", kModelBenchCars);
        rig.Shutdown();
    }
}
BENCHMARK(VehicleModelUpdateScene)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace tavik
