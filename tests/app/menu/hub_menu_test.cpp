// The hub: its launch of the current item's race, and what it reads from
// its scripts (the menu tree, the pages it makes once, cameras and zoom).
#include "menu/hub_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/startup_options.h"
#include "lua/lua_support.h"
#include "menu/hub_controls_pages.h"
#include "menu/hub_home.h"
#include "menu/hub_select_pages.h"
#include "menu/hub_vehicle_pages.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "tavik/input/game_input_devices.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

// ---- Launch ----------------------------------------------------------------

struct LaunchCase {
    const char* name;
    // The dotted path from the top-level item down. A part named exactly "Ranked" makes the race a
    // competition.
    const char* path;
    // A negative count means that nobody drives.
    s32 itemPlayers;
    GameRules winCondition;
    bool tutorial;
    // expected
    u32 timeLimit;
    bool competition;
    // The expected slots in order, as controller and spectator flag. {0, true} is a watcher
    // holding controller 0, while {-1, true} is an added spectator without a controller.
    std::vector<GameClientPlayer> players;
    const char* cars;
    // Whether the parts built in the hub go along with the vehicle; the tutorial takes its named
    // vehicle without them.
    bool partTree;
};

// ReadRaceRules copies the current item's rules and player count into the hub, and FillSceneConfig
// then writes the scene from those copies and the selected vehicle, so the two calls need this
// order. Three players leave a slot free and a spectator joins them, four fill the client, and a
// single player gets no spectator.
TEST(HubMenuLaunch, TheCurrentItemBecomesTheScenesConfiguration) {
    const LaunchCase cases[] = {
        {"no players: one watching", "Race.Solo", -2, GameRules::TimeTrial, false, 90, false, {{0, true}}, "korvo", true},
        {"one player", "Race.Solo", 1, GameRules::TimeTrial, false, 90, false, {{0, false}}, "korvo", true},
        {"three and a spectator", "Race.Split", 3, GameRules::FreeForAll, false, 90, false,
         {{0, false}, {1, false}, {2, false}, {-1, true}}, "korvo", true},
        {"four, no spectator", "Race.Split", 4, GameRules::FreeForAll, false, 90, false,
         {{0, false}, {1, false}, {2, false}, {3, false}}, "korvo", true},
        {"sectors: no clock", "Race.Capture", 1, GameRules::AllSectorsCaptured, false, 0, false, {{0, false}}, "korvo",
         true},
        {"team sectors: no clock", "Race.Team", 1, GameRules::TeamSectorsCaptured, false, 0, false, {{0, false}},
         "korvo", true},
        {"ranked inside the path", "Main.Race.Ranked.Duel", 1, GameRules::TimeTrial, false, 90, true, {{0, false}},
         "korvo", true},
        {"ranked in other letters", "Main.race.ranked", 1, GameRules::TimeTrial, false, 90, false, {{0, false}},
         "korvo", true},
        {"tutorial: its vehicle, no parts", "Tutorial", 4, GameRules(1), true, 90, false,
         {{0, false}, {1, false}, {2, false}, {3, false}}, "tutor", false},
    };
    for (const LaunchCase& c : cases) {
        // Everything is made anew for each case, so no rules or players carry over from the one
        // before.
        HeapScope scope;
        HubPlatform platform(scope);
        HubVehicle vehicle(scope, platform, nullptr);
        VehicleSelectMenu select(scope, nullptr, vehicle);
        select.SelectPredefinedVehicle("korvo");
        VehiclePart* const built = reinterpret_cast<VehiclePart*>(&platform);  // only compared
        // The scene should receive this very pointer as its custom vehicle, so any recognisable
        // address will do. It does not point at a real part and must not be read through.
        vehicle.m_partTree = built;

        HubMenu hub;
        hub.m_vehicleSelectMenu = &select;
        hub.m_hubVehicle = &vehicle;
        hub.m_tutorialVehicle = "tutor";
        hub.m_selectedScene = "ring";
        RaceRules rules;
        rules.winCondition = c.winCondition;
        rules.timeLimit = 90;
        rules.isTutorial = c.tutorial;
        HubMenu::MenuItem item;
        item.path = c.path;
        item.raceRules = &rules;
        item.numLocalPlayers = c.itemPlayers;
        // A single entry on the stack is the current item. The hub keeps its address, so the item
        // and its rules have to outlive both calls below.
        hub.m_menuStack.push_back(&item);

        hub.ReadRaceRules();
        GameSceneConfig config;
        // Stale values that the hub must overwrite: the count goes from 5 to 1 and the id from 99
        // to 0.
        config.numClients = 5;
        config.clients[0].clientId = 99;
        hub.FillSceneConfig(config);

        EXPECT_EQ(config.scene, "ring") << c.name;
        EXPECT_EQ(config.raceRules.timeLimit, c.timeLimit) << c.name;
        EXPECT_EQ(config.raceRules.isCompetition, c.competition) << c.name;
        EXPECT_EQ(config.numClients, 1u) << c.name;
        EXPECT_EQ(config.clients[0].clientId, 0u) << c.name << ": no game client";
        // This one has to be fatal, because the loop below reads as many slots as are expected.
        ASSERT_EQ(config.clients[0].numPlayers, c.players.size()) << c.name;
        for (u32 i = 0; i < c.players.size(); ++i) {
            EXPECT_EQ(config.clients[0].players[i].localController, c.players[i].localController) << c.name << i;
            EXPECT_EQ(config.clients[0].players[i].spectator, c.players[i].spectator) << c.name << i;
        }
        EXPECT_EQ(config.cars, c.cars) << c.name;
        EXPECT_EQ(config.customVehicle, c.partTree ? built : nullptr) << c.name;
        // The sector cases clear the clock and the ranked one sets the competition flag. Both
        // happen on a copy, since the menu item is used again for later launches.
        EXPECT_EQ(rules.timeLimit, 90u) << c.name << ": the item's rules stay as they were";
    }
}

// Each case sets a single flag, so the result shows where it lands: hub flag i arrives as scene
// flag (i + 2) % 3 in the order listed below. Flag 0 becomes alternateTeams, 1 becomes
// matchVehicleColours and 2 becomes nameAiDriversByCar.
TEST(HubMenuLaunch, LeagueFieldsArriveWithTheFlagsRotated) {
    HubMenu hub;
    hub.m_leagueName = "ostrel";
    hub.m_leagueTeamA = "red";
    hub.m_leagueTeamB = "blue";
    const struct {
        bool hub[3];
        bool scene[3];  // matchVehicleColours, nameAiDriversByCar, alternateTeams
    } cases[] = {
        {{true, false, false}, {false, false, true}},
        {{false, true, false}, {true, false, false}},
        {{false, false, true}, {false, true, false}},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 3; ++i) hub.m_leagueSceneFlags[i] = c.hub[i];
        GameSceneConfig config;
        // No item is on the stack and no rules were read: the league fields come straight from the
        // hub's own members.
        hub.FillSceneConfig(config);
        EXPECT_EQ(config.filter, "ostrel");
        EXPECT_EQ(config.teamFilter1, "red");
        EXPECT_EQ(config.teamFilter2, "blue");
        EXPECT_EQ(config.matchVehicleColours, c.scene[0]);
        EXPECT_EQ(config.nameAiDriversByCar, c.scene[1]);
        EXPECT_EQ(config.alternateTeams, c.scene[2]);
    }
}

TEST(HubMenuLaunch, AnItemWithoutRulesKeepsThePlayersAndTakesDefaultRules) {
    HubMenu hub;
    hub.m_numLocalPlayers = 2;
    // A leftover value. The 3 expected below is the default, which shows that the rules were reset
    // and not merely left alone.
    hub.m_selectedRules.numLaps = 9;
    HubMenu::MenuItem item;
    item.path = "Quit";
    hub.m_menuStack.push_back(&item);
    {
        // The inner block limits the expected assertion to this one call, so one raised later is
        // not swallowed.
        ExpectAssertions expect;
        hub.ReadRaceRules();
        EXPECT_TRUE(expect.Saw("false"));
    }
    EXPECT_EQ(hub.m_selectedRules.numLaps, 3u);
    // The item's own player count is not taken when it has no rules.
    EXPECT_EQ(hub.m_numLocalPlayers, 2);
}

TEST(HubMenuLaunch, MoreLocalPlayersThanAClientHoldsAreCutToFour) {
    HubMenu hub;
    // Set directly on the hub, so the limit is tested in FillSceneConfig itself, whatever the menu
    // items allow.
    hub.m_numLocalPlayers = 6;
    LogCapture log;
    GameSceneConfig config;
    hub.FillSceneConfig(config);
    ASSERT_EQ(config.clients[0].numPlayers, 4u);
    EXPECT_EQ(config.clients[0].players[3].localController, 3);
    // The last slot goes to a driver; with the client full, no spectator is added.
    EXPECT_FALSE(config.clients[0].players[3].spectator);
    EXPECT_TRUE(log.Has("6 local players: the race takes the first 4"));
}

// ---- Lua configuration -----------------------------------------------------

// The sample hub script gives every page what it reads; each test then
// replaces the parts it is about.
const char kBase[] = R"(
function HubMenu.GetTutorialVehicle() return 'tutor' end
function HubMenu.GetCompetitionVehicle() return 'rally' end
function TryGetGlobal(name) return rawget(_G, name) end
)";

// A menu with Cell at two levels and Mods at the top, both hidden by default, and Cells as a near
// miss that must stay. Controls has no entry here because its children come from the input
// devices. A player count of -1 means the parent's count. The keep table holds a reference to each
// rules object made by ModifyRaceRules, so that the Lua collector does not free it while the hub
// is reading it.
const char kTree[] = R"(
local menu = {
  MainMenu = { 'Race', 'Cell', 'Cells', 'Controls', 'Mods', 'Quit' },
  Race = { 'Solo', 'Pair', 'Cell', 'Ranked' },
  Ranked = { 'Duel' },
  Cell = { 'Deep' },
  Mods = { 'Deeper' },
  Quit = { 'Confirm', 'Cancel' },
}
function HubMenu.GetMenu(name, vr, competition, tutorial) return menu[name] or {} end
function HubMenu.GetInfoRML(name) return 'info_' .. name end
keep = {}
local race = GcNew.RaceRules()
SetMembers.RaceRules(race, { numLaps = 5, cheats = true })
function HubMenu.GetRaceRules(name) if name == 'Race' then return race end return nil end
local players = { Race = 1, Solo = -1, Pair = 2, Ranked = 3 }
local laps = { Race = 6, Solo = 7, Pair = 7, Ranked = 7, Duel = 8 }
function HubMenu.ModifyRaceRules(name, rules, scope)
  local r = GcNew.RaceRules()
  -- Only the top item's own rules carry cheats: the hub passes them down.
  SetMembers.RaceRules(r, { numLaps = laps[name] or 9, cheats = name == 'Race' })
  keep[#keep + 1] = r
  return r, players[name] or -1
end
)";

std::string SampleHubScript() { return ReadFile(TAVIK_SAMPLE_DATA "/game/hub.lua"); }

// The ids default to zero, and the product comes before the vendor, both here and in the call to
// the script.
UserInputDeviceId Device(const char* name, InputDeviceClass::Type kind, u32 product = 0, u32 vendor = 0) {
    UserInputDeviceId d;
    d.name = name;
    d.productId = product;
    d.vendorId = vendor;
    d.deviceClass = kind;
    return d;
}

// Loads the sample script and then the small base script into a fresh HubMenu table; a function
// defined later replaces the earlier one of that name. A test therefore runs its own Lua and fills
// m_devices before its first call to Hub(), because the constructor reads both.
class HubMenuLua : public LuaFixture {
protected:
    HubMenuLua() {
        g_hubSplashRun.Renew();  // each hub here is the run's first
        RegisterGameLuaTypes(L);
        // The table has to exist before a script can define functions in it.
        Run("HubMenu = {}");
        Run(SampleHubScript().c_str());
        Run(kBase);
    }
    // Makes the hub on the first call and returns the same one afterwards, so hasVr counts only on
    // that first call.
    HubMenu& Hub(bool hasVr = false) {
        if (!m_hub)
            m_hub = m_scope.Get().New<HubMenu>(m_scope, nullptr, HubTaskSections(), nullptr, state.get(), hasVr,
                                               nullptr, ArrayView<const UserInputDeviceId>(m_devices.data(),
                                                                                           u32(m_devices.size())));
        return *m_hub;
    }
    // Reads the scripts again into the existing hub, so Lua run since the first load takes effect.
    void Reload() { Hub().InitializeLua(m_scope, HubTaskSections(), state.get(), false); }
    // Walks the whole tree with a stack of its own and compares full paths; an empty path finds
    // the root. The result is null when nothing matches. Since a reload builds the items anew,
    // look them up again after one.
    const HubMenu::MenuItem* Find(const char* path) {
        std::vector<const HubMenu::MenuItem*> open{&Hub().m_rootItem};
        while (!open.empty()) {
            const HubMenu::MenuItem* item = open.back();
            open.pop_back();
            if (item->path == path) return item;
            for (const HubMenu::MenuItem& child : item->children) open.push_back(&child);
        }
        return nullptr;
    }
    std::vector<std::string> Children(const HubMenu::MenuItem& item) {
        std::vector<std::string> names;
        for (const HubMenu::MenuItem& child : item.children) names.push_back(child.name.c_str());
        return names;
    }

    // The hub gets a view of this vector when it is made.
    std::vector<UserInputDeviceId> m_devices;
    HeapScope m_scope{8 << 20};
    // Lives in m_scope, which frees it; nothing here deletes it.
    HubMenu* m_hub = nullptr;
};

using Names = std::vector<std::string>;

// Hiding goes by the exact name, so Cell goes and Cells stays, and a hidden item takes its whole
// branch with it. Ranked comes fourth in the script's list but gets index 2 once Cell is left out,
// and index 3 when hidden items are shown.
TEST_F(HubMenuLua, TheTreeHidesCellAndModsAtEveryLevelAndBuildsPaths) {
    Run(kTree);
    HubMenu& hub = Hub();
    EXPECT_EQ(Children(hub.m_rootItem), (Names{"Race", "Cells", "Controls", "Quit"}));
    const HubMenu::MenuItem* race = Find("Race");
    ASSERT_NE(race, nullptr);
    EXPECT_EQ(Children(*race), (Names{"Solo", "Pair", "Ranked"}));
    const HubMenu::MenuItem* duel = Find("Race.Ranked.Duel");
    ASSERT_NE(duel, nullptr);
    EXPECT_EQ(duel->name, "Duel");
    EXPECT_EQ(duel->infoRML, "info_Duel");
    EXPECT_EQ(Find("Race.Ranked")->index, 2) << "counted among the items kept";
    EXPECT_EQ(Find("Race.Cell"), nullptr);
    EXPECT_EQ(Find("Mods.Deeper"), nullptr);
    // The root has a name but an empty path, so paths start at the top-level item: "Race" and not
    // "MainMenu.Race".
    EXPECT_EQ(hub.m_rootItem.path, "");
    EXPECT_EQ(hub.m_rootItem.name, "MainMenu");
    // The root and its first child: a fresh hub starts with the first top-level item as the
    // current one.
    ASSERT_EQ(hub.m_menuStack.size(), 2u);
    EXPECT_EQ(hub.CurrentItem(), &hub.m_rootItem.children[0]);
    EXPECT_EQ(hub.m_hubInfo->m_selected, -1) << "'info_Race' is not among the info documents";

    // The filter is applied while the tree is built, so changing the flag shows no effect before a
    // reload.
    hub.m_hideHiddenItems = false;
    Reload();
    EXPECT_EQ(Children(hub.m_rootItem), (Names{"Race", "Cell", "Cells", "Controls", "Mods", "Quit"}));
    ASSERT_NE(Find("Race.Cell"), nullptr);
    EXPECT_NE(Find("Mods.Deeper"), nullptr);
    EXPECT_EQ(Find("Race.Ranked")->index, 3);
}

// The parent's rules and player count are handed to ModifyRaceRules for each child, and what it
// returns becomes the child's own. For Duel the script gives 8 laps and -1 players, so the count
// is Ranked's 3.
TEST_F(HubMenuLua, RulesComeDownTheTreeThroughTheScripts) {
    Run(kTree);
    Hub();
    const struct {
        const char* path;
        bool rules;
        u32 laps;
        s32 players;
    } cases[] = {
        {"Race", true, 6, 1},              // its own rules, made anew by the scripts
        {"Race.Solo", true, 7, 1},         // the parent's, modified; -1 takes the parent's players
        {"Race.Pair", true, 7, 2},
        {"Race.Ranked", true, 7, 3},
        {"Race.Ranked.Duel", true, 8, 3},
        {"Quit", false, 0, 0},             // a chain without rules
        {"Quit.Confirm", false, 0, 0},
    };
    for (const auto& c : cases) {
        const HubMenu::MenuItem* item = Find(c.path);
        ASSERT_NE(item, nullptr) << c.path;
        ASSERT_EQ(item->raceRules != nullptr, c.rules) << c.path;
        EXPECT_EQ(item->numLocalPlayers, c.players) << c.path;
        // Quit has no rules and no parent with rules, so there is nothing more to compare.
        if (!c.rules) continue;
        EXPECT_EQ(item->raceRules->numLaps, c.laps) << c.path;
        // The script cleared it; the parent's set flag wins.
        EXPECT_TRUE(item->raceRules->cheats) << c.path;
        // Cuts the path at its last dot, so "Race.Ranked.Duel" gives "Race.Ranked". A path without
        // a dot stays whole and finds the item itself, which the next condition leaves out.
        const HubMenu::MenuItem* parent = Find(std::string(c.path).substr(0, std::string(c.path).rfind('.')).c_str());
        if (parent && parent != item) {
            EXPECT_NE(item->raceRules, parent->raceRules) << c.path << ": rules of its own";
        }
    }
}

TEST_F(HubMenuLua, ControlsListsOneItemPerDeviceGroupAndOnePagePerGroup) {
    Run(kTree);
    // Two pads share one group and the mouse gets no entry, so five devices give three items. The
    // joystick is listed under its own device name.
    m_devices = {Device("Keyboard", InputDeviceClass::Keyboard), Device("Pad", InputDeviceClass::Gamepad),
                 Device("Mouse", InputDeviceClass::Mouse), Device("Pad", InputDeviceClass::Gamepad),
                 Device("Wheel", InputDeviceClass::Joystick, 0x1234, 0x046d)};
    // The script logs its arguments in calls, which later shows the order of the pages and whether
    // a reload asks again. The wheel gets no full-screen image.
    Run(R"(
      function HubMenu.GetControlMenu(name, second, first)
        calls = (calls or '') .. name .. ':' .. second .. ':' .. first .. ' '
        local full = name ~= 'Wheel' and 'full.png' or ''
        return { menuId = 'Controls.' .. name, menuImage = name .. '.png', menuRml = 'controls.rml',
                 fullscreenImage = full, fullscreenRml = 'full.rml' }
      end)");
    HubMenu& hub = Hub();
    const HubMenu::MenuItem* controls = Find("Controls");
    ASSERT_NE(controls, nullptr);
    // The menu keeps the order in which the device groups first appear, unlike the pages below,
    // which put the gamepad first.
    EXPECT_EQ(Children(*controls), (Names{"Keyboard", "Gamepad", "Wheel"}));
    EXPECT_EQ(Find("Controls.Wheel")->index, 2);

    // The pages: gamepad first, then keyboard, then the other devices.
    EXPECT_EQ(Eval("calls"), "Gamepad:0:0 Keyboard:0:0 Wheel:4660:1133 ");
    ASSERT_NE(hub.m_gamePadMenus, nullptr);
    ASSERT_EQ(hub.m_gamePadMenus->Size(), 3u);
    // Both lists have one place per device group. A group without a full-screen image leaves a
    // null there, so the same index means the same device in both.
    ASSERT_EQ(hub.m_fullscreenControlsMenus->Size(), 3u);
    EXPECT_EQ((*hub.m_gamePadMenus)[0]->m_menuId, "Controls.Gamepad");
    EXPECT_EQ((*hub.m_gamePadMenus)[1]->m_deviceName, "Keyboard");
    EXPECT_EQ((*hub.m_gamePadMenus)[2]->m_image, "Wheel.png");
    EXPECT_NE((*hub.m_fullscreenControlsMenus)[1], nullptr);
    EXPECT_EQ((*hub.m_fullscreenControlsMenus)[2], nullptr) << "no full-screen image";

    // A reload keeps the pages it made.
    GamePadMenu* first = (*hub.m_gamePadMenus)[0];
    Reload();
    EXPECT_EQ((*hub.m_gamePadMenus)[0], first);
    // An unchanged log means the reload did not even call GetControlMenu again.
    EXPECT_EQ(Eval("calls"), "Gamepad:0:0 Keyboard:0:0 Wheel:4660:1133 ");
}

TEST_F(HubMenuLua, AReloadPutsTheCurrentItemBackOnTheFirstTopLevelItem) {
    Run(kTree);
    HubMenu& hub = Hub();
    // Index 2 is Ranked, as Cell is hidden. The stack now reads root, Race, Ranked, Duel, and all
    // but the root point into children that the reload replaces, so it has to be rebuilt.
    hub.m_menuStack.push_back(&hub.m_rootItem.children[0].children[2]);
    hub.m_menuStack.push_back(&hub.m_rootItem.children[0].children[2].children[0]);
    TrackSelectMenu* tracks = hub.m_trackSelectMenu.Get();
    HubHome* home = hub.m_hubHome.Get();
    Reload();
    ASSERT_EQ(hub.m_menuStack.size(), 2u);
    EXPECT_EQ(hub.m_menuStack[0], &hub.m_rootItem);
    EXPECT_EQ(hub.CurrentItem()->path, "Race");
    EXPECT_EQ(hub.m_trackSelectMenu.Get(), tracks) << "made once";
    EXPECT_EQ(hub.m_hubHome.Get(), home);
    // One load from the constructor and one from the reload: the page object stays, but its script
    // data is read again.
    EXPECT_EQ(hub.m_trackSelectMenu->m_luaLoads, 2u);
}

TEST_F(HubMenuLua, AnEmptyMenuLeavesTheRootCurrent) {
    Run("function HubMenu.GetMenu() return {} end");
    // The capture has to start before the hub is made, since the message is logged during
    // construction.
    LogCapture log;
    HubMenu& hub = Hub();
    // The root stays on the stack, so CurrentItem still has something to return.
    ASSERT_EQ(hub.m_menuStack.size(), 1u);
    EXPECT_EQ(hub.CurrentItem(), &hub.m_rootItem);
    EXPECT_TRUE(log.Has("The script menu is empty: the hub waits for a reload"));
}

TEST_F(HubMenuLua, TheSampleScriptFillsThePagesCamerasAndZoom) {
    HubMenu& hub = Hub();
    EXPECT_EQ(Children(hub.m_rootItem), (Names{"Race", "Vehicle", "Home", "Settings", "Controls", "Twitch", "Quit"}));
    EXPECT_EQ(Children(*Find("Twitch")), (Names{"Stream", "Tutorials"}));
    EXPECT_EQ(Children(*Find("Vehicle")), (Names{"Select", "Build"}));
    EXPECT_FLOAT_EQ(hub.m_fullscreenControlsFade, 0.25f);
    // This and the competition vehicle come from the base script, and the tree, cameras and zoom
    // from the sample script.
    EXPECT_EQ(hub.m_tutorialVehicle, "tutor");
    EXPECT_EQ(hub.m_tutorialVehicleSet, "") << "nil";
    EXPECT_EQ(hub.m_competitionVehicle, "rally");
    EXPECT_EQ(hub.m_competitionName, "???");
    EXPECT_FLOAT_EQ(hub.m_cameraPositions[1].cameraData[0], 40.0f);
    EXPECT_FLOAT_EQ(hub.m_cameraPositions[3].cameraData[0], 50.0f);
    EXPECT_FLOAT_EQ(hub.m_hubZoom->zoomFov, 25.0f);
    EXPECT_FLOAT_EQ(hub.m_hubZoom->zoomHalfLife, 0.5f);
    EXPECT_FLOAT_EQ(hub.m_hubZoom->dollyDistance, 2.0f);
    ASSERT_EQ(hub.m_disabledRaceModes[0].Length(), 1u);
    EXPECT_EQ(hub.m_disabledRaceModes[0][0], GameRules::TeamSectorsCaptured);
    ASSERT_NE(hub.m_hubSplash, nullptr);
    EXPECT_EQ(hub.m_hubSplash->m_quads.Size(), 1u);
    ASSERT_NE(hub.m_tutorialSelect, nullptr);
    EXPECT_EQ(hub.m_tutorialSelect->m_model->m_tutorialIds.size(), 1u);
    EXPECT_EQ(hub.m_trackSelectMenu->m_model->Count(), 2u);
    EXPECT_EQ(hub.m_vehicleSelectMenu->m_selectedPredefinedVehicle, "default");

    // The home page: four tiles, their callbacks by name, one leaderboard.
    ASSERT_NE(hub.m_hubHome, nullptr);
    EXPECT_EQ(hub.m_hubHome->m_items.size(), 4u);
    EXPECT_EQ(hub.m_hubHome->m_curveFn, "CurvedMenuSetup");
    EXPECT_EQ(hub.m_hubHome->m_quadFn, "LevelSelectQuad");
    EXPECT_FLOAT_EQ(hub.m_hubHome->m_spacing, 8.25f);
    const HubHomeTiles& tiles = hub.m_homeTiles;
    // The script gives callbacks by name, and the hub turns each into a function and an object.
    // The fourth tile has no press callback, only an update.
    EXPECT_EQ(tiles.pressed[0].function, &HubMenu::GoToLeague);
    EXPECT_EQ(tiles.pressed[1].function, &HubMenu::GoToTutorial);
    EXPECT_EQ(tiles.pressed[2].function, &HubMenu::GoToEvent);
    EXPECT_EQ(tiles.pressed[3].function, nullptr);
    EXPECT_EQ(tiles.updates[3].object, hub.m_hubBestTimes.Get());
    ASSERT_NE(hub.m_hubLeaderboards, nullptr);
    ASSERT_EQ(hub.m_hubLeaderboards->Size(), 1u);
    ASSERT_EQ(tiles.children[3].size(), 1u);
    EXPECT_EQ(tiles.children[3][0].document, "home_leaderboard.rml");
    // The child document's update is tied to the leaderboard made for it, so the two have to be
    // created together.
    EXPECT_EQ(tiles.children[3][0].update.object, (*hub.m_hubLeaderboards)[0]);

    // The tiles' callbacks close the home page.
    const struct {
        void (*press)(void*);
        bool tutorial, event;
    } presses[] = {{&HubMenu::GoToTutorial, true, false}, {&HubMenu::GoToEvent, false, true}};
    for (const auto& p : presses) {
        // Both flags are cleared for each press, so a flag seen afterwards comes from that press
        // alone.
        hub.m_goToTutorial = hub.m_goToEvent = false;
        // The page has to be active first, or the closed state below would prove nothing.
        hub.m_hubHome->m_state = HubHome::kActive;
        p.press(&hub);
        EXPECT_FALSE(hub.m_hubHome->IsActive());
        EXPECT_EQ(hub.m_goToTutorial, p.tutorial);
        EXPECT_EQ(hub.m_goToEvent, p.event);
    }
}

TEST_F(HubMenuLua, WithAHeadsetThereIsNoSplash) {
    EXPECT_EQ(Hub(true).m_hubSplash, nullptr);
    // This call passes no headset, but it returns the hub made in the call above.
    EXPECT_TRUE(Hub().m_vrDevice);
}

TEST_F(HubMenuLua, ScriptsThatBreakTheContractAreReported) {
    // Each script replaces one function with one whose result breaks a single rule: a locked list
    // that does not match its names, too few camera numbers, a zero half-life, or item rules
    // already marked as a competition.
    const struct {
        const char* script;
        const char* assertion;
    } cases[] = {
        {"function HubMenu.GetTrackLocked() return {} end", "numTracks == trackLocked.Size()"},
        {"function HubMenu.GetModTrackLocked() return { true } end", "m_modTrackNames.Size() == modTrackLocked.Size()"},
        {"function HubMenu.GetCameraData() return { 1, 2, 3 } end", "cameraData.Size() == span* Camera_Count"},
        {"function HubMenu.HubZoomData() return { a = 1, b = 0, c = 1 } end", "0.0f < hubZoomData.b"},
        {"function HubMenu.GetRaceRules(n) if n == 'Race' then local r = GcNew.RaceRules() "
         "SetMembers.RaceRules(r, { isCompetition = true }) keepRules = r return r end end",
         "!mi.raceRules->isCompetition"},
    };
    for (const auto& c : cases) {
        // A fresh table and the sample scripts undo the previous case's replacement; the broken
        // function goes in last so that it wins.
        Run("HubMenu = {}");
        Run(SampleHubScript().c_str());
        Run(kBase);
        Run(c.script);
        HeapScope scope(8 << 20);
        // Has to exist before the hub, because the assertions are raised inside the constructor.
        ExpectAssertions expect;
        HubMenu hub(scope, nullptr, HubTaskSections(), nullptr, state.get(), false, nullptr, {});
        // The text is matched against the asserted expression as written in the source, spacing
        // included, so rewording that expression means changing the table too.
        EXPECT_TRUE(expect.Saw(c.assertion)) << c.assertion;
    }
}

// Each camera takes four numbers in turn, so of these five the first four fill camera 0 and the
// fifth is the first value of camera 1. The rest keep their defaults, and the size mismatch is
// still reported.
TEST_F(HubMenuLua, AShortCameraListFillsOnlyTheNumbersItGave) {
    Run("function HubMenu.GetCameraData() return { 1, 2, 3, 4, 5 } end");
    ExpectAssertions expect;
    HubMenu& hub = Hub();
    EXPECT_TRUE(expect.Saw("cameraData.Size() == span* Camera_Count"));
    EXPECT_FLOAT_EQ(hub.m_cameraPositions[0].cameraData[3], 4.0f);
    EXPECT_FLOAT_EQ(hub.m_cameraPositions[1].cameraData[0], 5.0f);
    EXPECT_FLOAT_EQ(hub.m_cameraPositions[1].cameraData[1], 0.05f) << "kept its default";
    // Camera 3 got no number, so this is its default and not the 50 of the sample script.
    EXPECT_FLOAT_EQ(hub.m_cameraPositions[3].cameraData[0], 55.0f);
}

TEST_F(HubMenuLua, TilesAndTracksPastTheHubsRoomAreLeftOutAndLogged) {
    // Five tiles meet room for four, and 43 tracks meet room for the disabled modes of 42. The
    // locked list is as long as the names, so the size check between the two stays quiet.
    Run(R"(
      function HubMenu.GetHubHomeConfig()
        local t = {}
        for i = 1, 5 do t[i] = { name = 'tile' .. i, rml = 'tile' .. i .. '.rml', linkURL = '', childRMLs = {} } end
        return t
      end
      local names, locked = {}, {}
      for i = 1, 43 do names[i] = 'ring'; locked[i] = false end
      function HubMenu.GetTrackNames() return names end
      function HubMenu.GetTrackLocked() return locked end)");
    LogCapture log;
    HubMenu& hub = Hub();
    EXPECT_EQ(hub.m_hubHome->m_items.size(), 4u);
    EXPECT_TRUE(log.Has("5 home tiles: the page shows the first 4"));
    // All names are kept; only the disabled modes are limited.
    EXPECT_EQ(hub.m_trackNames.Length(), 43u);
    // Index 41 is the last place with room for disabled modes, and it is still filled.
    EXPECT_EQ(hub.m_disabledRaceModes[41].Length(), 1u);
    EXPECT_TRUE(log.Has("43 tracks: the disabled modes of tracks past 42 are not kept"));
}

TEST_F(HubMenuLua, ReloadMarkupAsksEveryPageToReload) {
    HubMenu& hub = Hub();
    // The call only raises flags; the reload itself is left to a later pass.
    hub.ReloadMarkup();
    EXPECT_TRUE(hub.m_reloadMarkup);
    EXPECT_TRUE(hub.m_readyWarningQuad->m_reloadRequested);
    EXPECT_TRUE(hub.m_hubError->m_quad->m_reloadRequested);
    const TrackSelectMenuV& tracks = *hub.m_trackSelectMenu->m_view;
    // An empty list would let the loop pass without checking anything.
    ASSERT_GT(tracks.m_count, 0u);
    for (u32 i = 0; i < tracks.m_count; ++i) EXPECT_TRUE(tracks.m_items[i]->m_reloadRequested) << i;
    for (u32 i = 0; i < VehicleSelectMenu::kQuads; ++i)
        EXPECT_TRUE(hub.m_vehicleSelectMenu->Quad(i)->m_reloadRequested) << i;
    const TutorialSelectMenuV& tutorials = *hub.m_tutorialSelect->m_view;
    ASSERT_GT(tutorials.m_count, 0u);
    for (u32 i = 0; i < tutorials.m_count; ++i) EXPECT_TRUE(tutorials.m_items[i]->m_reloadRequested) << i;
    for (u32 i = 0; i < hub.m_hubSplash->m_quads.Size(); ++i)
        EXPECT_TRUE(hub.m_hubSplash->m_quads[i]->m_reloadRequested);
}

TEST_F(HubMenuLua, TheTrackPageMovesWithLeftAndRight) {
    // The script replaces the track list and gives coast and charge the table of functions that
    // the page calls by track name; ring keeps the one from the sample script.
    Run(R"(
      function HubMenu.GetTrackNames() return { 'ring', 'coast', 'charge' } end
      function HubMenu.GetTrackLocked() return { false, true, false } end
      coast = { DisabledRaceModes = function() return {} end, TrackInfo = function() return 'Coast', '', '' end }
      charge = coast)");
    TrackSelectMenu& tracks = *Hub().m_trackSelectMenu;
    ArrayData<bool> disabled(3, MemoryTag());
    tracks.Activate(disabled);
    MenuUserInput input{};
    // The selection stops at both ends and does not wrap: left on ring stays there, and a third
    // right stays on charge. A locked track can still be selected and is only reported as locked.
    const struct {
        bool left, right;
        const char* track;
        bool locked;
    } steps[] = {{true, false, "ring", false},  {false, true, "coast", true}, {false, true, "charge", false},
                 {false, true, "charge", false}, {true, false, "coast", true}};
    for (const auto& s : steps) {
        // Both counts are written at each step, so a press from the step before does not act
        // twice.
        input.left.presses = s.left;
        input.right.presses = s.right;
        TrackSelectMenuVisual visual;
        tracks.Update(m_scope, input, FrameTimeSample(), visual);
        EXPECT_STREQ(tracks.SelectedTrackName(), s.track);
        EXPECT_EQ(tracks.SelectedTrackLocked(), s.locked);
    }
}

}  // namespace
}  // namespace tavik::test
