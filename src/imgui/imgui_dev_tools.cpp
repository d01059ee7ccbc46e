/*
 * Runs the developer tools for a frame: the header texts, the main menu bar and then the Draw of
 * each registered window. A single instance publishes itself in g_devGui, through which other code
 * reaches the renderer once Initialize has set it. Draw takes the ImGui lock first and the window
 * list's lock second, and holds both to the end, as the menu and the _Locked calls need. The
 * renderer's OpenWindows list links frames: it decides which undecided windows start open, and the
 * menu bar then rebuilds it from the windows' current state.
 */
#include "tavik/imgui/imgui_dev_tools.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>

#include "tavik/core/service_life.h"
#include "tavik/core/thread/futex.h"
#include "tavik/imgui/imgui_builtin_windows.h"
#include "tavik/imgui/imgui_developer_window.h"
#include "tavik/imgui/imgui_lock.h"
#include "tavik/imgui/imgui_renderer.h"
#include "tavik/imgui/imgui_widgets.h"

namespace tavik {

ImGuiDevToolsImpl* g_devGui = nullptr;

// Null while no tools exist and also between construction and Initialize, so callers have to test
// it.
ImGuiRenderer* DevToolsRenderer() { return g_devGui ? g_devGui->m_renderer : nullptr; }

// The downcast holds only if the object really is an ImGuiDevToolsImpl.
bool ImGuiDevTools::QuitRequested() const { return static_cast<const ImGuiDevToolsImpl*>(this)->m_quitRequested != 0; }

ImGuiDevToolsImpl::ImGuiDevToolsImpl(Scope& scope) {
    tqAssertMsg(g_devGui == nullptr, "g_devGui == 0");
    // Set before the built-in windows are made, so code that runs in their constructors already
    // finds the tools.
    g_devGui = this;
    // The scope destroys the built-in windows, the last made first.
    m_builtIn = scope.New<BuiltInWindows>();
    internal::ReportServiceLife("ImGuiDevTools", this, true);
}

ImGuiDevToolsImpl::~ImGuiDevToolsImpl() {
    internal::ReportServiceLife("ImGuiDevTools", this, false);
    tqAssertMsg(g_devGui == this, "g_devGui == this");
    // Cleared only if it still points here, so that the end of one instance does not hide another
    // that has replaced it.
    if (g_devGui == this) g_devGui = nullptr;
}

void ImGuiDevToolsImpl::Initialize(ImGuiRenderer& renderer) {
    tqAssertMsg(!m_renderer, "!renderer");
    m_renderer = &renderer;
}

// Draws the version centred at the top and the website, if there is one, at the right corner. The
// five style variables and two colours pushed here must match the counts popped at the end.
void ImGuiDevToolsImpl::DrawHeader() {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 2.0f);
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 0.5f));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 0.25f));
    const int flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize |
                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoNavInputs |
                      ImGuiWindowFlags_NoNavFocus;
    // The format must contain exactly one "%s", which takes the value.
    auto text = [](int slot, const char* format, const char* value) {
        ImFont* font = ImGuiFontSlot(slot);
        if (font) ImGui::PushFont(font);
        ImGui::Text(format, value);
        if (font) ImGui::PopFont();
    };
    // The pivot of 0.5 puts the window's middle at the given point: on a display 1920 wide it is
    // centred on x = 960. The website below uses a pivot of 1, which places its right edge on the
    // display's.
    ImGui::SetNextWindowPos(ImVec2(display.x / 2, 0), ImGuiCond_Always, ImVec2(0.5f, 0));
    if (ImGui::Begin("version", nullptr, flags)) text(ImGuiFont::Roboto16, "%s", m_versionText ? m_versionText : "");
    ImGui::End();
    if (m_website && *m_website) {
        ImGui::SetNextWindowPos(ImVec2(display.x, 0), ImGuiCond_Always, ImVec2(1, 0));
        if (ImGui::Begin("website", nullptr, flags)) text(ImGuiFont::Pirulen14, " %s ", m_website);
        ImGui::End();
    }
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(5);
}

void ImGuiDevToolsImpl::Draw(float elapsed, gx::GpuDevice& device) {
    ImGuiLock lock;
    if (!lock) return;
    ImGuiRenderer* renderer = lock.Renderer();
    // Screenshot mode drops the header only; the menu bar and the windows below do not ask for it.
    if (!ImGuiScreenshotModeActive()) DrawHeader();
    // Read before the windows are drawn, so a click on Quit in this frame arrives here in the
    // next.
    if (tqVerifyMsg(m_builtIn, "m_builtIn")) m_quitRequested = m_builtIn->quit.m_quit ? 1 : 0;

    FutexLock listLock(ImGuiDeveloperWindow::ListLock());
    const u32 count = ImGuiDeveloperWindow::Count_Locked();
    // Has to come before DrawMenuBar, which empties the list of remembered windows that
    // DefaultOpen_Locked consults. While that list is empty the answer is Undecided again, and the
    // window is asked anew next frame.
    if (m_renderer) {
        for (u32 i = 0; i < count; ++i) {
            ImGuiDeveloperWindow* w = ImGuiDeveloperWindow::At_Locked(i);
            if (w->GetOpenState() == ImGuiDeveloperWindow::Undecided)
                w->SetOpenState(ImGuiDeveloperWindow::DefaultOpen_Locked(w->GetName()));
        }
    }
    if (renderer->GetMode() != ImGuiRenderer::Minimal) {
        ImFont* font = ImGuiFontSlot(ImGuiFont::Pirulen14);
        if (font) ImGui::PushFont(font);
        DrawMenuBar();
        if (font) ImGui::PopFont();
    }
    // Windows may not register from here: the list's lock is held.
    for (u32 i = 0; i < ImGuiDeveloperWindow::Count_Locked(); ++i)
        ImGuiDeveloperWindow::At_Locked(i)->Draw(lock, elapsed, &device);
}

// Builds nested menus from the flat window list in one pass, keeping a menu open while
// neighbouring windows share it. With two windows under "Tools" and then one under "Hardware", the
// first opens Tools, the second reuses it, and the third closes it and opens Hardware. This needs
// the list in menu order, hence the sort first.
void ImGuiDevToolsImpl::DrawMenuBar() {
    constexpr int kLevels = ImGuiDeveloperWindow::MAX_LEVELS;
    if (!ImGui::BeginMainMenuBar()) return;
    const u32 count = ImGuiDeveloperWindow::Count_Locked();
    if (count != 0) {
        ImGuiDeveloperWindow::SortIfNeeded_Locked();
        m_needsSort = false;
        // The remembered list is rebuilt from nothing in this pass. A window toggled by a click
        // below is therefore recorded one frame later.
        if (m_renderer) m_renderer->OpenWindows().Clear();
        // The menu opened at each level, and whether it is open.
        const char* names[kLevels] = {};
        bool open[kLevels] = {};
        int level = 0;
        auto close = [&](int at) {
            // ImGui allows EndMenu only after a BeginMenu that returned true, so a collapsed menu
            // is just forgotten.
            if (names[at] && open[at]) ImGui::EndMenu();
            names[at] = nullptr;
            open[at] = false;
        };
        for (u32 i = 0; i < count; ++i) {
            ImGuiDeveloperWindow* w = ImGuiDeveloperWindow::At_Locked(i);
            if (w->IsOpen() && m_renderer) m_renderer->OpenWindows().Append(w->GetName());
            // Turns a depth into a level index: depth 1 is level 0.
            int newLevel = w->GetMenuDepth() - 1;
            if (!tqVerifyMsg(newLevel >= 0 && newLevel < kLevels, "newLevel < MAX_LEVELS"))
                newLevel = newLevel < 0 ? 0 : kLevels - 1;  // deeper windows share the last level's menu
            // Leave the menus this window is not in.
            while (level > newLevel ||
                   (level > 0 && names[level] && std::strcmp(names[level], w->GetCategory(level) ?: "") != 0)) {
                close(level);
                if (!tqVerifyMsg(level > 0, "level > 0")) break;
                --level;
            }
            // Enter its menus down to its own level.
            for (;;) {
                const char* category = w->GetCategory(level);
                if (!category) category = "";
                if (!names[level] || std::strcmp(names[level], category) != 0) {
                    close(level);
                    names[level] = category;
                    open[level] = ImGui::BeginMenu(category, true);
                }
                // A collapsed menu ends the descent early, and the window then gets no item, as
                // open[level] is false.
                if (!open[level] || level == newLevel) break;
                if (!tqVerifyMsg(level < newLevel, "level < newLevel")) break;
                ++level;
            }
            if (open[level] &&
                ImGui::MenuItem(w->GetName(), w->GetShortcut(), w->IsOpen(), w->IsEnabled()) && w->IsEnabled())
                w->SetOpen(!w->IsOpen());
        }
        // Innermost first, because ImGui menus must end in the reverse order of their beginning.
        for (int at = kLevels - 1; at >= 0; --at) close(at);
    }
    ImGui::EndMainMenuBar();
}

bool ImGuiScreenshotModeActive() { return g_hideHuds != 0; }
void SetImGuiScreenshotMode(bool on) { g_hideHuds = on ? 1 : 0; }

}  // namespace tavik
