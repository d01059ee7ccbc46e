// Members filled from Lua values by their records' fetchers: enumerations
// (any integer kept, a numeric text refused by the enumeration's name) and
// records given as tables or objects) and the vectors' "elements" lists,
// counted from 0 or from 1.
#include <gtest/gtest.h>

#include <string>

#include "config/race_rules.h"
#include "lua/lua_support.h"
#include "render/pipeline_params.h"
#include "script/game_lua_types.h"
#include "tavik/core/alloc/scope_reflect.h"
#include "tavik/core/math/vec2.h"
#include "tavik/lua/lua_glue.h"
#include "tavik/lua/lua_vectors.h"

namespace tavik::test::script_member_fetch {
namespace {

class ScriptMemberFetch : public LuaFixture {
protected:
    ScriptMemberFetch() {
        RegisterGameLuaTypes(L);
        LuaPushPointer(L, &m_tonemap);
        lua_setglobal(L, "tonemap");
        LuaPushPointer(L, &m_rules);
        lua_setglobal(L, "rules");
    }

    TonemapParams m_tonemap;
    RaceRules m_rules;
};

TEST_F(ScriptMemberFetch, EnumerationsKeepAnyIntegerAndRefuseTexts) {
    Run("SetMembers.TonemapParams(tonemap, {curveType = 9})");
    EXPECT_EQ(int(m_tonemap.curveType), 9);
    Run("SetMembers.RaceRules(rules, {trackType = 2.9})");
    EXPECT_EQ(int(m_rules.trackType), 2);
    const struct {
        const char* source;
        const char* error;
    } cases[] = {
        {"SetMembers.TonemapParams(tonemap, {curveType = '3'})",
         "Expected enum tavik::TonemapParams::CurveType, received string (3)"},
        {"SetMembers.RaceRules(rules, {trackType = '2'})", "Expected enum tavik::TrackType::Type, received string (2)"},
    };
    for (const auto& c : cases) EXPECT_NE(Error(c.source).find(c.error), std::string::npos) << c.source;
    EXPECT_EQ(int(m_tonemap.curveType), 9);
}

TEST_F(ScriptMemberFetch, RecordMembersFromTablesAndObjects) {
    Run("SetMembers.TonemapParams(tonemap, {linearCurve = {white = 7}})");
    EXPECT_EQ(m_tonemap.linearCurve.white, 7.0f);
    Run("local c = GcNew.LinearCurveParams() SetMembers.LinearCurveParams(c, {white = 3, exposureBias = 2}) "
        "SetMembers.TonemapParams(tonemap, {linearCurve = c})");
    EXPECT_EQ(m_tonemap.linearCurve.white, 3.0f);
    EXPECT_EQ(m_tonemap.linearCurve.exposureBias, 2.0f);
    EXPECT_NE(Error("SetMembers.TonemapParams(tonemap, {linearCurve = 5})")
                  .find("Expected struct tavik::LinearCurveParams, received number (5)"),
              std::string::npos);
    EXPECT_NE(Error("SetMembers.TonemapParams(tonemap, {linearCurve = GcNew.BloomLayer()})")
                  .find("Expected struct tavik::LinearCurveParams, received struct tavik::BloomLayer"),
              std::string::npos);
}


// fill(t): t read into the vector in upvalue 1 through the vector's own
// record, whose one member is "elements".
template <class V>
int FillVector(lua_State* L) {
    auto* out = static_cast<V*>(lua_touserdata(L, lua_upvalueindex(1)));
    FetchLuaTableToValueViaReflection(L, 1, LuaRecord<V>::Get(), out, nullptr, true, nullptr);
    return 0;
}

class VectorElements : public LuaFixture {
protected:
    VectorElements() {
        lua_pushlightuserdata(L, &m_vec4);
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
        m_vec4 = {9, 9, 9, 9};
        m_vec2 = {9, 9};
        const std::string elements = std::string("{elements = ") + c.elements + "}";
        Run(("fill4(" + elements + ") fill2(" + elements + ")").c_str());
        for (u32 i = 0; i < 4; ++i) EXPECT_EQ(m_vec4[i], c.vec4[i]) << c.elements << " " << i;
        for (u32 i = 0; i < 2; ++i) EXPECT_EQ(m_vec2[i], c.vec2[i]) << c.elements << " " << i;
    }
}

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
