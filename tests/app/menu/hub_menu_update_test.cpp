// The hub's frame: menu inputs moving through a small menu tree with the
// sounds they make, the launches the entries prepare from their scripts,
// the zoom's damping and the vehicle preference.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/menu/hub_menu_tree.h"
#include "app/audio/empty_audio_loader.h"
#include "audio/audio_system.h"
#include "gameplay/user_input.h"
#include "gameplay/gameplay_data.h"
#include "lua/lua_support.h"
#include "menu/hub_controls_pages.h"
#include "menu/hub_menu.h"
#include "menu/hub_vehicle_pages.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

// The fixture runs this before its hub exists in a test body; HubMenuLaunches later assigns a
// fresh HubMenu table over it, so its own HubMenuSetup has to repeat this one.
constexpr const char* kHubSetupScript =
    "HubMenu = { HubMenuSetup = function() return GcNew.HubMenuSetup(1, 1, GcNew.Vec4(1, 1, 1, 0), "
    "GcNew.Vec4(0, 0, 0, 0), 2, 0, 0, 0, 0, 0, 0, 0, 0) end }";

// The enumerators index the slots array in PressHubKey, so the two must keep the same order: kOk
// is 4 and has to find menu.ok at slots[4].
enum HubKey { kLeft, kRight, kUp, kDown, kOk, kCancel, kCustomise };

void PressHubKey(UserInputRecord& in, HubKey k) {
    InputSlot* slots[] = {&in.menu.left, &in.menu.right, &in.menu.up,       &in.menu.down,
                          &in.menu.ok,   &in.menu.cancel, &in.menu.customise};
    // Sets one press rather than adding to a count, so the same key listed twice in a frame is
    // still a single press. Other keys keep theirs, which lets a test press several at once.
    slots[k]->presses = 1;
}

// MainMenu: Race (Solo, Pair), Vehicle (Select, Build), Quit (Confirm,
// Cancel), Arcade (Beginner), Lone (Only), Misc (Thing (Deep)), Expo.
class HubMenuUpdate : public LuaFixture {
protected:
    HubMenuUpdate() {
        RegisterGameLuaTypes(L);
        // The stub's OnEvent appends each sound's name to the Lua table events instead of playing
        // it, and Events() reads that table. It is defined before the audio system is created and
        // its script loaded.
        Run("function TryGetGlobal(name) return _G[name] end; events = {}; "
            "GameAudio = { New = function(self) return { OnEvent = function(a, n) "
            "events[#events + 1] = n end } end }");
        Run(kHubSetupScript);
        m_audio = std::make_unique<AudioSystem>(*state, EmptyAudioLoader(), nullptr, nullptr, 60.0f);
        m_audio->LoadScript();

        HubMenu::MenuItem& root = m_hub.m_rootItem;
        // The returned reference points into root.children, and adding another item to root may
        // move its elements. Each top item therefore gets its own children before the next one is
        // added.
        HubMenu::MenuItem& race = AddHubMenuItem(root, "Race");
        AddHubMenuItem(race, "Solo");
        AddHubMenuItem(race, "Pair");
        HubMenu::MenuItem& vehicle = AddHubMenuItem(root, "Vehicle");
        AddHubMenuItem(vehicle, "Select");
        AddHubMenuItem(vehicle, "Build");
        HubMenu::MenuItem& quit = AddHubMenuItem(root, "Quit");
        AddHubMenuItem(quit, "Confirm");
        AddHubMenuItem(quit, "Cancel");
        AddHubMenuItem(AddHubMenuItem(root, "Arcade"), "Beginner");
        AddHubMenuItem(AddHubMenuItem(root, "Lone"), "Only");
        // The innermost call runs first and its result is the parent of the next: Misc, then Thing
        // inside it, then Deep, whose path ends up as "Misc.Thing.Deep".
        AddHubMenuItem(AddHubMenuItem(AddHubMenuItem(root, "Misc"), "Thing"), "Deep");
        AddHubMenuItem(root, "Expo");
        m_hub.m_lua = state.get();
    }
    // Reading also empties the table, so a call returns just the sounds made since the previous
    // call, separated by spaces, or "" when there were none. A test that wants the sounds of one
    // frame must drain earlier ones first.
    std::string Events() {
        Run("joined = table.concat(events, ' '); events = {}");
        return Eval("joined");
    }
    // The stack set to root and the items at these child indices.
    void GoTo(const std::vector<u32>& at) {
        // The stack holds pointers into the tree, so items must not be added or removed between
        // this and the frame that uses them. The indices are not checked and must exist: {5, 0}
        // gives root, Misc, Misc.Thing, while an empty list leaves the root alone.
        m_hub.m_menuStack.clear();
        HubMenu::MenuItem* item = &m_hub.m_rootItem;
        m_hub.m_menuStack.push_back(item);
        for (u32 i : at) {
            item = &item->children[i];
            m_hub.m_menuStack.push_back(item);
        }
    }
    // Runs one update with the given keys pressed together. The input record is new each time, so
    // no press carries over to the next frame. The update is handed m_frame, so a test that
    // unwinds that heap does so after its last look at the result.
    const HubMenuVisual* Frame(const std::vector<HubKey>& keys, float dt = 1.0f / 60.0f) {
        UserInputRecord in{};
        for (HubKey k : keys) PressHubKey(in, k);
        FrameTimeSample time;
        time.dt = dt;
        return m_hub.Update(m_frame.Get(), m_data, in, time, m_audio.get(), state.get());
    }
    // Gives "" both when there is no current item and when the current item is the root, whose
    // path is empty.
    std::string Current() const { return m_hub.CurrentItem() ? m_hub.CurrentItem()->path.c_str() : ""; }

    // m_scope holds what must last for the whole test, such as the track page; m_frame is for a
    // single update and may be unwound between frames.
    HeapScope m_scope{1u << 20};
    HeapScope m_frame{1u << 20};
    GameplayData m_data;
    HubMenu m_hub;
    // Built on the Lua state of the base fixture, which outlives it because members are destroyed
    // before the base.
    std::unique_ptr<AudioSystem> m_audio;
};

TEST_F(HubMenuUpdate, InputsMoveThroughTheTreeWithTheirSounds) {
    // start is the list of child indices for GoTo, and sounds is the whole text from Events(), so
    // a row with one name also proves that no second sound was made.
    struct Case {
        const char* name;
        std::vector<u32> start;
        std::vector<HubKey> keys;
        const char* path;
        const char* sounds;
        bool flash = false;
        bool quit = false;
    };
    // The top items run from 0 (Race) to 6 (Expo), so right from 6 wraps to 0 and left from 0 to
    // 6. Back on a top item leads to Race, not to the root: from Quit at 2 it lands on 0. With
    // select and back together, Misc.Thing is left for Deep and returned to within the frame, with
    // just the cancel sound.
    const Case cases[] = {
        {"right", {0}, {kRight}, "Vehicle", "menuScroll"},
        {"left wraps to the last", {0}, {kLeft}, "Expo", "menuScroll"},
        {"right wraps to the first", {6}, {kRight}, "Race", "menuScroll"},
        {"both arrows: nothing", {1}, {kLeft, kRight}, "Vehicle", ""},
        {"one sibling: no scroll", {4, 0}, {kRight}, "Lone.Only", ""},
        {"back on a later top item: the first", {2}, {kUp}, "Race", "menuScroll"},
        {"back on the first top item: still a scroll", {0}, {kCancel}, "Race", "menuScroll"},
        {"back deeper: one level up", {5, 0}, {kCancel}, "Misc", "menuCancel"},
        {"back two deep", {5, 0, 0}, {kUp}, "Misc.Thing", "menuCancel"},
        {"select enters", {1}, {kOk}, "Vehicle.Select", "menuConfirm"},
        {"down enters too", {5}, {kDown}, "Misc.Thing", "menuConfirm"},
        {"select with back: in and out, no confirm", {5, 0}, {kOk, kCancel}, "Misc.Thing", "menuCancel"},
        {"unhandled leaf: flash and cancel", {5, 0, 0}, {kOk}, "Misc.Thing.Deep", "menuCancel", true},
        {"quit confirm", {2, 0}, {kOk}, "Quit.Confirm", "menuCancel", true, true},
        {"quit confirm with down: nothing", {2, 0}, {kDown}, "Quit.Confirm", "menuCancel", true, false},
        {"quit cancel goes back", {2, 1}, {kOk}, "Quit", "menuCancel"},
        {"arcade with down: handled, no launch", {3, 0}, {kDown}, "Arcade.Beginner", "menuConfirm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GoTo(c.start);
        // All rows share one hub, so what a row sets must be cleared before the next. The "quit
        // confirm" row leaves m_quitRequest true, and the row after it expects false.
        m_hub.m_notAvailableRising = false;
        m_hub.m_notAvailableFlash = 0.0f;
        m_hub.m_quitRequest = false;
        const HubMenuVisual* v = Frame(c.keys);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(Current(), c.path);
        EXPECT_EQ(Events(), c.sounds);
        EXPECT_EQ(m_hub.m_notAvailableFlash > 0.0f, c.flash);
        EXPECT_EQ(m_hub.m_quitRequest, c.quit);
        EXPECT_FALSE(m_hub.m_startRequest);
        // The visual carries the whole stack from the root down, with the current item last; {5,
        // 0} followed by a select gives four entries.
        ASSERT_EQ(v->menuLocation.Size(), m_hub.m_menuStack.size());
        EXPECT_EQ(v->menuLocation[v->menuLocation.Size() - 1], m_hub.CurrentItem());
        // v is not used past this point, so the frame's heap can be given back before the next
        // row.
        m_frame.Get().Unwind();
    }
}

TEST_F(HubMenuUpdate, AnOpenSubPageHoldsTheMenu) {
    HubError error(m_scope.Get());
    // The hub only borrows this pointer, and the page is a local that dies before the fixture's
    // hub does, hence the reset to null at the end of the test.
    m_hub.m_hubError = &error;
    for (HubKey k : {kLeft, kRight, kOk, kDown}) {
        GoTo({1});
        // Set again for each key, so every frame starts with the page pending whatever the
        // previous frame did to it. Without the hold, right from Vehicle would go to Quit and
        // select would enter Vehicle.Select.
        error.m_pending = true;
        Frame({k});
        EXPECT_EQ(Current(), "Vehicle") << k;
        EXPECT_EQ(Events(), "") << k;
    }
    m_hub.m_hubError = nullptr;
}

TEST_F(HubMenuUpdate, TheRootAloneMovesNowhere) {
    HubMenu empty;
    UserInputRecord in{};
    PressHubKey(in, kRight);
    // The audio system and Lua state are null here, so an update on a tree without entries has to
    // manage without both.
    const HubMenuVisual* v = empty.Update(m_frame.Get(), m_data, in, FrameTimeSample(), nullptr, nullptr);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->menuLocation.Size(), 1u);
    EXPECT_EQ(empty.CurrentItem(), &empty.m_rootItem);
}

TEST_F(HubMenuUpdate, TheFlashRisesPastItsPeakThenDecays) {
    m_hub.m_notAvailableRising = true;
    GoTo({0});
    float peak = 0.0f;
    // Forty frames of 0.05 s make two seconds. The peak is sampled after each frame because by the
    // end the flash has already sunk below 0.2.
    for (int i = 0; i < 40; ++i) {
        Frame({}, 0.05f);
        peak = std::max(peak, m_hub.m_notAvailableFlash);
    }
    EXPECT_GE(peak, 2.2f);
    EXPECT_FALSE(m_hub.m_notAvailableRising);
    EXPECT_LT(m_hub.m_notAvailableFlash, 0.2f);
}

// Disabled tracks and the launches, from the test's track tables.
class HubMenuLaunches : public HubMenuUpdate {
protected:
    HubMenuLaunches() {
        // The rules start with 2 laps and each track's ModifyRaceRules sets 9, so 9 laps in the
        // selected rules shows that the track's table was applied. Scene returns the track's name
        // plus "_scene", which tells the tests which table was picked.
        Run(R"(
HubMenu = {}
function HubMenu.HubMenuSetup() return GcNew.HubMenuSetup(1, 1, GcNew.Vec4(1, 1, 1, 0), GcNew.Vec4(0, 0, 0, 0), 2, 0, 0, 0, 0, 0, 0, 0, 0) end
function HubMenu.GetRaceRules(name)
  local r = GcNew.RaceRules()
  SetMembers.RaceRules(r, { numLaps = 2, winCondition = GameRules.TimeTrial })
  return r
end
local function track(name)
  _G[name] = { ModifyRaceRules = function(r) SetMembers.RaceRules(r, { numLaps = 9 }) return r end,
               Scene = function() return name .. "_scene" end }
end
for _, n in ipairs({ "ring", "oval", "charge_uncut", "coast_reverse", "charge", "coast_extended",
                     "tavik_outside", "charge_tutorial" }) do track(n) end
)");
        m_names = ArrayData<rde::string>(2, MemoryTag());
        m_names[0] = "ring";
        m_names[1] = "oval";
        ArrayData<bool> locked(2, MemoryTag());
        m_tracks = m_scope.Get().New<TrackSelectMenu>(m_scope.Get(), nullptr, HubTaskSections(), m_names, locked);
        m_hub.m_trackSelectMenu = m_tracks;
        m_hub.m_trackNames = ArrayData<rde::string>(2, MemoryTag());
        // The same names in the same order as the page's list, since a track is identified by its
        // index in both.
        m_hub.m_trackNames[0] = "ring";
        m_hub.m_trackNames[1] = "oval";
        // The index is that of the track in m_trackNames: 1 is "oval", which thereby refuses time
        // trials, while "ring" at 0 has no entry and stays enabled.
        m_hub.m_disabledRaceModes[1] = ArrayData<GameRules>(1, MemoryTag());
        m_hub.m_disabledRaceModes[1][0] = GameRules::TimeTrial;
        // Matches the top item at index 6, which makes the entries below it competition entries.
        m_hub.m_competitionName = "Expo";
        m_rules.winCondition = GameRules::TimeTrial;
        m_rules.numLaps = 2;
        // The item keeps a pointer to the fixture's m_rules, not its own rules. This is Race.Solo;
        // Race.Pair is left as it was.
        m_hub.m_rootItem.children[0].children[0].raceRules = &m_rules;
        m_hub.m_rootItem.children[0].children[0].numLocalPlayers = 1;
    }
    ArrayData<rde::string> m_names;
    TrackSelectMenu* m_tracks = nullptr;
    RaceRules m_rules;
};

TEST_F(HubMenuLaunches, ARaceEntryOpensTheTracksAndOkLaunchesTheChosenOne) {
    GoTo({0, 0});
    Frame({kOk});
    ASSERT_TRUE(m_tracks->IsActive());
    EXPECT_FALSE(m_tracks->m_model->m_trackDisabled[0]);
    EXPECT_TRUE(m_tracks->m_model->m_trackDisabled[1]) << "the oval does not run time trials";
    EXPECT_EQ(Events(), "menuConfirm");

    // The menu is held while the page is open; left stays on the first track.
    Frame({kLeft});
    // Had the menu not been held, left from Solo would have wrapped to its sibling Race.Pair.
    EXPECT_EQ(Current(), "Race.Solo");
    Frame({kOk});
    EXPECT_TRUE(m_hub.m_startRequest);
    EXPECT_EQ(m_hub.m_selectedScene, "ring_scene");
    EXPECT_EQ(m_hub.m_selectedRules.numLaps, 9u) << "the track's table changed the item's rules";
    EXPECT_EQ(m_hub.m_selectedRules.leaderboardName, "ring") << "best laps go to the track's board";
    EXPECT_TRUE(m_hub.m_selectedRules.vehicleTrails);
    EXPECT_FALSE(m_hub.m_selectedRules.leaderboardWithoutSeason || m_hub.m_selectedRules.isCoop);
    EXPECT_EQ(m_hub.m_numLocalPlayers, 1);
}

TEST_F(HubMenuLaunches, BackClosesTheTrackPage) {
    GoTo({0, 0});
    Frame({kOk});
    // Drops the confirm sound of opening the page, so that the check below sees the cancel alone.
    Events();
    Frame({kCancel});
    EXPECT_FALSE(m_tracks->IsActive());
    EXPECT_EQ(Events(), "menuCancel");
    EXPECT_FALSE(m_hub.m_startRequest);
}

TEST_F(HubMenuLaunches, WithoutRulesEveryTrackIsEnabled) {
    // With no rules there is no win condition to compare with the oval's disabled time trials, so
    // neither track is ruled out.
    m_hub.m_rootItem.children[0].children[1].raceRules = nullptr;
    GoTo({0, 1});
    Frame({kOk});
    ASSERT_TRUE(m_tracks->IsActive());
    EXPECT_FALSE(m_tracks->m_model->m_trackDisabled[0]);
    EXPECT_FALSE(m_tracks->m_model->m_trackDisabled[1]);
}

TEST_F(HubMenuLaunches, CompetitionEntriesPickTheirTablesAndPlayers) {
    struct Case {
        const char* name;
        const char* scene;  // "" for no table
        s32 players;
        u32 racers;
        bool start;
        bool collision;
        bool coop;
    };
    // Every row starts from the same m_rules, so the differences come from the entry's name. "PvE
    // Challenge.4-Player" gives 4 players and 8 racers. The dot is part of the name, and the path
    // simply becomes "Expo.PvE Challenge.4-Player", as if the entry lay one level deeper.
    const Case cases[] = {
        {"Coast Reverse.2-Player", "coast_reverse_scene", 2, 1, true, false, true},
        {"Charge Uncut.Solo", "charge_uncut_scene", 1, 1, true, false, true},
        {"Coast", "coast_extended_scene", 1, 1, true, false, true},
        {"PvE Challenge.4-Player", "tavik_outside_scene", 4, 8, true, true, false},
        {"PvP 1v1 Ladder", "coast_extended_scene", 2, 2, true, true, false},
        {"Co-op Challenge", "", 2, 4, false, true, true},
        {"Something Else.3-Player", "", 3, 1, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HubMenu::MenuItem& expo = m_hub.m_rootItem.children[6];
        // From here until GoTo rebuilds it, the menu stack may still point at the previous row's
        // entry, so no frame may run in between.
        expo.children.clear();
        HubMenu::MenuItem& entry = AddHubMenuItem(expo, c.name);
        entry.raceRules = &m_rules;
        m_hub.m_startRequest = false;
        m_hub.m_selectedScene = "";
        // The "Co-op Challenge" row leaves the page open, and an open page would take the next
        // row's select instead of the menu.
        m_tracks->Close();
        GoTo({6, 0});
        Frame({kOk});
        EXPECT_EQ(m_hub.m_startRequest, c.start);
        EXPECT_EQ(m_hub.m_selectedScene, c.scene);
        EXPECT_EQ(m_hub.m_numLocalPlayers, c.players);
        EXPECT_EQ(m_hub.m_selectedRules.numRacers, c.racers);
        EXPECT_EQ(m_hub.m_selectedRules.collision, c.collision);
        EXPECT_TRUE(m_hub.m_selectedRules.isCompetition);
        EXPECT_EQ(m_hub.m_selectedRules.forcedLoadout, "upgrades");
        EXPECT_EQ(m_hub.m_selectedRules.isCoop, c.coop);
        if (std::string(c.name) == "Co-op Challenge") {
            ASSERT_TRUE(m_tracks->IsActive());
            EXPECT_TRUE(m_tracks->m_model->m_trackDisabled[0]) << "the first track is always disabled";
        }
        m_frame.Get().Unwind();
    }
}

TEST_F(HubMenuLaunches, TheTutorialDrivesItsOwnVehicleWithFourPlayers) {
    m_hub.m_tutorialVehicle = "tutor";
    // Called directly, without a menu position or a track choice; the scene name shows that the
    // "charge_tutorial" table was used.
    m_hub.StartTutorial(state.get());
    EXPECT_TRUE(m_hub.m_startRequest);
    EXPECT_EQ(m_hub.m_selectedScene, "charge_tutorial_scene");
    EXPECT_EQ(m_hub.m_selectedRules.forcedVehicle, "tutor");
    EXPECT_EQ(m_hub.m_selectedRules.winCondition, GameRules(1));
    EXPECT_FALSE(m_hub.m_selectedRules.collision);
    EXPECT_TRUE(m_hub.m_selectedRules.isTutorial);
    EXPECT_EQ(m_hub.m_numLocalPlayers, 4);
}

// The sample content's lessons: the hub's tutorial page starts the lesson
// on "ring" through its race table.
TEST_F(HubMenuLaunches, TheSampleTutorialTableStartsTheRingLesson) {
    Run("Lessons = {}");
    Run(ReadFile(TAVIK_SAMPLE_SOURCE "/packs/game/lessons.lua").c_str());
    m_hub.StartTutorial(state.get());
    EXPECT_TRUE(m_hub.m_startRequest);
    // The fixture's stub would have given "charge_tutorial_scene", so this name proves that the
    // sample's script took its place.
    EXPECT_EQ(m_hub.m_selectedScene, "ring_lesson");
    EXPECT_EQ(m_hub.m_selectedRules.numLaps, 1);
    EXPECT_TRUE(m_hub.m_selectedRules.isTutorial);
}

TEST_F(HubMenuLaunches, TheEventRunsOnItsTrackAsNoPlainRace) {
    // The four results of GetEventInfo end up as the forced vehicle, the name used to look up the
    // rules, the track and the leaderboard's name. The rules start with 4 laps, and the oval's
    // table then makes them 9.
    Run(R"(
function HubMenu.GetEventInfo(name) return "racer", "Event Rules", "oval", "Event Oval" end
function HubMenu.GetRaceRulesByName(name)
  local r = GcNew.RaceRules()
  if name == "Event Rules" then SetMembers.RaceRules(r, { numLaps = 4 }) end
  return r
end
)");
    m_hub.StartEvent(state.get());
    EXPECT_TRUE(m_hub.m_startRequest);
    EXPECT_EQ(m_hub.m_selectedScene, "oval_scene");
    EXPECT_EQ(m_hub.m_selectedRules.numLaps, 9u) << "the event's table changed its rules";
    EXPECT_EQ(m_hub.m_selectedRules.leaderboardName, "Event Oval");
    EXPECT_TRUE(m_hub.m_selectedRules.leaderboardWithoutSeason) << "its board takes no season name";
    EXPECT_FALSE(m_hub.m_selectedRules.vehicleTrails);
    EXPECT_EQ(m_hub.m_selectedRules.forcedVehicle, "racer");
    EXPECT_EQ(m_hub.m_selectedRules.numRacers, 12u);
    EXPECT_EQ(m_hub.m_numLocalPlayers, 1);
}

// The demo build runs the practice event, any other the season's.
TEST_F(HubMenuLaunches, TheDemoFlagChoosesThePracticeEvent) {
    // GetEventInfo hands back the name it was asked for as the board's name, so leaderboardName
    // reveals which event the hub requested.
    Run(R"(
function HubMenu.GetEventInfo(name) return "", "Event Rules", "oval", name end
function HubMenu.GetRaceRulesByName(name) return GcNew.RaceRules() end
)");
    for (const bool demo : {false, true}) {
        Run(demo ? "g_demo = true" : "g_demo = nil");
        m_hub.StartEvent(state.get());
        EXPECT_EQ(m_hub.m_selectedRules.leaderboardName, demo ? "event_practice" : "event_2020");
    }
}

TEST(HubMenuTick, TheZoomDampsTowardsItsTargets) {
    HubZoom zoom;
    zoom.zoomHalfLife = 0.5f;
    zoom.zoomInTarget = 1.0f;
    zoom.dollyInTarget = 0.5f;
    HubMenu hub;
    hub.m_hubZoom = &zoom;
    FrameTimeSample tick;
    // The step equals the half-life, so one tick covers half the distance: the zoom goes from 0 to
    // 0.5 and the dolly from 0 to 0.25.
    tick.dt = 0.5f;
    hub.UpdateTick(nullptr, tick);
    EXPECT_FLOAT_EQ(zoom.zoomIn, 0.5f) << "one half-life halves the distance";
    EXPECT_FLOAT_EQ(zoom.dollyIn, 0.25f);
    // After this many half-lives the remaining distance is far below what a float can resolve near
    // the targets, so the checks that follow ask for exact equality.
    for (int i = 0; i < 200; ++i) hub.UpdateTick(nullptr, tick);
    EXPECT_EQ(zoom.zoomIn, 1.0f) << "it reaches the target exactly";
    EXPECT_EQ(zoom.dollyIn, 0.5f);
}

TEST(HubMenuPreference, APredefinedVehicleIsSavedOnceItChanges) {
    HeapScope scope;
    HubPlatform platform(scope);
    HubVehicle vehicle(scope, platform, nullptr);
    VehicleSelectMenu select(scope, nullptr, vehicle);
    HubMenu hub;
    hub.m_hubVehicle = &vehicle;
    hub.m_vehicleSelectMenu = &select;
    // A built vehicle is set first so that the test can see the predefined choice replace it; the
    // two are not kept together.
    hub.m_preferences.builtVehicle = "mine";
    select.SelectPredefinedVehicle("korvo");
    hub.SaveVehiclePreference();
    EXPECT_EQ(hub.m_preferences.preDefinedVehicle, "korvo");
    EXPECT_TRUE(hub.m_preferences.builtVehicle.empty());
    EXPECT_FALSE(hub.m_preferences.dirty) << "written";
    // A separate object loads the stored preferences, so the name it finds must have been written
    // out and not merely kept in the hub.
    Preferences read;
    ASSERT_TRUE(read.Load());
    EXPECT_EQ(read.preDefinedVehicle, "korvo");
    // Nothing was selected since the last save, so this one must not leave the preferences marked
    // as changed.
    hub.SaveVehiclePreference();
    EXPECT_FALSE(hub.m_preferences.dirty);
}

TEST(HubMenuVideo, AVideoIdIsPercentEncodedIntoTheAddress) {
    EXPECT_EQ(HubMenu::TutorialVideoAddress("12345"), "https://www.twitch.tv/videos/12345");
    // Slash, question mark and equals sign become %2F, %3F and %3D, so the id stays a single path
    // segment and cannot begin a query; letters, digits and dots pass unchanged.
    EXPECT_EQ(HubMenu::TutorialVideoAddress("1/../x?a=b"), "https://www.twitch.tv/videos/1%2F..%2Fx%3Fa%3Db");
}

}  // namespace
}  // namespace tavik::test
