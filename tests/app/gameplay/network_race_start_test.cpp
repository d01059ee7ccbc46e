// The start of a networked race: the host's driver and a remote driver. The
// server waits for the remote driver's confirm in its inputs; a client waits
// for the server's state, however often it takes a waiting one, and starts
// the race's music once, whether it predicted the start or took it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/gameplay/frame_hook_fixture.h"
#include "app/net/net_peers.h"
#include "net/game_client.h"

namespace tavik::test {
namespace {

class NetworkRaceStart : public FrameHookTest {
protected:
    void SetUp() override {
        FrameHookTest::SetUp();
        // The pre-update alone: no post-update hands the cells lock on.
        Data().m_sectorCellsSystem = nullptr;
    }
    // Row 0 the host's driver, row 1 the remote driver; this machine is the
    // host, or the remote driver's when client is set.
    void TwoMachines(GameClient* client) {
        m_client = client;
        GameSceneConfig cfg;
        cfg.raceRules.numRacers = 2;
        cfg.raceRules.winCondition = GameRules::FreeForAll;
        cfg.numClients = 2;
        cfg.clients[0].numPlayers = 1;
        cfg.clients[1].clientId = m_remoteId;
        cfg.clients[1].numPlayers = 1;
        Data().m_raceRules.winCondition = cfg.raceRules.winCondition;
        m_players = m_scope.New<PlayerSystem>(m_scope, Data(), cfg, m_client, *m_vehicles);
        Data().m_playerSystem = m_players;
        for (u32 i = 0; i < m_players->NumPlayers(); ++i) {
            const Player& p = *m_players->GetPlayer(int(i));
            if (p.vehicle.IsValid()) LinkRows(p.vehicle, p.inputIndex);
        }
        ASSERT_TRUE(m_players->m_networked);
        ASSERT_EQ(m_players->NumPlayers(), 2u);
        m_tables->checkpoint.SetCheckpointZones({}, nullptr);
    }
    void Waiting() {
        Data().m_state = GameSceneState::Waiting;
        m_race->m_raceStartTime = 0.0;
    }
    void Tick(bool repredict = false) {
        Scope frame(m_scope, "frame");
        GameVisual visual;
        PreUpdate(frame, visual, 5.0, 1.0f / 60.0f, repredict);
        for (u32 i = 0; i < Inputs(m_numUsers).Count(); ++i) Inputs(m_numUsers).ResetUserInput(i);
    }
    int MusicStarts() const {
        const std::string music = m_recorder.Music();
        return music.empty() ? 0 : int(std::count(music.begin(), music.end(), ' ')) + 1;
    }

    GameClient* m_client = nullptr;
    u64 m_remoteId = 0x1234;
};

TEST_F(NetworkRaceStart, TheServerWaitsForTheRemoteDriversConfirm) {
    TwoMachines(nullptr);
    m_players->GetPlayer(0)->ready = true;
    Waiting();
    for (int i = 0; i < 10; ++i) Tick();
    EXPECT_EQ(Data().m_state, GameSceneState::Waiting) << "the remote driver has not confirmed";
    EXPECT_EQ(MusicStarts(), 0);
    Inputs(m_numUsers).users[1].vehicle.accel.value = 1.0f;
    Tick();
    EXPECT_TRUE(m_players->IsReady(1));
    EXPECT_EQ(Data().m_state, GameSceneState::Gameplay);
    EXPECT_EQ(m_race->m_raceStartTime, 12.0);
    EXPECT_EQ(MusicStarts(), 1);
}

TEST_F(NetworkRaceStart, AClientStartsTheRaceAndItsMusicOnlyOnTheServersWord) {
    NetConfig net = LoopbackNetConfig();
    GameClient* client = m_scope.New<GameClient>(m_scope, net, 0.0);
    m_remoteId = client->GetClientId();
    TwoMachines(client);
    // This machine's driver has chosen; the host's has not.
    m_players->GetPlayer(1)->ready = true;
    Inputs(m_numUsers).users[1].vehicle.accel.value = 1.0f;
    for (int state = 0; state < 10; ++state) {
        // Each accepted state of the waiting server, then the ticks since.
        Waiting();
        m_players->GetPlayer(0)->ready = false;
        for (int i = 0; i < 3; ++i) Tick(i != 2);
        ASSERT_EQ(Data().m_state, GameSceneState::Waiting) << "state " << state;
    }
    EXPECT_EQ(MusicStarts(), 0);

    // The server's states of the started race, corrected again and again,
    // re-predicted or not: one start of the music.
    for (int state = 0; state < 10; ++state) {
        Data().m_state = GameSceneState::Gameplay;
        m_race->m_raceStartTime = 12.0;
        m_players->GetPlayer(0)->ready = true;
        for (int i = 0; i < 3; ++i) Tick(i != 2);
    }
    EXPECT_EQ(MusicStarts(), 1);
    // A later race of the scene is a start of its own.
    m_race->m_raceStartTime = 40.0;
    Tick();
    EXPECT_EQ(MusicStarts(), 2);
}

}  // namespace
}  // namespace tavik::test
