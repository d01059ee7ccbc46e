#pragma once
// Wind: vehicles near a wind source are pushed along the world's +z axis
// with a gusting strength and paid a little energy for it. Each tick turns
// the distance to the nearest source into an impulse and an energy request;
// the pre-tick applies both.
#include "vehicle/vehicle_physics.h"
#include "gameplay/component_ids.h"
#include "gameplay/frame_time_sample.h"
#include "gameplay/table.h"
#include "gameplay/table_replication.h"
#include "tavik/core/array.h"
#include "tavik/core/bind.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/ptr.h"
#include "tavik/core/replication/bitstream.h"
#include "gameplay/generated_writer.h"

namespace tavik {

class GameVehicleSystem;
class PhysicsDynamicActor;
class Scope;
struct EnergyRequest;
struct VehicleData;

struct WindComponent {
    GameVehicleId vehicle;
    EnergyComponentId energyComponent;
};

class WindSystem : public Table<WindComponent, WindComponentId, WindSystem> {
public:
    static constexpr float kReach = 300.0f;         // a source acts within this distance
    static constexpr float kFalloff = 0.01f;        // per unit: full strength within 200
    static constexpr float kFarAway = 9000.0f;      // the distance before any source is seen
    static constexpr float kEnergyFactor = 0.00014999999f;
    static constexpr float kGustFast = 10.0f;       // x sin(3 t), only its positive half
    static constexpr float kGustSlow = 2.5f;        // x sin(t)
    static constexpr float kGustBase = 7.5f;

    struct Impulse {
        Ptr<PhysicsDynamicActor> actor;
        TVec4<float> impulse;
    };
    // A vehicle without a physics actor asks for its energy but gets no
    // impulse, so impulses may be fewer than requests.
    struct PreTickResult {
        ArrayView<EnergyRequest> requests;
        ArrayView<Impulse> impulses;
    };

    // vehicles may be null only where no scene exists: then no tick acts.
    WindSystem(Scope& scope, u32 capacity, const GameVehicleSystem* vehicles = nullptr);

    // Both views live in scope.
    PreTickResult PreTick(Scope& scope, const FrameTimeSample& time);
    // Each row's strongest wind so far into records[vehicle - 1].
    void ExportVisualData(ArrayView<VehicleData> records) const;

    // Per slot, the strongest wind factor (0 to 1) its vehicle has met; never
    // lowered, kept for the next vehicle of the slot.
    ArrayView<float> windStrength;
    const GameVehicleSystem* m_vehicleSystem;
    // Wind source positions (x, y, z). Nothing in the game registers any.
    ArrayView<const TVec4<float>> m_windSources;
};

// A streamed row must name a vehicle.
template <>
struct TableRowCheck<WindSystem> {
    static bool Check(BitStreamBase&, WindSystem& system);
};

}  // namespace tavik

tqREFLECT(tavik::WindComponent, "struct tavik::WindComponent", tqFIELD(vehicle, ::tavik::bind::DataFormatRaw(16)),
          tqFIELD(energyComponent, ::tavik::bind::DataFormatRaw(16)),
          ::tavik::bind::SerializeCustom<&::tavik::bind::TSerializeObject<::tavik::WindComponent>>(), ::tavik::bind::RefuseDefault());
tqREFLECT(tavik::WindSystem, "class tavik::WindSystem", ::tavik::bind::NotConstructible());
