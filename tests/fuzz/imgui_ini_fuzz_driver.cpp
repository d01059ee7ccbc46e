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
    // ImGui takes a size of 0 as "up to the zero byte": the text is copied
    // with one.
    std::string text(reinterpret_cast<const char*>(data), size);
    // As the renderer reads the file.
    DropDamagedTableSections(text);
    std::string written;
    std::vector<std::string> first;
    {
        SettingsContext a;
        ImGui::LoadIniSettingsFromMemory(text.c_str(), text.size());
        first = a.Names();
        size_t length = 0;
        written = ImGui::SaveIniSettingsToMemory(&length);
    }
    SettingsContext b;
    ImGui::LoadIniSettingsFromMemory(written.data(), written.size());
    // A name that starts, once its blanks are gone, as a section header or
    // a comment of the file is not one the menu writes; the rest survive.
    auto plain = [](const std::vector<std::string>& names) {
        std::vector<std::string> out;
        for (const std::string& n : names)
            if (n[0] != '[' && n[0] != ';') out.push_back(n);
        return out;
    };
    return plain(b.Names()) == plain(first);
}

}  // namespace tavik::fuzz
