// Members filled from Lua values by their records' fetchers: enumerations
// (any integer kept, a numeric text refused by the enumeration's name) and
// records given as tables or objects.
#include <gtest/gtest.h>

#include <string>

#include "config/race_rules.h"
#include "lua/lua_support.h"
#include "render/pipeline_params.h"
#include "script/game_lua_types.h"
#include "tavik/core/alloc/scope_reflect.h"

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

}  // namespace
}  // namespace tavik::test::script_member_fetch
