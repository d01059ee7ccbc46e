#pragma once
// Base of the developer windows. A window is listed in the developer menu
// from its construction to its destruction; the menu opens and closes it.
#include "tavik/core/types.h"

namespace tavik {

class ImGuiDeveloperWindow {
public:
    explicit ImGuiDeveloperWindow(const char* name);
    virtual ~ImGuiDeveloperWindow();
    ImGuiDeveloperWindow(const ImGuiDeveloperWindow&) = delete;
    ImGuiDeveloperWindow& operator=(const ImGuiDeveloperWindow&) = delete;

    virtual const char* GetName() const { return m_name; }
    // The menu text at a level of the menu; null past the last level.
    virtual const char* GetCategory(int level) const;
    virtual const char* GetShortcut() const { return nullptr; }
    virtual int GetCategoryOrder() const { return 1000; }
    virtual int GetItemOrder() const { return 1000; }
    // Levels until the category repeats.
    virtual int GetMenuDepth() const;
    virtual int GetWindowFlags() const { return 0; }
    virtual bool IsEnabled() const { return true; }
    virtual bool ShowInMinimalGui() const { return false; }
    virtual void Draw() {}

    bool IsOpen() const { return m_open != 0; }
    void SetOpen(bool open) { m_open = open ? 1 : 0; }

    // Visits the listed windows, oldest first, under the list's lock: fn must
    // not create or destroy windows.
    template <class F>
    static void ForEach(F&& fn) {
        ForEachImpl([](void* u, ImGuiDeveloperWindow& w) { (*static_cast<F*>(u))(w); }, &fn);
    }

private:
    static void ForEachImpl(void (*fn)(void* user, ImGuiDeveloperWindow& window), void* user);

    const char* m_name;
    int m_open = 0;  // 1 = open
    ImGuiDeveloperWindow* m_prev = nullptr;
    ImGuiDeveloperWindow* m_next = nullptr;
};

}  // namespace tavik
