// The client and server panels in a headless ImGui frame in every state of
// a connection, and their buttons: Start, Connect, Disconnect, Stop.
#include <gtest/gtest.h>

#include <imgui.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "app/net/net_peers.h"
#include "gameplay/controller_task.h"
#include "gameplay/gameplay_data.h"
#include "net/game_client.h"
#include "net/game_server.h"
#include "support/harness.h"
#include "support/imgui_headless.h"
#include "tavik/imgui/imgui_lock.h"
#include "tavik/phys/fixed_time_stepper.h"

namespace tavik {
namespace {

// Client and server number their states separately: 2 is WaitingForSceneConfig on one side and
// ReadyForSceneConfig on the other, and the server has one state more, so 6 is Ready there and "?"
// on the client. The rows for 7 and -1 lie just outside both ranges.
TEST(NetStateNames, EveryValueHasItsNameOrAQuestionMark) {
    struct Case {
        s32 value;
        const char* client;
        const char* server;
    } cases[] = {
        {0, "Disconnected", "Disconnected"},
        {1, "ClockSyncing", "ClockSyncing"},
        {2, "WaitingForSceneConfig", "ReadyForSceneConfig"},
        {3, "LoadingScene", "LoadingScene"},
        {4, "WaitingForInitialState", "ReadyForInitialState"},
        {5, "Ready", "InitialStateSent"},
        {6, "?", "Ready"},
        {7, "?", "?"},
        {-1, "?", "?"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(GameClient::StateName(c.value), c.client) << c.value;
        EXPECT_STREQ(GameServer::StateName(c.value), c.server) << c.value;
    }
}

// Member order matters: m_block backs m_alloc, m_alloc backs m_scope, and the server and client
// are made in m_scope, so each has to be initialised before the next and destroyed after it. Step
// drives both ends on the made-up time in m_time, which starts at 100.
class NetPanels : public ::testing::Test {
protected:
    NetPanels() {
        GameClientConfig config;
        config.clientId = m_client->GetClientId();
        config.numPlayers = 1;
        m_client->SetClientConfig(config);
        m_accept.call = [](void*, BitStream<0>&, double) { return true; };
        m_config.scene = "ring";
        std::snprintf(m_address, sizeof m_address, "127.0.0.1");
    }

    // Both panels; what they showed is kept.
    void Draw() {
        ImGuiLock lock;
        ImGui::Begin("Server");
        ImGui::LogToBuffer();
        m_server->DrawPanel(m_time, float(m_time - 100.0));
        // LogFinish empties ImGui's log buffer, so the text has to be copied out first. m_text is
        // never cleared, which lets Shown find text from a state long past.
        m_text += GImGui->LogBuffer.c_str();
        ImGui::LogFinish();
        ImGui::End();
        ImGui::Begin("Client");
        ImGui::LogToBuffer();
        m_client->DrawPanel(m_time, -1.0f, m_address, sizeof m_address, m_port, sizeof m_port);
        m_text += GImGui->LogBuffer.c_str();
        ImGui::LogFinish();
        ImGui::End();
    }
    bool Shown(const std::string& text) const { return m_text.find(text) != std::string::npos; }
    void Step() {
        m_time += 0.01;
        m_client->Update(m_time, &m_clientClock, m_accept);
        // Loading is reported complete in the very step that reaches LoadingScene, so the
        // connection moves on without a real scene.
        if (m_client->GetState() == GameClient::LoadingScene) m_client->SetLoadProgress(1.0f);
        m_server->Receive(m_time, m_serverClock.m_time.totalSteps, true);
        // A frame later, so the panels show the slot waiting for it.
        if (m_server->GetClientState(0) == GameServer::ReadyForSceneConfig && !m_server->GetSceneConfig() &&
            m_waited++ > 0)
            m_server->SetSceneConfig(m_config);
        m_server->Send(m_time, m_inputs, &m_serverClock, &m_gameplay, true);
    }
    // Steps until done, drawing a frame in every new pair of states.
    bool RunUntil(double seconds, const std::function<bool()>& done) {
        for (const double end = m_time + seconds; m_time < end;) {
            Step();
            // The transport's error state is -1, so adding 1 keeps the last term at 0 or above.
            // With the client in ClockSyncing (1), the server slot Disconnected (0) and the
            // transport connected (2) this gives 16 + 0 + 3 = 19.
            const int pair = m_client->GetState() * 16 + m_server->GetClientState(0) * 4 +
                             int(m_client->Transport().GetClientState()) + 1;
            // insert yields true in second just for a number not yet in the set. m_drawn outlives
            // the call, so a later RunUntil draws nothing for numbers an earlier one has met.
            if (m_drawn.insert(pair).second) m_gui.Frame([&] { Draw(); });
            if (done()) return true;
        }
        return false;
    }
    // ASSERT_NE returns from Press alone, so a button that is not found is reported and nothing is
    // pressed, but the calling test goes on. The test draws a frame before each call, so the
    // button has been laid out in the current state.
    void Press(const char* window, std::initializer_list<const char*> path) {
        const ImGuiID id = m_gui.Id(window, path);
        ASSERT_NE(id, 0u) << *path.begin();
        m_gui.Press(id, [&] { Draw(); });
    }

    test::ImGuiHeadless m_gui{1280, 4000};
    std::vector<u8> m_block = std::vector<u8>(16u << 20);
    StackAlloc m_alloc{m_block.data(), m_block.size()};
    Scope m_scope{m_alloc, "panels"};
    NetConfig m_net = test::LoopbackNetConfig();
    double m_time = 100.0;
    GameServer* m_server = m_scope.New<GameServer>(m_scope, m_net, u16(0), m_time);
    GameClient* m_client = m_scope.New<GameClient>(m_scope, m_net, m_time);
    FixedTimeStepper m_clientClock{1.0 / 60.0, 0, 0.0};
    FixedTimeStepper m_serverClock{1.0 / 60.0, 0, 0.0};
    GameClient::AcceptState m_accept;
    GameSceneConfig m_config;
    UserInputs m_inputs{UserInputs(1)};
    GameplayData m_gameplay;
    std::set<int> m_drawn;
    std::string m_text;
    // Counts the steps in which the slot waited without a scene config. The first sees 0 > 0 and
    // sends nothing; the second sees 1 > 0 and sets the config.
    int m_waited = 0;
    char m_address[16];
    // Room for the five digits of 65535 and the terminator.
    char m_port[6] = "0";
};

TEST_F(NetPanels, EveryStateDrawsAndTheButtonsDriveTheConnection) {
    m_gui.Frame([&] { Draw(); });
    Press("Server", {"Start"});
    ASSERT_TRUE(m_server->IsRunning());
    // The server was made with port 0, which lets the system pick one, so the client panel's port
    // field can be filled in just after Start.
    std::snprintf(m_port, sizeof m_port, "%u", unsigned(m_server->GetAddress().GetPort()));

    m_gui.Frame([&] { Draw(); });
    Press("Client", {"Connect"});
    EXPECT_FALSE(m_client->Transport().IsDisconnected());
    ASSERT_TRUE(RunUntil(10.0, [&] {
        return m_client->GetState() == GameClient::Ready && m_server->GetClientState(0) == GameServer::Ready;
    }));
    EXPECT_GE(m_drawn.size(), 6u);
    for (const char* text :
         {"Disconnected", "Connecting .", "Connected", "Client Index = 0", "Client State: ClockSyncing",
          "Client State: WaitingForSceneConfig", "Client State: WaitingForInitialState", "Client State: Ready",
          "Client State: ReadyForSceneConfig", "Client State: InitialStateSent", "1 clients connected",
          "Client Index 0", "Game time now: 00:00:00", "Status: Completed", "Filtered Ping = "})
        EXPECT_TRUE(Shown(text)) << text;

    // The server's button for the slot ends it for both sides.
    m_gui.Frame([&] { Draw(); });
    // The button's ID is built from the window, then the slot number 0, then the label, so it
    // takes two nested steps instead of the plain path that Press uses.
    const ImGuiID slot = test::ImGuiHeadless::Under(test::ImGuiHeadless::Under(m_gui.Id("Server", {}), 0), "Disconnect");
    m_gui.Press(slot, [&] { Draw(); });
    ASSERT_TRUE(RunUntil(2.0, [&] { return m_client->GetState() == GameClient::Disconnected; }));

    // And the client's own.
    m_gui.Frame([&] { Draw(); });
    Press("Client", {"Connect"});
    // Stopping at ClockSyncing means the client's button is tried on a connection that is not yet
    // Ready.
    ASSERT_TRUE(RunUntil(2.0, [&] { return m_client->GetState() == GameClient::ClockSyncing; }));
    m_gui.Frame([&] { Draw(); });
    Press("Client", {"Disconnect"});
    // The client's own transport is down as soon as the button is pressed, with no Step between.
    // The server hears of it over the network, so its slot needs RunUntil.
    EXPECT_TRUE(m_client->Transport().IsDisconnected());
    ASSERT_TRUE(RunUntil(2.0, [&] { return m_server->GetClientState(0) == GameServer::Disconnected; }));

    m_gui.Frame([&] { Draw(); });
    Press("Server", {"Stop"});
    EXPECT_FALSE(m_server->IsRunning());
}

}  // namespace
}  // namespace tavik
