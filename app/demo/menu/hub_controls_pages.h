#pragma once
// The hub's controls prompt pages (one per device group), their full-screen
// controls pages, the splash pages and the error popup.
//
// Least forms: what the hub builds, reloads and reads of them; their
// layouts, animations and markup come with the pages' own work.
//
// Threads: construction and the Lua reloads on the Lua thread; the rest in
// the hub's update.
#include "menu/game_mode_select_menu.h"
#include "menu/hub_config.h"
#include "menu/rml_quad.h"
#include "menu/rml_quad_2d.h"
#include "tavik/core/array.h"
#include "tavik/core/ptr.h"
#include "tavik/core/types.h"
#include "tavik/gx/texture_factory.h"
#include "tavik/input/input_device_states.h"
#include "tavik/rde/basic_string.h"
#include "ui/markup_cache.h"

namespace tavik {

class AssetScope;
class LuaState;
class MenuRenderer;
class Scope;
struct Preferences;
namespace gx {
class GpuDevice;
}  // namespace gx

// The controller layout drawn on a controls page.
class FullscreenControlsLayout {
public:
    static constexpr u32 kNoMaterial = ~0u;

    FullscreenControlsLayout() = default;
    FullscreenControlsLayout(const char* image, const char* quadFunction);

    void ReloadLuaData(LuaState& lua) { (void)lua, ++m_luaLoads; }
    // The image as an uncompressed RGBA texture; none without a name.
    void LoadTexture(AssetScope& assets, TextureFactory& textures);
    // The "hologram_menu_unlit" menu material over the image.
    void InitializeGraphics(gx::GpuDevice& device, MenuRenderer& menu);

    TextureAsset m_image;
    u32 m_materialKey = kNoMaterial;
    rde::string m_imageName;
    rde::string m_quadFunction;
    u32 m_luaLoads = 0;
};

class FullscreenControlsMenu {
public:
    FullscreenControlsMenu(Scope& scope, const char* image, const char* document);
    FullscreenControlsMenu(const FullscreenControlsMenu&) = delete;
    FullscreenControlsMenu& operator=(const FullscreenControlsMenu&) = delete;

    bool IsOpen() const { return m_open != 0; }

    rde::string m_image;
    FullscreenControlsLayout m_layout;
    Ptr<RMLQuad2D> m_quad;
    u32 m_open = 0;
    bool m_reloadMarkup = false;
};

// The controller picture of a prompts page: the game mode page's screen
// graphics over its own image.
class GamePadLayout : public GameModeSelectMenu {
public:
    explicit GamePadLayout(const char* image) : m_imageName(image ? image : "") {}
    GamePadLayout(const GamePadLayout&) = delete;
    GamePadLayout& operator=(const GamePadLayout&) = delete;

    // The screen pair and the image; each request's record lives in scope.
    void LoadTextures(Scope& scope, AssetScope& assets, TextureFactory& textures);
    // Takes the resource list out of its slot, then releases it.
    void DisposeGraphics(gx::GpuDevice& device);

    rde::string m_imageName;
};

class GamePadMenu {
public:
    GamePadMenu(Scope& scope, LuaState* lua, const char* image, const char* document, const char* menuId,
                const UserInputDeviceId& device);
    GamePadMenu(const GamePadMenu&) = delete;
    GamePadMenu& operator=(const GamePadMenu&) = delete;

    void TransitionUp(const char* from, const char* to);
    void TransitionDown(const char* from, const char* to);
    void TransitionSideways(const char* from, const char* to, bool towardsLeft);

    rde::string m_menuId;
    rde::string m_deviceName;
    rde::string m_image;
    Ptr<GamePadLayout> m_layout;
    Ptr<RMLQuad> m_quad;
    bool m_shown = false;
};

class HubSplash {
public:
    // State 1 to 3 while showing, 5 when the player cancelled it.
    enum State : s32 { kHidden = 0, kCancelled = 5 };

    HubSplash(Scope& scope, const ArrayData<HubSplashConfig>& configs, const Preferences& preferences);
    HubSplash(const HubSplash&) = delete;
    HubSplash& operator=(const HubSplash&) = delete;

    void ReloadLuaData(LuaState& lua);
    void ReloadMarkup();

    ArrayView<FullscreenControlsLayout> m_layouts;  // by splash index
    ArrayView<RMLQuad2D*> m_quads;                  // by splash index
    s32 m_state = kHidden;
    bool m_firstRun = false;
};

class HubError {
public:
    explicit HubError(Scope& scope);
    HubError(const HubError&) = delete;
    HubError& operator=(const HubError&) = delete;

    MarkupCache m_markupCache;
    Ptr<RMLQuad2D> m_quad;
    rde::string m_message;
    bool m_visible = false;
};

}  // namespace tavik
