#include "tavik/imgui/imgui_settings.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <string_view>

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

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "0x" with one to eight hex digits, "," and a column count ImGui can hold.
bool IsTableName(std::string_view name) {
    if (name.size() < 4 || name.substr(0, 2) != "0x") return false;
    size_t at = 2;
    while (at < name.size() && at < 10 && IsHexDigit(name[at])) ++at;
    if (at == 2 || at >= name.size() || name[at] != ',') return false;
    const std::string_view count = name.substr(at + 1);
    if (count.empty() || count.size() > 2) return false;
    int columns = 0;
    for (char c : count) {
        if (c < '0' || c > '9') return false;
        columns = columns * 10 + (c - '0');
    }
    return columns >= 1 && columns <= IMGUI_TABLE_MAX_COLUMNS;
}

}  // namespace

u32 DropDamagedTableSections(std::string& text) {
    // Lines and headers as ImGui splits them: either of CR and LF ends a
    // line; a header is "[type]" then the name from the next "[" to the
    // closing "]" at the end of the line.
    const ImGuiID tableHash = ImHashStr("Table");
    std::string kept;
    u32 dropped = 0;
    bool dropping = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
            const std::string_view inner = line.substr(1, line.size() - 2);
            const size_t typeEnd = inner.find(']');
            const size_t nameStart = typeEnd == std::string_view::npos ? typeEnd : inner.find('[', typeEnd + 1);
            if (nameStart != std::string_view::npos) {
                // ImGui finds the reader by the hash of the type up to a zero byte.
                const std::string type(inner.substr(0, typeEnd));
                dropping = ImHashStr(type.c_str()) == tableHash && !IsTableName(inner.substr(nameStart + 1));
                dropped += dropping ? 1 : 0;
            }
        }
        if (!dropping) kept.append(text, start, std::min(end + 1, text.size()) - start);
        start = end + 1;
    }
    if (dropped) text.swap(kept);
    return dropped;
}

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
