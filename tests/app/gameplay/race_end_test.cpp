// The race's end and start as the gameplay answers them: respawn speeds,
// the finish query, the phase queries, the race state's finishers and
// result, and the start of a race on the game's systems.
#include <gtest/gtest.h>

#include <string>

#include "app/gameplay/race_fixture.h"
#include "app/loop/systems_rig.h"
#include "audio/audio_system.h"
#include "gameplay/race_state.h"
#include "lua/lua_support.h"
#include "tavik/core/memory_tags.h"

namespace tavik::test {
namespace {

// The race state shares the fixture's rules, vehicle table and checkpoint rows, so what a test
// writes through Data(), Vehicle() or Checkpoint() is what m_race reads on its next call. Its
// sector-upgrade and player tables are null.
class RaceEnd : public RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        m_race = m_scope.New<RaceState>(&Data().m_raceRules, m_vehicles, &m_tables->checkpoint, nullptr, nullptr);
        Data().m_gameplay = m_race;
    }
    void SetSpeeds(std::initializer_list<float> speeds) {
        ArrayData<float>& s = m_tables->reset.m_resetSpeeds;
        s.Allocate(u32(speeds.size()), memory_tags::kGame);
        u32 i = 0;
        for (float v : speeds) s[i++] = v;
    }
    RaceState* m_race = nullptr;
};

// Two neighbouring zones share one entry: zone n reads entry n / 2, wrapped by the number of
// entries.
TEST_F(RaceEnd, RespawnSpeedByZonePairCappedByTheTopSpeed) {
    const GameVehicleId id = AddVehicle();
    SetSpeeds({10.0f, 20.0f, 30.0f, 40.0f});
    Checkpoint(id).m_topSpeed = 1000.0f;
    struct Case {
        u32 n;
        float topSpeed;  // km/h
        float speed;
    };
    // Zone 5 reads entry 2, which is 30, and zone 7 entry 3, which is 40. The cap is converted
    // from km/h to m/s before the comparison: 36 km/h is 10 m/s, below 30, so 10 comes back. A top
    // speed of 0 is a real cap and gives 0, not "no limit".
    const Case cases[] = {
        {0, 1000.0f, 10.0f}, {1, 1000.0f, 10.0f}, {5, 1000.0f, 30.0f}, {7, 1000.0f, 40.0f},
        // Entry 4 of four: the first.
        {9, 1000.0f, 10.0f},
        {5, 36.0f, 36.0f * 0.2777778f},
        {5, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Checkpoint(id).m_topSpeed = c.topSpeed;
        EXPECT_FLOAT_EQ(Data().GetRespawnSpeed(id, c.n), c.speed) << c.n << " " << c.topSpeed;
    }
    // A vehicle without a checkpoint row is not capped.
    const GameVehicleId bare = m_vehicles->CreateVehicle(m_scope);
    // CreateVehicle alone links no rows, unlike AddVehicle, so entry 2 comes back whole.
    EXPECT_FLOAT_EQ(Data().GetRespawnSpeed(bare, 5), 30.0f);

    // No speeds read yet.
    m_tables->reset.m_resetSpeeds.Free();
    EXPECT_EQ(Data().GetRespawnSpeed(id, 0), 0.0f);
    EXPECT_EQ(Data().GetRespawnSpeed(id, 9), 0.0f);
}

TEST_F(RaceEnd, FinishedByTheRaceEndOrTheVehiclesOwnFinish) {
    const GameVehicleId a = AddVehicle();
    const GameVehicleId b = AddVehicle();
    EXPECT_FALSE(Data().IsRaceFinished(a));
    // Places count from 1; a finishRacePos of 0 means the vehicle is still running.
    Checkpoint(a).finishRacePos = 1;
    EXPECT_TRUE(Data().IsRaceFinished(a));
    EXPECT_FALSE(Data().IsRaceFinished(b));

    // The race's end counts for everyone, but only while racing.
    m_race->m_raceFinishTime = 50.0;
    // The finish time is already set here, so only the scene state holds the answer back.
    EXPECT_FALSE(Data().IsRaceFinished(b));
    Data().m_state = GameSceneState::Gameplay;
    EXPECT_TRUE(Data().IsRaceFinished(b));

    {
        // An invalid id has to raise the assertion as well as answer false; the block limits the
        // expectation to this one call.
        ExpectAssertions expect;
        EXPECT_FALSE(Data().IsRaceFinished(GameVehicleId()));
        EXPECT_TRUE(expect.Saw("vehicle"));
    }
    Data().m_gameplay = nullptr;
    // Vehicle a still has its finishing place, yet without a race state the query answers false.
    EXPECT_FALSE(Data().IsRaceFinished(a));
}

// All three race fields are set up front, so a false answer in the other states can only come from
// the scene state.
TEST_F(RaceEnd, PhaseQueriesAnswerOnlyWhileRacing) {
    m_race->m_raceStartTime = 7.0;
    m_race->m_raceStarted = true;
    m_race->m_raceFinishTime = 90.0;
    for (GameSceneState s : {GameSceneState::Intro, GameSceneState::Waiting, GameSceneState::Outro}) {
        Data().m_state = s;
        EXPECT_FALSE(Data().HasRaceStartTime() || Data().IsRaceStarted() || Data().HasRaceEnded()) << u32(s);
    }
    Data().m_state = GameSceneState::Gameplay;
    EXPECT_TRUE(Data().HasRaceStartTime());
    EXPECT_TRUE(Data().IsRaceStarted());
    EXPECT_TRUE(Data().HasRaceEnded());
    // A finish time of 0 stands for "not ended"; the start queries do not depend on it.
    m_race->m_raceFinishTime = 0.0;
    EXPECT_FALSE(Data().HasRaceEnded());
    Data().m_gameplay = nullptr;
    // The state is still Gameplay, so this covers the missing race state alone.
    EXPECT_FALSE(Data().HasRaceStartTime() || Data().IsRaceStarted() || Data().HasRaceEnded());

    struct Case {
        GameRules rules;
        bool select;
        bool enabled;
    };
    // Team select needs both a team rule and the rule flag. AllSectorsCaptured does not count as a
    // team rule, even with the flag on. The race state is still null here, so the answer comes
    // from the rules alone.
    const Case cases[] = {
        {GameRules::TeamRace, true, true},           {GameRules::TeamSectorsCaptured, true, true},
        {GameRules::TeamRace, false, false},         {GameRules::FreeForAll, true, false},
        {GameRules::AllSectorsCaptured, true, false},
    };
    for (const Case& c : cases) {
        Data().m_raceRules.winCondition = c.rules;
        Data().m_raceRules.inGameTeamSelect = c.select;
        EXPECT_EQ(Data().IsTeamSelectEnabled(), c.enabled) << u32(c.rules) << c.select;
    }
}

TEST_F(RaceEnd, TheFirstFinisherStartsTheCountdownWhenLocalOrLast) {
    const GameVehicleId a = AddVehicle();
    const GameVehicleId b = AddVehicle();
    // The return value tells whether this vehicle is the race's first finisher, not whether the
    // countdown began.
    EXPECT_TRUE(m_race->OnVehicleFinished(a, false, 10.0));
    EXPECT_EQ(m_race->m_firstFinisher, a);
    EXPECT_EQ(m_race->m_raceFinishingTime, 0.0);  // an AI, and b still runs
    // A local driver starts the countdown even as the second finisher, so the call returns false
    // while m_raceFinishingTime becomes 12.
    EXPECT_FALSE(m_race->OnVehicleFinished(b, true, 12.0));
    EXPECT_EQ(m_race->m_firstFinisher, a);
    EXPECT_EQ(m_race->m_raceFinishingTime, 12.0);
    // Once started, the countdown keeps its time; a later local finish must not push it back to
    // 13.
    EXPECT_FALSE(m_race->OnVehicleFinished(b, true, 13.0));
    EXPECT_EQ(m_race->m_raceFinishingTime, 12.0);

    // Everyone finished: the countdown starts without a local finisher.
    RaceState other(&Data().m_raceRules, m_vehicles, &m_tables->checkpoint, nullptr, nullptr);
    // Whether everyone is in is read from the places in the checkpoint rows, so these must be
    // written before OnVehicleFinished is called.
    Checkpoint(a).finishRacePos = 1;
    Checkpoint(b).finishRacePos = 2;
    other.OnVehicleFinished(b, false, 20.0);
    EXPECT_EQ(other.m_raceFinishingTime, 20.0);
}

TEST_F(RaceEnd, TheResultIsDecidedOnceAfterTheFinish) {
    const GameVehicleId a = AddVehicle();
    const GameVehicleId b = AddVehicle();
    Vehicle(a).m_teamId = 1;
    Vehicle(b).m_teamId = 0;
    Checkpoint(a).finishRacePos = 2;
    Checkpoint(b).finishRacePos = 1;
    struct Case {
        GameRules rules;
        s32 reason;
    };
    // With no sector hold credited, a capture rule falls back to the finishing order and to the
    // reason of its plain counterpart: 2 as for TeamRace, 3 as for FreeForAll.
    const Case cases[] = {
        {GameRules::FreeForAll, 3},         {GameRules::TeamRace, 2},
        {GameRules::TeamSectorsCaptured, 2}, {GameRules::AllSectorsCaptured, 3},
    };
    for (const Case& c : cases) {
        Data().m_raceRules.winCondition = c.rules;
        // A result is decided once per race state, so each rule needs a fresh one.
        RaceState race(&Data().m_raceRules, m_vehicles, &m_tables->checkpoint, nullptr, nullptr);
        race.m_raceFinishTime = 100.0;
        EXPECT_FALSE(race.UpdateResult(100.0)) << u32(c.rules);  // strictly after the finish
        // True comes back only on the call that decides the result; the next call answers false,
        // though GetResult still delivers it.
        EXPECT_TRUE(race.UpdateResult(100.1)) << u32(c.rules);
        EXPECT_FALSE(race.UpdateResult(100.2)) << u32(c.rules);
        GameVehicleId winner;
        // Team 0 is a valid winner here, so the variables start at -1 to show that GetResult wrote
        // them.
        s32 team = -1, reason = -1;
        EXPECT_TRUE(race.GetResult(winner, team, reason));
        EXPECT_EQ(winner, b) << u32(c.rules);
        EXPECT_EQ(team, 0) << u32(c.rules);
        EXPECT_EQ(reason, c.reason) << u32(c.rules);
    }

    // A time trial goes to the shortest best lap; none at all is decided too.
    Data().m_raceRules.winCondition = GameRules::TimeTrial;
    RaceState trial(&Data().m_raceRules, m_vehicles, &m_tables->checkpoint, nullptr, nullptr);
    trial.m_raceFinishTime = 100.0;
    for (GameVehicleId id : {a, b}) {
        CheckpointResults& r = Checkpoint(id).checkpoints_crossed;
        // Vehicle a crosses at 1, 31 and 61 s, b at 1, 32 and 63 s. Lap 1 runs from the crossing
        // of lap 1 to that of lap 2, so it takes 30 s against 31 s. Vehicle a wins although b
        // still holds first place.
        const double lap = id == a ? 30.0 : 31.0;
        for (s32 l = 0; l < 3; ++l) {
            checkpoint_result c;
            c.pos.lap = l;
            c.time = 1.0 + l * lap;
            r.push_back(c);
        }
        Checkpoint(id).bestLap = 1;
    }
    ASSERT_TRUE(trial.UpdateResult(101.0));
    GameVehicleId winner;
    s32 team = -1, reason = -1;
    trial.GetResult(winner, team, reason);
    EXPECT_EQ(winner, a);
    EXPECT_EQ(team, 1);
    EXPECT_EQ(reason, 4);

    RaceState none(&Data().m_raceRules, m_vehicles, &m_tables->checkpoint, nullptr, nullptr);
    none.m_raceFinishTime = 100.0;
    // A bestLap of -1 means no timed lap.
    Checkpoint(a).bestLap = Checkpoint(b).bestLap = -1;
    EXPECT_TRUE(none.UpdateResult(101.0));
    none.GetResult(winner, team, reason);
    // winner still holds a from the trial above, so this passes only if GetResult overwrites it
    // with an invalid id.
    EXPECT_FALSE(winner.IsValid());
}

TEST_F(RaceEnd, ACaptureHoldWinsOnceItsCountdownHasPassed) {
    Data().m_raceRules.winCondition = GameRules::TeamSectorsCaptured;
    const GameVehicleId a = AddVehicle();
    // The hold is written by hand, as a tick would have credited it; m_raceFinishTime stays 0, so
    // the capture time alone decides.
    m_race->m_owningPlayer = a;
    m_race->m_owningTeam = 2;
    m_race->m_scheduledCaptureRaceFinishTime = 130.0;
    EXPECT_FALSE(m_race->UpdateResult(130.0));
    EXPECT_TRUE(m_race->UpdateResult(130.01));
    GameVehicleId winner;
    s32 team = -1, reason = -1;
    m_race->GetResult(winner, team, reason);
    EXPECT_EQ(winner, a);
    EXPECT_EQ(team, 2);
    EXPECT_EQ(reason, 7);
}

// The start on the game's systems: the music, the race times and the
// reset rows' camera cut.
TEST(RaceStart, StartRaceSetsTimesMusicAndCameraCuts) {
    Watchdog watchdog;
    SystemsRig rig;
    rig.frame = [&](Scope& scratch, GameSystems& systems, internal::ThreadId&) {
        LuaState& lua = systems.GetLua();
        // The stub appends each SetMusic name to a global list. It has to exist before LoadScript,
        // so that the audio system's calls reach the recorder.
        const char* script =
            "music = {}; GameAudio = { New = function(self) return { OnEvent = function() end, "
            "SetMusic = function(audio, name) music[#music + 1] = name end } end }";
        EXPECT_EQ(luaL_dostring(lua.L, script), 0);
        EXPECT_TRUE(systems.m_audio->LoadScript());

        ResetSystem resets(scratch, 2);
        resets.Allocate();
        resets.Allocate();
        // The race state gets these rules, while StartRace takes the time limit from
        // data.m_raceRules, the copy changed below.
        RaceRules rules;
        GameplayData data;
        RaceState race(&rules, nullptr, nullptr, nullptr, nullptr);
        data.m_gameplay = &race;
        data.m_resetSystem = &resets;
        data.m_sceneName = "testtrack";
        // An arbitrary time that a start without a limit must leave in place.
        race.m_scheduledRaceFinishTime = 55.0;

        data.m_raceRules.timeLimit = 0;
        data.StartRace(systems, 12.5);
        EXPECT_EQ(data.m_state, GameSceneState::Gameplay);
        EXPECT_EQ(race.GetStartTime(), 12.5);
        EXPECT_EQ(race.m_scheduledRaceFinishTime, 55.0);  // no time limit: left alone
        for (const ResetComponent& c : resets) EXPECT_TRUE(c.cameraCut);

        data.m_raceRules.timeLimit = 120;
        data.StartRace(systems, 20.0);
        // The start time plus the limit: 20 + 120.
        EXPECT_EQ(race.m_scheduledRaceFinishTime, 140.0);

        lua_getglobal(lua.L, "music");
        // One SetMusic call for each of the two starts.
        EXPECT_EQ(lua_objlen(lua.L, -1), 2u);
        for (int i = 1; i <= 2; ++i) {
            lua_rawgeti(lua.L, -1, i);
            // Copied before the pop, because Lua owns the characters and may free them once the
            // value leaves the stack.
            const std::string name = lua_tostring(lua.L, -1);
            EXPECT_TRUE(name == "MainTitle" || name == "Gameplay") << name;
            lua_pop(lua.L, 1);
        }
        lua_pop(lua.L, 1);
        return true;
    };
    rig.Run();
    EXPECT_TRUE(rig.loadedEverywhere);
}

}  // namespace
}  // namespace tavik::test
