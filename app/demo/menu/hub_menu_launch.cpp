// The race the hub launches: the current item's rules into the pending
// launch, and the pending launch into the next scene's configuration.
#include <lua.hpp>

#include <cstring>

#include "menu/hub_script_calls.h"
#include "menu/hub_league_menu.h"
#include "menu/hub_menu.h"
#include "menu/hub_vehicle_pages.h"
#include "net/game_client.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"

namespace tavik {

// Turns a choice in the menu into a race and the race into a scene configuration. The Launch and
// Start methods take rules from the current item or the scripts, let the track's Lua table modify
// them, then set the fields that must hold whatever the table did. They share m_selectedRules,
// m_selectedScene and m_numLocalPlayers, and raise m_startRequest when a race is to begin.
// FillSceneConfig copies that state afterwards, so it belongs after a launch method. Without a
// current item ReadRaceRules keeps the earlier rules; an item without rules gets empty ones and
// keeps the earlier player count.
void HubMenu::ReadRaceRules() {
    const MenuItem* item = CurrentItem();
    if (!tqVerifyMsg(item, "!m_menuStack.empty()")) return;
    if (item->raceRules) {
        m_selectedRules = *item->raceRules;
        m_numLocalPlayers = item->numLocalPlayers < 0 ? 0 : item->numLocalPlayers;
    } else {
        tqAssertMsg(false, "false");
        m_selectedRules = RaceRules();
    }
    // Capture modes end on the sectors, never on the clock.
    if (m_selectedRules.winCondition == GameRules::AllSectorsCaptured ||
        m_selectedRules.winCondition == GameRules::TeamSectorsCaptured)
        m_selectedRules.timeLimit = 0;
    if (std::strstr(item->path.c_str(), "Race.Ranked")) m_selectedRules.isCompetition = true;
}

// Copies the pending launch into the configuration without changing the hub. It describes one
// client, the local one, whose id is 0 when there is no game client.
void HubMenu::FillSceneConfig(GameSceneConfig& config, const GameClient* client) const {
    config.scene = m_selectedScene;
    config.filter = m_leagueName;
    config.teamFilter1 = m_leagueTeamA;
    config.teamFilter2 = m_leagueTeamB;
    // The league's flags go in rotated: the hub's first is the scene's third.
    config.matchVehicleColours = m_leagueSceneFlags[1];
    config.nameAiDriversByCar = m_leagueSceneFlags[2];
    config.alternateTeams = m_leagueSceneFlags[0];
    // Set before the tutorial check on purpose: the tutorial replaces the vehicle and drops the
    // custom one that these lines have just filled in.
    if (m_vehicleSelectMenu) config.cars = m_vehicleSelectMenu->m_selectedPredefinedVehicle;
    config.customVehicle = m_hubVehicle ? m_hubVehicle->VehiclePartTree() : nullptr;
    config.raceRules = m_selectedRules;
    config.competitionEntry = m_competitionEntry;
    config.numClients = 1;
    GameClientConfig& local = config.clients[0];
    local.clientId = client ? client->GetClientId() : 0;
    if (m_selectedRules.isTutorial) {  // a tutorial drives the tutorial vehicle
        config.cars = m_tutorialVehicle;
        config.customVehicle = nullptr;
    }

    s32 n = m_numLocalPlayers;
    // The count is cut before it is used as an index, so the loop below stays within the player
    // slots.
    if (n > s32(GameClientConfig::kMaxPlayers)) {
        tqLogWarn("HubMenu", "%d local players: the race takes the first %u", n, GameClientConfig::kMaxPlayers);
        n = s32(GameClientConfig::kMaxPlayers);
    }
    // Covers a count of zero, which ReadRaceRules also stores for a negative one. The client still
    // reports one player, in slot 0, marked as a spectator.
    if (n <= 0) {
        // No driver: the local client watches.
        local.numPlayers = 1;
        local.players[0] = {0, true};
        return;
    }
    local.numPlayers = u32(n);
    for (s32 i = 0; i < n; ++i) local.players[i] = {i, false};
    // With three drivers, slots 0 to 2 hold players 0, 1 and 2, slot 3 gets index -1 as a
    // spectator, and the count becomes 4. One, two or four drivers are left as they are.
    if (n == 3) {
        // The fourth split-screen view is a spectator's.
        local.players[3] = {-1, true};
        local.numPlayers = 4;
    }
}

namespace {

constexpr const char* kLeagueTeamA = "ostrel_red";
constexpr const char* kLeagueTeamB = "ostrel_blue";

// The rules the scripts give (copied), or empty ones.
RaceRules RulesFromHub(LuaState* lua, const char* function, const char* name) {
    if (!lua || !lua->L) return RaceRules();
    LuaTableReference hub;
    TryGetGlobal(hub, lua->L, LuaGlobalKey("HubMenu", true));
    const RaceRules* rules = LuaCallRaceRulesPointer<1>(*lua, LuaTableFunction(&hub, function), nullptr, name);
    // The copy is taken while the table reference is still held, so the caller keeps nothing that
    // belongs to the scripts.
    RaceRules out = rules ? *rules : RaceRules();
    if (!hub.Empty()) hub.Release(lua->L);
    return out;
}

bool Contains(const rde::string& path, const char* text) { return std::strstr(path.c_str(), text) != nullptr; }

// The length test comes first, since a path shorter than the suffix would make the start pointer
// fall before the text. For "Race.Solo" and "Solo" the comparison starts at 9 - 4 = 5 and matches.
bool EndsWithText(const rde::string& path, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return path.length() >= n && std::strcmp(path.c_str() + path.length() - n, suffix) == 0;
}

}  // namespace

// Lets the script table named after the track work on m_selectedRules through a pointer, then
// reads the scene from the same table. With no Lua state or an empty name it returns early, and
// both the rules and the scene stay as they were. Callers set their fixed fields after this call,
// because the table may change any rule.
void HubMenu::ApplyRaceTable(LuaState* lua, const char* table, bool keepTeamSelect) {
    if (!lua || !lua->L || !table || !table[0]) return;
    LuaTableReference t;
    TryGetGlobal(t, lua->L, LuaGlobalKey(table));
    LuaCallRaceRulesPointer<1>(*lua, LuaTableFunction(&t, "ModifyRaceRules"), nullptr, &m_selectedRules);
    // Comes after the script call, so a table cannot switch team selection back on.
    if (!keepTeamSelect) m_selectedRules.inGameTeamSelect = false;
    m_selectedScene = LuaCallString<0>(*lua, LuaTableFunction(&t, "Scene"));
    if (!t.Empty()) t.Release(lua->L);
}

// Marks the tracks whose list of disabled modes contains the win condition of the given rules.
// Null rules disable nothing further. The second bound keeps the index inside m_disabledRaceModes
// when there are more names than kMaxTracks.
ArrayData<bool> HubMenu::DisabledTracks(const RaceRules* rules) const {
    ArrayData<bool> disabled(m_trackNames.Length(), MemoryTag());
    if (!rules) return disabled;
    for (u32 t = 0; t < m_trackNames.Length() && t < kMaxTracks; ++t)
        for (u32 k = 0; k < m_disabledRaceModes[t].Length(); ++k)
            if (m_disabledRaceModes[t][k] == rules->winCondition) disabled[t] = true;
    return disabled;
}

// Starts a race on a chosen track. Rules already marked as a competition are kept for a normal
// track, because LaunchCompetition prepared them before opening the track page; reading the item
// again would lose its racer count and co-op settings. A mod track always reads them again and has
// one local player.
void HubMenu::LaunchTrack(LuaState* lua, const char* track, bool mod) {
    m_startRequest = true;
    if (mod || !m_selectedRules.isCompetition) ReadRaceRules();
    if (mod) m_numLocalPlayers = 1;
    ApplyRaceTable(lua, track);
    // Written after the table has run, so the board carries the track's name; a null track gives
    // an empty name.
    m_selectedRules.leaderboardName = track ? track : "";
}

// Prepares the tutorial race with rules from the scripts. The fixed fields come after
// ApplyRaceTable, so the track's table cannot undo them. isTutorial also makes FillSceneConfig use
// the tutorial vehicle.
void HubMenu::StartTutorial(LuaState* lua) {
    if (m_vehicleSelectMenu) m_vehicleSelectMenu->SelectPredefinedVehicle(m_tutorialVehicle.c_str());
    m_selectedRules = RulesFromHub(lua, "GetRaceRules", "Tutorial Mode");
    ApplyRaceTable(lua, "charge_tutorial");
    m_startRequest = true;
    m_selectedRules.isTutorial = true;
    // A vehicle set takes precedence: the single vehicle is forced only when the scripts gave no
    // set.
    if (!m_tutorialVehicleSet.empty())
        m_selectedRules.forcedVehicleSet = m_tutorialVehicleSet;
    else
        m_selectedRules.forcedVehicle = m_tutorialVehicle;
    m_selectedRules.inGameTeamSelect = false;
    m_selectedRules.collision = false;
    m_selectedRules.winCondition = GameRules(1);
    m_numLocalPlayers = 4;
}

// Prepares the event race from four script texts: vehicle, rules name, track table and leaderboard
// name, in that order.
void HubMenu::StartEvent(LuaState* lua) {
    LuaFourTexts info;
    if (lua && lua->L) {
        LuaTableReference hub;
        TryGetGlobal(hub, lua->L, LuaGlobalKey("HubMenu", true));
        // The demo flag reaches the scripts as "g_demo"; its build runs the practice event.
        lua_getglobal(lua->L, "g_demo");
        const bool demo = lua_toboolean(lua->L, -1) != 0;
        // Takes the pushed global off again, so the Lua stack is level before the next call.
        lua_pop(lua->L, 1);
        info = LuaCallFourTexts<1>(*lua, LuaTableFunction(&hub, "GetEventInfo"), demo ? "event_practice" : "event_2020");
        if (!hub.Empty()) hub.Release(lua->L);
    }
    // The texts live in Lua only until the next call.
    const rde::string vehicle = info.texts[0].present ? info.texts[0].text : "";
    const rde::string rulesName = info.texts[1].present ? info.texts[1].text : "";
    // A text that is not present becomes empty. With an empty table name ApplyRaceTable returns at
    // once, so the scene selected earlier remains.
    const rde::string table = info.texts[2].present ? info.texts[2].text : "";
    const rde::string track = info.texts[3].present ? info.texts[3].text : "";
    if (!vehicle.empty() && m_vehicleSelectMenu) m_vehicleSelectMenu->SelectPredefinedVehicle(vehicle.c_str());
    m_selectedRules = RulesFromHub(lua, "GetRaceRulesByName", rulesName.c_str());
    m_selectedRules.leaderboardName = track;
    m_selectedRules.leaderboardWithoutSeason = true;
    ApplyRaceTable(lua, table.c_str());
    m_startRequest = true;
    m_selectedRules.numRacers = 12;
    m_selectedRules.inGameTeamSelect = false;
    m_selectedRules.forcedVehicle = vehicle;
    m_selectedRules.vehicleTrails = false;
    m_numLocalPlayers = 1;
}

// Chooses table, racers and local players from words in the item's path. First the event sets its
// defaults, then the end of the path may override the player count, and last the table is applied
// if there is one.
void HubMenu::LaunchCompetition(LuaState* lua, const MenuItem& item) {
    ReadRaceRules();
    u32 racers = 1;
    s32 players = 1;
    const char* table = nullptr;
    const rde::string& path = item.path;
    const struct {
        const char* text;
        const char* table;
    } coop[] = {{"Charge Uncut", "charge_uncut"}, {"Coast Reverse", "coast_reverse"}, {"Charge", "charge"},
                {"Coast", "coast_extended"}};
    bool matched = false;
    // The first match wins and the search is for a part of the path, so longer names must stand
    // before the shorter ones they contain. "Charge Uncut" also contains "Charge"; with the order
    // reversed it would get the table "charge".
    for (const auto& c : coop) {
        if (!Contains(path, c.text)) continue;
        table = c.table;
        m_selectedRules.collision = false;
        m_selectedRules.isCoop = true;
        matched = true;
        break;
    }
    if (matched) {
    } else if (Contains(path, "PvE Challenge")) {
        table = "tavik_outside";
        racers = 8;
    } else if (Contains(path, "Co-op Challenge")) {
        players = 2;
        racers = 4;
        m_selectedRules.isCoop = true;
        m_selectedRules.inGameTeamSelect = false;
        // This event has no table of its own: it opens the track page and raises no start request
        // here. Track 0 is closed in addition to those the rules exclude.
        ArrayData<bool> disabled = DisabledTracks(&m_selectedRules);
        if (disabled.Length()) disabled[0] = true;
        if (m_trackSelectMenu) m_trackSelectMenu->Activate(disabled);
    } else if (Contains(path, "PvP 1v1 Ladder")) {
        table = "coast_extended";
        players = 2;
        racers = 2;
    }
    m_selectedRules.forcedLoadout = "upgrades";
    m_selectedRules.inGameVehicleSelect = false;
    // Tests the end of the path, so the number need not be in the event's name. A "PvP 1v1 Ladder"
    // path starts with 2 players, and one that ends in "Solo" goes down to 1 while the racers stay
    // at 2.
    if (EndsWithText(path, "1-Player") || EndsWithText(path, "Solo")) players = 1;
    else if (EndsWithText(path, "2-Player") || EndsWithText(path, "Split-screen")) players = 2;
    else if (EndsWithText(path, "3-Player")) players = 3;
    else if (EndsWithText(path, "4-Player")) players = 4;
    m_selectedRules.isCompetition = true;
    // Set before the table is applied, so here the table has the last word on the number of
    // racers.
    m_selectedRules.numRacers = racers;
    m_numLocalPlayers = players;
    if (table) {
        ApplyRaceTable(lua, table);
        m_startRequest = true;
    }
}

// Asks the scripts for the track table and vehicle that go with the item's name. Without a Lua
// state both stay empty, and the item's own rules are used with no forced vehicle.
void HubMenu::LaunchArcade(LuaState* lua, const MenuItem& item) {
    m_startRequest = true;
    ReadRaceRules();
    LuaTwoStrings arcade;
    if (lua && lua->L) {
        LuaTableReference hub;
        TryGetGlobal(hub, lua->L, LuaGlobalKey("HubMenu", true));
        arcade = LuaCallTwoStrings<1>(*lua, LuaTableFunction(&hub, "GetArcadeTrack"), item.name.c_str());
        if (!hub.Empty()) hub.Release(lua->L);
    }
    ApplyRaceTable(lua, arcade.first.c_str());
    if (!arcade.second.empty() && m_vehicleSelectMenu)
        m_vehicleSelectMenu->SelectPredefinedVehicle(arcade.second.c_str());
    // Set after the table has run, so the arcade vehicle replaces one the table may have forced,
    // even when it is empty.
    m_selectedRules.forcedVehicle = arcade.second;
    m_numLocalPlayers = 1;
}

// Starts the team race for one local player and stores the league and team names that
// FillSceneConfig passes on as filters.
void HubMenu::LaunchLeagueRace(LuaState* lua) {
    m_startRequest = true;
    m_selectedRules = RulesFromHub(lua, "GetRaceRules", "Team Race");
    m_numLocalPlayers = 1;
    ApplyRaceTable(lua, "coast_ostrel", false);
    m_leagueName = "ostrel";
    m_leagueTeamA = kLeagueTeamA;
    m_leagueTeamB = kLeagueTeamB;
    // With all flags true, the rotation in FillSceneConfig makes no difference to this race.
    for (bool& flag : m_leagueSceneFlags) flag = true;
}

}  // namespace tavik
