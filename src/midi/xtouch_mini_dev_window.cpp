// The tweak board's developer window: its lists and picks.
#include "tavik/midi/xtouch_mini_dev_window.h"

#include <algorithm>
#include <cstring>

#include "midi/midi_texts.h"
#include "tavik/core/assert.h"

namespace tavik {

namespace {
const char* OrEmpty(const char* text) { return text ? text : ""; }
}  // namespace

XTouchMiniDevWindow::XTouchMiniDevWindow(Scope&, XTouchMini& board)
    : ImGuiDeveloperWindow(midi_texts::kWindowName), m_board(&board) {}

XTouchMiniDevWindow::~XTouchMiniDevWindow() { tqAssertMsg(!m_lock.dbg_IsLocked(), "!m_lock.dbg_IsLocked()"); }

// The same text at every level: the menu path is one level deep.
const char* XTouchMiniDevWindow::GetCategory(int) const { return midi_texts::kWindowCategory; }

const char* XTouchMiniDevWindow::SelectTweakSystem(ArrayView<const char*> systems) {
    FutexLock lock(m_lock);
    return SelectTweakSystem_Locked(systems);
}

const char* XTouchMiniDevWindow::SelectGroup(ArrayView<const char*> groups) {
    FutexLock lock(m_lock);
    return SelectGroup_Locked(groups);
}

const char* XTouchMiniDevWindow::SelectTweakSystem_Locked(ArrayView<const char*> systems) {
    std::sort(systems.begin(), systems.end(),
              [](const char* a, const char* b) { return std::strcmp(OrEmpty(a), OrEmpty(b)) < 0; });
    m_tweakSystems.clear();
    for (const char* system : systems) m_tweakSystems.emplace_back(OrEmpty(system));
    return m_tweakSystem.c_str();
}

const char* XTouchMiniDevWindow::SelectGroup_Locked(ArrayView<const char*> groups) {
    m_groups.resize(groups.Size());
    bool listed = false;
    for (u32 i = 0; i < groups.Size(); ++i) {
        m_groups[i] = OrEmpty(groups[i]);
        listed = listed || m_groups[i] == m_group;
    }
    if (!listed) m_group = m_groups.empty() ? std::string() : m_groups.front();
    return m_group.c_str();
}

std::string XTouchMiniDevWindow::TweakSystem() {
    FutexLock lock(m_lock);
    return m_tweakSystem;
}

std::string XTouchMiniDevWindow::Group() {
    FutexLock lock(m_lock);
    return m_group;
}

void XTouchMiniDevWindow::Draw(const ImGuiLock& lock, float elapsed, gx::GpuDevice* device) {
    ImGuiDeveloperWindow::Draw(lock, elapsed, device);
}

void XTouchMiniDevWindow::DrawContents(XTouchMini&, u16) {}

}  // namespace tavik
