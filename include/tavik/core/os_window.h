#pragma once
// The game's one window. It is opened, pumped and closed on the window
// thread. PollEvents turns the window system's events into the callbacks,
// within a message count and a 1 ms budget, and never blocks.
//
// Window systems: X11 when DISPLAY names a reachable display, else headless
// (a virtual screen whose events and display modes tests and tools inject;
// there SIGINT and SIGTERM arrive as the window's close request).
#include "tavik/core/keys.h"
#include "tavik/core/types.h"

namespace tavik {

class Scope;
class Timer;

enum class WindowMode : u32 { Window = 0x10001, FullScreen = 0x10002 };
enum class WindowSystemKind : u32 { Auto, Headless, X11 };

struct OsWindowParams {
    int width = 0;  // 0 and 0: the screen's size, borderless
    int height = 0;
    WindowMode mode = WindowMode::Window;
    const char* title = "";
    WindowSystemKind system = WindowSystemKind::Auto;
};

// Size kinds of the size callback.
namespace WindowSizeKind {
enum : int { Restored = 0, Minimised = 1, Maximised = 2 };
}

// Action 1 is press, 0 release. Missing callbacks are skipped.
struct OsWindowCallbacks {
    void* user = nullptr;
    void (*size)(void* user, int width, int height, int kind) = nullptr;
    void (*mouseButton)(void* user, int button, int action) = nullptr;
    void (*mousePos)(void* user, int x, int y, bool locked) = nullptr;
    void (*wheel)(void* user, int position) = nullptr;
    bool (*cursorWanted)(void* user) = nullptr;
    void (*key)(void* user, int key, int action) = nullptr;
    void (*character)(void* user, int character, int action) = nullptr;
};

struct TaskSection;

// One output of the screen the window opens on, where it lies on the desktop.
struct ScreenOutput {
    char name[32];
    int x, y, width, height;
    bool primary;
};

class OsWindow {
public:
    // Opens the window in scope on the window thread, the only thread that may
    // poll it; it closes when the scope ends. A window that could not open is
    // reported ("ok") and polls as closed.
    static OsWindow* New(Scope& scope, const TaskSection& thread, const OsWindowParams& params,
                         const OsWindowCallbacks& callbacks);

    // Handles waiting events until maxMessages (0: no limit) or, with a
    // timer, 1 ms; true when the application is to quit.
    bool PollEvents(u32 maxMessages, const Timer* timer);
    // Hiding locks the cursor: captured, kept at the client centre, and the
    // mouse position becomes accumulated motion.
    void ShowMouseCursor(bool show);
    void SetWindowSize(int width, int height);
    // Moves the window onto a display: borderless, topmost, focused, at
    // (x, y) of the desktop.
    void PlaceAsPopup(int x, int y, int width, int height);
    int GetWidth() const;
    int GetHeight() const;
    bool IsWindowOpen() const;
    // True on the headless window system: no display shows the window.
    bool IsHeadless() const;
    // Shows width x height pixels (0x00RRGGBB, rows of stride pixels) in the
    // client area; false when the window cannot.
    bool PresentPixels(const u32* pixels, int width, int height, int stride);
    // Where the next frame's width x height pixels go (0xXXRRGGBB: the top
    // byte is no colour; rows of *stride pixels), shown by ShowFrameBuffer
    // without another copy (a buffer the display shares where it can);
    // null when the window cannot show them. Valid until the next call.
    u32* FrameBuffer(int width, int height, int* stride);
    bool ShowFrameBuffer();
    // The outputs of the window's screen (its monitors, or the whole screen
    // as one); 0 on a window system without a screen (headless).
    u32 GetScreenOutputs(ScreenOutput* outputs, u32 capacity) const;

protected:
    OsWindow() = default;
    ~OsWindow() = default;
};

struct DisplayMode {
    int width;
    int height;
    int bitsPerPixel;
    int refreshRate;  // 0 when unknown
};

// The index of the mode with the smallest score, (|bits per pixel - current|
// << 25) | (squared distance in size); among equal scores, with a desired
// refresh rate, the one closest to it. -1 without modes.
int PickDisplayMode(const DisplayMode* modes, u32 count, int width, int height, int currentBitsPerPixel,
                    int desiredRefreshRate);

// Asked, on a thread of its own, when a close request (Ctrl-C) has waited a
// second, and four of the frame's last intervals, without the frame taking
// it: the frame is stuck, most likely in a script, and whatever runs is
// asked to stop. Past a few seconds more, or at a second Ctrl-C, the log is
// flushed and the process ends with kInterruptExitCode. The hook may run at
// any time on that thread.
using StuckInterruptHook = void (*)();
void SetStuckInterruptHook(StuckInterruptHook hook);
// How many times the frame has looked for a close request: a stop asked of
// a script that has not run since the frame looked again is out of date.
u64 CloseRequestPolls();
inline constexpr int kInterruptExitCode = 130;  // 128 + SIGINT, as a shell reports Ctrl-C

}  // namespace tavik
