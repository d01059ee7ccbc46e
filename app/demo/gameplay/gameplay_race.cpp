#include "gameplay/gameplay_data.h"

namespace tavik {

// Least bodies until the simulation override and race end land.
void GameplayData::OnSimOverride(Scope&, const SimTickRecord&, const Track&) {}
bool GameplayData::IsRaceFinished(GameVehicleId) const { return false; }
void GameplayData::StartRace(GameSystems&, double) {}
float GameplayData::GetRespawnSpeed(GameVehicleId, u32) const { return 0.0f; }
void GameplayData::DeveloperDraw(Scope&, GameSystems&, DebugDrawContext*, ImGuiLock*, u64) {}
bool GameplayData::HasRaceStartTime() const { return false; }
bool GameplayData::IsRaceStarted() const { return false; }
bool GameplayData::HasRaceEnded() const { return false; }
bool GameplayData::IsTeamSelectEnabled() const { return false; }

}  // namespace tavik
