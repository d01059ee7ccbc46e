// The scene's interface through its loading stages: which objects a race or
// the main menu makes, the markup contexts and documents they load, the GPU
// objects by name and size, the script calls of the precache and the Lua
// graphics stage, and the deferred context the submission executes once.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstring>
#include <string>
#include <vector>

#include "app/scene/scene_rig.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/player_system.h"
#include "hud/hud_manager.h"
#include "hud/pause_menu.h"
#include "hud/race_billboards.h"
#include "hud/results_menu.h"
#include "hud/vehicle_hud.h"
#include "librocket/rocket_core.h"
#include "menu/game_mode_select_menu.h"
#include "menu/hub_menu.h"
#include "menu/hub_select_pages.h"
#include "render/menu_renderer.h"
#include "support/harness.h"
#include "tavik/core/blob/asset_scope.h"
#include "tavik/core/hash.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/state_group.h"
#include "thread/support.h"
#include "thread/task_support.h"
#include "vehicle/game_vehicle.h"

namespace tavik::test {
namespace {

// What the scene's script answers: the HUD and menu configurations, and a
// spy of the GUI's font work.
constexpr const char* kInterfaceScript = R"(
function GetHudConfig()
  return { geo = { GcNew.AssetName('hud_a'), GcNew.AssetName('hud_b'), GcNew.AssetName('hud_c') },
           texture = GcNew.AssetName('') }
end
uidata = uidata or {}
function uidata.VehicleHudData()
    return {
        energyColour = { 0.2, 0.6, 1.0, 1.0 },
        drainFadeFrom = { 0.2, 0.6, 1.0, 1.0 }, drainFadeTo = { 1.0, 0.2, 0.1, 1.0 },
        drainFadeRate = 4.0, drainOnTime = 0.2, drainOffTime = 0.3,
        gainFadeFrom = { 0.2, 0.6, 1.0, 1.0 }, gainFadeTo = { 0.2, 1.0, 0.3, 1.0 },
        gainFadeRate = 4.0, gainOnTime = 0.2, gainOffTime = 0.3,
        sectorDiffDisplayTime = 4.0, sectorDiffFadeTime = 1.0,
        chargeColour = { 0.1, 0.9, 0.3, 1.0 }, dischargeColour = { 1.0, 0.3, 0.1, 1.0 },
        plasmaColour = { 0.7, 0.2, 1.0, 1.0 }, unknownColour = { 0.5, 0.5, 0.5, 1.0 },
        upgradeEmmisive = 20.0,
        plasmaMeterColour = { 0.7, 0.2, 1.0, 1.0 }, plasmaMeterEmmisive = 20.0,
        fusionIconMinScale = 1.0, fusionIconMaxScale = 1.5, fusionIconAnimationTime = 1.0,
        vehicleUpgradeArrowTime = 0.5,
        vehicleUpgradeFullTint = { 0.2, 1.0, 0.3, 1.0 }, vehicleUpgradeTint = { 0.2, 0.6, 1.0, 1.0 },
        vehicleUpgradeMaxxedTint = { 1.0, 0.8, 0.2, 1.0 }, vehicleUpgradeUnrevealedTint = { 0.1, 0.1, 0.1, 1.0 },
        vehicleUpgradeUnavailableTint = { 0.3, 0.3, 0.3, 1.0 },
        sectorSelectDisabledColour = { 0.3, 0.3, 0.3, 1.0 },
        arrowMinEmissive = 1.0, arrowMaxEmissive = 50.0,
        arrowOutsideOnTime = 0.2, arrowMiddleOnTime = 0.2, arrowInsideOnTime = 0.2, arrowFadeInTime = 0.1,
        groups = {
            { name = "SPEED", nodes = { "SPEED_TEXT", "SPEED_NUMBER" } },
            { name = "ENERGY", nodes = { "ENERGY_TEXT", "ENERGY_UNITS", "ENERGY_METER_TEXT", "ENERGY_FULL_TEXT" } },
        },
    }
end
function GetMenuConfig()
  local none = GcNew.AssetName('')
  return { loadingIconGeo = none, geo = none, vehicleSelectGeo = none, inGameGeo = none,
           pitChangerGeo = none, pitChangerAMDGeo = none, pitChangerZSRGeo = none, pitAdZSRGeo = none }
end
BaseGui = { calls = 0 }
function BaseGui.FinishFontLoading(scope, context, assets)
  BaseGui.calls = BaseGui.calls + 1
  BaseGui.args = type(scope) .. ',' .. type(context) .. ',' .. type(assets)
end
)";

// Steps the scene through at most 20 loading frames over a 64 KiB scratch heap and returns at the
// first one LoadingFrame reports as done. False means the frames ran out, so a caller has to
// assert on the result before it looks at the interface.
bool LoadInterfaceScene(GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
    HeapScope scratch(1u << 16);
    for (int frame = 0; frame < 20; ++frame)
        if (LoadingFrame(systems, t, scene, scratch.Get())) return true;
    return false;
}

// Drives a closed asset scope until every worker has loaded it.
void FinishInterfaceAssets(GameSystems& systems, internal::ThreadId& t, AssetScope& assets) {
    // Ends at the first round in which each worker reports kLoaded. The limit of 200 rounds turns
    // a load that makes no progress into a named failure at the bottom instead of an endless loop.
    for (int frame = 0; frame < 200; ++frame) {
        bool loaded = true;
        for (internal::ThreadId& w : WorkersLuaFirst(systems, t)) {
            AsWorker as(w);
            // Update stands left of the && so that it runs for each worker in the round. With the
            // operands swapped, the first worker that is not done would short-circuit the rest and
            // their share of the loading would not move on.
            loaded = assets.Update(w) == AssetScope::kLoaded && loaded;
        }
        if (loaded) return;
    }
    ADD_FAILURE() << "the scene's assets never loaded";
}

// Reads one field of a global table and leaves the Lua stack as it found it, popping both the
// field and the table. The table must exist, since indexing nil raises a Lua error; a missing
// field reads as 0, because lua_tonumber gives 0 for nil.
double LuaNumber(LuaState& lua, const char* table, const char* field) {
    lua_getglobal(lua.L, table);
    lua_getfield(lua.L, -1, field);
    const double value = lua_tonumber(lua.L, -1);
    lua_pop(lua.L, 2);
    return value;
}

std::string LuaString(LuaState& lua, const char* table, const char* field) {
    lua_getglobal(lua.L, table);
    lua_getfield(lua.L, -1, field);
    const char* text = lua_tostring(lua.L, -1);
    // The text is copied before the pop: lua_tostring points into a string Lua owns and may
    // collect once it has left the stack. A nil field has no text and becomes an empty string.
    std::string value = text ? text : "";
    lua_pop(lua.L, 2);
    return value;
}

// A context made through the markup system: its base name, size and the
// documents it holds, in load order.
void ExpectContext(const MarkupDeferredContext* context, const char* name, int width, int height,
                   const std::vector<std::string>& documents) {
    SCOPED_TRACE(name);
    // An ASSERT here returns from this helper only. The calling test records the failure and
    // carries on, so a caller that goes on to use the context needs an assertion of its own.
    ASSERT_NE(context, nullptr);
    const Rocket::Core::Context* native = context->Native();
    ASSERT_NE(native, nullptr);
    // rfind from position 0 is a prefix test. The native name is the base name followed by "(0x"
    // and a part that differs between contexts, so only the start can be compared.
    EXPECT_EQ(native->GetName().rfind(std::string(name) + "(0x", 0), 0u) << native->GetName();
    EXPECT_EQ(native->GetDimensions().x, width);
    EXPECT_EQ(native->GetDimensions().y, height);
    // The count is asserted first, so each index used below has a document behind it, and an extra
    // document fails as surely as a missing one.
    ASSERT_EQ(native->GetNumDocuments(), int(documents.size()));
    for (size_t i = 0; i < documents.size(); ++i) {
        EXPECT_EQ(native->GetDocument(int(i))->GetSourceURL(), documents[i]);
        EXPECT_TRUE(native->GetDocument(int(i))->IsVisible());
    }
}

void ExpectTexture(gx::GpuDevice& gpu, TextureId id, const char* name, u32 width, u32 height, u32 flags) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(id.IsValid());
    const gx::TextureInfo info = gpu.GetTextureInfo(id);
    ASSERT_NE(info.name, nullptr);
    EXPECT_STREQ(info.name, name);
    EXPECT_EQ(info.width, width);
    EXPECT_EQ(info.height, height);
    EXPECT_EQ(info.mipCount, 1u);
    // The flags argument is a mask of bits that must be present, not the exact value: with 3 asked
    // for, a texture with flags 7 passes and one with flags 1 fails.
    EXPECT_EQ(info.flags & flags, flags);
}

TEST(SceneInterface, ARaceLoadsItsHudsMenusAndGpuObjects) {
    Watchdog watchdog;
    LogCapture log;
    SceneRig rig;
    // The win condition must be set before the rig runs, as it decides which interface the scene
    // builds. The main menu test leaves the rig's configuration alone and gets the hub instead.
    rig.config.raceRules.winCondition = GameRules::TeamRace;
    PlayerNameBillboards* names = nullptr;
    // The race's gameplay loads models into the scene's own asset scope.
    const auto prepare = [&](GameSystems& systems, internal::ThreadId&, GameScene& scene) {
        ASSERT_TRUE(LuaDoString(systems.GetLua(), kInterfaceScript, "scene_interface"));
        names = scene.m_ui.m_playerNameBillboards;
        ASSERT_NE(names, nullptr);
        // The size and document given to the name tags here, ahead of the loading, come back below
        // as the dimensions of both their markup context and their texture.
        names->m_config.textureWidth = 512;
        names->m_config.textureHeight = 256;
        names->m_config.rml = "playernames.rml";
    };
    rig.RunLoaded(prepare, [&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
        LuaState& lua = systems.GetLua();
        ASSERT_TRUE(rig.loaded);
        // Filled in by prepare. A failed ASSERT there leaves only the lambda, so the pointer is
        // checked again before the name tag expectations dereference it.
        ASSERT_NE(names, nullptr);
        gx::GpuDevice& gpu = *systems.m_gpuDevice;

        // No hub; one local driver on controller 0 without a player system.
        EXPECT_EQ(scene.m_ui.m_hubMenu, nullptr);
        ASSERT_NE(scene.m_ui.m_vehicleHud[0], nullptr);
        for (u32 p = 1; p < 4; ++p) EXPECT_EQ(scene.m_ui.m_vehicleHud[p], nullptr);
        // The three HUDs of a driver are indexed by their type, and each has a context and a
        // texture of its own under the shared name "VehicleHudRML".
        for (s32 kind = 0; kind < 3; ++kind) {
            const VehicleHud* hud = scene.m_ui.m_vehicleHud[0]->m_huds[kind];
            ASSERT_NE(hud, nullptr);
            EXPECT_EQ(hud->m_hudtype, kind);
            ASSERT_NE(hud->m_window, nullptr);
            EXPECT_STREQ(hud->m_window->GetName(), ImGuiVehicleHudWindow::NameOf(kind));
            ExpectContext(hud->m_markup.context, "VehicleHudRML", 1024, 1024, {"vehiclehud2.rml"});
            ExpectTexture(gpu, hud->m_rmlTexture.Get(), "VehicleHudRML", 1024, 1024, 3);
        }
        ASSERT_NE(scene.m_ui.m_simpleVehicleHud[0], nullptr);
        EXPECT_EQ(scene.m_ui.m_simpleVehicleHud[1], nullptr);
        ExpectContext(scene.m_ui.m_simpleVehicleHud[0]->m_markup.context, "hud", 1280, 720, {"hud.rml"});

        PauseMenu* pause = scene.m_ui.m_pauseMenu;
        ASSERT_NE(pause, nullptr);
        // The two flags stand for two stages in a fixed order: the precache comes first, and
        // InitializeGraphics on a results menu that has not been through it asserts, as the last
        // test of this suite shows.
        EXPECT_TRUE(pause->dbg_precached);
        EXPECT_TRUE(pause->m_graphicsInitialised);
        ExpectContext(pause->m_view->m_markup.context, "PauseMenuRML", 1024, 1024, {"pausemenu.rml"});

        ResultsMenu* results = scene.m_ui.m_resultsMenu[0];
        ASSERT_NE(results, nullptr);
        EXPECT_TRUE(results->dbg_precached);
        EXPECT_TRUE(results->m_graphicsInitialised);
        // One context holds all three results documents. ExpectContext compares them by index, so
        // the order in which the view loads them is part of the expectation.
        ExpectContext(results->m_view.m_context, "ResultsMenuRML", 1024, 2048,
                      {"resultsmenu.rml", "resultsmenucapture.rml", "resultsmenutimetrial.rml"});
        for (const Owner<MarkupDocument>& document : results->m_view.m_documents) EXPECT_TRUE(document);

        ASSERT_NE(scene.m_ui.m_hudManager, nullptr);
        ResetHud& reset = scene.m_ui.m_hudManager->m_resetHud[0];
        ExpectContext(reset.m_quad.m_context, "RMLQuad2D", 332, 138, {"ResetHud.rml"});
        EXPECT_TRUE(reset.m_quad.m_rmlTextureId.Get().IsValid());
        // After the name tags', the sector screens', the popups' and the
        // notifications'.
        EXPECT_EQ(reset.m_quad.m_materialIndex, 9);
        const NotificationsV& notifications = *scene.m_ui.m_hudManager->m_notifications[0]->m_view;
        const PopupsView& popups = *scene.m_ui.m_hudManager->m_popups[0]->m_view;
        // Both quads are dereferenced further down, so a missing one has to end the test here.
        ASSERT_TRUE(popups.m_quads[0] && popups.m_quads[1]);
        ExpectContext(notifications.m_context, "NotificationsRML", 1920, 1080, {"notifications.rml"});
        const gx::TextureInfo texture = gpu.GetTextureInfo(notifications.m_texture.Get());
        EXPECT_STREQ(texture.name, "NotificationsRML");
        EXPECT_EQ(texture.width, 1920u);
        EXPECT_EQ(texture.height, 1080u);
        // Only the presence of a material is checked for the notifications and the first popup.
        // Their exact place in the list is left open, unlike that of the reset HUD.
        EXPECT_GE(notifications.m_material, 0);
        EXPECT_GE(popups.m_quads[0]->m_materialIndex, 0);
        ExpectContext(popups.m_quads[1]->m_context, "RMLQuad2D", 960, 400, {"popup_large.rml"});

        ExpectContext(names->m_markup.context, "PlayerNameBillboards", 512, 256, {"playernames.rml"});
        ExpectTexture(gpu, names->m_rmlTextureId.Get(), "PlayerNameBillboards", 512, 256, 0x3);
        // The name tags add their materials first and so hold 0 and 1. Without a menu renderer
        // both stay at -1, which the test after the hub's covers.
        EXPECT_EQ(names->m_nameMaterial, 0);
        EXPECT_EQ(names->m_teamMaterial, 1);
        // The pause menu's full-screen picture comes after the HUD's materials,
        // the selects' four panels last among them.
        EXPECT_EQ(scene.m_ui.m_pauseMenu->m_view->m_fullScreenMaterial, 14);

        // The menu renderer's buffer: 208 bytes.
        MenuRenderer* menu = scene.m_renderData.m_menuRenderer;
        ASSERT_NE(menu, nullptr);
        const ConstantBufferId buffer = menu->Quads().constantBuffer.Get();
        ASSERT_TRUE(buffer.IsValid());
        EXPECT_EQ(gpu.GetConstantBufferSize(buffer), 208u);
        // The stream format is identified by the Fnv32a hash of its name, so renaming the format
        // means changing the string here too.
        EXPECT_EQ(menu->Quads().formatName, Fnv32a("hologramColoredUV2Stream"));
        EXPECT_NE(menu->Quads().streamFormat, 0u);
        // Without a headset or a gamepad the keyboard's controls page, loaded
        // and bound to the full-screen picture's material.
        const PauseMenuV& pauseView = *scene.m_ui.m_pauseMenu->m_view;
        EXPECT_STREQ(pauseView.m_controlsPicture, PauseMenuV::kKeyboardPicture);
        const TextureId controls = pauseView.m_controlsTexture.Id();
        ASSERT_TRUE(controls.IsValid()) << "the sample controller layout";
        const u32 picture = u32(pauseView.m_fullScreenMaterial);
        // The cast makes one comparison cover both ends: an index of -1 becomes the largest u32
        // and fails the bound just as one past the end does, before materials is indexed.
        ASSERT_LT(picture, menu->Quads().materials.size());
        // Compares the resource list in slot 0 of the picture's state group with the list made
        // from the controls texture. This shows that the texture was bound to the material; the
        // valid id above only shows that it exists.
        EXPECT_EQ(gx::GetResList(*menu->Quads().materials[picture].stateGroup.Get(), 0),
                  gx::AsResourceList(controls).Value());

        // The font work ran once on a deferred context the submission executed once.
        EXPECT_EQ(LuaNumber(lua, "BaseGui", "calls"), 1.0);
        // The spy in the script joins the Lua types of its three arguments. Three times "userdata"
        // means that the scope, the context and the assets all arrived as engine objects and none
        // of them as nil.
        EXPECT_EQ(LuaString(lua, "BaseGui", "args"), "userdata,userdata,userdata");
        ASSERT_NE(scene.m_initTask, nullptr);
        EXPECT_EQ(scene.m_initTask->m_luaGraphicsSubmits, 1u);
        // The context pointer is cleared once it has been submitted, so a later frame finds
        // nothing left to execute.
        EXPECT_EQ(scene.m_initTask->m_luaGraphicsContext, nullptr);
        HeapScope scratch(1u << 16);
        // One more loading frame after the load is complete. It must report done again while the
        // submit count and the spy's call count both stay at 1, which shows that the Lua graphics
        // stage does not repeat.
        EXPECT_TRUE(LoadingFrame(systems, t, scene, scratch.Get()));
        EXPECT_EQ(scene.m_initTask->m_luaGraphicsSubmits, 1u);
        EXPECT_EQ(LuaNumber(lua, "BaseGui", "calls"), 1.0);
    });
    // The expectations above sit in a lambda. Without this check a rig that gave up before calling
    // it would let the test pass with nothing tested.
    EXPECT_TRUE(rig.ran);
    // Every context went with its scene, before the markup system.
    EXPECT_EQ(log.Count("still active on shutdown"), 0);
}

// The hub from the sample scripts and content through precache, graphics and
// markup; the scene's end gives back every document and id.
TEST(SceneInterface, TheMainMenuMakesTheHubAndNoRaceObjects) {
    Watchdog watchdog;
    LogCapture log;
    SceneRig rig;
    rig.Run([&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
        // Run hands over the scene before its loading, where RunLoaded does the loading itself.
        // The script therefore has to be in place here, ahead of the loading frames, which call
        // its configuration functions.
        ASSERT_TRUE(LuaDoString(systems.GetLua(), kInterfaceScript, "scene_interface"));
        ASSERT_TRUE(LoadInterfaceScene(systems, t, scene));
        gx::GpuDevice& gpu = *systems.m_gpuDevice;
        HubMenu* hub = scene.m_ui.m_hubMenu;
        ASSERT_NE(hub, nullptr);
        ExpectContext(hub->m_markup.context, "HubMenu", 8192, 4096, {"hubmenu.rml"});
        const TextureId menuTexture = hub->m_menuTexture.Get();
        ASSERT_TRUE(menuTexture.IsValid());
        EXPECT_STREQ(gpu.GetTextureInfo(menuTexture).name, "HubMenu");
        EXPECT_EQ(gpu.GetTextureInfo(menuTexture).width, 8192u);
        EXPECT_EQ(gpu.GetTextureInfo(menuTexture).height, 4096u);
        EXPECT_EQ(hub->m_model, nullptr) << "the script names no hub model";

        ASSERT_NE(hub->m_tutorialSelect, nullptr);
        EXPECT_TRUE(hub->m_tutorialSelect->dbg_precached);
        const TutorialSelectMenuV& tutorials = *hub->m_tutorialSelect->m_view;
        // The count is asserted first because the loading texture and the item at index 0 are read
        // next.
        ASSERT_EQ(tutorials.m_count, 1u);
        EXPECT_TRUE(tutorials.m_loadingTextures[0].Id().IsValid()) << "the sample loading picture";
        ExpectContext(tutorials.m_items[0]->m_context, "TutorialSelectMenuItemRML", 800, 450,
                      {"tutorialselectitem.rml"});
        const TextureId item = tutorials.m_items[0]->m_texture.Get();
        ASSERT_TRUE(item.IsValid());
        EXPECT_STREQ(gpu.GetTextureInfo(item).name, "TutorialSelectMenuItemRML");
        EXPECT_EQ(gpu.GetTextureInfo(item).width, 800u);
        EXPECT_EQ(gpu.GetTextureInfo(item).height, 450u);
        const GameModeSelectMenu& modes = *hub->m_gameModeSelectMenu;
        // All three pictures must exist before the image's id is read. The material key below is a
        // separate step, as a loaded picture alone does not give the menu a material.
        ASSERT_TRUE(modes.m_image && modes.m_background && modes.m_clouds);
        EXPECT_TRUE(modes.m_image->Id().IsValid()) << "Korvo_splash.png from the sample content";
        EXPECT_NE(modes.m_materialKey, GameModeSelectMenu::kNoMaterial);
        EXPECT_EQ(scene.m_ui.m_pauseMenu, nullptr);
        EXPECT_EQ(scene.m_ui.m_hudManager, nullptr);
        for (u32 p = 0; p < 4; ++p) {
            EXPECT_EQ(scene.m_ui.m_vehicleHud[p], nullptr);
            EXPECT_EQ(scene.m_ui.m_resultsMenu[p], nullptr);
        }
        // The simple HUD is the one HUD object made in the main menu too. It is not drawn there:
        // the markup task skips it when the win condition is MainMenu.
        ASSERT_NE(scene.m_ui.m_simpleVehicleHud[0], nullptr);
    });
    EXPECT_TRUE(rig.ran);
    EXPECT_EQ(log.Count("still active on shutdown"), 0);
    EXPECT_EQ(log.Count("Leak detected"), 0);
}

// The scene's render data without a GUI asset scope or without a menu
// renderer: no font work, no deferred context; no buffer, no materials.
TEST(SceneInterface, MissingGuiAssetScopeOrMenuRendererSkipsTheirWork) {
    struct Case {
        const char* name;
        bool guiAssets;
        bool menuRenderer;
    };
    // Each case takes away one of the two and leaves the other, so the expectations below show
    // that the font work hangs on the asset scope alone and the material indices on the menu
    // renderer alone.
    const Case cases[] = {{"no GUI asset scope", false, true}, {"no menu renderer", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Watchdog watchdog;
        SceneRig rig;
        rig.config.raceRules.winCondition = GameRules::TimeTrial;
        const auto prepare = [&](GameSystems& systems, internal::ThreadId&, GameScene& scene) {
            ASSERT_TRUE(LuaDoString(systems.GetLua(), kInterfaceScript, "scene_interface"));
            // The pointers are cleared in prepare, before the loading stages read them. Cleared
            // after the load, they would change nothing, as the font work and the materials would
            // already be done.
            if (!c.guiAssets) scene.m_renderData.m_guiAssetScope = nullptr;
            if (!c.menuRenderer) scene.m_renderData.m_menuRenderer = nullptr;
            PlayerNameBillboards* names = scene.m_ui.m_playerNameBillboards;
            ASSERT_NE(names, nullptr);
            names->m_config.textureWidth = 64;
            names->m_config.textureHeight = 64;
            names->m_config.rml = "playernames.rml";
        };
        rig.RunLoaded(prepare, [&](GameSystems& systems, internal::ThreadId&, GameScene& scene) {
            LuaState& lua = systems.GetLua();
            ASSERT_TRUE(rig.loaded);
            PlayerNameBillboards* names = scene.m_ui.m_playerNameBillboards;
            // The script sets the spy's counter to 0 anew for each rig, so a 0 here means that the
            // call was skipped and not that the table is missing.
            EXPECT_EQ(LuaNumber(lua, "BaseGui", "calls"), c.guiAssets ? 1.0 : 0.0);
            EXPECT_EQ(scene.m_initTask->m_luaGraphicsSubmits, c.guiAssets ? 1u : 0u);
            // The name tags' texture is made either way; their materials need the renderer.
            ExpectTexture(*systems.m_gpuDevice, names->m_rmlTextureId.Get(), "PlayerNameBillboards", 64, 64, 0x3);
            EXPECT_EQ(names->m_nameMaterial, c.menuRenderer ? 0 : -1);
            EXPECT_EQ(names->m_teamMaterial, c.menuRenderer ? 1 : -1);
        });
        EXPECT_TRUE(rig.ran);
    }
}

// The vehicle HUDs by the player table: this machine's drivers only, each
// in the slot of its controller; spectators get simple HUDs only.
TEST(SceneInterface, VehicleHudsServeThisMachinesDriversByController) {
    struct Seat {
        s32 controller;
        bool spectator;
    };
    struct Case {
        const char* name;
        std::vector<std::vector<Seat>> clients;  // client 0 is this machine
        // Indexed by controller, not by seat. In "a fifth controller" the seats hold controllers 5
        // and 3: 5 has no slot among the four and is only logged, while 3 fills the last slot.
        std::vector<bool> hudSlots;
        // Counts this machine's players, spectators included, and fills slots from 0 whatever
        // their controllers are. Controllers 5 and 3 thus give two simple HUDs, in slots 0 and 1.
        u32 simpleHuds;
    };
    const Case cases[] = {
        {"two local drivers", {{{1, false}, {0, false}}}, {true, true, false, false}, 2},
        {"remote players", {{{0, false}}, {{1, false}, {2, false}}}, {true, false, false, false}, 1},
        {"zero local drivers", {{{0, true}, {1, true}}, {{0, false}}}, {false, false, false, false}, 2},
        {"a fifth controller", {{{5, false}, {3, false}}}, {false, false, false, true}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Watchdog watchdog;
        LogCapture log;
        SceneRig rig;
        rig.config.raceRules.winCondition = GameRules::FreeForAll;
        // No car choice: the script here gives no team names to open it with.
        rig.config.raceRules.inGameVehicleSelect = false;
        rig.Run([&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
            ASSERT_TRUE(LuaDoString(systems.GetLua(), kInterfaceScript, "scene_interface"));
            // Declared before the configuration, the gameplay data and the player system, so it is
            // destroyed after them. The player system and the vehicles both allocate from it.
            HeapScope heap(4u << 20);
            GameSceneConfig cfg;
            cfg.numClients = u32(c.clients.size());
            for (u32 k = 0; k < c.clients.size(); ++k) {
                // The id is not the index in the table: this machine is client 0, but the second
                // client, at index 1, gets the id 101.
                cfg.clients[k].clientId = k == 0 ? 0 : 100 + k;
                cfg.clients[k].numPlayers = u32(c.clients[k].size());
                for (u32 p = 0; p < c.clients[k].size(); ++p)
                    cfg.clients[k].players[p] = {c.clients[k][p].controller, c.clients[k][p].spectator};
            }
            cfg.raceRules.numRacers = 1;
            cfg.raceRules.winCondition = GameRules::FreeForAll;
            GameplayData data;
            // The HUDs read their configuration from the script's "uidata" when built.
            TryGetGlobal(data.m_luaUiData, systems.GetLua().L, LuaGlobalKey("uidata"));
            auto* vehicles = heap.Get().New<GameVehicleSystem>(heap.Get(), 8, nullptr, nullptr, false);
            GameClient* noClient = nullptr;
            PlayerSystem players(heap.Get(), data, cfg, noClient, *vehicles);
            data.m_playerSystem = &players;
            // The scene is pointed at a local GameplayData for the length of this body. Its own
            // pointer is kept here and has to go back before the local is destroyed, or the
            // scene's teardown would find a dangling one.
            GameplayData* const own = scene.m_gameplay;
            scene.m_gameplay = &data;
            // Empties the slots that the scene filled when it was made, so that what is found
            // below comes from BuildRaceInterface and this case's player table alone.
            scene.m_ui = GameScene::Ui{};
            Scope& scope = scene.GetWorkerScope();
            scene.BuildRaceInterface(scope, systems, players.m_numLocalDrivers);

            {
                // The precache runs in the role of the Lua thread's worker. The braces end that
                // role before the checks and InitializeGui go on as the test's own thread.
                internal::ThreadId lua = LogicalWorker(t, systems.m_luaThread);
                AsWorker as(lua);
                scene.PrecacheInterface(systems, *scene.m_assets);
            }
            for (u32 p = 0; p < 4; ++p) {
                SCOPED_TRACE(p);
                EXPECT_EQ(scene.m_ui.m_vehicleHud[p] != nullptr, c.hudSlots[p]);
                if (VehicleHuds* huds = scene.m_ui.m_vehicleHud[p]) {
                    // All the HUDs in a slot carry the slot's number as their local player, so the
                    // number is the controller and not the seat's position in the table.
                    for (const VehicleHud* hud : huds->m_huds) EXPECT_EQ(hud->m_localPlayer, p);
                }
                if (ResultsMenu* results = scene.m_ui.m_resultsMenu[p]) {
                    // A results menu may exist for a controller without a driver, but it is
                    // precached only where that controller also has vehicle HUDs.
                    EXPECT_EQ(results->dbg_precached, c.hudSlots[p]);
                }
            }
            scene.InitializeGui(systems);
            for (u32 i = 0; i < 4; ++i) EXPECT_EQ(scene.m_ui.m_simpleVehicleHud[i] != nullptr, i < c.simpleHuds) << i;
            // The scope is closed only after both the precache and InitializeGui, and then driven
            // to the end, so no load is still open when the scene gets its own gameplay back.
            scene.m_assets->Close();
            FinishInterfaceAssets(systems, t, *scene.m_assets);
            scene.m_gameplay = own;
            // The reference to "uidata" was taken by hand above and is given back by hand, while
            // the Lua state that holds it is still running.
            data.m_luaUiData.Release(systems.GetLua().L);
        });
        EXPECT_TRUE(rig.ran);
        // The comparison turns into the expected count: the message appears exactly once in the
        // case with controller 5 and not at all in the other three.
        EXPECT_EQ(log.Count("Local controller 5 has no HUD slot"), std::string(c.name) == "a fifth controller");
    }
}

// A markup context of the interface over the "uidata" pack: documents by
// path, a missing one refused, unloads taking effect at the next update.
TEST(SceneInterface, MarkupContextsLoadAndUnloadDocumentsFromThePack) {
    Watchdog watchdog;
    SceneRig rig;
    rig.Run([&](GameSystems&, internal::ThreadId&, GameScene& scene) {
        Scope& scope = scene.GetWorkerScope();
        MarkupDeferredContext* a = MarkupDeferredContext::New(scope, 300, 200, "RMLQuad");
        MarkupDeferredContext* b = MarkupDeferredContext::New(scope, 300, 200, "RMLQuad");
        ASSERT_NE(a->Native(), nullptr);
        ASSERT_NE(b->Native(), nullptr);
        // libRocket finds contexts by name and refuses to create a second one under a name already
        // in use. Two contexts with the same base name therefore need different native names,
        // which the "(0x" part supplies.
        EXPECT_NE(a->Native()->GetName(), b->Native()->GetName());
        {
            LogCapture log;
            EXPECT_EQ(a->LoadDocument("nosuch.rml"), nullptr);
            // A path that climbs out of the pack is refused, although the file it leads to is the
            // same "hud.rml" that loads by its plain name a few lines on.
            EXPECT_EQ(a->LoadDocument("../uidata/hud.rml"), nullptr);
            EXPECT_EQ(log.Count("Failed to load document nosuch.rml"), 1);
        }
        MarkupDocument* hud = a->LoadDocument("hud.rml");
        MarkupDocument* pause = a->LoadDocument("pausemenu.rml");
        ASSERT_NE(hud, nullptr);
        ASSERT_NE(pause, nullptr);
        EXPECT_NE(ToRocketDocument(hud)->GetSource().find("<rml>"), std::string::npos);
        EXPECT_EQ(a->Native()->GetNumDocuments(), 2);
        // Unloading happens in two steps. The document leaves the live list at once, so the counts
        // go from 2 and 0 to 1 and 1, and the next Update destroys it. The pointer must not be
        // used after that Update.
        a->UnloadDocument(hud);
        EXPECT_EQ(a->Native()->GetNumDocuments(), 1);
        EXPECT_EQ(a->Native()->GetNumUnloadedDocuments(), 1);
        a->Update();
        EXPECT_EQ(a->Native()->GetNumUnloadedDocuments(), 0);
        // The remaining document moves down to index 0, so an index kept from before an unload may
        // name another document afterwards.
        EXPECT_EQ(a->Native()->GetDocument(0), ToRocketDocument(pause));
        a->UnloadDocument(pause);
        a->Update();
        EXPECT_EQ(a->Native()->GetNumDocuments(), 0);
    });
    EXPECT_TRUE(rig.ran);
}

TEST(SceneInterface, PrecachingAMenuTwiceIsReportedAndKeepsTheFirst) {
    Watchdog watchdog;
    SceneRig rig;
    rig.config.raceRules.winCondition = GameRules::TeamRace;
    rig.Run([&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
        ASSERT_TRUE(LuaDoString(systems.GetLua(), kInterfaceScript, "scene_interface"));
        // The menu exists without a single loading frame, since the race's interface objects are
        // built together with the scene. That is what allows the stages to be called out of order
        // here.
        ResultsMenu* results = scene.m_ui.m_resultsMenu[0];
        ASSERT_NE(results, nullptr);
        {
            // Catches the assertion expected from initialising graphics before the precache. The
            // block ends the capture, so an assertion in the regular precache below would not be
            // taken for this one.
            ExpectAssertions expect;
            gx::ModelList models(1, 0);
            results->InitializeGraphics(*systems.m_gpuDevice, models);
            EXPECT_TRUE(expect.Saw("dbg_precached"));
        }
        {
            internal::ThreadId lua = LogicalWorker(t, systems.m_luaThread);
            AsWorker as(lua);
            results->Precache(systems, *scene.m_assets);
            const gx::ModelAsset* first = results->m_view.m_model;
            // Starts after the first Precache, so only what the second call reports is counted.
            // That call must assert and leave the model pointer as the first one set it.
            ExpectAssertions again;
            results->Precache(systems, *scene.m_assets);
            EXPECT_TRUE(again.Saw("!dbg_precached"));
            EXPECT_EQ(results->m_view.m_model, first);
        }
        // The precache has put loads into the scene's asset scope. They are closed and finished
        // here, while the systems that serve them are still up.
        scene.m_assets->Close();
        FinishInterfaceAssets(systems, t, *scene.m_assets);
    });
    EXPECT_TRUE(rig.ran);
}

}  // namespace
}  // namespace tavik::test
