#include "tavik/imgui/imgui_settings.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>

namespace tavik {

namespace {

constexpr const char* kSettingsType = "Tavik";

// Only the entry "OpenWindows" is read; others of the type are skipped.
void* ReadOpen(ImGuiContext*, ImGuiSettingsHandler* handler, const char* name) {
    if (std::strcmp(name, "OpenWindows") != 0) return nullptr;
    return handler->UserData;
}

void ReadLine(ImGuiContext*, ImGuiSettingsHandler*, void* entry, const char* line) {
    if (!entry) return;
    while (*line == ' ' || *line == '\t') ++line;
    if (*line) static_cast<ImGuiNameList*>(entry)->Append(line);
}

void WriteAll(ImGuiContext*, ImGuiSettingsHandler* handler, ImGuiTextBuffer* out) {
    out->appendf("[%s][OpenWindows]\n", handler->TypeName);
    static_cast<const ImGuiNameList*>(handler->UserData)->ForEach([out](const char* name) {
        // Read back, such a line would open a section or be a comment, and
        // the names after it would be lost.
        if (name[0] != '[' && name[0] != ';') out->appendf("%s\n", name);
    });
    out->append("\n");
}

}  // namespace

void ImGuiNameList::Append(const char* name) {
    m_text.append(name);
    m_text.push_back('\0');
    ++m_count;
}

bool ImGuiNameList::Contains(const char* name) const {
    bool found = false;
    ForEach([&](const char* n) { found = found || std::strcmp(n, name) == 0; });
    return found;
}

void AddOpenWindowsSettings(ImGuiContext& ctx, ImGuiNameList& list) {
    ImGuiSettingsHandler handler;
    handler.TypeName = kSettingsType;
    handler.TypeHash = ImHashStr(kSettingsType);
    handler.ReadOpenFn = &ReadOpen;
    handler.ReadLineFn = &ReadLine;
    handler.WriteAllFn = &WriteAll;
    handler.UserData = &list;
    ctx.SettingsHandlers.push_back(handler);
}

}  // namespace tavik
