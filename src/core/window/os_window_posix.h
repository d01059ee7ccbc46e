/*
 * Holds the state of one window and leaves the platform work to an os::WindowSystem handed in at
 * construction. The size, activity, lock and refresh getters answer from fields kept here, so they
 * cost no call to the system. PresentPixels, SystemKind and System go through the system pointer
 * instead. Key, button, mouse and display mode state is shared by the private handlers, so it
 * belongs to the window object and not to the system.
 */
#pragma once
// The window's procedure over any window system: key and button states,
// repeats, characters, the locked cursor, activation and display modes.
#include "core/os/os_window.h"
#include "tavik/core/os_window.h"

namespace tavik {

class OsWindowPosix : public OsWindow {
public:
    // About one millisecond; the digits are 0.001 rounded to float and then widened to double.
    static constexpr double kPollBudgetSeconds = 0.0010000000474974513;
    static constexpr u32 kMaxDisplayModes = 128;
    static constexpr int kMouseButtons = 5;

    // The bare pointer is kept and later used without a null check, so it must not be null and
    // must stay alive while the window uses it.
    explicit OsWindowPosix(os::WindowSystem* system) : m_system(system) {}
    ~OsWindowPosix();
    OsWindowPosix(const OsWindowPosix&) = delete;
    OsWindowPosix& operator=(const OsWindowPosix&) = delete;

    bool OpenWindow(int width, int height, WindowMode mode, const char* title, const OsWindowCallbacks& callbacks);
    void CloseWindow();
    bool PollEvents(u32 maxMessages, const Timer* timer);
    void ShowMouseCursor(bool show);
    void SetWindowSize(int width, int height);
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    bool IsWindowOpen() const { return m_opened; }
    // A closed window returns false before the system is touched; otherwise the result is the
    // system's own.
    bool PresentPixels(const u32* pixels, int width, int height, int stride) {
        return m_opened && m_system->Present(pixels, width, height, stride);
    }

    WindowSystemKind SystemKind() const { return m_system->Kind(); }
    os::WindowSystem& System() { return *m_system; }
    bool IsActive() const { return m_active; }
    bool IsIconified() const { return m_iconified; }
    bool IsLocked() const { return m_locked; }
    int RefreshRate() const { return m_refreshRate; }
    // The index of the display mode in use; -1 none chosen, -2 setting it failed.
    int DisplayModeInUse() const { return m_modeInUse; }

private:
    void ResetInput();
    void Dispatch(const os::WindowEvent& event);
    void OnActivate(bool active, bool minimised);
    void OnKeyDown(const os::WindowEvent& event);
    void OnKeyUp(const os::WindowEvent& event);
    void OnMouseMove(int x, int y);
    void OnButton(int button, bool press);
    void ReleaseKey(int key);
    void ApplySize(int width, int height);
    int ReadRefreshRate();

    os::WindowSystem* m_system;
    OsWindowCallbacks m_callbacks;

    bool m_opened = false;
    bool m_active = false;
    bool m_iconified = false;
    bool m_fullscreen = false;
    int m_desiredRefreshRate = 60;
    int m_refreshRate = 0;
    // Starts at -1, so DisplayModeInUse reports none chosen until a mode is picked.
    int m_modeInUse = -1;
    DisplayMode m_mode = {};
    int m_width = 0;
    int m_height = 0;

    // 0 released, 1 pressed, 2 released but not yet seen (sticky modes).
    u8 m_keys[Key::Last + 1] = {};
    int m_lastCharacter = 0;
    bool m_keyRepeat = false;
    bool m_stickyKeys = false;

    int m_mouseX = 0;
    int m_mouseY = 0;
    int m_previousX = 0;
    int m_previousY = 0;
    bool m_mouseMoved = false;
    u8 m_buttons[kMouseButtons] = {};
    bool m_stickyButtons = false;
    int m_wheel = 0;
    bool m_locked = false;
    bool m_cursorVisible = true;
    bool m_lockSaved = false;
    bool m_savedLock = false;
};

}  // namespace tavik
