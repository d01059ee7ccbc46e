// The render data's script side: the menu configuration read from
// "GetMenuConfig" (missing keys, a global of the wrong kind, script errors)
// and the HUDs' ability icons.
#include <gtest/gtest.h>

#include <string>

#include "hud/vehicle_hud.h"
#include "lua/lua_support.h"
#include "render/menu_config.h"
#include "support/harness.h"

namespace tavik::test {
namespace {

struct MenuConfigCase {
    const char* name;
    const char* script;
    const char* inGameGeo;  // what the configuration holds afterwards
    int assertions;         // reports expected (-1: not checked)
    int scriptErrors;       // errors handed to the state's callback
};

class RenderDataMenuConfig : public ::testing::TestWithParam<MenuConfigCase> {};

TEST_P(RenderDataMenuConfig, ReadsWhatTheScriptGivesAndFallsBackToEmptyNames) {
    const MenuConfigCase& c = GetParam();
    ErrorAnswers errors;
    LuaErrorHandler handler{&errors, &ErrorAnswers::OnError};
    LuaState lua(nullptr, &handler);
    ASSERT_TRUE(LuaDoString(lua, c.script, "menu_config"));
    MenuConfig config;
    int reported = 0;
    {
        ExpectAssertions asserts;
        config = ReadMenuConfig(lua);
        reported = asserts.Count();
    }
    EXPECT_STREQ(config.inGameGeo, c.inGameGeo);
    EXPECT_STREQ(config.loadingIconGeo, "");
    EXPECT_STREQ(config.pitAdvertGeo, "");
    if (c.assertions >= 0) {
        EXPECT_EQ(reported, c.assertions);
    }
    EXPECT_EQ(errors.Calls(), c.scriptErrors);
    EXPECT_EQ(lua_gettop(lua.L), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, RenderDataMenuConfig,
    ::testing::Values(
        // Each of the seven keys left out is reported and stays empty.
        MenuConfigCase{"OnlyInGameGeo", "function GetMenuConfig() return { inGameGeo = 'pause_geo' } end",
                       "pause_geo", 7, 0},
        MenuConfigCase{"NoGlobal", "x = 1", "", 0, 0},
        // A table is not called: the failed call is reported.
        MenuConfigCase{"TableGlobal", "GetMenuConfig = { inGameGeo = 'pause_geo' }", "", 1, 0},
        MenuConfigCase{"ScriptError", "function GetMenuConfig() error('no menus here') end", "", 0, 1},
        MenuConfigCase{"NotATable", "function GetMenuConfig() return 3 end", "", -1, 1}),
    [](const ::testing::TestParamInfo<MenuConfigCase>& info) { return std::string(info.param.name); });

TEST(RenderDataHudAbilities, EveryHudGetsTheFirstFiveIcons) {
    VehicleHud cockpit(VehicleHud::COCKPIT, 0), trailing(VehicleHud::TRAILING, 0);
    VehicleHuds huds;
    huds.m_huds[0] = &cockpit;
    huds.m_huds[2] = &trailing;  // slot 1 stays empty
    const TextureId six[6] = {TextureId(11), TextureId(12), TextureId(13), TextureId(14), TextureId(15),
                              TextureId(16)};
    {
        ExpectAssertions asserts;
        huds.SetAbilities(ArrayView<const TextureId>(six, 6));
        EXPECT_EQ(asserts.Count(), 1);
    }
    for (const VehicleHud* hud : {&cockpit, &trailing})
        for (u32 i = 0; i < VehicleHud::kAbilitySlots; ++i) EXPECT_EQ(hud->m_abilityTextures[i], six[i]) << i;

    // Fewer leave the later slots as they were.
    const TextureId two[2] = {TextureId(21), TextureId(22)};
    huds.SetAbilities(ArrayView<const TextureId>(two, 2));
    EXPECT_EQ(cockpit.m_abilityTextures[1], TextureId(22));
    EXPECT_EQ(cockpit.m_abilityTextures[2], TextureId(13));
}

}  // namespace
}  // namespace tavik::test
