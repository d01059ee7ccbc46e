// The hub model's slot names and the hub's developer window.
#include <gtest/gtest.h>

#include <string>

#include "menu/hub_menu.h"
#include "menu/hub_menu_window.h"
#include "support/harness.h"

namespace tavik::test {
namespace {

// Names are matched without regard to case; a near miss is no slot.
TEST(HubModelNames, SlotNamesMatchWithoutCase) {
    const struct {
        const char* name;
        s32 slot;
    } cases[] = {{"Holo_01", 0},        {"menu_main", 3},     {"MENU_1", 6}, {"Menu_6", 11},
                 {"menu_0-11", 12},     {"Menu_Confirm", 16}, {"Menu_7", -1}, {"Menu_1 ", -1},
                 {"Camera_Vehicle", -1}, {"", -1}};
    for (const auto& c : cases) EXPECT_EQ(HubMenu::NodeSlot(c.name), c.slot) << c.name;
}

TEST(HubMenuWindow, GameThenMenuAutoResizedAndTheMenuTexture) {
    OwnId<TextureId> texture;
    ImGuiHubMenuWindow window(&texture);
    EXPECT_STREQ(window.GetName(), "HubMenu");
    EXPECT_STREQ(window.GetCategory(0), "Game");
    EXPECT_STREQ(window.GetCategory(1), "Menu");
    EXPECT_EQ(window.GetCategory(2), nullptr);
    EXPECT_EQ(window.GetWindowFlags(), 64);
    EXPECT_EQ(window.m_texture, &texture);
}

}  // namespace
}  // namespace tavik::test
