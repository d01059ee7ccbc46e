#include "tavik/imgui/imgui_developer_window.h"

#include <cstring>

#include "tavik/core/thread/futex.h"

namespace tavik {

namespace {
// The developer menu's list; windows come and go on several workers.
constinit Futex s_listLock;
constinit ImGuiDeveloperWindow* s_first = nullptr;
constinit ImGuiDeveloperWindow* s_last = nullptr;
}  // namespace

ImGuiDeveloperWindow::ImGuiDeveloperWindow(const char* name) : m_name(name ? name : "") {
    FutexLock lock(s_listLock);
    m_prev = s_last;
    if (s_last)
        s_last->m_next = this;
    else
        s_first = this;
    s_last = this;
}

ImGuiDeveloperWindow::~ImGuiDeveloperWindow() {
    FutexLock lock(s_listLock);
    (m_prev ? m_prev->m_next : s_first) = m_next;
    (m_next ? m_next->m_prev : s_last) = m_prev;
}

const char* ImGuiDeveloperWindow::GetCategory(int level) const { return level == 0 ? "Misc" : nullptr; }

int ImGuiDeveloperWindow::GetMenuDepth() const {
    // Bounded: a category that never repeats nor ends stops at 8 levels.
    int depth = 0;
    for (const char* previous = nullptr; depth < 8; ++depth) {
        const char* category = GetCategory(depth);
        if (!category || (previous && std::strcmp(previous, category) == 0)) break;
        previous = category;
    }
    return depth;
}

void ImGuiDeveloperWindow::ForEachImpl(void (*fn)(void* user, ImGuiDeveloperWindow& window), void* user) {
    FutexLock lock(s_listLock);
    for (ImGuiDeveloperWindow* w = s_first; w; w = w->m_next) fn(user, *w);
}

}  // namespace tavik
