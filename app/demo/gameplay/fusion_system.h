#pragma once
// The plasma-powered push. Held input with enough plasma ignites the fusion;
// after the ignition delay it burns plasma every tick and pushes the vehicle
// along its forward axis. A vehicle with a linked track ability fires that
// ability instead, at its price. The system only computes: the pre-tick
// plays the sounds, fires the abilities, pays the plasma and scales the
// pushes by what was paid.
#include "vehicle/vehicle_physics.h"
#include "gameplay/boost_params.h"
#include "gameplay/component_ids.h"
#include "gameplay/frame_time_sample.h"
#include "gameplay/table.h"
#include "gameplay/track_ability_system.h"
#include "tavik/core/array.h"
#include "tavik/core/bind.h"
#include "tavik/rde/basic_string.h"
#include "gameplay/generated_writer.h"

namespace tavik {

class GameVehicleSystem;
class LuaState;
class LuaTableReference;
class PlasmaSystem;
class Scope;
class TrackAbilitySystem;
struct PlasmaRequest;
struct UserInputs;
struct VehicleData;

struct FusionComponent {
    static constexpr float kMaxFusionTime = 4.0f;
    // Plasma at or below this cannot keep a fusion burning.
    static constexpr float kMinPlasma = 0.01f;
    s32 controllerId = 0;  // the player's entry in the frame's user inputs
    PlasmaComponentId plasmaComponent;  // 0 disables fusion
    bool isFusionOn = false;
    float ignitionTimer = 0.0f;  // seconds before an ignited fusion burns
    float fusionTime = 0.0f;     // seconds held, at most kMaxFusionTime
    bool fusionInput = false;
    bool prevFusionInput = false;  // fusionInput at the end of the previous tick
    GameVehicleId vehicle;
    rde::string fusionName;  // the car configuration's booster
    TrackAbilityComponentId trackAbility;  // linked ability, rewritten every frame
    float abilityCost = 0.0f;  // the linked ability's plasma price, cached
    // This frame's parameters, copied out of the script.
    FusionParams params;
    bool hasParams = false;
};
// Rows a stream enables are zero-built with their strings and vectors made empty.
template <>
inline constexpr TableRowMend kTableZeroRowMend<FusionComponent> =
    &MendZeroRow<FusionComponent, &FusionComponent::fusionName>;

struct FusionResults;

class FusionSystem : public Table<FusionComponent, FusionComponentId, FusionSystem> {
public:
    struct Ignition {
        GameVehicleId vehicle;
    };
    static constexpr const char* kIgnitionSuccess = "fusionIgnitionSuccess";
    static constexpr const char* kIgnitionFail = "fusionIgnitionFail";
    static constexpr const char* kShutdown = "fusionShutdown";
    static constexpr const char* kTurnOff = "fusionTurnOff";

    FusionSystem(Scope& scope, u32 capacity) : Table(scope, capacity) {}

    // Per frame: each row's input, and its parameters from the "physics"
    // table's "GetFusionParamsPtr".
    void PreUpdate(LuaState& lua, const LuaTableReference& physics, const UserInputs& inputs);
    // Per tick; every list lives in scope. Reads the plasma rows as they
    // stand before this tick's requests; abilities may be null.
    FusionResults PreTick(Scope& scope, const FrameTimeSample& time, const GameVehicleSystem& vehicles,
                          const PlasmaSystem& plasma, const TrackAbilitySystem* abilities);
    // records[vehicle - 1]: isFusionOn and fusionTime.
    void ExportVisualData(ArrayView<VehicleData> records) const;
};

struct FusionResults {
    // A fusion sound of one vehicle.
    struct Audio {
        GameVehicleId vehicle;
        const char* event = nullptr;
    };
    ArrayView<PlasmaRequest> plasma;  // and the push it pays for at the same index
    ArrayView<VehicleForce> forces;
    ArrayView<FusionSystem::Ignition> ignitions;
    ArrayView<TrackAbilityActivation> activations;
    ArrayView<Audio> audio;
};

}  // namespace tavik

tqREFLECT(tavik::FusionComponent, "struct tavik::FusionComponent",
          tqFIELD(controllerId, ::tavik::bind::DataFormatRaw(32)),
          tqFIELD(plasmaComponent, ::tavik::bind::DataFormatRaw(16)),
          tqFIELD(isFusionOn, ::tavik::bind::DataFormatRaw(1)),
          tqFIELD(ignitionTimer, ::tavik::bind::DataFormatFraction(0.0f, 4.0f, 9)),
          tqFIELD(fusionTime, ::tavik::bind::DataFormatFraction(0.0f, 4.0f, 9)),
          tqFIELD(fusionInput, ::tavik::bind::DataFormatRaw(1)),
          tqFIELD(prevFusionInput, ::tavik::bind::DataFormatRaw(1)),
          tqFIELD(vehicle, ::tavik::bind::DataFormatRaw(16)), ::tavik::bind::RefuseDefault(),
          ::tavik::bind::SerializeCustom<&::tavik::bind::TSerializeObject<::tavik::FusionComponent>>());
tqREFLECT(tavik::FusionSystem, "class tavik::FusionSystem", ::tavik::bind::NotConstructible());
