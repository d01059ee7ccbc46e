// The in-race team and vehicle selects: their script data, the team colours
// as markup text, what their documents show and when they open; and the car
// choice of a race without teams, and the team then car choice of a team
// race, on the sample track "ring" on the real game loop with a scripted pad.
#include <gtest/gtest.h>
#include <linux/input.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <iterator>
#include <string>

#include "app/loop/game_loop_rig.h"
#include "app/ui/markup_fixture.h"
#include "gameplay/user_input.h"
#include "scene/gameframedata.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/player_system.h"
#include "hud/hud_manager.h"
#include "hud/in_game_vehicle_select.h"
#include "hud/team_select.h"
#include "loop/game_states.h"
#include "lua/lua_support.h"
#include "scene/game_scene.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "tavik/lua/lua.h"
#include "tavik/ui/markup_draw_list.h"
#include "thread/support.h"
#include "vehicle/car_config.h"
#include "vehicle/game_vehicle.h"

namespace tavik::test {
namespace {

// A channel is multiplied by 255 and cut, not rounded: 0.5 gives 127.5 and so 7f. Out of range,
// 2.0 gives 510, which is 0x1fe and keeps fe, and -1.0 gives -255, whose low byte is 01.
TEST(SelectColourText, ChannelsAreTruncatedAndPackedAsRgba) {
    const struct {
        TVec4<float> colour;
        const char* text;
    } cases[] = {
        {{1.0f, 0.5f, 0.0f, 1.0f}, "#ff7f00ff"},
        {{0.0f, 0.0f, 0.0f, 0.0f}, "#00000000"},
        {{0.2f, 0.4f, 1.0f, 1.0f}, "#3366ffff"},
        // Beyond 1 only the low 8 bits are kept; a number without an int value is 0.
        {{2.0f, -1.0f, NAN, 1e20f}, "#fe010000"},
    };
    for (const auto& c : cases) EXPECT_STREQ(MarkupColourText(c.colour).c_str(), c.text) << c.text;
}

// Gives the selects the two script tables they reload from, uidata and sectorupgrades, without a
// game loop or a markup document.
class SelectScripts : public LuaFixture {
protected:
    SelectScripts() { RegisterGameLuaTypes(L); }
    // The references belong to the Lua state, so they are released here, before the base fixture's
    // destructor runs. A test that never called Tables leaves them empty, and there is nothing to
    // release.
    ~SelectScripts() override {
        for (LuaTableReference* t : {&m_uidata, &m_sectors})
            if (!t->Empty()) t->Release(L);
    }
    // The script assigns new tables to the globals, so both references are fetched again after it
    // has run. ReloadLua is given these references, not the names of the globals, and would not
    // see the new tables otherwise.
    void Tables(const char* source) {
        Run(source);
        TryGetGlobal(m_uidata, L, LuaGlobalKey("uidata", true));
        TryGetGlobal(m_sectors, L, LuaGlobalKey("sectorupgrades", true));
    }
    // As a member the scope lasts for the whole test, longer than any record pointer that a test
    // gets from Update.
    LocalScope<1 << 16> m_scope;
    LuaTableReference m_uidata, m_sectors;
};

// The selects read their data by calling these functions. Team 0 is red and team 1 is blue, with
// grey as the neutral colour. There are eight team colours but only two names, so teams 2 to 7
// have a colour slot and no name; the team checks below depend on that gap.
constexpr const char* kSelectTables = R"(
uidata = {
  TeamSelect = function() return { unselectedColour = {0.5, 0.5, 0.5, 1}, width = 400, height = 200 } end,
  InGameVehicleSelect = function()
    return { quadWidth = 640, quadHeight = 160, infoLeft = 64, infoTop = 600, infoWidth = 512, infoHeight = 256,
             slotsLeft = 1300, slotsTop = 610, slotsWidth = 500, slotsHeight = 250 }
  end,
}
sectorupgrades = {
  NameHUDColours = function()
    local v, z = GcNew.Vec4, GcNew.Vec4(0, 0, 0, 0)
    return GcNew.SectorBarrierColours(v(0.5, 0.5, 0.5, 1), v(1, 0, 0, 1), v(0, 0, 1, 1), z, z, z, z, z, z, 0)
  end,
  TeamColourNames = function() return { 'Red', 'Blue' } end,
}
)";

TEST_F(SelectScripts, TheTeamSelectTakesItsSizeOnceAndReloadsItsDocument) {
    Tables(kSelectTables);
    TeamSelect select;
    select.ReloadLua(m_scope, *state, m_uidata, m_sectors);
    EXPECT_EQ(select.quad.m_width, 400u);
    EXPECT_EQ(select.quad.m_height, 200u);
    EXPECT_EQ(select.m_data.unselectedColour.x, 0.5f);
    EXPECT_EQ(select.m_hudColours.neutral.x, 0.5f);
    // The third argument is the colour of team 1, so its blue channel is 1.
    EXPECT_EQ(select.m_hudColours.colours[1].z, 1.0f);
    EXPECT_TRUE(select.quad.m_reloadRequested);

    // A later reload keeps the texture's size; zeroed data still names the document.
    Tables("uidata = {} sectorupgrades = {}");
    // Cleared by hand, so that the check at the end proves the second reload asked for the
    // document again.
    select.quad.m_reloadRequested = false;
    {
        ExpectAssertions expect;  // the missing functions are reported
        select.ReloadLua(m_scope, *state, m_uidata, m_sectors);
    }
    EXPECT_EQ(select.quad.m_width, 400u);
    // The data follows the script and falls to zero, while the quad keeps the 400 it took from the
    // first reload.
    EXPECT_EQ(select.m_data.width, 0u);
    EXPECT_EQ(select.m_hudColours.colours[0].x, 0.0f);
    EXPECT_STREQ(select.quad.Document(), "teamselect.rml");
    EXPECT_TRUE(select.quad.m_reloadRequested);
}

TEST_F(SelectScripts, TheTeamSelectsRecordIsCentredAndCarriesTheChoice) {
    Tables(kSelectTables);
    TeamSelect select;
    select.ReloadLua(m_scope, *state, m_uidata, m_sectors);
    // Any recognisable index will do; the test only follows it into the draw record.
    select.quad.m_materialIndex = 7;
    MenuUserInput menu{};
    // A new select is not visible, and Update then returns null instead of a record.
    EXPECT_EQ(select.Update(m_scope, "Ann", menu), nullptr) << "closed";
    select.visible = true;
    select.chosenTeam = 1;
    const TeamSelectVisual* v = select.Update(m_scope, "Ann", menu);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->draw.material, 7);
    // The quad is centred on a 1920 by 1080 screen: (1920 - 400) / 2 = 760 and (1080 - 200) / 2 =
    // 440. Adding the size gives the far corner, 1160 and 640.
    EXPECT_EQ(v->draw.quad.x0, 760.0f);
    EXPECT_EQ(v->draw.quad.y0, 440.0f);
    EXPECT_EQ(v->draw.quad.x1, 1160.0f);
    EXPECT_EQ(v->draw.quad.y1, 640.0f);
    EXPECT_EQ(v->draw.quad.colour, 0xFFFFFFFFu);
    EXPECT_STREQ(v->name, "Ann");
    EXPECT_EQ(v->team, 1);
    EXPECT_EQ(v->width, 400u);
    EXPECT_EQ(v->hudColours.colours[0].x, 1.0f);
}

TEST_F(SelectScripts, TheVehicleSelectOpensForATeamWithANameAndAColourOnly) {
    Tables(kSelectTables);
    InGameVehicleSelect select;
    select.m_teamGame = true;
    select.ReloadLua(m_scope, *state, m_uidata, m_sectors);
    ASSERT_EQ(select.m_teamNames.Length(), 2u);
    EXPECT_EQ(select.quads[InGameVehicleSelect::kSlots].m_width, 500u);
    EXPECT_EQ(select.Update(m_scope, "Ann"), nullptr) << "closed until opened";

    // Team 2 is past the two names but still within the eight colours, and team 8 is past both, so
    // each bound has a case that trips it. For a refused team the name is empty and the colour
    // zero.
    const struct {
        s32 team;
        const char* failed;  // null: none
        const char* name;
        float blue;
    } cases[] = {
        {1, nullptr, "Blue", 1.0f},
        {0, nullptr, "Red", 0.0f},
        {-1, "0 <= teamId", "", 0.0f},
        {2, "teamId < (int)m_teamNames.Size()", "", 0.0f},
        {8, "teamId < (int)m_hudColours.NUM_COLORS", "", 0.0f},
    };
    // One select serves all the cases, and the good teams come first. A name or colour left over
    // from Red or Blue would therefore show in the refused cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.team);
        ExpectAssertions expect;
        select.SetActive(c.team);
        EXPECT_EQ(expect.Count() != 0, c.failed != nullptr);
        if (c.failed) {
            EXPECT_TRUE(expect.Saw(c.failed));
        }
        // A refused team is reported, yet the select opens all the same; only the name and colour
        // are missing.
        EXPECT_TRUE(select.visible);
        const InGameVehicleSelectVisual* v = select.Update(m_scope, "Ann");
        ASSERT_TRUE(v);
        EXPECT_STREQ(v->teamName, c.name);
        EXPECT_EQ(v->teamColour.z, c.blue);
        EXPECT_EQ(v->teamGame, 1);
        EXPECT_STREQ(v->playerName, "Ann");
        // The main quad is centred, (1920 - 640) / 2 = 640 across and (1080 - 160) / 2 = 460 down.
        // The other two stand where the script puts them: the info quad ends at 64 + 512 = 576 and
        // the slots quad at 1300 + 500 = 1800.
        EXPECT_EQ(v->draws[0].quad.x0, 640.0f);
        EXPECT_EQ(v->draws[0].quad.y1, 460.0f + 160.0f);
        EXPECT_EQ(v->draws[1].quad.x1, 64.0f + 512.0f);
        EXPECT_EQ(v->draws[2].quad.y0, 610.0f);
        EXPECT_EQ(v->draws[2].quad.x1, 1800.0f);
    }
}

constexpr const char* kTeamDocument =
    "<rml><body><div id=\"name\">x</div><div id=\"red\">R</div><div id=\"blue\">B</div></body></rml>";
// Holds the ids that the render writes to or hides; the back icon and prompt matter only in team
// races.
constexpr const char* kMainDocument =
    "<rml><body><div id=\"player_name\"></div><div id=\"team_name\"></div><div id=\"back_icon\"></div>"
    "<div id=\"back_prompt\"></div></body></rml>";
// Only the first two of the record's five slots have elements in this document.
constexpr const char* kSlotsDocument =
    "<rml><body><div id=\"slot1_icon\"></div><div id=\"slot1_text\"></div><div id=\"slot2_icon\"></div>"
    "<div id=\"slot2_text\"></div></body></rml>";

// Renders the selects into small in-memory documents, so the tests can read back the text and
// properties that were set. The visual records are filled by hand, without scripts or Update.
class SelectMarkup : public MarkupFixture {
protected:
    void SetUp() override {
        MarkupFixture::SetUp();
        // A fatal failure in the base set-up only returns from that function, so it has to be
        // checked here before its members are used.
        if (HasFatalFailure()) return;
        m_files.files["teamselect.rml"] = kTeamDocument;
        m_files.files["InGameVehicleSelect.rml"] = kMainDocument;
        // The info quad loads the Track document until SetAbilities names another. The two bodies
        // differ so that a test can tell which one is loaded.
        m_files.files["LoadoutInfo_Track.rml"] = "<rml><body><div id=\"info\">track</div></body></rml>";
        m_files.files["LoadoutInfo_Gift.rml"] = "<rml><body><div id=\"info\">gift</div></body></rml>";
        m_files.files["LoadoutSlots.rml"] = kSlotsDocument;
        // A context needs a size.
        m_team.quad.m_width = 400;
        m_team.quad.m_height = 200;
        for (RMLQuad2D& q : m_vehicle.quads) {
            q.m_width = 320;
            q.m_height = 160;
        }
    }
    // The quads give up their markup first, while what the base fixture set up for it still
    // exists.
    void TearDown() override {
        m_team.quad.DisposeMarkup();
        for (RMLQuad2D& q : m_vehicle.quads) q.DisposeMarkup();
        MarkupFixture::TearDown();
    }
    // A missing element gives "-", which no expected value uses, so a wrong id fails the check
    // instead of passing as an empty property.
    static std::string Property(MarkupDocument* d, const char* id, const char* property) {
        MarkupElement* e = MarkupDocument::GetElementById(d, id);
        return e ? Native(e)->GetPropertyText(property) : "-";
    }
    static std::string Inner(MarkupDocument* d, const char* id) {
        MarkupElement* e = MarkupDocument::GetElementById(d, id);
        return e ? Native(e)->GetInnerRML() : "-";
    }

    TeamSelect m_team;
    InGameVehicleSelect m_vehicle;
    // RenderMarkup needs a list to draw into, but the tests look only at the documents.
    MarkupDrawList m_list{nullptr};
};

TEST_F(SelectMarkup, TheChosenTeamsButtonAndTheNameTakeTheTeamColour) {
    m_team.quad.InitializeMarkup(m_scope);
    MarkupDocument* d = m_team.quad.m_document.Get();
    ASSERT_TRUE(d);
    m_team.visible = true;
    TeamSelectVisual v;
    v.name = "Ann";
    v.unselectedColour = {0.5f, 0.5f, 0.5f, 1.0f};
    v.hudColours.colours[0] = {1.0f, 0.0f, 0.0f, 1.0f};
    v.hudColours.colours[1] = {1.0f, 0.5f, 0.0f, 1.0f};
    // The name and the chosen team's button take that team's colour, and the other button takes
    // the unselected grey, 7f7f7fff. The second case swaps the teams, so it also shows that the
    // button chosen before goes back to grey.
    const struct {
        s32 team;
        const char* name;
        const char* red;
        const char* blue;
    } cases[] = {{1, "#ff7f00ff", "#7f7f7fff", "#ff7f00ff"}, {0, "#ff0000ff", "#ff0000ff", "#7f7f7fff"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.team);
        v.team = c.team;
        m_team.RenderMarkup(m_scope, m_list, v);
        EXPECT_EQ(Inner(d, "name"), "Ann");
        EXPECT_EQ(Property(d, "name", "color"), c.name);
        EXPECT_EQ(Property(d, "red", "color"), c.red);
        EXPECT_EQ(Property(d, "blue", "color"), c.blue);
        // The render has passed its changes on to the document, so nothing is left pending in the
        // cache.
        EXPECT_FALSE(m_team.m_markupCache.m_dirty);
    }
    // The same record again touches nothing.
    const size_t written = m_team.m_markupCache.m_colors.size();
    m_team.RenderMarkup(m_scope, m_list, v);
    EXPECT_FALSE(m_team.m_markupCache.m_dirty);
    EXPECT_EQ(m_team.m_markupCache.m_colors.size(), written);

    // A team past the colours is reported and shown black.
    ExpectAssertions expect;
    // Eight is the number of team colours and so the first index outside them.
    v.team = 8;
    m_team.RenderMarkup(m_scope, m_list, v);
    EXPECT_TRUE(expect.Saw("v.m_team < v.m_hudColours.NUM_COLORS"));
    EXPECT_EQ(Property(d, "name", "color"), "#00000000");
}

// The select is never made visible, so the placeholder x from the document must survive the
// render.
TEST_F(SelectMarkup, AClosedTeamSelectLeavesItsDocumentAlone) {
    m_team.quad.InitializeMarkup(m_scope);
    TeamSelectVisual v;
    v.name = "Ann";
    m_team.RenderMarkup(m_scope, m_list, v);
    EXPECT_EQ(Inner(m_team.quad.m_document.Get(), "name"), "x");
}

TEST_F(SelectMarkup, OutsideTeamRacesTheTeamAndTheWayBackAreHidden) {
    for (RMLQuad2D& q : m_vehicle.quads) q.InitializeMarkup(m_scope);
    m_vehicle.visible = true;
    InGameVehicleSelectVisual v;
    v.playerName = "Ann";
    v.teamName = "Blue";
    v.teamColour = {0.0f, 0.0f, 1.0f, 1.0f};
    // The record is the same in both rounds apart from teamGame, so any difference in what is
    // hidden comes from that flag alone.
    for (s32 teamGame : {0, 1}) {
        SCOPED_TRACE(teamGame);
        v.teamGame = teamGame;
        m_vehicle.quads[0].m_reloadRequested = true;  // a fresh document each round
        m_vehicle.RenderMarkup(m_scope, m_list, v);
        // Fetched anew in each round, because the reload asked for above replaces the document and
        // an older pointer would no longer be the one shown.
        MarkupDocument* d = m_vehicle.quads[0].m_document.Get();
        ASSERT_TRUE(d);
        EXPECT_EQ(Inner(d, "player_name"), "Ann");
        // The name takes the team colour in both modes; teamGame decides only about the team's
        // name and the way back.
        EXPECT_EQ(Property(d, "player_name", "color"), "#0000ffff");
        for (const char* id : {"team_name", "back_icon", "back_prompt"})
            EXPECT_EQ(Property(d, id, "visibility") == "hidden", !teamGame) << id;
        if (teamGame) {
            // The render adds the word Team to the name in the record, so Blue becomes "Blue
            // Team".
            EXPECT_EQ(Inner(d, "team_name"), "Blue Team");
            EXPECT_EQ(Property(d, "team_name", "color"), "#0000ffff");
        }
    }
}

TEST_F(SelectMarkup, ASlotWithoutAnIconHidesItButKeepsItsText) {
    for (RMLQuad2D& q : m_vehicle.quads) q.InitializeMarkup(m_scope);
    m_vehicle.visible = true;
    InGameVehicleSelectVisual v;
    // An empty string means that the slot has no icon. Slot 2 has a text without an icon, which is
    // the case under test, and slot 1 has both for comparison.
    const char* icons[5] = {"boost.png", "", "", "", ""};
    const char* texts[5] = {"Boost", "Engine", "", "", ""};
    for (u32 i = 0; i < 5; ++i) {
        v.slotIcons[i] = icons[i];
        v.slotTexts[i] = texts[i];
    }
    m_vehicle.RenderMarkup(m_scope, m_list, v);
    MarkupDocument* d = m_vehicle.quads[2].m_document.Get();
    ASSERT_TRUE(d);
    // The record holds the bare file name; the render puts the images folder in front of it.
    EXPECT_NE(Inner(d, "slot1_icon").find("images/boost.png"), std::string::npos) << Inner(d, "slot1_icon");
    EXPECT_EQ(Property(d, "slot1_icon", "visibility"), "visible");
    EXPECT_EQ(Inner(d, "slot1_text"), "Boost");
    EXPECT_EQ(Property(d, "slot2_icon", "visibility"), "hidden");
    EXPECT_EQ(Inner(d, "slot2_text"), "Engine");
    EXPECT_FALSE(m_vehicle.m_slotsMarkup.m_dirty);
}

TEST_F(SelectMarkup, EveryHandOverOfTheAbilitiesLoadsBothDocumentsAgain) {
    for (RMLQuad2D& q : m_vehicle.quads) q.InitializeMarkup(m_scope);
    m_vehicle.visible = true;
    InGameVehicleSelectVisual v;
    // This first render comes before any abilities are handed over, so it shows the default Track
    // document.
    m_vehicle.RenderMarkup(m_scope, m_list, v);
    EXPECT_EQ(Inner(m_vehicle.quads[1].m_document.Get(), "info"), "track");
    HudAbilities a;
    a.vehicle = 1;
    a.infoRML = "LoadoutInfo_Gift.rml";
    a.slotsRML = "LoadoutSlots.rml";
    // The second round hands over the same abilities again. The names have not changed, yet both
    // documents must be requested and loaded once more.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        m_vehicle.SetAbilities(a);
        // SetAbilities only raises the requests; the next RenderMarkup loads the documents and
        // clears the flags.
        EXPECT_TRUE(m_vehicle.quads[1].m_reloadRequested);
        EXPECT_TRUE(m_vehicle.quads[2].m_reloadRequested);
        m_vehicle.RenderMarkup(m_scope, m_list, v);
        EXPECT_FALSE(m_vehicle.quads[1].m_reloadRequested);
        EXPECT_FALSE(m_vehicle.quads[2].m_reloadRequested);
        // The select remembers the info document it last worked on, and after a reload that must
        // be the new one.
        EXPECT_EQ(m_vehicle.m_lastInfoDocument, m_vehicle.quads[1].m_document.Get());
        EXPECT_EQ(Inner(m_vehicle.quads[1].m_document.Get(), "info"), "gift");
    }
    EXPECT_EQ(m_vehicle.m_abilities.vehicle, 1u);
    EXPECT_EQ(m_vehicle.m_abilities.infoRml, "LoadoutInfo_Gift.rml");
}

// ---- The selects on the game loop ---------------------------------------------

// The local driver's selects are open from the first frame and hold the race
// at its waiting phase until the pad has made its choices; then it starts.
constexpr int kSelectRaceDeadline = 240;
// Frames the first select is left open before the pad presses anything, and
// the later ones before their first press.
constexpr u32 kSelectFramesOpen = 30;
// Shorter than the first wait, because only the first step has to show that an open select holds
// the race by itself.
constexpr u32 kSelectFramesSettle = 5;
// A press that has not done its work by then is made again; well past the
// input's delay, so no press is still under way when the next step begins.
constexpr u32 kSelectPressRetry = 20;
// A step still waiting after this many presses ends the run.
constexpr u32 kSelectPressTries = 5;
// The number of frames with the race clock running after which the run counts as a success and
// quits.
constexpr u32 kSelectFramesRacing = 30;

// The values index SelectPlan::framesOpen, which has three entries; another select would need a
// larger array.
enum class RaceSelect { kNone, kTeam, kCar };

// What a press is for; it is repeated until that has happened.
enum class PressFor { kTeamOne, kTeamClosed, kCarChanged, kCarClosed };

// One step of the script for the pad. The button is sent only while the named select is open, and
// the step ends when the condition is seen to hold, not when the button has been sent.
struct SelectPress {
    RaceSelect open;  // the select the press is made in
    u16 button;
    PressFor until;
};

// The steer's view of the local driver in a frame.
struct LocalDriverView {
    RaceSelect open = RaceSelect::kNone;
    s32 chosenTeam = -1;  // the team select's choice
    s32 team = -1;        // the player's team
    const char* car = "";  // the vehicle's configuration
    const char* carTeamColour = "";
};

// Written on the Lua thread's worker, read after the run.
struct SelectPlan {
    FakeInputSource* source = nullptr;
    intptr_t pad = 0;
    std::chrono::steady_clock::time_point deadline;
    // Not owned: the array belongs to the test and has to last until the run is over.
    const SelectPress* presses = nullptr;
    u32 numPresses = 0;

    // Also the index of the current press; it equals numPresses once all of them have worked.
    u32 step = 0;          // presses done
    // Zero means that the step's select has not yet been seen open. The waits and the repeated
    // presses are timed from this count.
    u32 stepFrames = 0;    // frames of the current step with its select open
    // Zero when no button is down; otherwise the code that the next frame has to release.
    u16 held = 0;          // the button down
    RaceSelect firstOpen = RaceSelect::kNone;  // on the first frame with a HUD
    s32 firstChosenTeam = -1;
    bool seenHud = false;
    u32 framesOpen[3] = {};  // per RaceSelect
    bool openWhileClockRan = false;
    // Starts at -2 for not opened yet, because -1 is already used for having no team.
    s32 carSelectTeam = -2;  // the team the car choice first opened for
    std::string carBefore;   // the car when the car's press began
    std::string carPicked;   // the car it changed to
    u32 framesRacing = 0;
    s32 racingTeam = -1;
    // Kept as strings, since the vehicles they are read from do not outlive the run that the test
    // checks afterwards.
    std::string racingCar;
    std::string racingCarTeamColour;
    bool stuck = false;  // a step's presses never did their work
    bool timedOut = false;
    bool quitRaised = false;
};
// The steer's functions are static and receive no plan, so they find it here. RunSelectRace sets
// it before the run and clears it after.
SelectPlan* s_selectPlan = nullptr;

// The steer given to the race runner as a type. Each call of Frame looks at the local driver's
// HUD, moves the plan on and sends at most one press; the tests check what the plan has gathered.
struct SelectSteer {
    static void Swapped() {}

    // The first HUD set is the local driver's.
    static LocalDriverView View(const GameplayData& game) {
        LocalDriverView v;
        const HudManager& hud = *SceneHudManager(game.m_hudManager);
        // The team select is tested first, so a frame with both visible would count as the team
        // choice.
        if (hud.m_teamSelect[0].visible)
            v.open = RaceSelect::kTeam;
        else if (hud.m_vehicleSelect[0].visible)
            v.open = RaceSelect::kCar;
        v.chosenTeam = hud.m_teamSelect[0].chosenTeam;
        const PlayerSystem& players = *game.m_playerSystem;
        for (u32 i = 0; i < players.NumPlayers(); ++i) {
            // Only a player with a local controller is of interest, and the loop stops at the
            // first one found. If there is none, the view keeps team -1 and an empty car name.
            if (!players.HasLocalController(int(i))) continue;
            const Player& p = *players.GetPlayer(int(i));
            v.team = p.teamId;
            if (game.m_vehicles) {
                v.car = game.m_vehicles->GetConfigName(p.vehicle);
                if (const CarConfig* c = game.m_vehicles->GetConfig(p.vehicle)) v.carTeamColour = c->teamColour.c_str();
            }
            break;
        }
        return v;
    }

    // The two closed conditions also hold before their select has opened. Frame therefore asks
    // only when stepFrames is above 0, that is after the select has been seen open in this step.
    static bool Done(const SelectPlan& plan, PressFor until, const LocalDriverView& v) {
        switch (until) {
            case PressFor::kTeamOne: return v.chosenTeam == 1;
            case PressFor::kTeamClosed: return v.open != RaceSelect::kTeam;
            case PressFor::kCarChanged: return plan.carBefore != v.car;
            case PressFor::kCarClosed: return v.open != RaceSelect::kCar;
        }
        return false;
    }

    static void Frame(GameSystems& systems, internal::ThreadId&, const FrameTime&, GameFrameData& frame) {
        SelectPlan& plan = *s_selectPlan;
        if (RunEnding(systems, plan.deadline, plan.timedOut, plan.quitRaised)) return;
        GameScene& scene = *frame.scene;
        const GameplayData* game = scene.m_gameplay;
        // The race's objects may not exist yet in early frames; such frames are not counted and
        // send nothing.
        if (!game || !game->m_gameplay || !game->m_hudManager || !game->m_playerSystem) return;
        const LocalDriverView v = View(*game);
        const bool racing = scene.IsRaceClockRunning();
        // The first frame with a HUD is recorded before any press, so it shows what the game
        // itself opened and which team it preset.
        if (!plan.seenHud) {
            plan.seenHud = true;
            plan.firstOpen = v.open;
            plan.firstChosenTeam = v.chosenTeam;
        }
        ++plan.framesOpen[u32(v.open)];
        // Once set, the flag stays set, so a single frame with an open select and a running clock
        // fails the test.
        if (v.open != RaceSelect::kNone) plan.openWhileClockRan = plan.openWhileClockRan || racing;
        if (v.open == RaceSelect::kCar && plan.carSelectTeam == -2)
            plan.carSelectTeam = SceneHudManager(game->m_hudManager)->m_vehicleSelect[0].team;

        u16 down = 0;  // the button down in this frame
        if (plan.step < plan.numPresses) {
            const SelectPress& press = plan.presses[plan.step];
            // The frame that finds a step done sends no new press, which leaves it free to release
            // the button. The next step starts counting in a later frame.
            if (plan.stepFrames > 0 && Done(plan, press.until, v)) {
                if (press.until == PressFor::kCarChanged) plan.carPicked = v.car;
                ++plan.step;
                plan.stepFrames = 0;
            } else if (v.open == press.open) {
                // The car is noted in the step's first frame, before its button goes down, so the
                // change is measured against the car the select opened with.
                if (plan.stepFrames == 0 && press.until == PressFor::kCarChanged) plan.carBefore = v.car;
                const u32 wait = plan.step == 0 ? kSelectFramesOpen : kSelectFramesSettle;
                // With a wait of 30, presses go out at frames 30, 50, 70, 90 and 110, and at 130
                // the step is given up. With the later wait of 5 they go out at 5, 25, 45, 65 and
                // 85, and the end comes at 105.
                if (plan.stepFrames >= wait + kSelectPressRetry * kSelectPressTries) {
                    plan.stuck = true;
                    systems.m_quit = 1;
                    plan.quitRaised = true;
                    return;
                }
                if (plan.stepFrames >= wait && (plan.stepFrames - wait) % kSelectPressRetry == 0) down = press.button;
                ++plan.stepFrames;
            }
        }
        // Down for one frame, up for the next: a press is an edge.
        if (plan.held && plan.held != down) Send(*plan.source, plan.pad, {{EV_KEY, plan.held, 0}});
        // The sending stands outside the step logic, so a button is released even when its press
        // has just closed the select and the step is over. The release of the old button goes out
        // before a new press.
        if (down) Send(*plan.source, plan.pad, {{EV_KEY, down, 1}});
        plan.held = down;
        if (!racing) return;
        // Overwritten in each racing frame, so the plan ends up with the team and car of the last
        // one.
        plan.racingTeam = v.team;
        plan.racingCar = v.car;
        plan.racingCarTeamColour = v.carTeamColour;
        // The run continues for 30 racing frames before it quits, so a race that only just starts
        // does not pass.
        if (++plan.framesRacing < kSelectFramesRacing) return;
        systems.m_quit = 1;
        plan.quitRaised = true;
    }
};

// A confirms, the right shoulder is the menu's right.
constexpr const char* kSelectPadControls = R"({"version": 1, "configName": "Select pad",
    "gamepad": {"Menu": [{"action": "ok", "button": "A"}, {"action": "right", "button": "RShoulder"}]}})";

// Runs a race on "ring" whose local driver's pad makes the presses.
void RunSelectRace(SelectPlan& plan, GameRules rules, const SelectPress* presses, u32 numPresses) {
    // The pad is local to this function and the plan only points at its source, so that pointer is
    // good for the length of the run.
    ScriptedPad pad(kSelectPadControls);
    ASSERT_TRUE(pad.written);
    plan.source = &pad.source;
    plan.pad = pad.pad;
    plan.presses = presses;
    plan.numPresses = numPresses;
    // Counted from here, after the pad has been set up.
    plan.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kSelectRaceDeadline);
    s_selectPlan = &plan;
    // The runner's own limit is 240 + 120 = 360, well after the steer's deadline. A hanging race
    // is therefore ended by the steer first, which records it as timed out.
    RunSteeredRaceOnRing<SelectSteer>(
        [rules](RaceRules& r) {
            r.winCondition = rules;
            // Both selects are asked for in either mode; that a race without teams still shows no
            // team select is checked by the first test.
            r.inGameTeamSelect = true;
            r.inGameVehicleSelect = true;
        },
        kSelectRaceDeadline + 120);
    s_selectPlan = nullptr;
    EXPECT_FALSE(plan.timedOut);
    EXPECT_FALSE(plan.stuck) << "press " << plan.step << " never did its work";
    // With every step done the count equals the number of presses; a lower one tells which press
    // the run stopped at.
    EXPECT_EQ(plan.step, numPresses);
    EXPECT_FALSE(plan.openWhileClockRan) << "an open select holds the start";
    EXPECT_GE(plan.framesRacing, kSelectFramesRacing) << "the race never started";
}

TEST(InRaceSelectsRace, TheCarChoiceHoldsTheStartUntilThePadConfirmsIt) {
    // One press of the pad's A button, which the controls map to ok, confirms the car already
    // selected.
    const SelectPress presses[] = {{RaceSelect::kCar, BTN_SOUTH, PressFor::kCarClosed}};
    SelectPlan plan;
    RunSelectRace(plan, GameRules::FreeForAll, presses, 1);

    EXPECT_EQ(plan.firstOpen, RaceSelect::kCar) << "the car choice is open from the start";
    // The select stayed open for longer than the 30 frames without input, so it did not close by
    // itself.
    EXPECT_GT(plan.framesOpen[u32(RaceSelect::kCar)], kSelectFramesOpen);
    EXPECT_EQ(plan.framesOpen[u32(RaceSelect::kTeam)], 0u) << "no teams, no team select";
    // A value of -2 here would mean that the car choice never opened.
    EXPECT_EQ(plan.carSelectTeam, 0) << "the local driver's own team";
}

// In a team race the driver first picks his team, then a car of that team.
TEST(InRaceSelectsRace, ATeamRaceTakesTheTeamThenACarOfThatTeamBeforeTheStart) {
    // Right moves the choice from team 0 to team 1 and A confirms it; then right changes the car
    // and A confirms that. Each step needs the select left open by the one before, so the order
    // matters.
    const SelectPress presses[] = {
        {RaceSelect::kTeam, BTN_TR, PressFor::kTeamOne},
        {RaceSelect::kTeam, BTN_SOUTH, PressFor::kTeamClosed},
        {RaceSelect::kCar, BTN_TR, PressFor::kCarChanged},
        {RaceSelect::kCar, BTN_SOUTH, PressFor::kCarClosed},
    };
    SelectPlan plan;
    RunSelectRace(plan, GameRules::TeamRace, presses, u32(std::size(presses)));

    EXPECT_EQ(plan.firstOpen, RaceSelect::kTeam) << "the team select is open from the start";
    EXPECT_EQ(plan.firstChosenTeam, 0) << "the driver's own team, so right makes the switch";
    EXPECT_GT(plan.framesOpen[u32(RaceSelect::kTeam)], kSelectFramesOpen);
    // The car choice comes after the team steps, so it has only the short wait of 5 frames to
    // outlast.
    EXPECT_GT(plan.framesOpen[u32(RaceSelect::kCar)], kSelectFramesSettle);
    EXPECT_EQ(plan.carSelectTeam, 1) << "the car choice opens for the team picked";
    EXPECT_EQ(plan.racingTeam, 1);
    // Without this check, a car that never changed would leave carPicked empty, and the comparison
    // that follows would pass for the wrong reason.
    EXPECT_FALSE(plan.carPicked.empty());
    EXPECT_NE(plan.carPicked, plan.carBefore) << "right picks another car of the team";
    EXPECT_EQ(plan.racingCar, plan.carPicked) << "the driver races the car he picked";
    // Read from the configuration of the car being driven, so it shows that the car belongs to
    // team 1 and not merely that the player does.
    EXPECT_EQ(plan.racingCarTeamColour, "blue");
}

}  // namespace
}  // namespace tavik::test
