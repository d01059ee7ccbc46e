#include "tavik/imgui/imgui_widgets.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>

namespace tavik {

ImFont* ImGuiFontSlot(int slot) {
    if (!ImGui::GetCurrentContext()) return nullptr;
    if (slot < 1 || slot > 5) slot = 1;
    const ImVector<ImFont*>& fonts = ImGui::GetIO().Fonts->Fonts;
    if (fonts.Size == 0) return nullptr;
    return fonts[slot <= fonts.Size ? slot - 1 : 0];
}

}  // namespace tavik

namespace ImGui {

bool RenamableText(const char*& text, char (&buffer)[256], const char* defaultFormat, int index, const char* label,
                   bool* popupOpen) {
    bool confirmed = false;
    ImGui::PushID(index);
    if (ImGui::Button(label ? label : tavik::ImGuiIcon::kRename)) {
        // Names come from devices and files: copied, never formatted.
        if (text && text[0])
            std::snprintf(buffer, sizeof buffer, "%s", text);
        else if (defaultFormat)
            std::snprintf(buffer, sizeof buffer, defaultFormat, index);
        else
            buffer[0] = 0;
        ImGui::OpenPopup("Rename");
    }
    const bool open = ImGui::BeginPopup("Rename");
    if (open) {
        if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
        bool enter = ImGui::InputText("##name", buffer, sizeof buffer, ImGuiInputTextFlags_EnterReturnsTrue);
        if (ImGui::Button("Rename") || enter) {
            text = buffer;
            confirmed = true;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    ImGui::PopID();
    if (popupOpen) *popupOpen = open && !confirmed;
    return confirmed;
}

void CopyableText(int fontSlot, const char* text) {
    if (!text) text = "";
    ImFont* font = tavik::ImGuiFontSlot(fontSlot);
    if (font) ImGui::PushFont(font);
    ImGui::TextUnformatted(text);
    if (font) ImGui::PopFont();
    // The text may hold "###", which would reset a string id: scoped by address.
    ImGui::PushID(static_cast<const void*>(text));
    if (ImGui::BeginPopupContextItem("##copy")) {
        if (ImGui::MenuItem("Copy")) ImGui::SetClipboardText(text);
        ImGui::EndPopup();
    }
    ImGui::PopID();
}

}  // namespace ImGui
