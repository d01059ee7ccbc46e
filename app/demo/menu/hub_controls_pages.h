#pragma once
// The hub's controls pages and its overlays.
//
// A gamepad menu is a curved panel with a device's control layout and a
// small prompts panel; it belongs to one hub menu entry and slides in when
// the player arrives there and out when the player leaves. A full-screen
// controls menu shows a layout image over the whole canvas with a markup
// strip along the bottom until the player presses accept or back. The splash
// (hub_splash.cpp) is a short run of full-screen pages shown the first time
// the hub opens in a run; the error popup shows one message until accept or
// back. All of them draw on the 1920 x 1080 canvas or the hub's curve.
//
// Threads: construction and the Lua reloads on the Lua thread; Update and
// the transitions in the hub's update (frame memory only; the gamepad
// layout reads the scripts there); RenderMarkup in the markup pass;
// RenderGraphics and UpdateScene on the render side, reading only the
// frame's record and the materials.
#include "gameplay/user_input.h"
#include "gameplay/frame_time_sample.h"
#include "menu/game_mode_select_menu.h"
#include "menu/hub_config.h"
#include "menu/hub_info_item.h"
#include "menu/hub_panel.h"
#include "menu/rml_quad.h"
#include "menu/rml_quad_2d.h"
#include "tavik/core/array.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/ptr.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/core/types.h"
#include "tavik/gx/texture_factory.h"
#include "tavik/input/input_device_states.h"
#include "tavik/rde/basic_string.h"
#include "ui/markup_cache.h"

namespace tavik {

class AssetScope;
class LuaState;
class MarkupDrawList;
class MenuRenderer;
class Scope;
struct CameraData;
struct Preferences;
namespace gx {
class GpuDevice;
}  // namespace gx

// ---- Full-screen layouts --------------------------------------------------------

// One full-screen picture's draw record.
struct FullscreenControlsLayoutQuad {
    u32 material = ~0u;
    ArrayView<MenuRendererQuad> quads;  // exactly one
};

// What a full-screen page (a controls page or a splash page) shows this frame.
struct FullscreenControlsVisual {
    ArrayView<FullscreenControlsLayoutQuad> layoutQuads;
    RMLQuad2DVisual rml;  // the markup over the picture
    bool visible = false;
    bool prompt = false;  // the splash: its prompts shown
    s32 pageIndex = -1;   // the splash: the page shown
};

// The markup quad's opaque white draw record over a canvas rectangle.
RMLQuad2DVisual CanvasRecord(const RMLQuad2D& quad, float x0, float y0, float x1, float y1);

// A picture on the canvas, placed by the scripts.
class FullscreenControlsLayout {
public:
    static constexpr u32 kNoMaterial = ~0u;

    FullscreenControlsLayout() = default;
    FullscreenControlsLayout(const char* image, const char* quadFunction);

    // The rectangle from HubMenu.<quad function>(0); zeros after a failure.
    void ReloadLuaData(LuaState& lua);
    // The image as an uncompressed RGBA texture; none without a name.
    void LoadTexture(AssetScope& assets, TextureFactory& textures);
    // The "hologram_menu_unlit" menu material over the image.
    void InitializeGraphics(gx::GpuDevice& device, MenuRenderer& menu);
    // One opaque white record over the rectangle, in frame memory.
    void Update(Scope& frameScope, FullscreenControlsVisual& visual) const;
    // Emissive 1, then each record's quads on the canvas, centre anchored.
    static void RenderGraphics(ArrayView<const FullscreenControlsLayoutQuad> quads, const CameraData& camera,
                               MenuRenderer& menu);

    TVec4<float> m_quad;  // x0, y0, x1, y1 on the canvas
    TextureAsset m_image;
    u32 m_materialKey = kNoMaterial;
    rde::string m_imageName;
    rde::string m_quadFunction;
    u32 m_luaLoads = 0;
};

class FullscreenControlsMenu {
public:
    enum State : s32 { kClosed = 0, kOpening = 1, kOpen = 2 };
    static constexpr u32 kStripWidth = 1920;
    static constexpr u32 kStripHeight = 100;

    FullscreenControlsMenu(Scope& scope, const char* image, const char* document);
    FullscreenControlsMenu(const FullscreenControlsMenu&) = delete;
    FullscreenControlsMenu& operator=(const FullscreenControlsMenu&) = delete;

    // Shown from the frame after this one, until accept or back.
    void Open() { m_state = kOpening; }
    bool IsOpen() const { return m_state != kClosed; }
    void Update(Scope& frameScope, const MenuUserInput& input, const FrameTimeSample& time,
                FullscreenControlsVisual& visual);
    // The strip's document, once after each build or markup reload.
    void RenderMarkup(Scope& scratch, MarkupDrawList& list, const FullscreenControlsVisual& visual);
    void UpdateScene(const FullscreenControlsVisual& visual, const CameraData& camera, MenuRenderer& menu);

    rde::string m_image;
    FullscreenControlsLayout m_layout;
    Ptr<RMLQuad2D> m_quad;
    s32 m_state = kClosed;
    bool m_reloadMarkup = true;  // the markup pass renders the strip
};

// ---- Gamepad pages --------------------------------------------------------------

// The layout picture's draw record on the curve.
struct GamePadLayoutQuad {
    u32 material = ~0u;
    ArrayView<MenuRendererQuad> quads;  // exactly one
    float radiusOffset = 0.0f;
};

struct GamePadMenuVisual {
    CurvedMenuSetup setup;
    ArrayView<GamePadLayoutQuad> layoutQuads;
    HoloEdgeGlowSetup selectedGlow;
    HoloEdgeGlowSetup unselectedGlow;
    RMLQuadVisual prompts;
    bool visible = false;
};

// The controller picture of a prompts page: the game mode page's screen
// graphics over its own image.
class GamePadLayout : public GameModeSelectMenu {
public:
    // The resource list's slot reports a list never released.
    explicit GamePadLayout(const char* image) : m_imageName(image ? image : "") {}
    GamePadLayout(const GamePadLayout&) = delete;
    GamePadLayout& operator=(const GamePadLayout&) = delete;

    // The screen pair and the image; each request's record lives in scope.
    void LoadTextures(Scope& scope, AssetScope& assets, TextureFactory& textures);
    // Takes the resource list out of its slot, then releases it.
    void DisposeGraphics(gx::GpuDevice& device);
    // The look from HubMenu, read anew ("CurvedMenuSetup", "LevelSelectQuad",
    // "GetSelectedHoloEdgeGlowSetup", "GetHoloEdgeGlowSetup"), and one record
    // at position with the opacity.
    void Update(Scope& frameScope, LuaState* lua, GamePadMenuVisual& visual, const TVec3<float>& position,
                float opacity) const;
    // Brightness and tint of the selected glow, the edge of the other, on the curve.
    static void RenderGraphics(const GamePadMenuVisual& visual, MenuRenderer& menu);

    rde::string m_imageName;
};

class GamePadMenu {
public:
    static constexpr u32 kPromptsWidth = 800;
    static constexpr u32 kPromptsHeight = 470;

    GamePadMenu(Scope& scope, LuaState* lua, const char* image, const char* document, const char* menuId,
                const UserInputDeviceId& device);
    GamePadMenu(const GamePadMenu&) = delete;
    GamePadMenu& operator=(const GamePadMenu&) = delete;

    // Entering a submenu, going back, and scrolling between siblings: the
    // panel of menu id to arrives, the one of menu id from departs (both
    // ids equal: it departs).
    void TransitionUp(const char* from, const char* to);
    void TransitionDown(const char* from, const char* to);
    void TransitionSideways(const char* from, const char* to, bool towardsLeft);

    // The slide one step on; records only while the panel shows.
    void Update(Scope& frameScope, const FrameTimeSample& time, LuaState* lua, GamePadMenuVisual& visual);
    void RenderMarkup(Scope& scratch, MarkupDrawList& list, const GamePadMenuVisual& visual);
    void UpdateScene(const GamePadMenuVisual& visual, MenuRenderer& menu) const;

    Ptr<GamePadLayout> m_layout;
    Ptr<RMLQuad> m_quad;
    Ptr<HubAnimation> m_animation;
    HubInfoAnimation m_slide;  // HubMenu.HubInfoAnimation(0)
    rde::string m_menuId;
    rde::string m_deviceName;
    u32 m_productId = 0;
    u32 m_vendorId = 0;
    u32 m_deviceClass = 0;
    rde::string m_image;

private:
    // Arrival from arriveFrom, departure towards departTo.
    void Transition(const char* from, const char* to, const TVec3<float>& arriveFrom, float inTime,
                    const TVec3<float>& departTo, float outTime);
};

// ---- Splash and error popup -----------------------------------------------------

// The splash is shown once per run: the first hub built takes the pages,
// every later one is built empty. Tests renew it.
struct HubSplashRun {
    Atomic built;
    void Renew() { built = 0; }
};
extern HubSplashRun g_hubSplashRun;

class HubSplash {
public:
    enum State : s32 {
        kIdle = 0,         // nothing to show
        kTimed = 1,        // moves on by itself
        kPromptDelay = 2,  // waiting before the prompts show
        kWaiting = 3,      // waiting for the player
        kFinished = 4,
        kSkipped = 5,
    };
    static constexpr const char* kPromptIds[4] = {"buttonA", "promptA", "buttonB", "promptB"};

    HubSplash(Scope& scope, const ArrayData<HubSplashConfig>& configs, const Preferences& preferences);
    HubSplash(const HubSplash&) = delete;
    HubSplash& operator=(const HubSplash&) = delete;

    void ReloadLuaData(LuaState& lua);
    void ReloadMarkup();

    // The next page; false when there is none left.
    bool Advance();
    bool IsShowing() const { return m_state >= kTimed && m_state <= kWaiting; }
    void Update(Scope& frameScope, const MenuUserInput& input, const FrameTimeSample& time,
                FullscreenControlsVisual& visual);
    void RenderMarkup(Scope& scratch, MarkupDrawList& list, const FullscreenControlsVisual& visual);
    void UpdateScene(const FullscreenControlsVisual& visual, const CameraData& camera, MenuRenderer& menu);

    ArrayData<HubSplashConfig> m_configs;
    ArrayView<FullscreenControlsLayout> m_layouts;  // by page
    ArrayView<RMLQuad2D*> m_quads;                  // by page
    const Preferences* m_preferences;
    s32 m_state = kIdle;
    s32 m_page = -1;
    bool m_renderRequested = true;
    float m_timer = 5.0f;  // seconds
};

struct HubErrorVisual {
    RMLQuad2DVisual rml;
    rde::string message;
    bool visible = false;
};

class HubError {
public:
    static constexpr u32 kWidth = 800;
    static constexpr u32 kHeight = 300;

    explicit HubError(Scope& scope);
    HubError(const HubError&) = delete;
    HubError& operator=(const HubError&) = delete;

    // Pending until accept or back while shown.
    void Raise(const char* message);
    void Update(Scope& frameScope, const MenuUserInput& input, const FrameTimeSample& time, HubErrorVisual& visual,
                bool shown);
    void RenderMarkup(Scope& scratch, MarkupDrawList& list, const HubErrorVisual& visual);
    void UpdateScene(const HubErrorVisual& visual, const CameraData& camera, MenuRenderer& menu);

    MarkupCache m_markupCache;
    Ptr<RMLQuad2D> m_quad;
    rde::string m_message;
    bool m_pending = false;
};

}  // namespace tavik
