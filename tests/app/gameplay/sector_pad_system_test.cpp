// Upgrade pads: what a pass over a pad pays by slot, team and lap, which
// trigger counts, and which rows the pass visits.
#include <gtest/gtest.h>

#include <vector>

#include "app/gameplay/sector_fixture.h"
#include "lua/lua_support.h"
#include "support/harness.h"

namespace tavik::test {
namespace {

class SectorPads : public SectorRaceTest {
protected:
    void SetUp() override {
        SectorRaceTest::SetUp();
        Pads().m_track = &track;
        // Each table has its own scale, so an amount tells which table and level it came from: 20
        // is charge at level 2, 200 discharge for the owner at level 2, 2000 the discharge loss at
        // level 2. Level n is read from entry n - 1.
        for (u32 i = 0; i < 3; ++i) {
            Pads().m_chargeGive[i] = 10 * s32(i + 1);
            Pads().m_dischargeGive[i] = 100 * s32(i + 1);
            Pads().m_dischargeSteal[i] = 1000 * s32(i + 1);
            Pads().m_plasmaGive[i] = 7;
        }
    }
    SectorPadSystem& Pads() { return m_tables->sectorPad; }
    SectorPadComponent& PadRow(GameVehicleId id) { return *Pads().Find(Vehicle(id).m_sectorPad.Get()); }

    // The trigger of a pad node, mapped to its pad.
    const PhysicsTrigger* PadTrigger(u32 sector, u32 pad) {
        // Pads of the four sectors take indices 0 to 7, for example sector 1, pad 1 gives 3.
        // Higher indices stay free for triggers that are not valid pads.
        const PhysicsTrigger* t = Trigger(sector * 2 + pad);
        track.m_pads[t] = Pad{sector, pad};
        return t;
    }
    const PhysicsTrigger* Trigger(u32 index) {
        return reinterpret_cast<const PhysicsTrigger*>(&m_triggerBytes[index]);
    }
    // The physics row keeps a view, so the list is stored in the fixture first. An empty list
    // removes the racer's earlier touch.
    void Touch(GameVehicleId id, std::vector<const PhysicsTrigger*> triggers) {
        m_touched.push_back(std::move(triggers));
        const auto& kept = m_touched.back();
        Physics(id).triggers = ArrayView<const PhysicsTrigger* const>(kept.data(), u32(kept.size()));
    }
    // The newest gate result names lap - 1 (0-based); lap 0: none yet.
    void OnLap(GameVehicleId id, s32 lap) {
        // The old results are dropped so that exactly one lap is on record: lap 3 is stored as lap
        // index 2, and lap 0 leaves the list empty.
        CheckpointResults& r = Checkpoint(id).checkpoints_crossed;
        r.clear();
        if (lap > 0) r.push_back({{lap - 1, 0, 0}, 1.0, 0});
    }
    ArrayView<SectorPadSystem::SectorPadOutput> Tick(u32 rows = 4) {
        return Pads().PostTick(m_scope, *m_vehicles, m_owner, m_stages, rows);
    }

    // The owning team of each sector, with -1 for no owner. The levels below are indexed by
    // sector, then by slot.
    s32 m_owner[4] = {-1, -1, -1, -1};
    u32 m_stages[4][4] = {};
    u8 m_triggerBytes[32] = {};
    std::vector<std::vector<const PhysicsTrigger*>> m_touched;
};

// The cases run in order on the same two racers, and the lap stored for each pad carries over from
// one case to the next. Moving or inserting a case can therefore change what later ones pay.
TEST_F(SectorPads, PayTable) {
    const GameVehicleId own = AddRacer(2);
    const GameVehicleId other = AddRacer(3);
    m_owner[1] = 2;
    struct Case {
        const char* what;
        u32 slot;  // the bought slot of sector 1, at level 2
        bool owner;
        s32 lap;
        u32 pad;
        bool pays;
        float amount;
    };
    // With level 2 bought, the owner gets entry 1 of the give table, and an opponent loses entry 1
    // of the steal table as a negative amount. Touching an opponent's charge pad pays nothing but
    // still uses up the lap, which is why the opponent's discharge case runs on lap 4.
    const Case cases[] = {
        {"charge, owner, lap 3", 0, true, 3, 0, true, 20.0f},
        {"the sector's other pad on the same lap", 0, true, 3, 1, true, 20.0f},
        {"the first pad again on the same lap", 0, true, 3, 0, false, 0.0f},
        {"the first pad on the next lap", 0, true, 4, 0, true, 20.0f},
        {"charge, opponent", 0, false, 3, 0, false, 0.0f},
        {"charge, opponent, same lap once more", 0, false, 3, 0, false, 0.0f},
        {"discharge, opponent", 1, false, 4, 0, true, -2000.0f},
        {"discharge, owner", 1, true, 5, 0, true, 200.0f},
        {"plasma slot", 2, true, 6, 0, false, 0.0f},
        {"slot 3", 3, true, 7, 0, false, 0.0f},
        {"before the first gate", 0, true, 0, 1, false, 0.0f},
    };
    for (const Case& c : cases) {
        // Exactly one slot of the sector holds a level in each case; the other three are set back
        // to 0.
        for (u32 k = 0; k < 4; ++k) m_stages[1][k] = k == c.slot ? 2 : 0;
        const GameVehicleId id = c.owner ? own : other;
        OnLap(id, c.lap);
        Touch(id, {PadTrigger(1, c.pad)});
        // Lifts the other racer off its pad, so any output comes from the racer under test.
        Touch(c.owner ? other : own, {});
        const auto out = Tick();
        ASSERT_EQ(out.Size(), c.pays ? 1u : 0u) << c.what;
        if (c.pays) {
            EXPECT_EQ(out[0].energy, Vehicle(id).m_energy.Get()) << c.what;
            EXPECT_EQ(out[0].amount, c.amount) << c.what;
        }
        // The lap is recorded even when nothing is paid, as with the plasma slot. The index is
        // sector * 2 + pad, so sector 1 starts at 2.
        if (c.lap > 0) {
            EXPECT_EQ(PadRow(id).lastLapTouchedPad[2 + c.pad], c.lap) << c.what;
        }
    }
}

TEST_F(SectorPads, OnlyTheFirstPadTriggerCounts) {
    const GameVehicleId id = AddRacer(0);
    m_owner[0] = m_owner[2] = 0;
    m_stages[0][0] = 1;
    m_stages[2][0] = 3;
    OnLap(id, 1);
    // A trigger that is no pad and a broken pad record are passed over.
    const PhysicsTrigger* broken = Trigger(20);
    const PhysicsTrigger* wide = Trigger(21);
    // Neither record is a usable pad: the first names sector 4, past the last one, and the second
    // names pad 2 where a sector has pads 0 and 1.
    track.m_pads[broken] = Pad{4, 0};
    track.m_pads[wide] = Pad{0, 2};
    // Order decides here. The first valid pad is in sector 2 at level 3 and pays 30; the pad of
    // sector 0 behind it is ignored, and its lap is not recorded.
    Touch(id, {Trigger(30), broken, wide, PadTrigger(2, 1), PadTrigger(0, 0)});
    auto out = Tick();
    ASSERT_EQ(out.Size(), 1u);
    EXPECT_EQ(out[0].amount, 30.0f);
    EXPECT_EQ(PadRow(id).lastLapTouchedPad[0], 0);
    // Nothing has moved, so the pad in sector 2 is found again and its lap is used up. The search
    // still ends there: the pad in sector 0 does not pay in its place.
    out = Tick();
    EXPECT_EQ(out.Size(), 0u);
}

TEST_F(SectorPads, VisitsEnabledRowsUpToTheRowCount) {
    const GameVehicleId ids[3] = {AddRacer(0), AddRacer(0), AddRacer(0)};
    m_owner[0] = 0;
    m_stages[0][0] = 1;
    for (GameVehicleId id : ids) {
        OnLap(id, 1);
        Touch(id, {PadTrigger(0, 0)});
    }
    // The second row is released: its slot is skipped, not read.
    Pads().Release(Vehicle(ids[1]).m_sectorPad.Get());
    // The id on the vehicle is cleared as well, so it no longer names the released row.
    Vehicle(ids[1]).m_sectorPad = SectorPadComponentId();
    // Two rows are looked at: the first pays, the second is released, and the third is not
    // reached.
    EXPECT_EQ(Tick(2).Size(), 1u);
    // More players than rows: the pass stops at the table's end.
    const auto out = Tick(50);
    // The first row was paid for lap 1 in the pass before, so the third is the one left to pay.
    ASSERT_EQ(out.Size(), 1u);
    EXPECT_EQ(out[0].energy, Vehicle(ids[2]).m_energy.Get());
}

TEST_F(SectorPads, NoTrackNoPay) {
    const GameVehicleId id = AddRacer(0);
    m_owner[0] = 0;
    m_stages[0][0] = 1;
    OnLap(id, 1);
    Touch(id, {PadTrigger(0, 0)});
    // Everything else is set up for a payment, so the missing track alone accounts for the empty
    // result.
    Pads().m_track = nullptr;
    EXPECT_EQ(Tick().Size(), 0u);
    ExpectAssertions missing;
    Pads().InitializeScene(nullptr, m_lua, LuaTableReference());
    EXPECT_TRUE(missing.Saw("track"));
}

// Member order matters: the block backs the allocator, the allocator backs the scope, and the pad
// system is built from the scope.
class SectorPadScript : public LuaFixture {
protected:
    std::vector<u8> m_block = std::vector<u8>(16 * 1024);
    StackAlloc m_alloc{m_block.data(), m_block.size()};
    Scope m_scope{m_alloc, "test"};
    SectorPadSystem m_pads{m_scope, 2};
    Track m_track;
};

TEST_F(SectorPadScript, ReadsTheFourAmounts) {
    Run(R"(
sectorupgrades = {}
function sectorupgrades.ChargeGive() return 1, 2, 3 end
function sectorupgrades.DischargeGive() return 4, 5, 6 end
function sectorupgrades.PlasmaGive() error("no plasma") end
)");
    LuaTableReference table;
    TryGetGlobal(table, L, LuaGlobalKey("sectorupgrades", true));
    // Values other than zero are planted first, so the zeros expected below prove that a failed or
    // missing function overwrites old amounts instead of leaving them.
    m_pads.m_plasmaGive[0] = 9;
    m_pads.m_dischargeSteal[2] = 9;
    {
        ExpectAssertions missing;  // no "DischargeSteal"
        m_pads.InitializeScene(&m_track, *state, table);
        EXPECT_EQ(missing.Count(), 1);
    }
    table.Release(L);
    EXPECT_EQ(m_pads.m_track, &m_track);
    const s32 expected[4][3] = {{1, 2, 3}, {4, 5, 6}, {0, 0, 0}, {0, 0, 0}};
    // The same order as the expected rows: charge, discharge, plasma, steal. Charge and discharge
    // come from the script, plasma fails and steal is missing.
    const s32* got[4] = {m_pads.m_chargeGive, m_pads.m_dischargeGive, m_pads.m_plasmaGive, m_pads.m_dischargeSteal};
    for (u32 f = 0; f < 4; ++f)
        for (u32 i = 0; i < 3; ++i) EXPECT_EQ(got[f][i], expected[f][i]) << f << " " << i;
    // The failing plasma function reaches the error handler once. The missing function is counted
    // as an assertion above, not here.
    EXPECT_EQ(errors.Calls(), 1);
}

}  // namespace
}  // namespace tavik::test
