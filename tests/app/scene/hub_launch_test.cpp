// From the start-up scene's hub: scripted menu presses go through the
// scene's own hub step on the sample scripts. One road reaches "Race", opens
// the track page, chooses the sample track and launches the race the scene
// switch then loads; the other opens the vehicle editor from
// "Vehicle.Build", builds a vehicle from one spare of every sample part,
// names it and leaves with Back, each frame's record also going through the
// hub's markup pass and its scene step, so the part grid shows its texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/menu/vehicle_editor_sample_road.h"
#include "app/scene/scene_rig.h"
#include "app/vehicle/vehicle_parts_fixture.h"
#include "config/game_scene_config.h"
#include "game/gameframedata.h"
#include "gameplay/gameplay_data.h"
#include "menu/hub_menu.h"
#include "menu/vehicle_editor_menu.h"
#include "online/inventory.h"
#include "render/camera_data.h"
#include "render/menu_renderer.h"
#include "render/primitive_ring_buffer.h"
#include "scene/game_scene.h"
#include "support/harness.h"
#include "support/tarvel_standin.h"
#include "tavik/ui/markup_document.h"
#include "tavik/ui/markup_draw_list.h"
#include "thread/support.h"
#include "vehicle/vehicle_parts.h"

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
            SceneStep(*visual.hubMenu);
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

    void SceneStep(const HubMenuVisual& visual) {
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
        m_hub.UpdateScene(*context, visual, view, nullptr, render.m_menuRenderer, time, nullptr);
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
