/*
 * Implements the window on top of an os::WindowSystem, either X11 or headless, and turns its
 * events into callbacks. OsWindow::New opens the window; after that PollEvents fetches events and
 * passes them through Dispatch to the handlers, which update key, button and mouse state before
 * calling back. Hiding the cursor also locks it: the mouse is captured and put back to the centre
 * after movement, so that motion becomes relative. In full screen, size changes go through display
 * modes, and losing focus gives the desktop mode back until the window is active again.
 */
#include "core/window/os_window_posix.h"

#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/thread/task_section.h"
#include "tavik/core/timer/timer.h"

namespace tavik {

// ---------------------------------------------------------------- OsWindow

OsWindow* OsWindow::New(Scope& scope, const TaskSection& thread, const OsWindowParams& params,
                        const OsWindowCallbacks& callbacks) {
    tqAssertMsg(thread.IsCurrent(), "thread.IsCurrent()");
    os::WindowSystem* system = nullptr;
    if (params.system == WindowSystemKind::X11 || (params.system == WindowSystemKind::Auto && os::HasDisplay()))
        system = os::CreateX11WindowSystem(scope);
    // Also reached when X11 was asked for but couldn't be created.
    if (!system) system = os::CreateHeadlessWindowSystem(scope);
    // Made after its window system, so the scope closes the window first.
    OsWindowPosix* window = scope.New<OsWindowPosix>(system);
    const bool ok = window->OpenWindow(params.width, params.height, params.mode, params.title, callbacks);
    tqAssert(ok);
    return window;
}

// New creates an OsWindowPosix, so the downcasts here and below hold for its windows.
bool OsWindow::PollEvents(u32 maxMessages, const Timer* timer) {
    return static_cast<OsWindowPosix*>(this)->PollEvents(maxMessages, timer);
}
void OsWindow::ShowMouseCursor(bool show) { static_cast<OsWindowPosix*>(this)->ShowMouseCursor(show); }
void OsWindow::SetWindowSize(int width, int height) { static_cast<OsWindowPosix*>(this)->SetWindowSize(width, height); }
void OsWindow::PlaceAsPopup(int x, int y, int width, int height) {
    auto* self = static_cast<OsWindowPosix*>(this);
    if (!tqVerifyMsg(self->IsWindowOpen(), "IsWindowOpen()")) return;
    self->System().PlaceAsPopup(x, y, width, height);
}
int OsWindow::GetWidth() const { return static_cast<const OsWindowPosix*>(this)->GetWidth(); }
int OsWindow::GetHeight() const { return static_cast<const OsWindowPosix*>(this)->GetHeight(); }
bool OsWindow::IsWindowOpen() const { return static_cast<const OsWindowPosix*>(this)->IsWindowOpen(); }
bool OsWindow::IsHeadless() const {
    return static_cast<const OsWindowPosix*>(this)->SystemKind() == WindowSystemKind::Headless;
}
bool OsWindow::PresentPixels(const u32* pixels, int width, int height, int stride) {
    return static_cast<OsWindowPosix*>(this)->PresentPixels(pixels, width, height, stride);
}
u32* OsWindow::FrameBuffer(int width, int height, int* stride) {
    auto* self = static_cast<OsWindowPosix*>(this);
    return self->IsWindowOpen() ? self->System().FrameBuffer(width, height, stride) : nullptr;
}
bool OsWindow::ShowFrameBuffer() {
    auto* self = static_cast<OsWindowPosix*>(this);
    return self->IsWindowOpen() && self->System().ShowFrameBuffer();
}
u32 OsWindow::GetScreenOutputs(ScreenOutput* outputs, u32 capacity) const {
    return const_cast<OsWindowPosix*>(static_cast<const OsWindowPosix*>(this))->System().ScreenOutputs(outputs,
                                                                                                      capacity);
}

// ---------------------------------------------------------------- OsWindowPosix

OsWindowPosix::~OsWindowPosix() {
    if (!m_opened) return;
    // Must come before CloseWindow, as ShowMouseCursor refuses to work on a closed window.
    ShowMouseCursor(true);
    CloseWindow();
}

void OsWindowPosix::ResetInput() {
    for (u8& k : m_keys) k = 0;
    for (u8& b : m_buttons) b = 0;
    m_lastCharacter = 0;
    m_mouseX = m_mouseY = m_previousX = m_previousY = 0;
    m_mouseMoved = false;
    m_wheel = 0;
}

bool OsWindowPosix::OpenWindow(int width, int height, WindowMode mode, const char* title,
                               const OsWindowCallbacks& callbacks) {
    if (!tqVerifyMsg(!m_opened, "!IsWindowOpen()")) return false;
    tqAssertMsg(mode == WindowMode::Window || mode == WindowMode::FullScreen,
                "mode == WindowMode::Window || mode == WindowMode::FullScreen");
    ResetInput();
    m_active = true;
    m_iconified = false;
    m_locked = false;
    m_cursorVisible = true;
    m_lockSaved = false;
    m_keyRepeat = true;
    m_stickyKeys = false;
    m_stickyButtons = false;
    m_callbacks = callbacks;

    // A zero in either dimension asks for the screen's size instead and drops the border, even in
    // window mode.
    const bool screenSized = width == 0 || height == 0;
    if (screenSized) m_system->ScreenSize(&width, &height);
    if (!tqVerifyMsg(width > 0 && height > 0, "width > 0 && height > 0")) return false;
    m_fullscreen = mode == WindowMode::FullScreen;
    m_desiredRefreshRate = 60;

    os::WindowOpenParams open = {};
    open.width = width;
    open.height = height;
    open.borderless = m_fullscreen || screenSized;
    open.topmost = m_fullscreen;
    open.title = title;
    if (!m_system->Open(open)) {
        CloseWindow();
        return false;
    }
    // Set before the cursor call below: ShowMouseCursor checks that the window is open and centres
    // the cursor with m_width and m_height.
    m_opened = true;
    m_width = width;
    m_height = height;
    m_refreshRate = ReadRefreshRate();
    if (m_fullscreen) {
        ShowMouseCursor(false);
        // The client size already matches: pick and set the mode regardless.
        ApplySize(width, height);
    }
    return true;
}

void OsWindowPosix::CloseWindow() {
    m_system->Close();
    if (m_fullscreen) m_system->RestoreDesktopMode();
    m_opened = false;
}

int OsWindowPosix::ReadRefreshRate() {
    const int rate = m_system->CurrentDisplayMode().refreshRate;
    return rate > 1 ? rate : 0;
}

void OsWindowPosix::SetWindowSize(int width, int height) {
    if (!tqVerifyMsg(IsWindowOpen(), "IsWindowOpen()")) return;
    // A minimised window ignores the request, and an unchanged size costs no mode switch.
    if (m_iconified || (width == m_width && height == m_height)) return;
    ApplySize(width, height);
}

void OsWindowPosix::ApplySize(int width, int height) {
    // A window just resizes; full screen goes on to look for the nearest mode and adopts its size.
    if (!m_fullscreen) {
        m_system->Resize(width, height);
        return;
    }
    DisplayMode modes[kMaxDisplayModes];
    u32 count = m_system->DisplayModeCount();
    if (count > kMaxDisplayModes) count = kMaxDisplayModes;
    for (u32 i = 0; i < count; ++i) modes[i] = m_system->GetDisplayMode(i);
    const int depth = m_system->CurrentDisplayMode().bitsPerPixel;
    const int index = PickDisplayMode(modes, count, width, height, depth, m_desiredRefreshRate);
    if (index >= 0) {
        width = modes[index].width;
        height = modes[index].height;
    }
    bool resized = false;
    // A wider window grows before the mode switch, a narrower one shrinks after it: 1280 to 1920
    // resizes first, 1920 to 1280 sets the mode first.
    if (width > m_width) {
        m_system->Resize(width, height);
        resized = true;
    }
    if (index >= 0 && index != m_modeInUse) {
        if (m_system->SetDisplayMode(modes[index])) {
            m_modeInUse = index;
            m_mode = modes[index];
        } else {
            // Matches no index, so the next call tries a mode again, and OnActivate, which wants a
            // value of 0 or more, won't bring m_mode back.
            m_modeInUse = -2;
            const DisplayMode current = m_system->CurrentDisplayMode();
            width = current.width;
            height = current.height;
        }
    }
    if (!resized) m_system->Resize(width, height);
    m_refreshRate = ReadRefreshRate();
}

void OsWindowPosix::ShowMouseCursor(bool show) {
    if (!tqVerifyMsg(IsWindowOpen(), "IsWindowOpen()")) return;
    if (show) {
        m_system->CaptureMouse(false);
        m_system->ShowCursor(true);
        m_cursorVisible = true;
        m_locked = false;
    } else {
        m_system->ShowCursor(false);
        m_cursorVisible = false;
        m_system->CaptureMouse(true);
        // PollEvents takes the centre as the previous position of a locked cursor, so it has to
        // start there.
        m_system->SetCursorPosition(m_width / 2, m_height / 2);
        m_locked = true;
    }
}

bool OsWindowPosix::PollEvents(u32 maxMessages, const Timer* timer) {
    // True asks the caller to quit, and a closed window gives the same answer.
    if (!m_opened) return true;
    m_mouseMoved = false;
    if (m_locked && m_active) {
        // A locked cursor was put back to the centre, so motion counts from there: in a window 800
        // wide, an event at x 410 moves m_mouseX by 10.
        m_previousX = m_width / 2;
        m_previousY = m_height / 2;
    } else {
        m_previousX = m_mouseX;
        m_previousY = m_mouseY;
    }
    const double start = timer ? timer->Seconds() : 0.0;

    bool quit = false;
    u32 handled = 0;
    os::WindowEvent event;
    while (m_system->NextEvent(&event)) {
        if (event.type == os::WindowEvent::Type::Close)
            quit = true;
        else
            Dispatch(event);
        ++handled;
        // Limits are tested after an event, so a call handles at least one if there is any; a
        // maxMessages of 0 or a null timer lifts the limit in question. Unread events wait for the
        // next call.
        if (maxMessages != 0 && handled >= maxMessages) break;
        if (timer && timer->Seconds() - start >= kPollBudgetSeconds) break;
    }

    // A Shift released while the other one was held may never report it.
    for (int shift : {int(Key::LeftShift), int(Key::RightShift)})
        if (m_keys[shift] == 1 && !m_system->IsKeyPhysicallyDown(shift)) ReleaseKey(shift);

    // Recentred so the cursor can't run into an edge and stop. An event at the centre equals the
    // previous position set by the next poll, and OnMouseMove drops it.
    if (m_mouseMoved && m_locked && m_active) m_system->SetCursorPosition(m_width / 2, m_height / 2);
    if (m_active) {
        if (m_locked && m_cursorVisible) {
            m_system->ShowCursor(false);
            m_cursorVisible = false;
        } else if (!m_locked && !m_cursorVisible) {
            m_system->ShowCursor(true);
            m_cursorVisible = true;
        }
    }
    return quit;
}

void OsWindowPosix::Dispatch(const os::WindowEvent& event) {
    using Type = os::WindowEvent::Type;
    switch (event.type) {
        case Type::Size:
            m_width = event.a;
            m_height = event.b;
            if (m_callbacks.size) m_callbacks.size(m_callbacks.user, m_width, m_height, event.kind);
            break;
        case Type::Activate:
            OnActivate(event.a != 0, event.b != 0);
            break;
        // PollEvents has already turned this into its result.
        case Type::Close:
            break;
        case Type::KeyDown:
            OnKeyDown(event);
            break;
        case Type::KeyUp:
            OnKeyUp(event);
            break;
        case Type::MouseMove:
            OnMouseMove(event.a, event.b);
            break;
        case Type::ButtonDown:
            OnButton(event.a, true);
            break;
        case Type::ButtonUp:
            OnButton(event.a, false);
            break;
        case Type::Wheel:
            // The callback gets the running total, which BufferedInputLayer::Wheel expects: from
            // 0, events of 120 and then 240 report 1 and 3.
            m_wheel += event.a / 120;
            if (m_callbacks.wheel) m_callbacks.wheel(m_callbacks.user, m_wheel);
            break;
    }
}

void OsWindowPosix::OnActivate(bool active, bool minimised) {
    m_active = active;
    if ((!active || minimised) && !m_iconified) {
        if (m_fullscreen) {
            if (!minimised) {
                m_system->Minimise();
                // Full screen minimises itself on losing focus; the parameter is updated so that
                // m_iconified records it below.
                minimised = true;
            }
            m_system->RestoreDesktopMode();
        }
        // Saved once per absence: if a window loses focus and is minimised later, this branch runs
        // twice, and the second time m_locked is already false because the cursor was freed.
        if (!m_lockSaved) {
            m_savedLock = m_locked;
            m_lockSaved = true;
            ShowMouseCursor(true);
        }
    } else if (active || !minimised) {
        if (m_fullscreen && m_iconified) {
            // The mode is set first, then the window returns; a negative m_modeInUse means there
            // is no mode to bring back.
            if (m_modeInUse >= 0) m_system->SetDisplayMode(m_mode);
            if (minimised) {
                m_system->Restore();
                minimised = false;
            }
        }
        // Locks again only if the cursor was locked when focus went.
        if (m_lockSaved && m_savedLock) ShowMouseCursor(false);
        m_lockSaved = false;
    }
    m_iconified = minimised;
}

void OsWindowPosix::OnKeyDown(const os::WindowEvent& event) {
    const int key = event.a;
    if (key >= 0 && key <= Key::Last) {
        // 1 is held; 0 and 2 both count as up, so a sticky key can be pressed anew.
        const bool wasDown = m_keys[key] == 1;
        m_keys[key] = 1;
        if ((m_keyRepeat || !wasDown) && m_callbacks.key) m_callbacks.key(m_callbacks.user, key, InputAction::Press);
    }
    if (!m_callbacks.character) return;
    for (u32 i = 0; i < event.characterCount && i < os::WindowEvent::kMaxCharacters; ++i) {
        const int c = event.characters[i];
        if (!IsTypedCharacter(c)) continue;
        // With repeat off, a character equal to the last is held back until OnKeyUp clears
        // m_lastCharacter, so holding a key down reports its character once.
        if (m_keyRepeat || c != m_lastCharacter) m_callbacks.character(m_callbacks.user, c, InputAction::Press);
        m_lastCharacter = c;
    }
}

void OsWindowPosix::OnKeyUp(const os::WindowEvent& event) {
    // A key not marked as held sends no release, so a Shift that PollEvents already let go isn't
    // reported twice.
    const int key = event.a;
    // Every window system here names the Shift that went up, so only that
    // one is released.
    if (key >= 0 && key <= Key::Last && m_keys[key] == 1) ReleaseKey(key);
    if (!m_callbacks.character) return;
    for (u32 i = 0; i < event.characterCount && i < os::WindowEvent::kMaxCharacters; ++i) {
        const int c = event.characters[i];
        if (IsTypedCharacter(c)) m_callbacks.character(m_callbacks.user, c, InputAction::Release);
    }
    m_lastCharacter = 0;
}

void OsWindowPosix::ReleaseKey(int key) {
    // 2 records a release with sticky keys on; it isn't 1, so the key no longer counts as held.
    m_keys[key] = m_stickyKeys ? 2 : 0;
    if (m_callbacks.key) m_callbacks.key(m_callbacks.user, key, InputAction::Release);
}

void OsWindowPosix::OnMouseMove(int x, int y) {
    if (x == m_previousX && y == m_previousY) return;
    if (m_locked) {
        // A virtual position, free to leave the window: from a centre of 400, events at 410 and
        // 405 add 10 and -5.
        m_mouseX += x - m_previousX;
        m_mouseY += y - m_previousY;
    } else {
        m_mouseX = x;
        m_mouseY = y;
    }
    m_previousX = x;
    m_previousY = y;
    m_mouseMoved = true;
    if (m_callbacks.mousePos) m_callbacks.mousePos(m_callbacks.user, m_mouseX, m_mouseY, m_locked);
}

void OsWindowPosix::OnButton(int button, bool press) {
    // Buttons outside the table are dropped before the capture changes.
    if (button < 0 || button >= kMouseButtons) return;
    // A locked cursor keeps its capture when a button goes up.
    if (press || !m_locked) m_system->CaptureMouse(press);
    // The same 0, 1 and 2 as for keys, with a sticky flag of its own.
    m_buttons[button] = press ? 1 : (m_stickyButtons ? 2 : 0);
    if (m_callbacks.mouseButton)
        m_callbacks.mouseButton(m_callbacks.user, button, press ? InputAction::Press : InputAction::Release);
}

}  // namespace tavik
