// The gameplay developer windows that the game systems make.
#include <string>
#include <vector>

#include "game/dev/color_palette_window.h"
#include "game/dev/game_record_window.h"
#include "game/dev/network_prototype_window.h"
#include "gx/gx_fixture.h"
#include "net/net_config.h"
#include "support/harness.h"

namespace tavik {
namespace {

// Checks what the developer windows set up when they are made, and that they are listed for as
// long as they live. The network window gets the addresses of the three pointers in a Slots and
// stores the configuration it makes through the first, where the test reads it. The windows share
// one list, walked with ForEach, and the service journal notes each one coming and going.
struct Slots {
    NetConfig* netConfig = nullptr;
    GameClient* client = nullptr;
    GameServer* server = nullptr;
};

TEST(DevWindows, TheNetworkWindowMakesTheNetworkConfiguration) {
    LocalScope<16384> scope("dev windows");
    Slots slots;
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
    // 0xA00000 is 10 * 1024 * 1024, which is 10 MiB for each of the three limits.
    EXPECT_EQ(c.clientMemory, 0xA00000);
    EXPECT_EQ(c.serverGlobalMemory, 0xA00000);
    EXPECT_EQ(c.serverPerClientMemory, 0xA00000);
    EXPECT_NE(c.protocolId, 0u);
    EXPECT_STREQ(w->m_addressText, "127.0.0.1");
    EXPECT_STREQ(w->GetName(), "Network Prototype");
    EXPECT_EQ(w->GetMenuDepth(), 1);

    // A second window over filled slots leaves them as they are.
    NetConfig* first = slots.netConfig;
    // Catches the assertion of the second constructor, which expects all three slots to be empty
    // while netConfig is already set.
    test::ExpectAssertions expect;
    scope->New<ImGuiNetworkPrototypeWindow>(scope, &slots.netConfig, &slots.client, &slots.server);
    EXPECT_TRUE(expect.Saw("!m_netConfig && !m_client && !m_server"));
    EXPECT_EQ(slots.netConfig, first);
}

TEST(DevWindows, TheWindowsAreInTheDeveloperMenuWhileTheyLive) {
    // Placed outside the block, so that it also records the windows going at the closing brace.
    test::ServiceJournal journal;
    std::vector<std::string> listed;
    {
        LocalScope<16384> scope("dev windows");
        Slots slots;
        scope->New<ImGuiNetworkPrototypeWindow>(scope, &slots.netConfig, &slots.client, &slots.server);
        auto* palette = scope->New<ImGuiColorPaletteWindow>();
        auto* record = scope->New<ImGuiGameRecordWindow>();
        ImGuiDeveloperWindow::ForEach(
            [&](ImGuiDeveloperWindow& w) { listed.push_back(std::string(w.GetCategory(0)) + "/" + w.GetName()); });
        EXPECT_EQ(palette->m_gradient.Evaluate(0.5f).x, 0.0f);
        EXPECT_EQ(record->m_selected, -1);
        EXPECT_EQ(record->m_viewSpan, 1.0f);
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"Game/Network Prototype", "Graphics/Color Palette Editor",
                                                "Game/Gameplay Recording"}));
    // Counts what is still listed after the block; a window that failed to leave the list would
    // show up here.
    int after = 0;
    ImGuiDeveloperWindow::ForEach([&](ImGuiDeveloperWindow&) { ++after; });
    EXPECT_EQ(after, 0);
    EXPECT_EQ(journal.Lines(),
              (std::vector<std::string>{"+NetworkPrototypeWindow", "+ColorPaletteWindow", "+GameRecordWindow",
                                        "-GameRecordWindow", "-ColorPaletteWindow", "-NetworkPrototypeWindow"}));
}

TEST(DevWindows, CosGradientFollowsItsFormula) {
    CosGradient g;
    g.offset = {0.5f, 0.5f, 0.5f};
    g.amp = {0.5f, 0.5f, 0.5f};
    g.freq = {1.0f, 1.0f, 2.0f};
    g.phase = {0.0f, 0.5f, 0.0f};
    // Each channel is offset + amp * cos(2 pi * (freq * t + phase)). For x, 0.25 is a quarter turn
    // with cosine 0, leaving the offset 0.5; for z the doubled frequency makes it half a turn, and
    // 0.5 - 0.5 = 0.
    const TVec3<float> c = g.Evaluate(0.25f);
    EXPECT_NEAR(c.x, 0.5f, 1e-6f);  // cos(pi/2)
    EXPECT_NEAR(c.y, 0.5f, 1e-6f);  // cos(3pi/2)
    EXPECT_NEAR(c.z, 0.0f, 1e-6f);  // cos(pi)
}

}  // namespace
}  // namespace tavik
