// The render data's script side: the menu configuration read from
// "GetMenuConfig" (missing keys, a global of the wrong kind, script errors)
// and its record, the starting line from the rules' "GetStartingLine", and
// the HUDs' ability icons.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "hud/vehicle_hud.h"
#include "lua/lua_support.h"
#include "render/menu_config.h"
#include "render/render_data.h"
#include "script/game_lua_types.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/alloc/scope_reflect.h"
#include "tavik/core/asset_name.h"
#include "tavik/lua/bindlua.h"
#include "support/harness.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

// Runs short Lua scripts in a fresh state for each case and checks what ReadMenuConfig and
// ReadStartingLine bring back to C++; the reflected record and the HUD icons are checked without
// scripts. Both script-driven tests go the same way: an ErrorAnswers handler is wired to the
// state, the chunk defines the globals, the reader runs inside an ExpectAssertions block, and the
// Lua stack must end empty. Reports and script errors are counted apart, since a failure may take
// either route. The native maker called from Lua passes its findings back through file-level
// globals.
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
    // The handler points at errors and the state is given the handler, so both are declared first
    // and outlive the state.
    LuaErrorHandler handler{&errors, &ErrorAnswers::OnError};
    LuaState lua(nullptr, &handler);
    RegisterGameLuaTypes(lua.L);
    // Loading only defines the global; GetMenuConfig itself runs inside ReadMenuConfig. That is
    // why even the ScriptError case loads successfully and its error is counted later.
    ASSERT_TRUE(LuaDoString(lua, c.script, "menu_config"));
    MenuConfig config;
    int reported = 0;
    {
        ExpectAssertions asserts;
        config = ReadMenuConfig(lua);
        // The count is copied out because asserts ends with this block, while the expectations
        // follow it.
        reported = asserts.Count();
    }
    // Comparing hashes also covers the cases that expect an empty name; the text is compared only
    // when the name refers to something.
    EXPECT_EQ(config.inGameGeo.name, AssetName(c.inGameGeo).name);
    if (NamesAsset(config.inGameGeo)) {
        EXPECT_STREQ(config.inGameGeo.strName, c.inGameGeo);
    }
    // No script sets these two fields, so they must be empty in every case, including those where
    // another key was read.
    EXPECT_FALSE(NamesAsset(config.loadingIconGeo));
    EXPECT_FALSE(NamesAsset(config.pitAdZSRGeo));
    if (c.assertions >= 0) {
        EXPECT_EQ(reported, c.assertions);
    }
    EXPECT_EQ(errors.Calls(), c.scriptErrors);
    // The reader has to pop whatever it pushed on every path, failed calls and wrong result types
    // included.
    EXPECT_EQ(lua_gettop(lua.L), 0);
}

// The failures differ in where they show up. A missing global is quiet (0 reports, 0 errors), a
// table under that name costs one report, and an error raised in the function goes to the callback
// instead. A returned MenuConfig object gives 0 reports although only one field was set, unlike a
// plain table with the same single key, which gives 7.
INSTANTIATE_TEST_SUITE_P(
    Scripts, RenderDataMenuConfig,
    ::testing::Values(
        // Each of the seven keys left out is reported and stays empty.
        MenuConfigCase{"OnlyInGameGeo",
                       "function GetMenuConfig() return { inGameGeo = GcNew.AssetName('pause_geo') } end",
                       "pause_geo", 7, 0},
        // A name object, not its text.
        MenuConfigCase{"PlainString", "function GetMenuConfig() return { inGameGeo = 'pause_geo' } end", "", -1, 1},
        MenuConfigCase{"Record",
                       "function GetMenuConfig() local c = GcNew.MenuConfig() "
                       "SetMembers.MenuConfig(c, { inGameGeo = GcNew.AssetName('pause_geo') }) return c end",
                       "pause_geo", 0, 0},
        MenuConfigCase{"NoGlobal", "x = 1", "", 0, 0},
        // A table is not called: the failed call is reported.
        MenuConfigCase{"TableGlobal", "GetMenuConfig = { inGameGeo = 'pause_geo' }", "", 1, 0},
        MenuConfigCase{"ScriptError", "function GetMenuConfig() error('no menus here') end", "", 0, 1},
        MenuConfigCase{"NotATable", "function GetMenuConfig() return 3 end", "", -1, 1}),
    [](const ::testing::TestParamInfo<MenuConfigCase>& info) { return std::string(info.param.name); });

TEST(RenderDataMenuConfig, TheRecordListsTheEightModelsAndTheEmptyNamesHashAsNothing) {
    const bind::TypeBinding& t = bind::TypeOf<MenuConfig>();
    EXPECT_STREQ(t.name, "MenuConfig");
    EXPECT_STREQ(TypeName<MenuConfig>::Get(), "struct tavik::MenuConfig");
    const char* const keys[] = {"loadingIconGeo", "geo",           "vehicleSelectGeo", "inGameGeo",
                                "pitChangerGeo",  "pitChangerAMDGeo", "pitChangerZSRGeo",  "pitAdZSRGeo"};
    // This is fatal because the loop indexes keys by the record's own member count; a ninth member
    // would read past the array.
    ASSERT_EQ(t.members.Size(), std::size(keys));
    const MenuConfig none;
    for (u32 i = 0; i < t.members.Size(); ++i) {
        EXPECT_STREQ(t.members[i].name, keys[i]);
        ASSERT_NE(t.members[i].type, nullptr) << keys[i];
        EXPECT_STREQ(t.members[i].type->name, "AssetName") << keys[i];
        // The default names are empty: their hash is FNV-1a's offset basis.
        const auto* name = reinterpret_cast<const AssetName*>(reinterpret_cast<const char*>(&none) + t.members[i].offset);
        EXPECT_EQ(name->name, 0x811C9DC5u) << keys[i];
    }
    ASSERT_EQ(t.constructors.Size(), 2u);
    EXPECT_STREQ(t.constructors[0].name, "[default]");
    EXPECT_STREQ(t.constructors[1].name, "[copy]");
}

// What the native maker the scripts below call saw: self, and the scope.
struct StartingLineProbe {
    bool selfIsRules = false;
    // Kept beside the pointer because a null scope alone would not tell a nil argument from a
    // value that yielded no pointer.
    bool scopeNil = false;
    Scope* scope = nullptr;
};
StartingLineProbe g_startingLineProbe;
// Only its address matters: MakeStartingLine pushes it as a StartingLine pointer and the test
// compares the pointer that comes back.
u64 g_startingLine = 0;

// MakeLine(self, scope): a starting line as the engine hands it to scripts.
int MakeStartingLine(lua_State* L) {
    lua_getglobal(L, "Rules");
    // Raw equality compares table identity without running metamethods, so it shows that the
    // method received the Rules table itself as self.
    g_startingLineProbe.selfIsRules = lua_rawequal(L, 1, -1) != 0;
    lua_pop(L, 1);
    g_startingLineProbe.scopeNil = lua_isnil(L, 2);
    g_startingLineProbe.scope = FetchLuaPointer<Scope>(L, 2, lua_type(L, 2));
    LuaPushPointer(L, reinterpret_cast<StartingLine*>(&g_startingLine));
    return 1;
}

struct StartingLineCase {
    const char* name;
    const char* method;  // the body of Rules:GetStartingLine(scope); null: no method
    bool withScope;
    std::vector<int> answers;  // the error callback's answers, in order
    bool line;                 // a starting line comes back
    int calls;                 // times the method ran
    int errors;                // errors handed to the callback
    int assertions;
};

class RenderDataStartingLine : public ::testing::TestWithParam<StartingLineCase> {};

TEST_P(RenderDataStartingLine, IsWhatTheRulesMethodReturnsOrNull) {
    const StartingLineCase& c = GetParam();
    ErrorAnswers errors;
    errors.answers = c.answers;
    LuaErrorHandler handler{&errors, &ErrorAnswers::OnError};
    LuaState lua(nullptr, &handler);
    lua_register(lua.L, "MakeLine", &MakeStartingLine);
    // The counter is raised before the case's body runs, so a body sees calls == 1 on its first
    // run and 2 on a retry. It starts at 0 so that the increment has a number to work on, and it
    // stays there when no method is defined.
    std::string script = "Rules = {}\ncalls = 0\n";
    if (c.method) script += std::string("function Rules:GetStartingLine(scope)\ncalls = calls + 1\n") + c.method + "\nend\n";
    ASSERT_TRUE(LuaDoString(lua, script.c_str(), "rules"));
    LuaTableReference rules;
    TryGetGlobal(rules, lua.L, LuaGlobalKey("Rules", true));
    ASSERT_FALSE(rules.Empty());

    // The probe is a global shared by all cases, so it is cleared to keep an earlier case's
    // findings out of this one.
    g_startingLineProbe = {};
    HeapScope scope(1u << 12);
    StartingLine* line = nullptr;
    {
        ExpectAssertions asserts;
        line = ReadStartingLine(lua, rules, c.withScope ? &scope.Get() : nullptr);
        EXPECT_EQ(asserts.Count(), c.assertions);
    }
    EXPECT_EQ(line, c.line ? reinterpret_cast<StartingLine*>(&g_startingLine) : nullptr);
    lua_getglobal(lua.L, "calls");
    EXPECT_EQ(lua_tointeger(lua.L, -1), c.calls);
    // Popped so that the stack check below sees only what ReadStartingLine may have left.
    lua_pop(lua.L, 1);
    EXPECT_EQ(errors.Calls(), c.errors);
    // The probe is filled only when the script reaches MakeLine, which the cases without a line
    // never do.
    if (c.line) {
        EXPECT_TRUE(g_startingLineProbe.selfIsRules) << "a method call on the rules instance";
        EXPECT_EQ(g_startingLineProbe.scopeNil, !c.withScope);
        EXPECT_EQ(g_startingLineProbe.scope, c.withScope ? &scope.Get() : nullptr);
    }
    EXPECT_EQ(lua_gettop(lua.L), 0);
    // The reference is released while the state it belongs to is still open.
    rules.Release(lua.L);
}

// In RetriedAfterAnError the first run sets calls to 1 and raises an error, the answer 0 repeats
// the call, and the second run returns the line: 2 calls, 1 error. An answer of 1 gives up with
// null. A nil result is a quiet null, whereas the number 5 counts as an error, and a missing
// method is a report with no callback error.
INSTANTIATE_TEST_SUITE_P(
    Scripts, RenderDataStartingLine,
    ::testing::Values(
        StartingLineCase{"ScopeAsPointerUserdata", "return MakeLine(self, scope)", true, {}, true, 1, 0, 0},
        StartingLineCase{"NoScopeIsNil", "return MakeLine(self, scope)", false, {}, true, 1, 0, 0},
        StartingLineCase{"NilResult", "return nil", true, {}, false, 1, 0, 0},
        // The callback's 0 runs the whole call again.
        StartingLineCase{"RetriedAfterAnError",
                         "if calls == 1 then error('not yet') end\nreturn MakeLine(self, scope)", true, {0}, true, 2,
                         1, 0},
        StartingLineCase{"ErrorLetGo", "error('no line here')", true, {1}, false, 1, 1, 0},
        StartingLineCase{"NotAStartingLine", "return 5", true, {1}, false, 1, 1, 0},
        StartingLineCase{"NoMethod", nullptr, true, {}, false, 0, 0, 1}),
    [](const ::testing::TestParamInfo<StartingLineCase>& info) { return std::string(info.param.name); });

TEST(RenderDataHudAbilities, EveryHudGetsTheFirstFiveIcons) {
    VehicleHud cockpit(VehicleHud::COCKPIT, 0), trailing(VehicleHud::TRAILING, 0);
    VehicleHuds huds;
    huds.m_huds[0] = &cockpit;
    huds.m_huds[2] = &trailing;  // slot 1 stays empty
    const TextureId six[6] = {TextureId(11), TextureId(12), TextureId(13), TextureId(14), TextureId(15),
                              TextureId(16)};
    {
        // Six icons for five slots are reported once for the whole call, not once per HUD.
        ExpectAssertions asserts;
        huds.SetAbilities(ArrayView<const TextureId>(six, 6));
        EXPECT_EQ(asserts.Count(), 1);
    }
    for (const VehicleHud* hud : {&cockpit, &trailing})
        for (u32 i = 0; i < VehicleHud::kAbilitySlots; ++i) EXPECT_EQ(hud->m_abilityTextures[i], six[i]) << i;

    // Fewer leave the later slots as they were.
    const TextureId two[2] = {TextureId(21), TextureId(22)};
    // Slots 0 and 1 become 21 and 22, while slot 2 still holds 13 from the first call.
    huds.SetAbilities(ArrayView<const TextureId>(two, 2));
    EXPECT_EQ(cockpit.m_abilityTextures[1], TextureId(22));
    EXPECT_EQ(cockpit.m_abilityTextures[2], TextureId(13));
}

}  // namespace
}  // namespace tavik::test
