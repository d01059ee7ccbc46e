#pragma once
// The frame hooks over a headless race: a player table of one local driver
// and AI drivers whose vehicles have every row, a race state, and an audio
// system whose script records the events it is sent.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/gameplay/race_fixture.h"
#include "app/vehicle/vehicle_configs_fixture.h"
#include "audio/audio_system.h"
#include "config/game_scene_config.h"
#include "gameplay/gameplay_clocks.h"
#include "gameplay/player_system.h"
#include "gameplay/race_state.h"
#include "lua/lua_support.h"

namespace tavik::test {

// An audio system whose script records the events it is sent.
struct AudioEventRecorder {
    AudioEventRecorder() {
        lua = std::make_unique<LuaState>(nullptr, &handler);
        const bool ran = LuaDoString(*lua,
                                     "function TryGetGlobal(name) return rawget(_G, name) end; events = {}; GameAudio = { New = function(self) return { OnEvent = "
                                     "function(audio, name) events[#events + 1] = name end, SetMusic = function(audio, name) "
                                     "music[#music + 1] = name end } end }; music = {}",
                                     "audio");
        EXPECT_TRUE(ran);
        audio = std::make_unique<AudioSystem>(*lua, UnusedLoader(), nullptr, nullptr, 60.0f);
        EXPECT_TRUE(audio->LoadScript());
    }
    // The events sent so far, space-separated.
    std::string Events() const { return JoinLuaStrings(lua->L, "events"); }
    void Clear() { EXPECT_TRUE(LuaDoString(*lua, "events = {}; music = {}", "audio")); }
    // The music started so far, space-separated.
    std::string Music() const { return JoinLuaStrings(lua->L, "music"); }

    ErrorAnswers errors;
    LuaErrorHandler handler{&errors, &ErrorAnswers::OnError};
    std::unique_ptr<LuaState> lua;
    std::unique_ptr<AudioSystem> audio;
};

class FrameHookTest : public RaceTest {
protected:
    explicit FrameHookTest(u32 capacity = 4) : RaceTest(capacity) {}

    void SetUp() override {
        g_gameplayClocks.Reset();
        RaceTest::SetUp();
        m_race = m_scope.New<RaceState>(&Data().m_raceRules, m_vehicles, &m_tables->checkpoint, nullptr, nullptr);
        Data().m_gameplay = m_race;
        m_services.audio = m_recorder.audio.get();
        Inputs(m_numUsers);  // made now: frames seal the scene scope
    }

    // One local driver (input 0) and aiDrivers AI drivers (inputs 1...).
    void AddPlayers(u32 aiDrivers, GameRules rules = GameRules::FreeForAll) {
        GameSceneConfig cfg;
        cfg.raceRules.winCondition = rules;
        cfg.raceRules.numRacers = 1 + aiDrivers;
        Data().m_raceRules.winCondition = rules;
        m_players = m_scope.New<PlayerSystem>(m_scope, Data(), cfg, m_noClient, *m_vehicles);
        Data().m_playerSystem = m_players;
        for (u32 i = 0; i < m_players->NumPlayers(); ++i) {
            const Player& p = *m_players->GetPlayer(int(i));
            if (p.vehicle.IsValid()) LinkRows(p.vehicle, p.inputIndex);
        }
    }
    GameVehicleId VehicleOf(u32 player) const { return m_players->GetVehicle(int(player)); }

    // Racing since startTime (0 by default).
    void StartedRace(double startTime = 0.0) {
        Data().m_state = GameSceneState::Gameplay;
        m_race->m_raceStartTime = startTime;
        m_race->m_raceStarted = true;
    }

    static FrameTimeSample At(double time, float dt = 1.0f / 60.0f, u32 tick = 1) {
        FrameTimeSample t;
        t.time = time;
        t.previousTime = time - dt;
        t.dt = dt;
        t.tick = tick;
        return t;
    }

    void PreUpdate(Scope& frame, GameVisual& visual, double time, float dt = 1.0f / 60.0f, bool repredict = false) {
        const FrameTimeSample t = At(time, dt);
        Data().OnPreUpdate(frame, m_services, t, t, 0, Inputs(m_numUsers), visual, nullptr, repredict);
    }
    // Both hooks, as the scene runs them around the ticks.
    void Frame(Scope& frame, GameVisual& visual, double time, bool repredict = false) {
        PreUpdate(frame, visual, time, 1.0f / 60.0f, repredict);
        PostUpdate(frame, visual, time, repredict);
    }
    void PostUpdate(Scope& frame, GameVisual& visual, double time, bool repredict = false) {
        const FrameTimeSample t = At(time);
        Data().OnPostUpdate(frame, m_services, nullptr, t, t, t, Inputs(m_numUsers), visual, m_feedback, repredict);
    }

    std::string Events() const { return m_recorder.Events(); }
    void ClearEvents() { m_recorder.Clear(); }

    RaceState* m_race = nullptr;
    PlayerSystem* m_players = nullptr;
    GameClient* m_noClient = nullptr;
    u32 m_numUsers = 4;
    AudioEventRecorder m_recorder;
    GameplayData::Services m_services;
    ControllerFeedback m_feedback;
};

}  // namespace tavik::test
