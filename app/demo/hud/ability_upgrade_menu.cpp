/*
 * Turns presses of the four upgrade buttons into upgrade requests or sector purchases. OnPreUpdate
 * walks the players: a press on a vehicle ability yields a request with its cost and sounds for
 * the caller, while a press on a sector ability opens the driver's entry for m_stateDuration
 * seconds. While an entry is open, the same buttons name a sector instead, and the purchase or
 * downgrade is made directly on the systems passed in. ExportVisualData then publishes the open
 * slots.
 */
#include "hud/ability_upgrade_menu.h"

#include "gameplay/controller_task.h"
#include "gameplay/player_system.h"
#include "gameplay/sector_upgrade_system.h"
#include "gameplay/vehicle_data.h"
#include "hud/upgrade_menu_shared.h"
#include "vehicle/game_vehicle.h"
#include "vehicle/loadout.h"

#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/profile.h"
#include "tavik/lua/lua.h"
#include "tavik/lua/lua_call.h"

namespace tavik {

// The entries are allocated in scope, so the menu must not outlive it. The duration stays 0 until
// SetStateDuration accepts a value; a choice opened before that closes on the next update.
AbilityUpgradeMenu::AbilityUpgradeMenu(Scope& scope, bool plasma, bool sectorCaptureUpgrades,
                                       bool vehicleUpgradesAllowed, u32 numLocalPlayers)
    : m_plasma(plasma),
      m_sectorCaptureUpgrades(sectorCaptureUpgrades),
      m_vehicleUpgradesAllowed(vehicleUpgradesAllowed),
      m_entries(scope.New<Entry[]>(numLocalPlayers), numLocalPlayers) {}

// Written as 0 < seconds, the test also refuses a value that is not a number.
bool AbilityUpgradeMenu::SetStateDuration(float seconds) {
    // A menu whose states never time out would hang open: keep the last good value.
    if (!tqVerifyMsg(0.0f < seconds, "0.0f < m_stateDuration")) return false;
    m_stateDuration = seconds;
    return true;
}

bool AbilityUpgradeMenu::ReloadLuaData(LuaState& lua, const LuaTableReference& uiData) {
    return SetStateDuration(LuaPCallFloat<0>(lua, LuaTableKey(&uiData, "AbilityUpgradeMenuTimeout")));
}

namespace {

constexpr u32 kAbilityMenuButtons = 4;
constexpr u32 kAbilitySectorUpgrades = 3;

bool AbilityPressed(const InputSlot& s) { return s.presses != 0; }
// A range test, so the sector types must stay contiguous in the enum, with SectorEnergyGift first
// and SectorDelete last.
bool IsSectorAbility(s32 type) { return type >= AbilityConfig::SectorEnergyGift && type <= AbilityConfig::SectorDelete; }

const char* AbilityConfirmSound(s32 type) {
    switch (type) {
        case AbilityConfig::VehicleEngine:
            return "upgradeEngine";
        case AbilityConfig::VehicleWheels:
            return "upgradeTyres";
        case AbilityConfig::VehicleCapacitor:
            return "upgradeCapacitor";
        case AbilityConfig::VehicleBoost:
            return "upgradeBoost";
        default:
            return "menuConfirm";
    }
}

// The frame's records: worst case five per vehicle.
struct AbilityRequestArrays {
    // The four arrays are parallel: index i describes the same request in each, so an accepted
    // request has to fill all of them.
    UpgradeRequest* requests;
    EnergyRequest* costs;
    const char** success;
    const char** failure;
};

}  // namespace

// True as soon as one owned sector qualifies, without saying which one. It therefore only decides
// whether a choice may open or stay open; the sector picked later can still be one that cannot be
// bought.
bool AbilityUpgradeMenu::CanUseSectorAbility(const AbilityConfig& ability, SectorUpgradeComponentId component,
                                             float energyHeld, const SectorUpgradeSystem& sectors) const {
    if (!tqVerifyMsg(IsSectorAbility(ability.abilityType), "ability.IsSectorType()")) return false;
    if (!m_sectorCaptureUpgrades) return false;
    for (u32 s = 0; s < SectorUpgradeSystem::s_numSectors; ++s) {
        if (!OwnsSector(sectors, component, s)) continue;
        const BestSectorTime& b = sectors.m_bestSectorTimes[s];
        if (ability.abilityType == AbilityConfig::SectorDelete) {
            // Deleting asks for no energy, only for a level above 0 to take away.
            for (u32 level : b.stage)
                if (level != 0) return true;
            continue;
        }
        // Types 1 to 3 become upgrades 0 to 2. SectorDelete, type 4, must be handled before this
        // point, or it would give index 3, past the last upgrade.
        const u32 u = u32(ability.abilityType - 1);
        if (sectors.CanBeUpgraded(component, s, u) && SectorUpgradePrice(sectors, component, s, u) <= energyHeld)
            return true;
    }
    return false;
}

// Ownership of the sector is not tested here; OnPreUpdate calls this only after OwnsSector has
// agreed.
void AbilityUpgradeMenu::AttemptSectorUpgrade(SectorUpgradeSystem& sectors, EnergySystem& energy,
                                              SectorUpgradeComponentId component, EnergyComponentId energyComponent,
                                              u32 sector, u32 upgrade) const {
    if (!tqVerifyMsg(upgrade < kAbilitySectorUpgrades, "0 <= sectorUpgradeIdx && sectorUpgradeIdx < numUpgrades"))
        return;
    tqAssertMsg(m_sectorCaptureUpgrades, "m_sectorUpgradesAllowed");
    if (!tqVerifyMsg(component.IsValid(), "sectorUpgrade")) return;
    if (!tqVerifyMsg(energyComponent.IsValid(), "energy")) return;
    BuySectorUpgrade(sectors, energy, component, energyComponent, sector, upgrade);
}

AbilityUpgradeMenu::Results AbilityUpgradeMenu::OnPreUpdate(Scope& scope, const FrameTimeSample& time,
                                                            UserInputs& inputs, const GameVehicleSystem& vehicles,
                                                            const PlayerSystem& players, const Systems& systems,
                                                            bool raceStarted) {
    // Sized for every loadout slot of every vehicle, though only four buttons are read: with five
    // slots and 8 vehicles there is room for 40 requests, and one driver per vehicle can make at
    // most 32.
    const u32 worstCase = Loadout::kNumSlots * vehicles.Capacity();
    AbilityRequestArrays out{scope.New<UpgradeRequest[]>(worstCase), scope.New<EnergyRequest[]>(worstCase),
                             scope.New<const char*[]>(worstCase), scope.New<const char*[]>(worstCase)};
    u32 numRequests = 0;
    Results r;

    // Local drivers take their entries in slot order, as the export does.
    u32 nextEntry = 0;
    for (u32 i = 0; i < players.NumPlayers(); ++i) {
        const Player& p = *players.GetPlayer(int(i));
        if (!p.vehicle.IsValid()) continue;
        const bool local = players.IsLocalDriver(int(i));
        Entry* entry = nullptr;
        if (local) {
            // The entry is taken before the vehicle is looked up, so a driver whose vehicle is
            // still loading keeps his place and the drivers after him keep their entries. A local
            // driver beyond the last entry is skipped altogether.
            if (nextEntry >= m_entries.Size()) continue;
            entry = &m_entries[nextEntry++];
        }
        const GameVehicle* v = vehicles.Find(p.vehicle);
        const Loadout* loadout = v ? v->m_loadout.Get() : nullptr;  // none while the vehicle loads
        const EnergyComponentId energyComponent = v ? v->m_energy.Get() : EnergyComponentId();
        if (!v || !loadout || !energyComponent.IsValid()) {
            if (entry) *entry = Entry{};
            continue;
        }
        if (!tqVerifyMsg(0 <= p.inputIndex, "0 <= controllerIdx")) {
            if (entry) *entry = Entry{};
            continue;
        }
        if (u32(p.inputIndex) >= inputs.Count()) continue;
        UserInputRecord& in = inputs.users[p.inputIndex];
        InputSlot* const slotButtons[kAbilityMenuButtons] = {&in.vehicle.upgrade1, &in.vehicle.upgrade2,
                                                             &in.vehicle.upgrade3, &in.vehicle.upgrade4};
        const SectorUpgradeComponentId sectorComponent = v->m_sectorUpgrade.Get();
        // Without an energy row the driver counts as holding 0, so only sector upgrades with a
        // price of 0 or less pass the check.
        const EnergyComponent* energyRow = systems.energy ? systems.energy->Find(energyComponent) : nullptr;
        const float energyHeld = energyRow ? energyRow->energystore : 0.0f;

        // This branch always ends the player's turn, so a press that picks a sector cannot also
        // buy a vehicle upgrade. The press that opened the choice is not read as a sector either,
        // because opening happens further down.
        if (entry && entry->state != -1) {
            // The open sector choice.
            if (!systems.sectorUpgrades || !systems.energy) continue;
            tqAssertMsg(m_sectorCaptureUpgrades, "m_sectorUpgradesAllowed");
            entry->stateTime -= time.dt;
            // The state indexes the loadout below, so it is range-checked first.
            const bool slotOk = entry->state >= 0 && u32(entry->state) < Loadout::kNumSlots;
            if (!tqVerifyMsg(sectorComponent.IsValid(), "sectorUpgrade") || !slotOk) {
                *entry = Entry{};
                continue;
            }
            const AbilityConfig& ability = loadout->slots[entry->state];
            // Checked anew each frame, since ownership, levels and energy can change while the
            // choice is open. The time is tested before the buttons: with 3 s and steps of 0.5 s,
            // the sixth update closes the choice and ignores its presses.
            if (entry->stateTime <= 0.0f || !IsSectorAbility(ability.abilityType) ||
                !CanUseSectorAbility(ability, sectorComponent, energyHeld, *systems.sectorUpgrades)) {
                *entry = Entry{};
                continue;
            }
            // Indexed by sector, not by button: upgrade4 picks sector 1 and upgrade2 picks sector
            // 2. If several are pressed at once, the lowest owned sector wins.
            InputSlot* const sectorButtons[SectorUpgradeSystem::s_numSectors] = {&in.vehicle.upgrade1, &in.vehicle.upgrade4,
                                                                                 &in.vehicle.upgrade2, &in.vehicle.upgrade3};
            for (u32 s = 0; s < SectorUpgradeSystem::s_numSectors; ++s) {
                if (!AbilityPressed(*sectorButtons[s]) || !OwnsSector(*systems.sectorUpgrades, sectorComponent, s))
                    continue;
                // The choice closes after the attempt whether or not the purchase went through. A
                // press for a sector that is not owned never gets here and leaves it open.
                if (ability.abilityType == AbilityConfig::SectorDelete)
                    systems.sectorUpgrades->Downgrade(sectorComponent, s);
                else
                    AttemptSectorUpgrade(*systems.sectorUpgrades, *systems.energy, sectorComponent, energyComponent, s,
                                         u32(ability.abilityType - 1));
                *entry = Entry{};
                break;
            }
            continue;
        }

        // True only with a valid physics result and at least one wheel on the ground; a missing
        // result counts as false.
        const bool physicsFlag = [&] {
            const VehiclePhysicsResult* physics = vehicles.GetPhysicsResult(p.vehicle);
            return physics && physics->valid && physics->wheelsOnGround > 0;
        }();
        for (u32 s = 0; s < kAbilityMenuButtons; ++s) {
            if (!AbilityPressed(*slotButtons[s])) continue;
            const s32 type = loadout->slots[s].abilityType;
            if (type == AbilityConfig::None) continue;
            // If two sector abilities are pressed in one frame, the higher slot overwrites the
            // entry and wins.
            if (IsSectorAbility(type)) {
                // Only a driver with an entry can hold a choice open.
                if (entry && sectorComponent.IsValid() && systems.sectorUpgrades && systems.energy &&
                    CanUseSectorAbility(loadout->slots[s], sectorComponent, energyHeld, *systems.sectorUpgrades))
                    *entry = Entry{s32(s), m_stateDuration};
                continue;
            }
            const UpgradesComponentId upgrades = v->m_upgrades.Get();
            if (!m_vehicleUpgradesAllowed || !systems.upgrades || !upgrades.IsValid()) continue;
            if (!tqVerifyMsg(numRequests < worstCase, "numRequests <= worstCase")) break;
            // The cost is written into the next free place before the outcome is known. A refusal
            // leaves numRequests as it is, so the next request reuses the place.
            out.costs[numRequests] = EnergyRequest{};
            if (systems.upgrades->RequestUpgrade(time.time, upgrades, s, out.costs[numRequests],
                                                 systems.trackAbilities, physicsFlag, raceStarted)) {
                out.requests[numRequests] = UpgradeRequest{upgrades, s};
                // Drivers who are not local get null sounds, but their requests count the same.
                out.success[numRequests] = local ? AbilityConfirmSound(type) : nullptr;
                out.failure[numRequests] = local ? "menuCancel" : nullptr;
                ++numRequests;
            } else if (local) {
                // There is one menuEvent per frame, so several refusals give a single sound.
                r.menuEvent = "menuCancel";
            }
        }
    }

    r.upgradeRequests = ArrayView<UpgradeRequest>(out.requests, numRequests);
    r.upgradeRequestCosts = ArrayView<EnergyRequest>(out.costs, numRequests);
    r.successEvents = ArrayView<const char*>(out.success, numRequests);
    r.failureEvents = ArrayView<const char*>(out.failure, numRequests);
    return r;
}

void AbilityUpgradeMenu::ExportVisualData(ArrayView<VehicleData> records, const PlayerSystem& players) const {
    tqPROFILE_ZONE("AbilityUpgradeMenu");
    // Clearing every record first closes the menu on vehicles that no local driver holds any more.
    for (VehicleData& r : records) r.abilityMenu = -1;
    ForEachUpgradeMenuDriver(players, m_entries.Size(), [&](int, const Player& p, u32 k) {
        const u32 slot = p.vehicle.Index();
        if (slot < records.Size()) records[slot].abilityMenu = m_entries[k].state;
    });
}

}  // namespace tavik
