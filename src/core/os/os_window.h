#pragma once
// Window systems under OsWindowPosix: each turns its own events into
// WindowEvents in the engine's key codes and carries out the window's
// requests. The rules of input (key states, repeats, locking, activation)
// live above, in one procedure shared by all of them.
#include "tavik/core/os_window.h"
#include "tavik/core/thread/futex.h"

#include <vector>

namespace tavik {
class Scope;
}

namespace tavik::os {

struct WindowEvent {
    enum class Type : u8 { Size, Activate, Close, KeyDown, KeyUp, MouseMove, ButtonDown, ButtonUp, Wheel };
    static constexpr u32 kMaxCharacters = 4;

    Type type = Type::Close;
    // Size: width, height. Activate: active, minimised. KeyDown, KeyUp: key
    // code (-1 none), 0. MouseMove: client x, y. ButtonDown, ButtonUp: button.
    // Wheel: motion, 120 a notch.
    s32 a = 0;
    s32 b = 0;
    s32 kind = 0;                         // Size: WindowSizeKind
    u16 characters[kMaxCharacters] = {};  // KeyDown, KeyUp: what the key types
    u32 characterCount = 0;

    static WindowEvent Size(int width, int height, int kind = WindowSizeKind::Restored) {
        return Make(Type::Size, width, height, kind);
    }
    static WindowEvent Activate(bool active, bool minimised) { return Make(Type::Activate, active, minimised); }
    static WindowEvent Close() { return Make(Type::Close, 0, 0); }
    static WindowEvent KeyDown(int key, const char16_t* typed = u"") { return MakeKey(Type::KeyDown, key, typed); }
    static WindowEvent KeyUp(int key, const char16_t* typed = u"") { return MakeKey(Type::KeyUp, key, typed); }
    static WindowEvent MouseMove(int x, int y) { return Make(Type::MouseMove, x, y); }
    static WindowEvent ButtonDown(int button) { return Make(Type::ButtonDown, button, 0); }
    static WindowEvent ButtonUp(int button) { return Make(Type::ButtonUp, button, 0); }
    static WindowEvent Wheel(int motion) { return Make(Type::Wheel, motion, 0); }

private:
    static WindowEvent Make(Type type, int a, int b, int kind = 0) {
        WindowEvent e;
        e.type = type;
        e.a = a;
        e.b = b;
        e.kind = kind;
        return e;
    }
    static WindowEvent MakeKey(Type type, int key, const char16_t* typed) {
        WindowEvent e = Make(type, key, 0);
        while (typed && typed[e.characterCount] && e.characterCount < kMaxCharacters) {
            e.characters[e.characterCount] = static_cast<u16>(typed[e.characterCount]);
            ++e.characterCount;
        }
        return e;
    }
};

struct WindowOpenParams {
    int x, y;
    int width, height;  // the client area
    bool borderless;
    bool topmost;
    const char* title;
};

class WindowSystem {
public:
    virtual ~WindowSystem() = default;
    virtual WindowSystemKind Kind() const = 0;

    virtual bool Open(const WindowOpenParams& params) = 0;
    virtual void Close() = 0;
    // The next waiting event; false when none is waiting. Never blocks.
    virtual bool NextEvent(WindowEvent* event) = 0;

    virtual void ScreenSize(int* width, int* height) = 0;
    // The screen's outputs; 0 where there is no screen to describe.
    virtual u32 ScreenOutputs(ScreenOutput* outputs, u32 capacity) = 0;
    virtual u32 DisplayModeCount() = 0;
    virtual DisplayMode GetDisplayMode(u32 index) = 0;
    virtual DisplayMode CurrentDisplayMode() = 0;
    virtual bool SetDisplayMode(const DisplayMode& mode) = 0;
    virtual void RestoreDesktopMode() = 0;

    virtual void Resize(int width, int height) = 0;
    // A borderless topmost window at (x, y) of the desktop, focused.
    virtual void PlaceAsPopup(int x, int y, int width, int height) = 0;
    virtual void Minimise() = 0;
    virtual void Restore() = 0;
    virtual void ShowCursor(bool show) = 0;
    virtual void CaptureMouse(bool capture) = 0;
    virtual void SetCursorPosition(int x, int y) = 0;
    // Whether a (modifier) key is held right now; true when it cannot tell.
    virtual bool IsKeyPhysicallyDown(int key) = 0;
    // Shows width x height pixels (0x00RRGGBB, rows of stride pixels) at the
    // client area's top left; false when the window cannot show them.
    virtual bool Present(const u32* pixels, int width, int height, int stride) = 0;
    // Where the next frame's width x height pixels go (0xXXRRGGBB: the top
    // byte is no colour; rows of *stride pixels), for ShowFrameBuffer to show
    // without another copy; null when the window cannot show them. The
    // buffer stays the window's; it is valid until the next call.
    virtual u32* FrameBuffer(int width, int height, int* stride) = 0;
    virtual bool ShowFrameBuffer() = 0;
};

// True when DISPLAY names an X display.
bool HasDisplay();
// Null when the display cannot be opened.
WindowSystem* CreateX11WindowSystem(Scope& scope);
WindowSystem* CreateHeadlessWindowSystem(Scope& scope);

// While any window is open, on every window system, SIGINT and SIGTERM are
// the window's close request, so Ctrl-C or `timeout` end a run in order; a
// second signal before the first was taken, or a first one while the frame
// has stopped polling, ends the process after flushing the log (the stuck
// hook of tavik/core/os_window.h asks scripts to stop first). Window thread
// only: the first open window installs the handlers, the last close
// restores the ones before.
void InstallCloseSignals();
void RemoveCloseSignals();
// True once for each close request that arrived.
bool TakeCloseRequest();

// The engine key code of an X11 key symbol (as the unshifted key reports
// it), or Key::Unknown.
int KeyFromKeySym(u64 keysym);

// The headless window system's screen: the events waiting for the window,
// the display modes, the keys held, and what the window did to the screen.
// Any thread may inject; the window reads on its own thread.
class HeadlessScreen {
public:
    static constexpr u32 kMaxEvents = 1024;
    static constexpr u32 kMaxModes = 64;

    struct WindowState {
        bool open;
        bool minimised;
        bool cursorVisible;
        bool captured;
        bool borderless;
        bool topmost;
        int width, height;
        int cursorX, cursorY;
        int x, y;  // on the desktop
    };

    HeadlessScreen();
    HeadlessScreen(const HeadlessScreen&) = delete;
    HeadlessScreen& operator=(const HeadlessScreen&) = delete;

    // Empty queue, no keys held, the default display modes, no window.
    void Reset();
    // Key events also set whether the key is held. False when the queue is full.
    bool Push(const WindowEvent& event);
    bool Pop(WindowEvent* event);
    u32 Pending();
    // What a closed window had not read goes with it: the queue empties and
    // no key stays held, so the next window starts as a new one does.
    void DropEvents();

    // modes[current] becomes the desktop mode.
    void SetDisplayModes(const DisplayMode* modes, u32 count, u32 current);
    u32 ModeCount();
    DisplayMode Mode(u32 index);
    DisplayMode CurrentMode();
    // False for a mode not offered, or for any while changes fail.
    bool SetMode(const DisplayMode& mode);
    void RestoreDesktopMode();
    void SetModeChangesFail(bool fail);

    void SetKeyDown(int key, bool down);
    bool IsKeyDown(int key);

    WindowState Window();
    void SetWindow(const WindowState& state);

    // The last frame a window presented, as tightly packed rows; false
    // before any. Presents counts every frame since the reset.
    void StoreFrame(const u32* pixels, int width, int height, int stride);
    bool LastFrame(std::vector<u32>* pixels, int* width, int* height);
    u32 Presents();

private:
    Futex m_lock;
    WindowEvent m_events[kMaxEvents];
    u32 m_head = 0;
    u32 m_count = 0;
    DisplayMode m_modes[kMaxModes];
    u32 m_modeCount = 0;
    u32 m_desktopMode = 0;
    u32 m_currentMode = 0;
    bool m_modeChangesFail = false;
    bool m_keys[Key::Last + 1];
    WindowState m_window;
    // Grown when a larger frame arrives, so equal frames reuse it.
    std::vector<u32> m_frame;
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    u32 m_presents = 0;
};

HeadlessScreen& GetHeadlessScreen();

}  // namespace tavik::os
