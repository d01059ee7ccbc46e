#pragma once
// The menu hub's 3D menu as the scene drives it: a per-frame update that
// yields the hub's visual, a per-tick update, and the player's confirmed
// quit. Its pages, markup and models come with the front-end menus.
#include "hud/markup_view.h"
#include "tavik/core/types.h"

namespace tavik {

class AssetScope;
class ExpoCompetition;
class GameSystems;
class GameVehicleSystem;
class LuaState;
class MenuRenderer;
class TutorialSelectMenu;
namespace gx {
class GpuDevice;
class ModelAsset;
class ModelList;
}  // namespace gx
class GameplayData;
class Scope;
struct FrameTimeSample;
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

    bool m_quitRequest = false;   // the player confirmed quitting
    bool m_startRequest = false;  // the player started a race
    HubMenuVisual m_visual;
    u32 m_ticks = 0;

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
