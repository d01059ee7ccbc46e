// The results view: its layouts from the race's rules table by the rules'
// kind, which lines show in each state, where their quads sit, and the
// texts of the three documents.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/track/track_node_models.h"
#include "app/ui/markup_fixture.h"
#include "gameplay/checkpoint_system.h"
#include "gameplay/player_system.h"
#include "gameplay/sector_upgrade_system.h"
#include "gameplay/vehicle_data.h"
#include "hud/results_menu.h"
#include "lua/lua_support.h"
#include "records/camera_data.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "tavik/lua/lua.h"
#include "tavik/ui/markup_document.h"

namespace tavik::test {
namespace {

using Kind = ResultsLayouts::Kind;

// k counts along the whole list that Entries gives for the kind, so the row numbers in the tests
// are positions in that list and not the numbers of the script's members.
const ResultsLayoutEntry& EntryOf(const ResultsLayouts& layouts, Kind kind, u32 k) {
    return layouts.Entries(kind)[k];
}

// Every member i (from 1) of each record at (i, 10 i).
constexpr const char* kNumberedLayouts = R"(
Rules = {}
local function numbered(names)
  local t = {}
  for i, name in ipairs(names) do t[name] = { i, 10 * i, 0, 0 } end
  return t
end
function Rules.ResultsData()
  return numbered({ 'resultsWinner', 'resultsVehicleIdx', 'resultsRacePosition', 'resultsBestLap', 'resultsRaceTime',
                    'resultsTopSpeed', 'resultsAirTime', 'resultsTimeLead', 'resultsPress', 'resultsConfirmButton',
                    'resultsContinue', 'resultsRematchPress', 'resultsRematchButton', 'resultsRematch' })
end
function Rules.ResultsDataTimeTrial()
  return numbered({ 'resultsWinner', 'resultsVehicleIdx', 'resultsPosition', 'resultsName', 'resultsTime',
                    'resultsTopSpeed', 'resultsAirTime', 'resultsPress', 'resultsConfirmButton', 'resultsContinue',
                    'resultsRematchPress', 'resultsRematchButton', 'resultsRematch' })
end
function Rules.ResultsDataCapture()
  local d = GcNew.ResultsDataCapture()
  SetMembers.ResultsDataCapture(d, numbered({ 'resultsWinner', 'resultsVehicleIdx', 'resultsTeamStats',
      'resultsRacePosition', 'resultsRaceTime', 'resultsOwnershipTime', 'resultsBattledSector', 'resultsPlayerStats',
      'resultsSector1', 'resultsSector2', 'resultsSector3', 'resultsSector4', 'resultsPress', 'resultsConfirmButton',
      'resultsContinue', 'resultsRematchPress', 'resultsRematchButton', 'resultsRematch' }))
  return d
end
)";

// Holds a script's Rules table by reference next to a private layout table. The derived destructor
// runs before LuaFixture's, so the reference is given back while the base part of the fixture
// still exists.
class ResultsMenuLayouts : public LuaFixture {
protected:
    // Done before a test runs its script, since the scripts build their records through GcNew and
    // SetMembers.
    ResultsMenuLayouts() { RegisterGameLuaTypes(L); }
    ~ResultsMenuLayouts() override {
        if (!m_rules.Empty()) m_rules.Release(L);
    }
    // Runs the source and keeps a reference to the global Rules table it defines. The ASSERT
    // leaves this helper alone and not the calling test, so a test goes on even when the table is
    // empty.
    void Rules(const char* source) {
        Run(source);
        TryGetGlobal(m_rules, L, LuaGlobalKey("Rules", true));
        ASSERT_FALSE(m_rules.Empty());
    }
    LuaTableReference m_rules;
    PublishedTable<ResultsLayouts> m_layouts{ResultsLayouts::kDefaults};  // the process's table stays out
};

// The numbered script makes each position tell which member it came from: y is ten times the
// member's number, and a negative x marks a mirrored line. In the race layout entries 2 and 3 are
// the label and the value of member 3, so entry 3 is expected at (-3, 30).
TEST_F(ResultsMenuLayouts, OnlyTheCurrentRulesLayoutIsReadWithMirrorsAndShifts) {
    Rules(kNumberedLayouts);
    struct Row {
        u32 k;
        float x, y;
    };
    // The time trial lists its ranks in groups of three (position, name, time), each rank 0.5
    // lower than the one before. Entry 6 is the second rank's name, 40 - 0.5 = 39.5, and entry 13
    // the fourth rank's time, 50 - 1.5 = 48.5. In the capture layout entry 9 is member 7: 70 with
    // teams, 69.5 without. Entry 13 is member 9: 90 with teams, 90.5 without.
    const struct {
        GameRules rules;
        Kind kind;
        std::vector<Row> rows;
    } cases[] = {
        {GameRules::FreeForAll, ResultsLayouts::kRace, {{0, 1, 10}, {3, -3, 30}, {13, -8, 80}, {17, 12, 120}, {19, 14, 140}}},
        {GameRules::TimeTrial, ResultsLayouts::kTimeTrial,
         {{2, 3, 30}, {6, 4, 39.5f}, {13, 5, 48.5f}, {15, -6, 60}, {23, 13, 130}}},
        // Without teams the battled sector moves down and the sector rows up.
        {GameRules::AllSectorsCaptured, ResultsLayouts::kCapture,
         {{9, 7, 69.5f}, {10, -7, 69.5f}, {11, 8, 80}, {13, -9, 90.5f}, {19, -12, 120.5f}, {25, 18, 180}}},
        {GameRules::TeamSectorsCaptured, ResultsLayouts::kCapture, {{9, 7, 70}, {10, -7, 70}, {13, -9, 90}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.rules));
        // A fresh table for each case, so positions read for an earlier rule set cannot pass for
        // the untouched defaults of the other layouts checked below.
        PublishedTable<ResultsLayouts> layouts(ResultsLayouts::kDefaults);
        ExpectAssertions none;
        // Given both the Lua state and the rules table, the constructor reads the scripts itself;
        // no separate load comes before the first checks.
        ResultsMenuV view(state.get(), &m_rules, s32(c.rules), &layouts);
        EXPECT_EQ(none.Count(), 0);
        const ResultsLayouts& table = view.Layouts();
        for (const Row& row : c.rows) {
            EXPECT_EQ(EntryOf(table, c.kind, row.k).position.x, row.x) << row.k;
            EXPECT_FLOAT_EQ(EntryOf(table, c.kind, row.k).position.y, row.y) << row.k;
        }
        // Sizes and flags are not the scripts'; the other layouts keep theirs.
        for (Kind kind : {ResultsLayouts::kRace, ResultsLayouts::kTimeTrial, ResultsLayouts::kCapture}) {
            // Both views come from the same kind and are walked by one index, so an entry is
            // compared with its own default. Position is left out for the current kind, as the
            // script has just replaced it.
            const ArrayView<const ResultsLayoutEntry> got = table.Entries(kind);
            const ArrayView<const ResultsLayoutEntry> defaults = ResultsLayouts::kDefaults.Entries(kind);
            for (u32 k = 0; k < got.Size(); ++k) {
                EXPECT_EQ(got[k].scaleX, defaults[k].scaleX);
                EXPECT_EQ(got[k].scaleY, defaults[k].scaleY);
                EXPECT_EQ(got[k].prompt, defaults[k].prompt);
                EXPECT_EQ(got[k].awaitPrompt, defaults[k].awaitPrompt);
                if (kind != c.kind) {
                    EXPECT_EQ(got[k].position.y, defaults[k].position.y);
                }
            }
        }
        // The scripts are read every frame: the same layouts publish no
        // further copy.
        view.LoadLuaData(*state, m_rules);
        // Compares addresses, not contents: a newly published copy would be another object even
        // with equal values.
        EXPECT_EQ(&view.Layouts(), &table);
    }
}

// Samples the table before a script has touched it. Every sampled entry sits at x 0 and z 8 and
// differs in height, scale and the two prompt flags, so a changed default shows up here and not as
// a puzzling failure in the placement tests.
TEST_F(ResultsMenuLayouts, TheDefaultsBeforeAnyScript) {
    const struct {
        Kind kind;
        u32 k;
        float y, scaleX, scaleY;
        bool awaitPrompt, prompt;
    } rows[] = {
        {ResultsLayouts::kRace, 0, 2, 2, 0.24f, false, false},     {ResultsLayouts::kRace, 9, -0.5f, 1, 0.12f, false, false},
        {ResultsLayouts::kRace, 15, -1, 1, 0.1f, true, true},      {ResultsLayouts::kRace, 17, -1, 1, 0.12f, false, true},
        {ResultsLayouts::kTimeTrial, 13, 1, 1, 0.12f, false, false}, {ResultsLayouts::kTimeTrial, 22, -1, 1, 0.1f, false, true},
        {ResultsLayouts::kCapture, 10, 0.5f, 1, 0.12f, false, false}, {ResultsLayouts::kCapture, 19, 1, 1, 0.12f, false, false},
        {ResultsLayouts::kCapture, 21, -1, 1, 0.1f, true, true},
    };
    for (const auto& r : rows) {
        const ResultsLayoutEntry& e = EntryOf(ResultsLayouts::kDefaults, r.kind, r.k);
        SCOPED_TRACE(testing::Message() << int(r.kind) << " " << r.k);
        EXPECT_EQ(e.position.x, 0.0f);
        EXPECT_EQ(e.position.y, r.y);
        EXPECT_EQ(e.position.z, 8.0f);
        EXPECT_EQ(e.scaleX, r.scaleX);
        EXPECT_EQ(e.scaleY, r.scaleY);
        EXPECT_EQ(e.awaitPrompt, r.awaitPrompt);
        EXPECT_EQ(e.prompt, r.prompt);
    }
}

// A script error and an absent function end alike: positions of the layout in use become zero,
// while its sizes and the other layouts stay. Winner lines start at y 2, so a 0 there can only
// come from the failed read.
TEST_F(ResultsMenuLayouts, AFailedOrMissingFunctionZeroesTheCurrentLayoutOnly) {
    Rules(R"(
Rules = {}
function Rules.ResultsData() error('broken layout') end
)");
    {
        // Without a state and a table the constructor has nothing to read, which leaves the
        // failing read to the explicit LoadLuaData call inside the log capture.
        ResultsMenuV view(nullptr, nullptr, s32(GameRules::FreeForAll), &m_layouts);
        ExpectAssertions failed;
        LogCapture log;
        view.LoadLuaData(*state, m_rules);
        EXPECT_TRUE(log.Has("broken layout"));
        EXPECT_EQ(view.Layouts().layout[0].position.y, 0.0f);
        EXPECT_EQ(view.Layouts().layout[0].scaleX, 2.0f);
        EXPECT_EQ(view.Layouts().layoutCapture[0].position.y, 2.0f);
    }
    {
        ResultsMenuV view(nullptr, nullptr, s32(GameRules::TeamSectorsCaptured), &m_layouts);
        ExpectAssertions missing;  // no "ResultsDataCapture"
        view.LoadLuaData(*state, m_rules);
        EXPECT_EQ(view.Layouts().layoutCapture[25].position.y, 0.0f);
        // Both blocks share m_layouts, and the first has already zeroed the race layout. The time
        // trial layout is the one neither block reads, so it is the one that must still hold its
        // default.
        EXPECT_EQ(view.Layouts().layoutTimeTrial[0].position.y, 2.0f);
    }
}

// The script takes x from Rules.x when the function is called. Changing that global between the
// two reads therefore shows whether LoadLuaData calls the function again or keeps the first
// result.
TEST_F(ResultsMenuLayouts, TheMenuReadsAtConstructionAndOnRequest) {
    Rules(R"(
Rules = { x = 1 }
function Rules.ResultsDataTimeTrial()
  local d = GcNew.ResultsDataTimeTrial()
  SetMembers.ResultsDataTimeTrial(d, { resultsWinner = { Rules.x, 0 } })
  return d
end
)");
    const TaskSection none;
    ResultsMenu menu(none, none, none, state.get(), nullptr, &m_rules, GameRules::TimeTrial, &m_layouts);
    EXPECT_EQ(menu.m_view.Layouts().layoutTimeTrial[0].position.x, 1.0f);
    Run("Rules.x = 2");
    menu.LoadLuaData();
    EXPECT_EQ(menu.m_view.Layouts().layoutTimeTrial[0].position.x, 2.0f);
}

// ---- Which lines show ----------------------------------------------------------

TEST(ResultsMenuVisibility, StatisticsThenTheContinuePromptThenBothPrompts) {
    ResultsMenuVisual waiting, awaiting, confirmed;
    awaiting.awaitingConfirm = true;
    confirmed.confirmed = true;
    const auto shown = [](Kind kind, const ResultsMenuVisual& record) {
        std::string out;
        for (const ResultsLayoutEntry& e : ResultsLayouts::kDefaults.Entries(kind))
            out += ResultsMenuV::EntryShown(e, record) ? 'x' : '.';
        return out;
    };
    EXPECT_EQ(shown(ResultsLayouts::kRace, waiting), "xxxxxxxxxxxxxx......");
    EXPECT_EQ(shown(ResultsLayouts::kRace, awaiting), "xxxxxxxxxxxxxxxxx...");
    EXPECT_EQ(shown(ResultsLayouts::kRace, confirmed), "..............xxxxxx");
    EXPECT_EQ(shown(ResultsLayouts::kTimeTrial, awaiting), "xxxxxxxxxxxxxxxxxxxxx...");
    EXPECT_EQ(shown(ResultsLayouts::kCapture, confirmed), "....................xxxxxx");
}

// Time trial and the two sector rules have layouts of their own; the other rules listed, the main
// menu among them, get the race layout.
TEST(ResultsMenuVisibility, TheRulesPickTheLayout) {
    const struct {
        GameRules rules;
        Kind kind;
    } cases[] = {{GameRules::TimeTrial, ResultsLayouts::kTimeTrial},
                 {GameRules::AllSectorsCaptured, ResultsLayouts::kCapture},
                 {GameRules::TeamSectorsCaptured, ResultsLayouts::kCapture},
                 {GameRules::TeamRace, ResultsLayouts::kRace},
                 {GameRules::FreeForAll, ResultsLayouts::kRace},
                 {GameRules::MainMenu, ResultsLayouts::kRace}};
    for (const auto& c : cases) EXPECT_EQ(ResultsLayouts::KindOf(s32(c.rules)), c.kind) << int(c.rules);
}

// ---- Placement -----------------------------------------------------------------

class ResultsMenuScene : public TrackNodeModelsRig {
protected:
    // The model must be described before it can be loaded, and InitializeGraphics fills the list
    // before AddGroup makes the group that the updates work on. An ASSERT returns from this helper
    // alone, which is why the tests check HasFatalFailure right after calling it.
    void Build(const std::vector<Child>& children) {
        Describe("menu.mdl", children);
        m_view.m_model = LoadOne("menu.mdl");
        ASSERT_NE(m_view.m_model, nullptr);
        gx::ModelList list(Scene().AllocLayer(), ResultsMenuV::kNumQuads);
        m_view.InitializeGraphics(*m_device, list);
        m_group = AddGroup(list, 0, true);
        ASSERT_NE(m_group, nullptr);
    }
    // The view gives up its graphics while the rig's device is still there; the base TearDown
    // comes last. The device is tested because TearDown also runs after a SetUp that failed.
    void TearDown() override {
        if (m_device) m_view.DisposeGraphics(*m_device);
        TrackNodeModelsRig::TearDown();
    }
    void Update(const ResultsMenuVisual* record) {
        m_view.UpdateScene(*m_device->GetImmediateContext(), record, m_camera, m_group);
    }
    // Counts the quads whose text or graphics node is visible. A node id of 0 means the model has
    // no such node, so it is skipped before it could be looked up in the group.
    u32 Shown(bool text) const {
        u32 n = 0;
        for (const ResultsMenuV::RmlModel& quad : m_view.m_rmlModel) {
            const s32 node = text ? quad.textNodeId : quad.graphicsNodeId;
            if (node && NodeShown(*m_group, gx::NodeId(u32(node)))) ++n;
        }
        return n;
    }

    PublishedTable<ResultsLayouts> m_layouts{ResultsLayouts::kDefaults};
    ResultsMenuV m_view{nullptr, nullptr, s32(GameRules::FreeForAll), &m_layouts};
    gx::ModelGroup* m_group = nullptr;
    CameraData m_camera;
};

TEST_F(ResultsMenuScene, TheShownLinesStandBeforeTheCameraInItsViewOnly) {
    // The names are spelled in different cases, and the text and graphics nodes must both be
    // found. The third child gives the full-screen check below a node to look at.
    Build({{"menu_ingame_main_text", {}}, {"MENU_INGAME_MAIN_GRAPHICS", {}}, {"menu_ingame_full_screen", {}}});
    ASSERT_FALSE(HasFatalFailure());
    const gx::TextureInfo texture = m_device->GetTextureInfo(m_view.m_texture.Get());
    EXPECT_STREQ(texture.name, "ResultsMenuRML");
    EXPECT_EQ(texture.width, 1024u);
    EXPECT_EQ(texture.height, 2048u);
    for (u32 i = 0; i < ResultsMenuV::kNumQuads; ++i) {
        EXPECT_NE(m_view.m_rmlModel[i].textNodeId, 0);
        EXPECT_NE(m_view.m_rmlModel[i].graphicsNodeId, 0);
        EXPECT_EQ(m_view.m_rmlModel[i].index, s32(i));
        EXPECT_FALSE(NodeShown(*m_group, ChildOf(*m_group, i, 2)));  // the full-screen node, hidden for good
    }

    m_camera.aspect = 16.0f / 9.0f;
    m_camera.fovY = 3.14159265f / 2.0f;
    m_camera.viewMask = 1u << 2;
    // The shift of 100 along x makes the camera's own transform visible in the result: a quad
    // placed in world space without it would end up at x 0.
    m_camera.world = Mat4Translation(TVec3<float>{100.0f, 0.0f, 0.0f});
    ResultsMenuVisual record;
    record.rules = s32(GameRules::FreeForAll);
    Update(&record);
    // The lines show on the text nodes' strip quads, drawn in the interface's
    // pass; the graphics nodes' quads, drawn in the scene's, stay hidden.
    EXPECT_EQ(Shown(true), 14u);
    EXPECT_EQ(Shown(false), 0u);
    // 16:9 at 90 degrees: the width term wins over 5.557016.
    EXPECT_NEAR(ResultsMenuV::MenuDepth(m_camera.aspect, m_camera.fovY), 5.601118f, 1e-4f);
    // The graphics node is hidden but still gets a transform, so the placement can be read from
    // it. x is 100 + 0 and y the default 2. z is the menu depth and not the 8 stored in the entry.
    const gx::NodeId winner(u32(m_view.m_rmlModel[0].graphicsNodeId));
    const Mat4 world = m_group->GetNodeWorld(winner);
    EXPECT_NEAR(world[3].x, 100.0f, 1e-4f);
    EXPECT_NEAR(world[3].y, 2.0f, 1e-4f);
    EXPECT_NEAR(world[3].z, 5.601118f, 1e-4f);
    EXPECT_NEAR(world[0].x, -2.0f, 1e-5f);  // the camera's x axis is the screen's left
    EXPECT_NEAR(world[1].y, 0.24f, 1e-5f);
    EXPECT_NEAR(world[2].z, 2.0f, 1e-5f);
    const gx::NodeId winnerText(u32(m_view.m_rmlModel[0].textNodeId));
    // The node's visibility is a mask of views and must equal the camera's bit 2, that is 4. A
    // mere test for non-zero would also pass if the menu showed in other views.
    EXPECT_EQ(m_group->m_nodeVisible[gx::ModelIndex(winnerText)][gx::NodeIndex(winnerText)], u8(1u << 2));

    // The time trial's own layout once the record says so; none without one.
    record.rules = s32(GameRules::TimeTrial);
    // The view was built for FreeForAll, so the 6 lines expected here, the two prompts of three,
    // depend on the confirmed flag as well as on the rules in the record.
    record.confirmed = true;
    Update(&record);
    EXPECT_EQ(Shown(true), 6u);
    Update(nullptr);
    EXPECT_EQ(Shown(true), 0u);
}

// Missing nodes are an accepted case: the ids stay 0 and the update passes over them without an
// assertion.
TEST_F(ResultsMenuScene, AModelWithoutTheNodesPlacesNothing) {
    Build({{"something_else", {}}});
    ASSERT_FALSE(HasFatalFailure());
    ResultsMenuVisual record;
    ExpectAssertions none;
    Update(&record);
    EXPECT_EQ(none.Count(), 0);
    for (const ResultsMenuV::RmlModel& quad : m_view.m_rmlModel) EXPECT_EQ(quad.graphicsNodeId, 0);
}

// ---- Texts ---------------------------------------------------------------------

// A document with every element of a layout (the prompt's id twice, as the
// layouts name it) and a body to switch.
std::string ResultsDocument(ArrayView<const char* const> ids) {
    std::string out = "<rml><body id=\"body\">";
    for (const char* id : ids) out += std::string("<div id=\"") + id + "\" style=\"display: block; height: 32px;\"></div>";
    return out + "</body></rml>";
}

class ResultsMenuTexts : public MarkupFixture {
protected:
    // The three documents have to be in the file table before InitializeMarkup opens them. The
    // input then points at the fixture's own arrays, so a test changes those arrays directly and
    // the next Render sees the new values.
    void SetUp() override {
        MarkupFixture::SetUp();
        if (HasFatalFailure()) return;
        m_files.files["resultsmenu.rml"] = ResultsDocument(ResultsMenuV::ElementIds(ResultsLayouts::kRace));
        m_files.files["resultsmenutimetrial.rml"] =
            ResultsDocument(ResultsMenuV::ElementIds(ResultsLayouts::kTimeTrial));
        m_files.files["resultsmenucapture.rml"] = ResultsDocument(ResultsMenuV::ElementIds(ResultsLayouts::kCapture));
        m_view.InitializeMarkup(m_scope);
        for (const Owner<MarkupDocument>& d : m_view.m_documents) ASSERT_TRUE(d);
        m_players.names = ArrayView<PlayerVisual::Name>(m_names, 4);
        m_in.players = &m_players;
        m_in.checkpoints = ArrayView<const CheckpointData>(m_checkpoints, 4);
        m_in.sectors = ArrayView<const SectorUpgradeData>(m_sectors, 4);
        m_in.teamNames = ArrayView<const char* const>(kTeams, 2);
        m_in.record = &m_record;
        // Vehicle ids count from 1 here: id 1 means the records at index 0, and the race test's id
        // 2 those at index 1.
        m_record.vehicleId = 1;
    }
    // The view lets go of its documents before the base fixture takes down what they were loaded
    // with.
    void TearDown() override {
        m_view.DisposeMarkup();
        MarkupFixture::TearDown();
    }
    // What the shown document's element was last given.
    std::string Text(u32 document, const char* id) {
        // The cache holds texts for one document at a time. Asking for another document than the
        // last one rendered would read the wrong texts, so that is reported as a failure.
        EXPECT_EQ(m_view.m_cache.m_document, m_view.m_documents[document].Get());
        auto it = m_view.m_cache.m_texts.find(rde::string(id));
        return it == m_view.m_cache.m_texts.end() ? "<none>" : it->second.c_str();
    }
    // The view marks a best value or a first place through the element's focus pseudo-class. A
    // missing element counts as not focused, so an expected false does not prove that the element
    // exists.
    bool Focused(u32 document, const char* id) {
        MarkupElement* e = MarkupDocument::GetElementById(m_view.m_documents[document].Get(), id);
        return e && e->IsPseudoClassSet("focus");
    }
    bool Visible(u32 document, const char* id) {
        MarkupElement* e = MarkupDocument::GetElementById(m_view.m_documents[document].Get(), id);
        return e && e->IsVisible();
    }
    void Render() { m_view.RenderUi(m_in); }

    static constexpr const char* kTeams[2] = {"Red", "Blue"};
    PublishedTable<ResultsLayouts> m_layouts{ResultsLayouts::kDefaults};
    ResultsMenuV m_view{nullptr, nullptr, 0, &m_layouts};
    PlayerVisual::Name m_names[4];
    PlayerVisual m_players;
    CheckpointData m_checkpoints[4];
    SectorUpgradeData m_sectors[4];
    ResultsMenuVisual m_record;
    ResultsMenuUiInput m_in;
};

// The rules decide whether the winner line names a player or a team. Player names are cut at ten
// characters: the eleven of "Abcdefghijk" lose the k. Teams index the two names from 0, so 1 is
// Blue, while 2 and -1 lie outside and give the question marks. Position 0 reads as N/A.
TEST_F(ResultsMenuTexts, WinnerNamesPositionsAndTheBodyShown) {
    const struct {
        GameRules rules;
        const char* winnerName;
        s32 team;
        s32 position;
        const char* winner;
        const char* positionText;
    } cases[] = {
        {GameRules::FreeForAll, "Abcdefghij", 0, 1, "Abcdefghij Wins!", "1st"},
        {GameRules::FreeForAll, "Abcdefghijk", 0, 11, "Abcdefghij Wins!", "11st"},
        {GameRules::FreeForAll, "Zed", 0, 0, "Zed Wins!", "N/A"},
        {GameRules::TeamRace, "Zed", 1, 22, "Blue Team Wins!", "22nd"},
        {GameRules::TeamRace, "Zed", 2, 13, "???? Team Wins!", "13rd"},
        {GameRules::TeamRace, "Zed", -1, 4, "???? Team Wins!", "4th"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.winner);
        m_record.rules = s32(c.rules);
        snprintf(m_record.winnerName, sizeof(m_record.winnerName), "%s", c.winnerName);
        m_record.winningTeam = c.team;
        m_record.position = c.position;
        Render();
        EXPECT_EQ(Text(ResultsMenuV::kRaceDocument, "winner"), c.winner);
        EXPECT_EQ(Text(ResultsMenuV::kRaceDocument, "position_stat"), c.positionText);
        EXPECT_EQ(Focused(ResultsMenuV::kRaceDocument, "position_stat"), c.position == 1);
    }
    // Split screen: the own name, cut at ten.
    m_names[2].name = "Player number two";
    m_record.playerIndex = 2;
    // Checked before the flag is set: the earlier renders all ran without split screen and must
    // have left the own name hidden.
    EXPECT_FALSE(Visible(ResultsMenuV::kRaceDocument, "vehicle_idx"));
    m_record.splitScreen = true;
    Render();
    EXPECT_TRUE(Visible(ResultsMenuV::kRaceDocument, "vehicle_idx"));
    EXPECT_EQ(Text(ResultsMenuV::kRaceDocument, "vehicle_idx"), "Player num");

    // Another layout shows its document's body alone.
    m_record.rules = s32(GameRules::TimeTrial);
    Render();
    EXPECT_TRUE(Visible(ResultsMenuV::kTimeTrialDocument, "body"));
    EXPECT_FALSE(Visible(ResultsMenuV::kRaceDocument, "body"));
    EXPECT_FALSE(Visible(ResultsMenuV::kCaptureDocument, "body"));
}

// Each value is set against the other vehicles' records. A highest top speed, air time or time in
// the lead takes the focus, and a tie is enough: 12.5 in the lead equals vehicle 4's 12.5 and is
// still focused, while an air time of 1.5 loses to 2.0.
TEST_F(ResultsMenuTexts, RaceStatisticsAgainstTheOthers) {
    m_record.rules = s32(GameRules::FreeForAll);
    m_record.vehicleId = 2;  // the own one is vehicle 1
    CheckpointData& own = m_checkpoints[1];
    own.bestLap = 2;
    own.bestLapTime = 65.25f;
    own.raceTime = 200.5;
    own.topSpeed = 310.5f;
    own.airTime = 1.5f;
    own.timeInLead = 12.5f;
    m_checkpoints[0].topSpeed = 300.0f;
    m_checkpoints[2].airTime = 2.0f;
    m_checkpoints[3].timeInLead = 12.5f;
    // Nobody else set a lap or finished.
    Render();
    EXPECT_EQ(Text(0, "best_lap_stat"), "1'05.25");
    EXPECT_TRUE(Focused(0, "best_lap_stat"));
    EXPECT_EQ(Text(0, "race_time_stat"), "3'20.50");
    EXPECT_EQ(Text(0, "top_speed_stat"), "310.50 KMH");
    EXPECT_TRUE(Focused(0, "top_speed_stat"));
    EXPECT_EQ(Text(0, "air_time_stat"), "1.50 <span class=\"stat_grey\">secs</span>");
    EXPECT_FALSE(Focused(0, "air_time_stat"));
    EXPECT_EQ(Text(0, "time_lead_stat"), "0'12.50");
    EXPECT_TRUE(Focused(0, "time_lead_stat"));

    // A faster other lap (and a slower one), a slower other race time.
    m_checkpoints[0].bestLap = 1;
    m_checkpoints[0].bestLapTime = 64.0f;
    m_checkpoints[3].bestLap = 0;
    m_checkpoints[3].bestLapTime = 70.0f;
    m_checkpoints[2].raceTime = 210.0;
    Render();
    EXPECT_EQ(Text(0, "best_lap_stat"), "1'05.25 <span class=\"stat_red\">(+1.25)</span>");
    EXPECT_FALSE(Focused(0, "best_lap_stat"));
    EXPECT_EQ(Text(0, "race_time_stat"), "3'20.50 <span class=\"stat_green\">(-9.50)</span>");
    EXPECT_TRUE(Focused(0, "race_time_stat"));

    // A best lap index of -1 and no race time; a time too large to split.
    own.bestLap = -1;
    own.raceTime = 0.0;
    own.timeInLead = INFINITY;
    Render();
    EXPECT_EQ(Text(0, "best_lap_stat"), "N/A");
    EXPECT_EQ(Text(0, "race_time_stat"), "N/A");
    EXPECT_EQ(Text(0, "time_lead_stat"), "N/A");
}

// Rows follow racePosition and not the order of the array: the record at index 1 fills row 3. The
// record at index 3 was given no position, so the whole fourth row is hidden.
TEST_F(ResultsMenuTexts, TimeTrialRanksWithGapsAndHiddenRows) {
    m_record.rules = s32(GameRules::TimeTrial);
    VehicleData vehicles[4];
    vehicles[0].team = 1;
    vehicles[2].team = -3;
    m_in.vehicles = ArrayView<const VehicleData>(vehicles, 4);
    // Colour parts are scaled to 255 and cut, not rounded: 0.5 gives 127.5 and is written as 127.
    // Team 1 of vehicle 0 picks the second colour, blue.
    const TVec4<float> colours[2] = {{1.0f, 0.5f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}};
    m_in.teamColours = ArrayView<const TVec4<float>>(colours, 2);
    m_names[0].name = "Alice";
    m_names[2].name = "Bartholomew";
    m_checkpoints[0].racePosition = 1;
    m_checkpoints[0].bestLapTime = 61.5f;
    m_checkpoints[2].racePosition = 2;
    m_checkpoints[2].bestLapTime = 185.25f;
    m_checkpoints[1].racePosition = 3;
    m_checkpoints[1].bestLapTime = 62.0f;
    Render();
    const u32 d = ResultsMenuV::kTimeTrialDocument;
    EXPECT_EQ(Text(d, "position_1"), "<span style=\"color:rgb(0, 0, 255);\">1</span>");
    EXPECT_EQ(Text(d, "time_1"), "<span style=\"color:rgb(0, 0, 255);\">1'01:50</span>");
    // A negative team takes the first colour.
    EXPECT_EQ(Text(d, "name_2"), "<span style=\"color:rgb(255, 127, 0);\">Bartholome</span>");
    // Gaps run from the leader's 61.5: 185.25 - 61.5 = 123.75, written +2'03:75. Below a minute
    // the minutes are left empty, so 62 - 61.5 = 0.5 reads +'00:50.
    EXPECT_EQ(Text(d, "time_2"), "<span style=\"color:rgb(255, 127, 0);\">3'05:25 +2'03:75</span>");
    EXPECT_EQ(Text(d, "time_3"), "<span style=\"color:rgb(255, 127, 0);\">1'02:00 +'00:50</span>");
    EXPECT_FALSE(Visible(d, "position_4"));
    EXPECT_FALSE(Visible(d, "name_4"));
    EXPECT_FALSE(Visible(d, "time_4"));
    EXPECT_TRUE(Visible(d, "time_3"));

    // A leader without a time: the others' gaps are their whole times.
    m_checkpoints[0].bestLapTime = 0.0f;
    Render();
    EXPECT_EQ(Text(d, "time_1"), "<span style=\"color:rgb(0, 0, 255);\">-'--:--</span>");
    EXPECT_EQ(Text(d, "time_3"), "<span style=\"color:rgb(255, 127, 0);\">1'02:00 +1'02:00</span>");
}

// Without teams the own place comes from ownership time: 75 against 80 and 90 is third. Sector
// numbers are stored from 0 and shown from 1. A sector's steals are its owners less one, so a
// single owner means no steal and hides the line.
TEST_F(ResultsMenuTexts, CaptureStandingsLapsStealsAndSectorTimes) {
    m_record.rules = s32(GameRules::AllSectorsCaptured);
    VehicleData vehicles[4];
    for (u32 i = 0; i < 4; ++i) vehicles[i].team = s32(i);
    m_in.vehicles = ArrayView<const VehicleData>(vehicles, 4);
    m_sectors[0].sectorOwnershipTime = 75.0;
    m_sectors[1].sectorOwnershipTime = 80.0;
    m_sectors[2].sectorOwnershipTime = 90.0;
    m_checkpoints[0].raceTime = 125.0;
    // The lap count shown beside the own race time comes from the furthest vehicle, here another
    // driver's: lap 2 means one completed lap, and lap 4 further down means three.
    m_checkpoints[2].lap = 2;
    m_sectors[0].captureData.mostBattledSector = 2;
    CheckpointData& own = m_checkpoints[0];
    own.bestSectorTimes[0] = 20.5f;
    own.bestSectorTimes[1] = 30.0f;
    own.bestSectorTimes[3] = 15.0f;
    // The own times are compared sector by sector: 20.5 - 21 = -0.50 in green, 30 - 29 = +1.00 in
    // red. Sector 3 has a reference but no own time and reads N/A. Sector 4 has a reference of -1,
    // which counts as none, so its time stands without a gap.
    float* r = m_sectors[0].captureData.nextBestSectorTimes;
    r[0] = 21.0f;
    r[1] = 29.0f;
    r[2] = 10.0f;
    r[3] = -1.0f;

    const u32 d = ResultsMenuV::kCaptureDocument;
    const struct {
        s32 owners;
        bool shown;
        const char* text;
    } steals[] = {{1, false, ""}, {2, true, "Sector 3 (1 steal)"}, {5, true, "Sector 3 (4 steals)"}};
    for (const auto& s : steals) {
        SCOPED_TRACE(s.owners);
        m_sectors[0].captureData.mostSectorOwners = s.owners;
        Render();
        EXPECT_EQ(Visible(d, "battled_sector_stat"), s.shown);
        EXPECT_EQ(Visible(d, "battled_sector_label"), s.shown);
        if (s.shown) {
            EXPECT_EQ(Text(d, "battled_sector_stat"), s.text);
        }
    }
    EXPECT_FALSE(Visible(d, "team_stats"));
    EXPECT_EQ(Text(d, "position_stat"), "3rd");
    EXPECT_EQ(Text(d, "race_time_stat"), "2'05 (1 lap)");
    EXPECT_EQ(Text(d, "ownership_time_stat"), "1'15");
    EXPECT_EQ(Text(d, "sector1_label"), "Sector 1: ");
    EXPECT_EQ(Text(d, "sector1_stat"), "20.50 <span class=\"stat_green\">(-0.50)</span>");
    EXPECT_EQ(Text(d, "sector2_stat"), "30.00 <span class=\"stat_red\">(+1.00)</span>");
    EXPECT_EQ(Text(d, "sector3_stat"), "N/A");
    EXPECT_EQ(Text(d, "sector4_stat"), "15.00");

    // One reference of a minute or more: every row in the long form.
    r[2] = 60.0f;
    m_checkpoints[3].lap = 4;
    // The ownership times are unchanged and would still give third place; the winner flag
    // overrides them.
    m_record.isWinner = true;
    Render();
    EXPECT_EQ(Text(d, "sector1_stat"), "0'20.50 <span class=\"stat_green\">(-0.50)</span>");
    EXPECT_EQ(Text(d, "sector4_stat"), "0'15.00");
    EXPECT_EQ(Text(d, "race_time_stat"), "2'05 (3 laps)");
    EXPECT_EQ(Text(d, "position_stat"), "1st");
    EXPECT_TRUE(Focused(d, "position_stat"));

    // Team mode: the own team against the others' summed times.
    m_record.rules = s32(GameRules::TeamSectorsCaptured);
    m_record.winningTeam = 1;
    // Vehicle 2 joins the own team 0, so the ownership line shows the sum 75 + 90 = 165 seconds,
    // or 2'45. The winner line follows winningTeam instead and names team 1.
    vehicles[2].team = 0;
    Render();
    EXPECT_TRUE(Visible(d, "team_stats"));
    EXPECT_EQ(Text(d, "winner"), "Blue Team Wins!");
    EXPECT_EQ(Text(d, "ownership_time_stat"), "2'45");
    EXPECT_EQ(Text(d, "position_stat"), "1st");
}

// The pass counter tells work done from work skipped. The first frame costs one pass, an identical
// one none, and a single changed field exactly one more. A null record is a valid input and leaves
// the counter alone.
TEST_F(ResultsMenuTexts, AnUnchangedFrameIsNeitherMeasuredNorDrawn) {
    m_record.rules = s32(GameRules::FreeForAll);
    snprintf(m_record.winnerName, sizeof(m_record.winnerName), "%s", "Zed");
    Render();
    const u32 first = m_view.m_markupPasses;
    EXPECT_EQ(first, 1u);
    Render();
    EXPECT_EQ(m_view.m_markupPasses, first);
    m_record.position = 3;
    Render();
    EXPECT_EQ(m_view.m_markupPasses, first + 1);
    // No record: nothing at all.
    m_in.record = nullptr;
    Render();
    EXPECT_EQ(m_view.m_markupPasses, first + 1);
}

}  // namespace
}  // namespace tavik::test
