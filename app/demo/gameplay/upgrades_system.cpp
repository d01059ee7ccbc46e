/*
 * Keeps each vehicle's installed upgrades and carries their levels into the engine, kers, energy
 * and booster rows linked to it. Script tables supply multipliers and prices, and have to be read
 * before models are loaded, which in turn comes before the scene nodes are set up. A purchase
 * takes two steps: RequestUpgrade prices it without changing anything, then ApplyUpgrades raises
 * the level and pushes it through the matching setter, or returns an activation for a track
 * ability. For drawing, ExportVisualData copies the rows into a frame's scope, and UpdateScene
 * works from that copy and the vehicle records alone.
 */
#include "gameplay/upgrades_system.h"

#include <algorithm>
#include <cstring>

#include "vehicle/vd_vehicle.h"
#include "gameplay/booster_system.h"
#include "gameplay/energy_system.h"
#include "gameplay/kers_system.h"
#include "gameplay/vehicle_data.h"
#include "gameplay/upgrade_effect_materials.h"
#include "gameplay/upgrade_view_factory.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/asset_name.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/profile.h"
#include "tavik/gx/model_factory.h"
#include "tavik/gx/model_group.h"
#include "tavik/gx/model_list.h"
#include "tavik/gx/state_group.h"
#include "tavik/lua/lua_call.h"
#include "tavik/lua/lua_glue.h"
#include "vehicle/game_vehicle.h"
#include "vehicle/loadout.h"

namespace tavik {

namespace {

constexpr u32 kUpgradesMaxLevel = UpgradesComponent::MaxUpgrade;
// A quarter turn in radians; UpdateScene applies it with opposite signs to the two rear tyres.
constexpr float kUpgradesRearTyreTurn = 1.5707964f;

constexpr const char* kUpgradesShowFn = "ShowOnVehicleUpgrades";
constexpr const char* kUpgradesFusionColourFn = "FusionColour";
constexpr const char* kUpgradesTorqueFn = "TorqueMultipliers";
constexpr const char* kUpgradesBoostFn = "BoostMultipliers";
constexpr const char* kUpgradesBurnFn = "BurnMultipliers";
constexpr const char* kUpgradesKersFn = "KersConfig";
constexpr const char* kUpgradesCostsFn = "UpgradeCosts";

constexpr const char* kUpgradesTyreNode = "tyre_upgrades";
// The three-entry stage lists begin at stage 1, so index k belongs to level k + 1. The four-entry
// lists below begin at stage 0, and there the index is the level itself. Reordering any of them
// changes which node a level shows.
constexpr const char* kUpgradesTyreStageNodes[3] = {"tyre_rr_upgrade_stage1", "tyre_rr_upgrade_stage2",
                                            "tyre_rr_upgrade_stage3"};
constexpr const char* kUpgradesBoostStageNodes[3] = {"boost_upgrade_stage_1", "boost_upgrade_stage_2",
                                             "boost_upgrade_stage_3"};
constexpr const char* kUpgradesBoostEffectNodes[4] = {"effect_boost_stage_0", "effect_boost_stage_1", "effect_boost_stage_2",
                                              "effect_boost_stage_3"};
constexpr const char* kUpgradesCapacitorStageNodes[4] = {"capacitor_stage_0", "capacitor_stage_1", "capacitor_stage_2",
                                                 "capacitor_stage_3"};

// A record from a function of the table; zeros when it is missing or fails.
template <class T>
T UpgradesScriptRecord(LuaState& lua, const LuaTableReference& table, const char* function) {
    // The value-initialized T() is the fallback result, which is where the zeros come from.
    return LuaPCallResult<0>(lua, LuaTableKey(&table, function), 1, T(),
                             [](lua_State* L, int first, T& out, LuaErrorSink sink) {
                                 FetchLuaRecord(L, first, lua_type(L, first), out, nullptr, sink);
                             });
}

// Index of name in names, or -1.
template <u32 N>
int UpgradesNodeIndex(const char* name, const char* const (&names)[N]) {
    // N comes from the array itself, so the returned index always fits an id array of the same
    // length, and callers store the node id straight at that position.
    for (u32 i = 0; i < N; ++i)
        if (std::strcmp(name, names[i]) == 0) return int(i);
    return -1;
}

// ASCII only: node names are plain identifiers.
bool UpgradesSameNameIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        const char x = *a >= 'A' && *a <= 'Z' ? char(*a - 'A' + 'a') : *a;
        const char y = *b >= 'A' && *b <= 'Z' ? char(*b - 'A' + 'a') : *b;
        if (x != y) return false;
    }
    // The loop stops at the end of the shorter name, so the names are equal only if both end here:
    // "ab" against "abc" compares 0 with 'c' and fails.
    return *a == *b;
}

// A node reference holds the model in the bits outside kNodeMask. Clearing the node bits gives a
// value that compares directly with the model ids kept in a row.
u32 UpgradesModelOf(u32 nodeReference) { return nodeReference & ~gx::kNodeMask; }

// The level of the first slot of type, 0 without one.
u32 UpgradesFirstLevel(const UpgradesComponentVisual& v, AbilityConfig::AbilityType type) {
    // Slots are searched in order, so if two hold the same type the lower slot decides what the
    // vehicle shows.
    for (u32 i = 0; i < UpgradesComponent::SLOTS; ++i)
        if (v.types[i] == type) return v.levels[i];
    return 0;
}

}  // namespace

UpgradesSystem::UpgradesSystem(Scope& scope, u32 capacity, UpgradeViewFactory* views) : Table(scope, capacity) {
    // Without a factory no materials are made. The code that uses m_materials tests it for null
    // and then simply leaves the tint out.
    if (views) m_materials = views->MakeEffectMaterials(scope);
}

// Puts a loadout's choices into the slots and starts each at level 0. It touches only this row:
// the linked engine, kers, energy and booster rows keep their values until a setter runs.
void UpgradesComponent::SetLoadout(const Loadout& from) {
    for (u32 i = 0; i < SLOTS; ++i) {
        const AbilityConfig& slot = from.slots[i];
        VehicleUpgrade& u = installedUpgrades[i];
        u.type = slot.abilityType;
        u.upgradeLevel = 0;
        u.energyCostPercentage = 0.0f;
        // Only a track ability carries its own price. The other types stay at 0 here because they
        // are priced by level from m_upgradeCost.
        if (slot.abilityType != AbilityConfig::TrackAbility) continue;
        if (tqVerifyMsg(slot.trackAbility, "effect")) u.energyCostPercentage = slot.trackAbility->desc.energyCost;
    }
}

// ---- Configuration and models ----

void UpgradesSystem::ReloadLua(LuaState& lua, const LuaTableReference& table) {
    // The flag falls back to false when the call fails, so tyre and capacitor models are then
    // neither loaded nor added. Precache and InitializeGraphics both read it, so it must not
    // change between those two calls.
    m_showOnVehicleUpgrades = LuaPCallResult<0>(lua, LuaTableKey(&table, kUpgradesShowFn), 1, false,
                                                [](lua_State* L, int first, bool& out, LuaErrorSink sink) {
                                                    FetchLuaResult(L, first, out, sink);
                                                });
    m_fusionColour = LuaPCallResult<0>(lua, LuaTableKey(&table, kUpgradesFusionColourFn), 1, TVec4<float>{},
                                       [](lua_State* L, int first, TVec4<float>& out, LuaErrorSink sink) {
                                           internal::FetchLuaVector(L, first, lua_type(L, first), out, sink);
                                       });
    m_torqueMultipliers = UpgradesScriptRecord<TorqueMultipliers>(lua, table, kUpgradesTorqueFn);
    m_boostMultipliers = UpgradesScriptRecord<BoostMultipliers>(lua, table, kUpgradesBoostFn);
    m_burnMultipliers = UpgradesScriptRecord<BurnMultipliers>(lua, table, kUpgradesBurnFn);
    m_kersConfig = UpgradesScriptRecord<KersConfig>(lua, table, kUpgradesKersFn);
    const UpgradeCosts costs = UpgradesScriptRecord<UpgradeCosts>(lua, table, kUpgradesCostsFn);
    // Scripts give prices in percent and the energy store counts in units, so a cost of 25 becomes
    // 0.25. Entry 0 is the price of going from level 0 to level 1, which lets the current level
    // serve as the index.
    m_upgradeCost[0] = costs.level1UpgradeCost * 0.01f;
    m_upgradeCost[1] = costs.level2UpgradeCost * 0.01f;
    m_upgradeCost[2] = costs.level3UpgradeCost * 0.01f;
}

void UpgradesSystem::Precache(ModelFactory& models, AssetScope& assets) {
    if (m_showOnVehicleUpgrades) {
        m_tyreModel = models.Load(AssetName(kTyreModel), assets);
        m_capacitorModel = models.Load(AssetName(kCapacitorModel), assets);
    }
    // The boost model is loaded whatever the flag says, since its effect nodes show boosting and
    // fusion even when upgrades are not displayed on the vehicle.
    m_boostModel = models.Load(AssetName(kBoostModel), assets);
}

// Adds each row's models to the list and keeps the returned ids. NodeInitializer recognises a node
// by comparing its model with these ids, so they have to be stored before it runs. The row's
// address is handed over as user data, so the row must stay in place until then.
void UpgradesSystem::InitializeGraphics(gx::ModelList& list) {
    const gx::MeshInitializer mesh{&UpgradesSystem::MeshInitializer, this, 1};
    for (UpgradesComponent& c : *this) {
        const gx::NodeInitializer node{&UpgradesSystem::NodeInitializer, &c};
        if (m_showOnVehicleUpgrades) {
            tqAssertMsg(m_tyreModel && m_capacitorModel, "m_tyreModel && m_capacitorModel");
            // Both rear tyres are instances of one asset with identical node names; only the two
            // ids tell them apart.
            for (u32& id : c.tyreModel) id = list.Add(m_tyreModel, node, {});
            c.capacitorModel = list.Add(m_capacitorModel, node, {});
        }
        tqAssertMsg(m_boostModel, "m_boostModel");
        // Only the boost model gets the mesh initializer, because the tinted effect node is part
        // of it.
        c.boostModel = list.Add(m_boostModel, node, ArrayView<const gx::MeshInitializer>(&mesh, 1));
    }
}

// Sorts one scene node into its row: the model part of nodeId selects tyre, boost or capacitor,
// then the node's name selects the entry. Nodes with other names are ignored, and their entries
// stay as they were.
u8 UpgradesSystem::NodeInitializer(Scope&, const gx::ModelAsset*, const gx::MdlNode* node, gx::StateGroupWriter*,
                                   gx::CB_Object*, void* userData, u32 nodeId) {
    auto* c = static_cast<UpgradesComponent*>(userData);
    if (!tqVerify(c) || !tqVerify(node)) return 0;
    const char* name = node->Name();
    const u32 model = UpgradesModelOf(nodeId);
    // Zero stands for "no model" in a row. Tested first, it cannot match the id of a model that
    // was never added.
    if (model == 0) {
        tqAssertMsg(false, "Wasn't the wheel, boost, boost fx or capacitor?");
        return 0;
    }
    for (u32 i = 0; i < 2; ++i) {
        if (model != c->tyreModel[i]) continue;
        if (std::strcmp(name, kUpgradesTyreNode) == 0) c->tyreNode[i] = nodeId;
        if (const int k = UpgradesNodeIndex(name, kUpgradesTyreStageNodes); k >= 0) c->tyreStageNode[i][k] = nodeId;
        return 0;
    }
    if (model == c->boostModel) {
        if (const int k = UpgradesNodeIndex(name, kUpgradesBoostStageNodes); k >= 0) c->boostStageNode[k] = nodeId;
        if (const int k = UpgradesNodeIndex(name, kUpgradesBoostEffectNodes); k >= 0) c->boostEffectNode[k] = nodeId;
    } else if (model == c->capacitorModel) {
        if (const int k = UpgradesNodeIndex(name, kUpgradesCapacitorStageNodes); k >= 0) c->capacitorStageNode[k] = nodeId;
    } else {
        tqAssertMsg(false, "Wasn't the wheel, boost, boost fx or capacitor?");
    }
    return 0;
}

// Gives the submeshes of the stage 3 boost effect node a material whose colour can be written each
// frame; for others it returns null. The material is registered under nodeId, the same key
// UpdateScene later passes to SetEmissiveRGB from boostEffectNode[3].
const gx::StateGroup* UpgradesSystem::MeshInitializer(Scope& scope, gx::GpuDevice& device,
                                                      const gx::ModelAsset* asset, const gx::MdlNode* node,
                                                      const gx::MdlSubmesh* submesh, void* userData, u32 nodeId,
                                                      bool rerun) {
    tqAssertMsg(!rerun, "!rerun");
    auto* self = static_cast<UpgradesSystem*>(userData);
    if (!self || !self->m_materials || !asset || !node || !submesh) return nullptr;
    if (!UpgradesSameNameIgnoringCase(node->Name(), kUpgradesBoostEffectNodes[3])) return nullptr;
    gx::StateGroupWriter writer;
    writer.Begin(device, &scope);
    const bool made = self->m_materials->Register(device, *asset, *submesh, nodeId, writer);
    // End is called even if Register made nothing, so that each Begin is closed; the resulting
    // group is then dropped.
    const gx::StateGroup* group = writer.End();
    return made ? group : nullptr;
}

// ---- Levels ----

void UpgradesSystem::SetEngineLevel(UpgradesComponent& c, u32 level, GameVehicleSystem* vehicles) const {
    // The level is checked before it indexes the table below, and the link before it is looked up.
    // Callers test the link first, so a vehicle that has no such part is passed over without a
    // report.
    if (!tqVerifyMsg(level <= kUpgradesMaxLevel && c.links.vehicle.IsValid(), "MaxUpgrade >= level && c.links.vehicle"))
        return;
    const TorqueMultipliers& t = m_torqueMultipliers;
    const float multipliers[4] = {t.level0Torque, t.level1Torque, t.level2Torque, t.level3Torque};
    GameVehicle* v = vehicles ? vehicles->Find(c.links.vehicle) : nullptr;
    // A vehicle without a physics body is left alone. The cast below is unchecked, so the body
    // must be a VdVehicle.
    if (!v || !v->m_physicsVehicle) return;
    // Scales the configuration's own samples, so levels never compound.
    static_cast<VdVehicle&>(*v->m_physicsVehicle).SetTorqueScale(multipliers[level]);
}

void UpgradesSystem::SetWheelLevel(UpgradesComponent& c, u32 level, KersSystem* kers) const {
    if (!tqVerifyMsg(level <= kUpgradesMaxLevel && c.links.kers.IsValid(), "MaxUpgrade >= level && c.links.kers")) return;
    KersComponent* k = kers ? kers->Find(c.links.kers) : nullptr;
    if (!k) return;
    const KersConfig& g = m_kersConfig;
    const float skidGenRates[4] = {g.level0SkidGenSpeed, g.level1SkidGenSpeed, g.level2SkidGenSpeed,
                                   g.level3SkidGenSpeed};
    const float brakingRates[4] = {g.level0BrakingRate, g.level1BrakingRate, g.level2BrakingRate,
                                   g.level3BrakingRate};
    // The rates are assigned, not multiplied onto the old ones, so applying a level twice or going
    // back down gives the same result as setting it once. The minimum skid is the same at each
    // level.
    k->brakingGenerationRate = brakingRates[level];
    k->skidGeneration = skidGenRates[level];
    k->minSkidApplied = g.minSkidApplied;
}

void UpgradesSystem::SetCapacitorLevel(UpgradesComponent& c, u32 level, EnergySystem* energy) const {
    if (!tqVerifyMsg(level <= kUpgradesMaxLevel && c.links.energy.IsValid(), "MaxUpgrade >= level && c.links.energy"))
        return;
    EnergyComponent* e = energy ? energy->Find(c.links.energy) : nullptr;
    if (!e) return;
    // Capacity is one unit more than the level: level 0 holds 1, level 2 holds 3. Raising the
    // level does not fill the new room, while lowering it cuts the store, so 2.5 units at level 1
    // become 2.
    e->maxEnergy = float(level + 1);
    e->energystore = std::min(e->energystore, e->maxEnergy);
}

void UpgradesSystem::SetBoostLevel(UpgradesComponent& c, u32 level, BoosterSystem* booster) const {
    if (!tqVerifyMsg(level <= kUpgradesMaxLevel && c.links.booster.IsValid(), "MaxUpgrade >= level && c.links.booster"))
        return;
    BoosterComponent* b = booster ? booster->Find(c.links.booster) : nullptr;
    if (!b) return;
    const BoostMultipliers& m = m_boostMultipliers;
    const BurnMultipliers& n = m_burnMultipliers;
    const float boostMultipliers[4] = {m.level0Boost, m.level1Boost, m.level2Boost, m.level3Boost};
    const float burnMultipliers[4] = {n.level0Burn, n.level1Burn, n.level2Burn, n.level3Burn};
    // Both factors replace the previous level's values, so levels do not accumulate here either.
    b->boostMultplier = boostMultipliers[level];
    b->burnMultplier = burnMultipliers[level];
}

namespace {
// The slot's own level through setter when the slot holds type.
template <class Target>
void UpgradesOnChanged(const UpgradesSystem& system, UpgradesComponent& c, u32 slot, AbilityConfig::AbilityType type,
                       const char* expression,
                       void (UpgradesSystem::*setter)(UpgradesComponent&, u32, Target*) const, Target* target) {
    // The slot bound has to come first in the condition, because the second half already indexes
    // with it. The level is read from the slot, so callers must store the new level before
    // calling.
    if (!tqVerifyMsg(slot < UpgradesComponent::SLOTS && c.installedUpgrades[slot].type == type, expression)) return;
    (system.*setter)(c, c.installedUpgrades[slot].upgradeLevel, target);
}
}  // namespace

void UpgradesSystem::OnChangedEngine(UpgradesComponent& c, u32 slot, GameVehicleSystem* vehicles) const {
    UpgradesOnChanged(*this, c, slot, AbilityConfig::VehicleEngine,
                      "c.installedUpgrades[slot].type == AbilityConfig::VehicleEngine", &UpgradesSystem::SetEngineLevel,
                      vehicles);
}

void UpgradesSystem::OnChangedWheel(UpgradesComponent& c, u32 slot, KersSystem* kers) const {
    UpgradesOnChanged(*this, c, slot, AbilityConfig::VehicleWheels,
                      "c.installedUpgrades[slot].type == AbilityConfig::VehicleWheels", &UpgradesSystem::SetWheelLevel,
                      kers);
}

void UpgradesSystem::OnChangedCapacitor(UpgradesComponent& c, u32 slot, EnergySystem* energy) const {
    UpgradesOnChanged(*this, c, slot, AbilityConfig::VehicleCapacitor,
                      "c.installedUpgrades[slot].type == AbilityConfig::VehicleCapacitor",
                      &UpgradesSystem::SetCapacitorLevel, energy);
}

void UpgradesSystem::OnChangedBoost(UpgradesComponent& c, u32 slot, BoosterSystem* booster) const {
    UpgradesOnChanged(*this, c, slot, AbilityConfig::VehicleBoost,
                      "c.installedUpgrades[slot].type == AbilityConfig::VehicleBoost", &UpgradesSystem::SetBoostLevel,
                      booster);
}

namespace {
// The slot's level into its linked row, where both the system and the row
// are there.
void UpgradesApplySlot(const UpgradesSystem& system, UpgradesComponent& c, u32 slot,
                       const UpgradeTargetSystems& targets) {
    // Testing system and link here keeps the setters' checks for real errors: a missing system or
    // an unlinked part is a normal case and is skipped quietly. Track abilities and empty slots
    // have no linked row to write and fall to the default.
    switch (c.installedUpgrades[slot].type) {
        case AbilityConfig::VehicleEngine:
            if (targets.vehicles && c.links.vehicle.IsValid()) system.OnChangedEngine(c, slot, targets.vehicles);
            break;
        case AbilityConfig::VehicleWheels:
            if (targets.kers && c.links.kers.IsValid()) system.OnChangedWheel(c, slot, targets.kers);
            break;
        case AbilityConfig::VehicleCapacitor:
            if (targets.energy && c.links.energy.IsValid()) system.OnChangedCapacitor(c, slot, targets.energy);
            break;
        case AbilityConfig::VehicleBoost:
            if (targets.booster && c.links.booster.IsValid()) system.OnChangedBoost(c, slot, targets.booster);
            break;
        default:
            break;
    }
}
}  // namespace

UpgradesComponentId UpgradesSystem::Allocate(Loadout* loadout, const UpgradeTargetSystems& targets,
                                             const UpgradableComponents& links) {
    const UpgradesComponentId id = Table::Allocate();
    UpgradesComponent* c = Find(id);
    // When no row can be found for the new id, the id is returned as it is and nothing is linked
    // or written.
    if (!c) return id;
    c->links = links;
    c->vehicle = links.vehicle;
    // Only the pointer is kept, and the slots are not filled from it here; that is SetLoadout's
    // work.
    c->loadout = loadout;
    // Level 0 straight into the linked rows; a link of 0 names no row.
    if (links.vehicle.IsValid()) SetEngineLevel(*c, 0, targets.vehicles);
    if (links.kers.IsValid()) SetWheelLevel(*c, 0, targets.kers);
    if (links.energy.IsValid()) SetCapacitorLevel(*c, 0, targets.energy);
    if (links.booster.IsValid()) SetBoostLevel(*c, 0, targets.booster);
    return id;
}

// Forces one level on the upgrade slots of all rows without charging energy. The level must not
// exceed kUpgradesMaxLevel, since it indexes the multiplier tables.
void UpgradesSystem::SetAllUpgradeLevels(u32 level, const UpgradeTargetSystems& targets) {
    m_upgradeLevel = level;
    for (UpgradesComponent& c : *this) {
        for (u32 slot = 0; slot < UpgradesComponent::SLOTS; ++slot) {
            VehicleUpgrade& u = c.installedUpgrades[slot];
            // Track abilities are used, not levelled, and RequestUpgrade asserts that their level
            // is still 0.
            if (u.type == AbilityConfig::TrackAbility) continue;
            // Stored before the apply step, which reads the level back from the slot.
            u.upgradeLevel = level;
            UpgradesApplySlot(*this, c, slot, targets);
        }
    }
}

// ---- Purchases ----

float UpgradesSystem::NextCost(const VehicleUpgrade& u) const {
    // An ability costs the same at each use, so a percentage of 30 gives 0.3. Other types cost the
    // step up from their current level, and 0 at the top, which the export shows as full progress.
    if (u.type == AbilityConfig::TrackAbility) return u.energyCostPercentage * 0.01f;
    return u.upgradeLevel < kUpgradesMaxLevel ? m_upgradeCost[u.upgradeLevel] : 0.0f;
}

// Decides whether a slot may be bought and writes the payment into out. Nothing is installed or
// deducted, and the stored energy is not looked at. When it returns false, out is untouched.
bool UpgradesSystem::RequestUpgrade(double now, UpgradesComponentId id, u32 slot, EnergyRequest& out,
                                    const TrackAbilitySystem* abilities, bool wheelsDown,
                                    bool allowTrackAbility) const {
    const UpgradesComponent* c = Find(id);
    if (!c || slot >= UpgradesComponent::SLOTS) return false;
    const VehicleUpgrade& u = c->installedUpgrades[slot];
    if (u.type == AbilityConfig::None || u.upgradeLevel >= kUpgradesMaxLevel) return false;
    float price = 0.0f;
    if (u.type == AbilityConfig::TrackAbility) {
        tqAssertMsg(u.upgradeLevel == 0, "u.type != AbilityConfig::TrackAbility || u.upgradeLevel == 0");
        // An ability needs the caller's permission, the ability system and a readiness of at least
        // 1; anything below that refuses the request.
        if (!allowTrackAbility || !abilities ||
            abilities->CanActivate(now, c->links.trackAbility[slot], wheelsDown) < 1.0f)
            return false;
        price = u.energyCostPercentage * 0.01f;
    } else {
        price = m_upgradeCost[u.upgradeLevel];
    }
    out.energyComponent = c->links.energy;
    // The price is negative because the request adds to the store: a cost of 0.25 is sent as
    // -0.25.
    out.energyAdd = -price;
    return true;
}

// Carries out purchases in request order. Level upgrades take effect at once; track abilities
// change nothing here and come back as activations for the caller to act on. The returned array
// lives in scope.
ArrayView<TrackAbilityActivation> UpgradesSystem::ApplyUpgrades(Scope& scope, ArrayView<const UpgradeRequest> requests,
                                                                const UpgradeTargetSystems& targets) {
    // Room for one activation per request is the worst case. Entries are constructed only as they
    // are used, and n, not the request count, is the size returned.
    TrackAbilityActivation* activations = requests.Size() ? scope.Alloc<TrackAbilityActivation>(requests.Size())
                                                          : nullptr;
    u32 n = 0;
    for (const UpgradeRequest& r : requests) {
        UpgradesComponent* c = Find(r.upgrades);
        // A request whose row no longer exists is dropped without a report.
        if (!c) continue;
        if (!tqVerifyMsg(r.slot < UpgradesComponent::SLOTS, "u.slot < UpgradesComponent::SLOTS")) continue;
        VehicleUpgrade& u = c->installedUpgrades[r.slot];
        if (u.type == AbilityConfig::TrackAbility) {
            TrackAbilityActivation& a = *new (activations + n++) TrackAbilityActivation();
            a.ability = c->links.trackAbility[r.slot];
            a.vehicle = c->links.vehicle;
            a.energy = c->links.energy;
            continue;
        }
        // Two purchases of one slot in a frame may both have been priced
        // below the top level.
        if (!tqVerifyMsg(u.upgradeLevel < kUpgradesMaxLevel, "MaxUpgrade >= newLevel")) continue;
        // With a slot one below the top requested twice, the first request raises it to the top
        // and the second is stopped by the check above.
        ++u.upgradeLevel;
        UpgradesApplySlot(*this, *c, r.slot, targets);
    }
    return {activations, n};
}

// ---- Visuals ----

UpgradesVisual* UpgradesSystem::ExportVisualData(Scope& scope, const EnergySystem* energy) const {
    UpgradesVisual* visual = scope.New<UpgradesVisual>();
    visual->fusionColour = m_fusionColour;
    visual->materials = m_materials;
    const u32 count = Count();
    UpgradesComponentVisual* rows = count ? scope.Alloc<UpgradesComponentVisual>(count) : nullptr;
    for (u32 i = 0; i < count; ++i) new (rows + i) UpgradesComponentVisual();
    visual->components = {rows, count};
    const bool shown = m_showOnVehicleUpgrades;
    u32 i = 0;
    for (const UpgradesComponent& c : *this) {
        if (!tqVerifyMsg(i < count, "index < visual.components.Size()")) break;
        UpgradesComponentVisual& v = rows[i++];
        v.vehicle = c.links.vehicle;
        v.boostModel = c.boostModel;
        std::copy(std::begin(c.boostStageNode), std::end(c.boostStageNode), v.boostStageNode);
        std::copy(std::begin(c.boostEffectNode), std::end(c.boostEffectNode), v.boostEffectNode);
        // When upgrades are not shown, the tyre and capacitor ids keep their defaults and are not
        // taken from the row.
        if (shown) {
            v.capacitorModel = c.capacitorModel;
            for (u32 t = 0; t < 2; ++t) {
                v.tyreModel[t] = c.tyreModel[t];
                v.tyreNode[t] = c.tyreNode[t];
                // Two tyres with three stages each are flattened into six entries, so stage index
                // 2 of tyre 1 lands at 3 * 1 + 2 = 5. UpgradesSceneNodeStates relies on this
                // layout.
                for (u32 s = 0; s < 3; ++s) v.tyreStageNode[3 * t + s] = c.tyreStageNode[t][s];
            }
            std::copy(std::begin(c.capacitorStageNode), std::end(c.capacitorStageNode), v.capacitorStageNode);
        }
        const EnergyComponent* e = energy ? energy->Find(c.links.energy) : nullptr;
        const float stored = e ? e->energystore : 0.0f;
        for (u32 s = 0; s < UpgradesComponent::SLOTS; ++s) {
            const VehicleUpgrade& u = c.installedUpgrades[s];
            const bool ability = u.type == AbilityConfig::TrackAbility;
            v.types[s] = u.type;
            // Abilities count as level 0, which keeps them out of the total.
            v.levels[s] = ability ? 0 : u.upgradeLevel;
            v.totalLevel += v.levels[s];
            v.costs[s] = NextCost(u);
            // A zero cost means there is nothing to save up for, so progress is full and the
            // division is avoided. Otherwise, 0.1 stored against a cost of 0.25 gives 0.4, and a
            // surplus is capped at 1.
            v.progress[s] = v.costs[s] == 0.0f ? 1.0f : std::clamp(stored / v.costs[s], 0.0f, 1.0f);
        }
        v.showOnVehicle = shown;
    }
    return visual;
}

// Works out which nodes are visible from the exported row and the vehicle record, without touching
// the scene. An inactive vehicle gets the default states. Tyre and boost stages add up with the
// level, whereas the boost effect and the capacitor show a single stage at a time.
UpgradesNodeStates UpgradesSceneNodeStates(const UpgradesComponentVisual& v, const VehicleData& d,
                                           const TVec4<float>& fusionColour) {
    UpgradesNodeStates s;
    if (!d.activeVisual) return s;
    const u32 wheel = std::min(UpgradesFirstLevel(v, AbilityConfig::VehicleWheels), kUpgradesMaxLevel);
    const u32 boost = std::min(UpgradesFirstLevel(v, AbilityConfig::VehicleBoost), kUpgradesMaxLevel);
    const u32 capacitor = std::min(UpgradesFirstLevel(v, AbilityConfig::VehicleCapacitor), kUpgradesMaxLevel);
    // Both rear tyres show the stages up to the wheel level.
    for (u32 j = 0; j < 6; ++j) s.tyreStage[j] = j % 3 < wheel;
    for (u32 k = 0; k < 3; ++k) s.boostStage[k] = v.showOnVehicle && k < boost;
    // Fusion always uses the stage 3 effect, whatever the boost level. At boost level 3 without
    // fusion the same node is tinted white, so a fusion colour written earlier does not stay on
    // it.
    const u32 effect = d.isFusionOn ? 3 : boost;
    if (effect == 3) {
        s.tintEffect = true;
        s.tint = d.isFusionOn ? fusionColour : TVec4<float>{1.0f, 1.0f, 1.0f, 1.0f};
    }
    const bool engaged = d.isBoosting || d.isFusionOn;
    // The effect appears only while boosting or in fusion: at boost level 1, boosting shows effect
    // 1 alone, and coasting shows none.
    for (u32 k = 0; k < 4; ++k) s.boostEffect[k] = engaged && k == effect;
    for (u32 k = 0; k < 4; ++k) s.capacitorStage[k] = d.hasSeparateCapacitor && k == capacitor;
    return s;
}

namespace {
void UpgradesShowNode(gx::ModelGroup& group, u32 node, bool shown) {
    // Node 0 means the model had no such node or was not added, so there is nothing to switch.
    if (node) group.SetVisible(gx::NodeId(node), shown);
}
}  // namespace

void UpgradesSystem::UpdateScene(gx::GpuContext& context, gx::ModelGroup& group, const UpgradesVisual& visual,
                                 ArrayView<const VehicleData> vehicles) {
    tqPROFILE_ZONE("UpgradesSystem_UpdateScene");
    UpgradeEffectMaterials* materials = visual.materials;
    // Colour writes must fall between BeginEdit and EndEdit. The loop below leaves a row only with
    // continue, so EndEdit is always reached.
    if (materials) materials->BeginEdit(context);
    for (const UpgradesComponentVisual& v : visual.components) {
        if (!tqVerifyMsg(v.vehicle.IsValid(), "v.vehicle")) continue;
        // Vehicle ids start at 1 and records at 0, so id 1 reads record 0. The validity check
        // above keeps the subtraction from wrapping.
        const u32 index = v.vehicle.Value() - 1u;
        if (index >= vehicles.Size()) continue;
        const VehicleData& d = vehicles[index];
        for (u32 i = 0; i < 2; ++i) {
            if (!v.tyreModel[i] || !v.tyreNode[i]) continue;
            const Mat4 turn = Mat4RotationY(i == 0 ? kUpgradesRearTyreTurn : -kUpgradesRearTyreTurn);
            // The rear wheels are entries 2 and 3 of the wheel transforms, hence i + 2.
            group.SetNodeWorld(gx::NodeId(v.tyreNode[i]), MulMat4(turn, d.wheelTransforms[i + 2]), true);
        }
        // A model id has its node bits clear, so used as a node id it addresses the model's node 0
        // and places the model at the body.
        for (u32 model : {v.boostModel, v.capacitorModel})
            if (model) group.SetNodeWorld(gx::NodeId(model), d.bodyTransform, true);

        const UpgradesNodeStates s = UpgradesSceneNodeStates(v, d, visual.fusionColour);
        for (u32 j = 0; j < 6; ++j) UpgradesShowNode(group, v.tyreStageNode[j], s.tyreStage[j]);
        for (u32 k = 0; k < 3; ++k) UpgradesShowNode(group, v.boostStageNode[k], s.boostStage[k]);
        for (u32 k = 0; k < 4; ++k) UpgradesShowNode(group, v.boostEffectNode[k], s.boostEffect[k]);
        for (u32 k = 0; k < 4; ++k) UpgradesShowNode(group, v.capacitorStageNode[k], s.capacitorStage[k]);
        if (s.tintEffect && materials && v.boostEffectNode[3])
            materials->SetEmissiveRGB(v.boostEffectNode[3], {s.tint.x, s.tint.y, s.tint.z});
    }
    if (materials) materials->EndEdit(context);
}

void UpgradesSystem::PostDeserializeTable() {
    // The vehicle member repeats the link, as in Allocate, and has to be set again from it once
    // rows have been read in.
    for (UpgradesComponent& c : *this) c.vehicle = c.links.vehicle;
}

// Refuses the whole table at the first bad row. The vehicle link must be set because UpdateScene
// derives a record index from it, and levels are bounded because they index the multiplier tables.
// Types are compared as signed numbers, so values below None are caught too.
bool TableRowCheck<UpgradesSystem>::Check(BitStreamBase&, UpgradesSystem& system) {
    for (const UpgradesComponent& c : system) {
        if (!c.links.vehicle.IsValid()) return false;
        for (const VehicleUpgrade& u : c.installedUpgrades) {
            if (s32(u.type) < AbilityConfig::None || s32(u.type) > AbilityConfig::TrackAbility) return false;
            if (u.upgradeLevel > UpgradesComponent::MaxUpgrade) return false;
        }
    }
    return true;
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::VehicleUpgrade);
tqREGISTER_TYPE(tavik::UpgradableComponents);
tqREGISTER_TYPE(tavik::UpgradesComponent);
tqREGISTER_TYPE(tavik::UpgradesSystem);
tqREGISTER_TYPE(tavik::UpgradeCosts);
tqREGISTER_TYPE(tavik::TorqueMultipliers);
tqREGISTER_TYPE(tavik::BoostMultipliers);
tqREGISTER_TYPE(tavik::BurnMultipliers);
tqREGISTER_TYPE(tavik::KersConfig);
