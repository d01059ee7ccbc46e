// Members filled from Lua values by their records' fetchers: enumerations
// (any integer kept, a numeric text refused by the enumeration's name) and
// records given as tables or objects) and the vectors' "elements" lists,
// counted from 0 or from 1.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "config/race_rules.h"
#include "gameplay/checkpoint_zone_reflect.h"
#include "hud/popups.h"
#include "gameplay/vehicle_hud_data.h"
#include "gameplay/vehicle_hud_lua.h"
#include "lua/lua_support.h"
#include "render/pipeline_params.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "vehicle/car_config_lua.h"
#include "vehicle/vehicle_looks.h"
#include "tavik/core/alloc/scope_reflect.h"
#include "tavik/core/math/vec2.h"
#include "tavik/lua/lua_glue.h"
#include "tavik/lua/lua_vectors.h"

namespace tavik::test::script_member_fetch {
namespace {

// Runs short Lua sources against C++ objects and then checks the objects themselves, because
// scripts reach them through pushed pointers and write straight into them. This fixture registers
// the game's types once per test and publishes two of its members; tests add handles to their own
// locals through Global. A source expected to work goes through Run, one expected to be refused
// through Error, whose text is searched for the expected part. Most tests also check that a
// refused value left the old one in place. The vector tests further down skip SetMembers and call
// the reflection reader directly from small C closures.
class ScriptMemberFetch : public LuaFixture {
protected:
    ScriptMemberFetch() {
        RegisterGameLuaTypes(L);
        Global("tonemap", &m_tonemap);
        Global("rules", &m_rules);
    }
    // A handle of the object in the global name.
    template <class T>
    void Global(const char* name, T* object) {
        // The pushed handle refers to the object and does not copy it, so the object must stay
        // alive for as long as a script may use the global.
        LuaPushPointer(L, object);
        lua_setglobal(L, name);
    }

    TonemapParams m_tonemap;
    RaceRules m_rules;
};

TEST_F(ScriptMemberFetch, EnumerationsKeepAnyIntegerAndRefuseTexts) {
    Run("SetMembers.TonemapParams(tonemap, {curveType = 9})");
    EXPECT_EQ(int(m_tonemap.curveType), 9);
    // The fraction is cut off, not rounded: 2.9 is stored as 2.
    Run("SetMembers.RaceRules(rules, {trackType = 2.9})");
    EXPECT_EQ(int(m_rules.trackType), 2);
    // Lua itself would turn '3' into a number in arithmetic, so these cases pin down that the
    // reader goes by the value's type and not by whether it could be converted.
    const struct {
        const char* source;
        const char* error;
    } cases[] = {
        {"SetMembers.TonemapParams(tonemap, {curveType = '3'})",
         "Expected enum tavik::TonemapParams::CurveType, received string (3)"},
        {"SetMembers.RaceRules(rules, {trackType = '2'})", "Expected enum tavik::TrackType::Type, received string (2)"},
    };
    for (const auto& c : cases) EXPECT_NE(Error(c.source).find(c.error), std::string::npos) << c.source;
    // Still the 9 stored by the first source: the refused '3' was reported before anything was
    // written.
    EXPECT_EQ(int(m_tonemap.curveType), 9);
}

TEST_F(ScriptMemberFetch, RecordMembersFromTablesAndObjects) {
    // Both members are named because a nested table has to be complete; leaving one out is
    // reported, as the next test shows.
    Run("SetMembers.TonemapParams(tonemap, {linearCurve = {white = 7, exposureBias = 5}})");
    EXPECT_EQ(m_tonemap.linearCurve.white, 7.0f);
    EXPECT_EQ(m_tonemap.linearCurve.exposureBias, 5.0f);
    // The same member is filled from an object this time. The values 3 and 2 differ from the 7 and
    // 5 left by the table, so a copy that did nothing would be noticed.
    Run("local c = GcNew.LinearCurveParams() SetMembers.LinearCurveParams(c, {white = 3, exposureBias = 2}) "
        "SetMembers.TonemapParams(tonemap, {linearCurve = c})");
    EXPECT_EQ(m_tonemap.linearCurve.white, 3.0f);
    EXPECT_EQ(m_tonemap.linearCurve.exposureBias, 2.0f);
    EXPECT_NE(Error("SetMembers.TonemapParams(tonemap, {linearCurve = 5})")
                  .find("Expected struct tavik::LinearCurveParams, received number (5)"),
              std::string::npos);
    // An object is checked by its record type as well: being some registered struct is not enough,
    // and the message names both types.
    EXPECT_NE(Error("SetMembers.TonemapParams(tonemap, {linearCurve = GcNew.BloomLayer()})")
                  .find("Expected struct tavik::LinearCurveParams, received struct tavik::BloomLayer"),
              std::string::npos);
}

// Only the outermost table of "SetMembers" may leave members out: a nested
// record's table, a gradient key among them, reports the one it lacks, which
// keeps its value.
TEST_F(ScriptMemberFetch, ANestedTableNamesEveryMember) {
    // The script writes into this local, which is why the checks below can read the result from
    // C++ without asking Lua for it.
    VehiclePaintConfig paint;
    Global("paint", &paint);
    const struct {
        const char* source;
        const char* missing;
        // Checks both halves of the outcome: the members that were given did land, and the absent
        // one kept its default. For {white = 7} that means white is 7 while exposureBias is still
        // 1.
        std::function<bool()> kept;
    } cases[] = {
        {"SetMembers.TonemapParams(tonemap, {linearCurve = {white = 7}})", "LinearCurveParams::exposureBias was missing",
         [&] { return m_tonemap.linearCurve.white == 7.0f && m_tonemap.linearCurve.exposureBias == 1.0f; }},
        {"SetMembers.RaceRules(rules, {sectorStage0 = {top = 1, bottom = 2}})", "RRCellCollection::barrier was missing",
         [&] { return int(m_rules.sectorStage0.bottom) == 2 && m_rules.sectorStage0.barrier == RRCellAccess::NoOne; }},
        {"SetMembers.VehiclePaintConfig(paint, {cosGradients = {[{offset = {1, 2, 3}, amp = {1, 1, 1}, "
         "freq = {1, 1, 1}}] = 1}})",
         "CosGradient::phase was missing",
         [&] { return paint.cosGradients.size() == 1 && paint.cosGradients[0].key.offset.z == 3.0f; }},
    };
    for (const auto& c : cases) {
        // Made afresh for each case, so the counts of one below belong to this source alone and
        // prove that a single missing member is reported once.
        LogCapture log;
        {
            ExpectAssertions expect;
            Run(c.source);
            // One assertion and no Lua error: a missing member is reported, yet the rest of the
            // table is still read.
            EXPECT_EQ(expect.Count(), 1) << c.source;
        }
        EXPECT_EQ(log.Count("was missing from the table"), 1) << c.source;
        EXPECT_TRUE(log.Has(c.missing)) << c.source;
        EXPECT_TRUE(c.kept()) << c.source;
    }
    // The outermost table leaves the rest alone, silently.
    Run("SetMembers.LinearCurveParams(GcNew.LinearCurveParams(), {white = 2})"
        " SetMembers.TonemapParams(tonemap, {exposure = 3})");
}

// One member of each kind: a value of its own kind lands whole, any other
// kind is refused by the member type's name and leaves the member as it was.
TEST_F(ScriptMemberFetch, EachKindOfMemberTakesItsOwnValues) {
    RegisterGxLuaTypes(L);
    CheckpointZone zone;
    PopupData popup;
    VehicleHudData hudData;
    HudConfig hud;
    CosGradient gradient;
    CarConfig car;
    VehiclePaintConfig paint;
    trackposition place{2, 3, 1};
    rde::vector<rde::pair<CarConfig::CornerPartModel, u32>> items;
    // One pair against the two that cornerItems starts with: a size of 1 and a second of 8
    // afterwards can only come from replacing the list, not from appending to it.
    items.push_back({CarConfig::Rim, 8});
    PaintGradients gradients;
    // The value 0.5 matters here. The target list also holds one entry, with 9, so its size alone
    // could not tell a replaced list from an untouched one.
    gradients.push_back({CosGradient{}, 0.5f});
    ArrayData<AssetName> sheets(1, LuaMemoryTag());
    sheets[0] = AssetName("sheets.tex");
    // Sixteen different numbers, so that a swapped row or a partial copy shows up in the byte
    // comparison.
    const Mat4 matrix({1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16});
    Global("zone", &zone);
    Global("popup", &popup);
    Global("hudData", &hudData);
    Global("hud", &hud);
    Global("gradient", &gradient);
    Global("car", &car);
    Global("paint", &paint);
    Global("place", &place);
    Global("items", &items);
    Global("gradients", &gradients);
    Global("sheets", &sheets);
    // Each list member starts with entries of its own, which a list object replaces.
    car.cornerItems.push_back({CarConfig::Tyre, 1});
    car.cornerItems.push_back({CarConfig::Hub, 2});
    paint.cosGradients.push_back({CosGradient{}, 9.0f});
    // Three entries to begin with, so the later length of 1 shows that the array took the size of
    // its source.
    hud.geo.Allocate(3, LuaMemoryTag());
    // The box only provides storage inside a Lua userdata; the matrix is constructed in it here,
    // before the global makes it reachable from scripts. It stays on the stack until lua_setglobal
    // pops it.
    new (LuaNewBox<Mat4>(L)) Mat4(matrix);
    lua_setglobal(L, "matrix");
    const struct {
        const char* kind;
        const char* value;  // lands whole
        // Evaluated twice for each case, after the good value and again after the refused one, so
        // it must depend only on the state of the objects.
        std::function<bool()> landed;
        const char* wrong;  // refused
        // Type names that end in '>' carry a trailing space, hence texts such as "TVec3<float> ,
        // received". The space belongs to the name and has to be kept for the search to match.
        const char* error;
    } cases[] = {
        {"record", "SetMembers.TonemapParams(tonemap, {linearCurve = {white = 4, exposureBias = 1}})",
         [&] { return m_tonemap.linearCurve.white == 4.0f && m_tonemap.linearCurve.exposureBias == 1.0f; },
         "SetMembers.TonemapParams(tonemap, {linearCurve = 'x'})",
         "Expected struct tavik::LinearCurveParams, received string (x)"},
        {"vector3", "SetMembers.CosGradient(gradient, {amp = {1, 2, 3}})",
         [&] { return gradient.amp.x == 1.0f && gradient.amp.z == 3.0f; },
         "SetMembers.CosGradient(gradient, {amp = true})", "Expected struct tavik::TVec3<float> , received boolean"},
        {"vector2", "SetMembers.PopupData(popup, {lowCentre = {5, 6}})",
         [&] { return popup.lowCentre.x == 5.0f && popup.lowCentre.y == 6.0f; },
         "SetMembers.PopupData(popup, {lowCentre = 5})", "Expected struct tavik::TVec2<float> , received number (5)"},
        {"enumeration", "SetMembers.TonemapParams(tonemap, {curveType = 1.5})",
         [&] { return int(m_tonemap.curveType) == 1; }, "SetMembers.TonemapParams(tonemap, {curveType = {}})",
         "Expected enum tavik::TonemapParams::CurveType, received table"},
        {"matrix", "SetMembers.CheckpointZone(zone, {spawn = matrix})",
         [&] { return std::memcmp(&zone.spawn, &matrix, sizeof(Mat4)) == 0; },
         "SetMembers.CheckpointZone(zone, {spawn = {}})", "Expected struct tavik::Mat4, received table"},
        {"colour", "SetMembers.VehicleHudData(hudData, {energyColour = {1, 0.5, 0, 1}})",
         [&] { return hudData.energyColour.y == 0.5f && hudData.energyColour.w == 1.0f; },
         "SetMembers.VehicleHudData(hudData, {energyColour = 'red'})",
         "Expected struct tavik::TVec4<float> , received string (red)"},
        {"asset name", "SetMembers.HudConfig(hud, {texture = GcNew.AssetName('sheet.tex')})",
         [&] { return hud.texture == AssetName("sheet.tex"); },
         "SetMembers.HudConfig(hud, {texture = 'sheet.tex'})",
         "Expected struct tavik::AssetName, received string (sheet.tex)"},
        {"race place", "SetMembers.CheckpointZone(zone, {t_pos = place})",
         [&] { return zone.t_pos == (trackposition{2, 3, 1}); },
         "SetMembers.CheckpointZone(zone, {t_pos = {lap = 1, sector = 0, subsector = 0}})",
         "Expected struct tavik::trackposition, received table"},
        {"pair list", "SetMembers.CarConfig(car, {cornerItems = items})",
         [&] { return car.cornerItems.size() == 1 && car.cornerItems[0].second == 8u; },
         "SetMembers.CarConfig(car, {cornerItems = 5})",
         "Expected class tavik::KeyValueArray<enum tavik::CarConfig::CornerPartModel,unsigned int> , received number "
         "(5)"},
        {"gradient list", "SetMembers.VehiclePaintConfig(paint, {cosGradients = gradients})",
         [&] { return paint.cosGradients.size() == 1 && paint.cosGradients[0].value == 0.5f; },
         "SetMembers.VehiclePaintConfig(paint, {cosGradients = true})",
         "Expected class tavik::KeyValueArray<struct tavik::CosGradient,float> , received boolean"},
        {"array", "SetMembers.HudConfig(hud, {geo = sheets})",
         [&] { return hud.geo.Length() == 1 && hud.geo[0] == AssetName("sheets.tex"); },
         "SetMembers.HudConfig(hud, {geo = 'sheets.tex'})",
         "Expected struct tavik::ArrayData<struct tavik::AssetName,0> , received string (sheets.tex)"},
    };
    // The order within a case matters: the good value goes in first, so that the refused one has
    // something other than the default to damage.
    for (const auto& c : cases) {
        Run(c.value);
        EXPECT_TRUE(c.landed()) << c.kind;
        // Kept in a variable because it is both searched and printed, and each call to Error runs
        // the source again.
        const std::string error = Error(c.wrong);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.kind << ": " << error;
        EXPECT_TRUE(c.landed()) << c.kind << " after the refused value";
    }
}

// A light userdata holding null stands for no object: every member that
// takes objects refuses it and keeps its value.
TEST_F(ScriptMemberFetch, AnEmptyObjectIsANullReference) {
    CheckpointZone zone;
    CarConfig car;
    VehiclePaintConfig paint;
    HudConfig hud;
    Global("zone", &zone);
    Global("car", &car);
    Global("paint", &paint);
    Global("hud", &hud);
    // Unlike nil, which would leave the key out of the table altogether, a null light userdata is
    // a real value, so the member's reader does get to see it.
    lua_pushlightuserdata(L, nullptr);
    lua_setglobal(L, "none");
    // An entry of its own, so that a reader which cleared the list before looking at the new value
    // would be caught by the size check at the end.
    car.bodyItems.push_back({CarConfig::Wings, 4});
    const char* const sources[] = {
        "SetMembers.CheckpointZone(zone, {t_pos = none})",  "SetMembers.CarConfig(car, {bodyItems = none})",
        "SetMembers.CarConfig(car, {trackPhysics = none})", "SetMembers.VehiclePaintConfig(paint, {cosGradients = none})",
        "SetMembers.HudConfig(hud, {geo = none})",          "SetMembers.TonemapParams(tonemap, {sCurve = none})",
    };
    for (const char* source : sources) EXPECT_NE(Error(source).find("NULL reference!"), std::string::npos) << source;
    // The place a new zone starts with, so the refused null neither cleared nor changed it.
    EXPECT_EQ(zone.t_pos, (trackposition{-1, 0, 0}));
    ASSERT_EQ(car.bodyItems.size(), 1u);
    EXPECT_EQ(car.bodyItems[0].second, 4u);
}

// fill(t): t read into the vector in upvalue 1 through the vector's own
// record, whose one member is "elements".
template <class V>
int FillVector(lua_State* L) {
    // A light userdata carries no type, so nothing checks this cast: the V of the closure must be
    // the type of the vector whose address was pushed as its upvalue.
    auto* out = static_cast<V*>(lua_touserdata(L, lua_upvalueindex(1)));
    FetchLuaTableToValueViaReflection(L, 1, LuaRecord<V>::Get(), out, nullptr, true, nullptr);
    return 0;
}

// Publishes fill4 and fill2, each bound to the address of one vector of the fixture. Tests set the
// vectors from C++, let a script fill them and read the result from the same members.
class VectorElements : public LuaFixture {
protected:
    VectorElements() {
        lua_pushlightuserdata(L, &m_vec4);
        // Takes the address just pushed off the stack as upvalue 1 and leaves the closure for
        // lua_setglobal, so each group of three calls leaves the stack level.
        lua_pushcclosure(L, &FillVector<TVec4<float>>, 1);
        lua_setglobal(L, "fill4");
        lua_pushlightuserdata(L, &m_vec2);
        lua_pushcclosure(L, &FillVector<TVec2<float>>, 1);
        lua_setglobal(L, "fill2");
    }
    TVec4<float> m_vec4;
    TVec2<float> m_vec2;
};

TEST_F(VectorElements, FromZeroOrOneAsFarAsTheVectorReaches) {
    // Positional entries of a Lua table start at index 1, so {[0] = 1, 2, 3, 4} holds indices 0 to
    // 3 and is read from 0, while {1, 2, 3, 4} has no index 0 and is read from 1; both give 1, 2,
    // 3, 4. Entries past the vector's size are ignored, and missing ones leave the component
    // alone, so {[0] = 5, 6} gives 5, 6, 9, 9. With nil the key itself is absent and nothing is
    // written.
    const struct {
        const char* elements;
        TVec4<float> vec4;  // from 9, 9, 9, 9
        TVec2<float> vec2;  // from 9, 9
    } cases[] = {
        {"{[0] = 1, 2, 3, 4}", {1, 2, 3, 4}, {1, 2}},
        {"{1, 2, 3, 4}", {1, 2, 3, 4}, {1, 2}},
        {"{1, 2, 3, 4, 5}", {1, 2, 3, 4}, {1, 2}},
        {"{[0] = 5, 6}", {5, 6, 9, 9}, {5, 6}},
        {"{5}", {5, 9, 9, 9}, {5, 9}},
        {"nil", {9, 9, 9, 9}, {9, 9}},
    };
    for (const auto& c : cases) {
        // Reset for each case: a 9 that survives marks a component the reader did not write.
        m_vec4 = {9, 9, 9, 9};
        m_vec2 = {9, 9};
        const std::string elements = std::string("{elements = ") + c.elements + "}";
        Run(("fill4(" + elements + ") fill2(" + elements + ")").c_str());
        for (u32 i = 0; i < 4; ++i) EXPECT_EQ(m_vec4[i], c.vec4[i]) << c.elements << " " << i;
        for (u32 i = 0; i < 2; ++i) EXPECT_EQ(m_vec2[i], c.vec2[i]) << c.elements << " " << i;
    }
}

// The list must be a table and each entry read must be a number. In {1, 'x'} the second entry
// raises although the first was fine, and {[0] = true} shows that index 0 is chosen because it is
// present, before its type is looked at.
TEST_F(VectorElements, NotAListOrNotNumbers) {
    const struct {
        const char* source;
        const char* error;
    } cases[] = {
        {"fill4({elements = 5})", "Expected table"},
        {"fill2({elements = 'ab'})", "Expected table"},
        {"fill4({elements = {1, 'x'}})", "Expected float, received string (x)"},
        {"fill2({elements = {[0] = true}})", "Expected float, received boolean"},
    };
    for (const auto& c : cases) EXPECT_NE(Error(c.source).find(c.error), std::string::npos) << c.source << ": " << Error(c.source);
}

}  // namespace
}  // namespace tavik::test::script_member_fetch
