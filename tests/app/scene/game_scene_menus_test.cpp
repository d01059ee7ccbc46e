// The scene's per-player interface queries: a player's local controller
// picks its slot of the HUD manager; AI drivers, controllers beyond 0..3 and
// a scene without HUD answer no; an open select holds the waiting display.
#include <gtest/gtest.h>

#include <vector>

#include "app/scene/scene_rig.h"
#include "scene/gameframedata.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/player_system.h"
#include "hud/hud_manager.h"
#include "thread/support.h"
#include "vehicle/game_vehicle.h"

namespace tavik::test {
namespace {

// Two local players on the given controllers (racers beyond them are AI
// drivers) in a bare gameplay that the scene uses, with hud, until this ends.
struct BorrowedPlayers {
    BorrowedPlayers(GameScene& s, s32 first, s32 second, u32 racers, HudManager* hud)
        : scene(s),
          cfg(Config(first, second, racers)),
          players(scope.Get(), data, cfg, noClient,
                  *scope.Get().New<GameVehicleSystem>(scope.Get(), racers, nullptr, nullptr, false)),
          own(s.m_gameplay),
          ownHud(s.m_ui.m_hudManager) {
        data.m_playerSystem = &players;
        scene.m_gameplay = &data;
        scene.m_ui.m_hudManager = hud;
    }
    ~BorrowedPlayers() {
        scene.m_ui.m_hudManager = ownHud;
        scene.m_gameplay = own;
    }
    static GameSceneConfig Config(s32 first, s32 second, u32 racers) {
        GameSceneConfig c;
        c.clients[0].numPlayers = 2;
        c.clients[0].players[0].localController = first;
        c.clients[0].players[1].localController = second;
        c.raceRules.numRacers = racers;
        return c;
    }

    GameScene& scene;
    HeapScope scope{4u << 20};
    GameSceneConfig cfg;
    GameplayData data;
    GameClient* noClient = nullptr;
    PlayerSystem players;
    GameplayData* const own;
    HudManager* const ownHud;
};

TEST(GameSceneMenus, APlayersSlotAnswersForItsMenus) {
    Watchdog watchdog;
    SceneRig rig;
    rig.Run([&](GameSystems&, internal::ThreadId&, GameScene& scene) {
        // Players 0 and 1 on controllers 2 and 5, player 2 an AI driver.
        BorrowedPlayers borrowed(scene, 2, 5, 3, nullptr);
        ASSERT_EQ(borrowed.players.NumPlayers(), 3u);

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

        // Taking the chosen team closes the select and keeps the choice:
        // opened again, it starts from that team.
        hud.m_teamSelect[2].visible = true;
        hud.m_teamSelect[2].chosenTeam = 1;
        EXPECT_EQ(scene.TakeSelectedTeam(0), 1);
        EXPECT_FALSE(hud.m_teamSelect[2].visible);
        EXPECT_EQ(scene.TakeSelectedTeam(0), 1);
        EXPECT_EQ(scene.TakeSelectedTeam(1), -1);  // controller 5 has no slot
    });
    EXPECT_TRUE(rig.ran);
}

// While a local player that is not ready still has a select open, the
// waiting pre-update tells the HUDs: who is not ready, and that others are
// still choosing; a race of win condition 1 asks nobody to wait.
TEST(GameSceneMenus, AnOpenSelectMarksTheWaitingDisplay) {
    struct Case {
        const char* name;
        GameRules rules;
        bool othersChoosing;
        bool waiting[2];
    };
    const Case cases[] = {
        {"a race", GameRules::FreeForAll, true, {false, true}},
        {"a team race", GameRules::TeamRace, true, {false, true}},
        {"win condition 1", GameRules(1), false, {false, false}},
    };
    Watchdog watchdog;
    SceneRig rig;
    rig.Run([&](GameSystems& systems, internal::ThreadId&, GameScene& scene) {
        // Player 0 on controller 0 is ready, player 1 on controller 1 still picks a car.
        HudManager hud(2);
        BorrowedPlayers borrowed(scene, 0, 1, 2, &hud);
        ASSERT_EQ(borrowed.players.NumPlayers(), 2u);
        borrowed.players.GetPlayer(0)->ready = true;
        GameplayData& data = borrowed.data;
        UserInputs inputs;
        FrameTimeSample t;
        t.time = 1.0;
        t.dt = 1.0f / 60.0f;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            data.m_raceRules.winCondition = c.rules;
            data.m_state = GameSceneState::Waiting;
            hud.m_vehicleSelect[1].visible = true;
            Scope frame(borrowed.scope.Get(), "frame");
            GameVisual visual;
            data.OnPreUpdate(frame, systems, t, t, 0, inputs, visual, scene, false);
            EXPECT_EQ(data.m_state, GameSceneState::Waiting);
            EXPECT_EQ(visual.waiting.othersChoosing, c.othersChoosing);
            EXPECT_EQ(visual.waiting.waiting[0], c.waiting[0]);
            EXPECT_EQ(visual.waiting.waiting[1], c.waiting[1]);
        }
    });
    EXPECT_TRUE(rig.ran);
}

}  // namespace
}  // namespace tavik::test
