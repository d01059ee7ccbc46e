// The vehicle table's frame pre-update: after a change of loadout, parts or
// configuration each shown vehicle brings its gameplay rows in line once;
// every vehicle animates its tuning and takes a pending lesson restart.
#include "vehicle/vd_vehicle.h"
#include "gameplay/gameplay_data.h"
#include "vehicle/game_vehicle.h"
#include "vehicle/loadout.h"
#include "vehicle/vehicle_driver_widgets.h"

namespace tavik {

constinit PendingVehicleRestarts g_pendingVehicleRestarts;

bool PendingVehicleRestarts::Take() {
    // A plain decrement would wrap after days of a full field; stop at 0.
    for (;;) {
        const int left = count;
        if (left <= 0) return false;
        if (count.SetIfEqual(left - 1, left)) return true;
    }
}

namespace {

// The loadout's ability rows: a track-ability slot gets (or refreshes) its
// row, any other slot gives its row back.
void PreUpdateSyncAbilityRows(GameVehicle& v, TrackAbilitySystem& abilities, GameVehicleId id) {
    for (u32 i = 0; i < Loadout::kNumSlots; ++i) {
        const AbilityConfig& slot = v.m_loadout->slots[i];
        OwnId<TrackAbilityComponentId>& owned = v.m_trackAbilities[i];
        if (slot.abilityType == AbilityConfig::TrackAbility) {
            // Nothing to copy from: the slot keeps what it had.
            if (!tqVerifyMsg(slot.trackAbility, "effect")) continue;
            if (owned.Get().IsValid())
                abilities.SetComponent(owned.Get(), slot.trackAbility->desc);
            else
                owned = abilities.Create(id, slot.trackAbility->desc);
        } else if (owned.Get().IsValid()) {
            const TrackAbilityComponentId old = owned.Get();
            owned = TrackAbilityComponentId();
            abilities.Release(old);
        }
    }
}

void PreUpdateInstallUpgrades(GameVehicle& v, UpgradesSystem& system, const UpgradeTargetSystems& targets,
                              GameVehicleId id) {
    UpgradesComponent* row = system.Find(v.m_upgrades.Get());
    if (!tqVerifyMsg(row, "m_upgrades")) return;
    UpgradableComponents& links = row->links;
    links.vehicle = id;
    links.energy = v.m_energy.Get();
    links.kers = v.m_kers.Get();
    links.booster = v.m_booster.Get();
    for (u32 i = 0; i < 4; ++i) links.trackAbility[i] = v.m_trackAbilities[i].Get();
    // The install happens at level 0; every vehicle then returns to the
    // level the race was at.
    const u32 level = system.m_upgradeLevel;
    system.SetAllUpgradeLevels(0, targets);
    row->loadout = v.m_loadout.Get();
    row->SetLoadout(*v.m_loadout);
    system.SetAllUpgradeLevels(level, targets);
}

void PreUpdateFittedParts(const GameVehicle& v, GameplayData& data) {
    if (data.m_boosterSystem) {
        if (BoosterComponent* b = data.m_boosterSystem->Find(v.m_booster.Get())) b->boostPartFactor = v.m_boostFitted;
    }
    if (data.m_kersSystem) {
        if (KersComponent* k = data.m_kersSystem->Find(v.m_kers.Get())) k->kersPartFactor = v.m_kersFitted;
    }
    if (data.m_gliderSystem) {
        if (GliderComponent* g = data.m_gliderSystem->Find(v.m_glider.Get())) {
            g->wingPartFactor = v.m_wingsFitted;
            g->aeroPartFactor = v.m_aeroFitted;
        }
    }
}

}  // namespace

bool GameVehicle::PreUpdate(GameplayData& data, const UpgradeTargetSystems& upgrades, GameVehicleId id) {
    bool refreshed = false;
    if (m_partsDirty) {
        m_partsDirty = false;
        if (m_loadout) {
            if (data.m_trackAbilitySystem) PreUpdateSyncAbilityRows(*this, *data.m_trackAbilitySystem, id);
            if (data.m_fusionSystem) {
                if (FusionComponent* f = data.m_fusionSystem->Find(m_fusion.Get())) {
                    f->trackAbility = m_trackAbilities[4].Get();
                    f->abilityCost = 0.0f;
                }
            }
            if (data.m_upgradesSystem) PreUpdateInstallUpgrades(*this, *data.m_upgradesSystem, upgrades, id);
            PreUpdateFittedParts(*this, data);
            refreshed = true;
        }
    }

    if (g_pendingVehicleRestarts.Take()) {
        m_resetFlags = kResetAll;
        if (m_driverWidgets && m_driverWidgets->headPan) m_driverWidgets->headPan->headPan = 0.0f;
    }
    return refreshed;
}

Vector<GameVehicleId>& GameVehicleSystem::PreUpdate(Scope& scope, LuaState& lua, GameplayData& data,
                                                    const UpgradeTargetSystems& upgrades) {
    Vector<GameVehicleId>& refreshed = *scope.New<Vector<GameVehicleId>>(scope, Capacity());
    for (Iterator it = begin(); it != end(); ++it) {
        GameVehicle& v = *it;
        if (!v.m_activeVisual) continue;
        if (v.PreUpdate(data, upgrades, it.GetId())) refreshed.PushBack(it.GetId());
        if (v.m_physicsVehicle && v.m_configLoaded)
            v.AnimateVehicleConfig(lua, static_cast<const VdVehicle&>(*v.m_physicsVehicle).speed);
    }
    return refreshed;
}

}  // namespace tavik
