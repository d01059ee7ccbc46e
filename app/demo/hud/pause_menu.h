#pragma once
// The in-race pause menu: the owner, its hologram view and the process's
// layouts of the view's pages. The model is in pause_menu_model.h.
#include "hud/markup_view.h"
#include "hud/pause_menu_model.h"
#include "hud/published_table.h"
#include "menu/rml_quad.h"
#include "render/hologram_material.h"
#include "render/render_time.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/owner.h"
#include "tavik/core/ptr.h"
#include "tavik/gx/texture_factory.h"
#include "tavik/core/thread/task_section.h"
#include "tavik/core/types.h"

namespace tavik {

class AssetScope;
class AudioSystem;
class GameSystems;
class MenuRenderer;
struct CameraData;
struct FrameTime;
class MarkupDrawList;
class PauseMenuLayouts;
namespace gx {
class GpuContext;
class GpuDevice;
class ModelAsset;
class ModelGroup;
class ModelList;
struct StateGroup;
class StateGroupWriter;
struct CB_Object;
struct MdlNode;
struct MdlSubmesh;
}  // namespace gx
class LuaState;
class LuaTableReference;
class PlayerSystem;
class Scope;
struct UserInputs;

// The pause view's developer window: its markup texture.
class ImGuiPauseMenuVWindow final : public ImGuiRMLQuadWindowBase {
public:
    explicit ImGuiPauseMenuVWindow(const OwnId<TextureId>* texture)
        : ImGuiRMLQuadWindowBase("PauseMenuV", nullptr, "PauseMenuV details", texture) {}
    ~ImGuiPauseMenuVWindow() override { Unregister(); }
    int GetWindowFlags() const override { return 64; }  // always auto-resize
};

// The pause menu's hologram: one markup document drawn once into a 1024 x
// 1024 texture, five instances of the menu model each showing one rectangle
// of it in front of the camera, and for the controls pages a full-screen
// picture of the controller. Placement and glow come from the scripts.
// Threads: LoadLuaData on a script reload, RenderMarkup in the markup pass,
// UpdateScene on the render side; they share the published layouts only.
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
    struct LayoutTable {
        LayoutItems layouts[kNumLayouts];
    };

    // The document's elements by number, and how each is drawn.
    enum Kind : u8 { kText = 0, kPicture = 1, kFullScreen = 2 };
    static constexpr u32 kNumElements = 13;
    static const char* const kElementIds[kNumElements];
    static const Kind kElementKinds[kNumElements];

    static constexpr u32 s_maxrmlmodels = 5;
    static constexpr u32 kTextureSize = 1024;
    static constexpr u32 kTextureFlags = 0x3;  // render target, shader-readable, one level
    static constexpr const char* kGamepadPicture = "rgba=Korvo_control_layout_xboxone.png.rgba.tex";
    static constexpr const char* kVivePicture = "rgba=Korvo_control_layout_vive_menu.png.rgba.tex";
    // The keyboard's keys, the hub's full controls page.
    static constexpr const char* kKeyboardPicture = "rgba=controls_Keyboard_full.png.rgba.tex";

    // One model instance: the nodes that show its text and picture quads.
    struct RmlModel {
        s32 modelId = 0;
        s32 textNodeId = 0;  // 0: the model has no such node (yet)
        s32 graphicsNodeId = 0;
        s32 index = 0;
        PauseMenuV* owner = nullptr;
    };

    // The controls picture for a headset vendor (null: no headset) and the
    // devices connected: only the fake headset and OpenVR's "HTC" get the
    // Vive one; otherwise a connected gamepad gets its own, and the keyboard
    // the keys' page.
    static const char* ControlsPicture(const char* vendor, bool gamepadConnected);

    PauseMenuV();
    // Reads the layouts at once when the scripts are there; layouts is the
    // process's table unless a test brings its own.
    PauseMenuV(LuaState* lua, const LuaTableReference* uidata, PauseMenuLayouts* layouts = nullptr);
    ~PauseMenuV();
    PauseMenuV(const PauseMenuV&) = delete;
    PauseMenuV& operator=(const PauseMenuV&) = delete;

    // "PauseMenuData", "TutorialMenuData", "ControlsMenuData" and
    // "QuitMenuData" of uidata place the pages' entries, the global
    // "GetPauseGlow" gives the glow; whatever a script lacks or fails reads
    // as zero. The placements are published for every pause menu.
    void LoadLuaData(LuaState& lua, const LuaTableReference& uidata);
    // The layouts the view draws with.
    const LayoutTable& Layouts() const;

    // "PauseMenuRML", 1024 x 1024, with "pausemenu.rml".
    void InitializeMarkup(Scope& scope);
    // The markup texture, five instances of the menu model in sceneModels and
    // the full-screen picture's material.
    void InitializeGraphics(gx::GpuDevice& device, gx::ModelList& sceneModels, MenuRenderer* menu);
    static u8 RMLNodeInitializer(Scope& scope, const gx::ModelAsset* asset, const gx::MdlNode* node,
                                 gx::StateGroupWriter* writer, gx::CB_Object* constants, void* userData, u32 nodeId);
    static const gx::StateGroup* RMLMeshInitializer(Scope& scope, gx::GpuDevice& device, const gx::ModelAsset* asset,
                                                    const gx::MdlNode* node, const gx::MdlSubmesh* submesh,
                                                    void* userData, u32 nodeId, bool rerun);

    // The markup pass: measures the elements and draws the document, once,
    // the first time the menu is shown.
    // Without a device it measures but draws nothing.
    void RenderMarkup(Scope& frameScope, MarkupDrawList& list, gx::GpuDevice* device, const PauseMenuVisual& visual);

    // The frame's scene step (visual null while the menu is closed): the
    // page's entries placed before view, or every node hidden.
    void UpdateScene(gx::GpuContext&, const PauseMenuVisual*, const CameraData& view, gx::ModelGroup*,
                     const FrameTime&, MenuRenderer*);
    void HideAllNodes(gx::ModelGroup& group);
    // The distance before a camera at which the menu's region fills its view.
    static float MenuDepth(float aspect, float fovY);

    void DisposeMarkup();
    void DisposeGraphics(gx::GpuDevice& device);

    OwnId<TextureId> m_texture;
    const gx::ModelAsset* m_model = nullptr;  // the menu model; null until precached
    TextureAsset m_controlsTexture;
    const char* m_controlsPicture = nullptr;  // its name, chosen by the precache
    s32 m_fullScreenMaterial = -1;
    HologramMaterialCollection m_materials;  // key 2i: instance i's text, 2i + 1 its picture
    MarkupView m_markup;                     // "PauseMenuRML" with "pausemenu.rml"
    RmlModel m_rmlModel[s_maxrmlmodels];
    TVec4<float> m_elementRects[kNumElements] = {};  // x, y, width, height in texture pixels
    TVec4<float> m_selectedColour{};
    TVec4<float> m_unselectedColour{};
    float m_selectedGlow = 0.0f;
    float m_unselectedGlow = 0.0f;
    bool m_needsMarkup = true;
    ImGuiPauseMenuVWindow m_window;
    PauseMenuLayouts* m_layoutTable;
    SceneUpdateRecord m_sceneUpdates;
};

// The layouts of every pause menu of the process, published whole on a
// script reload.
class PauseMenuLayouts : public PublishedTable<PauseMenuV::LayoutTable> {
public:
    constexpr PauseMenuLayouts() : PublishedTable(kFixed) {}
    // The pages without placements, before the first reload.
    static const PauseMenuV::LayoutTable kFixed;
};
extern constinit PauseMenuLayouts g_pauseMenuLayouts;

// The in-race pause menu: one per scene, shared by every local player. The
// scene's game side runs the model, the markup pass and the renderer the
// view; they share only the model's frame record.
class PauseMenu {
public:
    // The model's terminal states the scene acts on.
    static constexpr s32 kQuitToHub = PauseMenuM::ReturnToPits;
    static constexpr s32 kRestart = PauseMenuM::RestartRace;

    // View and model in scope; the Lua state and uidata go to the view.
    PauseMenu(Scope& scope, const TaskSection& windowThread, const TaskSection& luaThread,
              const TaskSection& guiThread, LuaState* lua, const LuaTableReference* uidata);

    // The top of the model's state stack; -1 while it is empty.
    s32 TopState() const { return m_model->Top(); }

    Ptr<PauseMenuV> m_view;
    Ptr<PauseMenuM> m_model;
    TaskSection m_windowThread;
    TaskSection m_luaThread;
    TaskSection m_guiThread;
    bool dbg_precached = false;

    // --- Precache, markup and graphics initialisation (menu_init.cpp) ---
    static constexpr u32 kMarkupSize = 1024;
    // The in-game menu model of "GetMenuConfig" and the controller picture
    // for the headset; once ("!dbg_precached").
    void Precache(GameSystems& systems, AssetScope& assets);
    // The context "PauseMenuRML" in scope and "pausemenu.rml".
    void InitializeMarkup(Scope& scope);
    // After the precache ("dbg_precached").
    void InitializeGraphics(gx::GpuDevice& device, gx::ModelList& sceneModels, MenuRenderer* menu);
    void DisposeMarkup();

    bool m_graphicsInitialised = false;
};

}  // namespace tavik
