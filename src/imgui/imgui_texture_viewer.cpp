#include "tavik/imgui/imgui_texture_viewer.h"

#include <imgui.h>

#include <cstdint>

namespace ImGui {

void TextureViewer(tavik::TextureId texture, const tavik::gx::TextureInfo& info, const float (&scale)[4]) {
    ImGui::PushID(int(texture.Value()));
    ImGui::Text("width: %d\theight: %d\tdepth: %d\tmips: %d", int(info.width), int(info.height), int(info.depth),
                int(info.mipCount));
    ImGuiStorage* state = ImGui::GetStateStorage();
    float* zoom = state->GetFloatRef(ImGui::GetID("zoom"), 1.0f);
    ImGui::SliderFloat("Zoom", zoom, 0.125f, 8.0f, "%.3f");
    static constexpr const char* kChannels[4] = {"R", "G", "B", "A"};
    float tint[4];
    for (int c = 0; c < 4; ++c) {
        bool* on = state->GetBoolRef(ImGui::GetID(kChannels[c]), true);
        if (c) ImGui::SameLine();
        ImGui::Checkbox(kChannels[c], on);
        tint[c] = *on ? scale[c] : 0.0f;
    }
    const std::uintptr_t handle = std::uintptr_t(texture.Value()) | kDeviceTextureHandleBit;
    ImGui::Image(reinterpret_cast<ImTextureID>(handle), ImVec2(float(info.width) * *zoom, float(info.height) * *zoom),
                 ImVec2(0, 0), ImVec2(1, 1), ImVec4(tint[0], tint[1], tint[2], tint[3]));
    ImGui::PopID();
}

}  // namespace ImGui
