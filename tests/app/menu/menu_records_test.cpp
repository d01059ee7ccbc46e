// The menus' and splash screens' script records as the readers convert them:
// page trees copied whole and cut off when they nest too deep, and the
// splash records' names and transitions.
#include <gtest/gtest.h>

#include <string>

#include "lua/lua_support.h"
#include "menu/vehicle_editor_menu_def.h"
#include "render/splash_screens.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "tavik/lua/lua_call.h"

namespace tavik::test {
namespace {

// Lua scripts build menu and splash records here, and the tests check what the C++ readers make of
// them. Values arrive either as plain tables or as records made with GcNew and filled by
// SetMembers, and LuaCallForRecord turns a function's result into the C++ record. The constructor
// registers the game's types first, since the scripts depend on them. A missing member raises an
// assertion, while a wrong type or too deep a nesting is a script error.
class MenuRecords : public LuaFixture {
protected:
    MenuRecords() { RegisterGameLuaTypes(L); }
};

// The copy owns every level (ASan: the source's tree is gone first).
TEST_F(MenuRecords, ACopiedPageTreeOutlivesItsSource) {
    // The collector runs twice because Lua can free an object with a finalizer only in the cycle
    // after that finalizer ran. partIds starts at index 0 and subMenuIds at 1, and both are read
    // whole: 'p0' and 'p1' give a length of 2.
    Run(R"(
function Tree()
  local leaf = { menuId = string.rep('c', 40), partIds = { [0] = 'p0', 'p1' }, subMenuIds = {} }
  local d = GcNew.VehicleEditorMenuDef()
  SetMembers.VehicleEditorMenuDef(d, { menuId = 'a', partIds = {},
      subMenuIds = { { menuId = 'b', partIds = {}, subMenuIds = { leaf } } } })
  local copy = GcClone.VehicleEditorMenuDef(d)
  d = nil
  collectgarbage() collectgarbage()
  return copy
end
)");
    const VehicleEditorMenuDef tree = LuaCallForRecord(*state, "Tree", VehicleEditorMenuDef{});
    ASSERT_EQ(tree.subMenuIds.Length(), 1u);
    ASSERT_EQ(tree.subMenuIds[0].subMenuIds.Length(), 1u);
    const VehicleEditorMenuDef& leaf = tree.subMenuIds[0].subMenuIds[0];
    EXPECT_EQ(leaf.menuId.length(), 40u);
    ASSERT_EQ(leaf.partIds.Length(), 2u);
    EXPECT_STREQ(leaf.partIds[0].c_str(), "p0");
}

TEST_F(MenuRecords, PagesNestedBeyondTheCapAreAScriptError) {
    Run(R"(
function Nested(depth)
  local t = { menuId = 'leaf', partIds = {}, subMenuIds = {} }
  for i = 1, depth do t = { menuId = 'n', partIds = {}, subMenuIds = { t } } end
  return t
end
)");
    // Nested(63) is a leaf wrapped 63 times, 64 levels in all, and is the deepest tree accepted.
    // One more wrap fails.
    EXPECT_EQ(Error("SetMembers.VehicleEditorMenuDef(GcNew.VehicleEditorMenuDef(), Nested(63))"), "");
    EXPECT_NE(Error("SetMembers.VehicleEditorMenuDef(GcNew.VehicleEditorMenuDef(), Nested(64))").find("too deep"),
              std::string::npos);
    // This table contains itself, so without the cap the reader would never reach a last level.
    EXPECT_NE(Error("local t = { menuId = 'x', partIds = {} } t.subMenuIds = { t } "
                    "SetMembers.VehicleEditorMenuDef(GcNew.VehicleEditorMenuDef(), t)")
                  .find("too deep"),
              std::string::npos);
}

TEST_F(MenuRecords, SplashTablesNeedEveryMember) {
    // Splash returns a plain effect table without holdDuration. Copied sets only two members but
    // on a real record, which has all the others already. The key 'in' needs brackets because it
    // is a reserved word in Lua.
    Run(R"(
function Splash()
  return { texture = GcNew.AssetName('logo.tex'),
           effect = { ['in'] = SplashEffect.WhiteFade, out = 0, inDuration = 1, outDuration = 2 } }
end
function Copied()
  local e = GcNew.SplashEffect()
  SetMembers.SplashEffect(e, { out = SplashEffect.WhiteFade, holdDuration = 3 })
  return { texture = GcNew.AssetName('logo.tex'), effect = e }
end
)");
    SplashConfig c;
    {
        ExpectAssertions missing;  // holdDuration
        c = LuaCallForRecord(*state, "Splash", SplashConfig{});
        // One assertion for the one missing member; it reads as zero, and the members around it
        // still arrive.
        EXPECT_EQ(missing.Count(), 1);
    }
    EXPECT_EQ(c.texture.name, AssetName("logo.tex").name);
    EXPECT_EQ(c.effect.in, SplashEffect::WhiteFade);
    EXPECT_EQ(c.effect.holdDuration, 0.0f);
    EXPECT_EQ(c.effect.outDuration, 2.0f);
    // Runs outside the capture above, since a record with unset members is not a table with
    // missing ones.
    c = LuaCallForRecord(*state, "Copied", SplashConfig{});
    EXPECT_EQ(c.effect.out, SplashEffect::WhiteFade);
    EXPECT_EQ(c.effect.holdDuration, 3.0f);
}

TEST_F(MenuRecords, SplashMembersOfTheWrongKindAreTypeErrors) {
    const struct {
        const char* source;
        const char* error;
    } cases[] = {
        {"SetMembers.SplashEffect(GcNew.SplashEffect(), { ['in'] = 'x' })",
         "Expected enum tavik::SplashEffect::Transition, received string"},
        {"SetMembers.SplashConfig(GcNew.SplashConfig(), { texture = 'logo.tex' })",
         "Expected struct tavik::AssetName, received string"},
        {"SetMembers.SplashConfig(GcNew.SplashConfig(), { effect = 3 })",
         "Expected struct tavik::SplashEffect, received number"},
    };
    for (const auto& c : cases) {
        const std::string error = Error(c.source);
        // Searches within the error, since the text around the type names may differ.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.source << ": " << error;
    }
}

}  // namespace
}  // namespace tavik::test
