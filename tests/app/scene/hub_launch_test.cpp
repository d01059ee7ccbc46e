// The start-up scene's hub on the sample scripts, driven by scripted menu
// presses through the scene's own hub step: the track carousel, the tutorial
// carousel and a controls page; from "Race" through the track page to a race
// that the scene switch then loads; and the vehicle editor from
// "Vehicle.Build", building a vehicle from one spare of every sample part,
// naming it and leaving with Back, each frame's record also going through the
// hub's markup pass and its scene step, so the part grid shows its texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/menu/vehicle_editor_sample_road.h"
#include "app/scene/scene_rig.h"
#include "app/vehicle/vehicle_parts_fixture.h"
#include "config/game_scene_config.h"
#include "game/gameframedata.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/user_input_config.h"
#include "menu/hub_controls_pages.h"
#include "menu/hub_menu.h"
#include "menu/hub_select_pages.h"
#include "online/twitch.h"
#include "menu/vehicle_editor_menu.h"
#include "online/inventory.h"
#include "render/camera_data.h"
#include "render/menu_renderer.h"
#include "render/primitive_ring_buffer.h"
#include "scene/game_scene.h"
#include "scene/sim_tick_callbacks.h"
#include "steamworks/steam_api.h"
#include "steamworks/steam_control.h"
#include "support/harness.h"
#include "tavik/gx/gpu_ids.h"
#include "tavik/input/controller_feedback.h"
#include "tavik/input/game_input_devices.h"
#include "support/tarvel_standin.h"
#include "tavik/ui/markup_document.h"
#include "tavik/ui/markup_draw_list.h"
#include "thread/support.h"
#include "vehicle/vehicle_parts.h"

namespace tavik::test {
namespace {

enum HubSceneKey { kSceneOk, kSceneRight, kSceneLeft, kSceneUp, kSceneCancel };

// One frame of the scene's hub step per call, with these menu presses; look
// sees the frame's record before the frame's memory goes.
struct HubSceneFrames {
    GameSystems& systems;
    internal::ThreadId& thread;
    GameScene& scene;
    HubMenu& hub;

    void Press(std::initializer_list<HubSceneKey> keys,
               const std::function<void(const HubMenuVisual&)>& look = nullptr) {
        auto frame = std::make_unique<HeapScope>(4u << 20);
        GameVisual visual;
        FixedTime fixed;
        fixed.dt = 1.0f / 60.0f;
        MenuUserInput& menu = scene.m_userInputs->users[0].menu;
        InputSlot* slots[] = {&menu.ok, &menu.right, &menu.left, &menu.up, &menu.cancel};
        for (HubSceneKey k : keys) slots[k]->presses = 1;
        scene.UpdateHubMenu(hub, frame->Get(), *scene.m_userInputs, fixed, visual, &systems);
        for (HubSceneKey k : keys) slots[k]->presses = 0;
        EXPECT_NE(visual.hubMenu, nullptr);
        if (visual.hubMenu && look) look(*visual.hubMenu);
        GameFrameData::ReleaseFrameViews(visual);
    }
    // right until the current top-level item is name; false when it never is.
    bool ScrollTo(const char* name) {
        for (size_t i = 0; i <= hub.m_rootItem.children.size(); ++i) {
            if (Current() == name) return true;
            Press({kSceneRight});
        }
        return false;
    }
    std::string Current() const { return hub.CurrentItem() ? hub.CurrentItem()->path.c_str() : ""; }
};

// The hub of the start-up configuration, after the run's splash (an earlier
// hub showed it), with the scene's input devices as the controller task
// lists them: the keyboard and the mouse.
void RunStartupHub(const std::function<void(HubSceneFrames&)>& body) {
    g_hubSplashRun.built = 1;
    SceneRig rig;
    rig.RunLoaded(
        [](GameSystems& systems, internal::ThreadId&, GameScene&) {
            if (UserInputConfig* input = systems.m_userInputConfig.Get())
                input->RefreshConnectedDeviceIds(systems.m_input.Get(), systems.m_joystickDatabase.Get());
        },
        [&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
            ASSERT_TRUE(rig.loaded);
            HubMenu* hub = scene.m_ui.m_hubMenu;
            ASSERT_NE(hub, nullptr);
            ASSERT_NE(scene.m_gameplay, nullptr);
            ASSERT_NE(scene.m_userInputs, nullptr);
            ASSERT_NE(hub->CurrentItem(), nullptr);
            HubSceneFrames frames{systems, t, scene, *hub};
            body(frames);
        });
    EXPECT_TRUE(rig.ran);
    g_hubSplashRun.Renew();
}

TEST(HubScene, TheTrackCarouselPicksATrackByMenuInput) {
    Watchdog watchdog(240);
    LogCapture log;
    std::vector<std::string> picked;
    u32 shown = 0;
    RunStartupHub([&](HubSceneFrames& f) {
        f.Press({kSceneOk});  // into "Race"
        f.Press({kSceneOk});  // "Race.Solo": the track page
        ASSERT_TRUE(f.hub.m_trackSelectMenu && f.hub.m_trackSelectMenu->IsActive());
        TrackSelectMenu& tracks = *f.hub.m_trackSelectMenu;
        picked.push_back(tracks.SelectedTrackName());
        f.Press({kSceneRight}, [&](const HubMenuVisual& v) {
            if (v.trackSelect.valid) shown = v.trackSelect.quads.Size();
        });
        picked.push_back(tracks.SelectedTrackName());
        f.Press({kSceneRight});  // the last one stays
        picked.push_back(tracks.SelectedTrackName());
        f.Press({kSceneLeft});
        picked.push_back(tracks.SelectedTrackName());
        EXPECT_EQ(f.Current(), "Race.Solo") << "the menu waits while the page is open";
        f.Press({kSceneCancel});
        EXPECT_FALSE(tracks.IsActive());
        EXPECT_FALSE(f.hub.m_startRequest);
    });
    EXPECT_EQ(picked, (std::vector<std::string>{"ring", "ring_reverse", "ring_reverse", "ring"}));
    EXPECT_EQ(shown, 2u) << "one quad per sample track";
    EXPECT_EQ(log.Count("Assertion failure"), 0);
}

// The tutorial carousel behind "Twitch.Tutorials" (with the platform's
// overlay) shows the loading picture until a video's thumbnail arrives; the
// keyboard's controls page slides in on its entry and out when it is left,
// and its full-screen page shows from the frame after ok until back.
TEST(HubScene, TheTutorialCarouselAndAControlsPageShow) {
    Watchdog watchdog(240);
    LogCapture log;
    ASSERT_TRUE(SteamAPI_Init());
    RunStartupHub([&](HubSceneFrames& f) {
        HubMenu& hub = f.hub;
        ASSERT_TRUE(f.ScrollTo("Twitch"));
        f.Press({kSceneOk});
        f.Press({kSceneRight});
        ASSERT_EQ(f.Current(), "Twitch.Tutorials");
        // The video list asks a port of this machine that nobody serves: the
        // fetch fails and the loading picture stays.
        ASSERT_NE(hub.m_twitch, nullptr);
        hub.m_twitch->m_apiHost = "http://127.0.0.1:9";
        f.Press({kSceneOk});
        ASSERT_TRUE(hub.m_tutorialSelect && hub.m_tutorialSelect->IsActive());
        const TutorialSelectMenuV& view = *hub.m_tutorialSelect->m_view;
        const u16 loading = u16(ResourceId(view.m_loadingTextures[0].Id()).Value() & ~ResourceId::kBuffer);
        EXPECT_NE(loading, 0u) << "the sample loading picture";
        bool drawn = false;
        f.Press({}, [&](const HubMenuVisual& v) {
            ASSERT_TRUE(v.tutorialSelect.valid);
            ASSERT_EQ(v.tutorialSelect.quads.Size(), 1u);
            EXPECT_EQ(v.tutorialSelect.quads[0].texture, loading);
            EXPECT_NE(v.tutorialSelect.quads[0].material, TutorialSelectMenuV::kNoMaterial);
            drawn = true;
        });
        EXPECT_TRUE(drawn);
        f.Press({kSceneOk});
        EXPECT_STREQ(steamworks_shim::LastOverlayPage(), "https://www.twitch.tv/videos/000000001");
        f.Press({kSceneCancel});
        EXPECT_FALSE(hub.m_tutorialSelect->IsActive());
        f.Press({kSceneUp});
        EXPECT_EQ(f.Current(), "Twitch");

        ASSERT_TRUE(f.ScrollTo("Controls"));
        ASSERT_TRUE(hub.m_gamePadMenus && hub.m_gamePadMenus->Size() == 1u) << "the keyboard's page";
        f.Press({kSceneOk});
        ASSERT_EQ(f.Current(), "Controls.Keyboard");
        bool slidIn = false;
        for (int i = 0; i < 60 && !slidIn; ++i)
            f.Press({}, [&](const HubMenuVisual& v) {
                ASSERT_EQ(v.gamePads.Size(), 1u);
                slidIn = v.gamePads[0].visible && v.gamePads[0].layoutQuads.Size() == 1u &&
                         (*hub.m_gamePadMenus)[0]->m_animation->alpha >= 1.0f;
            });
        EXPECT_TRUE(slidIn);

        std::vector<bool> fullShown;
        auto full = [&](const HubMenuVisual& v) {
            fullShown.push_back(v.fullscreenControls.Size() == 1u && v.fullscreenControls[0].visible);
        };
        f.Press({kSceneOk}, full);  // opening: not yet shown
        f.Press({}, full);
        EXPECT_EQ(hub.GetFullscreenMenuCameraScale(), hub.m_fullscreenControlsFade);
        f.Press({kSceneCancel}, full);  // closed again, the menu untouched
        EXPECT_EQ(fullShown, (std::vector<bool>{false, true, false}));
        EXPECT_EQ(f.Current(), "Controls.Keyboard");
        EXPECT_EQ(hub.GetFullscreenMenuCameraScale(), 1.0f);

        f.Press({kSceneUp});
        EXPECT_EQ(f.Current(), "Controls");
        bool slidOut = false;
        for (int i = 0; i < 60 && !slidOut; ++i)
            f.Press({}, [&](const HubMenuVisual& v) {
                slidOut = v.gamePads.Size() == 1u && !v.gamePads[0].visible && v.gamePads[0].layoutQuads.Empty();
            });
        EXPECT_TRUE(slidOut);
    });
    SteamAPI_Shutdown();
    steamworks_shim::Reset();
    EXPECT_EQ(log.Count("Assertion failure"), 0);
}

// The scene's fixed tick hands the hub to the cameras, which ask it where
// the menu camera stands: on the home page, at the home spot.
TEST(HubScene, TheCamerasAskTheHubForTheMenuCamera) {
    Watchdog watchdog(240);
    LogCapture log;
    s32 camera = -1;
    RunStartupHub([&](HubSceneFrames& f) {
        ASSERT_TRUE(f.ScrollTo("Home"));
        f.Press({kSceneOk});
        ASSERT_TRUE(f.hub.m_hubHome && f.hub.m_hubHome->IsActive());
        ASSERT_NE(f.scene.m_gameplay->m_cameraSystem, nullptr);
        HeapScope frame(4u << 20);
        SimTickCallbacks callbacks;
        FixedTime fixed;
        GameVisual visual;
        ControllerFeedback feedback;
        const bool repredicting = false;
        const FrameTime time{};
        f.scene.GetSimTickCallbacks(frame.Get(), f.systems, f.thread, callbacks, 1.0f / 60.0f, fixed, time, visual,
                                    feedback, repredicting);
        callbacks.postTick(fixed.time, 1.0f / 60.0f);
        camera = f.hub.m_currentCamera;
        GameFrameData::ReleaseFrameViews(visual);
    });
    EXPECT_EQ(camera, s32(HubMenu::kCameraHome));
    EXPECT_EQ(log.Count("Assertion failure"), 0);
}

TEST(HubLaunch, MenuPressesReachRaceOpenTheTracksAndLaunchTheSampleTrack) {
    Watchdog watchdog(400);
    LogCapture log;
    GameSceneConfig raceConfig;
    std::vector<std::string> path;
    bool trackPageOpened = false;
    RunStartupHub([&](HubSceneFrames& f) {
        path.push_back(f.Current());
        f.Press({kSceneOk});  // into "Race"
        path.push_back(f.Current());
        f.Press({kSceneOk});  // "Race.Solo": the track page
        path.push_back(f.Current());
        trackPageOpened = f.hub.m_trackSelectMenu && f.hub.m_trackSelectMenu->IsActive();
        f.Press({kSceneOk});  // the selected sample track
        path.push_back(f.Current());
        EXPECT_TRUE(f.hub.m_startRequest);
        f.hub.FillSceneConfig(raceConfig);
    });
    EXPECT_EQ(path, (std::vector<std::string>{"Race", "Race.Solo", "Race.Solo", "Race.Solo"}));
    EXPECT_TRUE(trackPageOpened);
    EXPECT_EQ(raceConfig.scene, "ring");
    EXPECT_EQ(raceConfig.raceRules.winCondition, GameRules::TimeTrial);
    EXPECT_EQ(raceConfig.raceRules.numLaps, 3u);
    EXPECT_EQ(raceConfig.raceRules.trackName, "ring");
    ASSERT_EQ(raceConfig.numClients, 1u);
    EXPECT_EQ(raceConfig.clients[0].numPlayers, 1u);
    // A preset vehicle: nothing of the hub's scene goes with the launch.
    EXPECT_EQ(raceConfig.customVehicle, nullptr);

    // The race the launch asked for loads on fresh systems.
    SceneRig race;
    race.config = raceConfig;
    bool raceLoaded = false;
    race.RunLoaded([](GameSystems&, internal::ThreadId&, GameScene&) {},
                   [&](GameSystems&, internal::ThreadId&, GameScene& scene) {
                       raceLoaded = race.loaded;
                       EXPECT_EQ(scene.m_ui.m_hubMenu, nullptr);
                       ASSERT_NE(scene.m_gameplay, nullptr);
                       EXPECT_EQ(scene.m_gameplay->m_raceRules.winCondition, GameRules::TimeTrial);
                       EXPECT_EQ(scene.m_gameplay->m_raceRules.trackName, "ring");
                   });
    EXPECT_TRUE(race.ran);
    EXPECT_TRUE(raceLoaded);
    EXPECT_EQ(log.Count("Assertion failure"), 0);
    EXPECT_EQ(log.Count("Leak detected"), 0);
}

}  // namespace

namespace hub_vehicle_editor {

// One hub frame as the game runs it: the scene's hub step (inside a headless
// ImGui frame, for the name prompt), the hub's markup pass and its scene
// step.
class HubDriver {
public:
    HubDriver(GameSystems& systems, internal::ThreadId& t, GameScene& scene)
        : m_systems(systems), m_thread(t), m_scene(scene), m_hub(*scene.m_ui.m_hubMenu) {
        m_gui.Renderer().SetMinimalGui(true);
    }

    void Frame(InputSlot MenuUserInput::*button = nullptr) {
        auto frame = std::make_unique<HeapScope>(4u << 20);
        GameVisual visual;
        FixedTime fixed;
        fixed.dt = 1.0f / 60.0f;
        UserInputRecord& user = m_scene.m_userInputs->users[0];
        if (button) (user.menu.*button).presses = 1;
        m_gui.Frame([&] { m_scene.UpdateHubMenu(m_hub, frame->Get(), *m_scene.m_userInputs, fixed, visual, &m_systems); });
        user.menu = MenuUserInput{};
        if (visual.hubMenu) {
            // The markup pass runs in the frame's "Scratch" scope, as the game's does.
            std::unique_ptr<u8[]> block(new u8[kScratchSize]);
            StackAlloc alloc(block.get(), kScratchSize);
            Scope scratch(alloc, "Scratch");
            MarkupDrawList* list = scratch.New<MarkupDrawList>(m_systems.m_gpuDevice.Get());
            m_hub.RenderUi(scratch, *list, *visual.hubMenu);
            scratch.Delete(list);
            SceneStep(frame->Get(), *visual.hubMenu);
            m_editorActive = visual.hubMenu->vehicleEditor && visual.hubMenu->vehicleEditor->active;
            if (visual.hubMenu->vehicleEditor) m_popup = visual.hubMenu->vehicleEditor->popupKind;
            if (visual.hubMenu->vehicleEditor) m_message = visual.hubMenu->vehicleEditor->message;
        }
        GameFrameData::ReleaseFrameViews(visual);
    }

    VehicleEditorMenu& Editor() const { return *m_hub.m_vehicleEditorMenu; }
    const char* Top() const {
        const StackedMenuDef* top = Editor().m_stackedMenu->Current();
        return top ? top->name.c_str() : "(none)";
    }
    // One spare of every sample part, as the inventory gives them.
    void OwnEverySamplePart() {
        int id = 1;
        for (const VehiclePartDef& def : m_systems.m_vehicleParts->PartDefs()) {
            InventoryItem item;
            item.m_id = InstanceId(id++);
            item.m_definition = def.m_itemDefId;
            item.m_type = InventoryItemType::Part;
            m_systems.m_inventory->m_items.push_back(std::move(item));
        }
        ASSERT_TRUE(m_systems.m_vehicleParts->LoadVehicles());
    }

    // From the first top-level item to "Vehicle.Build": the editor opens.
    void OpenEditor() {
        Frame(&MenuUserInput::right);  // "Vehicle"
        Frame(&MenuUserInput::ok);     // "Vehicle.Select"
        Frame(&MenuUserInput::right);  // "Vehicle.Build"
        ASSERT_STREQ(m_hub.CurrentItem()->path.c_str(), "Vehicle.Build");
        EXPECT_FALSE(m_editorActive);
        Frame(&MenuUserInput::ok);
        EXPECT_FALSE(m_editorActive) << "the first frame after opening exports an inactive editor";
        Frame();
        EXPECT_TRUE(m_editorActive);
        EXPECT_TRUE(Editor().IsActive());
    }

    // The wing page's grid: its texts in the grid document; the wing
    // installed through it.
    void InstallTheWingThroughTheGrid(VehiclePart* vehicle) {
        Frame(&MenuUserInput::down);
        Frame(&MenuUserInput::ok);  // Body
        Frame(&MenuUserInput::ok);  // Wings: the grid
        VehicleEditorPartGrid& grid = *Editor().m_partGrid;
        ASSERT_TRUE(grid.IsActive());
        ASSERT_GT(grid.m_count, 0u);
        Frame();
        const VehiclePartDef* wing = SampleSlotPart(*m_systems.m_vehicleParts, "Wings");
        ASSERT_NE(wing, nullptr);
        MarkupDocument* document = grid.m_gridQuads->m_document.Get();
        MarkupElement* label = MarkupDocument::GetElementById(document, "item_label1");
        ASSERT_NE(label, nullptr) << "the grid document";
        EXPECT_EQ(label->GetInnerRML(), std::string(wing->m_nameEnglish));
        EXPECT_NE(MarkupDocument::GetElementById(document, "item70"), nullptr) << "rows cloned from the first";
        Frame(&MenuUserInput::ok);
        EXPECT_NE(vehicle->Child(CarConfig::Wings), nullptr);
        Frame(&MenuUserInput::cancel);  // closes the grid
    }

    // From the root page: the chassis and the wing through the grid, the
    // rest of the sample's parts directly, the name on leaving "Customise
    // Vehicle".
    VehiclePart* BuildAndName() {
        VehicleEditorMenu& editor = Editor();
        Frame(&MenuUserInput::ok);  // Garage
        EXPECT_STREQ(Top(), "Garage");
        Frame(&MenuUserInput::ok);  // Build New: the chassis grid
        Frame(&MenuUserInput::ok);
        VehiclePart* vehicle = editor.GetVehicle();
        if (!vehicle) return nullptr;
        Frame(&MenuUserInput::cancel);
        Frame(&MenuUserInput::cancel);
        Frame(&MenuUserInput::cancel);
        EXPECT_STREQ(Top(), "Garage");
        InstallTheWingThroughTheGrid(vehicle);
        FinishAndNameSampleVehicle(*this, editor, m_gui, vehicle);
        return vehicle;
    }

    // The close prompt's label as the last markup pass wrote it.
    std::string ClosePromptLabel() const {
        MarkupElement* e = MarkupDocument::GetElementById(Editor().m_closePrompt->m_document.Get(), "label");
        return e ? e->GetInnerRML() : "(none)";
    }

    bool m_editorActive = false;
    EditorPopupKind m_popup = EditorPopupKind::None;
    std::string m_message;

private:
    static constexpr u64 kScratchSize = 4u << 20;

    void SceneStep(Scope& frameScope, const HubMenuVisual& visual) {
        RenderData& render = m_scene.m_renderData;
        gx::GpuContext* context = m_systems.m_gpuDevice ? m_systems.m_gpuDevice->GetImmediateContext() : nullptr;
        if (!context || !render.m_menuRenderer || !render.m_primitives) return;
        render.m_primitives->BeginFrame(*context);
        render.m_menuRenderer->Materials().BeginEdit(*context);
        CameraData view;
        RenderTime time;
        time.time = m_seconds += 1.0 / 60.0;
        time.deltaTime = 1.0f / 60.0f;
        // No streaming pool: the rig's frames do not stream models in, and the
        // scene must not go with a group still loading.
        m_hub.UpdateScene(frameScope, *context, visual, view, nullptr, render.m_menuRenderer, time, nullptr);
        render.m_menuRenderer->FlushMaterials(*context);
        render.m_primitives->EndFrame(*context);
    }

    GameSystems& m_systems;
    internal::ThreadId& m_thread;
    GameScene& m_scene;
    HubMenu& m_hub;
    ImGuiHeadless m_gui;
    double m_seconds = 0.0;
};

void RunHubEditor(const std::function<void(GameSystems&, HubDriver&)>& body) {
    // The run's splash pages were shown by an earlier hub: this one has none.
    g_hubSplashRun.built = 1;
    SceneRig rig;  // the start-up configuration: the main menu
    rig.RunLoaded([](GameSystems&, internal::ThreadId&, GameScene&) {},
                  [&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
                      ASSERT_TRUE(rig.loaded);
                      ASSERT_NE(scene.m_ui.m_hubMenu, nullptr);
                      ASSERT_NE(scene.m_ui.m_hubMenu->m_vehicleEditorMenu, nullptr);
                      ASSERT_NE(scene.m_userInputs, nullptr);
                      ASSERT_EQ(systems.m_vehicleParts->PartDefs().Size(), 12u) << "the sample catalogue";
                      HubDriver hub(systems, t, scene);
                      hub.OwnEverySamplePart();
                      body(systems, hub);
                  });
    EXPECT_TRUE(rig.ran);
    g_hubSplashRun.Renew();
}

TEST(HubVehicleEditor, OfflineTheBuiltVehicleIsNamedThenBackWarnsAndLeaves) {
    Watchdog watchdog(300);
    LogCapture log;
    const std::string exported = UserFolder() + "Custom Vehicle 1.lua";
    std::error_code error;
    std::filesystem::remove(exported, error);
    RunHubEditor([&](GameSystems& systems, HubDriver& hub) {
        hub.OpenEditor();
        EXPECT_EQ(hub.ClosePromptLabel(), "Save &amp; Close");
        VehiclePart* vehicle = hub.BuildAndName();
        ASSERT_NE(vehicle, nullptr);
        EXPECT_EQ(vehicle->CountDescendants(), 10u);
        // The developer export takes only a vehicle ready to race, which the
        // sample's parts (no body shell) cannot build.
        EXPECT_FALSE(hub.Editor().CreateLua());
        EXPECT_FALSE(std::filesystem::exists(exported));

        hub.Frame(&MenuUserInput::cancel);  // Back on the root page
        EXPECT_EQ(hub.m_popup, EditorPopupKind::Message);
        EXPECT_EQ(hub.m_message, "You are offline. Changes will not be saved permanently!");
        hub.Frame(&MenuUserInput::ok);
        hub.Frame();
        EXPECT_FALSE(hub.Editor().IsActive());
        EXPECT_FALSE(hub.m_editorActive);
        EXPECT_EQ(systems.m_vehicleParts->GetChassisIdx(vehicle), 0u) << "kept in memory";
    });
    std::filesystem::remove(exported, error);
    EXPECT_EQ(log.Count("Assertion failure"), 0);
}

TEST(HubVehicleEditor, WithAPlatformTheSaveCompletesOnTheNextPoll) {
    Watchdog watchdog(300);
    LogCapture log;
    TarvelStandin standin;
    RunHubEditor([&](GameSystems& systems, HubDriver& hub) {
        Tarvel tarvel;
        tarvel.m_client = standin.Api().Initialize_Steam(0, kSteamApplicationId, 4, "tick");
        hub.OpenEditor();
        ASSERT_NE(hub.BuildAndName(), nullptr);
        hub.Frame(&MenuUserInput::cancel);
        EXPECT_EQ(hub.m_popup, EditorPopupKind::Busy);
        EXPECT_EQ(hub.m_message, "Saving...");
        EXPECT_EQ(standin.Control().setRamCount, 12) << "every owned part";
        hub.Frame();
        EXPECT_TRUE(hub.Editor().IsActive()) << "saving until the inventory's poll";
        systems.m_inventory->Poll();
        hub.Frame();
        hub.Frame();
        EXPECT_FALSE(hub.Editor().IsActive());
    });
    EXPECT_EQ(log.Count("Assertion failure"), 0);
}

}  // namespace hub_vehicle_editor
}  // namespace tavik::test
