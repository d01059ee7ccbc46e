#pragma once
// The developer tools' own windows, in their menu "Tools" (and "Hardware").
#include "tavik/imgui/imgui_dev_tools.h"
#include "tavik/imgui/imgui_developer_window.h"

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
    ImGuiPlainWindow log;
    ImGuiPlainWindow performance;
    ImGuiPlainWindow display;
    ImGuiQuit quit;
    ImGuiHide hide;
    ImGuiSwitchWindow forceFeedback;
    ImGuiSwitchWindow hideHuds;
    ImGuiSwitchWindow eternalLoading;
    ImGuiPlainWindow demo;
    ImGuiPlainWindow style;
    ImGuiPlainWindow debugControl;
    ImGuiPlainWindow analytics;
};

}  // namespace tavik
