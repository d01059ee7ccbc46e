// The race the hub launches: the current item's rules into the pending
// launch, and the pending launch into the next scene's configuration.
#include <cstring>

#include "menu/hub_menu.h"
#include "menu/hub_vehicle_pages.h"
#include "net/game_client.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"

namespace tavik {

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

void HubMenu::FillSceneConfig(GameSceneConfig& config, const GameClient* client) const {
    config.scene = m_selectedScene;
    config.filter = m_leagueName;
    config.teamFilter1 = m_leagueTeamA;
    config.teamFilter2 = m_leagueTeamB;
    // The league's flags go in rotated: the hub's first is the scene's third.
    config.flag0 = m_leagueSceneFlags[1];
    config.flag1 = m_leagueSceneFlags[2];
    config.alternateTeams = m_leagueSceneFlags[0];
    if (m_vehicleSelectMenu) config.cars = m_vehicleSelectMenu->m_selectedPredefinedVehicle;
    config.customVehicle = m_hubVehicle ? m_hubVehicle->VehiclePartTree() : nullptr;
    config.raceRules = m_selectedRules;
    config.competitionEntry = m_competitionEntry;
    config.numClients = 1;
    GameClientConfig& local = config.clients[0];
    local.clientId = client ? client->GetClientId() : 0;
    if (m_selectedRules.unreflected2 != 0) {  // a tutorial drives the tutorial vehicle
        config.cars = m_tutorialVehicle;
        config.customVehicle = nullptr;
    }

    s32 n = m_numLocalPlayers;
    if (n > s32(GameClientConfig::kMaxPlayers)) {
        tqLogWarn("HubMenu", "%d local players: the race takes the first %u", n, GameClientConfig::kMaxPlayers);
        n = s32(GameClientConfig::kMaxPlayers);
    }
    if (n <= 0) {
        // No driver: the local client watches.
        local.numPlayers = 1;
        local.players[0] = {0, true};
        return;
    }
    local.numPlayers = u32(n);
    for (s32 i = 0; i < n; ++i) local.players[i] = {i, false};
    if (n == 3) {
        // The fourth split-screen view is a spectator's.
        local.players[3] = {-1, true};
        local.numPlayers = 4;
    }
}

}  // namespace tavik
