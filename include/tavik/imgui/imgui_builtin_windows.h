#pragma once
// The developer tools' own windows, in their menu "Tools" (and "Hardware").
#include "tavik/imgui/imgui_dev_tools.h"
#include "tavik/imgui/imgui_developer_window.h"

#include <vector>

struct ImVec4;

namespace tavik {

// A built-in window: one category at every level, its orders and shortcut.
class ImGuiBuiltInWindow : public ImGuiDeveloperWindow {
public:
    ImGuiBuiltInWindow(const char* name, const char* category, int categoryOrder, int itemOrder,
                       const char* shortcut)
        : ImGuiDeveloperWindow(name),
          m_category(category),
          m_categoryOrder(categoryOrder),
          m_itemOrder(itemOrder),
          m_shortcut(shortcut) {}
    const char* GetCategory(int) const override { return m_category; }
    int GetCategoryOrder(int) const override { return m_categoryOrder; }
    int GetItemOrder() const override { return m_itemOrder; }
    const char* GetShortcut() const override { return m_shortcut; }

private:
    const char* m_category;
    int m_categoryOrder;
    int m_itemOrder;

protected:
    const char* m_shortcut;
};

// The in-memory log, filtered, each line in the colour of its level.
class ImGuiLogWindow final : public ImGuiBuiltInWindow {
public:
    ImGuiLogWindow();
    void Draw(const ImGuiLock& lock, float elapsed, gx::GpuDevice* device) override;
    // Red for a line holding "ERROR: ", orange for one starting "WARN: ",
    // else white.
    static ImVec4 LineColour(const char* line);
    bool m_reverse = false;  // shown and kept; the listing stays oldest first

private:
    // The held lines, copied under the log's lock and drawn outside it (a
    // report from ImGui writes to this very log); kept between frames.
    std::vector<char> m_text;
    std::vector<u32> m_starts;
};

// One line of "Memory Stats": the total, one of the three big heaps, or
// one of the other tags (in name order, small ones in KB).
struct ImGuiMemoryLine {
    enum Section : int { Total = 0, Major = 1, Other = 2 };
    Section section = Total;
    char text[96] = {};
};

// Frame times, memory tags and the GPU's statistics.
class ImGuiPerfWindow final : public ImGuiBuiltInWindow {
public:
    static constexpr u32 kSamples = 128;
    ImGuiPerfWindow();
    void Draw(const ImGuiLock& lock, float elapsed, gx::GpuDevice* device) override;
    // The sample the histogram starts with: the oldest while scrolling.
    u32 FirstSample() const { return m_scroll ? m_next : 0; }
    // names/usage: count tags (at most 32); out: room for count + 1 lines.
    // Returns the number of lines.
    static u32 MemoryLines(s64 total, const char* const* names, const s64* usage, u32 count, ImGuiMemoryLine* out);

    bool m_paused = false;
    bool m_scroll = false;
    u32 m_next = 0;
    float m_frameTimes[kSamples] = {};

    // The "GPU Stats" lines, inside the current window; none before a draw.
    static void DrawGpuStats(const gx::GpuStats& stats);
};

namespace gx {
struct DisplayInfo;
}

// The text of one display flag bit; "" (reported) for a word with not
// exactly one bit set, or for an unknown bit.
const char* DisplayFlagsString(u32 flag);

// The adapter, the device's capabilities and the displays.
class ImGuiDisplayWindow final : public ImGuiBuiltInWindow {
public:
    static constexpr u32 kMaxDisplayLines = 24;
    using Line = char[64];
    ImGuiDisplayWindow();
    void Draw(const ImGuiLock& lock, float elapsed, gx::GpuDevice* device) override;
    // A display's cells after its name: the direct connection, its flags and
    // its HDR luminance. Returns the number of lines.
    static u32 DisplayLines(const gx::DisplayInfo& display, bool direct, Line* out);
};

// Checkboxes over the quiet log channels.
class ImGuiDebugControlWindow final : public ImGuiBuiltInWindow {
public:
    ImGuiDebugControlWindow() : ImGuiBuiltInWindow("Debug Control", "Tools", 0, 1000, nullptr) {}
    void Draw(const ImGuiLock& lock, float elapsed, gx::GpuDevice* device) override;
};

// The analytics logger's address and base parameters; enabled only while
// the logger exists.
class ImGuiSessionWindow final : public ImGuiBuiltInWindow {
public:
    ImGuiSessionWindow() : ImGuiBuiltInWindow("Analytics", "Tools", 0, 1000, nullptr) {}
    bool IsEnabled() const override;
    int GetWindowFlags() const override;
    void Draw(const ImGuiLock& lock, float elapsed, gx::GpuDevice* device) override;
};

// Its menu item asks "Quit?"; confirming sets m_quit.
class ImGuiQuit final : public ImGuiBuiltInWindow {
public:
    ImGuiQuit() : ImGuiBuiltInWindow("Quit", "Tools", 0, 9000, "Alt+F4") {}
    bool ShowInMinimalGui() const override { return true; }
    void Draw(const ImGuiLock& lock, float elapsed, gx::GpuDevice* device) override;
    bool m_quit = false;
};

// Switches the renderer's closed mode between Off and Minimal.
class ImGuiHide final : public ImGuiBuiltInWindow {
public:
    ImGuiHide();
    const char* GetShortcut() const override;
    void Draw(const ImGuiLock& lock, float elapsed, gx::GpuDevice* device) override;
    bool m_hidden = false;
};

// A one-line window: a process-wide switch follows its open state.
class ImGuiSwitchWindow final : public ImGuiBuiltInWindow {
public:
    ImGuiSwitchWindow(const char* name, const char* category, int categoryOrder, const char* shortcut,
                      void (*set)(bool on))
        : ImGuiBuiltInWindow(name, category, categoryOrder, 1000, shortcut), m_set(set) {}
    void Draw(const ImGuiLock& lock, float elapsed, gx::GpuDevice* device) override;

private:
    void (*m_set)(bool on);
};

// A window whose contents come later (log, statistics, hardware), or are
// ImGui's own (demo, style editor).
class ImGuiPlainWindow final : public ImGuiBuiltInWindow {
public:
    ImGuiPlainWindow(const char* name, const char* category, int categoryOrder, int itemOrder, const char* shortcut,
                     void (*contents)() = nullptr, bool enabled = true, int flags = 0)
        : ImGuiBuiltInWindow(name, category, categoryOrder, itemOrder, shortcut),
          m_contents(contents),
          m_enabled(enabled),
          m_flags(flags) {}
    bool IsEnabled() const override { return m_enabled; }
    int GetWindowFlags() const override { return m_flags; }
    void Draw() override {
        if (m_contents) m_contents();
    }

private:
    void (*m_contents)();
    bool m_enabled;
    int m_flags;
};

struct ImGuiDevToolsImpl::BuiltInWindows {
    BuiltInWindows();
    ImGuiLogWindow log;
    ImGuiPerfWindow performance;
    ImGuiDisplayWindow display;
    ImGuiQuit quit;
    ImGuiHide hide;
    ImGuiSwitchWindow forceFeedback;
    ImGuiSwitchWindow hideHuds;
    ImGuiSwitchWindow eternalLoading;
    ImGuiPlainWindow demo;
    ImGuiPlainWindow style;
    ImGuiDebugControlWindow debugControl;
    ImGuiSessionWindow analytics;
};

}  // namespace tavik
