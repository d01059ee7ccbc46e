/*
 * Keeps the shared list of developer windows and the order in which the menu shows them.
 * Constructors add a window and the destructor removes it, both under s_listLock; the functions
 * ending in _Locked expect their caller to hold that lock already. A registration only marks the
 * list as unsorted, and the sort waits for SortIfNeeded_Locked.
 */
#include "tavik/imgui/imgui_developer_window.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "tavik/core/assert.h"
#include "tavik/core/thread/futex.h"
#include "tavik/imgui/imgui_renderer.h"

namespace tavik {

namespace {
// The developer menu's list; windows come and go on several workers.
constinit Futex s_listLock;
// Sorted into menu order before the menu is drawn after registrations.
std::vector<ImGuiDeveloperWindow*>& Windows() {
    // Built at the first call, so a window that is itself a global can register before this file's
    // own globals are set up.
    static std::vector<ImGuiDeveloperWindow*> s_windows;
    return s_windows;
}
bool s_needsSort = true;
// A category chain that neither ends nor repeats is cut here; deep enough to
// report the menu limit.
constexpr int kMaxCountedDepth = 2 * ImGuiDeveloperWindow::MAX_LEVELS;
}  // namespace

ImGuiRenderer* DevToolsRenderer();

ImGuiDeveloperWindow::ImGuiDeveloperWindow(const char* name) : m_name(name ? name : "") { Register(); }

ImGuiDeveloperWindow::ImGuiDeveloperWindow(const char* name, const char* suffix) : m_name(name ? name : "") {
    if (suffix) {
        m_name += ' ';
        m_name += suffix;
    }
    Register();
}

ImGuiDeveloperWindow::ImGuiDeveloperWindow(const std::string& name) : m_name(name) { Register(); }

void ImGuiDeveloperWindow::Register() {
    FutexLock lock(s_listLock);
    Windows().push_back(this);
    m_listed = true;
    s_needsSort = true;
}

void ImGuiDeveloperWindow::Unregister() {
    FutexLock lock(s_listLock);
    // A repeated call ends here, so the destructor may follow an earlier Unregister.
    if (!m_listed) return;
    m_listed = false;
    auto& windows = Windows();
    const auto it = std::find(windows.begin(), windows.end(), this);
    // Erasing keeps the order of the rest, so no new sort is needed.
    if (tqVerifyMsg(it != windows.end(), "it != end()")) windows.erase(it);
}

ImGuiDeveloperWindow::~ImGuiDeveloperWindow() { Unregister(); }

const char* ImGuiDeveloperWindow::GetCategory(int level) const { return level == 0 ? "Misc" : nullptr; }

int ImGuiDeveloperWindow::GetCategoryOrder(int) const { return 1000; }

// Counts the categories until one is null or repeats the one before. Repetition is judged by
// pointer, not by text. The default "Misc" followed by null gives 1; two distinct categories
// followed by null give 2.
int ImGuiDeveloperWindow::GetMenuDepth() const {
    int depth = 1;
    while (depth < kMaxCountedDepth) {
        const char* category = GetCategory(depth);
        if (!category || category == GetCategory(depth - 1)) break;
        ++depth;
    }
    return depth;
}

ImGuiDeveloperWindow::OpenState ImGuiDeveloperWindow::DefaultOpen_Locked(const char* name) {
    tqAssertMsg(s_listLock.dbg_IsLocked(), "g_devGui->lock.dbg_IsLocked()");
    ImGuiRenderer* renderer = DevToolsRenderer();
    // An empty list means that nothing is remembered, not that all windows were closed, so the
    // choice stays open.
    if (!renderer || renderer->OpenWindows().Empty()) return Undecided;
    return renderer->OpenWindows().Contains(name) ? Open : Closed;
}

Futex& ImGuiDeveloperWindow::ListLock() { return s_listLock; }

u32 ImGuiDeveloperWindow::Count_Locked() { return u32(Windows().size()); }

ImGuiDeveloperWindow* ImGuiDeveloperWindow::At_Locked(u32 index) {
    return index < Windows().size() ? Windows()[index] : nullptr;
}

void ImGuiDeveloperWindow::SortIfNeeded_Locked() {
    if (!s_needsSort) return;
    std::stable_sort(Windows().begin(), Windows().end(), &SortWindows);
    s_needsSort = false;
}

namespace {
// Orders first, then names; <0 when the first comes first.
int Compare(int orderA, const char* nameA, int orderB, const char* nameB) {
    if (orderA != orderB) return orderA < orderB ? -1 : 1;
    return std::strcmp(nameA ? nameA : "", nameB ? nameB : "");
}
}  // namespace

// Compares the shared levels from the outside in, and the first difference decides.
bool ImGuiDeveloperWindow::SortWindows(const ImGuiDeveloperWindow* a, const ImGuiDeveloperWindow* b) {
    const int da = a->GetMenuDepth(), db = b->GetMenuDepth();
    const int m = std::min(da, db);
    for (int level = 0; level < m; ++level) {
        const int c = Compare(a->GetCategoryOrder(level), a->GetCategory(level), b->GetCategoryOrder(level),
                              b->GetCategory(level));
        if (c != 0) return c < 0;
    }
    // Here b is an item in the menu where a still has a submenu, so the submenu's order and name
    // compete with the item's. With equal orders, a submenu "GPU" comes before an item "Log". The
    // next line is the mirror case.
    if (db < da) return Compare(a->GetCategoryOrder(db), a->GetCategory(db), b->GetItemOrder(), b->GetName()) < 0;
    if (da < db) return Compare(a->GetItemOrder(), a->GetName(), b->GetCategoryOrder(da), b->GetCategory(da)) < 0;
    return Compare(a->GetItemOrder(), a->GetName(), b->GetItemOrder(), b->GetName()) < 0;
}

void ImGuiDeveloperWindow::ForEachImpl(void (*fn)(void* user, ImGuiDeveloperWindow& window), void* user) {
    // The callback runs under the list's lock and inside the iteration, so it must not create or
    // destroy windows.
    FutexLock lock(s_listLock);
    for (ImGuiDeveloperWindow* w : Windows()) fn(user, *w);
}

}  // namespace tavik
