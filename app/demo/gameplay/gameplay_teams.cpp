#include "gameplay/gameplay_data.h"

namespace tavik {

// Least bodies until team balancing lands.
void GameplayData::BalanceTeamMatch(LuaState&, VehicleParts*, AudioSystem*) {}
void GameplayData::ChangeAIPlayersTeam(LuaState&, s32, s32, u32, VehicleParts*, AudioSystem*) {}

}  // namespace tavik
