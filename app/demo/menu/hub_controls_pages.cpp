#include "menu/hub_controls_pages.h"

#include "config/preferences.h"
#include "menu/hub_textures.h"
#include "render/menu_renderer.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/gx/gpu_device.h"

namespace tavik {

FullscreenControlsLayout::FullscreenControlsLayout(const char* image, const char* quadFunction)
    : m_imageName(image ? image : ""), m_quadFunction(quadFunction ? quadFunction : "") {}

void FullscreenControlsLayout::LoadTexture(AssetScope& assets, TextureFactory& textures) {
    if (m_imageName.empty()) return;
    m_image = textures.Load(assets, GetTextureRaw(m_imageName.c_str()).Asset());
}

void FullscreenControlsLayout::InitializeGraphics(gx::GpuDevice& device, MenuRenderer& menu) {
    const s32 key = menu.AddMaterial(device, m_image.Id(), "hologram_menu_unlit");
    m_materialKey = key < 0 ? kNoMaterial : u32(key);
}

void GamePadLayout::LoadTextures(Scope& scope, AssetScope& assets, TextureFactory& textures) {
    m_background = scope.New<TextureAsset>(textures.Load(assets, kHoloScreenBackground.Asset()));
    m_clouds = scope.New<TextureAsset>(textures.Load(assets, kHoloClouds.Asset()));
    m_image = scope.New<TextureAsset>(textures.Load(assets, GetTextureRaw(m_imageName.c_str()).Asset()));
}

void GamePadLayout::DisposeGraphics(gx::GpuDevice& device) {
    const ResourceListId list = m_resourceList.Get();
    m_resourceList = ResourceListId();
    if (list.IsValid()) device.ReleaseResourceList(list);
    m_materialKey = kNoMaterial;
}

FullscreenControlsMenu::FullscreenControlsMenu(Scope& scope, const char* image, const char* document)
    : m_image(image ? image : ""), m_layout(image, "FullscreenControlsLayoutQuad") {
    m_quad = scope.New<RMLQuad2D>(scope, document ? document : "", 1920, 1080);
}

GamePadMenu::GamePadMenu(Scope& scope, LuaState*, const char* image, const char* document, const char* menuId,
                         const UserInputDeviceId& device)
    : m_menuId(menuId ? menuId : ""), m_deviceName(device.name), m_image(image ? image : "") {
    m_layout = scope.New<GamePadLayout>(image);
    m_quad = scope.New<RMLQuad>(scope, document ? document : "", "CurvedGamepadPromptsSetup", "GamepadPromptsQuad",
                                800, 470);
}

HubSplash::HubSplash(Scope& scope, const ArrayData<HubSplashConfig>& configs, const Preferences& preferences)
    : m_firstRun(preferences.firstRun) {
    const u32 n = configs.Length();
    if (!n) return;
    m_layouts = ArrayView<FullscreenControlsLayout>(scope.New<FullscreenControlsLayout[]>(n), n);
    m_quads = ArrayView<RMLQuad2D*>(scope.New<RMLQuad2D*[]>(n), n);
    for (u32 i = 0; i < n; ++i) {
        m_layouts[i].m_imageName = configs[i].texture;
        m_layouts[i].m_quadFunction = "HubSplashLayoutQuad";
        m_quads[i] = scope.New<RMLQuad2D>(scope, configs[i].rml.c_str(), 1920, 1080);
    }
}

void HubSplash::ReloadLuaData(LuaState& lua) {
    for (u32 i = 0; i < m_layouts.Size(); ++i) m_layouts[i].ReloadLuaData(lua);
}

void HubSplash::ReloadMarkup() {
    for (u32 i = 0; i < m_quads.Size(); ++i) m_quads[i]->m_reloadRequested = true;
}

HubError::HubError(Scope& scope) { m_quad = scope.New<RMLQuad2D>(scope, "vehicleeditorerror.rml", 800, 300); }

void GamePadMenu::TransitionUp(const char* from, const char* to) {
    if (m_menuId == from) m_shown = false;
    else if (m_menuId == to) m_shown = true;
}

void GamePadMenu::TransitionDown(const char* from, const char* to) { TransitionUp(from, to); }

void GamePadMenu::TransitionSideways(const char* from, const char* to, bool) { TransitionUp(from, to); }

}  // namespace tavik
