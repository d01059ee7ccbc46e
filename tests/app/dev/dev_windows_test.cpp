// The gameplay developer windows that the game systems make.
#include <cstdio>
#include <string>
#include <vector>

#include "dev/color_palette_window.h"
#include "dev/game_record_window.h"
#include "dev/network_prototype_window.h"
#include "gx/gx_fixture.h"
#include "net/game_client.h"
#include "net/game_server.h"
#include "net/net_config.h"
#include "support/harness.h"
#include "support/imgui_headless.h"
#include "support/loopback.h"
#include "tavik/imgui/imgui_lock.h"

namespace tavik {
namespace {

// Checks developer windows allocated in a LocalScope: what their constructors set up, how they are
// listed while they live, and how the network window makes and destroys a connection. That window
// receives the addresses of the three pointers in a Slots and writes what it makes through them,
// so the tests read its results there. The fixture tests drive it first through Create and
// DestroyConnection, then through the buttons of its panel in a headless ImGui. A server goes
// through two steps, made and then started, and its port can be read after the second.
struct Slots {
    NetConfig* netConfig = nullptr;
    GameClient* client = nullptr;
    GameServer* server = nullptr;
};

TEST(DevWindows, TheNetworkWindowMakesTheNetworkConfiguration) {
    // Declared before the scope because locals are destroyed in reverse order: the window goes
    // with the scope and still uses the addresses of these slots.
    Slots slots;
    LocalScope<16384> scope("dev windows");
    auto* w = scope->New<ImGuiNetworkPrototypeWindow>(scope, &slots.netConfig, &slots.client, &slots.server);
    ASSERT_NE(slots.netConfig, nullptr);
    EXPECT_EQ(slots.client, nullptr);
    const NetConfig& c = *slots.netConfig;
    EXPECT_EQ(c.numChannels, 2);
    EXPECT_EQ(c.channel[0].type, yojimbo::CHANNEL_TYPE_UNRELIABLE_UNORDERED);
    EXPECT_EQ(c.channel[0].maxBlockSize, 8192);
    EXPECT_EQ(c.channel[1].type, yojimbo::CHANNEL_TYPE_RELIABLE_ORDERED);
    EXPECT_EQ(c.channel[1].maxBlockSize, 65536);
    EXPECT_EQ(c.channel[1].blockFragmentSize, 1024);
    EXPECT_EQ(c.maxPacketSize, 16384);
    // 0xA00000 is 10 * 1024 * 1024, so each of the three memory limits is 10 MiB.
    EXPECT_EQ(c.clientMemory, 0xA00000);
    EXPECT_EQ(c.serverGlobalMemory, 0xA00000);
    EXPECT_EQ(c.serverPerClientMemory, 0xA00000);
    EXPECT_NE(c.protocolId, 0u);
    EXPECT_TRUE(yojimbo::ValidateClientServerConfig(c));
    EXPECT_STREQ(w->m_addressText, "127.0.0.1");
    EXPECT_STREQ(w->GetName(), "Network Prototype");
    EXPECT_EQ(w->GetMenuDepth(), 1);

    // A second window over filled slots leaves them as they are.
    NetConfig* first = slots.netConfig;
    // Has to be alive before the second window is made: that constructor asserts that all three
    // slots are empty, and here netConfig is already filled.
    test::ExpectAssertions expect;
    scope->New<ImGuiNetworkPrototypeWindow>(scope, &slots.netConfig, &slots.client, &slots.server);
    EXPECT_TRUE(expect.Saw("!m_netConfig && !m_client && !m_server"));
    EXPECT_EQ(slots.netConfig, first);
}

TEST(DevWindows, TheWindowsAreInTheDeveloperMenuWhileTheyLive) {
    // Lives outside the block, so it records the windows being made and also their destruction at
    // the closing brace.
    test::ServiceJournal journal;
    std::vector<std::string> listed;
    {
        Slots slots;
        LocalScope<16384> scope("dev windows");
        scope->New<ImGuiNetworkPrototypeWindow>(scope, &slots.netConfig, &slots.client, &slots.server);
        auto* palette = scope->New<ImGuiColorPaletteWindow>();
        auto* record = scope->New<ImGuiGameRecordWindow>();
        // The names are copied into strings here, because the windows are gone by the time the
        // list is compared.
        ImGuiDeveloperWindow::ForEach(
            [&](ImGuiDeveloperWindow& w) { listed.push_back(std::string(w.GetCategory(0)) + "/" + w.GetName()); });
        EXPECT_EQ(palette->m_gradient.Evaluate(0.5f).x, 0.0f);
        EXPECT_EQ(record->m_selected, -1);
        EXPECT_EQ(record->m_viewSpan, 1.0f);
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"Game/Network Prototype", "Graphics/Color Palette Editor",
                                                "Game/Gameplay Recording"}));
    int after = 0;
    ImGuiDeveloperWindow::ForEach([&](ImGuiDeveloperWindow&) { ++after; });
    EXPECT_EQ(after, 0);
    // The scope destroys its objects in reverse order of making, so the window made last is the
    // first to go.
    EXPECT_EQ(journal.Lines(),
              (std::vector<std::string>{"+NetworkPrototypeWindow", "+ColorPaletteWindow", "+GameRecordWindow",
                                        "-GameRecordWindow", "-ColorPaletteWindow", "-NetworkPrototypeWindow"}));
}

class NetworkPrototypeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The constructor fills slots.netConfig, which the next line dereferences; the two lines
        // cannot be swapped.
        window = scope->New<ImGuiNetworkPrototypeWindow>(scope, &slots.netConfig, &slots.client, &slots.server);
        std::snprintf(slots.netConfig->bindAddress, sizeof slots.netConfig->bindAddress, "127.0.0.1");
    }

    Slots slots;  // outlives the scope: the window clears it when it goes
    LocalScope<16384> scope{"network prototype"};
    ImGuiNetworkPrototypeWindow* window = nullptr;
};

// Runs all cases on the same window, so each one must leave the slots empty for the next.
TEST_F(NetworkPrototypeTest, TheButtonsMakeOneServerOrClientFromThePortText) {
    struct Case {
        const char* name;
        const char* port;
        bool serverClicked;
        bool clientClicked;
        bool server;  // made
        bool client;
    };
    const Case cases[] = {
        {"no click", "0", false, false, false, false},
        {"server on a free port", "0", true, false, true, false},
        {"the empty text is port 0", "", true, false, true, false},
        {"both in one frame: the server only", "0", true, true, true, false},
        {"client", "0", false, true, false, true},
        {"above 65535 makes nothing", "99999", true, false, false, false},
        {"the client needs no port", "99999", false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::snprintf(window->m_portText, sizeof window->m_portText, "%s", c.port);
        test::LogCapture log;
        window->Create(c.serverClicked, c.clientClicked, 3.0);
        ASSERT_EQ(slots.server != nullptr, c.server);
        ASSERT_EQ(slots.client != nullptr, c.client);
        // The message is tied to a refused server. With "99999" a server click logs it, while a
        // client click with the same text makes a client and logs nothing, as the port text is not
        // used there.
        EXPECT_EQ(log.Has("is not a port number"), c.serverClicked && !c.server);
        if (c.server) {
            // Made stopped; "Start" binds the configured address.
            EXPECT_FALSE(slots.server->IsRunning());
            // Port 0 lets the system pick a free port at bind time, which is why the port read
            // below is expected to be nonzero.
            slots.server->Start();
            EXPECT_TRUE(slots.server->IsRunning());
            EXPECT_TRUE(slots.server->GetAddress().IsLoopback());
            EXPECT_NE(slots.server->GetAddress().GetPort(), 0);
        }
        if (c.client) {
            EXPECT_FALSE(slots.client->Transport().ConnectionFailed());
        }
        // A second click while one exists makes nothing more.
        if (c.server || c.client) {
            GameServer* server = slots.server;
            GameClient* client = slots.client;
            // Both flags are set to show that an existing server blocks a new client as well, and
            // the other way round.
            window->Create(true, true, 4.0);
            EXPECT_EQ(slots.server, server);
            EXPECT_EQ(slots.client, client);
        }
        // Also runs for the cases that made nothing, so destroying with empty slots has to work.
        window->DestroyConnection();
        EXPECT_EQ(slots.server, nullptr);
        EXPECT_EQ(slots.client, nullptr);
    }
}

TEST_F(NetworkPrototypeTest, DestroyingTheConnectionFreesTheServersPort) {
    std::snprintf(window->m_portText, sizeof window->m_portText, "0");
    window->Create(true, false, 0.0);
    ASSERT_NE(slots.server, nullptr);
    slots.server->Start();
    // Read after Start, since the text asked for port 0 and the real number is known once the
    // socket is bound.
    const u16 port = slots.server->GetAddress().GetPort();
    EXPECT_FALSE(test::LoopbackUdpPortIsFree(port));
    window->DestroyConnection();
    EXPECT_TRUE(test::LoopbackUdpPortIsFree(port));

    // The same port, asked for by number, binds again.
    std::snprintf(window->m_portText, sizeof window->m_portText, "%u", unsigned(port));
    // With the number in the text, this bind succeeds if DestroyConnection has really closed the
    // first socket.
    window->Create(true, false, 0.0);
    ASSERT_NE(slots.server, nullptr);
    slots.server->Start();
    EXPECT_EQ(slots.server->GetAddress().GetPort(), port);
}

TEST_F(NetworkPrototypeTest, ThePanelCreatesAndDestroysThroughItsButtons) {
    test::ImGuiHeadless gui(1280, 2000);
    std::snprintf(window->m_portText, sizeof window->m_portText, "0");
    // Every frame and press runs this, so the lock is held for just one DrawPanel call at a time.
    auto draw = [&] {
        ImGuiLock lock;
        ImGuiNetworkPrototypeWindow::DrawPanel(window, &lock, 1.0, 1.0f / 60);
    };
    // Closed: no window at all.
    gui.Frame(draw);
    // An id of 0 stands for an item that was not found, here because the closed panel draws
    // nothing.
    EXPECT_EQ(gui.Id("Network Prototype", {"Create Server"}), 0u);

    window->SetOpen(true);
    // One open frame comes first, so that the button exists when its id is looked up.
    gui.Frame(draw);
    gui.Press(gui.Id("Network Prototype", {"Create Server"}), draw);
    ASSERT_NE(slots.server, nullptr);
    EXPECT_EQ(slots.client, nullptr);
    gui.Frames(2, draw);  // the server's panel
    EXPECT_FALSE(slots.server->IsRunning());
    gui.Press(gui.Id("Network Prototype", {"Start"}), draw);
    EXPECT_TRUE(slots.server->IsRunning());
    EXPECT_TRUE(slots.server->GetAddress().IsLoopback());
    gui.Press(gui.Id("Network Prototype", {"Destroy Network Connection"}), draw);
    EXPECT_EQ(slots.server, nullptr);

    gui.Press(gui.Id("Network Prototype", {"Create Client"}), draw);
    ASSERT_NE(slots.client, nullptr);
    gui.Frames(2, draw);  // the client's panel
    gui.Press(gui.Id("Network Prototype", {"Destroy Network Connection"}), draw);
    EXPECT_EQ(slots.client, nullptr);

    // Without a lock nothing is drawn or made.
    window->SetOpen(true);
    // The button is activated as before, but the frames that follow pass a null lock, so DrawPanel
    // does not reach the button and the activation makes no server.
    gui.Activate(gui.Id("Network Prototype", {"Create Server"}));
    gui.Frames(2, [&] { ImGuiNetworkPrototypeWindow::DrawPanel(window, nullptr, 1.0, 0.0f); });
    EXPECT_EQ(slots.server, nullptr);
}

TEST(DevWindows, CosGradientFollowsItsFormula) {
    CosGradient g;
    g.offset = {0.5f, 0.5f, 0.5f};
    g.amp = {0.5f, 0.5f, 0.5f};
    g.freq = {1.0f, 1.0f, 2.0f};
    g.phase = {0.0f, 0.5f, 0.0f};
    // Each channel is offset + amp * cos(2 pi * (freq * t + phase)). For z, 2 * 0.25 gives half a
    // turn, cos(pi) = -1, and 0.5 - 0.5 = 0; for y, 0.25 + 0.5 gives three quarters of a turn,
    // where the cosine is 0.
    const TVec3<float> c = g.Evaluate(0.25f);
    EXPECT_NEAR(c.x, 0.5f, 1e-6f);  // cos(pi/2)
    EXPECT_NEAR(c.y, 0.5f, 1e-6f);  // cos(3pi/2)
    EXPECT_NEAR(c.z, 0.0f, 1e-6f);  // cos(pi)
}

}  // namespace
}  // namespace tavik
