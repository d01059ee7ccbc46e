// The scene's per-player interface queries: a player's local controller
// picks its slot of the HUD manager; AI drivers, controllers beyond 0..3 and
// a scene without HUD answer no.
#include <gtest/gtest.h>

#include <vector>

#include "app/scene/scene_rig.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/player_system.h"
#include "hud/hud_manager.h"
#include "thread/support.h"
#include "vehicle/game_vehicle.h"

namespace tavik::test {
namespace {

TEST(GameSceneMenus, APlayersSlotAnswersForItsMenus) {
    Watchdog watchdog;
    SceneRig rig;
    rig.Run([&](GameSystems&, internal::ThreadId&, GameScene& scene) {
        HeapScope scope(4u << 20);
        // Players 0 and 1 on controllers 2 and 5, player 2 an AI driver.
        GameSceneConfig cfg;
        cfg.clients[0].numPlayers = 2;
        cfg.clients[0].players[0].localController = 2;
        cfg.clients[0].players[1].localController = 5;
        cfg.raceRules.numRacers = 3;
        GameplayData data;
        auto* vehicles = scope.Get().New<GameVehicleSystem>(scope.Get(), 3, nullptr, nullptr, false);
        GameClient* noClient = nullptr;
        PlayerSystem players(scope.Get(), data, cfg, noClient, *vehicles);
        ASSERT_EQ(players.NumPlayers(), 3u);
        data.m_playerSystem = &players;
        GameplayData* const own = scene.m_gameplay;
        HudManager* const ownHud = scene.m_ui.m_hudManager;
        scene.m_gameplay = &data;
        scene.m_ui.m_hudManager = nullptr;

        // No HUD manager: nobody is in a menu.
        EXPECT_FALSE(scene.IsPlayerInMenu(0));
        EXPECT_FALSE(scene.IsVehicleSelectOpen(0));
        EXPECT_EQ(scene.TakeSelectedTeam(0), -1);

        HudManager hud(2);
        scene.m_ui.m_hudManager = &hud;
        auto inMenu = [&] {
            return std::vector<bool>{scene.IsPlayerInMenu(0), scene.IsPlayerInMenu(1), scene.IsPlayerInMenu(2)};
        };
        EXPECT_EQ(inMenu(), (std::vector<bool>{false, false, false}));
        hud.m_teamSelect[2].visible = true;
        EXPECT_EQ(inMenu(), (std::vector<bool>{true, false, false}));
        hud.m_teamSelect[2].visible = false;
        hud.m_vehicleSelect[2].visible = true;
        EXPECT_EQ(inMenu(), (std::vector<bool>{true, false, false}));
        EXPECT_TRUE(scene.IsVehicleSelectOpen(0));
        hud.m_vehicleSelect[2].visible = false;
        hud.m_pinEntry[2].visible = true;
        EXPECT_EQ(inMenu(), (std::vector<bool>{true, false, false}));
        EXPECT_FALSE(scene.IsVehicleSelectOpen(0));
        hud.m_pinEntry[2].visible = false;

        // The AI driver's row says controller 0, which it does not hold.
        hud.m_teamSelect[0].visible = hud.m_vehicleSelect[0].visible = hud.m_pinEntry[0].visible = true;
        EXPECT_EQ(inMenu(), (std::vector<bool>{false, false, false}));
        EXPECT_FALSE(scene.IsVehicleSelectOpen(2));

        // Taking the chosen team closes the select; a second take finds none.
        hud.m_teamSelect[2].visible = true;
        hud.m_teamSelect[2].chosenTeam = 1;
        EXPECT_EQ(scene.TakeSelectedTeam(0), 1);
        EXPECT_FALSE(hud.m_teamSelect[2].visible);
        EXPECT_EQ(scene.TakeSelectedTeam(0), -1);
        EXPECT_EQ(scene.TakeSelectedTeam(1), -1);  // controller 5 has no slot

        scene.m_ui.m_hudManager = ownHud;
        scene.m_gameplay = own;
    });
    EXPECT_TRUE(rig.ran);
}

}  // namespace
}  // namespace tavik::test
