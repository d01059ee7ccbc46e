#include "tavik/imgui/imgui_texture_viewer.h"

#include <imgui.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "tavik/imgui/imgui_renderer.h"
#include "tavik/imgui/imgui_widgets.h"

namespace ImGui {

namespace {

constexpr float kZoomMin = 0.0625f, kZoomMax = 1600.0f;

// Debian's Dear ImGui has no slider power: the slider moves p in 0..1 and
// the zoom is min + (max - min) * p^2, the travel of a power-2 slider.
float ZoomFromPosition(float p) { return kZoomMin + (kZoomMax - kZoomMin) * p * p; }
float ZoomPosition(float zoom) {
    const float t = (zoom - kZoomMin) / (kZoomMax - kZoomMin);
    return t > 0.0f ? std::sqrt(t < 1.0f ? t : 1.0f) : 0.0f;
}

ImTextureID TextureRef(tavik::TextureId texture, unsigned view) {
    const std::uintptr_t ref = std::uintptr_t(tavik::ImGuiTextureRef::Make(tavik::u16(texture.Value()), view, 0));
    return reinterpret_cast<ImTextureID>(ref);
}

}  // namespace

unsigned TextureViewerView(bool r, bool g, bool b, bool a) {
    const unsigned hiddenAlpha = a ? 0 : 1;
    if (r && g && b) return 0 + hiddenAlpha;
    if (r && g) return 2 + hiddenAlpha;
    if (r && b) return 4 + hiddenAlpha;
    if (r) return 6 + hiddenAlpha;
    if (g && b) return 8 + hiddenAlpha;
    if (g) return 10 + hiddenAlpha;
    if (b) return 12 + hiddenAlpha;
    return 14;
}

void TextureViewer(tavik::TextureId texture, const tavik::gx::TextureInfo& info, float (&tint)[4]) {
    ImGui::PushID("TextureViewer");
    ImGuiStorage* state = ImGui::GetStateStorage();
    float* zoom = state->GetFloatRef(ImGui::GetID("zoomsize"), 100.0f);
    ImGui::Text("width: %d\theight: %d\tdepth: %d\tmips: %d", int(info.width), int(info.height), int(info.depth),
                int(info.mipCount));
    float position = ZoomPosition(*zoom);
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.0f", double(*zoom));
    // The shown text is digits only, so the slider prints it as it is.
    if (ImGui::SliderFloat("Zoom", &position, 0.0f, 1.0f, shown)) *zoom = ZoomFromPosition(position);
    if (ImGui::BeginPopupContextItem("Zoom")) {
        if (ImGui::MenuItem("Reset")) *zoom = 100.0f;
        ImGui::EndPopup();
    }
    bool* r = state->GetBoolRef(ImGui::GetID("r"), true);
    bool* g = state->GetBoolRef(ImGui::GetID("g"), true);
    bool* b = state->GetBoolRef(ImGui::GetID("b"), true);
    bool* a = state->GetBoolRef(ImGui::GetID("a"), false);
    ImGui::ChannelToggles(r, g, b, a);
    const unsigned view = TextureViewerView(*r, *g, *b, *a);
    if (view == 14) {
        const float alpha = tint[3];
        tint[0] = tint[1] = tint[2] = alpha;
        tint[3] = 1.0f;
    }

    const ImVec2 size(float(info.width) * *zoom / 100.0f, float(info.height) * *zoom / 100.0f);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec4 tintColour(tint[0], tint[1], tint[2], tint[3]);
    ImGui::Image(TextureRef(texture, view), size, ImVec2(0, 0), ImVec2(1, 1), tintColour,
                 ImVec4(1.0f, 1.0f, 1.0f, 128.0f / 255.0f));
    if (ImGui::IsItemHovered() && size.x > 0.0f && size.y > 0.0f) {
        // The 32 x 32 displayed pixels around the mouse, shown at 128 x 128.
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        auto corner = [](float offset, float extent) {
            const float c = offset - 16.0f;
            return c < 0.0f ? 0.0f : (c > extent - 32.0f ? extent - 32.0f : c);
        };
        const float x = corner(mouse.x - at.x, size.x), y = corner(mouse.y - at.y, size.y);
        ImGui::BeginTooltip();
        ImGui::Image(TextureRef(texture, view), ImVec2(128.0f, 128.0f), ImVec2(x / size.x, y / size.y),
                     ImVec2((x + 32.0f) / size.x, (y + 32.0f) / size.y), tintColour);
        ImGui::EndTooltip();
    }
    ImGui::PopID();
}

}  // namespace ImGui
