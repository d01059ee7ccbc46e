// The vehicle HUD's script records: its tuning from uidata.VehicleHudData
// (every member, missing ones, wrong values, groups), the HUD configuration
// with its type constants, and the HUD's developer window.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "hud/vehicle_hud.h"
#include "gameplay/vehicle_hud_lua.h"
#include "lua/lua_support.h"
#include "script/game_lua_types.h"
#include "gameplay/gameplay_hooks.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/lua/lua.h"

namespace tavik::test {
namespace {

// Runs small Lua scripts that answer with HUD records and checks what the C++ side makes of them,
// then checks the HUD's window and its part names without Lua. The fixture registers the game
// types, runs a script that defines uidata and keeps a reference to that table. A HUD then loads
// its tuning through the reference. The reference must be released before another script is loaded
// and before the Lua state goes away.
class VehicleHudScripts : public LuaFixture {
protected:
    VehicleHudScripts() { RegisterGameLuaTypes(L); }
    ~VehicleHudScripts() override {
        // A derived destructor runs before its base's, so L is still there for the release.
        if (!m_uidata.Empty()) m_uidata.Release(L);
    }
    void UiData(const std::string& source) {
        Run(source.c_str());
        TryGetGlobal(m_uidata, L, LuaGlobalKey("uidata", true));
        // A fatal assertion leaves only the function it stands in, so a failure here returns to
        // the test, which goes on running.
        ASSERT_FALSE(m_uidata.Empty());
    }
    LuaTableReference m_uidata;
};

// Every member, each with its own value, so a member read into another's
// place shows.
constexpr const char* kMembers = R"(
    energyColour = { 1, 2, 3, 4 }, drainFadeFrom = { 5, 6, 7, 8 }, drainFadeTo = { 9, 10, 11, 12 },
    drainFadeRate = 13, drainOnTime = 14, drainOffTime = 15,
    gainFadeFrom = { 16, 17, 18, 19 }, gainFadeTo = { 20, 21, 22, 23 },
    gainFadeRate = 24, gainOnTime = 25, gainOffTime = 26, sectorDiffDisplayTime = 27, sectorDiffFadeTime = 28,
    chargeColour = { 29, 0, 0, 0 }, dischargeColour = { 30, 0, 0, 0 }, plasmaColour = { 31, 0, 0, 0 },
    unknownColour = { 32, 0, 0, 0 }, upgradeEmmisive = 33, plasmaMeterColour = { 34, 0, 0, 0 },
    plasmaMeterEmmisive = 35, fusionIconMinScale = 36, fusionIconMaxScale = 37, fusionIconAnimationTime = 38,
    vehicleUpgradeArrowTime = 39, vehicleUpgradeFullTint = { 40, 0, 0, 0 }, vehicleUpgradeTint = { 41, 0, 0, 0 },
    vehicleUpgradeMaxxedTint = { 42, 0, 0, 0 }, vehicleUpgradeUnrevealedTint = { 43, 0, 0, 0 },
    vehicleUpgradeUnavailableTint = { 44, 0, 0, 0 }, sectorSelectDisabledColour = { 45, 0, 0, 0 },
    arrowMinEmissive = 46, arrowMaxEmissive = 47, arrowOutsideOnTime = 48, arrowMiddleOnTime = 49,
    arrowInsideOnTime = 50, arrowFadeInTime = 51,
)";

// The members text is pasted directly in front of "groups", so it must be empty or end with a
// comma, as kMembers does.
std::string HudScript(const std::string& members, const std::string& groups) {
    return "uidata = {}\nfunction uidata.VehicleHudData() return {" + members + " groups = " + groups + " } end\n";
}

TEST_F(VehicleHudScripts, AFullTableFillsEveryMemberInItsPlace) {
    UiData(HudScript(kMembers, "{ { name = 'A', nodes = { 'SPEED_TEXT', 'LAP_TEXT' } }, { name = 'B', nodes = {} } }"));
    // Set up before the HUD is built, so an assertion from its constructor would count as well as
    // one from the load.
    ExpectAssertions none;
    VehicleHud hud(VehicleHud::COCKPIT, 0);
    hud.LoadLuaData(*state, m_uidata);
    EXPECT_EQ(none.Count(), 0);
    const VehicleHudData& d = hud.m_vehicleHudData;
    EXPECT_EQ(d.energyColour.x, 1.0f);
    EXPECT_EQ(d.energyColour.w, 4.0f);
    // The third number of { 9, 10, 11, 12 }. Checking a different component here and there also
    // shows a vector whose parts are swapped.
    EXPECT_EQ(d.drainFadeTo.z, 11.0f);
    EXPECT_EQ(d.drainOffTime, 15.0f);
    EXPECT_EQ(d.gainFadeTo.y, 21.0f);
    EXPECT_EQ(d.sectorDiffFadeTime, 28.0f);
    EXPECT_EQ(d.unknownColour.x, 32.0f);
    EXPECT_EQ(d.plasmaMeterEmmisive, 35.0f);
    EXPECT_EQ(d.vehicleUpgradeArrowTime, 39.0f);
    EXPECT_EQ(d.sectorSelectDisabledColour.x, 45.0f);
    EXPECT_EQ(d.arrowFadeInTime, 51.0f);
    ASSERT_EQ(d.groups.Length(), 2u);
    EXPECT_STREQ(d.groups[0].name.c_str(), "A");
    ASSERT_EQ(d.groups[0].nodes.Length(), 2u);
    EXPECT_STREQ(d.groups[0].nodes[1].c_str(), "LAP_TEXT");
    EXPECT_EQ(d.groups[1].nodes.Length(), 0u);

    // A copy owns its groups: the original's go with it.
    VehicleHudData copy;
    {
        const VehicleHudData original = d;
        copy = original;
    }
    ASSERT_EQ(copy.groups.Length(), 2u);
    EXPECT_STREQ(copy.groups[0].nodes[0].c_str(), "SPEED_TEXT");
}

TEST_F(VehicleHudScripts, MissingMembersAreEachReportedAndStayZero) {
    // kMembers lists 36 members besides groups. Two are given here and groups is present though
    // empty, which leaves 36 - 2 = 34 reports. The fade time is kept above zero because a zero
    // would raise its own assertion and make the count 35.
    UiData(HudScript("energyColour = { 1, 1, 1, 1 }, arrowFadeInTime = 0.5,", "{}"));
    ExpectAssertions asserts;
    LogCapture log;
    VehicleHud hud(VehicleHud::COCKPIT, 0);
    hud.LoadLuaData(*state, m_uidata);
    // 34 members are missing; each is one report.
    EXPECT_EQ(asserts.Count(), 34);
    EXPECT_TRUE(log.Has("drainFadeRate"));
    EXPECT_TRUE(log.Has("arrowInsideOnTime"));
    EXPECT_EQ(hud.m_vehicleHudData.energyColour.x, 1.0f);
    EXPECT_EQ(hud.m_vehicleHudData.drainFadeRate, 0.0f);
    EXPECT_EQ(hud.m_vehicleHudData.arrowFadeInTime, 0.5f);
}

// What a failed or wrong answer leaves: the default record, then the fade
// time's assertion; the stack as it was.
TEST_F(VehicleHudScripts, FailedAnswersLeaveTheDefaultRecord) {
    // The answers go from no function at all, through a raised error, to values of the wrong kind.
    // A Vec4 is a registered type but not the wanted one, so its message names VehicleHudData,
    // while io.stdout is not a registered type at all.
    struct Case {
        const char* name;
        const char* source;
        const char* message;  // what the error handler heard; null: nothing
    } cases[] = {
        {"NoFunction", "uidata = {}", nullptr},
        {"Error", "uidata = {} function uidata.VehicleHudData() error('broken') end", "broken"},
        {"OtherUserdata", "uidata = {} function uidata.VehicleHudData() return io.stdout end",
         "Unknown userdata type"},
        {"OtherRecord", "uidata = {} function uidata.VehicleHudData() return GcNew.Vec4(1, 2, 3, 4) end",
         "VehicleHudData"},
        {"Number", "uidata = {} function uidata.VehicleHudData() return 5 end", "VehicleHudData"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the reference of the round before. In the first round there is none yet.
        if (!m_uidata.Empty()) m_uidata.Release(L);
        UiData(c.source);
        // The check below reads the last message, which must come from this load and not from an
        // earlier case.
        errors.messages.clear();
        VehicleHud hud(VehicleHud::COCKPIT, 0);
        // Planted so that the zero expected afterwards proves the record was overwritten with
        // defaults. Without it, a load that left the record alone would pass too.
        hud.m_vehicleHudData.arrowFadeInTime = 7.0f;
        // Taken after UiData, so the comparison covers LoadLuaData alone, on the failing paths
        // too.
        const int top = lua_gettop(L);
        ExpectAssertions asserts;
        hud.LoadLuaData(*state, m_uidata);
        EXPECT_EQ(lua_gettop(L), top);
        EXPECT_EQ(hud.m_vehicleHudData.arrowFadeInTime, 0.0f);
        EXPECT_TRUE(asserts.Saw("0 < m_vehicleHudData.arrowFadeInTime"));
        if (!c.message) continue;
        // Has to be fatal, as back() on an empty vector is undefined.
        ASSERT_FALSE(errors.messages.empty());
        EXPECT_NE(errors.messages.back().find(c.message), std::string::npos) << errors.messages.back();
    }
}

TEST_F(VehicleHudScripts, GroupsResolveByExactNameFirstOneWinsAndAReloadReplacesThem) {
    UiData(HudScript(kMembers,
                  "{ { name = 'Dup', nodes = { 'A' } }, { name = 'Dup', nodes = { 'B' } }, "
                  "{ name = 'Gone', nodes = { 'C' } } }"));
    VehicleHud hud(VehicleHud::COCKPIT, 0);
    hud.LoadLuaData(*state, m_uidata);
    const VehicleHUDGroup* dup = hud.FindGroup("Dup");
    ASSERT_NE(dup, nullptr);
    // Both groups are called "Dup"; node "A" belongs to the first and "B" to the second.
    EXPECT_STREQ(dup->nodes[0].c_str(), "A");
    // Neither another letter case nor a mere prefix counts as a match.
    EXPECT_EQ(hud.FindGroup("dup"), nullptr);
    EXPECT_EQ(hud.FindGroup("Du"), nullptr);
    EXPECT_NE(hud.FindGroup("Gone"), nullptr);

    // The fixture holds one reference, so the old table is released before UiData fetches the new
    // one into the same member.
    m_uidata.Release(L);
    UiData(HudScript(kMembers, "{ { name = 'New', nodes = { 'D', 'E' } } }"));
    hud.LoadLuaData(*state, m_uidata);
    // The second script has one group. Finding an old name here would mean the load had appended
    // instead of replaced.
    EXPECT_EQ(hud.FindGroup("Gone"), nullptr);
    EXPECT_EQ(hud.FindGroup("Dup"), nullptr);
    ASSERT_NE(hud.FindGroup("New"), nullptr);
    EXPECT_EQ(hud.FindGroup("New")->nodes.Length(), 2u);
}

TEST_F(VehicleHudScripts, HudConfigTakesNameObjectsAndCarriesTheTypeConstants) {
    EXPECT_EQ(Eval("HudConfig.COCKPIT"), "0");
    EXPECT_EQ(Eval("HudConfig.COCKPIT_VR"), "1");
    EXPECT_EQ(Eval("HudConfig.TRAILING"), "2");
    // TRAILING is 2 and Lua arrays start at 1, so the script writes geo[3], which C++ reads as
    // geo[2]. Without an argument car is nil and the name becomes 'c.mdl'.
    Run(R"(
function GetHudConfig(car)
  local geo = { GcNew.AssetName('a.mdl'), GcNew.AssetName('b.mdl') }
  geo[HudConfig.TRAILING + 1] = GcNew.AssetName(car or 'c.mdl')
  return { geo = geo, texture = GcNew.AssetName('sheet.tex') }
end)");
    HudConfig config = ScriptGetHudConfig<HudConfig>(*state);
    // Nothing in the script refers to the returned table any more, so a full collection may free
    // it. The checks that follow show that config does not depend on it.
    Run("collectgarbage()");
    ASSERT_EQ(config.geo.Length(), 3u);
    EXPECT_EQ(config.geo[0].name, AssetName("a.mdl").name);
    EXPECT_EQ(config.geo[1].name, AssetName("b.mdl").name);
    EXPECT_STREQ(config.geo[2].strName, "c.mdl");
    EXPECT_STREQ(config.texture.strName, "sheet.tex");
    // Per car, by name.
    config = ScriptGetHudConfig<HudConfig>(*state, "car.mdl");
    EXPECT_STREQ(config.geo[2].strName, "car.mdl");
    // No function: the empty record.
    Run("GetHudConfig = nil");
    // Catches assertions from the call to the removed function; their number is not checked.
    ExpectAssertions failedCall;
    // config still holds three names from the call before, so a length of zero shows that the
    // assignment replaced them.
    config = ScriptGetHudConfig<HudConfig>(*state);
    EXPECT_EQ(config.geo.Length(), 0u);
}

TEST(VehicleHudWindow, NamedAfterItsHudTypeUnderVehicleAndHud) {
    // The last two types lie just outside the range 0 to 2, one on either side, and share the
    // fallback name.
    struct Case {
        s32 type;
        const char* name;
    } cases[] = {{VehicleHud::COCKPIT, "VehicleHud-Cockpit"},
                 {VehicleHud::COCKPIT_VR, "VehicleHud-Cockpit-VR"},
                 {VehicleHud::TRAILING, "VehicleHud-Trailing"},
                 {3, "VehicleHud-Unknown"},
                 {-1, "VehicleHud-Unknown"}};
    // The five HUDs are all made from these 131072 bytes, and the loop gives nothing back between
    // rounds.
    LocalScope<1 << 17> local;
    Scope& scope = local;
    for (const Case& c : cases) {
        VehicleHud* hud = scope.New<VehicleHud>(scope, c.type, 0u, nullptr, nullptr, false, true);
        ASSERT_NE(hud->m_window, nullptr);
        EXPECT_STREQ(hud->m_window->GetName(), c.name);
        EXPECT_STREQ(hud->m_window->GetCategory(0), "Vehicle");
        EXPECT_STREQ(hud->m_window->GetCategory(1), "HUD");
        // A null ends the list of categories.
        EXPECT_EQ(hud->m_window->GetCategory(2), nullptr);
        EXPECT_EQ(hud->m_window->GetWindowFlags(), 64);
        EXPECT_TRUE(hud->m_plasmaShown);
    }
}

TEST(VehicleHudParts, NamesResolveExactlyThroughTheTable) {
    VehicleHud hud(VehicleHud::COCKPIT, 3);
    EXPECT_EQ(hud.FindPart("SPEED_TEXT"), VehicleHud::SPEED_TEXT);
    // The last part: 308 names are numbered from 0 to 307.
    EXPECT_EQ(hud.FindPart("TUTORIAL_ARROW_UPGRADE_TYRE_LEFT_3"), 307);
    EXPECT_EQ(hud.FindPart("speed_text"), -1);
    EXPECT_EQ(hud.FindPart(""), -1);
    EXPECT_EQ(hud.m_partsByName.Size(), 308u);
    // 308 names grew the table from 64 slots, doubling at two thirds.
    EXPECT_EQ(hud.m_partsByName.Capacity(), 512u);
    // Also shows that no name occurs twice: the table keeps the first value, so a later duplicate
    // would be found under the earlier number.
    for (u32 p = 0; p < VehicleHud::kNumParts; ++p) {
        EXPECT_EQ(hud.FindPart(VehicleHud::kPartNames[p]), s32(p));
        // No part has a node yet; -1 marks that.
        EXPECT_EQ(hud.m_partNodes[p], -1);
    }
    EXPECT_EQ(hud.m_frameCounter, 3u);
    EXPECT_EQ(hud.padding[127], 127);
}

TEST(VehicleHudParts, TheTableDoublesWhenTwoThirdsFull) {
    VehicleHudPartNames names;
    // Every name keeps its own storage for the whole test, so it does not matter whether the table
    // copies the text or keeps the pointer.
    static char texts[100][8];
    for (int i = 0; i < 100; ++i) snprintf(texts[i], sizeof(texts[i]), "n%d", i);
    for (int i = 0; i < 42; ++i) names.Insert(texts[i], i);
    EXPECT_EQ(names.Capacity(), 64u);  // 42 of 64 is not beyond two thirds
    // The 43rd name: 43 * 3 = 129 is more than 64 * 2 = 128, while 42 * 3 = 126 was not.
    names.Insert(texts[42], 42);
    EXPECT_EQ(names.Capacity(), 128u);
    for (int i = 43; i < 100; ++i) names.Insert(texts[i], i);
    // The names put in before a doubling must still be found after it.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(names.Find(texts[i]), i);
    names.Insert(texts[5], 99);
    EXPECT_EQ(names.Find(texts[5]), 5) << "the first value stays";
}

}  // namespace
}  // namespace tavik::test
