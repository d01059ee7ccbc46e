// The start-up scene's hub on the sample scripts, driven by scripted menu
// presses through the scene's own hub step: the track carousel, the tutorial
// carousel and a controls page; from "Race" through the track page to a race
// that the scene switch then loads; and the vehicle editor from
// "Vehicle.Build", building a vehicle from one spare of every sample part,
// naming it, exporting it and leaving with Back, each frame's record also
// going through the hub's markup pass and its scene step, so the part grid
// shows its texts and streams in its models.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <lua.hpp>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/inventory/inventory_fixture.h"
#include "camera/camera.h"
#include "camera/camera_system.h"
#include "app/menu/vehicle_editor_sample_road.h"
#include "app/scene/scene_rig.h"
#include "app/vehicle/vehicle_parts_fixture.h"
#include "config/game_scene_config.h"
#include "scene/gameframedata.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/user_input_config.h"
#include "menu/hub_controls_pages.h"
#include "menu/hub_menu.h"
#include "menu/hub_select_pages.h"
#include "menu/vehicle_editor_menu.h"
#include "online/inventory.h"
#include "online/twitch.h"
#include "records/camera_data.h"
#include "render/menu_renderer.h"
#include "render/primitive_ring_buffer.h"
#include "scene/game_scene.h"
#include "scene/sim_tick_callbacks.h"
#include "steamworks/steam_api.h"
#include "steamworks/steam_control.h"
#include "support/harness.h"
#include "support/tarvel_standin.h"
#include "tavik/gx/gpu_ids.h"
#include "tavik/gx/model_group.h"
#include "tavik/input/controller_feedback.h"
#include "tavik/input/game_input_devices.h"
#include "tavik/rendering/streaming_model_pool.h"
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
    // One fixed tick's post-tick: the cameras' step.
    void PostTick() {
        HeapScope frame(4u << 20);
        SimTickCallbacks callbacks;
        FixedTime fixed;
        GameVisual visual;
        ControllerFeedback feedback;
        const bool repredicting = false;
        const FrameTime time{};
        scene.GetSimTickCallbacks(frame.Get(), systems, thread, callbacks, 1.0f / 60.0f, fixed, time, visual, feedback,
                                  repredicting);
        callbacks.postTick(fixed.time, 1.0f / 60.0f);
        GameFrameData::ReleaseFrameViews(visual);
    }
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

// The scene's fixed tick hands the hub to the cameras. While the player is
// in the menus they ask the hub where the menu camera stands (on the home
// page, at the home spot), with the vehicle on show or not; once a race is
// launched they take the hero shot of the shown vehicle.
TEST(HubScene, TheCamerasTakeTheShownVehicleElseAskTheHub) {
    Watchdog watchdog(240);
    LogCapture log;
    s32 camera = -1, askedWhileShown = -1;
    s32 shownMode = -1, menuMode = -1;
    RunStartupHub([&](HubSceneFrames& f) {
        ASSERT_TRUE(f.ScrollTo("Home"));
        f.Press({kSceneOk});
        ASSERT_TRUE(f.hub.m_hubHome && f.hub.m_hubHome->IsActive());
        CameraSystem* cameras = f.scene.m_cameraSystem;
        ASSERT_NE(cameras, nullptr);
        ASSERT_TRUE(cameras->m_cameras.Size() > 0 && cameras->m_cameras[0]);
        EXPECT_FALSE(f.hub.IsVehicleShown()) << "the menus are in use";
        f.PostTick();
        camera = f.hub.m_currentCamera;
        menuMode = cameras->m_cameras[0]->m_lastMode;

        f.hub.m_startRequest = true;
        ASSERT_TRUE(f.hub.IsVehicleShown()) << "the scene step readied the hub";
        f.hub.m_currentCamera = -1;
        f.PostTick();
        askedWhileShown = f.hub.m_currentCamera;
        shownMode = cameras->m_cameras[0]->m_lastMode;
        f.hub.m_startRequest = false;
    });
    EXPECT_EQ(askedWhileShown, -1);
    EXPECT_EQ(shownMode, s32(Camera::Mode_Hero));
    EXPECT_EQ(camera, s32(HubMenu::kCameraHome));
    EXPECT_EQ(menuMode, s32(Camera::Mode_Menu));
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
    EXPECT_EQ(raceConfig.raceRules.leaderboardName, "ring");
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
                       EXPECT_EQ(scene.m_gameplay->m_raceRules.leaderboardName, "ring");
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
    HubDriver(GameSystems& systems, GameScene& scene)
        : m_systems(systems), m_scene(scene), m_hub(*scene.m_ui.m_hubMenu) {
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

    // From the root page: the chassis through its grid, then the wing
    // page's grid, whose texts are in the grid document.
    void BuildUpToTheWingGrid() {
        Frame(&MenuUserInput::ok);  // Garage
        EXPECT_STREQ(Top(), "Garage");
        Frame(&MenuUserInput::ok);  // Build New: the chassis grid
        Frame(&MenuUserInput::ok);
        ASSERT_NE(Editor().GetVehicle(), nullptr);
        Frame(&MenuUserInput::cancel);
        Frame(&MenuUserInput::cancel);
        Frame(&MenuUserInput::cancel);
        EXPECT_STREQ(Top(), "Garage");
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
    }

    // One game frame while the open grid's models stream in: the scene's
    // loading frame (it runs the pool) and a hub frame, whose scene step
    // places them once their group is built. True then, or after some
    // seconds without (the next check fails).
    bool StreamGridModels(internal::ThreadId& t) {
        const auto now = std::chrono::steady_clock::now();
        if (m_streamDeadline == std::chrono::steady_clock::time_point{})
            m_streamDeadline = now + std::chrono::seconds(15);
        const bool built = GridModels() != nullptr;
        HeapScope scratch(1u << 16);
        LoadingFrame(m_systems, t, m_scene, scratch.Get());
        Frame();
        return built || now >= m_streamDeadline;
    }

    // With the grid's models in: the wing installed through the grid, the
    // rest of the sample's parts directly, the name on leaving "Customise
    // Vehicle".
    VehiclePart* InstallTheWingThroughTheGridAndName() {
        VehicleEditorPartGrid& grid = *Editor().m_partGrid;
        gx::ModelGroup* models = GridModels();
        EXPECT_NE(models, nullptr) << "the grid's models stream in";
        if (models) ExpectGridModelsPlaced(grid, *models);
        VehiclePart* vehicle = Editor().GetVehicle();
        if (!vehicle) return nullptr;
        Frame(&MenuUserInput::ok);
        EXPECT_NE(vehicle->Child(CarConfig::Wings), nullptr);
        Frame(&MenuUserInput::cancel);  // closes the grid
        FinishAndNameSampleVehicle(*this, Editor(), m_gui, vehicle);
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

    StreamingModelPool* Pool() const { return m_scene.m_renderData.m_streamingModelPool; }

    // The open grid's model group once the pool has built it.
    gx::ModelGroup* GridModels() {
        const u32 id = Editor().m_partGrid->m_streamingGroup;
        const StreamingModelGroup* group = Pool() && id ? (*Pool())[StreamingModelId(id)] : nullptr;
        return group ? group->Group() : nullptr;
    }

    // Both copies of every listed part's model in the grid's own group, the
    // grid copy in front of its cell and the selected part's detail copy
    // turning beside the grid.
    void ExpectGridModelsPlaced(const VehicleEditorPartGrid& grid, gx::ModelGroup& models) {
        const StreamingModelGroup* group = (*Pool())[StreamingModelId(grid.m_streamingGroup)];
        ASSERT_NE(group, nullptr);
        EXPECT_STREQ(group->Name(), "VehicleEditorPartGrid");
        EXPECT_EQ(models.NumModels(), 2 * grid.m_count);
        auto expectWorld = [&](u32 model, const Mat4& expected) {
            const Mat4 placed = models.GetNodeWorld(models.NodeAt(gx::ModelId(model), 0));
            for (u32 r = 0; r < 4; ++r) {
                EXPECT_NEAR(placed.rows[r].x, expected.rows[r].x, 1e-5f) << r;
                EXPECT_NEAR(placed.rows[r].y, expected.rows[r].y, 1e-5f) << r;
                EXPECT_NEAR(placed.rows[r].z, expected.rows[r].z, 1e-5f) << r;
            }
        };
        for (u32 i = 0; i < grid.m_count; ++i) {
            SCOPED_TRACE(grid.m_modelFiles[i]);
            EXPECT_EQ(std::string(grid.m_modelFiles[i]), std::string(grid.m_items[i].def->m_modelAsset) + ".lua.mdl");
            const u32 copy = grid.m_modelIds[i][0];
            const u32 detail = grid.m_modelIds[i][1];
            ASSERT_NE(copy, 0u);
            ASSERT_NE(detail, 0u);
            ASSERT_EQ(models.NodeCount(gx::ModelId(copy)), 1u) << "the sample's part models: one node";
            const TVec4<float> sphere = models.NodeInfo(models.NodeAt(gx::ModelId(copy), 0))->bsphere;
            EXPECT_GT(sphere.w, 0.0f);
            expectWorld(copy, VehicleEditorPartGrid::GridModelWorld(sphere, i, grid.m_scroll));
            if (s32(i) == grid.m_selected)
                expectWorld(detail, VehicleEditorPartGrid::DetailModelWorld(sphere, float(m_seconds)));
        }
    }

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
        // The scene's pool, as the game's render frame passes it: the rig
        // waits for its loads and gives its groups back before the scene goes.
        m_hub.UpdateScene(frameScope, *context, visual, view, nullptr, render.m_menuRenderer, time, Pool());
        render.m_menuRenderer->FlushMaterials(*context);
        render.m_primitives->EndFrame(*context);
    }

    GameSystems& m_systems;
    GameScene& m_scene;
    HubMenu& m_hub;
    ImGuiHeadless m_gui;
    double m_seconds = 0.0;
    std::chrono::steady_clock::time_point m_streamDeadline{};
};

using HubEditorStep = std::function<void(GameSystems&, HubDriver&)>;

// The start-up hub with one spare of every sample part: first, then game
// frames until the open part grid's models have streamed in (they load only
// across frames), then the rest.
void RunHubEditor(const HubEditorStep& first, const HubEditorStep& rest) {
    // The run's splash pages were shown by an earlier hub: this one has none.
    g_hubSplashRun.built = 1;
    SceneRig rig;  // the start-up configuration: the main menu
    std::unique_ptr<HubDriver> hub;
    auto start = [&](GameSystems& systems, GameScene& scene) {
        ASSERT_TRUE(rig.loaded);
        ASSERT_NE(scene.m_ui.m_hubMenu, nullptr);
        ASSERT_NE(scene.m_ui.m_hubMenu->m_vehicleEditorMenu, nullptr);
        ASSERT_NE(scene.m_userInputs, nullptr);
        ASSERT_EQ(systems.m_vehicleParts->PartDefs().Size(), 23u) << "the sample catalogue";
        hub = std::make_unique<HubDriver>(systems, scene);
        hub->OwnEverySamplePart();
        first(systems, *hub);
    };
    rig.RunLoadedSteps([](GameSystems&, internal::ThreadId&, GameScene&) {},
                       {[&](GameSystems& systems, internal::ThreadId&, GameScene& scene) {
                            start(systems, scene);
                            return true;
                        },
                        [&](GameSystems&, internal::ThreadId& t, GameScene&) { return hub->StreamGridModels(t); },
                        [&](GameSystems& systems, internal::ThreadId&, GameScene&) {
                            rest(systems, *hub);
                            hub.reset();
                            return true;
                        }});
    EXPECT_TRUE(rig.ran);
    g_hubSplashRun.Renew();
}

// The exported vehicle file, loaded in a fresh LuaJIT state whose
// CarConfig and TrackType give every key its own name: its name and its
// parts, slot name to item definition id.
struct ExportedVehicle {
    std::string name;
    std::map<std::string, lua_Integer> bodyItems, cornerItems;
};

bool LoadExportedVehicle(const std::string& path, ExportedVehicle& out) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    auto items = [L](std::map<std::string, lua_Integer>& into) {
        if (!lua_istable(L, -1)) return;
        for (lua_pushnil(L); lua_next(L, -2); lua_pop(L, 1))
            if (lua_type(L, -2) == LUA_TSTRING) into[lua_tostring(L, -2)] = lua_tointeger(L, -1);
    };
    const bool loaded = luaL_dostring(L,
                                      "local echo = { __index = function(t, k) return k end }\n"
                                      "TrackType = setmetatable({}, echo)\nCarConfig = setmetatable({}, echo)") == 0 &&
                        luaL_loadfile(L, path.c_str()) == 0 && lua_pcall(L, 0, 1, 0) == 0 && lua_istable(L, -1);
    if (loaded) {
        lua_getfield(L, -1, "name");
        if (lua_isstring(L, -1)) out.name = lua_tostring(L, -1);
        lua_pop(L, 1);
        lua_getfield(L, -1, "bodyItems");
        items(out.bodyItems);
        lua_pop(L, 1);
        lua_getfield(L, -1, "cornerItems");
        items(out.cornerItems);
    } else {
        ADD_FAILURE() << (lua_isstring(L, -1) ? lua_tostring(L, -1) : "not a table");
    }
    lua_close(L);
    return loaded;
}

TEST(HubVehicleEditor, OfflineTheBuiltVehicleIsNamedExportedThenBackWarnsAndLeaves) {
    Watchdog watchdog(300);
    LogCapture log;
    InventoryUserFolder user;  // the export's folder, this test's alone
    const std::string exported = UserFolder() + "Custom Vehicle 1.lua";
    RunHubEditor(
        [&](GameSystems&, HubDriver& hub) {
            hub.OpenEditor();
            EXPECT_EQ(hub.ClosePromptLabel(), "Save &amp; Close");
            hub.BuildUpToTheWingGrid();
        },
        [&](GameSystems& systems, HubDriver& hub) {
            VehiclePart* vehicle = hub.InstallTheWingThroughTheGridAndName();
            ASSERT_NE(vehicle, nullptr);
            EXPECT_EQ(vehicle->CountDescendants(), 21u);
            EXPECT_TRUE(systems.m_vehicleParts->IsVehicleReadyToRace(vehicle));
            // The developer window's export.
            ASSERT_FALSE(std::filesystem::exists(exported));
            EXPECT_TRUE(hub.Editor().CreateLua());
            ExportedVehicle file;
            ASSERT_TRUE(LoadExportedVehicle(exported, file)) << exported;
            EXPECT_EQ(file.name, "Custom Vehicle 1");
            const std::map<std::string, lua_Integer> body = {
                {"Wings", 10},        {"Chassis", 1},   {"BodyBottom", 40}, {"BodyTop", 41},  {"BodyInt", 42},
                {"BodyGlass", 43},    {"AeroMain", 12}, {"AeroInner", 11},  {"EngInner", 50}, {"EngOuter", 51},
                {"EngConnector", 52}, {"CapFront", 60}, {"CapMid", 61},     {"CapBack", 62},  {"CapConnector", 63},
                {"Boost", 21},        {"Kers", 20}};
            const std::map<std::string, lua_Integer> corner = {
                {"SwingarmHinge", 29}, {"Swingarm", 33}, {"Hub", 30}, {"Rim", 31}, {"Tyre", 32}};
            EXPECT_EQ(file.bodyItems, body);
            EXPECT_EQ(file.cornerItems, corner);

            hub.Frame(&MenuUserInput::cancel);  // Back on the root page
            EXPECT_EQ(hub.m_popup, EditorPopupKind::Message);
            EXPECT_EQ(hub.m_message, "You are offline. Changes will not be saved permanently!");
            hub.Frame(&MenuUserInput::ok);
            hub.Frame();
            EXPECT_FALSE(hub.Editor().IsActive());
            EXPECT_FALSE(hub.m_editorActive);
            EXPECT_EQ(systems.m_vehicleParts->GetChassisIdx(vehicle), 0u) << "kept in memory";
        });
    EXPECT_EQ(log.Count("Assertion failure"), 0);
    EXPECT_EQ(log.Count("ERROR"), 0);
}

TEST(HubVehicleEditor, WithAPlatformTheSaveCompletesOnTheNextPoll) {
    Watchdog watchdog(300);
    LogCapture log;
    TarvelStandin standin;
    std::optional<Tarvel> tarvel;
    RunHubEditor(
        [&](GameSystems&, HubDriver& hub) {
            tarvel.emplace();
            tarvel->m_client = standin.Api().Initialize_Steam(0, kSteamApplicationId, 4, "tick");
            hub.OpenEditor();
            hub.BuildUpToTheWingGrid();
        },
        [&](GameSystems& systems, HubDriver& hub) {
            ASSERT_NE(hub.InstallTheWingThroughTheGridAndName(), nullptr);
            hub.Frame(&MenuUserInput::cancel);
            EXPECT_EQ(hub.m_popup, EditorPopupKind::Busy);
            EXPECT_EQ(hub.m_message, "Saving...");
            EXPECT_EQ(standin.Control().setRamCount, 23) << "every owned part";
            hub.Frame();
            EXPECT_TRUE(hub.Editor().IsActive()) << "saving until the inventory's poll";
            systems.m_inventory->Poll();
            hub.Frame();
            hub.Frame();
            EXPECT_FALSE(hub.Editor().IsActive());
            tarvel.reset();
        });
    EXPECT_EQ(log.Count("Assertion failure"), 0);
    EXPECT_EQ(log.Count("ERROR"), 0);
}

}  // namespace hub_vehicle_editor
}  // namespace tavik::test
