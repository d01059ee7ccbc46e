// The controls HUD's icon tracker and icons as scripts build and read them.
#include <gtest/gtest.h>

#include "hud/control_icons_lua.h"
#include "lua/lua_support.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

// Builds control icons and trackers from Lua scripts and reads them back as text through Eval. The
// constructor registers the game's types and publishes two heap scopes as globals, which the
// scripts pass to the tracker's constructors. Scripts keep trackers in the globals t and c, and
// these must be collected before the scopes are destroyed.
class ControlIconScripts : public LuaFixture {
protected:
    ControlIconScripts() {
        RegisterGameLuaTypes(L);
        LuaPushPointer(L, &scope.Get());
        lua_setglobal(L, "scope");
        LuaPushPointer(L, &holder.Get());
        lua_setglobal(L, "holder");
    }
    // The destructor's body runs before the members are destroyed, so the trackers are collected
    // while both scopes still exist. The second pass frees what the first one only finalised.
    ~ControlIconScripts() override { Run("t, c = nil, nil collectgarbage() collectgarbage()"); }
    HeapScope scope{1 << 16};
    HeapScope holder{1 << 16};
};

TEST_F(ControlIconScripts, ADefaultIconAnswersNothing) {
    Run("local p = { GcNew.ControlIcon():GetParams() } "
        "Params = table.concat({ p[1], p[2], p[3], p[4], tostring(p[5]), p[6], #p }, ',')");
    EXPECT_EQ(Eval("Params"), "0,,,,false,0,6");
    EXPECT_EQ(Eval("ControlIcon.None .. ControlIcon.Image .. ControlIcon.Button .. ControlIcon.Key .. ControlIcon.Text"),
              "01234");
}

TEST_F(ControlIconScripts, TrackersFromScriptsListTheirIconsAsReferences) {
    Run("t = GcNew.ControlIconTracker(scope, 'menu', {})");
    EXPECT_EQ(Eval("#t:GetIcons()"), "0");
    // Index 0 counts too: 'accept' at 0, 'back' at 1 and 'accept' at 2 make three icons, so a
    // repeated name gets an icon of its own.
    Run("t = Scope.ControlIconTracker(holder, scope, 'menu', { [0] = 'accept', 'back', 'accept' })");
    EXPECT_EQ(Eval("#t:GetIcons()"), "3");
    EXPECT_EQ(Eval("select(1, t:GetIcons()[3]:GetParams())"), "0");
    // A copy shares the scope's icons.
    Run("c = GcClone.ControlIconTracker(t)");
    EXPECT_EQ(Eval("ControlIcon.RawPointer(c:GetIcons()[2]) == ControlIcon.RawPointer(t:GetIcons()[2])"), "true");
    // No name tracks nothing, and builds.
    Run("c = GcNew.ControlIconTracker(scope, nil, { 'a' })");
    EXPECT_EQ(Eval("#c:GetIcons()"), "1");
}

TEST_F(ControlIconScripts, WrongCallsAreScriptErrors) {
    // A colon call passes the object as the first argument, which is why GetParams(1) is reported
    // as 2 received where 1 was expected.
    const struct {
        const char* source;
        const char* error;
    } cases[] = {
        {"GcNew.ControlIcon():GetParams(1)", "Expected 1 args, received 2"},
        {"ControlIcon.GetParams(nil)", "Expected struct tavik::ControlIcon, received nil"},
        {"ControlIcon.GetParams(3)", "Expected struct tavik::ControlIcon, received number"},
        {"ControlIconTracker.GetIcons({})", "Expected class tavik::ControlIconTracker, received table"},
        {"GcNew.ControlIconTracker(scope, 'menu', { 'a', 3 })", "Expected string"},
        {"GcNew.ControlIconTracker(scope, 'menu')", "Expected 3 args, received 2"},
        {"SetMembers.ControlIconTracker(GcNew.ControlIconTracker(scope, 'menu', {}), {})",
         "This type does not support conversion from a table"},
    };
    ExpectAssertions counts;  // a wrong count is also reported
    for (const auto& c : cases) {
        const std::string error = Error(c.source);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.source << ": " << error;
    }
}

}  // namespace
}  // namespace tavik::test
