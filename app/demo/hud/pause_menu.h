#pragma once
// The in-race pause menu. Its model and markup come with the HUD's menus;
// until then it is built with what it will read and never opens.
#include "hud/markup_view.h"
#include "hud/pause_menu_model.h"
#include "render/render_time.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/thread/task_section.h"
#include "tavik/core/types.h"

namespace tavik {

class AssetScope;
class AudioSystem;
class GameSystems;
class MenuRenderer;
struct CameraData;
struct FrameTime;
namespace gx {
class GpuContext;
class GpuDevice;
class ModelAsset;
class ModelGroup;
class ModelList;
}  // namespace gx
class LuaState;
class LuaTableReference;
class PlayerSystem;
class Scope;
struct UserInputs;

struct PauseMenuVisual {
    float dimming = 0.0f;
    bool visible = false;  // an open page: the HUD draws nothing under it
};

// The pause menu's hologram: where each page's entries sit, as the scripts
// place them, and the glow of the selected and other entries.
class PauseMenuV {
public:
    struct MenuItem {
        s32 id;       // the model's entry, -1 for one that cannot be selected
        s32 element;  // the document's element
        TVec4<float> placement;  // x, y, scale
        float aspect;            // height over width
    };
    // The pages with a layout, by the model's state.
    enum Layout : u32 { kTutorial, kPause, kControls, kConfirmReturnToPits, kConfirmRestart, kNumLayouts };
    static constexpr u32 kMaxItems = 4;
    struct LayoutItems {
        MenuItem items[kMaxItems];
        u32 count;
    };

    PauseMenuV();
    // Reads the layouts at once when the scripts are there.
    PauseMenuV(LuaState* lua, const LuaTableReference* uidata);

    // "PauseMenuData", "TutorialMenuData", "ControlsMenuData" and
    // "QuitMenuData" of uidata place the pages' entries, the global
    // "GetPauseGlow" gives the glow; whatever a script lacks or fails reads
    // as zero.
    void LoadLuaData(LuaState& lua, const LuaTableReference& uidata);

    LayoutItems m_layouts[kNumLayouts];
    float m_selectedGlow = 0.0f;
    float m_unselectedGlow = 0.0f;
    TVec4<float> m_selectedColour{};
    TVec4<float> m_unselectedColour{};
    MarkupView m_markup;  // "PauseMenuRML" with "pausemenu.rml"

    // The frame's scene step of the menu's 3D page (visual null while the
    // menu is closed). The page's models come with the menu's graphics; the
    // scene behind it is dimmed by the frame itself.
    void UpdateScene(gx::GpuContext&, const PauseMenuVisual*, const CameraData& view, gx::ModelGroup*,
                     const FrameTime&, MenuRenderer*);
    SceneUpdateRecord m_sceneUpdates;
};

class PauseMenu {
public:
    // The model's final choices on top of its state stack.
    static constexpr s32 kQuitToHub = 5;
    static constexpr s32 kRestart = 6;
    static constexpr u32 kMaxStates = 8;

    PauseMenu(const TaskSection& windowThread, const TaskSection& luaThread, const TaskSection& guiThread,
              LuaState* lua, const LuaTableReference* uidata)
        : m_windowThread(windowThread),
          m_luaThread(luaThread),
          m_guiThread(guiThread),
          m_lua(lua),
          m_uidata(uidata),
          m_view(lua, uidata) {}

    // The model's frame: the menu's visual, null while it is closed. The
    // menu's states and markup come with the HUD's menus.
    PauseMenuVisual* Update(Scope& frameScope, const UserInputs& inputs, u32 numLocalPlayers, AudioSystem* audio,
                            bool raceClockRuns, const PlayerSystem* players) {
        (void)frameScope, (void)inputs, (void)numLocalPlayers, (void)audio, (void)raceClockRuns, (void)players;
        ++m_updates;
        return m_open ? &m_visual : nullptr;
    }

    TaskSection m_windowThread;
    TaskSection m_luaThread;
    TaskSection m_guiThread;
    LuaState* m_lua;
    const LuaTableReference* m_uidata;
    // The top of the model's state stack; -1 while it is empty.
    s32 TopState() const { return m_numStates && m_numStates <= kMaxStates ? m_states[m_numStates - 1] : -1; }

    bool m_open = false;
    u32 m_updates = 0;
    s32 m_states[kMaxStates] = {};
    u32 m_numStates = 0;
    PauseMenuVisual m_visual;
    PauseMenuM m_model;  // the cameras read its open states

    // --- Precache, markup and graphics initialisation (menu_init.cpp) ---
    static constexpr u32 kMarkupSize = 1024;
    // The in-game menu model of "GetMenuConfig"; once ("!dbg_precached").
    void Precache(GameSystems& systems, AssetScope& assets);
    // The context "PauseMenuRML" in scope and "pausemenu.rml".
    void InitializeMarkup(Scope& scope);
    // After the precache ("dbg_precached").
    void InitializeGraphics(gx::GpuDevice& device, gx::ModelList& sceneModels, MenuRenderer* menu);
    void DisposeMarkup();

    bool dbg_precached = false;
    bool m_graphicsInitialised = false;
    const gx::ModelAsset* m_menuModel = nullptr;  // the in-game menu model; null until requested
    PauseMenuV m_view;
};

}  // namespace tavik
