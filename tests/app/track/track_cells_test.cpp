// The track cells' configuration from "GetConfig": a full table, a table
// missing a member, a wrong result, no function at all, and a record copied
// through a script. The Lua stack is left as found.
#include "track/track_cells.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lua/lua_support.h"
#include "script/game_lua_types.h"
#include "support/harness.h"

namespace tavik::test {
namespace {

// Runs script text as the body of a global GetConfig, loads a CB_TrackCells from it through
// LoadTrackCellsConfig, and compares the record with expected floats, with the defaults, or byte
// by byte. Load does the first two steps, so the tests that use it differ mainly in the body they
// give it. The constructor registers the types before it notes the stack top, and TearDown
// compares against that mark, so a test that leaves a value on the Lua stack fails.
class TrackCellsConfig : public LuaFixture {
protected:
    TrackCellsConfig() {
        RegisterGameLuaTypes(L);
        m_top = lua_gettop(L);
    }
    void TearDown() override { EXPECT_EQ(lua_gettop(L), m_top); }
    // Defines GetConfig anew on each call, so the body of an earlier Load never carries over. The
    // global seen joins both arguments without a separator, which lets a test check what the
    // loader passed.
    CB_TrackCells Load(const std::string& body) {
        Run(("function GetConfig(folder, name) seen = folder .. name " + body + " end").c_str());
        return LoadTrackCellsConfig(*state);
    }
    static bool SameBytes(const CB_TrackCells& a, const CB_TrackCells& b) { return memcmp(&a, &b, sizeof(a)) == 0; }

    int m_top = 0;
};

constexpr const char* kFullTable =
    "return { cellUvScaleX = 1, cellUvScaleY = 2, cellDirectionGamma = 3, cellShrinkThreshold = 4,"
    " cellShrinkVelocity = 5, cellEdgeHardness = 6, cellEdgeShift = 7, cellEmissive = 8, cellOpacity = 9 }";

TEST_F(TrackCellsConfig, TheRecordKeepsTheShaderLayoutAndDefaults) {
    const bind::TypeBinding& type = bind::TypeOf<CB_TrackCells>();
    EXPECT_STREQ(type.name, "CB_TrackCells");
    ASSERT_EQ(type.members.Size(), 9u);
    EXPECT_STREQ(type.members[8].name, "cellOpacity");
    // Eight floats of four bytes stand before it: 8 * 4 = 32.
    EXPECT_EQ(type.members[8].offset, 32u);
    const CB_TrackCells d;
    EXPECT_EQ(d.cellShrinkVelocity, 4.695f);
    EXPECT_EQ(d.reserved[2], 0u);
    EXPECT_EQ(d.teamColours[3].w, 0.0f);
}

TEST_F(TrackCellsConfig, AFullTableSetsTheNineMembersAndLeavesTheRestZero) {
    const CB_TrackCells c = Load(kFullTable);
    EXPECT_EQ(Eval("seen"), "config/TrackEffectsVisual");
    const float* f = &c.cellUvScaleX;
    for (int i = 0; i < 9; ++i) EXPECT_EQ(f[i], float(i + 1)) << i;
    CB_TrackCells zero;
    // 36 bytes are nine floats of four. With those copied over a default record, a difference can
    // only lie in what follows them, so equality proves that the rest kept its defaults.
    std::memcpy(static_cast<void*>(&zero), &c, 36);
    EXPECT_TRUE(SameBytes(zero, c));
    EXPECT_EQ(errors.Calls(), 0);
}

TEST_F(TrackCellsConfig, AMissingMemberIsReportedAndKeepsItsDefault) {
    ExpectAssertions expect;
    LogCapture log;
    const CB_TrackCells c =
        Load("return { cellUvScaleX = 1, cellUvScaleY = 2, cellDirectionGamma = 3, cellShrinkThreshold = 4,"
             " cellShrinkVelocity = 5, cellEdgeHardness = 6, cellEdgeShift = 7, cellEmissive = 8 }");
    EXPECT_EQ(expect.Count(), 1);
    EXPECT_TRUE(log.Has("CB_TrackCells::cellOpacity was missing from the table"));
    EXPECT_EQ(c.cellOpacity, 0.5f);
    EXPECT_EQ(c.cellEmissive, 8.0f);
}

TEST_F(TrackCellsConfig, AWrongResultNamesTheTypeAndGivesTheDefaults) {
    const struct {
        const char* body;
        const char* error;
    } cases[] = {
        {"return nil", "Expected struct tavik::CB_TrackCells, received nil"},
        {"return 5", "Expected struct tavik::CB_TrackCells, received number"},
        {"error('broken config')", "broken config"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.body);
        // Without this, messages[0] in the second case would still be the first case's error.
        errors.messages.clear();
        const CB_TrackCells c = Load(k.body);
        ASSERT_EQ(errors.Calls(), 1);
        EXPECT_NE(errors.messages[0].find(k.error), std::string::npos) << errors.messages[0];
        EXPECT_TRUE(SameBytes(c, CB_TrackCells()));
    }
}

TEST_F(TrackCellsConfig, NoGetConfigGivesTheDefaultsWithoutAReport) {
    Run("GetConfig = nil");
    const CB_TrackCells c = LoadTrackCellsConfig(*state);
    EXPECT_TRUE(SameBytes(c, CB_TrackCells()));
    EXPECT_EQ(errors.Calls(), 0);
}

TEST_F(TrackCellsConfig, ACopyThroughTheScriptKeepsColoursAndReservedWords) {
    CB_TrackCells source;
    source.cellOpacity = 0.25f;
    // Neither reserved nor teamColours is a bound member, so these values survive only if the
    // record is copied whole.
    source.reserved[1] = 0xDEADBEEFu;
    source.teamColours[2] = {0.1f, 0.2f, 0.3f, 0.4f};
    // The script gets the bare address of a local, which Lua does not own, so source has to
    // outlive both loads.
    lua_pushlightuserdata(L, &source);
    lua_setglobal(L, "source");
    const CB_TrackCells c = Load("return GcClone.CB_TrackCells(source)");
    EXPECT_TRUE(SameBytes(c, source));
    EXPECT_EQ(errors.Calls(), 0);
    const CB_TrackCells direct = Load("return source");
    EXPECT_TRUE(SameBytes(direct, source));
}

}  // namespace
}  // namespace tavik::test
