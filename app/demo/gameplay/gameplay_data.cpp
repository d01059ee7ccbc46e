#include "gameplay/gameplay_data.h"

namespace tavik {

// Least bodies until the construction and set-up land.
GameplayData::GameplayData(Scope&, GameSystems&, u64, const GameSceneConfig&, StreamingModelPool* modelPool)
    : m_modelPool(modelPool) {}
void GameplayData::InitializePhysics(Scope&, GameSystems&, rde::vector<PhysXCollisionGroup*>&) {}
void GameplayData::InitializeScene(Scope&, GameSystems&, gx::ModelGroup*, gx::ModelList*) {}
void GameplayData::InitializeGraphics(Scope&, GameSystems&, MenuRenderer*, const CB_ClippingPlanes*, void*) {}
void GameplayData::DisposeScene(GameSystems&) {}
void GameplayData::DisposeGraphics(gx::GpuDevice&) {}
u32 GameplayData::GetNumPlayers() const { return 1; }
u32 GameplayData::GetNumLocalPlayers() const { return 1; }
u32 GameplayData::GetNumHumanPlayers() const { return 1; }
u32 GameplayData::GetNumLocalViewports() const { return 1; }

}  // namespace tavik
