// The hub's calls into its scripts: each result form with its nil and
// failure values, arguments as the scripts receive them, missing tables and
// functions, retry and cancel, and the stack left as found after each.
#include <gtest/gtest.h>

#include <string>

#include "menu/hub_script_calls.h"
#include "lua/lua_support.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"

namespace tavik::test {
namespace {

const char kCallsScript[] = R"(
HubMenu = {}
function HubMenu.GetMenu(name, vr, client, tutorial)
  return { [0] = name, tostring(vr), nil, tostring(client) .. tostring(tutorial) }
end
function HubMenu.GetInfoRML(name) return nil end
function HubMenu.GetRaceRules(name)
  if name == 'table' then return { numLaps = 4 } end
  if name == 'Tutorial Mode' then return { numLaps = 1, winCondition = 1 } end
  return nil
end
function HubMenu.ModifyRaceRules(name, rules, scope)
  if name == 'own' then return rules, -1 end
  if name == 'one' then return rules end
  return { numLaps = 8, forcedVehicle = name }, 2
end
function HubMenu.GetEventInfo(id) return 'kestrel', id end
function HubMenu.GetArcadeTrack(name) return 'coast', nil end
function HubMenu.GetCameraData() return { 1, 2, 3, 4 } end
function HubMenu.GetTrackLocked() return { true, false } end
function HubMenu.HubMenuSetup() return GcNew.HubMenuSetup(1, 2, GcNew.Vec4(0, 0, 0, 1), GcNew.Vec4(1, 0, 0, 0), 3, 4, 5, 6, 7, 8, 9, 10, 11) end
function HubMenu.GetControlMenu(device, a, b) return { menuId = device .. a .. b } end
function HubMenu.Broken() error('broken') end
)";

class HubScriptCalls : public LuaFixture {
protected:
    HubScriptCalls() { Load(); }
    // A fresh state with the script and the hub table.
    void Load() {
        if (!m_hub.Empty()) m_hub.Release(L);
        Open(nullptr);
        RegisterGameLuaTypes(L);
        Run(kCallsScript);
        TryGetGlobal(m_hub, L, LuaGlobalKey("HubMenu", true));
        m_top = lua_gettop(L);
    }
    void TearDown() override {
        EXPECT_EQ(lua_gettop(L), m_top);
        if (!m_hub.Empty()) m_hub.Release(L);
    }
    LuaTableFunction Fn(const char* name) const { return LuaTableFunction(&m_hub, name); }

    LuaTableReference m_hub;
    int m_top = 0;
};

TEST_F(HubScriptCalls, ArgumentsAndArrayResults) {
    ArrayData<rde::string> menu = LuaCallArray<rde::string, 4>(*state, Fn("GetMenu"), "Race", true, false, true);
    ASSERT_EQ(menu.Length(), 4u);
    // Index 0 first; a hole is an empty string.
    EXPECT_STREQ(menu[0].c_str(), "Race");
    EXPECT_STREQ(menu[1].c_str(), "true");
    EXPECT_STREQ(menu[2].c_str(), "");
    EXPECT_STREQ(menu[3].c_str(), "falsetrue");
    EXPECT_EQ((LuaCallArray<float, 0>(*state, Fn("GetCameraData")).Length()), 4u);
    ArrayData<bool> locked = LuaCallArray<bool, 0>(*state, Fn("GetTrackLocked"));
    ASSERT_EQ(locked.Length(), 2u);
    EXPECT_TRUE(locked[0] && !locked[1]);
    const GamePadMenuConfig pad = LuaCallRecord<GamePadMenuConfig, 3>(*state, Fn("GetControlMenu"), "Wheel", 7, 9);
    ASSERT_NE(pad.menuId, nullptr);
    EXPECT_STREQ(pad.menuId, "Wheel79");
    EXPECT_EQ((LuaCallRecord<HubMenuSetup, 0>(*state, Fn("HubMenuSetup")).MenuRotation), 11.0f);
    EXPECT_EQ(errors.Calls(), 0);
}

TEST_F(HubScriptCalls, TextResults) {
    EXPECT_TRUE(LuaCallString<1>(*state, Fn("GetInfoRML"), "x").empty());
    EXPECT_EQ(LuaCallText<1>(*state, Fn("GetInfoRML"), "x").Get(), nullptr);
    // Two values where four are read: the missing two are null.
    const LuaFourTexts event = LuaCallFourTexts<1>(*state, Fn("GetEventInfo"), "event_2020");
    EXPECT_STREQ(event.texts[0].Get(), "kestrel");
    EXPECT_STREQ(event.texts[1].Get(), "event_2020");
    EXPECT_EQ(event.texts[2].Get(), nullptr);
    EXPECT_EQ(event.texts[3].Get(), nullptr);
    const LuaTwoStrings arcade = LuaCallTwoStrings<1>(*state, Fn("GetArcadeTrack"), "Arcade");
    EXPECT_STREQ(arcade.first.c_str(), "coast");
    EXPECT_TRUE(arcade.second.empty());
    EXPECT_EQ(errors.Calls(), 0);
}

// nil lets an item share its parent's rules; a table needs a scratch scope.
TEST_F(HubScriptCalls, RaceRulesPointers) {
    EXPECT_EQ(LuaCallRaceRulesPointer<1>(*state, Fn("GetRaceRules"), nullptr, "nothing"), nullptr);
    {
        ExpectAssertions expect;
        EXPECT_EQ(LuaCallRaceRulesPointer<1>(*state, Fn("GetRaceRules"), nullptr, "table"), nullptr);
        EXPECT_EQ(expect.Count(), 1);
    }
    // By value, a table fills a default record; the hub's 1 survives.
    {
        ExpectAssertions missing;
        const RaceRules tutorial = LuaCallRecord<RaceRules, 1>(*state, Fn("GetRaceRules"), "Tutorial Mode");
        EXPECT_EQ(tutorial.numLaps, 1u);
        EXPECT_EQ(u32(tutorial.winCondition), 1u);
        EXPECT_EQ(tutorial.difficulty, 1u);
    }
    EXPECT_EQ(errors.Calls(), 0);
}

TEST_F(HubScriptCalls, MenuTreeModifyRaceRules) {
    LocalScope<8192> hubScope;
    RaceRules mine;
    // The script's table becomes a record of the hub's scope.
    {
        ExpectAssertions missing;
        const RaceRulesAndPlayers made = LuaCallRaceRulesAndPlayers<3>(*state, Fn("ModifyRaceRules"),
                                                                        &hubScope.Get(), "Race", &mine,
                                                                        &hubScope.Get());
        ASSERT_NE(made.rules, nullptr);
        EXPECT_NE(made.rules, &mine);
        EXPECT_EQ(made.rules->numLaps, 8u);
        EXPECT_STREQ(made.rules->forcedVehicle.c_str(), "Race");
        EXPECT_EQ(made.players, 2);
    }
    // The rules handed in come back as the same record.
    const RaceRulesAndPlayers own = LuaCallRaceRulesAndPlayers<3>(*state, Fn("ModifyRaceRules"), &hubScope.Get(),
                                                                   "own", &mine, &hubScope.Get());
    EXPECT_EQ(own.rules, &mine);
    EXPECT_EQ(own.players, -1);
    EXPECT_EQ(errors.Calls(), 0);
    // Only the rules: the missing count is the "int" type error, and on
    // continue the call gives its default.
    const RaceRulesAndPlayers one = LuaCallRaceRulesAndPlayers<3>(*state, Fn("ModifyRaceRules"), &hubScope.Get(),
                                                                   "one", &mine, &hubScope.Get());
    ASSERT_EQ(errors.Calls(), 1);
    EXPECT_NE(errors.messages[0].find("Expected int, received nil"), std::string::npos) << errors.messages[0];
    EXPECT_EQ(one.players, 0);
}

// Without the table every call reports the missing function once and gives
// its default.
TEST_F(HubScriptCalls, MissingTableGivesDefaults) {
    m_hub.Release(L);
    ExpectAssertions expect;
    EXPECT_EQ((LuaCallArray<rde::string, 4>(*state, Fn("GetMenu"), "Race", false, false, false).Length()), 0u);
    EXPECT_EQ(expect.Count(), 1);
    EXPECT_TRUE(LuaCallString<1>(*state, Fn("GetInfoRML"), "x").empty());
    EXPECT_EQ(expect.Count(), 2);
    EXPECT_EQ((LuaCallRecord<RaceRules, 1>(*state, Fn("GetRaceRules"), "Team Race").numLaps), 3u);
    EXPECT_EQ(expect.Count(), 3);
    EXPECT_EQ((LuaCallRecord<HubMenuSetup, 0>(*state, Fn("HubMenuSetup")).ActiveEmissive), 0.0f);
    EXPECT_EQ(expect.Count(), 4);
    EXPECT_EQ(LuaCallText<0>(*state, Fn("GetTutorialVehicle")).Get(), nullptr);
    EXPECT_EQ(expect.Count(), 5);
    EXPECT_EQ(errors.Calls(), 0);
}

// Retry runs the whole call again, looking the function up afresh.
TEST_F(HubScriptCalls, RetryAfterTheFixGivesTheNewResult) {
    struct Fixer {
        lua_State* L;
        int calls = 0;
        static int OnError(LuaState*, void* user, const char*) {
            auto* self = static_cast<Fixer*>(user);
            ++self->calls;
            luaL_dostring(self->L, "function HubMenu.Broken() return 'fixed' end");
            return 0;
        }
    } fixer{L};
    handler = LuaErrorHandler{&fixer, &Fixer::OnError};
    Load();
    fixer.L = L;
    LogCapture log;
    EXPECT_STREQ(LuaCallString<0>(*state, Fn("Broken")).c_str(), "fixed");
    EXPECT_EQ(fixer.calls, 1);
    EXPECT_TRUE(log.Has("broken"));
}

TEST_F(HubScriptCalls, CancelGivesTheDefault) {
    errors.answers = {1};
    LogCapture log;
    EXPECT_TRUE(LuaCallString<0>(*state, Fn("Broken")).empty());
    EXPECT_EQ((LuaCallArray<HubHomeConfig, 0>(*state, Fn("Broken")).Length()), 0u);
    EXPECT_EQ(errors.Calls(), 2);
    EXPECT_EQ(log.Count("Lua: "), 2);
}

}  // namespace
}  // namespace tavik::test
