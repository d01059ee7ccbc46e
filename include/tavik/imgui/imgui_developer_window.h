#pragma once
// Base of the developer windows. A window is listed in the developer menu
// from its construction to its destruction; the menu opens and closes it.
#include <string>

#include "tavik/core/types.h"

namespace tavik {

class Futex;
class ImGuiLock;
namespace gx {
class GpuDevice;
}

class ImGuiDeveloperWindow {
public:
    enum OpenState : s32 { Closed = 0, Open = 1, Undecided = 2 };  // Undecided shows as closed
    static constexpr int MAX_LEVELS = 16;

    explicit ImGuiDeveloperWindow(const char* name);
    // name + " " + suffix when suffix is not null.
    ImGuiDeveloperWindow(const char* name, const char* suffix);
    explicit ImGuiDeveloperWindow(const std::string& name);
    virtual ~ImGuiDeveloperWindow();
    ImGuiDeveloperWindow(const ImGuiDeveloperWindow&) = delete;
    ImGuiDeveloperWindow& operator=(const ImGuiDeveloperWindow&) = delete;

    // The menu item label, the window title and the key in "imgui.ini".
    virtual const char* GetName() const { return m_name.c_str(); }
    // The menu at a level of the menu (0 = the menu bar's); null past the
    // last level.
    virtual const char* GetCategory(int level) const;
    virtual const char* GetShortcut() const { return nullptr; }
    virtual int GetCategoryOrder(int level) const;
    virtual int GetItemOrder() const { return 1000; }
    // Levels above the item: counted until a category is null or the same
    // pointer as the one above it.
    virtual int GetMenuDepth() const;
    virtual int GetWindowFlags() const { return 0; }
    virtual bool IsEnabled() const { return true; }
    virtual bool ShowInMinimalGui() const { return false; }
    // Every frame, open or not: the base opens the window's ImGui window
    // (ImGuiWindow) and, while it is visible, draws the contents with Draw().
    virtual void Draw(const ImGuiLock& lock, float elapsed, gx::GpuDevice* device);
    // The window's contents, inside its begun ImGui window.
    virtual void Draw() {}

    bool IsOpen() const { return m_open == Open; }
    void SetOpen(bool open) { m_open = open ? Open : Closed; }
    OpenState GetOpenState() const { return m_open; }
    void SetOpenState(OpenState state) { m_open = state; }

    // With the list's lock held: Undecided without a renderer or an
    // "imgui.ini" list, else whether the list names the window.
    static OpenState DefaultOpen_Locked(const char* name);

    // Visits the listed windows in list order under the list's lock: fn must
    // not create or destroy windows.
    template <class F>
    static void ForEach(F&& fn) {
        ForEachImpl([](void* u, ImGuiDeveloperWindow& w) { (*static_cast<F*>(u))(w); }, &fn);
    }

    // The list's lock, held while windows register and the menu is drawn.
    static Futex& ListLock();
    // Under ListLock(): the windows in list order, and their menu sort.
    static u32 Count_Locked();
    static ImGuiDeveloperWindow* At_Locked(u32 index);
    static void SortIfNeeded_Locked();
    // The menu order: a before b.
    static bool SortWindows(const ImGuiDeveloperWindow* a, const ImGuiDeveloperWindow* b);

protected:
    // Takes the window out of the list under its lock. The frame may be
    // drawing a window while another thread destroys it, and the base
    // destructor runs only once the derived part is gone: so every concrete
    // window calls this first in its own destructor. Once out, the base's
    // removal does nothing.
    void Unregister();

private:
    static void ForEachImpl(void (*fn)(void* user, ImGuiDeveloperWindow& window), void* user);
    void Register();

    std::string m_name;
    OpenState m_open = Undecided;
    bool m_listed = false;
};

}  // namespace tavik
