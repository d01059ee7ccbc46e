// The vehicle select in the start-up scene's hub: scripted menu presses go
// through the scene's own hub step on the sample scripts and content, open
// the page from "Vehicle.Select", browse, accept, and the choice is the
// player's saved preference; meanwhile the platform turns with the look
// axis and sinks under a settings menu.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/scene/scene_rig.h"
#include "scene/gameframedata.h"
#include "gameplay/gameplay_data.h"
#include "menu/hub_menu.h"
#include "menu/hub_vehicle_pages.h"
#include "scene/game_scene.h"
#include "support/harness.h"
#include "thread/support.h"
#include "config/preferences.h"
#include "vehicle/vehicle_parts.h"

namespace tavik::test {
namespace {

enum HubSelectKey { kSelectNone, kSelectOk, kSelectRight, kSelectBack };

TEST(HubVehicleSelect, OpenBrowseAndAcceptSavesTheChoiceWhileThePlatformSpinsAndSinks) {
    Watchdog watchdog(240);
    LogCapture log;
    g_hubSplashRun.built = 1;  // the run's splash pages were shown by an earlier hub
    std::vector<std::string> path;
    // The chosen vehicle's name and the preference it belongs in: a preset's
    // configuration name, or a fixed or built vehicle's own name.
    std::string chosen, saved;
    rde::string Preferences::*slot = &Preferences::preDefinedVehicle;
    u32 openedAt = 0, browsedTo = 0;
    bool opened = false, closedAfterAccept = false;
    float spin = 0.0f, restY = 0.0f, raisedY = 0.0f, sunkY = 0.0f, sink = 0.0f;
    {
        SceneRig hubRig;
        hubRig.RunLoaded([](GameSystems&, internal::ThreadId&, GameScene&) {},
                         [&](GameSystems& systems, internal::ThreadId&, GameScene& scene) {
            ASSERT_TRUE(hubRig.loaded);
            HubMenu* hub = scene.m_ui.m_hubMenu;
            ASSERT_NE(hub, nullptr);
            ASSERT_NE(scene.m_userInputs, nullptr);
            ASSERT_NE(hub->m_vehicleSelectMenu.Get(), nullptr);
            ASSERT_NE(hub->m_hubPlatform.Get(), nullptr);
            VehicleSelectMenu& select = *hub->m_vehicleSelectMenu;
            HubPlatform& platform = *hub->m_hubPlatform;
            UserInputRecord& user = scene.m_userInputs->users[0];
            auto frame = [&](HubSelectKey key, float look = 0.0f) {
                auto frameScope = std::make_unique<HeapScope>(4u << 20);
                GameVisual visual;
                FixedTime fixed;
                fixed.dt = 1.0f / 60.0f;
                user.menu.ok.presses = key == kSelectOk;
                user.menu.right.presses = key == kSelectRight;
                user.menu.cancel.presses = key == kSelectBack;
                user.menu.look.value = look;
                scene.UpdateHubMenu(*hub, frameScope->Get(), *scene.m_userInputs, fixed, visual, &systems);
                user.menu.ok.presses = user.menu.right.presses = user.menu.cancel.presses = 0;
                user.menu.look.value = 0.0f;
                EXPECT_NE(visual.hubMenu, nullptr);
                path.push_back(hub->CurrentItem() ? hub->CurrentItem()->path.c_str() : "");
                GameFrameData::ReleaseFrameViews(visual);
            };
            auto frames = [&](u32 n, float look = 0.0f) {
                for (u32 i = 0; i < n; ++i) frame(kSelectNone, look);
            };

            // The first frames set up the vehicles and make the first pick;
            // the platform rises out of its sunk start.
            frames(120);
            ASSERT_EQ(select.m_state, VehicleSelectMenu::kIdle);
            ASSERT_GE(select.m_vehicleOrder.size(), 2u) << "the sample scene offers vehicles to browse";
            restY = platform.m_restPosition.y;
            raisedY = platform.m_transform.rows[3].y;
            sink = platform.m_platformSink;

            frame(kSelectRight);  // "Vehicle"
            frame(kSelectOk);     // "Vehicle.Select"
            frame(kSelectOk);     // the page opens
            frames(2);
            opened = select.IsOpen();
            openedAt = select.m_selectedIdx;
            frame(kSelectRight);  // the next vehicle
            browsedTo = select.m_selectedIdx;
            frames(60, 1.0f);     // the player turns the platform meanwhile
            spin = platform.m_spin;
            if (const VehiclePart* parts = select.m_vehiclePart) {
                chosen = parts->m_name.c_str();
                const bool fixed = select.m_selectedIdx < select.NumPresets() + hub->m_hubVehicle->NumFixed();
                slot = fixed ? &Preferences::fixedVehicle : &Preferences::builtVehicle;
            } else {
                chosen = select.m_selectedPredefinedVehicle.c_str();
            }
            frame(kSelectOk);  // accept
            frames(30);
            closedAfterAccept = select.m_state == VehicleSelectMenu::kIdle;
            saved = (hub->m_preferences.*slot).c_str();

            frame(kSelectBack);   // "Vehicle"
            frame(kSelectRight);  // "Home"
            frame(kSelectRight);  // "Settings"
            frame(kSelectOk);     // "Settings.Attract Mode": the platform sinks
            frames(240);
            sunkY = platform.m_transform.rows[3].y;
        });
        EXPECT_TRUE(hubRig.ran);
    }
    EXPECT_TRUE(opened);
    EXPECT_NE(browsedTo, openedAt);
    EXPECT_TRUE(closedAfterAccept);
    EXPECT_FALSE(chosen.empty());
    EXPECT_EQ(saved, chosen);
    Preferences onDisk;
    ASSERT_TRUE(onDisk.Load());
    EXPECT_EQ(std::string((onDisk.*slot).c_str()), chosen);
    EXPECT_GT(spin, 0.5f) << "the look axis turns the platform";
    EXPECT_NEAR(raisedY, restY, 0.05f) << "risen after the start";
    EXPECT_NEAR(sunkY, restY - sink, 5e-3f) << "sunk by its depth under the settings menu";
    ASSERT_GE(path.size(), 4u);
    EXPECT_EQ(path.back(), "Settings.Attract Mode");

    g_hubSplashRun.Renew();
    EXPECT_EQ(log.Count("Assertion failure"), 0);
}

}  // namespace
}  // namespace tavik::test
