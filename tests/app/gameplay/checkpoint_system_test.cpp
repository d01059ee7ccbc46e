// Race progress on a data-built eight-gate loop (four sectors of two
// subsectors): scripted laps through the tick, the gate test, the time
// queries over a fixed result list, respawns, best laps and their uploads,
// race order, fades, and what a replicated row may not hold.
#include "gameplay/checkpoint_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/gameplay/track_fixture.h"
#include "online/leaderboards.h"
#include "gameplay/gameplay_data.h"
#include "online/expo_competition.h"
#include "support/harness.h"
#include "tavik/platform/tarvel.h"
#include "thread/support.h"
#include "vehicle/game_vehicle.h"

namespace tavik::test {
namespace {

// Fixture that stands in for physics and the game loop. A test calls Make first, moves vehicles
// with Place, advances the clock with Tick, and runs the end-of-frame work with PostUpdate, which
// does not move the clock.
class CheckpointLoop : public ::testing::Test {
protected:
    // Builds the systems, installs the zones and then creates one row per vehicle. It appends to
    // m_ids, so a test that calls it again must clear that list first, or Row would look up ids of
    // the previous system.
    void Make(u32 vehicles, GameRules rules = GameRules::FreeForAll, s32 laps = 3,
              std::vector<CheckpointZone> zones = SquareTrack::Zones()) {
        m_vehicles = std::make_unique<GameVehicleSystem>(m_scope.Get(), vehicles, nullptr, nullptr, false);
        m_cp = std::make_unique<CheckpointSystem>(m_scope.Get(), vehicles, rules, laps);
        m_cp->SetCheckpointZones({zones.data(), u32(zones.size())}, &m_sq.Spatial());
        for (u32 i = 0; i < vehicles; ++i) {
            const GameVehicleId v = m_vehicles->CreateVehicle(m_scope.Get());
            // No physics runs here, so the result is marked valid by hand and Place writes its
            // transform.
            m_vehicles->Find(v)->m_physicsResult.valid = true;
            // Energy ids start at 10, which keeps them apart from the slot numbers in the output
            // checks.
            m_ids.push_back(m_cp->Create(m_data, v, EnergyComponentId(u16(10 + i)), s32(i), true, true));
            Place(i, 50.0f);
        }
    }
    CheckpointComponent& Row(u32 i) { return *m_cp->Find(m_ids[i]); }
    // Writes only the translation row of the transform. It finds the vehicle through its
    // checkpoint row, so the id must already be in m_ids.
    void Place(u32 i, float distance) {
        const TVec4<float> p = SquareTrack::PointAt(distance);
        m_vehicles->Find(Row(i).vehicle)->m_physicsResult.transform[3] = {p.x, p.y, p.z, 1.0f};
    }
    // One step of 0.1 s. The sample carries the new time, the step and the time before it, so a
    // gate crossed in this tick is stamped with the new m_time.
    CheckpointSystem::TickOutputs Tick() {
        m_time += 0.1;
        FrameTimeSample s{m_time, 0.1f, m_time - 0.1, ++m_tick};
        return m_cp->PreTick(m_scope.Get(), s, *m_vehicles, &m_sq.Spatial());
    }
    // Drives vehicle i through gate zone (5 m either side); the outputs of
    // the tick that crossed it.
    CheckpointSystem::TickOutputs Cross(u32 i, float distance) {
        // A crossing needs a previous position on one side of the gate and a current one on the
        // other. The first tick settles the vehicle 5 m before the gate and its outputs are
        // dropped; the second carries it through. Each crossing therefore takes 0.2 s.
        Place(i, distance - 5.0f);
        Tick();
        Place(i, distance + 5.0f);
        return Tick();
    }
    CheckpointSystem::TickOutputs CrossZone(u32 i, u32 zone) { return Cross(i, SquareTrack::ZoneDistance(zone)); }
    // Uses the time of the last tick. With started set, a row without results gets its start
    // result, after which gates begin to count; the default submission has no receivers.
    ArrayView<VehicleFadeFlash> PostUpdate(bool started, CheckpointSystem::LapSubmission to = {},
                                           bool noSubmissions = false) {
        FrameTimeSample s{m_time, 0.1f, m_time - 0.1, m_tick};
        return m_cp->PostUpdate(m_scope.Get(), to, 0.1f, s, *m_vehicles, started, false, true, noSubmissions,
                                m_rules);
    }

    // Declared first so that it is destroyed last: the systems below are built on this heap and
    // refer to the track's spatial data.
    HeapScope m_scope{1 << 24};
    SquareTrack m_sq;
    GameplayData m_data;
    RaceRules m_rules;
    std::unique_ptr<GameVehicleSystem> m_vehicles;
    std::unique_ptr<CheckpointSystem> m_cp;
    std::vector<CheckpointComponentId> m_ids;
    double m_time = 10.0;
    u32 m_tick = 0;
};

TEST_F(CheckpointLoop, ScriptedLapsGiveOrderedResultsSectorTimesAndTheFinish) {
    Make(1);
    // These are counts, not highest indices: the sectors run 0 to 3 and the subsectors 0 to 1.
    EXPECT_EQ(m_cp->MaxSector(), 4);
    EXPECT_EQ(m_cp->MaxSubsector(), 2);
    // Before the start result no gate counts.
    CrossZone(0, 1);
    EXPECT_TRUE(Row(0).checkpoints_crossed.empty());
    PostUpdate(true);
    ASSERT_EQ(Row(0).checkpoints_crossed.size(), 1u);
    // The start result opens the first sector. Each finished sector appends its end time, so
    // back() is the start of the sector being driven.
    std::vector<double> sectorStart{m_time};

    // What one gate crossing should yield. An energy lap of 0 marks a sector start within the lap,
    // 1 a completed lap; sectorDone is the zero-based sector that just ended.
    struct Step {
        u32 zone;
        bool counts;
        s32 energyLap;      // -1: no energy output
        s32 sectorDone;     // -1: no sector time
    };
    // Even gates open a sector and so end the one before: gate 2 ends sector 0, and gate 0 ends
    // sector 3 together with the lap. Gate 3 comes first each lap while gate 1 is due, and must
    // leave no result.
    const Step lap[] = {
        {3, false, -1, -1},  // skips gate 1
        {1, true, -1, -1},   {2, true, 0, 0}, {3, true, -1, -1}, {4, true, 0, 1},
        {5, true, -1, -1},   {6, true, 0, 2}, {7, true, -1, -1}, {0, true, 1, 3},
    };
    u32 energyLaps = 0;
    for (s32 l = 1; l <= 3; ++l) {
        for (const Step& s : lap) {
            const size_t before = Row(0).checkpoints_crossed.size();
            const CheckpointSystem::TickOutputs out = CrossZone(0, s.zone);
            SCOPED_TRACE(testing::Message() << "lap " << l << " zone " << s.zone);
            EXPECT_EQ(Row(0).checkpoints_crossed.size(), before + (s.counts ? 1 : 0));
            ASSERT_EQ(out.energy.Size(), s.energyLap < 0 ? 0u : 1u);
            if (s.energyLap >= 0) {
                EXPECT_EQ(out.energy[0].lap, u8(s.energyLap));
                EXPECT_EQ(out.energy[0].energy, EnergyComponentId(10));
                // Only gate 0 adds 1, so three laps have to sum to 3.
                energyLaps += s.energyLap;
            }
            ASSERT_EQ(out.sectorTimes.Size(), s.sectorDone < 0 ? 0u : 1u);
            if (s.sectorDone >= 0) {
                EXPECT_EQ(out.sectorTimes[0].sector, s.sectorDone);
                EXPECT_EQ(out.sectorTimes[0].lap, l);
                EXPECT_NEAR(out.sectorTimes[0].time, m_time - sectorStart.back(), 1e-4);
                sectorStart.push_back(m_time);
            }
            if (s.zone == 0) {
                EXPECT_TRUE(Row(0).lapChange);
            }
            // Without this the flag of an earlier lap would still be set at the next gate 0 and
            // the check above would prove nothing.
            m_cp->ClearLapChanges();
            if (Row(0).finishRacePos) break;
        }
    }
    EXPECT_EQ(energyLaps, 3u);
    EXPECT_EQ(Row(0).finishRacePos, 1u);
    EXPECT_EQ(m_cp->GetWinner(), Row(0).vehicle);
    EXPECT_TRUE(m_cp->AllFinished());
    EXPECT_DOUBLE_EQ(Row(0).raceTimeElapsed, m_time);
    // Known laps count from 1 while stored positions count from 0: after three full laps the
    // newest position is {3, 0, 0}, which reads as lap 4.
    EXPECT_EQ(Row(0).lastKnownLap, 4);
    EXPECT_EQ(Row(0).checkpoints_crossed.back().pos, (trackposition{3, 0, 0}));
}

// A racer left off a full grid never finishes: the race ends once the
// others are in.
TEST_F(CheckpointLoop, ARacerLeftOffTheGridIsNoFinishToWaitFor) {
    Make(2, GameRules::FreeForAll, 1);
    Row(1).outOfRace = true;
    PostUpdate(true);
    // Row 1 is already left out, so this waits for row 0 alone.
    EXPECT_FALSE(m_cp->AllFinished());
    for (u32 zone : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 0u}) CrossZone(0, zone);
    EXPECT_EQ(Row(0).finishRacePos, 1u);
    // A finish position of 0 means not finished. The excluded row keeps it although the race is
    // over.
    EXPECT_EQ(Row(1).finishRacePos, 0u);
    EXPECT_TRUE(m_cp->AllFinished());
    Row(1).outOfRace = false;
    EXPECT_FALSE(m_cp->AllFinished()) << "a racer on the grid is waited for";
}

TEST_F(CheckpointLoop, TrackProgressFollowsThePathBetweenTheNewestGates) {
    Make(1);
    PostUpdate(true);
    CrossZone(0, 1);  // now 5 m past the gate at 300 m
    // Gates stand 200 m apart from 100 m on, round a loop of 1600 m. At 305 m the vehicle is 205 m
    // into sector 0, which runs 400 m from gate 0 to gate 2.
    EXPECT_NEAR(Row(0).lastKnownTrackPos, 305.0f / 1600.0f, 1e-5f);
    EXPECT_EQ(Row(0).lastKnownSector, 0);
    EXPECT_NEAR(Row(0).lastKnownSectorPos, 205.0f / 400.0f, 1e-4f);
    EXPECT_EQ(Row(0).lastKnownLap, 1);
    EXPECT_NEAR(Row(0).trackDistance, 305.0f, 1e-3f);
    EXPECT_FLOAT_EQ(Row(0).trackLength, 1600.0f);
    EXPECT_NEAR(Row(0).trackDirection.x, 1.0f, 1e-6f);
    // Beyond the next gate without crossing it: the location stays.
    Place(0, 520.0f);
    Tick();
    EXPECT_NEAR(Row(0).lastKnownTrackPos, 305.0f / 1600.0f, 1e-5f);
    EXPECT_EQ(Row(0).currentRacePos, 1u);
}

TEST_F(CheckpointLoop, ASingleSectorMeasuresAWholeLap) {
    std::vector<CheckpointZone> zones = SquareTrack::Zones();
    // Leaves gates 0 and 1, both in sector 0, so the sector ends where it starts. Its length must
    // then be the whole loop rather than zero: 100 m past the start gives 100 / 1600.
    zones.resize(2);
    zones[1].t_pos.sector = 0;
    zones[1].t_pos.subsector = 1;
    Make(1, GameRules::FreeForAll, 3, zones);
    EXPECT_EQ(m_cp->MaxSector(), 1);
    PostUpdate(true);
    Place(0, 200.0f);
    Tick();
    EXPECT_NEAR(Row(0).lastKnownSectorPos, 100.0f / 1600.0f, 1e-4f);
}

TEST_F(CheckpointLoop, PointToPointFinishesAtTheFinishGateOnly) {
    Make(1, GameRules::FreeForAll, 1);
    // Set after Make, since the flag and the finish gate belong to the system that Make creates,
    // and before the start so the whole race runs under it.
    m_cp->m_pointToPoint = true;
    const Mat4 finish = SquareTrack::GateAt(1550.0f);
    // The finish gate is kept apart from the installed zones and carries -1 for sector and
    // subsector, as it belongs to neither.
    m_cp->m_finishZone = CheckpointZone::Create("finish_point", finish, finish, -1, -1);
    PostUpdate(true);
    for (u32 z = 1; z < 8; ++z) {
        const auto out = CrossZone(0, z);
        EXPECT_EQ(out.energy.Size(), 0u) << z;  // sector starts give nothing here
    }
    EXPECT_EQ(Row(0).finishRacePos, 0u);
    CrossZone(0, 0);  // the start gate is no lap here
    EXPECT_EQ(Row(0).finishRacePos, 0u);
    // The finish stands 50 m beyond gate 7. Crossing it takes over what gate 0 does on a loop:
    // energy for a lap, the lap change and the finish position.
    const auto out = Cross(0, 1550.0f);
    ASSERT_EQ(out.energy.Size(), 1u);
    EXPECT_EQ(out.energy[0].lap, 1);
    EXPECT_EQ(Row(0).finishRacePos, 1u);
    EXPECT_TRUE(Row(0).lapChange);
    EXPECT_EQ(Row(0).lastKnownLap, 2);
    // The result of the finish is stored under zone 0, so it reads as the start of the next lap,
    // which is why the known lap is 2.
    EXPECT_EQ(Row(0).checkpoints_crossed.back().zoneid, 0);
}

// Results at zones 0..n-1 from t = 100, one a second.
void CheckpointFillResults(CheckpointSystem& cp, CheckpointResults& r, std::vector<s32> zones, double t0 = 100.0) {
    r.clear();
    // Each position is derived from the results already present, so the zones must be added in
    // driving order to a cleared list. Zones 0 to 7 followed by 0 end on {1, 0, 0}; with leftovers
    // the laps would carry on from them.
    for (size_t i = 0; i < zones.size(); ++i) cp.AddCheckpointResult(r, zones[i], t0 + double(i));
}

TEST_F(CheckpointLoop, Respawns) {
    Make(4);
    // The flags say which gates have a respawn transform of their own, here gates 1 and 2. Gate 0
    // has none, so a racer who has only started falls back to a spawn point.
    std::vector<CheckpointZone> zones = SquareTrack::Zones({false, true, true});
    m_cp->SetCheckpointZones({zones.data(), u32(zones.size())}, &m_sq.Spatial());
    m_cp->m_spawnPoints.Allocate(3, MemoryTag());
    // The x of each point equals its index, so comparing positions tells which point was taken.
    for (u32 i = 0; i < 3; ++i) m_cp->m_spawnPoints[i][3] = {float(i), 0, -10, 1};
    // -1 means no spawn point assigned yet; the first respawn that needs one assigns it and the
    // row keeps it.
    for (u32 i = 0; i < 4; ++i) Row(i).spawningat = -1;

    struct Case {
        const char* what;
        u32 row;
        std::vector<s32> zones;  // results before; empty keeps the row's own
        bool restartLap;
        size_t resultsAfter;
        s32 zone;
        bool atSpawnPoint;
        s32 spawnPoint;  // -1: a zone's respawn transform
        s32 lap, previousSector;
    };
    // The cases share one system and run in order. Rows 0 to 3 draw points 0, 1, 2 and then 3 % 3
    // = 0. In the restart case ten results shrink to nine, ending on gate 0 of lap 2; gate 0 has
    // no transform, so the search goes back into lap 1 and finds gate 2. The previous sector
    // wraps: from sector 0 it is 3, while {0, 1, 2} stands in sector 1 and gives 0.
    const Case cases[] = {
        {"no results: next spawn point", 0, {}, false, 0, -1, true, 0, 1, 3},
        {"restart without results restamps nothing", 1, {}, true, 0, -1, true, 1, 1, 3},
        {"third row, third point", 2, {0}, false, 1, -1, true, 2, 1, 3},
        {"fourth row wraps to the first point", 3, {0}, false, 1, -1, true, 0, 1, 3},
        {"past a respawn zone: its transform", 3, {0, 1}, false, 2, 1, false, -1, 1, 3},
        {"the first row keeps its point", 0, {0}, false, 1, -1, true, 0, 1, 3},
        {"restart cuts back to the lap's start", 0, {0, 1, 2, 3, 4, 5, 6, 7, 0, 1}, true, 9, 2, false, -1, 2, 3},
        {"at a respawn zone", 1, {0, 1, 2}, false, 3, 2, false, -1, 1, 0},
    };
    for (const Case& c : cases) {
        CheckpointComponent& row = Row(c.row);
        if (!c.zones.empty()) CheckpointFillResults(*m_cp, row.checkpoints_crossed, c.zones);
        const CheckpointSystem::RespawnInput in{m_ids[c.row], u8(c.restartLap)};
        const auto out = m_cp->Respawn(m_scope.Get(), {&in, 1}, 500.0);
        ASSERT_EQ(out.Size(), 1u) << c.what;
        EXPECT_EQ(row.checkpoints_crossed.size(), c.resultsAfter) << c.what;
        EXPECT_EQ(out[0].vehicle, row.vehicle) << c.what;
        EXPECT_EQ(out[0].zone, c.zone) << c.what;
        EXPECT_EQ(out[0].atSpawnPoint, u8(c.atSpawnPoint)) << c.what;
        // The zone is looked up only when no spawn point is expected, so the -1 of the spawn point
        // cases never reaches the lookup.
        const Mat4 expected =
            c.spawnPoint >= 0 ? m_cp->m_spawnPoints[u32(c.spawnPoint)] : m_cp->GetCheckpointZone(c.zone).spawn;
        EXPECT_EQ(out[0].transform[3].x, expected[3].x) << c.what;
        EXPECT_EQ(out[0].transform[3].y, expected[3].y) << c.what;
        EXPECT_EQ(out[0].lap, c.lap) << c.what;
        EXPECT_EQ(out[0].previousSector, c.previousSector) << c.what;
        EXPECT_DOUBLE_EQ(row.spawnTime, 500.0) << c.what;
    }
    // The cut lap: zones 0..7, 0 kept, the lap start restamped.
    EXPECT_EQ(Row(0).checkpoints_crossed.back().zoneid, 0);
    // The fill stamped this result 108; the restart moves the lap's start to the respawn time and
    // leaves the older results as they were.
    EXPECT_DOUBLE_EQ(Row(0).checkpoints_crossed.back().time, 500.0);
    EXPECT_DOUBLE_EQ(Row(0).checkpoints_crossed[7].time, 107.0);
    // Four rows drew a point once each. The first row's later respawn reused its own and did not
    // advance the counter, which keeps counting past the three points.
    EXPECT_EQ(m_cp->m_nextSpawnPoint, 4u);
}

TEST_F(CheckpointLoop, RestartKeepsTheLapStartOfZonesZeroOneTwoZeroOne) {
    Make(1);
    // A jump from gate 2 to gate 0 still begins a new lap. The restart must therefore drop only
    // the last result and restamp the fourth, not go back to the very first.
    CheckpointFillResults(*m_cp, Row(0).checkpoints_crossed, {0, 1, 2, 0, 1});
    const CheckpointSystem::RespawnInput in{m_ids[0], 1};
    m_cp->Respawn(m_scope.Get(), {&in, 1}, 300.0);
    ASSERT_EQ(Row(0).checkpoints_crossed.size(), 4u);
    EXPECT_EQ(Row(0).checkpoints_crossed.back().zoneid, 0);
    EXPECT_DOUBLE_EQ(Row(0).checkpoints_crossed.back().time, 300.0);
    EXPECT_DOUBLE_EQ(Row(0).checkpoints_crossed[2].time, 102.0);
}

TEST_F(CheckpointLoop, OneResultAtARespawnStartStillTakesASpawnPoint) {
    Make(1);
    std::vector<CheckpointZone> zones = SquareTrack::Zones({true});
    m_cp->SetCheckpointZones({zones.data(), u32(zones.size())}, &m_sq.Spatial());
    m_cp->m_spawnPoints.Allocate(3, MemoryTag());
    m_cp->m_spawnPoints[1][3] = {7, 0, -10, 1};
    // Three points exist, so the next one is 4 % 3 = 1, the only one given an x of 7.
    m_cp->m_nextSpawnPoint = 4;
    Row(0).spawningat = -1;
    CheckpointFillResults(*m_cp, Row(0).checkpoints_crossed, {0});
    const CheckpointSystem::RespawnInput in{m_ids[0], 0};
    const auto out = m_cp->Respawn(m_scope.Get(), {&in, 1}, 20.0);
    ASSERT_EQ(out.Size(), 1u);
    EXPECT_EQ(out[0].zone, 0);
    // Gate 0 has a transform of its own, so the output names zone 0 and not a spawn point. With a
    // single result the row still draws a point, and the transform is that point's.
    EXPECT_EQ(out[0].atSpawnPoint, 0);
    EXPECT_EQ(Row(0).spawningat, 1);
    EXPECT_EQ(out[0].transform[3].x, 7.0f);
}

TEST(CheckpointSetup, RespawnBeforeZonesAreInstalled) {
    HeapScope scope;
    CheckpointSystem cp(scope, 1, GameRules::FreeForAll, 3);
    GameplayData data;
    const CheckpointComponentId id = cp.Create(data, GameVehicleId(1), EnergyComponentId(1), 0, false, true);
    cp.AddCheckpointResult(cp.Find(id)->checkpoints_crossed, 0, 1.0);
    const CheckpointSystem::RespawnInput in{id, 0};
    // Has to exist before the call so that the assertion is captured instead of ending the test.
    ExpectAssertions expect;  // no zone to read a transform from
    const auto out = cp.Respawn(scope, {&in, 1}, 2.0);
    ASSERT_EQ(out.Size(), 1u);
    // Without zones there is one sector, so the sector before sector 0 wraps to itself.
    EXPECT_EQ(out[0].previousSector, 0);
}

// The platform's boards, recorded.
struct CheckpointFakeBoards {
    static inline int uploads = 0;
    static inline s32 lastScore = 0;
    static inline std::string lastFind;
    static TarvelApiLeaderboard Find(TarvelApiHandle, const char* name) {
        lastFind = name;
        // Any non-null handle will do; the fakes never look behind it.
        return reinterpret_cast<TarvelApiLeaderboard>(0x10);
    }
    static s32 Upload(TarvelApiHandle, TarvelApiLeaderboard, const s32* scores, s32, const TarvelApiTextPair*, s32) {
        ++uploads;
        lastScore = scores[0];
        return 1;
    }
};

// Records every lap time it is handed, in order, so a test can tell laps sent here from those sent
// to a leaderboard.
struct CheckpointLapCompetition final : ExpoCompetition {
    void Update(float) override {}
    const ExpoCompetitionConfig& Config() const override { return config; }
    void SubmitLapTime(float time, u16 vehicle) override { laps.push_back({time, vehicle}); }
    ExpoCompetitionConfig config;
    std::vector<std::pair<float, u16>> laps;
};

TEST_F(CheckpointLoop, BestLapsAndUploads) {
    TarvelApiFunctions table{};
    table.FindLeaderboard = &CheckpointFakeBoards::Find;
    table.UploadLeaderboardData = &CheckpointFakeBoards::Upload;
    // The table lives on this stack frame, so the old pointer has to be put back before the test
    // returns.
    const TarvelApiFunctions* saved = g_tarvelApi;
    g_tarvelApi = &table;
    CheckpointFakeBoards::uploads = 0;

    Make(1);
    m_rules.leaderboardName = "track";
    HeapScope boardsScope;
    LeaderboardsUpload boards(boardsScope);
    Tarvel platform;
    platform.m_client = reinterpret_cast<void*>(0x1);
    // A leftover value that has to be gone at the end, where -1 is expected.
    boards.pendingScore = 77;
    CheckpointLapCompetition competition;
    const CheckpointSystem::LapSubmission to{&boards, &competition};

    // Expected values are the state after the lap, accumulated over the cases. Laps count from 1,
    // so the third case is lap 3; -1 stands for no such lap.
    struct Case {
        const char* what;
        double lapTime;
        bool noSubmissions;
        bool isEvent;
        s32 bestLap, prevbestLap;
        int uploads;
        s32 score;
        const char* board;
    };
    // Scores are whole milliseconds: 62.0004 s becomes 62000. Only a new best reaches the board,
    // so after the 61.0 lap, which is best but not sent, the last score stays 61500. The slower
    // lap changes neither best nor board.
    const Case cases[] = {
        {"a first lap is a best lap", 62.0004, false, false, 1, -1, 1, 62000, "track_2020"},
        {"an equal lap is not", 62.0004, false, false, 1, -1, 1, 62000, "track_2020"},
        {"a faster lap, no season", 61.5, false, true, 3, 1, 2, 61500, "track"},
        {"no submissions: best, not sent", 61.0, true, false, 4, 3, 2, 61500, "track"},
        {"a slower lap", 70.0, false, false, 4, 3, 2, 61500, "track"},
    };
    CheckpointResults& r = Row(0).checkpoints_crossed;
    CheckpointFillResults(*m_cp, r, {0}, 100.0);
    double t = 100.0;
    size_t submitted = 0;
    for (const Case& c : cases) {
        t += c.lapTime;
        // Gates 1 to 7 share one time and gate 0 closes the lap at t, so the lap lasts exactly
        // lapTime from the previous gate 0.
        for (s32 z = 1; z <= 8; ++z) m_cp->AddCheckpointResult(r, z % 8, z == 8 ? t : t - 1.0);
        m_rules.leaderboardWithoutSeason = c.isEvent;
        // No tick crosses a gate here, so the flag that makes PostUpdate look at the finished lap
        // is set by hand.
        Row(0).lapChange = true;
        PostUpdate(false, to, c.noSubmissions);
        m_cp->ClearLapChanges();
        EXPECT_EQ(Row(0).bestLap, c.bestLap) << c.what;
        EXPECT_EQ(Row(0).prevbestLap, c.prevbestLap) << c.what;
        EXPECT_EQ(CheckpointFakeBoards::uploads, c.uploads) << c.what;
        EXPECT_EQ(CheckpointFakeBoards::lastScore, c.score) << c.what;
        EXPECT_EQ(boards.currentName.c_str(), std::string(c.board)) << c.what;
        // The competition receives each permitted lap, best or not, so its count grows on the
        // equal and the slower lap as well.
        if (!c.noSubmissions) ++submitted;
        EXPECT_EQ(competition.laps.size(), submitted) << c.what;
    }
    EXPECT_EQ(boards.pendingScore, -1);
    EXPECT_NEAR(competition.laps[0].first, 62.0004f, 1e-4f);
    EXPECT_EQ(competition.laps[0].second, Row(0).vehicle.Value());

    // No name, or a driver whose laps are not sent: nothing goes out.
    Row(0).bestLap = -1;
    m_rules.leaderboardName = "";
    Row(0).lapChange = true;
    PostUpdate(false, to);
    Row(0).upload = false;
    m_rules.leaderboardName = "track";
    // Forgetting the best lap makes the newest lap a best again. The upload count staying at 2 is
    // then due to the row's upload flag and not to a slow lap.
    Row(0).bestLap = -1;
    Row(0).lapChange = true;
    PostUpdate(false, to);
    EXPECT_EQ(CheckpointFakeBoards::uploads, 2);
    g_tarvelApi = saved;
}

TEST_F(CheckpointLoop, RaceOrder) {
    struct Case {
        const char* what;
        GameRules rules;
        std::vector<float> bestLapTimes;  // per row; 0: none
        std::vector<float> distances;     // per row, on the first lap
        std::vector<u32> positions;
    };
    // Positions count from 1 and are listed by row. In the time trial 62.0 beats 63.5, and the row
    // without a best lap comes last although it is furthest along. In the last case the same rows
    // go by progress: rows 0 and 1 are on their second lap, ahead of row 2 at 280 m on its first.
    const Case cases[] = {
        {"by progress", GameRules::FreeForAll, {0, 0, 0}, {120, 260, 180}, {3, 1, 2}},
        {"a tie goes to the lower slot", GameRules::FreeForAll, {0, 0, 0}, {150, 150, 120}, {1, 2, 3}},
        {"time trial: best laps first, fastest ahead", GameRules::TimeTrial, {63.5f, 62.0f, 0}, {120, 120, 280},
         {2, 1, 3}},
        {"best laps count only on a time trial", GameRules::FreeForAll, {63.5f, 62.0f, 0}, {200, 130, 280},
         {1, 2, 3}},
    };
    for (const Case& c : cases) {
        // Make appends its ids, so without this the rows of the first case would still be the ones
        // looked up.
        m_ids.clear();
        Make(3, c.rules);
        for (u32 i = 0; i < 3; ++i) {
            CheckpointResults& r = Row(i).checkpoints_crossed;
            if (c.bestLapTimes[i] > 0) {
                // A finished first lap, then the start of a new one.
                CheckpointFillResults(*m_cp, r, {0, 1, 2, 3, 4, 5, 6, 7}, 0.0);
                // The lap started at 0.0, so the time of this result is also the lap time.
                m_cp->AddCheckpointResult(r, 0, c.bestLapTimes[i]);
                Row(i).bestLap = 1;
            } else {
                CheckpointFillResults(*m_cp, r, {0}, 0.0);
            }
            Place(i, c.distances[i]);
            // With both positions at the target the tick sees no movement, and the jump made by
            // Place cannot count as a gate crossing.
            Row(i).prevPos = Row(i).position = SquareTrack::PointAt(c.distances[i]);
        }
        Tick();
        for (u32 i = 0; i < 3; ++i) EXPECT_EQ(m_cp->GetRacePosition(m_ids[i]), c.positions[i]) << c.what << " " << i;
    }
}

TEST_F(CheckpointLoop, FadeAfterARespawnAndFlashAtALapStart) {
    Make(1);
    // The lap start lies 9 s before the clock's 10.0, long enough ago that no flash mixes with the
    // fade.
    CheckpointFillResults(*m_cp, Row(0).checkpoints_crossed, {0}, 1.0);
    const struct {
        double sinceSpawn;
        size_t entries;
        float fade;
    } cases[] = {{0.1, 1, 0.0f}, {0.5, 1, 0.375f}, {1.0, 0, 1.0f}, {3.0, 0, 1.0f}};
    for (const auto& c : cases) {
        // The clock stands still between the cases; the spawn time is moved back instead.
        Row(0).spawnTime = m_time - c.sinceSpawn;
        const auto out = PostUpdate(false);
        // An entry is returned only when there is something to draw: at a full fade of 1 without a
        // flash the vehicle is left out.
        ASSERT_EQ(out.Size(), c.entries) << c.sinceSpawn;
        if (c.entries) {
            EXPECT_NEAR(out[0].fade, c.fade, 1e-6f) << c.sinceSpawn;
            EXPECT_EQ(out[0].flash, 0.0f);
        }
    }
    // A lap began 0.15 s ago: half a flash.
    Row(0).spawnTime = 0.0;
    // The spawn is now 10 s back and the fade complete, so the flash alone must be enough to
    // produce an entry.
    CheckpointFillResults(*m_cp, Row(0).checkpoints_crossed, {0}, m_time - 0.15);
    const auto out = PostUpdate(false);
    ASSERT_EQ(out.Size(), 1u);
    EXPECT_FLOAT_EQ(out[0].fade, 1.0f);
    EXPECT_NEAR(out[0].flash, 0.5f, 1e-5f);
}

TEST_F(CheckpointLoop, ExportFillsTheVehiclesSlot) {
    Make(2);
    PostUpdate(true);
    CrossZone(1, 1);
    CrossZone(1, 2);
    CrossZone(1, 3);
    // One entry per vehicle, indexed by slot, so vehicle 1 has to fill out[1] and leave out[0] to
    // the other.
    std::vector<CheckpointData> out(2);
    m_cp->ExportVisualData(m_time, {out.data(), 2});
    const CheckpointData& d = out[1];
    EXPECT_EQ(d.lap, 1);
    EXPECT_EQ(d.zone, 3);
    // Sectors and subsectors are exported counting from 1 while the zone stays an index: gate 3 is
    // sector 1, subsector 1 in the stored position and shows as 2 and 2.
    EXPECT_EQ(d.sector, 2);
    EXPECT_EQ(d.subsector, 2);
    EXPECT_EQ(d.racePosition, 1u);
    EXPECT_EQ(out[0].racePosition, 2u);
    // Only sector 0 has ended, at gate 2. Two crossings of 0.2 s each make it about 0.4 s, and as
    // the newest finished sector it is also the previous one.
    EXPECT_NEAR(d.previousSectorTime, d.latestSectorTimes[0], 1e-5f);
    EXPECT_GT(d.latestSectorTimes[0], 0.0f);
    EXPECT_EQ(d.bestLap, -1);
    EXPECT_EQ(d.bestLapSectorTimes[0], -1.0f);
    EXPECT_FALSE(d.finished);
}

TEST(CheckpointZone, GateGeometry) {
    // A gate at (100, 5, 50) facing +z; X is +x, Y is +y.
    const Mat4 gate({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {100, 5, 50, 1});
    // The respawn transform equals the gate's, which counts as having none.
    const CheckpointZone z = CheckpointZone::Create("g", gate, gate, 1, 0);
    EXPECT_FALSE(z.hasSpawn);
    EXPECT_TRUE(z.initialized);
    // The plane's last term is minus the normal times the centre, so z = 49 lies at -1 and z = 51
    // at +1. The first two uv values are the centre measured along the gate's own axes.
    EXPECT_FLOAT_EQ(z.plane.w, -50.0f);
    EXPECT_FLOAT_EQ(z.uv_width_height.x, 100.0f);
    EXPECT_FLOAT_EQ(z.uv_width_height.y, 5.0f);
    struct Case {
        const char* what;
        TVec4<float> prev, pos;
        bool crossed;
    };
    // Crossing means a change of side, in either direction, with the plane itself counted as in
    // front. The edge test uses the middle of the movement: from x = 140 to 110 that is 125,
    // inside the edge at 130. The edges are inclusive, at 30 either side of the centre.
    const Case cases[] = {
        {"straight through the centre", {100, 5, 49, 0}, {100, 5, 51, 0}, true},
        {"backwards", {100, 5, 51, 0}, {100, 5, 49, 0}, true},
        {"same side", {100, 5, 40, 0}, {100, 5, 49, 0}, false},
        {"from the plane itself counts as in front", {100, 5, 50, 0}, {100, 5, 51, 0}, false},
        {"onto the plane from behind", {100, 5, 49, 0}, {100, 5, 50, 0}, true},
        {"at the side edge", {130, 5, 49, 0}, {130, 5, 51, 0}, true},
        {"past the side edge", {130.5f, 5, 49, 0}, {130.5f, 5, 51, 0}, false},
        {"midpoint inside though one end is out", {140, 5, 49, 0}, {110, 5, 51, 0}, true},
        {"at the bottom edge", {100, -25, 49, 0}, {100, -25, 51, 0}, true},
        {"below it", {100, -25.5f, 49, 0}, {100, -25.5f, 51, 0}, false},
    };
    // IsCrossed takes the current position first, the reverse of the order in the table.
    for (const Case& c : cases) EXPECT_EQ(z.IsCrossed(c.pos, c.prev), c.crossed) << c.what;

    Mat4 respawn = gate;
    // Any difference between the two transforms, here 2 up, is enough for the gate to have a
    // respawn of its own.
    respawn[3].y += 2.0f;
    EXPECT_TRUE(CheckpointZone::Create("r", respawn, gate, 0, 0).hasSpawn);
    const CheckpointZone none;
    EXPECT_EQ(none.t_pos.lap, -1);
    EXPECT_FALSE(none.initialized);
}

TEST(CheckpointSetup, ZonesInstallWithTheirLocations) {
    HeapScope scope;
    SquareTrack sq;
    CheckpointSystem cp(scope, 2, GameRules::FreeForAll, 3);
    EXPECT_EQ(cp.MaxSector(), 1);  // usable before any zone is installed
    cp.SetCheckpointZones({}, nullptr);
    // An empty install still leaves one zone, so lookups and the divisions by sector and subsector
    // counts have something to work with.
    EXPECT_EQ(cp.ZoneCount(), 1u);
    EXPECT_EQ(cp.MaxSector(), 1);
    EXPECT_EQ(cp.MaxSubsector(), 1);

    std::vector<CheckpointZone> zones = SquareTrack::Zones();
    // Moves one gate far off the track. Its location cannot be found, so it logs once and keeps 0,
    // while the other gates are still located.
    zones[3].checkpoint[3] = {5000, 0, 5000, 1};
    LogCapture log;
    cp.SetCheckpointZones({zones.data(), u32(zones.size())}, &sq.Spatial());
    EXPECT_TRUE(log.Has("Failed to find location for sector 3"));
    EXPECT_EQ(log.Count("Failed to find location"), 1);
    // Locations are in units of the track's spatial data, not metres: gate 2 at 500 m is 10.
    EXPECT_FLOAT_EQ(cp.GetCheckpointZone(2).trackLocation, 10.0f);
    EXPECT_FLOAT_EQ(cp.GetCheckpointZone(3).trackLocation, 0.0f);
    ExpectAssertions expect;
    // Eight zones are installed, so 8 is the first index out of range.
    cp.GetCheckpointZone(8);
    EXPECT_TRUE(expect.Saw("cpz < (int)m_checkpointZones.Size()"));
}

// Zones 0..7 then 0, 1, 2: laps start at 100 and 108; lap 2's first sector
// is the faster one.
class CheckpointTimes : public ::testing::Test {
protected:
    CheckpointTimes() {
        // Only gate 2 has a respawn transform, and no spatial data is passed because the time
        // queries work on the results alone.
        const std::vector<CheckpointZone> zones = SquareTrack::Zones({false, false, true});
        cp.SetCheckpointZones({zones.data(), u32(zones.size())}, nullptr);
        const double times[] = {100, 101, 102, 103, 104, 105, 106, 107, 108, 108.7, 109.5};
        for (u32 i = 0; i < 11; ++i) cp.AddCheckpointResult(r, s32(i % 8), times[i]);
    }
    // Declared before the system, whose initialiser takes its heap from it.
    HeapScope scope;
    CheckpointSystem cp{scope, 2, GameRules::FreeForAll, 3};
    CheckpointResults r;
};

TEST_F(CheckpointTimes, QueriesOverResults) {
    ASSERT_EQ(r.back().pos, (trackposition{1, 1, 0}));
    // The fallback for a position never reached is the oldest result, or 0 for an empty list.
    EXPECT_DOUBLE_EQ(cp.GetTimeAtPosition(r, {5, 0, 0}), 100.0);  // never reached: the oldest
    EXPECT_DOUBLE_EQ(cp.GetTimeAtPosition(r, {0, 3, 1}), 107.0);
    EXPECT_DOUBLE_EQ(cp.GetTimeAtPosition(CheckpointResults(), {0, 0, 0}), 0.0);
    EXPECT_DOUBLE_EQ(cp.GetLapStartTime(r, 2), 108.0);
    EXPECT_FLOAT_EQ(cp.GetLapTime(r, 1), 8.0f);
    // Lap 3 has no start, so its time falls back to the oldest result: 100 - 108 = -8. Callers
    // must know that the lap has ended before using the value.
    EXPECT_FLOAT_EQ(cp.GetLapTime(r, 2), -8.0f);  // the running lap: not a duration
    EXPECT_FLOAT_EQ(cp.GetLapTime(CheckpointResults(), 1), 0.0f);
    struct Case {
        s32 lap, sector;
        float time;
    };
    // Sector 0 names the previous lap's last; a sector not ended gives 0.
    const Case sectors[] = {{1, 1, 2.0f}, {1, 4, 2.0f}, {2, 1, 1.5f}, {2, 0, 2.0f}, {3, 1, 0.0f}};
    // Laps and sectors count from 1. Lap 2's sector 1 runs from 108 to 109.5, and lap 1's sector 4
    // ends at the next lap's gate 0: 108 - 106 = 2.
    for (const Case& c : sectors)
        EXPECT_NEAR(cp.GetSectorTime(r, c.lap, c.sector), c.time, 1e-5f) << c.lap << "/" << c.sector;
    EXPECT_DOUBLE_EQ(cp.GetSectorStartTime(r, 2, 2), 109.5);
    EXPECT_DOUBLE_EQ(cp.GetSubsectorStartTime(r, 0, 1, 2), 103.0);
    // This query falls back to the newest result, unlike GetTimeAtPosition, which falls back to
    // the oldest.
    EXPECT_DOUBLE_EQ(cp.GetSubsectorStartTime(r, 4, 1, 2), 109.5);  // none: the newest
    EXPECT_NEAR(cp.GetPreviousSubsectorTime(r, 1, 1, 2), 1.0f, 1e-5f);
    // The newest position is {1, 1, 0}; the current sector and subsector are reported counting
    // from 1.
    EXPECT_EQ(cp.GetCurrentSector(r), 2);
    EXPECT_EQ(cp.GetCurrentSubsector(r), 1);
    EXPECT_EQ(cp.GetLastRespawnZone(r), 2);

    // Sector 1 took 2.0 on the first lap and 1.5 on the second. Sector 2 has only just begun on
    // lap 2, so the first lap's 2.0 is its best.
    const struct {
        s32 sector;
        float best;
    } best[] = {{1, 1.5f}, {2, 2.0f}, {4, 2.0f}};
    for (const auto& b : best) EXPECT_NEAR(cp.GetBestSectorTime(r, b.sector), b.best, 1e-5f) << b.sector;
    CheckpointResults start;
    cp.AddCheckpointResult(start, 0, 50.0);
    // With nothing but the start no sector has ended, and -1 says so; a time of 0 would look like
    // a record.
    EXPECT_FLOAT_EQ(cp.GetBestSectorTime(start, 1), -1.0f);
    EXPECT_FLOAT_EQ(cp.GetBestSectorTime(CheckpointResults(), 1), -1.0f);
}

TEST_F(CheckpointTimes, OutlandishSnapshotValuesStayCheap) {
    CheckpointResults wild;
    wild.push_back({{2000000000, 1, 1900000000}, 5.0, 1});
    // The carry rounds down, so remainders stay non-negative. Subsector -2000000000 / 2 carries
    // -1000000000 into sector -7; -1000000007 over 4 sectors gives lap -250000002 and sector 1.
    const trackposition n = cp.Normalise({0, -7, -2000000000});
    EXPECT_EQ(n.subsector, 0);
    EXPECT_EQ(n.sector, 1);
    EXPECT_EQ(n.lap, -250000002);
    cp.AddCheckpointResult(wild, 2, 6.0);  // carries in one step
    // The carry adds 237500000 laps to 2000000000, beyond what 32 bits hold, so the lap stops at
    // the maximum. The current lap would be one more and has to stop there too.
    EXPECT_EQ(wild.back().pos, (trackposition{INT32_MAX, 1, 1}));
    EXPECT_EQ(cp.GetCurrentLap(wild), INT32_MAX);
    // The walk over laps is bounded by the race's laps.
    EXPECT_GE(cp.GetBestSectorTime(wild, 1), -1.0f);
}

TEST_F(CheckpointTimes, ReplicatedRowsMayNameOnlyInstalledZones) {
    const CheckpointComponentId id = cp.Allocate();
    CheckpointComponent& c = *cp.Find(id);
    c.checkpoints_crossed = r;
    BitStream<0> stream;
    EXPECT_TRUE(TableRowCheck<CheckpointSystem>::Check(stream, cp));
    // Eight zones are installed, so 8 is the first id a row may not name.
    c.checkpoints_crossed.back().zoneid = 8;
    EXPECT_FALSE(TableRowCheck<CheckpointSystem>::Check(stream, cp));
    c.checkpoints_crossed.back().zoneid = 2;
    // The result above was put back to a valid zone first, so this failure can only come from the
    // pending zone.
    c.pendingZone = 9;
    EXPECT_FALSE(TableRowCheck<CheckpointSystem>::Check(stream, cp));
}

}  // namespace
}  // namespace tavik::test
