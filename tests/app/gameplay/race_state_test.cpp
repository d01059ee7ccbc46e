// The race state's tick: sector holds with their HUD notices, the time limit
// with the best sector owner, the finish countdown, and the result queries.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "app/gameplay/frame_hook_fixture.h"
#include "gameplay/race_state.h"
#include "gameplay/sector_upgrade_system.h"
#include "config/race_rules.h"
#include "hud/hud_manager.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"

namespace tavik::test {
namespace {

// Players 0 and 1 drive locally (HUDs 0 and 1), players 2 to 4 are AI; the
// vehicles' teams are 2, 1, 2, 5, 3. Each vehicle has a sector-upgrade row;
// one vehicle slot stays free.
class RaceStateTick : public FrameHookTest {
protected:
    static constexpr u32 kPlayers = 5;
    RaceStateTick() : FrameHookTest(kPlayers + 1) {}

    void SetUp() override {
        FrameHookTest::SetUp();
        AddPlayers(kPlayers - 1, GameRules::TeamSectorsCaptured);
        ASSERT_EQ(m_players->NumPlayers(), kPlayers);
        m_players->GetPlayer(1)->viewportIndex = 1;
        m_players->m_numLocalPlayers = 2;
        const s32 teams[kPlayers] = {2, 1, 2, 5, 3};
        for (u32 p = 0; p < kPlayers; ++p) {
            const GameVehicleId v = VehicleOf(p);
            Vehicle(v).m_teamId = teams[p];
            m_players->GetPlayer(int(p))->teamId = teams[p];
            m_sectorRows[p] = m_tables->sectorUpgrade.Allocate();
            SectorUpgradeComponent& row = *m_tables->sectorUpgrade.Find(m_sectorRows[p]);
            row.vehicle = v;
            row.teamId = teams[p];
        }
        RaceRules& rules = Data().m_raceRules;
        rules.sectorCaptureRaceCountdown = 30;
        rules.finishCountdown = 10;
        FreshRace();

        m_colours[1 + 2] = {1.0f, 0.5f, 0.0f, 1.0f};
        m_colours[1 + 1] = {0.0f, 0.0f, 1.0f, 1.0f};
        const char* names[10] = {"white", "blue", "orange", "green", "pink", "teal", "grey", "gold", "red", "mint"};
        for (u32 t = 0; t < 10; ++t) m_names[t] = names[t];
    }

    // A race state that starts at 10 s, as the scene's current one.
    RaceState& FreshRace() {
        m_race = m_scope.New<RaceState>(&Data().m_raceRules, m_vehicles, &m_tables->checkpoint,
                                        &m_tables->sectorUpgrade, m_players);
        m_race->m_captureEndsFlashTime = 5.0f;
        m_race->m_raceStartTime = 10.0;
        m_race->m_raceStarted = true;
        return *m_race;
    }
    // Sector s is owned by player p's row (-1: nobody), since time.
    void Own(u32 s, int p, double since = 0.0) {
        BestSectorTime& b = m_tables->sectorUpgrade.m_bestSectorTimes[s];
        if (p < 0) {
            b.ownerVehicle = GameVehicleId();
            b.ownerSectorComponent = SectorUpgradeComponentId();
            b.ownerTeam = -1;
            return;
        }
        b.ownerVehicle = VehicleOf(u32(p));
        b.ownerSectorComponent = m_sectorRows[p];
        b.ownerTeam = m_tables->sectorUpgrade.Find(m_sectorRows[p])->teamId;
        b.ownerVehicleTime = since;
    }
    void OwnAll(int p, double since = 0.0) {
        for (u32 s = 0; s < 4; ++s) Own(s, p, since);
    }
    // One tick at time: the pre-tick, then the result as the gameplay asks.
    bool Tick(double time, HudManager* hud) {
        m_race->PreTick(At(time), hud, m_colours, ArrayView<const rde::string>(m_names, m_numNames));
        return m_race->UpdateResult(time);
    }
    bool Tick(double time) { return Tick(time, &m_hud); }
    // A HUD manager with its notifications, in the test's scope.
    HudManager& NewHud(u32 players) {
        Scope& scope = m_hudScope;
        return *scope.New<HudManager>(scope, TaskSection(), TaskSection(), TaskSection(), nullptr, nullptr, players,
                                         RaceRules(), nullptr, nullptr, nullptr);
    }
    // What HUD h has queued; null for nothing.
    static const NotificationsM::Notification* Queued(const HudManager& hud, u32 h) {
        const NotificationsM& model = *hud.m_notifications[h]->m_model;
        return model.m_queue.empty() ? nullptr : &model.m_queue.front();
    }
    static s32 QueuedId(const HudManager& hud, u32 h) { return Queued(hud, h) ? Queued(hud, h)->id : 0; }
    static std::string Text(const HudManager& hud, u32 h) { return Queued(hud, h) ? Queued(hud, h)->text.c_str() : ""; }
    std::string Text(u32 h) const { return Text(m_hud, h); }
    SectorUpgradeComponent& SectorRow(u32 p) { return *m_tables->sectorUpgrade.Find(m_sectorRows[p]); }

    LocalScope<1 << 17> m_hudScope;
    HudManager& m_hud = NewHud(2);
    TVec4<float> m_colours[10] = {};
    rde::string m_names[10];
    u32 m_numNames = 8;
    SectorUpgradeComponentId m_sectorRows[kPlayers];
};

TEST_F(RaceStateTick, AHoldOfAllSectorsWinsWhenItsCountdownHasRun) {
    for (GameRules rule : {GameRules::TeamSectorsCaptured, GameRules::AllSectorsCaptured}) {
        SCOPED_TRACE(u32(rule));
        Data().m_raceRules.winCondition = rule;
        RaceState& race = FreshRace();
        HudManager& hud = NewHud(2);
        // Player 2 took sector 0: its vehicle is credited.
        OwnAll(0, 90.0);
        Own(0, 2, 90.0);
        EXPECT_FALSE(Tick(100.0, &hud));
        EXPECT_EQ(race.m_owningTeam, 2);
        EXPECT_EQ(race.m_owningPlayer, VehicleOf(2));
        EXPECT_EQ(race.m_scheduledCaptureRaceFinishTime, 130.0);

        for (u32 h = 0; h < 2; ++h) {
            const NotificationsM::Notification* n = Queued(hud, h);
            ASSERT_NE(n, nullptr) << h;
            EXPECT_EQ(race.m_captureNotifications[h], n->id) << h;
            EXPECT_NE(n->id, 0) << h;
            EXPECT_EQ(n->lifeTime, 30.0f);
            EXPECT_EQ(n->endFlashTime, 5.0f);
            EXPECT_EQ(n->teamId, 2);
        }
        EXPECT_EQ(Text(hud, 0),
                  "<span style = \"color: #ff7f00ff;\">orange team</span> Hold All Sectors.<br/>Victory in ");
        EXPECT_EQ(Text(hud, 1),
                  "<span style = \"color: #ff7f00ff;\">orange team</span> Hold All Sectors.<br/>Defeat in ");

        EXPECT_FALSE(Tick(129.99, &hud));
        EXPECT_EQ(race.m_raceFinishTime, 0.0);
        // The hold ends the race at its time; the result comes a tick later.
        EXPECT_FALSE(Tick(130.0, &hud));
        EXPECT_EQ(race.m_raceFinishTime, 130.0);
        EXPECT_EQ(Checkpoint(VehicleOf(3)).raceTimeElapsed, 120.0);
        // The open ownership periods are closed at the end.
        EXPECT_FLOAT_EQ(SectorRow(0).sectorOwnershipTime, 3 * 40.0f);
        EXPECT_FLOAT_EQ(SectorRow(2).sectorOwnershipTime, 40.0f);

        EXPECT_TRUE(Tick(130.0 + 1.0 / 60.0, &hud));
        GameVehicleId winner;
        s32 team = -1, reason = -1;
        EXPECT_TRUE(race.GetResult(winner, team, reason));
        EXPECT_EQ(winner, VehicleOf(2));
        EXPECT_EQ(team, 2);
        EXPECT_EQ(reason, s32(rule));
        // Finished: nothing moves any more.
        OwnAll(-1);
        EXPECT_FALSE(Tick(140.0, &hud));
        EXPECT_EQ(race.m_owningTeam, 2);
        EXPECT_EQ(race.m_raceFinishTime, 130.0);
        SectorRow(0).sectorOwnershipTime = SectorRow(2).sectorOwnershipTime = 0.0f;
    }
}

TEST_F(RaceStateTick, ABrokenHoldTakesItsNoticesAndARegainStartsAgain) {
    OwnAll(0);
    Tick(100.0);
    const s32 first = m_race->m_captureNotifications[0];
    ASSERT_NE(first, 0);

    Own(3, 1);  // team 1 takes sector 3
    EXPECT_FALSE(Tick(110.0));
    EXPECT_EQ(m_race->m_owningTeam, -1);
    EXPECT_FALSE(m_race->m_owningPlayer.IsValid());
    EXPECT_EQ(m_race->m_scheduledCaptureRaceFinishTime, 0.0);
    for (u32 h = 0; h < 4; ++h) EXPECT_EQ(m_race->m_captureNotifications[h], 0) << h;
    for (u32 h = 0; h < 2; ++h) EXPECT_EQ(QueuedId(m_hud, h), 0) << h;

    // An unowned sector breaks it too; both are gone already.
    Own(3, -1);
    Tick(111.0);
    EXPECT_EQ(m_race->m_owningTeam, -1);

    Own(3, 0);
    Tick(115.0);
    EXPECT_EQ(m_race->m_scheduledCaptureRaceFinishTime, 145.0);
    EXPECT_NE(m_race->m_captureNotifications[0], 0);
    EXPECT_NE(m_race->m_captureNotifications[0], first);
    EXPECT_EQ(QueuedId(m_hud, 0), m_race->m_captureNotifications[0]);

    // Re-predicting (no HUD) keeps the notices it cannot reach.
    Own(3, 1);
    Tick(116.0, nullptr);
    EXPECT_EQ(m_race->m_owningTeam, -1);
    EXPECT_NE(QueuedId(m_hud, 0), 0);
}

TEST_F(RaceStateTick, HoldsNoLongerCountOnceAVehicleHasFinished) {
    EXPECT_TRUE(m_race->OnVehicleFinished(VehicleOf(3), false, 90.0));
    EXPECT_EQ(m_race->m_raceFinishingTime, 0.0);  // an AI driver, the others still run
    OwnAll(0);
    EXPECT_FALSE(Tick(100.0));
    EXPECT_EQ(m_race->m_owningTeam, -1);
    EXPECT_EQ(m_race->m_scheduledCaptureRaceFinishTime, 0.0);
    EXPECT_EQ(QueuedId(m_hud, 0), 0);
}

// What cannot be shown is left out, the hold itself still counts.
TEST_F(RaceStateTick, NoticesThatCannotBeShownAreSkipped) {
    struct Case {
        const char* name;
        s32 team;
        u32 numNames;
        const char* assertion;
    };
    const Case cases[] = {
        {"a team past the names", 5, 3, "ownerTeam < (int)teamNames.Size()"},
        {"a team past the colours", 9, 10, "ownerTeam < sizeof( ArraySize_( sectorHUDColours.teamColours ).elems )"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaceState& race = FreshRace();
        HudManager& hud = NewHud(2);
        SectorRow(3).teamId = c.team;
        m_numNames = c.numNames;
        OwnAll(3);
        ExpectAssertions asserts;
        LogCapture log;
        Tick(100.0, &hud);
        EXPECT_TRUE(asserts.Saw(c.assertion));
        EXPECT_TRUE(log.Has("Capture notice skipped"));
        EXPECT_EQ(race.m_owningTeam, c.team);
        EXPECT_EQ(race.m_scheduledCaptureRaceFinishTime, 130.0);
        for (u32 h = 0; h < 4; ++h) EXPECT_EQ(race.m_captureNotifications[h], 0);
        EXPECT_EQ(QueuedId(hud, 0), 0);
    }
    m_numNames = 8;
    SectorRow(3).teamId = 5;

    // A HUD whose notices are off stores nothing for it; the other still shows.
    {
        RaceState& race = FreshRace();
        HudManager& hud = NewHud(2);
        hud.SetNotificationEnabled(0, false);
        OwnAll(0);
        Tick(100.0, &hud);
        EXPECT_EQ(race.m_captureNotifications[0], 0);
        EXPECT_NE(race.m_captureNotifications[1], 0);
    }

    // Five local drivers: the fifth has no HUD slot.
    {
        for (u32 p = 2; p < kPlayers; ++p) m_players->GetPlayer(int(p))->viewportIndex = int(p);
        RaceState& race = FreshRace();
        HudManager& hud = NewHud(4);
        OwnAll(0);
        LogCapture log;
        Tick(100.0, &hud);
        for (u32 h = 0; h < 4; ++h) EXPECT_NE(race.m_captureNotifications[h], 0) << h;
        EXPECT_NE(Text(hud, 3).find("Defeat in"), std::string::npos);
        EXPECT_TRUE(log.Has("Capture notice skipped: no HUD 4"));
    }
}

// At the time limit of a capture race the team with the longest ownership is
// credited; ties go to the lower team, and any team number can win.
TEST_F(RaceStateTick, TheTimeLimitCreditsTheLongestOwnership) {
    struct Case {
        const char* name;
        float team2, team1, team5;  // owned seconds
        s32 team;
        int player;
    };
    const Case cases[] = {
        {"team 5 owned longest", 10.0f, 20.0f, 30.0f, 5, 3},
        {"tie of 1 and 5", 10.0f, 30.0f, 30.0f, 1, 1},
        // The two rows of team 2 add up; the later one is credited.
        {"team 2 in sum", 40.0f, 30.0f, 25.0f, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaceState& race = FreshRace();
        race.m_raceStartTime = 10.0;
        race.m_scheduledRaceFinishTime = 200.0;
        SectorRow(0).sectorOwnershipTime = c.team2 / 2;
        SectorRow(2).sectorOwnershipTime = c.team2 / 2;
        SectorRow(1).sectorOwnershipTime = c.team1;
        SectorRow(3).sectorOwnershipTime = c.team5;
        Tick(199.9);
        EXPECT_EQ(race.m_raceFinishTime, 0.0);
        Tick(200.0);
        EXPECT_EQ(race.m_raceFinishTime, 200.0);
        EXPECT_EQ(Checkpoint(VehicleOf(0)).raceTimeElapsed, 190.0);
        EXPECT_EQ(race.m_owningTeam, c.team);
        EXPECT_EQ(race.m_owningPlayer, VehicleOf(u32(c.player)));
    }

    // A team 0 and a team 5 alone: team 5 can win.
    for (u32 p = 0; p < kPlayers; ++p) SectorRow(p).teamId = p == 3 ? 5 : 0;
    SectorRow(0).sectorOwnershipTime = SectorRow(1).sectorOwnershipTime = SectorRow(2).sectorOwnershipTime = 1.0f;
    SectorRow(3).sectorOwnershipTime = 4.0f;
    RaceState& race = FreshRace();
    race.m_scheduledRaceFinishTime = 50.0;
    Tick(50.0);
    EXPECT_EQ(race.m_owningTeam, 5);

    // A hold in progress stays credited; other rules credit nobody.
    RaceState& holding = FreshRace();
    holding.m_scheduledRaceFinishTime = 50.0;
    OwnAll(1);
    Tick(40.0);
    Tick(50.0);
    EXPECT_EQ(holding.m_raceFinishTime, 50.0);
    EXPECT_EQ(holding.m_owningPlayer, VehicleOf(1));

    Data().m_raceRules.winCondition = GameRules::TeamRace;
    RaceState& team = FreshRace();
    team.m_scheduledRaceFinishTime = 50.0;
    Tick(50.0);
    EXPECT_EQ(team.m_raceFinishTime, 50.0);
    EXPECT_EQ(team.m_owningTeam, -1);
}

TEST_F(RaceStateTick, TheFinishCountdownEndsTheRaceOrEveryLocalDriverDoes) {
    Data().m_raceRules.winCondition = GameRules::FreeForAll;
    struct Case {
        const char* name;
        std::vector<int> finishers;  // players, finishing at 50, 51, ...
        double end;                  // the first tick (each second) that ends the race
    };
    const Case cases[] = {
        {"one local driver in", {0}, 60.0},
        {"both local drivers in", {0, 1}, 51.0},
        {"an AI finisher starts nothing", {2}, 0.0},
        {"everyone in", {2, 3, 4, 0, 1}, 54.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaceState& race = FreshRace();
        for (u32 p = 0; p < kPlayers; ++p) Checkpoint(VehicleOf(p)).finishRacePos = 0;
        double end = 0.0;
        for (double t = 50.0; t <= 70.0 && end == 0.0; t += 1.0) {
            const size_t k = size_t(t - 50.0);
            if (k < c.finishers.size()) {
                const int p = c.finishers[k];
                Checkpoint(VehicleOf(u32(p))).finishRacePos = u32(k + 1);
                race.OnVehicleFinished(VehicleOf(u32(p)), m_players->IsLocalDriver(p), t);
            }
            Tick(t);
            end = race.m_raceFinishTime;
        }
        EXPECT_EQ(end, c.end);
    }
}

TEST_F(RaceStateTick, IsVehicleFinishedNeedsAFinishedCheckpointRow) {
    const GameVehicleId bare = m_vehicles->CreateVehicle(m_scope);  // no checkpoint row
    Checkpoint(VehicleOf(1)).finishRacePos = 2;
    EXPECT_FALSE(m_race->IsVehicleFinished(GameVehicleId()));
    EXPECT_FALSE(m_race->IsVehicleFinished(bare));
    EXPECT_FALSE(m_race->IsVehicleFinished(VehicleOf(0)));
    EXPECT_TRUE(m_race->IsVehicleFinished(VehicleOf(1)));
    {
        ExpectAssertions asserts;
        EXPECT_FALSE(m_race->IsVehicleFinished(GameVehicleId(200)));
        EXPECT_TRUE(asserts.Saw("i<base.Size()"));
    }
    RaceState blind(&Data().m_raceRules, m_vehicles, nullptr, nullptr, m_players);
    EXPECT_FALSE(blind.IsVehicleFinished(VehicleOf(1)));
}

// A best lap whose end was never recorded has no time: it cannot win with 0.
TEST_F(RaceStateTick, ATimeTrialSkipsBestLapsWithoutAnEnd) {
    Data().m_raceRules.winCondition = GameRules::TimeTrial;
    for (u32 p = 0; p < 2; ++p) {
        CheckpointComponent& c = Checkpoint(VehicleOf(p));
        const s32 laps = p == 0 ? 1 : 3;  // player 0 only started lap 1
        for (s32 l = 0; l < laps; ++l) {
            checkpoint_result r;
            r.pos.lap = l;
            r.time = 1.0 + 40.0 * l;
            c.checkpoints_crossed.push_back(r);
        }
        c.bestLap = 1;
    }
    m_race->m_raceFinishTime = 100.0;
    ASSERT_TRUE(m_race->UpdateResult(101.0));
    GameVehicleId winner;
    s32 team = -1, reason = -1;
    m_race->GetResult(winner, team, reason);
    EXPECT_EQ(winner, VehicleOf(1));
    EXPECT_EQ(team, 1);
    EXPECT_EQ(reason, 4);
}

TEST(RaceStateColour, ChannelsPackAsTruncatedLowBytes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        TVec4<float> colour;
        u32 packed;
    };
    const Case cases[] = {
        {{1.0f, 0.5f, 0.0f, 1.0f}, 0xff7f00ffu},
        {{0.999f, 0.0039f, 0.004f, 0.0f}, 0xfe000100u},
        // Past 1 and below 0 keep their low byte: 510 and -255.
        {{2.0f, -1.0f, 0.0f, 1.0f}, 0xfe0100ffu},
        {{nan, inf, -inf, 1e30f}, 0x00000000u},
    };
    for (const Case& c : cases) EXPECT_EQ(PackCaptureColour(c.colour), c.packed) << std::hex << c.packed;
}

}  // namespace
}  // namespace tavik::test
