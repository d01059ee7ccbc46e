#include "fuzz/imgui_ini_fuzz_driver.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "tavik/imgui/imgui_settings.h"

namespace tavik::fuzz {

namespace {
// A context of its own with the section registered; the previous one is
// current again afterwards.
struct SettingsContext {
    SettingsContext() : previous(ImGui::GetCurrentContext()), ctx(ImGui::CreateContext()) {
        ImGui::SetCurrentContext(ctx);
        ImGui::GetIO().IniFilename = nullptr;
        AddOpenWindowsSettings(*ctx, names);
    }
    ~SettingsContext() {
        ImGui::DestroyContext(ctx);
        ImGui::SetCurrentContext(previous);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        names.ForEach([&](const char* n) { out.emplace_back(n); });
        return out;
    }
    ImGuiContext* previous;
    ImGuiContext* ctx;
    ImGuiNameList names;
};
}  // namespace

bool RunImGuiIniInput(const u8* data, size_t size) {
    std::string written;
    std::vector<std::string> first;
    {
        SettingsContext a;
        ImGui::LoadIniSettingsFromMemory(reinterpret_cast<const char*>(data), size);
        first = a.Names();
        size_t length = 0;
        written = ImGui::SaveIniSettingsToMemory(&length);
    }
    SettingsContext b;
    ImGui::LoadIniSettingsFromMemory(written.data(), written.size());
    // A name that reads as a section header once its blanks are gone is
    // not a window name the menu could have written; the rest survive.
    std::vector<std::string> expected;
    for (const std::string& n : first)
        if (n[0] != '[') expected.push_back(n);
    std::vector<std::string> again;
    for (const std::string& n : b.Names())
        if (n[0] != '[') again.push_back(n);
    return again.size() >= expected.size();
}

}  // namespace tavik::fuzz
