// The hub's time boards over the platform stand-in and a real document:
// lookup, request and reply into rows, failed replies, replies after the hub
// is gone, the name cuts and their escaping, the time texts, the seasons,
// columns without tracks and competition results.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/ui/markup_fixture.h"
#include "menu/hub_script_calls.h"
#include "lua/lua_support.h"
#include "menu/hub_best_times.h"
#include "menu/hub_home.h"
#include "menu/hub_leaderboard.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "support/tarvel_standin.h"
#include "tavik/ui/markup_draw_list.h"
#include "thread/support.h"
#include "ui/race_time.h"

namespace tavik::test {
namespace {

TEST(RaceTime, Texts) {
    const struct {
        float seconds;
        const char* text;
    } cases[] = {
        {62570 * 0.001f, "1'02:57"},
        {83010 * 0.001f, "1'23:01"},
        {75.256f, "1'15:25"},
        {59.999f, "0'59:99"},
        {60.0f, "1'00:00"},
        {0.0f, "0'00:00"},
        {-3.0f, "0'00:00"},
        {std::numeric_limits<float>::quiet_NaN(), "-'--:--"},
        {std::numeric_limits<float>::infinity(), "-'--:--"},
        {1e20f, "-'--:--"},
    };
    // Hundredths are cut, not rounded: 75.256 shows 25, and 59.999 stays at 0'59:99 instead of
    // carrying into the next minute. The scores 62570 and 83010 are scaled by 0.001f, which is not
    // exact, yet must still give 57 and 01. Negative times show as zero, while non-finite and huge
    // ones show dashes.
    for (const auto& c : cases) {
        char text[32];
        FormatRaceTime(text, sizeof(text), c.seconds);
        EXPECT_STREQ(text, c.text) << c.seconds;
    }
}

// trackNames is a global so that a test can replace the list after the script has loaded. Each
// track has a name, a title and a scene that differ, which lets the tests tell which of them a
// board uses for lookup, heading or competition.
const char kScript[] = R"(
function TryGetGlobal(name) return _G[name] end
HubMenu = {}
trackNames = {}
function HubMenu.GetBestTimesTrackNames(client) return trackNames end
function HubMenu.GetBestTimesData() return 5, 25 end
function HubMenu.GetLeaderboardData() return 10, 30 end
local function Track(title, scene)
  return { TrackInfo = function() return title, 'b', 'c' end, Scene = function() return scene end }
end
ring = Track('Ring', 'ring_scene')
coast = Track('Coast', 'coast_scene')
for i = 3, 6 do _G['t' .. i] = Track('T' .. i, 's' .. i) end
)";

// The rows of a board column as the document shows them.
struct Row {
    std::string rank, player, separator, time;
};

std::string BoardDocument(const char* prefix, int columns, bool headings) {
    std::string rml = "<rml><body>";
    // The page with headings has one per column and no title; the other has a single title
    // instead.
    if (!headings) rml += "<div id=\"title\"></div>";
    for (int j = 1; j <= columns; ++j) {
        const std::string c = prefix + std::to_string(j);
        if (headings) rml += "<div id=\"" + c + "_heading\"></div>";
        // Only row 1 is written here. Further rows are added when a board renders, and the tests
        // rely on row 2 being absent before that.
        rml += "<div id=\"" + c + "_row1\" style=\"top: 40px;\">";
        // Gives ids such as track1_player1, the pattern that RowOf rebuilds.
        for (const char* part : {"rank", "player", "separator", "time"})
            rml += std::string("<span class=\"") + part + "\" id=\"" + c + "_" + part + "1\"></span>";
        rml += "</div>";
    }
    return rml + "</body></rml>";
}

class HubTimeBoards : public MarkupFixture {
protected:
    void SetUp() override {
        MarkupFixture::SetUp();
        if (HasFatalFailure()) return;
        m_files.files["besttimes.rml"] = BoardDocument("track", 4, true);
        m_files.files["leaderboard.rml"] = BoardDocument("column", 1, false);
        m_lua = std::make_unique<LuaState>(nullptr, &m_handler);
        RegisterGameLuaTypes(m_lua->L);
        ASSERT_TRUE(LuaDoString(*m_lua, kScript, "boards"));
        // The table exists only after the script has run, so the reference is taken last.
        TryGetGlobal(m_hub, m_lua->L, LuaGlobalKey("HubMenu", true));
        m_tarvel.m_client = m_standin.Api().Initialize_Steam(0, kSteamApplicationId, 4, "tick");
        ASSERT_NE(m_tarvel.m_client, nullptr);
    }
    void TearDown() override {
        Poll();  // requests still in flight give their records back
        // The pages give up their documents while the markup library is still running, which the
        // base TearDown ends. The table reference is released while its Lua state is alive, and
        // the state itself goes last because the pages were given a pointer to it.
        for (HubHome* page : m_pages) page->DisposeMarkup();
        if (!m_hub.Empty()) m_hub.Release(m_lua->L);
        MarkupFixture::TearDown();
        m_lua.reset();
    }
    void Tracks(const char* list) { Run((std::string("trackNames = ") + list).c_str()); }
    // A failed ASSERT leaves only this helper, so the calling test carries on after a script
    // error, already marked as failed.
    void Run(const char* source) { ASSERT_TRUE(LuaDoString(*m_lua, source, "test")) << source; }
    // Replies are delivered only during this call, so a test decides exactly when a request
    // completes.
    void Poll() { m_standin.Api().Poll(m_tarvel.m_client); }
    TarvelStandinControl& Control() { return m_standin.Control(); }
    // A panel page of one item whose markup callback is the board's.
    template <class Board>
    HubHome& Page(Board& board, const char* document) {
        const rde::string names[1] = {document};
        // The callback carries the board's address, so the board must outlive the last Render of
        // its page.
        const UpdateRMLData updates[1] = {{&board, &Board::RenderMarkupFor}};
        HubHome* page =
            m_scope.New<HubHome>(m_scope, m_lua.get(), 800, 500, -0.5f, 8.25f, "CurvedMenuSetup", "LevelSelectQuad",
                                 ArrayView<const rde::string>(names), HubHomeUpdates(updates), HubHomePresses(), HubHomeNames(), ArrayView<const HubHomeChildNames>(), ArrayView<const HubHomeChildUpdates>(), -1);
        page->InitializeMarkup(m_scope);
        // Later rows are placed relative to row 1, so its position has to be known before the
        // first render.
        page->m_items[0]->m_context->Update();  // lays row 1 out
        m_pages.push_back(page);
        return *page;
    }
    void Render(HubHome& page) {
        HubHomeVisual visual;
        // A page is updated before its markup is rendered, as in one frame. The visual starts
        // fresh on each call, so what persists between renders is held by the page and the board.
        page.Update(visual, m_scope, MenuUserInput{}, FrameTimeSample{}, true);
        MarkupDrawList list(nullptr);
        page.RenderMarkup(m_scope, list, visual);
    }
    Rocket::Core::Element* Find(HubHome& page, const std::string& id) {
        return Native(MarkupDocument::GetElementById(page.m_items[0]->Document(), id.c_str()));
    }
    std::string Text(HubHome& page, const std::string& id) {
        Rocket::Core::Element* e = Find(page, id);
        // The marker separates an element that is absent from one that is present but empty. The
        // inner markup is returned as it stands, so escaped characters appear in their escaped
        // form.
        return e ? std::string(e->GetInnerRML()) : "(missing)";
    }
    Row RowOf(HubHome& page, const char* prefix, int column, int row) {
        const std::string c = prefix + std::to_string(column) + "_", k = std::to_string(row);
        return {Text(page, c + "rank" + k), Text(page, c + "player" + k), Text(page, c + "separator" + k),
                Text(page, c + "time" + k)};
    }

    TarvelStandin m_standin;
    Tarvel m_tarvel;
    ErrorAnswers m_errors;
    // Holds the address of m_errors and is itself handed to the Lua state by address. Members are
    // destroyed in reverse order, so both must stay declared before m_lua.
    LuaErrorHandler m_handler{&m_errors, &ErrorAnswers::OnError};
    std::unique_ptr<LuaState> m_lua;
    LuaTableReference m_hub;
    std::vector<HubHome*> m_pages;
};

// Competition results the test hands out once "arrived" is set.
class FakeCompetition final : public ExpoCompetition {
public:
    void Update(float) override {}
    const ExpoCompetitionConfig& Config() const override { return m_config; }
    bool GetLeaderboard(rde::vector<ExpoLeaderboardEntry>& out, const char* scene, s32 maxRows) override {
        // Calls and arguments are recorded before the arrival check, so a request that gets no
        // answer can still be inspected. Until arrival, out is left untouched.
        ++calls;
        lastScene = scene ? scene : "";
        lastRows = maxRows;
        if (!arrived) return false;
        out = results;
        return true;
    }
    ExpoCompetitionConfig m_config;
    rde::vector<ExpoLeaderboardEntry> results;
    bool arrived = false;
    int calls = 0;
    std::string lastScene;
    s32 lastRows = 0;
};

TEST_F(HubTimeBoards, BestTimesLookUpRequestAndShowTheRows) {
    Tracks("{ 'ring', 'coast' }");
    s32 ana[] = {62570}, bo[] = {0};
    const TarvelLeaderboardEntry entries[] = {
        {"Ana", "0xA", nullptr, ana, 1, 1, nullptr, 0, 0},
        {"Bartholomew1", "0xB", nullptr, bo, 1, 2, nullptr, 0, 0},  // 12 bytes, time 0
    };
    Control().entries = entries;
    Control().numEntries = 2;
    // The constructor looks up one board per track, so the track list must be set before this
    // line. The lookup name is the track's name plus the season suffix, not its title or scene.
    HubBestTimes board(m_scope, m_lua.get(), nullptr);
    EXPECT_EQ(Control().findCalls, 2);
    EXPECT_STREQ(Control().lastFind, "coast_2020");
    board.ReloadLuaData(*m_lua, m_hub);
    HubHome& page = Page(board, "besttimes.rml");

    Render(page);
    EXPECT_EQ(Text(page, "track1_heading"), "Ring");
    EXPECT_EQ(Text(page, "track2_heading"), "Coast");
    // Nothing has been requested yet, but a board that was found already shows the waiting text.
    EXPECT_EQ(Text(page, "track1_player1"), "Downloading...");
    // Columns without a track are emptied on every render.
    EXPECT_EQ(Text(page, "track3_heading"), "");
    EXPECT_EQ(Text(page, "track4_player1"), "");
    EXPECT_TRUE(page.m_items[0]->m_needsRender);

    board.Update();
    EXPECT_EQ(Control().dataRequests, 2);
    // The first requests are still in flight, and the board must not repeat them.
    board.Update();
    EXPECT_EQ(Control().dataRequests, 2) << "one request per found board";
    Poll();
    ASSERT_EQ(board.m_downloads[0]->state, LeaderboardsDownload::Downloaded);
    // Render leaves this flag set, so it is cleared by hand to see whether the next render finds a
    // change.
    page.m_items[0]->m_needsRender = false;
    EXPECT_EQ(Find(page, "track1_row2"), nullptr);
    Render(page);
    EXPECT_TRUE(page.m_items[0]->m_needsRender);
    const Row first = RowOf(page, "track", 1, 1);
    EXPECT_EQ(first.rank, "1");
    EXPECT_EQ(first.player, "Ana");
    EXPECT_EQ(first.separator, "|");
    EXPECT_EQ(first.time, "1'02:57");
    const Row second = RowOf(page, "track", 1, 2);
    EXPECT_EQ(second.player, "Bartholome") << "cut to 10";
    EXPECT_EQ(second.time, "") << "a zero time leaves the cell as it was";
    EXPECT_EQ(Find(page, "track1_row3"), nullptr) << "rows only for the entries";

    float left = 0.0f, top = 0.0f;
    // The second row sits one row height of 25, from GetBestTimesData, below the first. With row 1
    // at 40 the text would be 65px.
    reinterpret_cast<MarkupElement*>(Find(page, "track1_row1"))->GetAbsoluteOffset(left, top);
    char expected[32];
    snprintf(expected, sizeof(expected), "%.0fpx", double(25.0f + top));
    EXPECT_EQ(Find(page, "track1_row2")->GetPropertyText("top"), expected);

    // Nothing changed: the item is not rendered again.
    page.m_items[0]->m_needsRender = false;
    Render(page);
    EXPECT_FALSE(page.m_items[0]->m_needsRender);
}

TEST_F(HubTimeBoards, AFailedReplyIsLoggedAndAskedForAgain) {
    Tracks("{ 'ring' }");
    Control().boardRequestsFail = 1;
    HubBestTimes board(m_scope, m_lua.get(), nullptr);
    board.ReloadLuaData(*m_lua, m_hub);
    board.Update();
    // The capture starts after the request because the failure is logged when Poll delivers the
    // reply.
    LogCapture log;
    Poll();
    EXPECT_EQ(log.Count("Score could not be downloaded"), 1);
    // Going back to Found is what makes the next Update ask again, giving two requests in total.
    EXPECT_EQ(board.m_downloads[0]->state, LeaderboardsDownload::Found);
    board.Update();
    EXPECT_EQ(Control().dataRequests, 2);
}

TEST_F(HubTimeBoards, FourOfSixBoardsAreShown) {
    Tracks("{ 'ring', 'coast', 't3', 't4', 't5', 't6' }");
    HubBestTimes board(m_scope, m_lua.get(), nullptr);
    // The page has four columns, so t5 and t6 are not even looked up. Titles are indexed from 0
    // and columns from 1, so m_titles[3] belongs to track4.
    EXPECT_EQ(Control().findCalls, 4);
    EXPECT_STREQ(Control().lastFind, "t4_2020");
    board.ReloadLuaData(*m_lua, m_hub);
    EXPECT_STREQ(board.m_titles[3].c_str(), "T4");
    HubHome& page = Page(board, "besttimes.rml");
    Render(page);
    EXPECT_EQ(Text(page, "track4_heading"), "T4");
}

TEST_F(HubTimeBoards, AReplyAfterTheHubScopeUnwoundIsDropped) {
    Tracks("{ 'ring' }");
    s32 score[] = {1000};
    const TarvelLeaderboardEntry entry = {"Ana", "0xA", nullptr, score, 1, 1, nullptr, 0, 0};
    Control().entries = &entry;
    Control().numEntries = 1;
    {
        // The inner scope destroys both boards while their requests are queued. The entry and its
        // score are declared outside it, so they still exist when Poll delivers the replies.
        HeapScope hubScope;
        HubBestTimes* best = hubScope.Get().New<HubBestTimes>(hubScope, m_lua.get(), nullptr);
        HubLeaderboard* page = hubScope.Get().New<HubLeaderboard>(hubScope, "ring", -1, nullptr);
        best->Update();
        EXPECT_TRUE(page->Update());
        EXPECT_EQ(Control().completionsQueued, 2);
    }
    Poll();  // the jobs find no owner: only their records are freed
}

TEST_F(HubTimeBoards, PlayerNamesShowAsText) {
    Tracks("{ 'ring' }");
    const TarvelLeaderboardEntry entries[] = {
        {"<div id=\"x\">", "0xA", nullptr, nullptr, 0, 1, nullptr, 0, 0},
        {"A&B", "0xB", nullptr, nullptr, 0, 2, nullptr, 0, 0},
    };
    Control().entries = entries;
    Control().numEntries = 2;
    HubLeaderboard board(m_scope, "ring", -1, nullptr);
    board.ReloadLuaData(*m_lua, m_hub);
    HubHome& page = Page(board, "leaderboard.rml");
    board.Update();
    Poll();
    Render(page);
    // Inserted as raw markup, the first name would create an element with the id x, and this
    // lookup would find it.
    EXPECT_EQ(Find(page, "x"), nullptr) << "a name adds no element";
    EXPECT_EQ(Text(page, "column1_player1"), "&lt;div id=\"x\"&gt;");
    EXPECT_EQ(Text(page, "column1_player2"), "A&amp;B");
}

TEST_F(HubTimeBoards, LeaderboardPageRowsAndTitle) {
    s32 t1[] = {83010}, t0[] = {0};
    // The two names lie on either side of the 30 character limit: 31 is cut by one and 30 stays
    // whole. The entries keep pointers into these strings, so they must live until the reply has
    // been delivered.
    const std::string long31(31, 'n');
    const std::string long30(30, 'm');
    const TarvelLeaderboardEntry entries[] = {
        {long31.c_str(), "a", nullptr, t1, 1, 7, nullptr, 0, 0},
        {long30.c_str(), "b", nullptr, t0, 1, 9, nullptr, 0, 0},
        {"Cy", "c", nullptr, t1, 1, 12, nullptr, 0, 0},
    };
    Control().entries = entries;
    Control().numEntries = 3;
    // Season -1 selects the current one, here the suffix _2020, which appears both in the lookup
    // name and after the track's title.
    HubLeaderboard board(m_scope, "ring", -1, nullptr);
    EXPECT_STREQ(Control().lastFind, "ring_2020");
    board.ReloadLuaData(*m_lua, m_hub);
    EXPECT_STREQ(board.m_title.c_str(), "Ring _2020");
    HubHome& page = Page(board, "leaderboard.rml");
    Render(page);
    EXPECT_EQ(Text(page, "column1_player1"), "Downloading...");
    // The return value tells whether a request went out: true here, false once the rows are in.
    EXPECT_TRUE(board.Update());
    Poll();
    EXPECT_FALSE(board.Update()) << "a downloaded board is not asked again";
    Render(page);
    EXPECT_EQ(Text(page, "title"), "Ring _2020");

    const struct {
        int row;
        Row shown;
    } rows[] = {
        {1, {"1", std::string(30, 'n'), "|", "1'23:01"}},
        {2, {"2", long30, "|", ""}},  // a zero time shows an empty cell
        {3, {"3", "Cy", "|", "1'23:01"}},
        {4, {"", "", "", ""}},
        {10, {"", "", "", ""}},
    };
    // The entries carry 7, 9 and 12, yet the ranks shown are 1, 2 and 3, so a rank comes from the
    // position in the reply. Rows 4 and 10 exist with empty cells, and row 11 does not, because
    // GetLeaderboardData gives 10 rows.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        const Row got = RowOf(page, "column", 1, r.row);
        EXPECT_EQ(got.rank, r.shown.rank);
        EXPECT_EQ(got.player, r.shown.player);
        EXPECT_EQ(got.separator, r.shown.separator);
        EXPECT_EQ(got.time, r.shown.time);
    }
    EXPECT_EQ(Find(page, "column1_row11"), nullptr);
}

TEST_F(HubTimeBoards, SeasonsPastTheTableShowNoTextAndDownloadNothing) {
    ExpectAssertions expect;
    HubLeaderboard board(m_scope, "ring", 4, nullptr);
    EXPECT_EQ(Control().findCalls, 0);
    board.ReloadLuaData(*m_lua, m_hub);
    EXPECT_STREQ(board.m_title.c_str(), "Ring");
    // No board was looked up for this season, so there is nothing to request, and the page shows
    // the failure text instead of waiting for a download.
    EXPECT_FALSE(board.Update());
    HubHome& page = Page(board, "leaderboard.rml");
    Render(page);
    EXPECT_EQ(Text(page, "column1_player1"), "Failed to load!");
    EXPECT_GE(expect.Count(), 2);

    HubLeaderboard old(m_scope, "ring", 1, nullptr);
    old.ReloadLuaData(*m_lua, m_hub);
    // A season has separate texts for display and lookup: the title gets 2018-2019, the board name
    // 2018Q3.
    EXPECT_STREQ(old.m_title.c_str(), "Ring 2018-2019");
    EXPECT_STREQ(Control().lastFind, "ring_2018Q3");
}

TEST_F(HubTimeBoards, CompetitionResults) {
    Tracks("{ 'ring', 'coast' }");
    FakeCompetition competition;
    HubBestTimes best(m_scope, m_lua.get(), &competition);
    EXPECT_EQ(best.m_maxRows, 12);
    EXPECT_EQ(Control().findCalls, 0) << "no boards with a client";
    best.ReloadLuaData(*m_lua, m_hub);
    HubHome& bestPage = Page(best, "besttimes.rml");
    best.Update();
    // Competitions are asked by the track's scene, where the online lookup uses its name. The last
    // call is for the second track, so Update went through the whole list.
    EXPECT_EQ(competition.lastScene, "coast_scene");
    Render(bestPage);
    // An unanswered competition shows the failure text at once, unlike an online board, which
    // shows that it is downloading.
    EXPECT_EQ(Text(bestPage, "track1_player1"), "Failed to load!");

    competition.results.push_back({"Twelve_chars", 75.256f});
    competition.results.push_back({"Thirteen_char", std::numeric_limits<float>::quiet_NaN()});
    competition.arrived = true;
    // The earlier refusal is not final: the next Update asks again and takes the results.
    best.Update();
    Render(bestPage);
    EXPECT_EQ(RowOf(bestPage, "track", 1, 1).player, "Twelve_chars");
    EXPECT_EQ(RowOf(bestPage, "track", 1, 1).time, "1'15:25");
    // With a competition, names are cut at 12 characters instead of 10. The NaN time still gets a
    // full row with rank and separator, and only its time turns to dashes.
    EXPECT_EQ(RowOf(bestPage, "track", 1, 2).player, "Thirteen_cha");
    EXPECT_EQ(RowOf(bestPage, "track", 1, 2).rank, "2");
    EXPECT_EQ(RowOf(bestPage, "track", 1, 2).time, "-'--:--");
    EXPECT_EQ(RowOf(bestPage, "track", 1, 2).separator, "|");

    HubLeaderboard board(m_scope, "ring", -1, &competition);
    board.ReloadLuaData(*m_lua, m_hub);
    EXPECT_STREQ(board.m_title.c_str(), "Ring") << "no season with a client";
    HubHome& page = Page(board, "leaderboard.rml");
    // The rows appear without any call to this board's Update, unlike the best times above.
    Render(page);
    // The separator stays empty on this page with a competition, although the best times show one
    // for the same results.
    EXPECT_EQ(RowOf(page, "column", 1, 1).separator, "");
    EXPECT_EQ(RowOf(page, "column", 1, 2).player, "Thirteen_cha");
    EXPECT_NE(Find(page, "column1_row10"), nullptr) << "every row laid out";
    // There are two results, so the third row is laid out but has no text.
    EXPECT_EQ(RowOf(page, "column", 1, 3).player, "");
}

}  // namespace
}  // namespace tavik::test
