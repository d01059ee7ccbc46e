#pragma once
// The renderer's "imgui.ini" section: "[Tavik][OpenWindows]" and one open
// developer window name a line.
#include <string>

#include "tavik/core/types.h"

struct ImGuiContext;

namespace tavik {

// Names of developer windows, kept in one block so that rebuilding the list
// every frame allocates nothing once it has grown.
class ImGuiNameList {
public:
    void Clear() {
        m_text.clear();
        m_count = 0;
    }
    void Append(const char* name);
    bool Contains(const char* name) const;
    bool Empty() const { return m_count == 0; }
    u32 Count() const { return m_count; }
    // Visits the names in order.
    template <class F>
    void ForEach(F&& fn) const {
        for (size_t at = 0; at < m_text.size(); at += std::char_traits<char>::length(m_text.c_str() + at) + 1)
            fn(m_text.c_str() + at);
    }

private:
    std::string m_text;  // names, each followed by a zero byte
    u32 m_count = 0;
};

// Registers the section's reader and writer of the settings type "Tavik"
// with ctx; reading appends to list, writing lists it.
void AddOpenWindowsSettings(ImGuiContext& ctx, ImGuiNameList& list);

// ImGui's table reader trusts its section header "[Table][0x%08X,%d]": a
// column count out of its range corrupts the heap. Removes from text every
// table section whose header is not one ImGui writes, with its lines, and
// returns how many were removed.
u32 DropDamagedTableSections(std::string& text);

}  // namespace tavik
