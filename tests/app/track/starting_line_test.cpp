// The track's starting line: built by scripts from three integer arrays,
// and its visual tick over a content-tool model whose children are the
// line's nodes, alone and as the frame's step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "app/track/track_node_models.h"
#include "config/race_rules.h"
#include "scene/gameframedata.h"
#include "gameplay/checkpoint_system.h"
#include "gameplay/player_system.h"
#include "lua/lua_support.h"
#include "render/render_data.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/bind.h"
#include "tavik/lua/lua_call.h"
#include "tavik/lua/lua_scope.h"
#include "track/starting_line_reflect.h"

namespace tavik {
namespace {

std::vector<s32> Values(const StartingLine& line) {
    std::vector<s32> out(line.m_first, line.m_first + StartingLine::kFirst);
    out.insert(out.end(), line.m_second, line.m_second + StartingLine::kSecond);
    out.insert(out.end(), line.m_lights, line.m_lights + StartingLine::kLights);
    return out;
}

// ---- Scripts -------------------------------------------------------------------

class StartingLineLua : public test::LuaFixture {
protected:
    StartingLineLua() {
        RegisterGameLuaTypes(L);
        LuaPushPointer(L, &m_scope.Get());
        lua_setglobal(L, "scope");
    }
    StartingLine* Global(const char* name) {
        lua_getglobal(L, name);
        StartingLine* line = FetchLuaPointer<StartingLine>(L, -1, lua_type(L, -1));
        lua_pop(L, 1);
        return line;
    }
    LocalScope<4096> m_scope;
};

TEST_F(StartingLineLua, TheConstructorsTakeUpTo3And5And5Values) {
    const struct {
        const char* source;
        std::vector<s32> values;
    } cases[] = {
        {"line = GcNew.StartingLine({7}, {}, {1, 2, 3, 4, 5, 6})", {7, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5}},
        {"line = Scope.StartingLine(scope, {1, 2, 3, 4}, {5, 6, 7, 8, 9, 10}, {11})",
         {1, 2, 3, 5, 6, 7, 8, 9, 11, 0, 0, 0, 0}},
        // A table with an entry 0 starts there.
        {"line = GcNew.StartingLine({[0] = 4, 5}, {}, {})", {4, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // Any 32-bit pattern is a handle: nothing else is checked.
        {"line = GcNew.StartingLine({-1, 4294967295, 2.5}, {}, {})", {-1, -1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"line = GcClone.StartingLine(GcNew.StartingLine({1}, {2}, {3}))", {1, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 0, 0}},
        {"line = ScopeClone.StartingLine(scope, GcNew.StartingLine({}, {}, {9, 8}))",
         {0, 0, 0, 0, 0, 0, 0, 0, 9, 8, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        Run(c.source);
        const StartingLine* line = Global("line");
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(Values(*line), c.values);
    }
}

TEST_F(StartingLineLua, IsNeitherDefaultBuiltNorFilledFromATable) {
    const bind::TypeBinding& type = bind::TypeOf<StartingLine>();
    ASSERT_EQ(type.constructors.Size(), 3u);
    EXPECT_STREQ(type.constructors[0].name, "ArrayData<int>, ArrayData<int>, ArrayData<int>");
    EXPECT_STREQ(type.constructors[1].name, "[default]");
    EXPECT_STREQ(type.constructors[2].name, "[copy]");
    EXPECT_EQ(type.members.Size(), 0u);
    {
        // Native default construction is refused and builds nothing.
        test::ExpectAssertions expect;
        alignas(StartingLine) unsigned char memory[sizeof(StartingLine)];
        std::memset(memory, 0xAB, sizeof(memory));
        type.constructors[1].construct(memory, nullptr);
        EXPECT_TRUE(expect.Saw("false"));
        for (unsigned char b : memory) EXPECT_EQ(b, 0xAB);
    }
    Run("line = GcNew.StartingLine({1}, {2}, {3})");
    const struct {
        const char* source;
        const char* message;
    } cases[] = {
        {"SetMembers.StartingLine(line, {})", "This type does not support conversion from a table"},
        {"GcNew.StartingLine()", "Expected 3 args, received 0"},
        {"GcNew.StartingLine({1}, {2})", "Expected 3 args, received 2"},
        // Each group must be an array of numbers.
        {"GcNew.StartingLine({1}, 2, {3})", "ArrayData<int,0>"},
        {"GcNew.StartingLine({1}, {'x'}, {3})", "int"},
        // No 32-bit value holds these.
        {"GcNew.StartingLine({1}, {math.huge}, {3})", "Expected int, received number"},
        {"GcNew.StartingLine({0/0}, {}, {})", "Expected int, received number"},
        {"GcNew.StartingLine({}, {}, {2^40})", "Expected int, received number"},
    };
    test::ExpectAssertions expect;
    for (const auto& c : cases) EXPECT_NE(Error(c.source).find(c.message), std::string::npos) << c.source << ": " << Error(c.source);
}

// ---- The visual tick -----------------------------------------------------------

constexpr u32 kNodes = StartingLine::kFirst + StartingLine::kSecond + StartingLine::kLights;

class StartingLineScene : public test::TrackNodeModelsRig {
protected:
    void SetUp() override {
        test::TrackNodeModelsRig::SetUp();
        std::vector<Child> children;
        for (u32 i = 0; i < kNodes; ++i) children.push_back({"start_" + std::to_string(i), {}});
        Describe("start.mdl", children);
        m_group = NewGroup({LoadOne("start.mdl")});
        ASSERT_NE(m_group, nullptr);
        ArrayData<int> none;
        m_line = GetScope().New<StartingLine>(none, none, none);
        s32* slots[kNodes];
        for (u32 i = 0; i < StartingLine::kFirst; ++i) slots[i] = &m_line->m_first[i];
        for (u32 i = 0; i < StartingLine::kSecond; ++i) slots[StartingLine::kFirst + i] = &m_line->m_second[i];
        for (u32 i = 0; i < StartingLine::kLights; ++i)
            slots[StartingLine::kFirst + StartingLine::kSecond + i] = &m_line->m_lights[i];
        for (u32 i = 0; i < kNodes; ++i) *slots[i] = s32(ChildOf(*m_group, 0, i).Value());
        // Every node starts with a mask the tick never gives.
        for (u32 i = 0; i < kNodes; ++i) m_group->SetVisible(ChildOf(*m_group, 0, i), u8(0x5A));
    }
    std::vector<u32> Masks() const {
        std::vector<u32> out;
        for (u32 i = 0; i < kNodes; ++i) {
            const gx::NodeId n = ChildOf(*m_group, 0, i);
            out.push_back(m_group->m_nodeVisible[gx::ModelIndex(n)][gx::NodeIndex(n)]);
        }
        return out;
    }
    std::vector<u32> Lights() const {
        const std::vector<u32> all = Masks();
        return std::vector<u32>(all.end() - StartingLine::kLights, all.end());
    }

    gx::ModelGroup* m_group = nullptr;
    StartingLine* m_line = nullptr;
    PlayerVisual m_players;
};

TEST_F(StartingLineScene, TheCountdownLightsOneLightPerStep) {
    const struct {
        s32 seconds;
        std::vector<u32> lights;
    } cases[] = {
        {-4, {0, 0, 0, 0, 0}},      {0, {0, 0, 0, 0, 0}},   {1, {255, 0, 0, 0, 0}},
        {3, {0, 0, 255, 0, 0}},     {5, {0, 0, 0, 0, 255}}, {6, {0, 0, 0, 0, 255}},
        {1 << 30, {0, 0, 0, 0, 255}},
    };
    for (const auto& c : cases) {
        m_line->UpdateScene(c.seconds, {}, 3, m_players, *m_group);
        EXPECT_EQ(Lights(), c.lights) << c.seconds;
    }
}

// Bit k of the first two groups' masks follows the driver of the viewport
// with camera k: his race state, then his lap.
TEST_F(StartingLineScene, TheFirstGroupsShowEachViewportsRaceState) {
    CheckpointData records[3];
    records[0].lap = 0;
    records[1].lap = 2;  // the last of three
    records[2].lap = 7;
    records[2].finished = true;
    std::vector<PlayerVisual::Viewport> viewports = {
        {0, 0, 0}, {1, 1, 1}, {2, 2, 2},
        {3, 3, -1},  // no vehicle
        {4, 4, 5},   // past the records
        {5, 9, 0},   // a camera with no mask bit
    };
    m_players.viewports = ArrayView<PlayerVisual::Viewport>(viewports.data(), u32(viewports.size()));
    m_line->UpdateScene(2, ArrayView<const CheckpointData>(records, 3), 3, m_players, *m_group);
    const std::vector<u32> expected = {
        0x01, 0x02, 0x04,              // racing, last lap, finished
        0x01, 0x00, 0x02, 0x00, 0x04,  // laps 0, 2 and (7 shown on) 4
        0, 255, 0, 0, 0,               // step 2
    };
    EXPECT_EQ(Masks(), expected);
    // Without laps in the rules nobody is on his last lap.
    m_line->UpdateScene(2, ArrayView<const CheckpointData>(records, 2), 0, m_players, *m_group);
    EXPECT_EQ(Masks()[0], 0x03u);
    EXPECT_EQ(Masks()[1], 0x00u);
}

// A handle of 0 names no node: nothing is set and nothing reported (node id
// 0 lies in another scene's layer, which the group would refuse).
TEST_F(StartingLineScene, NodesOfHandleZeroAreLeftAlone) {
    ArrayData<int> none;
    const StartingLine empty(none, none, none);
    std::vector<PlayerVisual::Viewport> viewports = {{0, 0, 0}};
    m_players.viewports = ArrayView<PlayerVisual::Viewport>(viewports.data(), 1);
    CheckpointData record;
    test::ExpectAssertions expect;
    for (s32 seconds : {0, 1, 5})
        empty.UpdateScene(seconds, ArrayView<const CheckpointData>(&record, 1), 3, m_players, *m_group);
    EXPECT_EQ(Masks(), std::vector<u32>(kNodes, 0x5Au));
    EXPECT_EQ(expect.Count(), 0) << (expect.Count() ? expect.Expressions()[0] : "");
}

// The frame's step: the seconds until the start, rounded up; a difference
// that is no i32 gives 0, and nothing runs without players or a world.
TEST_F(StartingLineScene, TheFramesStepCountsDownToTheRaceStart) {
    RenderData data;
    data.m_startLine = m_line;
    data.m_worldGroup = m_group;
    RaceRules rules;
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double start, now;
        std::vector<u32> lights;
    } cases[] = {
        {10.0, 7.5, {0, 0, 255, 0, 0}},  // 2.5 s: step 3
        {10.0, 9.0, {255, 0, 0, 0, 0}},  // exactly 1 s
        {10.0, 12.0, {0, 0, 0, 0, 0}},   // started
        {1e12, 0.0, {0, 0, 0, 0, 0}},    // no i32
        {inf, 0.0, {0, 0, 0, 0, 0}},
        {std::nan(""), 0.0, {0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        GameVisual visual;
        visual.players = &m_players;
        visual.raceRules = &rules;
        visual.raceStartTime = c.start;
        visual.visualTime.time = c.now;
        m_line->UpdateScene(4, {}, 3, m_players, *m_group);  // light 4 on
        data.UpdateStartingLine(visual);
        EXPECT_EQ(Lights(), c.lights) << c.start << " " << c.now;
    }
    GameVisual noPlayers;
    noPlayers.raceStartTime = 10.0;
    noPlayers.visualTime.time = 9.0;
    m_line->UpdateScene(4, {}, 3, m_players, *m_group);
    data.UpdateStartingLine(noPlayers);
    EXPECT_EQ(Lights(), (std::vector<u32>{0, 0, 0, 255, 0}));
    data.m_worldGroup = nullptr;
    GameVisual noWorld;
    noWorld.players = &m_players;
    data.UpdateStartingLine(noWorld);
    EXPECT_EQ(Lights(), (std::vector<u32>{0, 0, 0, 255, 0}));
}

}  // namespace
}  // namespace tavik
