#pragma once
// The scopes all ImGui drawing of the game goes through: ImGuiLock (the
// calling worker's renderer, locked), ImGuiWindow (one window with its font)
// and ImGuiStackCheck (the window stack is as it was).
#include "tavik/core/types.h"

namespace tavik {

class ImGuiDeveloperWindow;
class ImGuiRenderer;

enum class ImGuiLockMode : s32 {
    Default = 0,
    ShowsMinimalGui = 1,  // also asks whether the minimal GUI is open
    FullOnly = 2,         // none while the renderer shows the minimal GUI
};

// The renderer whose frame the calling worker has open, locked for the
// scope; none when the worker has no developer GUI frame.
class ImGuiLock {
public:
    // countUse: this use keeps the GUI's input flag set at the next frame.
    explicit ImGuiLock(ImGuiLockMode mode = ImGuiLockMode::Default, bool countUse = false);
    ~ImGuiLock();
    ImGuiLock(const ImGuiLock&) = delete;
    ImGuiLock& operator=(const ImGuiLock&) = delete;

    ImGuiRenderer* Renderer() const { return m_renderer; }
    explicit operator bool() const { return m_renderer != nullptr; }
    // The renderer shows the minimal GUI (false without a renderer).
    bool MinimalGui() const { return m_minimal; }

private:
    ImGuiRenderer* m_renderer = nullptr;
    bool m_minimal = false;
};

// Reports when the window stack's length at the end of the scope differs
// from the one recorded before a window was begun.
struct ImGuiStackCheck {
    ImGuiStackCheck() = default;
    ~ImGuiStackCheck();
    ImGuiStackCheck(const ImGuiStackCheck&) = delete;
    ImGuiStackCheck& operator=(const ImGuiStackCheck&) = delete;

    void PreOpen();

    s32 depth = -1;
};

// One ImGui window for the scope. Its contents are drawn only while visible.
// While the minimal GUI is shown nothing opens unless showInMinimalGui.
// Its end closes what the opening did: the pushed font, the begun window,
// then checks the window stack.
class ImGuiWindow {
public:
    // open may be null; it is cleared when the user closes the window. A
    // size with both components non-zero is the first-use size. Font slots
    // 1..5; 0 and others mean 1.
    ImGuiWindow(const ImGuiLock& lock, const char* name, bool* open, int flags = 0, int font = 1, float width = 0.0f,
                float height = 0.0f, bool showInMinimalGui = false);
    // A developer window: its name, flags, minimal-GUI answer and open flag.
    ImGuiWindow(const ImGuiLock& lock, ImGuiDeveloperWindow& window, int font = 1, float width = 0.0f,
                float height = 0.0f);

    ~ImGuiWindow();
    ImGuiWindow(const ImGuiWindow&) = delete;
    ImGuiWindow& operator=(const ImGuiWindow&) = delete;

    bool IsVisible() const { return visible; }

    bool visible = false;
    bool begun = false;
    bool wasOpen = false;
    bool open = false;

private:
    void Begin(const ImGuiLock& lock, const char* name, bool* openFlag, int flags, int font, float width,
               float height, bool showInMinimalGui);

    ImGuiStackCheck m_check;
};

}  // namespace tavik
