#include "gameplay/gameplay_data.h"

namespace tavik {

// Least bodies until the script reload lands.
void GameplayData::ReloadLua(GameSystems&, u64) {}
void GameplayData::Precache(Scope&, GameSystems&, const GameSceneConfig&, AssetScope&) {}
void GameplayData::ApplyVehicleTeamColours() {}

}  // namespace tavik
