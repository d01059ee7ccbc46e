#pragma once
// The menu hub's 3D menu as the scene drives it: a per-frame update that
// yields the hub's visual, a per-tick update, and the player's confirmed
// quit. Its pages, markup and models come with the front-end menus.
#include "config/game_scene_config.h"
#include "hud/markup_view.h"
#include "render/render_time.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"

namespace tavik {

class AssetScope;
class ExpoCompetition;
class GameSystems;
class GameVehicleSystem;
class LuaState;
class MenuRenderer;
class TutorialSelectMenu;
class StreamingModelPool;
struct CameraData;
namespace gx {
class GpuContext;
class GpuDevice;
class ModelAsset;
class ModelGroup;
class ModelList;
}  // namespace gx
class GameplayData;
class Scope;
struct FrameTimeSample;
struct CameraTarget;
struct UserInputRecord;

struct HubMenuVisual {
    u32 frame = 0;
};

class HubMenu {
public:
    HubMenu() = default;
    // The hub of the main menu scene, with its tutorial select page in scope.
    HubMenu(Scope& scope, GameSystems& systems, LuaState* lua, bool vrDevice, ExpoCompetition* competition);

    // menuInput: the inputs of player row 0's controller.
    HubMenuVisual* Update(Scope& frameScope, GameplayData& game, const UserInputRecord& menuInput,
                          const FrameTimeSample& fixedTime) {
        (void)frameScope, (void)game, (void)menuInput, (void)fixedTime;
        ++m_visual.frame;
        return &m_visual;
    }
    void UpdateTick(GameVehicleSystem* vehicles, const FrameTimeSample& fixedTime) {
        (void)vehicles, (void)fixedTime;
        ++m_ticks;
    }

    // The hub camera of the current menu location into out; fallbackLookAt
    // is the point of interest when the location names none. Least form: one
    // location, whose eye is m_cameraEye.
    void GetCamera(CameraTarget& out, const TVec4<float>& fallbackLookAt) const;

    TVec4<float> m_cameraEye{0.0f, 2.0f, -10.0f, 1.0f};

    // The frame's scene step of the 3D hub; its pages' models come with the
    // hub's pages.
    void UpdateScene(gx::GpuContext&, const HubMenuVisual&, const CameraData& view, gx::ModelGroup* vehicles,
                     MenuRenderer*, const RenderTime& time, StreamingModelPool*);
    // The first view's brightness under the hub: 1 unless a full-screen
    // controls page is open, which the hub's pages bring.
    float GetFullscreenMenuCameraScale() const { return 1.0f; }
    SceneUpdateRecord m_sceneUpdates;

    // The hub's selections into config: the chosen scene and its rules;
    // nothing while no scene is chosen.
    void FillSceneConfig(GameSceneConfig& config) const {
        if (m_selectedScene.empty()) return;
        config.scene = m_selectedScene;
        config.raceRules = m_selectedRules;
        config.competitionEntry = m_competitionEntry;
    }

    bool m_quitRequest = false;   // the player confirmed quitting
    bool m_startRequest = false;  // the player started a race
    // Hidden menu items stay hidden; the scene clears it with the reload hot
    // key, and the hub reads it when it reads its menu data from the scripts.
    bool m_hideHiddenItems = true;
    HubMenuVisual m_visual;
    u32 m_ticks = 0;
    rde::string m_selectedScene;
    RaceRules m_selectedRules;
    bool m_competitionEntry = false;  // the race is entered for the event competition

    // Reads what the hub takes from the scripts: at construction and on every
    // script reload. The menu tree, pages and camera spots come with the
    // hub's own work; until then it keeps the headset flag and counts.
    void InitializeLua(Scope& scope, GameSystems& systems, LuaState* lua, bool hasVr);
    // Every document of the hub redraws from its file on the next markup
    // pass.
    void ReloadMarkup() { m_reloadMarkup = true; }
    u32 m_luaLoads = 0;
    bool m_reloadMarkup = false;

    // --- Markup initialisation (hub_menu_init.cpp) ---
    static constexpr u32 kMarkupWidth = 8192;
    static constexpr u32 kMarkupHeight = 4096;
    // The pages' contexts, then the hub's "HubMenu" with "hubmenu.rml".
    void InitializeMarkup(Scope& scope, gx::GpuDevice* device);
    void DisposeMarkup();

    LuaState* m_lua = nullptr;
    bool m_vrDevice = false;
    ExpoCompetition* m_competition = nullptr;
    TutorialSelectMenu* m_tutorialSelect = nullptr;
    MarkupView m_markup;
};

// The hub's tutorial select page: its models and, per item, a markup context.
class TutorialSelectMenu {
public:
    static constexpr u32 kItemWidth = 800;
    static constexpr u32 kItemHeight = 450;
    // "geo" and "vehicleSelectGeo" of "GetMenuConfig".
    void Precache(GameSystems& systems, AssetScope& assets);
    void InitializeGraphics(Scope& scope, gx::ModelList& staticModels, gx::GpuDevice& device, MenuRenderer* menu);

    const gx::ModelAsset* m_models[2] = {};  // the page's models; null until requested
    bool m_precached = false;
    bool m_graphicsInitialised = false;
};

}  // namespace tavik
