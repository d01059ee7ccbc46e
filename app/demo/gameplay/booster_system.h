#pragma once
// The energy-powered boost: while the input is held and the store lasts,
// each tick asks the energy system for its burn and pushes the vehicle along
// its forward axis. The system only computes; the pre-tick pays the requests
// and scales each push by the share that was paid.
#include "vehicle/vehicle_physics.h"
#include "gameplay/boost_params.h"
#include "gameplay/component_ids.h"
#include "gameplay/frame_time_sample.h"
#include "gameplay/table.h"
#include "tavik/core/array.h"
#include "tavik/core/bind.h"
#include "tavik/rde/basic_string.h"
#include "gameplay/generated_writer.h"

namespace tavik {

class EnergySystem;
class FusionSystem;
class GameVehicleSystem;
class LuaState;
class LuaTableReference;
class Scope;
struct EnergyRequest;
struct UserInputs;
struct VehicleData;

struct BoosterComponent {
    s32 controllerId = 0;  // the player's entry in the frame's user inputs
    EnergyComponentId energyComponent;  // 0 disables the booster
    FusionComponentId fusionComponent;
    bool isBoosting = false;
    bool boostInput = false;
    float boostMultplier = 0.0f;   // strength, from the boost upgrade level
    float burnMultplier = 0.0f;    // burn, from the boost upgrade level
    float boostPartFactor = 0.0f;  // 1 when the Boost body part is fitted
    GameVehicleId vehicle;
    rde::string boostName;  // the car configuration's booster
    // This frame's parameters, copied out of the script: the script's object
    // may be collected before the ticks read it.
    BoostParams params;
    bool hasParams = false;
};
// Rows a stream enables are zero-built with their strings and vectors made empty.
template <>
inline constexpr TableRowMend kTableZeroRowMend<BoosterComponent> =
    &MendZeroRow<BoosterComponent, &BoosterComponent::boostName>;

// The two lists at equal indices: a burn and the push it pays for.
struct BoosterResults {
    ArrayView<EnergyRequest> energy;
    ArrayView<VehicleForce> forces;
};

class BoosterSystem : public Table<BoosterComponent, BoosterComponentId, BoosterSystem> {
public:
    BoosterSystem(Scope& scope, u32 capacity) : Table(scope, capacity) {}

    // Per frame: each row's input, and its parameters from the "physics"
    // table's "GetBoostParamsPtr" (none when the script gives none).
    void PreUpdate(LuaState& lua, const LuaTableReference& physics, const UserInputs& inputs);
    // Per tick; the lists live in scope. Reads the energy and fusion rows
    // as they stand before this tick's requests; fusion may be null.
    BoosterResults PreTick(Scope& scope, const FrameTimeSample& time, const GameVehicleSystem& vehicles,
                           const EnergySystem& energy, const FusionSystem* fusion);
    // records[vehicle - 1].isBoosting.
    void ExportVisualData(ArrayView<VehicleData> records) const;
};

// The script's parameters for a booster name, copied; false, with out
// untouched, when the script has none. Used by the fusion alike.
bool ScriptGetBoostParams(LuaState& lua, const LuaTableReference& physics, const char* name, BoostParams& out);
bool ScriptGetFusionParams(LuaState& lua, const LuaTableReference& physics, const char* name, FusionParams& out);

}  // namespace tavik

tqREFLECT(tavik::BoosterComponent, "struct tavik::BoosterComponent",
          tqFIELD(controllerId, ::tavik::bind::DataFormatRaw(32)),
          tqFIELD(energyComponent, ::tavik::bind::DataFormatRaw(16)),
          tqFIELD(fusionComponent, ::tavik::bind::DataFormatRaw(16)),
          tqFIELD(isBoosting, ::tavik::bind::DataFormatRaw(1)), tqFIELD(boostInput, ::tavik::bind::DataFormatRaw(1)),
          tqFIELD(boostMultplier, ::tavik::bind::DataFormatFraction(0.0f, 4.0f, 9)),
          tqFIELD(burnMultplier, ::tavik::bind::DataFormatFraction(0.0f, 4.0f, 9)),
          tqFIELD(vehicle, ::tavik::bind::DataFormatRaw(16)), ::tavik::bind::RefuseDefault(),
          ::tavik::bind::SerializeCustom<&::tavik::bind::TSerializeObject<::tavik::BoosterComponent>>());
tqREFLECT(tavik::BoosterSystem, "class tavik::BoosterSystem", ::tavik::bind::NotConstructible());
