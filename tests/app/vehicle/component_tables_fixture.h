/*
 * Builds a table for each kind of vehicle component in the caller's scope and points a
 * GameplayData at them, so gameplay code can run on real tables without the full set-up. A test
 * then gives a vehicle its rows, either a bare one in each table or the linked subset a racer
 * needs, and can compare the total row count before and after an operation. The gameplay data
 * holds addresses of the tables in the same object, so the struct must stay where it was built.
 */
#pragma once
// Every component table a vehicle has rows in, with the gameplay data that
// points at them.
#include "gameplay/gameplay_data.h"
#include "vehicle/game_vehicle.h"

namespace tavik::test {

struct ComponentTables {
    // n is the row count given to each table, except that track abilities get 4 * n, because a
    // vehicle holds an array of those: the default of 4 gives 16.
    explicit ComponentTables(Scope& scope, u32 n = 4)
        : energy(scope, n), plasma(scope, n), wind(scope, n), wrongWay(scope, n), booster(scope, n), fusion(scope, n),
          upgrades(scope, n), kers(scope, n), glider(scope, n), checkpoint(scope, n), sectorUpgrade(scope, n),
          sectorCells(scope, n), sectorPad(scope, n), deathzone(scope, n), reset(scope, n),
          trackAbility(scope, 4 * n) {
        data.m_energySystem = &energy;
        data.m_plasmaSystem = &plasma;
        data.m_windSystem = &wind;
        data.m_wrongWaySystem = &wrongWay;
        data.m_boosterSystem = &booster;
        data.m_fusionSystem = &fusion;
        data.m_upgradesSystem = &upgrades;
        data.m_kersSystem = &kers;
        data.m_gliderSystem = &glider;
        data.m_checkpointSystem = &checkpoint;
        data.m_sectorUpgradeSystem = &sectorUpgrade;
        data.m_sectorCellsSystem = &sectorCells;
        data.m_sectorPadSystem = &sectorPad;
        data.m_deathzoneSystem = &deathzone;
        data.m_resetSystem = &reset;
        data.m_trackAbilitySystem = &trackAbility;
    }
    // The total over the sixteen tables, so a row left behind in one of them shows as a
    // difference. One Fill on empty tables gives 15 plus the length of the track ability array.
    u32 Rows() const {
        return energy.Count() + plasma.Count() + wind.Count() + wrongWay.Count() + booster.Count() + fusion.Count() +
               upgrades.Count() + kers.Count() + glider.Count() + checkpoint.Count() + sectorUpgrade.Count() +
               sectorCells.Count() + sectorPad.Count() + deathzone.Count() + reset.Count() + trackAbility.Count();
    }
    // One row in every table for v, as the vehicle set-up makes them.
    void Fill(GameVehicle& v) {
        v.m_energy = energy.Allocate();
        v.m_plasma = plasma.Allocate();
        v.m_wind = wind.Allocate();
        v.m_wrongWay = wrongWay.Allocate();
        v.m_booster = booster.Allocate();
        v.m_fusion = fusion.Allocate();
        v.m_upgrades = upgrades.Allocate();
        v.m_kers = kers.Allocate();
        v.m_glider = glider.Allocate();
        v.m_checkpoint = checkpoint.Allocate();
        v.m_sectorUpgrade = sectorUpgrade.Allocate();
        v.m_sectorCell = sectorCells.Allocate();
        v.m_sectorPad = sectorPad.Allocate();
        v.m_deathzone = deathzone.Allocate();
        v.m_reset = reset.Allocate();
        for (auto& a : v.m_trackAbilities) a = trackAbility.Allocate();
    }

    // The energy, plasma, booster, fusion, KERS and checkpoint rows of a
    // racer, linked as the set-up links them; a store of 1.
    void AddRaceRows(GameVehicle& v, GameVehicleId id, s32 controllerId = 0) {
        // All six rows are allocated before any is linked, because the links are handles of other
        // rows: the booster needs the fusion row's, and fusion the plasma row's.
        v.m_energy = energy.Allocate();
        v.m_plasma = plasma.Allocate();
        v.m_booster = booster.Allocate();
        v.m_fusion = fusion.Allocate();
        v.m_kers = kers.Allocate();
        v.m_checkpoint = checkpoint.Allocate();

        // Find's result is dereferenced unchecked, here and below, so n has to cover the vehicles
        // a test adds.
        EnergyComponent& e = *energy.Find(v.m_energy.Get());
        e.vehicle = id;
        e.maxEnergy = 1.0f;
        plasma.Find(v.m_plasma.Get())->vehicle = id;
        BoosterComponent& b = *booster.Find(v.m_booster.Get());
        b.controllerId = controllerId;
        b.vehicle = id;
        b.energyComponent = v.m_energy.Get();
        b.fusionComponent = v.m_fusion.Get();
        // Factors of 1 leave the products they enter unchanged, so a test sees the plain rates.
        b.boostMultplier = b.burnMultplier = b.boostPartFactor = 1.0f;
        FusionComponent& f = *fusion.Find(v.m_fusion.Get());
        f.controllerId = controllerId;
        f.vehicle = id;
        f.plasmaComponent = v.m_plasma.Get();
        KersComponent& k = *kers.Find(v.m_kers.Get());
        k.vehicle = id;
        k.energyComponent = v.m_energy.Get();
        k.kersPartFactor = 1.0f;
        CheckpointComponent& c = *checkpoint.Find(v.m_checkpoint.Get());
        c.vehicle = id;
        c.energyComponent = v.m_energy.Get();
        c.controllerId = controllerId;
    }

    EnergySystem energy;
    PlasmaSystem plasma;
    WindSystem wind;
    WrongWaySystem wrongWay;
    BoosterSystem booster;
    FusionSystem fusion;
    UpgradesSystem upgrades;
    KersSystem kers;
    GliderSystem glider;
    CheckpointSystem checkpoint;
    SectorUpgradeSystem sectorUpgrade;
    SectorCellsSystem sectorCells;
    SectorPadSystem sectorPad;
    DeathzoneSystem deathzone;
    ResetSystem reset;
    TrackAbilitySystem trackAbility;
    // Declared last and therefore destroyed first, while the tables it points at still exist.
    GameplayData data;
};

}  // namespace tavik::test
