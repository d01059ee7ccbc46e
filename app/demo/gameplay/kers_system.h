#pragma once
// Energy recovered while the vehicle skids and brakes: per-wheel skid and
// tyre heat from the tick's wheel contacts, and at most one energy request
// per vehicle and tick, which the pre-tick applies before any other energy.
#include "vehicle/vehicle_physics.h"
#include "gameplay/component_ids.h"
#include "gameplay/frame_time_sample.h"
#include "gameplay/table.h"
#include "tavik/core/array.h"
#include "tavik/core/bind.h"
#include "gameplay/generated_writer.h"

namespace tavik {

class GameVehicleSystem;
class Scope;
struct EnergyRequest;
struct VehicleData;

struct KersComponent {
    static constexpr u32 kWheels = 4;
    static constexpr float kMaxHeat = 20.0f;
    EnergyComponentId energyComponent;
    GameVehicleId vehicle;
    float wheelSkid[kWheels] = {};  // as of the last tick that reported the wheel
    float tyre_heat[kWheels] = {};  // 0..kMaxHeat
    float brakingGenerationRate = 0.0f;  // per unit of the braking amount
    float skidGeneration = 0.0f;         // per second; also the heating rate
    float minSkidApplied = 0.0f;         // skid sum per second before skidding pays
    float kersPartFactor = 0.0f;         // 1 when the Kers body part is fitted
};

class KersSystem : public Table<KersComponent, KersComponentId, KersSystem> {
public:
    KersSystem(Scope& scope, u32 capacity) : Table(scope, capacity) {}

    // Per tick; the requests live in scope.
    ArrayView<EnergyRequest> PreTick(Scope& scope, const FrameTimeSample& time, const GameVehicleSystem& vehicles);
    // Heat and skid of wheels 2 and 3 into records[vehicle - 1].
    void ExportVisualData(ArrayView<VehicleData> records) const;
};

}  // namespace tavik

tqREFLECT(tavik::KersComponent, "struct tavik::KersComponent",
          tqFIELD(energyComponent, ::tavik::bind::DataFormatRaw(16)),
          tqFIELD(vehicle, ::tavik::bind::DataFormatRaw(16)),
          tqFIELD(tyre_heat, ::tavik::bind::DataFormatFraction(0.0f, 20.0f, 9)),
          tqFIELD(brakingGenerationRate, ::tavik::bind::DataFormatFraction(0.00000002f, 0.0000004f, 9)),
          tqFIELD(skidGeneration, ::tavik::bind::DataFormatFraction(0.05f, 0.3f, 9)),
          tqFIELD(minSkidApplied, ::tavik::bind::DataFormatFraction(0.5f, 10.0f, 9)), ::tavik::bind::RefuseDefault(),
          ::tavik::bind::SerializeCustom<&::tavik::bind::TSerializeObject<::tavik::KersComponent>>());
tqREFLECT(tavik::KersSystem, "class tavik::KersSystem", ::tavik::bind::NotConstructible());
