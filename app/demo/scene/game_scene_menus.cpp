/*
 * Answers and changes the menu state of a player given by player index. LocalController turns that
 * index into a controller number, which selects the entry in the HUD manager's per-controller
 * arrays. A player without a local controller gives -1, on which the select queries return false
 * or -1 and the setters do nothing.
 */
#include "gameplay/gameplay_data.h"
#include "gameplay/player_system.h"
#include "hud/hud_manager.h"
#include "scene/game_scene.h"

namespace tavik {

namespace {

// Must pass before m_vehicleSelect or m_teamSelect is indexed; it covers both a missing HUD
// manager and a controller out of range.
bool SceneHasSlot(const HudManager* hud, s32 controller) {
    return hud && controller >= 0 && controller < s32(HudManager::kMaxLocalControllers);
}

}  // namespace

s32 GameScene::LocalController(int player) const {
    if (!m_gameplay || !m_gameplay->m_playerSystem) return -1;
    const PlayerSystem& players = *m_gameplay->m_playerSystem;
    if (!players.IsLocalHumanOrSpectator(player)) return -1;
    return players.GetPlayer(player)->localController;
}

bool GameScene::IsPlayerInMenu(int player) const {
    const HudManager* hud = m_ui.m_hudManager;
    return hud && hud->IsMenuOpen(LocalController(player));
}

bool GameScene::IsVehicleSelectOpen(int player) const {
    const s32 c = LocalController(player);
    return SceneHasSlot(m_ui.m_hudManager, c) && m_ui.m_hudManager->m_vehicleSelect[c].visible;
}

s32 GameScene::TakeSelectedTeam(int player) {
    const s32 c = LocalController(player);
    if (!SceneHasSlot(m_ui.m_hudManager, c)) return -1;
    HudManager::TeamSelect& select = m_ui.m_hudManager->m_teamSelect[c];
    select.visible = false;
    // The choice is not cleared, only the menu closed, so a second call returns the same team
    // until it changes.
    return select.chosenTeam;
}

bool GameScene::IsTeamSelectOpen(int player) const {
    const s32 c = LocalController(player);
    return SceneHasSlot(m_ui.m_hudManager, c) && m_ui.m_hudManager->m_teamSelect[c].visible;
}

void GameScene::OpenTeamSelect(int player) {
    const s32 c = LocalController(player);
    if (SceneHasSlot(m_ui.m_hudManager, c)) m_ui.m_hudManager->m_teamSelect[c].visible = true;
}

void GameScene::SetVehicleSelectActive(int player, bool active) {
    const s32 c = LocalController(player);
    // Passing this also proves that m_gameplay and its player system exist, since LocalController
    // returns -1 without them; the team lookup below relies on it.
    if (!SceneHasSlot(m_ui.m_hudManager, c)) return;
    InGameVehicleSelect& select = m_ui.m_hudManager->m_vehicleSelect[c];
    // Opened for the player's team, as he just chose it.
    if (active)
        select.SetActive(m_gameplay->m_playerSystem->GetPlayer(player)->teamId);
    else
        select.visible = false;
}

}  // namespace tavik
