#pragma once
// Vehicle upgrades: four loadout slots per vehicle. Engine, wheels, capacitor
// and boost slots rise level by level (0 to 3) and write each level's values
// into the vehicle's other rows; track-ability slots are bought and fired
// instead. Prices and multipliers come from the script table
// "vehicleupgrades". The system also puts three upgrade models on every
// vehicle, whose stage nodes show the levels.
#include "gameplay/ability_config.h"
#include "gameplay/component_ids.h"
#include "gameplay/table.h"
#include "gameplay/table_replication.h"
#include "gameplay/track_ability_system.h"
// The slot type's record.
#include "gameplay/gameplay_hooks.h"
#include "tavik/core/array.h"
#include "tavik/core/bind.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"
#include "gameplay/generated_writer.h"

namespace tavik {

class AssetScope;
class BoosterSystem;
class EnergySystem;
class GameVehicleSystem;
class KersSystem;
class LuaState;
class LuaTableReference;
class ModelFactory;
class Scope;
class TrackAbilitySystem;
class UpgradeEffectMaterials;
class UpgradeViewFactory;
struct EnergyRequest;
struct Loadout;
struct UpgradesComponent;
struct VehicleData;
namespace gx {
class GpuContext;
class GpuDevice;
class ModelAsset;
class ModelGroup;
class ModelList;
class StateGroup;
class StateGroupWriter;
struct CB_Object;
struct MdlNode;
struct MdlSubmesh;
}  // namespace gx

// The rows an upgrades row acts on.
struct UpgradableComponents {
    GameVehicleId vehicle;
    EnergyComponentId energy;
    KersComponentId kers;
    BoosterComponentId booster;
    TrackAbilityComponentId trackAbility[4];
};

// One installed upgrade slot.
struct VehicleUpgrade {
    AbilityConfig::AbilityType type = AbilityConfig::None;
    u32 upgradeLevel = 0;  // 0 to 3; always 0 for a track ability
    float energyCostPercentage = 0.0f;  // a track ability's price, in hundredths of an energy unit
};

struct UpgradesComponent {
    static constexpr u32 SLOTS = 4;
    static constexpr u32 MaxUpgrade = 3;
    VehicleUpgrade installedUpgrades[SLOTS];
    UpgradableComponents links;
    // Model ids and node references in the vehicle scene; 0 = none.
    u32 tyreModel[2] = {};
    u32 tyreNode[2] = {};
    u32 tyreStageNode[2][3] = {};
    u32 boostModel = 0;
    u32 boostStageNode[3] = {};
    u32 boostEffectNode[4] = {};
    u32 capacitorModel = 0;
    u32 capacitorStageNode[4] = {};
    GameVehicleId vehicle;       // links.vehicle, kept beside it
    Loadout* loadout = nullptr;  // the loadout last installed

    // The loadout's first four slots, all at level 0.
    void SetLoadout(const Loadout& loadout);
};

// Script configuration records.
struct UpgradeCosts {
    float level1UpgradeCost = 0.0f;  // hundredths of an energy unit
    float level2UpgradeCost = 0.0f;
    float level3UpgradeCost = 0.0f;
};
struct TorqueMultipliers {
    float level0Torque = 0.0f;
    float level1Torque = 0.0f;
    float level2Torque = 0.0f;
    float level3Torque = 0.0f;
};
struct BoostMultipliers {
    float level0Boost = 0.0f;
    float level1Boost = 0.0f;
    float level2Boost = 0.0f;
    float level3Boost = 0.0f;
};
struct BurnMultipliers {
    float level0Burn = 0.0f;
    float level1Burn = 0.0f;
    float level2Burn = 0.0f;
    float level3Burn = 0.0f;
};
struct KersConfig {
    float level0SkidGenSpeed = 0.0f;
    float level1SkidGenSpeed = 0.0f;
    float level2SkidGenSpeed = 0.0f;
    float level3SkidGenSpeed = 0.0f;
    float minSkidApplied = 0.0f;
    float level0BrakingRate = 0.0f;
    float level1BrakingRate = 0.0f;
    float level2BrakingRate = 0.0f;
    float level3BrakingRate = 0.0f;
};

// A paid purchase to apply.
struct UpgradeRequest {
    UpgradesComponentId upgrades;
    u32 slot = 0;
};

// The systems an upgrade acts on, each may be absent.
struct UpgradeTargetSystems {
    GameVehicleSystem* vehicles = nullptr;
    EnergySystem* energy = nullptr;
    KersSystem* kers = nullptr;
    BoosterSystem* booster = nullptr;
};

// One enabled row as the HUD and the renderer see it.
struct UpgradesComponentVisual {
    GameVehicleId vehicle;
    u32 tyreModel[2] = {};
    u32 boostModel = 0;
    u32 capacitorModel = 0;
    u32 tyreNode[2] = {};
    u32 tyreStageNode[6] = {};
    u32 boostStageNode[3] = {};
    u32 boostEffectNode[4] = {};
    u32 capacitorStageNode[4] = {};
    u32 totalLevel = 0;
    s32 types[4] = {};
    u32 levels[4] = {};
    float costs[4] = {};     // the next purchase of each slot; 0 when none
    float progress[4] = {};  // stored energy over cost, in [0, 1]
    bool showOnVehicle = false;
};

struct UpgradesVisual {
    TVec4<float> fusionColour{};
    UpgradeEffectMaterials* materials = nullptr;
    ArrayView<UpgradesComponentVisual> components;
};

// What the scene update does to one vehicle's stage and effect nodes.
struct UpgradesNodeStates {
    bool tyreStage[6] = {};
    bool boostStage[3] = {};
    bool boostEffect[4] = {};
    bool capacitorStage[4] = {};
    bool tintEffect = false;  // boostEffectNode[3] takes `tint`
    TVec4<float> tint{};
};
UpgradesNodeStates UpgradesSceneNodeStates(const UpgradesComponentVisual& v, const VehicleData& d,
                                           const TVec4<float>& fusionColour);

class UpgradesSystem : public Table<UpgradesComponent, UpgradesComponentId, UpgradesSystem> {
public:
    static constexpr const char* kTyreModel = "vehicle_upgrade_tyre_02.dae.mdl";
    static constexpr const char* kBoostModel = "vehicle_upgrade_boost_01.dae.mdl";
    static constexpr const char* kCapacitorModel = "vehicle_upgrade_capacitor_01.dae.mdl";

    // views makes the effect materials; without it the effects keep the
    // models' own materials.
    UpgradesSystem(Scope& scope, u32 capacity, UpgradeViewFactory* views = nullptr);

    // A bare row.
    UpgradesComponentId Allocate() { return Table::Allocate(); }
    // A vehicle's row with empty slots and level 0 written into the linked
    // rows; 0 when full. The loadout is installed later (SetLoadout).
    UpgradesComponentId Allocate(Loadout* loadout, const UpgradeTargetSystems& targets,
                                 const UpgradableComponents& links);

    // The table "vehicleupgrades": flags, colours, multipliers and costs.
    void ReloadLua(LuaState& lua, const LuaTableReference& table);
    // The upgrade models; the tyres and capacitor only when shown.
    void Precache(ModelFactory& models, AssetScope& assets);
    // Every row's upgrade models into the vehicle scene's list.
    void InitializeGraphics(gx::ModelList& list);
    // userData: the row whose models the node belongs to.
    static u8 NodeInitializer(Scope& scope, const gx::ModelAsset* asset, const gx::MdlNode* node,
                              gx::StateGroupWriter* writer, gx::CB_Object* objectConstants, void* userData,
                              u32 nodeId);
    // userData: the system. The top boost effect is drawn with an effect
    // material, keyed by its node.
    static const gx::StateGroup* MeshInitializer(Scope& scope, gx::GpuDevice& device, const gx::ModelAsset* asset,
                                                 const gx::MdlNode* node, const gx::MdlSubmesh* submesh,
                                                 void* userData, u32 nodeId, bool rerun);

    // Each writes one level's values into the linked row; a level above 3 or
    // a missing row changes nothing.
    void SetEngineLevel(UpgradesComponent& c, u32 level, GameVehicleSystem* vehicles) const;
    void SetWheelLevel(UpgradesComponent& c, u32 level, KersSystem* kers) const;
    void SetCapacitorLevel(UpgradesComponent& c, u32 level, EnergySystem* energy) const;
    void SetBoostLevel(UpgradesComponent& c, u32 level, BoosterSystem* booster) const;
    // The slot's own level through its setter; a slot of another type, or
    // out of range, changes nothing.
    void OnChangedEngine(UpgradesComponent& c, u32 slot, GameVehicleSystem* vehicles) const;
    void OnChangedWheel(UpgradesComponent& c, u32 slot, KersSystem* kers) const;
    void OnChangedCapacitor(UpgradesComponent& c, u32 slot, EnergySystem* energy) const;
    void OnChangedBoost(UpgradesComponent& c, u32 slot, BoosterSystem* booster) const;

    // Every row's slots but track abilities to one level, remembered.
    void SetAllUpgradeLevels(u32 level, const UpgradeTargetSystems& targets);
    // Prices one purchase into out ({energy row, -price}); false when it
    // cannot be made. abilities may be null.
    bool RequestUpgrade(double now, UpgradesComponentId id, u32 slot, EnergyRequest& out,
                        const TrackAbilitySystem* abilities, bool wheelsDown, bool allowTrackAbility) const;
    // Paid purchases: levels raised (never past 3), track abilities turned
    // into activations, which live in scope.
    ArrayView<TrackAbilityActivation> ApplyUpgrades(Scope& scope, ArrayView<const UpgradeRequest> requests,
                                                    const UpgradeTargetSystems& targets);
    // The frame's record, in scope; energy may be null.
    UpgradesVisual* ExportVisualData(Scope& scope, const EnergySystem* energy) const;
    // Render task: places and shows the upgrade models of the exported rows.
    // vehicles[id - 1] is a vehicle's record.
    void UpdateScene(gx::GpuContext& context, gx::ModelGroup& group, const UpgradesVisual& visual,
                     ArrayView<const VehicleData> vehicles);

    // After a stream: the kept vehicle id follows the links.
    void PostDeserializeTable();

    TVec4<float> m_fusionColour{};
    UpgradeEffectMaterials* m_materials = nullptr;  // in the scope; null without views
    const gx::ModelAsset* m_tyreModel = nullptr;
    const gx::ModelAsset* m_boostModel = nullptr;
    const gx::ModelAsset* m_capacitorModel = nullptr;
    float m_upgradeCost[3] = {};  // energy units from level L to L + 1
    // Neutral until the script is read: rows made before that keep the
    // vehicle's own torque and boost.
    TorqueMultipliers m_torqueMultipliers{1.0f, 1.0f, 1.0f, 1.0f};
    BoostMultipliers m_boostMultipliers{1.0f, 1.0f, 1.0f, 1.0f};
    BurnMultipliers m_burnMultipliers{1.0f, 1.0f, 1.0f, 1.0f};
    KersConfig m_kersConfig;
    bool m_showOnVehicleUpgrades = true;
    u32 m_upgradeLevel = 0;  // the level last given to SetAllUpgradeLevels

private:
    // The price of the slot's next purchase; 0 when there is none.
    float NextCost(const VehicleUpgrade& u) const;
};

// A replicated row must name its vehicle and hold only known types and
// levels of at most 3.
template <>
struct TableRowCheck<UpgradesSystem> {
    static bool Check(BitStreamBase&, UpgradesSystem& system);
};

}  // namespace tavik

tqREFLECT(tavik::VehicleUpgrade, "struct tavik::VehicleUpgrade",
          tqFIELD(type, ::tavik::bind::DataFormatIntRange(0, 9, 32)),
          tqFIELD(upgradeLevel, ::tavik::bind::DataFormatIntRange(0, 3, 32)),
          tqFIELD(energyCostPercentage, ::tavik::bind::DataFormatFraction(0.0f, 400.0f, 12)),
          ::tavik::bind::SerializeCustom<&::tavik::bind::TSerializeObject<::tavik::VehicleUpgrade>>());
tqREFLECT(tavik::UpgradableComponents, "struct tavik::UpgradableComponents",
          tqFIELD(energy, ::tavik::bind::DataFormatRaw(16)), tqFIELD(booster, ::tavik::bind::DataFormatRaw(16)),
          tqFIELD(trackAbility, ::tavik::bind::DataFormatRaw(16)), tqFIELD(kers, ::tavik::bind::DataFormatRaw(16)),
          tqFIELD(vehicle, ::tavik::bind::DataFormatRaw(16)),
          ::tavik::bind::SerializeCustom<&::tavik::bind::TSerializeObject<::tavik::UpgradableComponents>>());
tqREFLECT(tavik::UpgradesComponent, "struct tavik::UpgradesComponent",
          tqFIELD(installedUpgrades, ::tavik::bind::DataFormatSubObject()),
          tqFIELD(links, ::tavik::bind::DataFormatSubObject()), ::tavik::bind::RefuseDefault(),
          ::tavik::bind::SerializeCustom<&::tavik::bind::TSerializeObject<::tavik::UpgradesComponent>>());
tqREFLECT(tavik::UpgradesSystem, "class tavik::UpgradesSystem", ::tavik::bind::NotConstructible());
tqREFLECT(tavik::UpgradeCosts, "struct tavik::UpgradeCosts", tqFIELD(level1UpgradeCost),
          tqFIELD(level2UpgradeCost), tqFIELD(level3UpgradeCost), tqNAMED_CONSTRUCTOR("Create", float, float, float),
          ::tavik::bind::LuaExposedWithTable());
tqREFLECT(tavik::TorqueMultipliers, "struct tavik::TorqueMultipliers", tqFIELD(level0Torque), tqFIELD(level1Torque),
          tqFIELD(level2Torque), tqFIELD(level3Torque), tqNAMED_CONSTRUCTOR("Create", float, float, float, float),
          ::tavik::bind::LuaExposedWithTable());
tqREFLECT(tavik::BoostMultipliers, "struct tavik::BoostMultipliers", tqFIELD(level0Boost), tqFIELD(level1Boost),
          tqFIELD(level2Boost), tqFIELD(level3Boost), tqNAMED_CONSTRUCTOR("Create", float, float, float, float),
          ::tavik::bind::LuaExposedWithTable());
tqREFLECT(tavik::BurnMultipliers, "struct tavik::BurnMultipliers", tqFIELD(level0Burn), tqFIELD(level1Burn),
          tqFIELD(level2Burn), tqFIELD(level3Burn), tqNAMED_CONSTRUCTOR("Create", float, float, float, float),
          ::tavik::bind::LuaExposedWithTable());
tqREFLECT(tavik::KersConfig, "struct tavik::KersConfig", tqFIELD(level0SkidGenSpeed), tqFIELD(level1SkidGenSpeed),
          tqFIELD(level2SkidGenSpeed), tqFIELD(level3SkidGenSpeed), tqFIELD(minSkidApplied),
          tqFIELD(level0BrakingRate), tqFIELD(level1BrakingRate), tqFIELD(level2BrakingRate),
          tqFIELD(level3BrakingRate), ::tavik::bind::LuaExposedWithTable());
