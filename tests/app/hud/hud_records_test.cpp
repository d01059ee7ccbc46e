// The HUD's script records as scripts fill them and the HUD reads them: a
// table result must name every member, SetMembers may name a few.
#include <gtest/gtest.h>

#include <cstring>

#include "hud/popups.h"
#include "hud/race_hud_widgets.h"
#include "hud/results_menu.h"
#include "hud/select_common.h"
#include "gameplay/vehicle_hud_data.h"
#include "gameplay/vehicle_hud_lua.h"
#include "lua/lua_support.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/lua/lua_call.h"
#include "tavik/lua/lua_glue.h"

namespace tavik::test {
namespace {

// The constructor registers the game's script types, so the GcNew, GcClone and SetMembers entries
// for the HUD records exist before a test body runs its first script.
class HudRecords : public LuaFixture {
protected:
    HudRecords() { RegisterGameLuaTypes(L); }
};

TEST_F(HudRecords, AResultsTableNamingOneMemberReportsEachOtherAndZeroesIt) {
    Run("function OnlyWinner() return { resultsWinner = { 1, 2, 3, 4 } } end");
    ResultsData read;
    {
        // The collector lives only in this inner block, so it counts the reports of this one call.
        // Thirteen are expected, one for each member the table leaves out; resultsWinner is named
        // and adds none.
        ExpectAssertions missing;
        read = LuaCallForRecord(*state, "OnlyWinner", ResultsData{});
        EXPECT_EQ(missing.Count(), 13);
    }
    // A plain list fills x, y, z and w in that order, so { 1, 2, 3, 4 } puts 4 in w.
    EXPECT_EQ(read.resultsWinner.w, 4.0f);
    EXPECT_EQ(read.resultsTimeLead.x, 0.0f);
    EXPECT_EQ(read.resultsRematch.y, 0.0f);
}

TEST_F(HudRecords, SetMembersKeepsTheMembersItDoesNotName) {
    // The second call names a different member than the first. If SetMembers reset what it is not
    // given, resultsSector4 would come back as zero.
    Run(R"(
function Partial()
  local d = GcNew.ResultsDataCapture()
  SetMembers.ResultsDataCapture(d, { resultsSector4 = { 1, 2, 3, 4 } })
  SetMembers.ResultsDataCapture(d, { resultsWinner = { 5, 6, 7, 8 } })
  return d
end
)");
    const ResultsDataCapture d = LuaCallForRecord(*state, "Partial", ResultsDataCapture{});
    EXPECT_EQ(d.resultsSector4.w, 4.0f);
    EXPECT_EQ(d.resultsWinner.x, 5.0f);
    EXPECT_EQ(d.resultsRematch.x, 0.0f);
}

// Copies own their documents: the source and each copy collected apart
// free each buffer once (ASan), the default's in-object buffer never.
TEST_F(HudRecords, PopupCopiesOwnTheirDocuments) {
    // The clone empty is taken while the text is still the default one, and long after it has
    // grown to 64 characters, so both kinds of buffer are copied and then freed. Only long is
    // still referenced when the collector runs.
    Run(R"(
function Copied()
  local p = GcNew.PopupData()
  local empty = GcClone.PopupData(p)
  SetMembers.PopupData(p, { rml = string.rep('x', 64), lowCentre = { 1, 2 } })
  local long = GcClone.PopupData(p)
  p, empty = nil, nil
  collectgarbage() collectgarbage()
  return long
end
)");
    const PopupData copy = LuaCallForRecord(*state, "Copied", PopupData());
    EXPECT_EQ(copy.rml.length(), 64u);
    EXPECT_EQ(copy.lowCentre.y, 2.0f);
    EXPECT_NE(Error("SetMembers.PopupData(GcNew.PopupData(), { rml = 3 })").find("Expected string"), std::string::npos);
}

TEST_F(HudRecords, DefaultSectorInputsAnswerEmptyTextsZerosAndEmptyLists) {
    // The text lists are counted with pairs because a null text leaves no entry, while the number
    // lists keep their full length: four best times of 0 and eight team counts of 0. Owners is
    // called through the type's table with i passed by hand, which is the same as a colon call.
    Run(R"(
local function count(t) local n = 0 for _ in pairs(t) do n = n + 1 end return n end
local i = GcNew.SectorBoxesHudInputs()
local best = i:BestTimes()
Answers = table.concat({ count(i:BestTimesText()), #best, best[1], best[4], i:NumVehicles(), tostring(i:ShowFinish()),
                         count(i:VehicleName()), #i:PlayersPerTeam(), #SectorBoxesHudInputs.Owners(i) }, ',')
)");
    EXPECT_EQ(Eval("Answers"), "0,4,0,0,0,false,0,8,4");
    ExpectAssertions count;  // a wrong count is also reported
    // The colon passes i itself as the first argument, so the extra 1 makes two.
    EXPECT_NE(Error("local i = GcNew.SectorBoxesHudInputs() i:NumTeams(1)").find("Expected 1 args, received 2"),
              std::string::npos);
    EXPECT_NE(
        Error("SectorBoxesHudInputs.NumTeams(nil)").find("Expected struct tavik::SectorBoxesHudInputs, received nil"),
        std::string::npos);
    EXPECT_NE(Error("SectorBoxesHudInputs.NumTeams(3)").find("Expected"), std::string::npos);
}

TEST(SectorInputs, AFilledCopyAnswersItsViewsUntilItsFrameViewsAreReleased) {
    const char* names[] = {"Ada", nullptr, "Bo"};
    s32 teams[] = {0, 3, 1};
    SectorBoxesHudInputs in;
    in.NumVehicles = 3;
    in.VehicleName = ArrayView<const char*>(names, 3);
    in.VehicleTeams = ArrayView<s32>(teams, 3);
    in.BestTimesText[2] = "1'02:03";
    SectorBoxesHudInputs copy = in;
    EXPECT_EQ(copy.VehicleName.Data(), names) << "a shallow copy";
    // The release empties the copy's views and clears its text pointers but leaves plain values
    // such as the vehicle count of 3. The source keeps its own views, since the two records share
    // only the arrays behind them.
    ReleaseFrameViews(copy);
    EXPECT_EQ(copy.VehicleName.Size(), 0u);
    EXPECT_EQ(copy.VehicleTeams.Size(), 0u);
    EXPECT_EQ(copy.BestTimesText[2], nullptr);
    EXPECT_EQ(copy.NumVehicles, 3u);
    EXPECT_EQ(in.VehicleName.Size(), 3u);
}

TEST_F(HudRecords, SectorInputsListNullNamesAsEmptyKeys) {
    const char* names[] = {"Ada", nullptr, "Bo"};
    SectorBoxesHudInputs in;
    in.VehicleName = ArrayView<const char*>(names, 3);
    // The box is raw memory owned by Lua, so the record has to be constructed in place before a
    // script can reach it. The box stays on the stack, from where lua_setglobal takes it.
    new (LuaNewBox<SectorBoxesHudInputs>(L)) SectorBoxesHudInputs(in);
    lua_setglobal(L, "inputs");
    // The null name reads as nil but keeps its place, so Bo is still at index 3: "Ada", then
    // "nil", then "Bo".
    EXPECT_EQ(Eval("inputs:VehicleName()[1] .. tostring(inputs:VehicleName()[2]) .. inputs:VehicleName()[3]"),
              "AdanilBo");
    // The record is collected here, while the names array its view points at is still in scope.
    Run("inputs = nil collectgarbage()");
}

// The copy outlives its collected source (ASan): every group's name, node
// names and the group block are its own. A list with an element 0 starts there.
TEST_F(HudRecords, HudDataCopiesOwnTheirGroups) {
    Run(R"(
function Groups()
  local d = GcNew.VehicleHudData()
  SetMembers.VehicleHudData(d, { arrowFadeInTime = 0.25,
      groups = { { name = string.rep('g', 40), nodes = { [0] = 'a', string.rep('b', 40) } }, GcNew.VehicleHUDGroup() } })
  local copy = GcClone.VehicleHudData(d)
  d = nil
  collectgarbage() collectgarbage()
  return copy
end
)");
    const VehicleHudData d = LuaCallForRecord(*state, "Groups", VehicleHudData{});
    EXPECT_EQ(d.arrowFadeInTime, 0.25f);
    ASSERT_EQ(d.groups.Length(), 2u);
    EXPECT_EQ(d.groups[0].name.length(), 40u);
    // Keys 0 and 1 of the script's list become elements 0 and 1. The groups list has no key 0, so
    // its key 1 becomes element 0.
    ASSERT_EQ(d.groups[0].nodes.Length(), 2u);
    EXPECT_STREQ(d.groups[0].nodes[0].c_str(), "a");
    EXPECT_EQ(d.groups[0].nodes[1].length(), 40u);
    EXPECT_TRUE(d.groups[1].name.empty());
    EXPECT_EQ(d.groups[1].nodes.Length(), 0u);
}

TEST_F(HudRecords, HudConfigTakesNameObjectsOnly) {
    EXPECT_EQ(HudConfig{}.texture.name, 0x811C9DC5u);
    EXPECT_EQ(HudConfig{}.geo.Length(), 0u);
    // A bare string is not turned into an asset name on the way in; the script has to wrap it with
    // GcNew.AssetName, as the next call does without an error.
    const std::string error = Error("SetMembers.HudConfig(GcNew.HudConfig(), { geo = { 'hud.mdl' } })");
    EXPECT_NE(error.find("Expected struct tavik::AssetName"), std::string::npos) << error;
    Run("SetMembers.HudConfig(GcNew.HudConfig(), { geo = { GcNew.AssetName('hud.mdl') } })");
}

// Built only by Create: the nine colours in argument order, then the scale.
TEST_F(HudRecords, BarrierColoursComeFromTheirTenArgumentsOnly) {
    // Each colour has its own number and each channel its own fraction, so a swapped argument or
    // channel shows up. Argument 1 is the neutral colour and argument t + 2 is colours[t];
    // colours[0], for example, has x = 2 and z = 2.5.
    Run("c = {} for i = 1, 9 do c[i] = GcNew.Vec4(i, i + 0.25, i + 0.5, 1) end"
        " colours = GcNew.SectorBarrierColours(c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], 0.5)");
    lua_getglobal(L, "colours");
    // The global still refers to the object after the pop, so the pointer stays valid for the
    // checks below.
    const SectorBarrierColours* got = FetchLuaPointer<SectorBarrierColours>(L, -1, lua_type(L, -1));
    lua_pop(L, 1);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->neutral.x, 1.0f);
    for (u32 t = 0; t < SectorBarrierColours::NUM_COLORS; ++t) {
        EXPECT_EQ(got->colours[t].x, float(t + 2)) << t;
        EXPECT_EQ(got->colours[t].z, float(t + 2) + 0.5f) << t;
    }
    EXPECT_EQ(got->emissiveScale, 0.5f);

    LocalScope<1024> scope;
    LuaPushPointer(L, &scope.Get());
    lua_setglobal(L, "scope");
    // Unlike GcNew, the Scope form takes no colours and gives a zeroed record.
    Run("zero = Scope.SectorBarrierColours(scope)");
    lua_getglobal(L, "zero");
    const SectorBarrierColours* zero = FetchLuaPointer<SectorBarrierColours>(L, -1, lua_type(L, -1));
    lua_pop(L, 1);
    ASSERT_NE(zero, nullptr);
    const SectorBarrierColours empty;
    EXPECT_EQ(memcmp(zero, &empty, sizeof(empty)), 0);
    // The comparison above only shows that both records are equal; this walk shows that the
    // default one is zero in every byte.
    for (const u8* b = reinterpret_cast<const u8*>(&empty); b < reinterpret_cast<const u8*>(&empty + 1); ++b)
        ASSERT_EQ(*b, 0);

    ExpectAssertions counted;
    EXPECT_NE(Error("GcNew.SectorBarrierColours(c[1], c[2])").find("Expected 10 args, received 2"), std::string::npos);
    // Even an empty table is refused, so a script cannot change the colours through SetMembers
    // once they are built.
    EXPECT_NE(Error("SetMembers.SectorBarrierColours(colours, {})")
                  .find("This type does not support conversion from a table"),
              std::string::npos);
}

}  // namespace
}  // namespace tavik::test
