/*
 * Extends the headless race so that a test can put racers into the sector tables and drive the
 * systems directly. AddRacer builds the linked rows, Times turns hand-written entries into a call
 * of NewSectorTimes, and Surface with On produces wheel contacts that the track maps to a sector.
 * The rules, the track and the entry lists live in the fixture because the systems and views keep
 * pointers to them. A racer has to be added before Row, RowOf or Entry is used with its id.
 */
#pragma once
// A headless race with sector rows: each racer gets the ownership, cell and
// pad rows the vehicle set-up gives it, linked to its checkpoint row, and the
// tables read one set of race rules. Track surfaces are keyed by stand-in
// materials the tests name by index.
#include <vector>

#include "app/gameplay/race_fixture.h"
#include "gameplay/sector_upgrade_system.h"
#include "track/track.h"

namespace tavik::test {

class SectorRaceTest : public RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        // Both systems hold a pointer to the same rules, so a rule changed in the middle of a test
        // applies from the next call on.
        m_tables->sectorUpgrade.m_raceRules = &m_rules;
        m_tables->sectorUpgrade.m_checkpoints = &m_tables->checkpoint;
        m_tables->sectorPad.m_raceRules = &m_rules;
        m_tables->sectorPad.m_checkpoints = &m_tables->checkpoint;
    }

    // Links run both ways: the vehicle stores the id of each new row, and each row stores the
    // vehicle. The team is written to the vehicle, the ownership row and the pad row, so a test
    // that changes one copy leaves the other two as they were.
    GameVehicleId AddRacer(s32 team) {
        const GameVehicleId id = AddVehicle();
        GameVehicle& v = Vehicle(id);
        v.m_teamId = team;
        v.m_sectorUpgrade = Sectors().Allocate();
        SectorUpgradeComponent& u = *Sectors().Find(v.m_sectorUpgrade.Get());
        u.vehicle = id;
        u.checkpoint = v.m_checkpoint.Get();
        u.teamId = team;
        v.m_sectorPad = m_tables->sectorPad.Allocate();
        SectorPadComponent& p = *m_tables->sectorPad.Find(v.m_sectorPad.Get());
        p.vehicle = id;
        p.checkpointId = v.m_checkpoint.Get();
        p.teamId = team;
        v.m_sectorCell = m_tables->sectorCells.Allocate();
        m_tables->sectorCells.Find(v.m_sectorCell.Get())->vehicle = id;
        return id;
    }

    SectorUpgradeSystem& Sectors() { return m_tables->sectorUpgrade; }
    SectorUpgradeComponentId RowOf(GameVehicleId id) { return Vehicle(id).m_sectorUpgrade.Get(); }
    SectorUpgradeComponent& Row(GameVehicleId id) { return *Sectors().Find(RowOf(id)); }
    // The sector is 0-based and used directly as an array index, so it must stay below 4.
    BestSectorTime& Best(u32 sector) { return Sectors().m_bestSectorTimes[sector]; }

    SectorTimeOutput Entry(GameVehicleId id, s32 lap, s32 sector, double time, bool finished = false) {
        SectorTimeOutput e;
        e.vehicle = id;
        e.sectorUpgrade = RowOf(id);
        e.lap = lap;
        e.sector = sector;
        e.time = time;
        e.finished = finished ? 1 : 0;
        return e;
    }
    SectorUpgradeSystem::SectorTimesResult Times(std::vector<SectorTimeOutput> entries) {
        // The entries are moved into a member because the system gets a view, not a copy. When the
        // outer list grows, the inner vectors move but keep their buffers, so earlier views stay
        // valid.
        m_entries.push_back(std::move(entries));
        const std::vector<SectorTimeOutput>& kept = m_entries.back();
        return Sectors().NewSectorTimes(m_scope, NextTick(), *m_vehicles,
                                        ArrayView<const SectorTimeOutput>(kept.data(), u32(kept.size())));
    }

    // A stand-in material for each surface the tests key.
    PhysicsMaterial* Material(u32 index) { return reinterpret_cast<PhysicsMaterial*>(&m_materialBytes[index]); }
    PhysicsMaterial* Surface(SectorMaterialKey::Type type, u32 sector) {
        // Gives each pair its own byte as long as the type is below 4: sector 2 with a type of
        // value 1 uses byte 9. Calling it again with the same pair returns the same pointer and
        // rewrites the same key.
        PhysicsMaterial* m = Material(sector * 4 + type);
        track.m_materialSectorKeys[m] = SectorMaterialKey{type, sector};
        return m;
    }
    WheelContact On(PhysicsMaterial* material, u32 wheel = 0) {
        WheelContact c = Contact(wheel, 0.0f, 0.0f);
        c.material = material;
        return c;
    }

    RaceRules m_rules;
    Track track;
    std::vector<std::vector<SectorTimeOutput>> m_entries;
    // Only the addresses of these bytes matter here: they act as distinct map keys. An index must
    // stay below 64.
    u8 m_materialBytes[64] = {};
};

}  // namespace tavik::test
