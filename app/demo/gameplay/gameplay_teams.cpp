/*
 * Evens out a two-team match by moving AI drivers from the larger team to the smaller.
 * BalanceTeamMatch tallies the drivers and works out how many to move; ChangeAIPlayersTeam then
 * changes the player's team, the vehicle's team and finally the car, drawn at random from the new
 * team's list. Human drivers count towards the team sizes but stay where they are.
 */
#include <cmath>

#include "gameplay/gameplay_data.h"
#include "gameplay/player_system.h"
#include "gameplay/race_audio_hooks.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/math/random.h"
#include "vehicle/game_vehicle.h"
#include "vehicle/vehicle_script.h"

namespace tavik {

namespace {
constexpr s32 kNumBalancedTeams = 2;  // 0 red, 1 blue
}

void GameplayData::BalanceTeamMatch(LuaState& lua, VehicleParts* parts, RaceAudioHooks* audio) {
    tqAssertMsg(m_gameplay && m_gameplay->IsTeamMatch(), "m_gameplay->IsTeamMatch()");
    if (!m_playerSystem) return;
    u32 humans[kNumBalancedTeams] = {};
    u32 ai[kNumBalancedTeams] = {};
    for (u32 i = 0; i < m_playerSystem->NumPlayers(); ++i) {
        const Player& p = *m_playerSystem->GetPlayer(int(i));
        if (p.teamId < 0) continue;
        tqAssertMsg(p.teamId < kNumBalancedTeams, "NumTeams > teamIdx");
        // Only the two teams are balanced: any other index would count past the tallies.
        if (p.teamId >= kNumBalancedTeams) continue;
        if (p.vehicle.IsValid() && p.viewportIndex != -1)
            ++humans[p.teamId];
        else if (m_playerSystem->IsRemoteDriver(int(i)))
            ++ai[p.teamId];
    }
    const u32 total0 = humans[0] + ai[0];
    const u32 total1 = humans[1] + ai[1];
    // A difference of one is left alone. With 5 against 2, (5 - 2) / 2 moves 1 and leaves 4
    // against 3. The smallest difference that gets here is 2, so the number to move is at least 1,
    // as ChangeAIPlayersTeam asserts.
    if (total0 > total1 + 1) {
        if (ai[0] > 0) ChangeAIPlayersTeam(lua, 0, 1, (total0 - total1) / 2, parts, audio);
    } else if (total1 > total0 + 1 && ai[1] > 0) {
        ChangeAIPlayersTeam(lua, 1, 0, (total1 - total0) / 2, parts, audio);
    }
}

void GameplayData::ChangeAIPlayersTeam(LuaState& lua, s32 oldTeamId, s32 newTeamId, u32 numToMove,
                                       VehicleParts* parts, RaceAudioHooks* audio) {
    tqAssertMsg(0 < numToMove, "0 < numToMove");
    tqAssertMsg(oldTeamId != newTeamId, "oldTeamId != newTeamId");
    if (!m_playerSystem) return;
    u32 moved = 0;
    for (u32 i = 0; i < m_playerSystem->NumPlayers() && moved < numToMove; ++i) {
        const Player& p = *m_playerSystem->GetPlayer(int(i));
        if (!p.vehicle.IsValid() || p.viewportIndex != -1 || p.teamId != oldTeamId) continue;
        // Copied before SetTeam, since p refers to the player being changed.
        const GameVehicleId vehicle = p.vehicle;
        m_playerSystem->SetTeam(int(i), newTeamId);
        ++moved;
        if (!m_vehicles) continue;
        m_vehicles->SetTeamId(*this, vehicle, newTeamId);

        const CarConfigNames names = ScriptGetTeamCarConfigs(lua, newTeamId == 1 ? "blue" : "red");
        if (names.empty()) {
            // Nothing to choose from: the vehicle keeps the car it has.
            tqLogWarn("Gameplay", "GetTeamCarConfigs gave no car for team %d", int(newTeamId));
            continue;
        }
        const double u = double(GetThreadRandom()()) / 4294967296.0;
        // Stays within the list because u is below 1: with three names, u = 0.6 gives 1.2 and
        // index 1, and a single name gives 0.
        const u32 index = u32(std::round(u * double(names.size() - 1)));
        m_vehicles->ReloadConfig(vehicle, lua, *this, audio, parts, names[index].c_str());
    }
}

}  // namespace tavik
