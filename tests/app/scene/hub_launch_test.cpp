// From the start-up scene's hub to a race: scripted menu presses go through
// the scene's own hub step on the sample scripts, reach "Race", open the
// track page, choose the sample track and launch the race the scene switch
// then loads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/scene/scene_rig.h"
#include "config/game_scene_config.h"
#include "game/gameframedata.h"
#include "gameplay/gameplay_data.h"
#include "menu/hub_menu.h"
#include "scene/game_scene.h"
#include "support/harness.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

enum HubLaunchKey { kLaunchOk, kLaunchRight };

TEST(HubLaunch, MenuPressesReachRaceOpenTheTracksAndLaunchTheSampleTrack) {
    Watchdog watchdog(240);
    LogCapture log;
    GameSceneConfig raceConfig;
    std::vector<std::string> path;
    bool trackPageOpened = false;
    // The run's splash pages were shown by an earlier hub: this one has none.
    g_hubSplashRun.built = 1;
    {
        SceneRig hubRig;  // the start-up configuration: the main menu
        hubRig.RunLoaded([](GameSystems&, internal::ThreadId&, GameScene&) {},
                         [&](GameSystems& systems, internal::ThreadId&, GameScene& scene) {
                             ASSERT_TRUE(hubRig.loaded);
                             HubMenu* hub = scene.m_ui.m_hubMenu;
                             ASSERT_NE(hub, nullptr);
                             ASSERT_NE(scene.m_gameplay, nullptr);
                             ASSERT_NE(scene.m_userInputs, nullptr);
                             auto press = [&](HubLaunchKey key) {
                                 auto frame = std::make_unique<HeapScope>(4u << 20);
                                 GameVisual visual;
                                 FixedTime fixed;
                                 fixed.dt = 1.0f / 60.0f;
                                 UserInputRecord& user = scene.m_userInputs->users[0];
                                 InputSlot& slot = key == kLaunchOk ? user.menu.ok : user.menu.right;
                                 slot.presses = 1;
                                 scene.UpdateHubMenu(*hub, frame->Get(), *scene.m_userInputs, fixed, visual, &systems);
                                 slot.presses = 0;
                                 EXPECT_NE(visual.hubMenu, nullptr);
                                 path.push_back(hub->CurrentItem() ? hub->CurrentItem()->path.c_str() : "");
                                 GameFrameData::ReleaseFrameViews(visual);
                             };
                             ASSERT_NE(hub->CurrentItem(), nullptr);
                             path.push_back(hub->CurrentItem()->path.c_str());
                             press(kLaunchOk);  // into "Race"
                             press(kLaunchOk);  // "Race.Solo": the track page
                             trackPageOpened = hub->m_trackSelectMenu && hub->m_trackSelectMenu->IsActive();
                             press(kLaunchOk);  // the selected sample track
                             EXPECT_TRUE(hub->m_startRequest);
                             hub->FillSceneConfig(raceConfig);
                         });
        EXPECT_TRUE(hubRig.ran);
    }
    EXPECT_EQ(path, (std::vector<std::string>{"Race", "Race.Solo", "Race.Solo", "Race.Solo"}));
    EXPECT_TRUE(trackPageOpened);
    EXPECT_EQ(raceConfig.scene, "ring");
    EXPECT_EQ(raceConfig.raceRules.winCondition, GameRules::TimeTrial);
    EXPECT_EQ(raceConfig.raceRules.numLaps, 3u);
    ASSERT_EQ(raceConfig.numClients, 1u);
    EXPECT_EQ(raceConfig.clients[0].numPlayers, 1u);

    g_hubSplashRun.Renew();
    EXPECT_EQ(log.Count("Assertion failure"), 0);
}

}  // namespace
}  // namespace tavik::test
