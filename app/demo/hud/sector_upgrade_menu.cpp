/*
 * Turns button presses into a sector selection per local driver, then into purchases or a
 * downgrade for that sector. OnPreUpdate keeps the selection in m_entries across frames: the frame
 * that selects a sector ends there, and a later frame with the menu control still pressed acts on
 * it. Purchases pass through TryUpgrade, which needs valid energy, while a downgrade goes straight
 * to the sector system. ExportVisualData copies the selection into the vehicle records, so it
 * shows what the last OnPreUpdate left.
 */
#include "hud/sector_upgrade_menu.h"

#include "gameplay/energy_system.h"
#include "gameplay/sector_upgrade_system.h"
#include "gameplay/vehicle_data.h"
#include "hud/upgrade_menu_shared.h"
#include "vehicle/game_vehicle.h"

#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/profile.h"

namespace tavik {

SectorUpgradeMenu::SectorUpgradeMenu(Scope& scope, u32 numLocalPlayers, EnergySystem* energy,
                                     SectorUpgradeSystem* sectorUpgrades, PlayerSystem* players, bool plasma)
    : m_energy(energy),
      m_sectorUpgrades(sectorUpgrades),
      m_players(players),
      m_plasma(plasma),
      m_entries(scope.New<Entry[]>(numLocalPlayers), numLocalPlayers) {}

namespace {
bool SectorMenuPressed(const InputSlot& s) { return s.presses != 0; }
}  // namespace

void SectorUpgradeMenu::OnPreUpdate(UserInputs& inputs, const GameVehicleSystem& vehicles) {
    if (!m_players) return;
    ForEachUpgradeMenuDriver(*m_players, m_entries.Size(), [&](int, const Player& p, u32 k) {
        // A reference into m_entries, so the assignments below persist to the next frame and to
        // the export.
        s32& e = m_entries[k].state;
        // A driver without an input record has nothing to press: his entry stays closed.
        const bool hasInput = tqVerifyMsg(0 <= p.inputIndex, "0 <= controllerIdx") &&
                              u32(p.inputIndex) < inputs.Count();
        const GameVehicle* v = vehicles.Find(p.vehicle);
        const SectorUpgradeComponentId component = v ? v->m_sectorUpgrade.Get() : SectorUpgradeComponentId();
        if (!hasInput || !component.IsValid()) {
            e = -1;
            return;
        }
        UserInputRecord& in = inputs.users[p.inputIndex];
        if (!SectorMenuPressed(MenuControl(in))) {
            e = -1;
            return;
        }
        // Ownership is read afresh here because the kept selection may name a sector the vehicle
        // has since lost or changed.
        bool owned[SectorUpgradeSystem::s_numSectors] = {};
        if (m_sectorUpgrades)
            for (u32 s = 0; s < SectorUpgradeSystem::s_numSectors; ++s) owned[s] = OwnsSector(*m_sectorUpgrades, component, s);
        if (e != -1 && (e < 0 || e >= s32(SectorUpgradeSystem::s_numSectors) || !owned[e])) e = -1;
        if (e == -1) {
            // Each rule overrides the ones before it.
            const u32 selectButtons[SectorUpgradeSystem::s_numSectors] = {3, 2, 4, 1};
            // With sectors 0 and 3 owned and buttons 3 and 1 pressed together, e becomes 0 and
            // then 3, so the higher sector wins.
            for (u32 s = 0; s < SectorUpgradeSystem::s_numSectors; ++s)
                if (SectorMenuPressed(Button(in, selectButtons[s])) && owned[s]) e = s32(s);
            // Returning keeps the press that chose a sector from also buying something for it in
            // the same frame.
            return;
        }
        const EnergyComponentId energy = v->m_energy.Get();
        const u32 sector = u32(e);
        if (SectorMenuPressed(Button(in, 1))) TryUpgrade(component, energy, sector, 0);
        if (SectorMenuPressed(Button(in, 2))) TryUpgrade(component, energy, sector, 1);
        if (m_plasma && SectorMenuPressed(Button(in, 4))) TryUpgrade(component, energy, sector, 2);
        // The downgrade comes after the purchases, so a frame with several buttons pressed buys
        // first and then lowers.
        if (SectorMenuPressed(Button(in, 3)) && m_sectorUpgrades) m_sectorUpgrades->Downgrade(component, sector);
    });
}

void SectorUpgradeMenu::TryUpgrade(SectorUpgradeComponentId component, EnergyComponentId energy, u32 sector,
                                   u32 upgrade) {
    if (!m_sectorUpgrades || !energy.IsValid() || !m_energy) return;
    BuySectorUpgrade(*m_sectorUpgrades, *m_energy, component, energy, sector, upgrade);
}

void SectorUpgradeMenu::ExportVisualData(ArrayView<VehicleData> records) const {
    tqPROFILE_ZONE("SectorUpgradeMenu");
    for (VehicleData& r : records) r.sectorMenu = -1;
    if (!m_players) return;
    ForEachUpgradeMenuDriver(*m_players, m_entries.Size(), [&](int, const Player& p, u32 k) {
        const u32 slot = p.vehicle.Index();
        // The slot is checked against the records because a player's vehicle handle need not index
        // one of them.
        if (slot < records.Size()) records[slot].sectorMenu = m_entries[k].state;
    });
}

}  // namespace tavik
