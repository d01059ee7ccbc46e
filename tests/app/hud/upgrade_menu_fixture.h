#pragma once
// A headless race for the upgrade menus: two local drivers (inputs 0 and 1)
// and an AI driver (input 2), each vehicle with a sector row and 10 units of
// energy, and sector prices of 1.0 energy.
#include "app/gameplay/frame_hook_fixture.h"
#include "gameplay/energy_system.h"
#include "gameplay/sector_upgrade_system.h"

namespace tavik::test {

class UpgradeMenuTest : public FrameHookTest {
protected:
    void SetUp() override {
        FrameHookTest::SetUp();
        GameSceneConfig cfg;
        cfg.clients[0].numPlayers = 2;
        cfg.clients[0].players[1].localController = 1;
        cfg.raceRules.numRacers = 3;
        cfg.raceRules.winCondition = GameRules::AllSectorsCaptured;
        m_players = m_scope.New<PlayerSystem>(m_scope, Data(), cfg, m_noClient, *m_vehicles);
        Data().m_playerSystem = m_players;
        for (u32 i = 0; i < m_players->NumPlayers(); ++i) {
            const Player& p = *m_players->GetPlayer(int(i));
            LinkRows(p.vehicle, p.inputIndex);
            GameVehicle& v = Vehicle(p.vehicle);
            v.m_sectorUpgrade = Sectors().Allocate();
            Sectors().Find(v.m_sectorUpgrade.Get())->vehicle = p.vehicle;
            Energy(p.vehicle).maxEnergy = 10.0f;
            Energy(p.vehicle).energystore = 10.0f;
        }
        // Prices in hundredths: slot x 3 + level.
        for (u32& cost : Sectors().m_padUpgradeCosts) cost = 100;
    }

    SectorUpgradeSystem& Sectors() { return m_tables->sectorUpgrade; }
    SectorUpgradeComponentId SectorRow(u32 player) { return Vehicle(VehicleOf(player)).m_sectorUpgrade.Get(); }
    void Own(u32 sector, u32 player) {
        Sectors().m_bestSectorTimes[sector].ownerVehicle = VehicleOf(player);
        Sectors().m_bestSectorTimes[sector].ownerSectorComponent = SectorRow(player);
    }
    u32 Stage(u32 sector, u32 slot) { return Sectors().m_bestSectorTimes[sector].stage[slot]; }
    float& EnergyOf(u32 player) { return Energy(VehicleOf(player)).energystore; }
};

}  // namespace tavik::test
