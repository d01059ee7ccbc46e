// Sector ownership: captures and level raises from sector times, the per-tick
// energy and plasma of owned surfaces, purchases, masks and end-of-race
// statistics, the script's rates and the checks of a replicated record.
#include <gtest/gtest.h>

#include <vector>

#include "app/gameplay/sector_fixture.h"
#include "app/gameplay/track_fixture.h"
#include "lua/lua_support.h"
#include "support/harness.h"
#include "tavik/core/replication/serialize.h"

namespace tavik::test {
namespace {

// These tests reach a state either by feeding sector times or by writing the sector record
// directly, then read that record and the racer's row.
class SectorOwnership : public SectorRaceTest {};

// The first time in a free sector captures it at level 1, and with no earlier time to compare, the
// reported delta is the whole time, 20. Later laps by the owner raise the level one step each
// until 3.
TEST_F(SectorOwnership, GiftCaptureRisesOnLaterLapsUpToThree) {
    const GameVehicleId a = AddRacer(0);
    auto r = Times({Entry(a, 1, 2, 20.0)});
    ASSERT_EQ(r.stages.Size(), 1u);
    EXPECT_EQ(r.stages[0].stage, 1u);
    EXPECT_EQ(r.stages[0].sector, 2);
    EXPECT_FLOAT_EQ(r.stages[0].timeDelta, 20.0f);
    EXPECT_EQ(Best(2).ownerVehicle, a);
    EXPECT_EQ(Best(2).ownerTeam, 0);
    EXPECT_EQ(Best(2).ownerTeamCount, 1u);

    const u32 levels[] = {2, 3, 3, 3};
    for (s32 lap = 2; lap <= 5; ++lap) {
        // At 25 seconds these laps are slower than the capture, so the raise depends on the lap
        // and not on beating the time.
        r = Times({Entry(a, lap, 2, 25.0)});
        EXPECT_EQ(Best(2).stage[0], levels[lap - 2]) << lap;
        // Laps 2 and 3 change the level and are reported. From lap 4 on the level is already 3, so
        // no output is produced.
        EXPECT_EQ(r.stages.Size(), lap <= 3 ? 1u : 0u) << lap;
        if (lap <= 3) {
            EXPECT_FLOAT_EQ(r.stages[0].timeDelta, 0.0f);
        }
    }
    // The time to beat is still the one from the capture; the slower laps did not replace it.
    EXPECT_DOUBLE_EQ(Best(2).sectorTime, 20.0);
}

// A time from the lap of the capture does not raise the level, even from another car of the team.
// On lap 2 the same car raises it to 2 with 30 seconds against 20, and the ownership stays with
// the car that made the capture.
TEST_F(SectorOwnership, TeamMateRaisesOnlyOnALaterLap) {
    const GameVehicleId a = AddRacer(1);
    const GameVehicleId mate = AddRacer(1);
    Times({Entry(a, 1, 0, 20.0)});
    Times({Entry(mate, 1, 0, 30.0)});
    EXPECT_EQ(Best(0).stage[0], 1u);
    auto r = Times({Entry(mate, 2, 0, 30.0)});
    EXPECT_EQ(Best(0).stage[0], 2u);
    // The view reaches as far as the highest vehicle with an output, so a reader must check that
    // an entry's vehicle is valid before using it.
    ASSERT_EQ(r.stages.Size(), u32(mate.Value()));
    EXPECT_EQ(r.stages[mate.Index()].stage, 2u);
    // The stage view is indexed by vehicle: a has no output.
    EXPECT_FALSE(r.stages[a.Index()].vehicle.IsValid());
    EXPECT_EQ(Best(0).ownerVehicle, a);
}

TEST_F(SectorOwnership, SlowerOwnerRaisesEqualOpponentDoesNotCapture) {
    const GameVehicleId a = AddRacer(0);
    const GameVehicleId b = AddRacer(1);
    Times({Entry(a, 1, 1, 20.0)});
    Times({Entry(a, 2, 1, 22.0)});
    EXPECT_EQ(Best(1).stage[0], 2u);
    // A rival still has to beat 20, not the 22 of the owner's latest lap.
    EXPECT_DOUBLE_EQ(Best(1).sectorTime, 20.0);

    auto r = Times({Entry(b, 2, 1, 20.0)});
    EXPECT_EQ(Best(1).ownerVehicle, a);
    EXPECT_EQ(r.stages.Size(), 0u);

    // Strictly faster: a new team, level back to 1, the time delta negative.
    r = Times({Entry(b, 2, 1, 18.0)});
    EXPECT_EQ(Best(1).ownerVehicle, b);
    EXPECT_EQ(Best(1).ownerTeam, 1);
    EXPECT_EQ(Best(1).stage[0], 1u);
    EXPECT_DOUBLE_EQ(Best(1).lastSectorTime, 20.0);
    ASSERT_EQ(r.stages.Size(), u32(b.Value()));
    EXPECT_FLOAT_EQ(r.stages[b.Index()].timeDelta, -2.0f);
    // a owned the sector from its capture to b's.
    EXPECT_GT(Row(a).sectorOwnershipTime, 0.0f);
}

// The pot of a sector is paid out when its owner enters it, that is, when the sector before it is
// completed. A finished entry still triggers this payment, yet sector 0 stays without an owner
// although nobody held it.
TEST_F(SectorOwnership, FinishedEntryCollectsInGiveButCapturesNothing) {
    m_rules.sectorUpgradeType = SectorUpgradeType::Give;
    m_rules.sectorCaptureAllowed = true;
    const GameVehicleId a = AddRacer(0);
    Times({Entry(a, 1, 1, 20.0)});
    Best(1).collectedEnergy = 3.5f;
    // Completing sector 0 enters sector 1, which a owns.
    auto r = Times({Entry(a, 2, 0, 10.0, true)});
    ASSERT_EQ(r.energy.Size(), 1u);
    EXPECT_EQ(r.energy[0].energy, Vehicle(a).m_energy.Get());
    EXPECT_FLOAT_EQ(r.energy[0].amount, 3.5f);
    // Paying out empties the pot, so the same energy cannot be collected twice.
    EXPECT_EQ(Best(1).collectedEnergy, 0.0f);
    EXPECT_FALSE(Best(0).ownerVehicle.IsValid());
    EXPECT_EQ(r.stages.Size(), 0u);
}

TEST_F(SectorOwnership, EntriesOutsideTheFourSectorsAreSkipped) {
    const GameVehicleId a = AddRacer(0);
    // One entry lies just past each end of the valid range 0 to 3. Without the range check they
    // would index outside the sector records.
    auto r = Times({Entry(a, 1, 4, 20.0), Entry(a, 1, -1, 20.0)});
    EXPECT_EQ(r.stages.Size(), 0u);
    for (u32 s = 0; s < 4; ++s) EXPECT_FALSE(Best(s).ownerVehicle.IsValid());
}

// In the pad mode a capture starts at level 0 in each slot, unlike the level 1 of the lap-based
// mode, and levels then rise by purchase. The first slot to be bought closes the others.
TEST_F(SectorOwnership, PadsCaptureZeroesLevelsThenOneSlotRisesToThree) {
    m_rules.sectorUpgradeType = SectorUpgradeType::Pads;
    const GameVehicleId a = AddRacer(0);
    const GameVehicleId b = AddRacer(1);
    Times({Entry(a, 1, 3, 20.0)});
    Best(3).stage[2] = 2;  // bought by the earlier team
    Times({Entry(b, 1, 3, 10.0)});
    for (u32 k = 0; k < 4; ++k) EXPECT_EQ(Best(3).stage[k], 0u) << k;
    // No level rises by laps in the purchase modes.
    Times({Entry(b, 2, 3, 12.0)});
    EXPECT_EQ(Best(3).stage[0], 0u);

    const SectorUpgradeComponentId id = RowOf(b);
    // Nothing is bought yet, so each slot is open. After the purchases below, slot 1 is closed
    // because it is full and the others because slot 1 is in use.
    for (u32 k = 0; k < 4; ++k) EXPECT_TRUE(Sectors().CanBeUpgraded(id, 3, k)) << k;
    for (int i = 0; i < 3; ++i) Sectors().Upgrade(id, 3, 1);
    EXPECT_EQ(Best(3).stage[1], 3u);
    for (u32 k = 0; k < 4; ++k) EXPECT_FALSE(Sectors().CanBeUpgraded(id, 3, k)) << k;
    {
        // Each of the five calls breaks a different rule and must report exactly once: full level,
        // foreign owner, slot out of range, sector out of range, and a downgrade by a team that
        // does not own the sector.
        ExpectAssertions refused;
        Sectors().Upgrade(id, 3, 1);  // never past 3
        Sectors().Upgrade(RowOf(a), 3, 0);  // not a's sector
        Sectors().Upgrade(id, 3, 4);
        Sectors().Upgrade(id, 4, 0);
        Sectors().Downgrade(RowOf(a), 3);
        EXPECT_EQ(refused.Count(), 5);
    }
    EXPECT_EQ(Best(3).stage[0], 0u);
    EXPECT_EQ(Best(3).stage[1], 3u);
    // The owner names the sector but no slot, and one call takes the bought slot from 3 straight
    // to 0.
    Sectors().Downgrade(id, 3);
    EXPECT_EQ(Best(3).stage[1], 0u);
}

TEST_F(SectorOwnership, UpgradeCostsAndProgress) {
    m_rules.sectorUpgradeType = SectorUpgradeType::Pads;
    const GameVehicleId a = AddRacer(0);
    Times({Entry(a, 1, 0, 20.0)});
    // Nine prices, three for each of the first three slots, found at slot * 3 + current level.
    // Slot 1 at level 2 reads entry 5, which is 600.
    for (u32 i = 0; i < 9; ++i) Sectors().m_padUpgradeCosts[i] = 100 * (i + 1);
    const SectorUpgradeComponentId id = RowOf(a);
    EXPECT_EQ(Sectors().GetUpgradeCost(id, 0, 3), 0u);
    Best(0).stage[1] = 2;
    EXPECT_EQ(Sectors().GetUpgradeCost(id, 0, 1), Sectors().m_padUpgradeCosts[5]);

    // held 3 against a price of 600 hundredths: half way.
    SectorUpgradeSystem::UpgradeOptions o;
    // Options are indexed by sector * 4 + slot, so this is slot 1 of sector 2.
    o.cost[4 * 2 + 1] = 77;  // a sector a does not own keeps its cost
    Sectors().GetUpgradeOptions(id, 3.0f, o);
    EXPECT_FLOAT_EQ(o.progress[1], 0.5f);
    EXPECT_EQ(o.cost[1], 600u);
    EXPECT_EQ(o.cost[0], 0u);  // another slot is bought
    EXPECT_EQ(o.progress[0], 0.0f);
    EXPECT_EQ(o.cost[4 * 2 + 1], 77u);
    EXPECT_EQ(o.progress[4 * 2 + 1], 0.0f);
    // The preset price in sector 2 is lower than the 600 of sector 0, so it becomes the cheapest
    // for slot 1: entries left in the options before the call take part in the comparison.
    EXPECT_EQ(o.cheapestCost[1], 77u);

    // A free price is covered at once, not 100 / 0 x 0.
    Best(0).stage[1] = 0;
    Sectors().m_padUpgradeCosts[0] = 0;
    Sectors().GetUpgradeOptions(id, 0.0f, o);
    EXPECT_EQ(o.cost[0], 0u);
    EXPECT_EQ(o.progress[0], 1.0f);
    EXPECT_EQ(o.progress[3], 1.0f);  // slot 3 never costs
    // Level 3 leaves nothing to buy, and the slot reads as complete even with no energy held.
    Best(0).stage[2] = 3;
    Sectors().GetUpgradeOptions(id, 0.0f, o);
    EXPECT_EQ(o.progress[2], 1.0f);
}

// Each sector takes four bits of its team's mask, so sector 2 starts at bit 8. Levels 1, 2 and 3
// set the patterns 4, 6 and 7, giving 0x400, 0x600 and 0x700. The highest level counts, whichever
// slot holds it.
TEST_F(SectorOwnership, TeamMasksFollowTheHighestLevel) {
    struct Case {
        u32 stage[4];
        s32 team;
        u32 expected;
    };
    const Case cases[] = {
        {{0, 2, 0, 0}, 1, 0x600}, {{0, 0, 3, 0}, 1, 0x700}, {{1, 0, 0, 0}, 1, 0x400},
        {{0, 0, 0, 0}, 1, 0x0},   {{2, 0, 0, 0}, 9, 0x0},
    };
    for (const Case& c : cases) {
        Best(2).ownerTeam = c.team;
        for (u32 k = 0; k < 4; ++k) Best(2).stage[k] = c.stage[k];
        const auto masks = Sectors().GetBestSectorLevels();
        // Team 9 has no mask of its own, so joining the masks shows that its level did not end up
        // in another team's.
        u32 all = 0;
        for (u32 m : masks.teamSectorKeyMask) all |= m;
        EXPECT_EQ(all, c.expected) << c.team;
        if (c.team < 8) {
            EXPECT_EQ(masks.teamSectorKeyMask[c.team], c.expected);
        }
    }
}

// Sectors 1 and 2 tie with five owners each, and the lower index is reported to every racer. The
// call also closes the running ownership: held since 4, ended at 10, it adds 6 seconds.
TEST_F(SectorOwnership, FinishCaptureReportsTheMostBattledSector) {
    const GameVehicleId a = AddRacer(0);
    const GameVehicleId b = AddRacer(1);
    const u32 counts[4] = {2, 5, 5, 1};
    for (u32 s = 0; s < 4; ++s) Best(s).ownerTeamCount = counts[s];
    Best(0).ownerVehicle = a;
    Best(0).ownerSectorComponent = RowOf(a);
    Best(0).ownerVehicleTime = 4.0;
    // a passes the first sector only, b the first two, faster.
    CheckpointSystem& cp = m_tables->checkpoint;
    const std::vector<CheckpointZone> zones = SquareTrack::Zones();
    cp.SetCheckpointZones({zones.data(), u32(zones.size())}, nullptr);
    // The first racer crosses four zones and the second six, with 10 and 8 seconds between zones,
    // so both have sector times but of different lengths.
    const s32 passA[] = {0, 1, 2, 3}, passB[] = {0, 1, 2, 3, 4, 5};
    for (s32 z : passA) cp.AddCheckpointResult(Checkpoint(a).checkpoints_crossed, z, 10.0 * z);
    for (s32 z : passB) cp.AddCheckpointResult(Checkpoint(b).checkpoints_crossed, z, 8.0 * z);
    s32 sectorsOfA = 0;
    for (s32 s = 1; s <= 4; ++s) sectorsOfA += cp.GetBestSectorTime(Checkpoint(a).checkpoints_crossed, s) > 0.0f;
    // Makes sure the loop at the end meets both kinds of sector, those the first racer has timed
    // and those it has not. Without this the test could pass while checking one branch only.
    ASSERT_GT(sectorsOfA, 0);
    ASSERT_LT(sectorsOfA, 4);

    Sectors().FinishCapture(10.0);
    for (GameVehicleId id : {a, b}) {
        EXPECT_EQ(Row(id).captureData.mostBattledSector, 1);
        EXPECT_EQ(Row(id).captureData.mostSectorOwners, 5);
    }
    EXPECT_FLOAT_EQ(Row(a).sectorOwnershipTime, 6.0f);
    const CaptureData& d = Row(a).captureData;
    // Sector times are asked for with numbers 1 to 4, while the result array starts at 0. With two
    // racers the next best time is the other one's, and a sector the racer has no time for holds
    // -1.
    for (s32 s = 1; s <= 4; ++s) {
        const bool own = cp.GetBestSectorTime(Checkpoint(a).checkpoints_crossed, s) > 0.0f;
        const float others = cp.GetBestSectorTime(Checkpoint(b).checkpoints_crossed, s);
        EXPECT_EQ(d.nextBestSectorTimes[s - 1], own ? others : -1.0f) << s;
        if (own) {
            EXPECT_GT(others, 0.0f);
        }
    }
}

// Teams are compared by their summed ownership time, and the racer reported goes with the winning
// team. A strictly greater sum is needed to replace a lower team, so with no time at all team 0
// remains with an invalid vehicle.
TEST_F(SectorOwnership, BestOwnershipSumsEveryTeamTiesToTheLower) {
    struct Case {
        s32 teams[2];
        float times[2];
        s32 team;
        // An index into the two racers; 2 stands for no vehicle.
        u32 racer;
    };
    const Case cases[] = {
        {{5, 2}, {9.0f, 3.0f}, 5, 0},  // team 5 wins with only two rows
        {{3, 1}, {4.0f, 4.0f}, 1, 1},  // a tie goes to the lower team
        {{3, 1}, {0.0f, 0.0f}, 0, 2},  // nobody owned anything: team 0, no vehicle
    };
    const GameVehicleId ids[2] = {AddRacer(0), AddRacer(0)};
    for (const Case& c : cases) {
        for (u32 i = 0; i < 2; ++i) {
            // Only the team in the ownership row is changed here; the vehicle keeps team 0. The
            // result must therefore come from the rows.
            Row(ids[i]).teamId = c.teams[i];
            Row(ids[i]).sectorOwnershipTime = c.times[i];
        }
        const auto best = Sectors().GetBestSectorOwnership();
        EXPECT_EQ(best.team, c.team);
        EXPECT_EQ(best.vehicle, c.racer < 2 ? ids[c.racer] : GameVehicleId());
    }
}

class SectorSurfaces : public SectorRaceTest {
protected:
    // a owns sector 0 at level, the other racer b is an opponent in it.
    void Own(u32 level) {
        a = AddRacer(0);
        b = AddRacer(1);
        // A real capture fills in the owner, its team and its row. The level is written over
        // afterwards, so a test can start at any level without driving more laps.
        Times({Entry(a, 1, 0, 20.0)});
        Best(0).stage[0] = level;
        // Entry n belongs to level n, and entry 0 is left alone. At level 2 the owner gains 1.0,
        // an opponent loses 0.5 and the transfer efficiency is 0.2. The loss is stored as a
        // negative rate.
        for (u32 i = 1; i < 4; ++i) {
            Sectors().m_energyAdditionRate[i] = 0.5f * float(i);
            Sectors().m_energySubtractionRate[i] = -0.25f * float(i);
            Sectors().m_transferEfficiency[i] = 0.1f * float(i);
        }
    }
    // Ticks with a step of 1.0, so the expected amounts are the plain rates. The fixture's own
    // track is used unless a test passes another.
    SectorUpgradeSystem::TickResult Tick(const Track* t = nullptr) {
        return Sectors().PostTick(m_scope, t ? t : &track, NextTick(1.0f), *m_vehicles);
    }
    GameVehicleId a, b;
};

// The barrier gives from level 1, the top surface from level 2 and the bottom one from level 3.
// Both sides of these limits are tried, together with a barrier at level 0.
TEST_F(SectorSurfaces, GiftSurfacesNeedTheirLevel) {
    m_rules.sectorCaptureAllowed = true;
    struct Case {
        SectorMaterialKey::Type type;
        u32 level;
        bool gives;
    };
    const Case cases[] = {
        {SectorMaterialKey::Barrier, 1, true},      {SectorMaterialKey::TrackTop, 1, false},
        {SectorMaterialKey::TrackTop, 2, true},     {SectorMaterialKey::TrackBottom, 2, false},
        {SectorMaterialKey::TrackBottom, 3, true},  {SectorMaterialKey::Barrier, 0, false},
    };
    Own(1);
    // 100 m/s is 360 km/h, beyond the speed where the speed factor reaches 1, so the amounts
    // depend on the level alone.
    SetForwardSpeed(a, 100.0f);
    for (const Case& c : cases) {
        Best(0).stage[0] = c.level;
        SetContacts(a, {On(Surface(c.type, 0))});
        const auto r = Tick();
        ASSERT_EQ(r.energy.Size(), c.gives ? 1u : 0u) << c.type << " " << c.level;
        if (c.gives) {
            EXPECT_FLOAT_EQ(r.energy[0].amount, 0.5f * float(c.level));
        }
    }
    // A surface of a fifth zone, an unknown material and no material give nothing.
    Best(0).stage[0] = 3;
    // Index 40 lies clear of the 16 that Surface can hand out for the four sectors. It is keyed by
    // hand to sector 4, whereas 41 is not in the map at all.
    PhysicsMaterial* fifth = Material(40);
    track.m_materialSectorKeys[fifth] = SectorMaterialKey{SectorMaterialKey::Barrier, 4};
    SetContacts(a, {On(fifth), On(Material(41)), On(nullptr)});
    EXPECT_EQ(Tick().energy.Size(), 0u);
}

// The gain grows in a straight line from 50 to 300 km/h: at 175 it is (175 - 50) / 250 = 0.5, and
// beyond 300 it stays at 1. A factor of 0 still produces an output, with amount 0.
TEST_F(SectorSurfaces, GiftSpeedFactorAndAlignment) {
    m_rules.sectorCaptureAllowed = true;
    Own(1);
    SetContacts(a, {On(Surface(SectorMaterialKey::Barrier, 0))});
    struct Case {
        float kmh;
        float factor;
    };
    for (const Case& c : {Case{50.0f, 0.0f}, Case{175.0f, 0.5f}, Case{300.0f, 1.0f}, Case{400.0f, 1.0f}}) {
        // The table is in km/h and the vehicle speed in m/s, hence the division by 3.6.
        SetForwardSpeed(a, c.kmh / 3.6f);
        const auto r = Tick();
        ASSERT_EQ(r.energy.Size(), 1u);
        EXPECT_NEAR(r.energy[0].amount, 0.5f * c.factor, 1e-5f) << c.kmh;
    }

    // Along a path running +x: driving with it counts fully, against it not.
    SquareTrack square;
    // The square track has its own surface map. Without this copy the contact's material would be
    // unknown there and nothing would be given.
    square.track.m_materialSectorKeys = track.m_materialSectorKeys;
    const TVec4<float> up{0, 1, 0, 0};
    for (const float dir : {1.0f, -1.0f}) {
        const TVec4<float> fwd{dir, 0, 0, 0};
        // The side axis is derived from up and forward, so the pose stays a proper rotation for
        // both directions. Velocity and facing flip together: the car drives forwards each time,
        // once with the path and once against it.
        const Mat4 pose(Cross(up, fwd), up, fwd, {100.0f, 0.0f, 0.0f, 1.0f});
        SetMotion(a, {dir * 300.0f / 3.6f, 0.0f, 0.0f}, pose);
        const auto r = Tick(&square.track);
        ASSERT_EQ(r.energy.Size(), 1u);
        EXPECT_NEAR(r.energy[0].amount, dir > 0 ? 0.5f : 0.0f, 1e-5f) << dir;
    }
}

// An opponent on an owned barrier at level 2 loses 0.5 in the three modes that charge it. Steal
// names the owner's energy as the receiver with efficiency 0.2, Give puts 0.5 * 0.2 = 0.1 into the
// sector's pot, and Take passes nothing on.
TEST_F(SectorSurfaces, OpponentsPayByMode) {
    m_rules.sectorCaptureAllowed = true;
    Own(2);
    SetContacts(b, {On(Surface(SectorMaterialKey::Barrier, 0))});
    // 50 m/s is 180 km/h, inside the range where an owner's gain would be scaled down. The full
    // 0.5 is expected all the same, so the loss does not depend on speed.
    SetForwardSpeed(b, 50.0f);
    struct Case {
        SectorUpgradeType mode;
        bool output;
        float efficiency;
        bool robbed;
        float collected;
    };
    const Case cases[] = {
        {SectorUpgradeType::Steal, true, 0.2f, true, 0.0f},
        {SectorUpgradeType::Give, true, 0.0f, false, 0.1f},
        {SectorUpgradeType::Take, true, 0.0f, false, 0.0f},
        {SectorUpgradeType::Gift, false, 0.0f, false, 0.0f},
        {SectorUpgradeType::Pads, false, 0.0f, false, 0.0f},
    };
    for (const Case& c : cases) {
        m_rules.sectorUpgradeType = c.mode;
        // The pot is emptied before each mode, or the 0.1 from Give would still be there for the
        // next one.
        Best(0).collectedEnergy = 0.0f;
        const auto r = Tick();
        ASSERT_EQ(r.energy.Size(), c.output ? 1u : 0u) << u32(c.mode);
        EXPECT_NEAR(Best(0).collectedEnergy, c.collected, 1e-6f);
        if (!c.output) continue;
        EXPECT_EQ(r.energy[0].energy, Vehicle(b).m_energy.Get());
        EXPECT_FLOAT_EQ(r.energy[0].amount, -0.5f);
        EXPECT_FLOAT_EQ(r.energy[0].transferEfficiency, c.efficiency);
        EXPECT_EQ(r.energy[0].otherEnergy, c.robbed ? Vehicle(a).m_energy.Get() : EnergyComponentId());
    }
    // Without capture nothing is taken.
    m_rules.sectorCaptureAllowed = false;
    m_rules.sectorUpgradeType = SectorUpgradeType::Take;
    EXPECT_EQ(Tick().energy.Size(), 0u);
}

// No contacts are set, so plasma comes from owning the sector and not from touching it. The first
// tick shows that the plasma rule must be on.
TEST_F(SectorSurfaces, PlasmaForEveryOwnedSector) {
    Own(1);
    EXPECT_EQ(Tick().plasma.Size(), 0u);
    m_rules.plasma = true;
    // Slot 0 holds level 1 and slot 3 now holds level 2. The higher one picks the rate.
    Best(0).stage[3] = 2;
    auto r = Tick();
    ASSERT_EQ(r.plasma.Size(), 1u);
    EXPECT_EQ(r.plasma[0].plasma, Vehicle(a).m_plasma.Get());
    EXPECT_FLOAT_EQ(r.plasma[0].amount, m_rules.plasmaRateStage2);
    // In the pad mode only the plasma slot counts.
    m_rules.sectorUpgradeType = SectorUpgradeType::Pads;
    m_rules.sectorCaptureAllowed = true;
    r = Tick();
    ASSERT_EQ(r.plasma.Size(), 1u);
    // Slot 2 is the plasma slot and is still at level 0, so the rate for level 0 is paid although
    // slot 3 holds 2.
    EXPECT_FLOAT_EQ(r.plasma[0].amount, m_rules.plasmaRateStage0);
}

// A record that arrives from outside may name a row, team or level that does not exist, and the
// check must refuse it before it is used as an index. Id 4 is in range and passes although a
// single racer was added, since an unused row can still be named.
TEST_F(SectorOwnership, ReadRecordsAreChecked) {
    AddRacer(0);
    BitStream<0> stream;
    struct Case {
        void (*edit)(BestSectorTime&);
        bool ok;
    };
    const Case cases[] = {
        {[](BestSectorTime&) {}, true},
        {[](BestSectorTime& b) { b.ownerSectorComponent = SectorUpgradeComponentId(4); }, true},  // released row
        {[](BestSectorTime& b) { b.ownerSectorComponent = SectorUpgradeComponentId(5); }, false},
        {[](BestSectorTime& b) { b.fastestSectorComponent = SectorUpgradeComponentId(900); }, false},
        {[](BestSectorTime& b) { b.stage[3] = 4; }, false},
        {[](BestSectorTime& b) { b.ownerTeam = -2; }, false},
    };
    for (const Case& c : cases) {
        // Starting from a default record keeps one case's bad value from failing the next.
        Best(1) = BestSectorTime();
        c.edit(Best(1));
        EXPECT_EQ(TableRowCheck<SectorUpgradeSystem>::Check(stream, Sectors()), c.ok);
    }
}

// The times must come back bit for bit, so the comparisons are exact. The values would not survive
// a shorter format: 1/3 has no finite binary form, and 1e9 + 0.001 loses its fraction in a 32-bit
// float.
TEST(SectorTimes, TravelWhole) {
    BestSectorTime a, b;
    a.sectorTime = 62.0004;
    a.lastSectorTime = 1.0 / 3.0;
    a.ownerVehicleTime = 1e9 + 0.001;
    a.ownerTeam = 2;
    std::vector<u64> words(32);
    BitStream<1> out(words.data(), u32(words.size()));
    SerializeObject(out, &a, bind::TypeOf<BestSectorTime>());
    ASSERT_FALSE(out.error);
    // Reads the same words from the start into a default record, so matching values can only come
    // from the stream.
    BitStream<0> in(words.data(), u32(words.size()));
    DeserializeObject(in, &b, bind::TypeOf<BestSectorTime>());
    ASSERT_FALSE(in.error);
    EXPECT_EQ(b.sectorTime, a.sectorTime);
    EXPECT_EQ(b.lastSectorTime, a.lastSectorTime);
    EXPECT_EQ(b.ownerVehicleTime, a.ownerVehicleTime);
    EXPECT_EQ(b.ownerTeam, 2);
}

// The script side: rates, efficiencies, options and prices.
class SectorScript : public LuaFixture {
protected:
    // Runs the script first, since the table is looked up by its global name and does not exist
    // before that.
    void Load(const char* source) {
        Run(source);
        TryGetGlobal(m_table, L, LuaGlobalKey("sectorupgrades", true));
    }
    // Runs even when a fatal assert ends the test early, so the reference is given back. A test
    // that loaded no table has nothing to release.
    void TearDown() override {
        if (!m_table.Empty()) m_table.Release(L);
    }
    std::vector<u8> m_block = std::vector<u8>(64 * 1024);
    StackAlloc m_alloc{m_block.data(), m_block.size()};
    Scope m_scope{m_alloc, "test"};
    // Declared before the system, which receives its address on construction.
    RaceRules m_rules;
    SectorUpgradeSystem m_system{m_scope, 2, &m_rules};
    LuaTableReference m_table;
};

// The rates come back as tables with named fields, the buying option as a table with one flag, and
// the efficiencies and prices as three plain numbers.
constexpr const char* kSectorScript = R"(
sectorupgrades = {}
function sectorupgrades.OwnerRates() return { ownerRates1 = 1, ownerRates2 = 2, ownerRates3 = 3 } end
function sectorupgrades.OppositionRates()
  return { oppositionRates1 = -1, oppositionRates2 = -2, oppositionRates3 = -3 }
end
function sectorupgrades.TransferEfficiency() return 0.25, 0.5, 0.75 end
function sectorupgrades.BuySectorOptions() return { ResetEnergy = true } end
function sectorupgrades.ChargeCost() return 10, 20, 30 end
function sectorupgrades.DischargeCost() return 40, 50, 60 end
)";

TEST_F(SectorScript, ReadsEveryFunctionAndZerosWhatIsMissing) {
    Load(kSectorScript);
    // A stale price in the plasma group, entries 6 to 8. It has to be gone after the load,
    // although the script has no function for that group.
    m_system.m_padUpgradeCosts[7] = 99;
    {
        ExpectAssertions missing;  // "PlasmaCost" is reported as a failed call
        m_system.ReloadLua(*state, m_table);
        EXPECT_EQ(missing.Count(), 1);
    }
    // Script value n lands in entry n, and entry 0, for level 0, stays zero.
    const float add[4] = {0, 1, 2, 3}, sub[4] = {0, -1, -2, -3}, eff[4] = {0, 0.25f, 0.5f, 0.75f};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(m_system.m_energyAdditionRate[i], add[i]);
        EXPECT_EQ(m_system.m_energySubtractionRate[i], sub[i]);
        EXPECT_EQ(m_system.m_transferEfficiency[i], eff[i]);
    }
    EXPECT_TRUE(m_system.m_buySectorOptions.ResetEnergy);
    const u32 costs[9] = {10, 20, 30, 40, 50, 60, 0, 0, 0};  // no "PlasmaCost"
    for (u32 i = 0; i < 9; ++i) EXPECT_EQ(m_system.m_padUpgradeCosts[i], costs[i]) << i;

    // The rules' own rates win over the script's.
    m_rules.overrideSectorRates = true;
    // The second load reports the missing plasma price again, so its assertion has to be expected
    // too.
    ExpectAssertions missing;
    m_system.ReloadLua(*state, m_table);
    EXPECT_EQ(m_system.m_energyAdditionRate[2], m_rules.ownerRates2);
    EXPECT_EQ(m_system.m_energySubtractionRate[3], m_rules.oppositionRates3);
    // The override covers the owner and opposition rates; the efficiency still comes from the
    // script.
    EXPECT_EQ(m_system.m_transferEfficiency[1], 0.25f);
}

// A function that raises an error and one that returns a wrong type both end in zeros. With 0.5,
// "x", 1 even the valid first number is dropped, so a result is taken whole or not at all.
TEST_F(SectorScript, ErrorsGiveZeros) {
    Load(R"(
sectorupgrades = {}
function sectorupgrades.OwnerRates() error("broken") end
function sectorupgrades.TransferEfficiency() return 0.5, "x", 1 end
function sectorupgrades.ChargeCost() return 1, 2, 3 end
)");
    // Old values that must not survive the failed load.
    m_system.m_energyAdditionRate[1] = 7.0f;
    m_system.m_transferEfficiency[1] = 7.0f;
    ExpectAssertions missing;
    m_system.ReloadLua(*state, m_table);
    EXPECT_EQ(m_system.m_energyAdditionRate[1], 0.0f);
    EXPECT_EQ(m_system.m_transferEfficiency[1], 0.0f);
    // Failures in the functions before it do not stop the load: the charge prices are still read.
    EXPECT_EQ(m_system.m_padUpgradeCosts[2], 3u);
    EXPECT_GE(errors.Calls(), 2);
}

}  // namespace
}  // namespace tavik::test
