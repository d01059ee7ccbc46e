#include "menu/hub_controls_pages.h"

#include "config/preferences.h"
#include "tavik/core/alloc/scope.h"

namespace tavik {

FullscreenControlsMenu::FullscreenControlsMenu(Scope& scope, const char* image, const char* document)
    : m_image(image ? image : "") {
    m_quad = scope.New<RMLQuad2D>(scope, document ? document : "", 1920, 1080);
}

GamePadMenu::GamePadMenu(Scope& scope, LuaState*, const char* image, const char* document, const char* menuId,
                         const UserInputDeviceId& device)
    : m_menuId(menuId ? menuId : ""), m_deviceName(device.name), m_image(image ? image : "") {
    m_quad = scope.New<RMLQuad>(scope, document ? document : "", "CurvedGamepadPromptsSetup", "GamepadPromptsQuad",
                                800, 470);
}

HubSplash::HubSplash(Scope& scope, const ArrayData<HubSplashConfig>& configs, const Preferences& preferences)
    : m_firstRun(preferences.firstRun) {
    const u32 n = configs.Length();
    if (!n) return;
    m_layouts = ArrayView<FullscreenControlsLayout>(scope.New<FullscreenControlsLayout[]>(n), n);
    m_quads = ArrayView<RMLQuad2D*>(scope.New<RMLQuad2D*[]>(n), n);
    for (u32 i = 0; i < n; ++i) m_quads[i] = scope.New<RMLQuad2D>(scope, configs[i].rml.c_str(), 1920, 1080);
}

void HubSplash::ReloadLuaData(LuaState& lua) {
    for (u32 i = 0; i < m_layouts.Size(); ++i) m_layouts[i].ReloadLuaData(lua);
}

void HubSplash::ReloadMarkup() {
    for (u32 i = 0; i < m_quads.Size(); ++i) m_quads[i]->m_reloadRequested = true;
}

HubError::HubError(Scope& scope) { m_quad = scope.New<RMLQuad2D>(scope, "vehicleeditorerror.rml", 800, 300); }

}  // namespace tavik
