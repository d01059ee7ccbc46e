// The client's record of the local inputs, as a reprediction asks for it, and
// its queue of received states.
#include "net/game_client.h"

#include <gtest/gtest.h>

#include <vector>

#include "config/game_scene_config.h"
#include "gameplay/controller_task.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/player_system.h"
#include "net/net_config.h"
#include "support/harness.h"
#include "vehicle/game_vehicle.h"

namespace tavik {
namespace {

u32 GameClientTestDraw(void*) { return 0; }

class GameClientTest : public ::testing::Test {
protected:
    // This machine's one driver (controller 0) and another machine's driver.
    PlayerSystem& BuildPlayers() {
        GameSceneConfig cfg;
        cfg.numClients = 2;
        cfg.clients[0].clientId = m_client->GetClientId();
        cfg.clients[0].numPlayers = 1;
        cfg.clients[0].players[0] = {0, false};
        cfg.clients[1].clientId = 77;
        cfg.clients[1].numPlayers = 1;
        cfg.clients[1].players[0] = {0, false};
        cfg.raceRules.numRacers = 2;
        m_vehicles = m_scope.New<GameVehicleSystem>(m_scope, 8, nullptr, nullptr, false);
        return *m_scope.New<PlayerSystem>(m_scope, m_data, cfg, m_client, *m_vehicles,
                                          PlayerRandom{&GameClientTestDraw, nullptr});
    }
    // Slot 0 pressing its first vehicle field with value v at tick.
    void Record(u32 tick, u32 v) {
        UserInputs inputs(2);
        BitStream<1> out(m_image, 3);
        for (u32 i = 0; i < 3; ++i) m_image[i] = 0;
        out.WriteBits(v, 8);
        BitStream<0> in(m_image, 3);
        inputs.DeserializeUserInput(0, in, false);
        m_client->SetUserInputs(inputs, tick);
    }
    static u64 FirstBits(const ControllerReplay& r) { return r.input[0] & 0xFF; }

    std::vector<u8> m_block = std::vector<u8>(16u << 20);
    StackAlloc m_alloc{m_block.data(), m_block.size()};
    Scope m_scope{m_alloc, "client"};
    NetConfig m_net;
    GameClient* m_client = m_scope.New<GameClient>(m_scope, m_net, 0.0);
    GameplayData m_data;
    GameVehicleSystem* m_vehicles = nullptr;
    u64 m_image[3] = {};
};

TEST_F(GameClientTest, ReplaysBeginAtTheWindowWithTheNewestEarlierInput) {
    PlayerSystem& players = BuildPlayers();
    Record(10, 1);
    Record(13, 2);
    Record(15, 3);
    Record(30, 4);

    struct Case {
        u32 from, to;
        std::vector<u32> ticks;
        std::vector<u64> values;
        bool firstReset;
    } cases[] = {
        {12, 16, {12, 13, 15}, {1, 2, 3}, true},
        {13, 20, {13, 15}, {2, 3}, false},
        {9, 20, {}, {}, false},  // nothing at or before the window
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        Scope frame(m_scope, "frame");
        const ArrayView<const ControllerFrame> frames = m_client->GetControllerReplays(frame, c.from, c.to, &players);
        ASSERT_EQ(frames.Size(), c.ticks.size());
        for (u32 i = 0; i < frames.Size(); ++i) {
            EXPECT_EQ(frames[i].tick, c.ticks[i]);
            ASSERT_EQ(frames[i].replays.Size(), 1u);
            EXPECT_EQ(frames[i].replays[0].user, 0u);
            EXPECT_EQ(FirstBits(frames[i].replays[0]), c.values[i]);
            EXPECT_EQ(frames[i].replays[0].reset, i == 0 && c.firstReset);
        }
    }
    Scope frame(m_scope, "frame");
    EXPECT_EQ(m_client->GetControllerReplays(frame, 12, 16, nullptr).Size(), 0u);
}

TEST_F(GameClientTest, ReceivedStatesAreOfferedOnceInArrivalOrder) {
    std::vector<double> offered;
    GameClient::AcceptState accept;
    accept.user = &offered;
    accept.call = [](void* user, BitStream<0>& state, double time) {
        static_cast<std::vector<double>*>(user)->push_back(time + double(state.ReadBits(8)));
        return false;
    };
    const u64 word[1] = {5};
    for (u32 i = 0; i < GameClient::kStateSlots; ++i) EXPECT_TRUE(m_client->ReceiveState(word, 1, double(i)));
    {
        test::LogCapture log;
        EXPECT_FALSE(m_client->ReceiveState(word, 1, 9.0));
        std::vector<u64> tooLarge(GameClient::kStateWords + 1);
        m_client->Update(0.0, nullptr, accept);
        EXPECT_FALSE(m_client->ReceiveState(tooLarge.data(), u32(tooLarge.size()), 1.0));
        EXPECT_EQ(log.Count("dropped"), 2);
    }
    EXPECT_EQ(offered, (std::vector<double>{5, 6, 7, 8}));
    m_client->Update(0.1, nullptr, accept);
    EXPECT_EQ(offered.size(), 4u);
}

}  // namespace
}  // namespace tavik
