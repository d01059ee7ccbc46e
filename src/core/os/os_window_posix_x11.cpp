// The X11 window system. The screen's outputs and display modes are RandR's
// where the server has it; without it the one output and mode offered are
// the screen's own, and full screen is a borderless window over it. Frames
// go through a shared-memory image (MIT-SHM) where the server offers one,
// else through the connection (XPutImage).
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <iterator>

#include "core/os/os_window.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/log.h"
#include "tavik/core/thread/atomic.h"

// After the engine's headers: Xlib defines short macro names.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

namespace tavik::os {

// Xlib's events, errors and requests are mapped onto the engine's window interface over one
// display connection. CreateX11WindowSystem opens it and sets the process-wide error handlers, the
// constructor probes the extensions and reads the modes, and Open makes the window. NextEvent
// pulls events through Translate, while the render thread draws with Present or with FrameBuffer
// followed by ShowFrameBuffer. The two sides meet in the atomic flags m_lost and m_destroyed,
// which Live checks before requests on the window. A lost connection surfaces as one Close event,
// and its display is then kept instead of closed.
int KeyFromKeySym(u64 keysym) {
    // Letters are reported as capitals, so a key has one code whatever the case: 'q' (0x71) gives
    // 'Q' (0x51).
    if (keysym >= 'a' && keysym <= 'z') return static_cast<int>(keysym - 'a' + 'A');
    if (keysym >= 0x20 && keysym <= 0x7E) return static_cast<int>(keysym);
    if (keysym >= 0xA0 && keysym <= 0xFF) {
        // Latin-1 lower case (but the division sign) has its capital 0x20 below.
        if (keysym >= 0xE0 && keysym <= 0xFE && keysym != 0xF7) return static_cast<int>(keysym - 0x20);
        // What is left stays as it is, including 0xDF and 0xFF, whose capitals are not in Latin-1.
        return static_cast<int>(keysym);
    }
    // Relies on the engine's function keys being numbered in a row, as the keysyms are: XK_F5
    // gives Key::F1 + 4. The digits of the keypad below work the same way.
    if (keysym >= XK_F1 && keysym <= XK_F24) return static_cast<int>(Key::F1 + (keysym - XK_F1));
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return static_cast<int>(Key::Numpad0 + (keysym - XK_KP_0));
    switch (keysym) {
        case XK_Escape:
            return Key::Escape;
        case XK_Up:
            return Key::Up;
        case XK_Down:
            return Key::Down;
        case XK_Left:
            return Key::Left;
        case XK_Right:
            return Key::Right;
        case XK_Shift_L:
            return Key::LeftShift;
        case XK_Shift_R:
            return Key::RightShift;
        case XK_Control_L:
            return Key::LeftControl;
        case XK_Control_R:
            return Key::RightControl;
        case XK_Alt_L:
            return Key::LeftAlt;
        case XK_Alt_R:
        // The symbol many layouts give the AltGr key.
        case XK_ISO_Level3_Shift:
            return Key::RightAlt;
        case XK_Tab:
        // Shift+Tab has a keysym of its own in X, so both must lead to the same key.
        case XK_ISO_Left_Tab:
            return Key::Tab;
        case XK_Return:
            return Key::Enter;
        case XK_BackSpace:
            return Key::Backspace;
        case XK_Insert:
            return Key::Insert;
        case XK_Delete:
            return Key::Delete;
        // Prior and Next are X's names for Page Up and Page Down.
        case XK_Prior:
            return Key::PageUp;
        case XK_Next:
            return Key::PageDown;
        case XK_Home:
            return Key::Home;
        case XK_End:
            return Key::End;
        // The keypad's own keys, whatever Num Lock says.
        case XK_KP_Insert:
            return Key::Numpad0;
        case XK_KP_End:
            return Key::Numpad0 + 1;
        case XK_KP_Down:
            return Key::Numpad0 + 2;
        case XK_KP_Next:
            return Key::Numpad0 + 3;
        case XK_KP_Left:
            return Key::Numpad0 + 4;
        case XK_KP_Begin:
            return Key::Numpad0 + 5;
        case XK_KP_Right:
            return Key::Numpad0 + 6;
        case XK_KP_Home:
            return Key::Numpad0 + 7;
        case XK_KP_Up:
            return Key::Numpad0 + 8;
        case XK_KP_Prior:
            return Key::Numpad0 + 9;
        case XK_KP_Divide:
            return Key::NumpadDivide;
        case XK_KP_Multiply:
            return Key::NumpadMultiply;
        case XK_KP_Subtract:
            return Key::NumpadSubtract;
        case XK_KP_Add:
            return Key::NumpadAdd;
        case XK_KP_Decimal:
        case XK_KP_Delete:
            return Key::NumpadDecimal;
        case XK_KP_Enter:
            return Key::NumpadEnter;
    }
    return Key::Unknown;
}

// Looks at the variable alone, without trying to connect: a true answer can still be followed by a
// failed XOpenDisplay. An empty value counts as unset.
bool HasDisplay() {
    const char* display = getenv("DISPLAY");
    return display && display[0];
}

namespace {

// Set by the error handler when a shared-memory attach was refused (a server
// on another machine): frames then go through the connection.
Atomic s_shmRefused;
// It is -1 outside an attach, so that OnXError takes an error as a refusal just while MakeShm
// waits for the answer.
int s_shmRequest = -1;  // the extension's major opcode while attaching

int OnXError(::Display* display, XErrorEvent* error) {
    // A refused attach is an expected answer with its own fallback, so it sets the flag and is not
    // logged as an error.
    if (s_shmRequest >= 0 && error->request_code == s_shmRequest) {
        s_shmRefused = 1;
        return 0;
    }
    char text[256];
    XGetErrorText(display, error->error_code, text, sizeof(text));
    tqLogError("Window", "X11 error %d (%s), request %d", error->error_code, text, error->request_code);
    // Xlib ignores the value; returning at all is what keeps the program running, where the
    // default handler would end it.
    return 0;
}

// A lost connection (the server gone, the client killed): Xlib calls this,
// then the display's exit handler, on whichever thread saw it.
int OnXIOError(::Display*) {
    tqLogError("Window", "Lost the connection to the X display");
    return 0;
}

// What a lost connection leaves: no Xlib call may free it, and it stays
// reachable so that the leak check passes it by.
struct LostConnection {
    ::Display* display;
    GC gc;
};
LostConnection s_lost[4];
// Counts every connection kept, including those that no longer fit in s_lost.
Atomic s_lostCount;

class X11WindowSystem final : public WindowSystem {
public:
    explicit X11WindowSystem(::Display* display) : m_display(display), m_screen(DefaultScreen(display)) {
        // Where Xlib would end the process, the window is asked to close.
        XSetIOErrorExitHandler(display, &OnLost, this);
        int event = 0, error = 0, major = 0, minor = 0;
        // Version 1.3 is the least that has XRRGetScreenResourcesCurrent and XRRGetOutputPrimary,
        // both used below: 1.2 is turned down, 1.3 and 2.0 pass.
        m_randr = XRRQueryExtension(display, &event, &error) && XRRQueryVersion(display, &major, &minor) &&
                  (major > 1 || (major == 1 && minor >= 3));
        int opcode = 0;
        // The opcode is what lets OnXError recognise a refused attach. Having the extension does
        // not mean the server can reach our memory; that shows in MakeShm.
        m_shm = XShmQueryExtension(display) && XQueryExtension(display, "MIT-SHM", &opcode, &event, &error);
        m_shmOpcode = opcode;
        // Read before any mode change, so that m_desktopId holds the mode the user had.
        ReadModes();
    }
    ~X11WindowSystem() override {
        Close();
        // After a loss just the local side can be let go: the shared segment is unmapped and the
        // rest is handed to KeepLost, without a request to the server.
        if (int(m_lost)) {
            ReleaseShm();
            KeepLost();
            return;
        }
        // Close has already done both when a window was open; the calls then find nothing to
        // release.
        ReleaseImage();
        ReleaseShm();
        // The cursor belongs to the connection, not to the window, so it outlives Close and is
        // freed here.
        if (m_blankCursor) XFreeCursor(m_display, m_blankCursor);
        XCloseDisplay(m_display);
    }

    WindowSystemKind Kind() const override { return WindowSystemKind::X11; }

    bool Open(const WindowOpenParams& params) override {
        XSetWindowAttributes attributes = {};
        attributes.background_pixel = BlackPixel(m_display, m_screen);
        // The server sends just what is selected here. StructureNotifyMask brings the size, map,
        // unmap and destroy events that Translate handles, so a new case there may need its mask
        // added.
        attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                                PointerMotionMask | FocusChangeMask | StructureNotifyMask;
        m_window = XCreateWindow(m_display, RootWindow(m_display, m_screen), params.x, params.y,
                                 static_cast<unsigned>(params.width), static_cast<unsigned>(params.height), 0,
                                 CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
        if (!m_window) return false;
        // Remembered so that a ConfigureNotify repeating this size is not passed on as a Size
        // event.
        m_width = params.width;
        m_height = params.height;
        XStoreName(m_display, m_window, params.title ? params.title : "");
        // With this protocol set, the window manager sends a ClientMessage when the user closes
        // the window, instead of cutting the connection.
        m_deleteWindow = XInternAtom(m_display, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(m_display, m_window, &m_deleteWindow, 1);
        if (params.borderless) {
            // _MOTIF_WM_HINTS: flags (decorations given), functions, decorations (none), input mode, status.
            const long hints[5] = {2, 0, 0, 0, 0};
            const Atom motif = XInternAtom(m_display, "_MOTIF_WM_HINTS", False);
            // Xlib takes format 32 data as an array of long, even where a long has 64 bits, hence
            // the type of hints.
            XChangeProperty(m_display, m_window, motif, motif, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(hints), 5);
        }
        if (params.topmost) {
            const Atom states[2] = {XInternAtom(m_display, "_NET_WM_STATE_ABOVE", False),
                                    XInternAtom(m_display, "_NET_WM_STATE_FULLSCREEN", False)};
            // Writing this property directly counts just for a window not yet mapped, so it must
            // come before XMapRaised. Atoms are longs too, as format 32 wants them.
            XChangeProperty(m_display, m_window, XInternAtom(m_display, "_NET_WM_STATE", False), XA_ATOM, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(states), 2);
        }
        // Held keys then repeat as presses only, without releases in between.
        XkbSetDetectableAutoRepeat(m_display, True, nullptr);
        // Mapped after the properties are in place, since the window manager reads them when the
        // window appears.
        XMapRaised(m_display, m_window);
        XFlush(m_display);
        InstallCloseSignals();
        return true;
    }

    void Close() override {
        // Keeps RemoveCloseSignals paired with the Open that installed them; a second Close, or
        // one without a window, does nothing.
        if (!m_window) return;
        if (!int(m_lost)) {
            // Drawing resources go before the window, and only over a living connection. After a
            // loss the destructor deals with them.
            ReleaseImage();
            ReleaseShm();
            if (m_captured) XUngrabPointer(m_display, CurrentTime);
            // Another client may have destroyed it already.
            if (!int(m_destroyed)) XDestroyWindow(m_display, m_window);
            XFlush(m_display);
        }
        m_captured = false;
        // From here on Live is false, so later calls on the window return without a request.
        m_window = 0;
        RemoveCloseSignals();
    }

    bool NextEvent(WindowEvent* event) override {
        if (!m_window) return false;
        if (TakeCloseRequest() || TakeLost()) {
            *event = WindowEvent::Close();
            return true;
        }
        // Events XPending counted are queued: XNextEvent takes them without
        // reading the connection.
        while (!int(m_lost) && XPending(m_display)) {
            XEvent x;
            XNextEvent(m_display, &x);
            // An event the engine has no use for is dropped and the loop takes the next, so false
            // from NextEvent means the queue is empty, not that one event was ignored.
            if (Translate(x, event)) return true;
        }
        // Asked again because XPending or XNextEvent may be what discovered the loss; the close
        // then goes out in this call and not the next.
        if (TakeLost()) {
            *event = WindowEvent::Close();
            return true;
        }
        return false;
    }

    void ScreenSize(int* width, int* height) override {
        // Read from the connection's record: no request.
        *width = DisplayWidth(m_display, m_screen);
        *height = DisplayHeight(m_display, m_screen);
    }
    u32 ScreenOutputs(ScreenOutput* outputs, u32 capacity) override {
        u32 n = 0;
        if (m_randr && !int(m_lost)) {
            const ::Window root = RootWindow(m_display, m_screen);
            XRRScreenResources* resources = XRRGetScreenResourcesCurrent(m_display, root);
            const RROutput primary = XRRGetOutputPrimary(m_display, root);
            // Stops at the caller's capacity, and runs zero times when the server returned no
            // resources.
            for (int i = 0; resources && i < resources->noutput && n < capacity; ++i) {
                XRROutputInfo* info = XRRGetOutputInfo(m_display, resources, resources->outputs[i]);
                // An output without a CRTC is plugged in but shows nothing, so it has no position
                // or size to report.
                if (info && info->connection == RR_Connected && info->crtc) {
                    if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(m_display, resources, info->crtc)) {
                        ScreenOutput& out = outputs[n++];
                        snprintf(out.name, sizeof out.name, "%s", info->name ? info->name : "");
                        out.x = crtc->x;
                        out.y = crtc->y;
                        out.width = int(crtc->width);
                        out.height = int(crtc->height);
                        out.primary = resources->outputs[i] == primary;
                        XRRFreeCrtcInfo(crtc);
                    }
                }
                if (info) XRRFreeOutputInfo(info);
            }
            if (resources) XRRFreeScreenResources(resources);
        }
        // Reached without RandR, after a loss, or when no output shows a picture: the whole screen
        // is offered as one output at 0, 0.
        if (n == 0 && capacity) {
            ScreenOutput& out = outputs[n++];
            snprintf(out.name, sizeof out.name, "%s", DisplayString(m_display));
            out.x = out.y = 0;
            ScreenSize(&out.width, &out.height);
            out.primary = true;
        }
        // Without a primary output named, the first one is.
        bool primary = false;
        for (u32 i = 0; i < n; ++i) primary |= outputs[i].primary;
        if (n && !primary) outputs[0].primary = true;
        return n;
    }
    // Reads the list again, so ask for the count before walking the indexes: an index from before
    // this call may name another mode after it.
    u32 DisplayModeCount() override {
        ReadModes();
        return m_modeCount;
    }
    // An index out of range gives the current mode, not an empty one.
    DisplayMode GetDisplayMode(u32 index) override { return index < m_modeCount ? m_modes[index].mode : CurrentDisplayMode(); }
    DisplayMode CurrentDisplayMode() override {
        // A rate of 0 means unknown and stays when no listed mode is marked as current.
        DisplayMode current = {DisplayWidth(m_display, m_screen), DisplayHeight(m_display, m_screen),
                               DefaultDepth(m_display, m_screen), 0};
        // The refresh rate of the mode the first output shows, when RandR tells.
        for (u32 i = 0; i < m_modeCount; ++i)
            if (m_modes[i].current) current.refreshRate = m_modes[i].mode.refreshRate;
        return current;
    }
    bool SetDisplayMode(const DisplayMode& mode) override {
        const DisplayMode current = CurrentDisplayMode();
        if (mode.width == current.width && mode.height == current.height && mode.bitsPerPixel == current.bitsPerPixel)
            return true;
        for (u32 i = 0; i < m_modeCount; ++i) {
            const Mode& m = m_modes[i];
            // A requested rate of 0 accepts the first listed mode with that size and depth.
            if (m.mode.width == mode.width && m.mode.height == mode.height && m.mode.bitsPerPixel == mode.bitsPerPixel &&
                (mode.refreshRate == 0 || m.mode.refreshRate == mode.refreshRate))
                return SetOutputMode(m.id);
        }
        return false;
    }
    void RestoreDesktopMode() override {
        // Nothing is sent when the output already shows the desktop mode, so calling this without
        // an earlier change costs nothing.
        if (m_desktopId && m_changedMode) SetOutputMode(m_desktopId);
        m_changedMode = false;
    }

    // Only asks for the size. The outcome returns as a ConfigureNotify, and m_width and m_height
    // change there, so they follow what the window really got.
    void Resize(int width, int height) override {
        if (!Live()) return;
        XResizeWindow(m_display, m_window, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XFlush(m_display);
    }
    void PlaceAsPopup(int x, int y, int width, int height) override {
        if (!Live()) return;
        XMoveResizeWindow(m_display, m_window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XMapRaised(m_display, m_window);
        XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
        XFlush(m_display);
    }
    void Minimise() override {
        if (!Live()) return;
        // A request to the window manager; if it complies, an UnmapNotify arrives and becomes the
        // Activate event for a minimised window.
        XIconifyWindow(m_display, m_window, m_screen);
        XFlush(m_display);
    }
    void Restore() override {
        if (!Live()) return;
        XMapRaised(m_display, m_window);
        XFlush(m_display);
    }
    void ShowCursor(bool show) override {
        if (!Live()) return;
        if (show) {
            XUndefineCursor(m_display, m_window);
        } else {
            // Made on the first hide and reused for the later ones.
            if (!m_blankCursor) m_blankCursor = MakeBlankCursor();
            XDefineCursor(m_display, m_window, m_blankCursor);
        }
        XFlush(m_display);
    }
    void CaptureMouse(bool capture) override {
        if (!Live() || capture == m_captured) return;
        if (capture) {
            const unsigned mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
            // The grab is refused when, for instance, another client holds the pointer. m_captured
            // then stays false, so the next CaptureMouse(true) tries again instead of returning
            // early.
            m_captured = XGrabPointer(m_display, m_window, True, mask, GrabModeAsync, GrabModeAsync, None, None,
                                      CurrentTime) == GrabSuccess;
        } else {
            XUngrabPointer(m_display, CurrentTime);
            m_captured = false;
        }
        XFlush(m_display);
    }
    void SetCursorPosition(int x, int y) override {
        if (!Live()) return;
        // With no source window and ours as the destination, x and y count from our window's
        // corner. The server reports the jump as ordinary pointer motion.
        XWarpPointer(m_display, None, m_window, 0, 0, 0, 0, x, y);
        XFlush(m_display);
    }
    // Just the two shift keys are looked up. Other keys, a lost connection and a symbol without a
    // key code answer true, so true can also mean that the state was not checked.
    bool IsKeyPhysicallyDown(int key) override {
        KeySym symbol;
        switch (key) {
            case Key::LeftShift:
                symbol = XK_Shift_L;
                break;
            case Key::RightShift:
                symbol = XK_Shift_R;
                break;
            default:
                return true;
        }
        if (int(m_lost)) return true;
        const KeyCode code = XKeysymToKeycode(m_display, symbol);
        if (!code) return true;
        char keys[32];
        XQueryKeymap(m_display, keys);
        // The server returns one bit for each of 256 key codes: code 50 is bit 2 of byte 6.
        return (keys[code / 8] >> (code % 8)) & 1;
    }

    bool Present(const u32* pixels, int width, int height, int stride) override {
        // The render thread: the window may have gone since the last frame.
        if (!Live() || !pixels || width <= 0 || height <= 0 || stride < width || !TrueColour()) return false;
        // The XImage is a description without pixels of its own, so it is reused while size and
        // stride stay the same. The stride is in pixels: 1280 of them make 5120 bytes per line.
        if (!m_image || m_image->width != width || m_image->height != height || m_image->bytes_per_line != stride * 4) {
            ReleaseImage();
            m_image = XCreateImage(m_display, DefaultVisual(m_display, m_screen),
                                   static_cast<unsigned>(DefaultDepth(m_display, m_screen)), ZPixmap, 0, nullptr,
                                   static_cast<unsigned>(width), static_cast<unsigned>(height), 32, stride * 4);
            if (!m_image) return false;
        }
        // Comes after the image step because ReleaseImage frees the graphics context as well.
        if (!m_gc) m_gc = XCreateGC(m_display, m_window, 0, nullptr);
        // Lent for one call: XPutImage copies the pixels into the request and does not write to
        // them. The pointer is taken back right after, so that a later XDestroyImage cannot free
        // the caller's memory.
        m_image->data = const_cast<char*>(reinterpret_cast<const char*>(pixels));
        XPutImage(m_display, m_window, m_gc, m_image, 0, 0, 0, 0, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
        m_image->data = nullptr;
        XFlush(m_display);
        return true;
    }

    u32* FrameBuffer(int width, int height, int* stride) override {
        if (!Live() || width <= 0 || height <= 0 || !TrueColour()) return nullptr;
        // Kept for ShowFrameBuffer, which takes no size of its own.
        m_frameWidth = width;
        m_frameHeight = height;
        *stride = width;
        if (m_shm && !int(s_shmRefused)) {
            // The server reads the last frame's segment until it has done
            // the request: that is known once a round trip returns.
            if (m_shmPending) XSync(m_display, False);
            m_shmPending = false;
            // A segment fits one size, so another size means a new one. This follows the wait
            // above, when the server has finished with the old frame.
            if (m_shmImage && (m_shmImage->width != width || m_shmImage->height != height)) ReleaseShm();
            if (!m_shmImage) MakeShm(width, height);
            // MakeShm leaves the image null when it fails, and the code below then serves this
            // same frame from our own buffer.
            if (m_shmImage) return reinterpret_cast<u32*>(m_shmImage->data);
        }
        // Through the connection: a buffer of our own, grown when a larger frame arrives.
        const size_t n = size_t(width) * size_t(height);
        if (m_frame.size() < n) m_frame.resize(n);
        return m_frame.data();
    }

    bool ShowFrameBuffer() override {
        if (!Live() || m_frameWidth <= 0) return false;
        // Has to pick the buffer that FrameBuffer handed out: without a shared image that was
        // m_frame.
        if (!m_shmImage || int(s_shmRefused)) return Present(m_frame.data(), m_frameWidth, m_frameHeight, m_frameWidth);
        if (!m_gc) m_gc = XCreateGC(m_display, m_window, 0, nullptr);
        // Sends a short request while the pixels stay in the segment. The last argument asks for
        // no completion event; FrameBuffer finds out by a round trip instead.
        XShmPutImage(m_display, m_window, m_gc, m_shmImage, 0, 0, 0, 0, static_cast<unsigned>(m_frameWidth),
                     static_cast<unsigned>(m_frameHeight), False);
        XFlush(m_display);
        // Tells the next FrameBuffer to wait before the caller may draw over pixels the server
        // might still be reading.
        m_shmPending = true;
        return true;
    }

private:
    // Runs on the thread that noticed the loss and just sets the flag; NextEvent and Live act on
    // it later.
    static void OnLost(::Display*, void* system) { static_cast<X11WindowSystem*>(system)->m_lost = 1; }

    // Our pixels are 0x00RRGGBB words: the layout of 24- and 32-bit true-colour visuals.
    bool TrueColour() {
        const Visual* visual = DefaultVisual(m_display, m_screen);
        const int depth = DefaultDepth(m_display, m_screen);
        if ((depth == 24 || depth == 32) && visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 &&
            visual->blue_mask == 0xFF)
            return true;
        // Logged once, as the check is repeated for every frame.
        if (!m_reportedVisual) tqLogError("Window", "Cannot present pixels on a %d-bit display", depth);
        m_reportedVisual = true;
        return false;
    }

    // RandR's modes of the connected outputs, each size and rate once; the
    // screen's own size alone without RandR (or without modes).
    void ReadModes() {
        m_modeCount = 0;
        const int depth = DefaultDepth(m_display, m_screen);
        if (m_randr && !int(m_lost)) {
            const ::Window root = RootWindow(m_display, m_screen);
            XRRScreenResources* resources = XRRGetScreenResourcesCurrent(m_display, root);
            for (int i = 0; resources && i < resources->noutput; ++i) {
                XRROutputInfo* info = XRRGetOutputInfo(m_display, resources, resources->outputs[i]);
                if (!info || info->connection != RR_Connected) {
                    if (info) XRRFreeOutputInfo(info);
                    continue;
                }
                RRMode shown = 0;
                // A connected output that shows nothing still adds its modes, but none of them can
                // be the current one.
                if (info->crtc) {
                    if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(m_display, resources, info->crtc)) {
                        shown = crtc->mode;
                        // Chosen once and kept over later reads, so m_desktopId still names the
                        // first mode after SetOutputMode has switched to another.
                        if (!m_output) {
                            m_output = resources->outputs[i];
                            m_crtc = info->crtc;
                            m_desktopId = crtc->mode;
                        }
                        XRRFreeCrtcInfo(crtc);
                    }
                }
                for (int k = 0; k < info->nmode; ++k) {
                    // An output lists mode ids only; sizes and timings are in the table of the
                    // screen's resources, so each id is looked up there.
                    for (int j = 0; j < resources->nmode; ++j) {
                        const XRRModeInfo& m = resources->modes[j];
                        if (m.id != info->modes[k]) continue;
                        const u64 dots = u64(m.hTotal) * m.vTotal;
                        // Pixel clock over pixels per refresh, blanking included, rounded to the
                        // nearest: 148352000 over 2200 x 1125 is 59.94 and gives 60, where plain
                        // division would give 59. Zero totals give rate 0.
                        const int rate = dots ? int((m.dotClock + dots / 2) / dots) : 0;
                        // Marked as current just for the chosen output, so a second monitor in
                        // another mode does not confuse CurrentDisplayMode.
                        AddMode({int(m.width), int(m.height), depth, rate}, m.id,
                                m.id == shown && resources->outputs[i] == m_output);
                    }
                }
                XRRFreeOutputInfo(info);
            }
            if (resources) XRRFreeScreenResources(resources);
        }
        // Keeps the list from being empty. The id 0 is one SetOutputMode refuses, so this entry
        // describes the screen but cannot be switched to.
        if (m_modeCount == 0)
            AddMode({DisplayWidth(m_display, m_screen), DisplayHeight(m_display, m_screen), depth, 0}, 0, true);
    }
    void AddMode(const DisplayMode& mode, RRMode id, bool current) {
        for (u32 i = 0; i < m_modeCount; ++i) {
            Mode& m = m_modes[i];
            // Rates are compared after rounding, so 59.94 and 60 at one size become a single entry
            // that keeps the id seen first. Depth needs no test, as ReadModes passes the same one
            // for all.
            if (m.mode.width == mode.width && m.mode.height == mode.height && m.mode.refreshRate == mode.refreshRate) {
                // The mode being shown may be the duplicate; its mark must survive on the entry
                // that stays.
                m.current |= current;
                return;
            }
        }
        // Modes past the table's end are left out.
        if (m_modeCount < kMaxModes) m_modes[m_modeCount++] = {mode, id, current};
    }

    // The first connected output shows mode id (RandR); the screen keeps its size.
    bool SetOutputMode(RRMode id) {
        if (!m_randr || !m_crtc || !id || int(m_lost)) return false;
        const ::Window root = RootWindow(m_display, m_screen);
        XRRScreenResources* resources = XRRGetScreenResourcesCurrent(m_display, root);
        if (!resources) return false;
        bool ok = false;
        if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(m_display, resources, m_crtc)) {
            // Position and rotation are passed back as they were, so just the mode changes.
            ok = XRRSetCrtcConfig(m_display, resources, m_crtc, CurrentTime, crtc->x, crtc->y, id, crtc->rotation,
                                  &m_output, 1) == RRSetConfigSuccess;
            XRRFreeCrtcInfo(crtc);
        }
        XRRFreeScreenResources(resources);
        // Compared with the start mode, so that switching back to it by hand also leaves
        // RestoreDesktopMode nothing to do.
        if (ok) m_changedMode = id != m_desktopId;
        // Moves the current mark to the mode now shown. It also rebuilds the list, so indexes
        // should be fetched anew after a mode change.
        ReadModes();
        return ok;
    }

    // A shared image of width x height; none (frames through the
    // connection) where the server cannot attach the segment.
    void MakeShm(int width, int height) {
        XShmSegmentInfo& info = m_shmInfo;
        m_shmImage = XShmCreateImage(m_display, DefaultVisual(m_display, m_screen),
                                     static_cast<unsigned>(DefaultDepth(m_display, m_screen)), ZPixmap, nullptr, &info,
                                     static_cast<unsigned>(width), static_cast<unsigned>(height));
        if (!m_shmImage) return;
        // The image comes first because its line length in bytes decides the size of the segment.
        // 0600 limits access to the owning user.
        info.shmid = shmget(IPC_PRIVATE, size_t(m_shmImage->bytes_per_line) * size_t(height), IPC_CREAT | 0600);
        // shmat reports failure as the address -1, not null; a failed shmget is given the same
        // value so that one test covers both.
        info.shmaddr = info.shmid >= 0 ? static_cast<char*>(shmat(info.shmid, nullptr, 0)) : reinterpret_cast<char*>(-1);
        if (info.shmaddr == reinterpret_cast<char*>(-1)) {
            // A System V segment outlives the process unless removed, so one that could not be
            // attached is deleted here.
            if (info.shmid >= 0) shmctl(info.shmid, IPC_RMID, nullptr);
            XDestroyImage(m_shmImage);
            m_shmImage = nullptr;
            // Stops FrameBuffer from trying again on each later frame.
            m_shm = false;
            return;
        }
        m_shmImage->data = info.shmaddr;
        info.readOnly = True;
        s_shmRequest = m_shmOpcode;
        XShmAttach(m_display, &info);
        // XShmAttach is merely queued and a refusal comes back later as an error. The round trip
        // makes it arrive while s_shmRequest still holds the opcode, and before s_shmRefused is
        // tested below.
        XSync(m_display, False);
        s_shmRequest = -1;
        // Marked for removal now: it goes once both sides have let go.
        shmctl(info.shmid, IPC_RMID, nullptr);
        if (int(s_shmRefused)) {
            shmdt(info.shmaddr);
            m_shmImage->data = nullptr;
            XDestroyImage(m_shmImage);
            m_shmImage = nullptr;
            m_shm = false;
            tqLogInfo("Window", "The X server takes no shared-memory frames: they go through the connection");
        }
    }
    void ReleaseShm() {
        if (!m_shmImage) return;
        if (!int(m_lost)) {
            XShmDetach(m_display, &m_shmInfo);
            // Waits until the server has finished reading and let go, before the memory is
            // unmapped on our side.
            XSync(m_display, False);
        }
        // Needs no connection, so it also runs after a loss.
        shmdt(m_shmInfo.shmaddr);
        m_shmImage->data = nullptr;
        XDestroyImage(m_shmImage);
        m_shmImage = nullptr;
        m_shmPending = false;
    }

    // Whether requests on the window may still be made.
    bool Live() const { return m_window && !int(m_lost) && !int(m_destroyed); }

    // True once, for the close request a lost connection makes.
    bool TakeLost() {
        // The flag m_lost stays set for good, so a second one records that the Close event has
        // been given out.
        if (!int(m_lost) || m_lostTaken) return false;
        m_lostTaken = true;
        return true;
    }

    void KeepLost() {
        if (m_image) {
            // Freed in memory only; the pixels are the caller's.
            m_image->data = nullptr;
            XDestroyImage(m_image);
        }
        // The atomic increment gives each lost connection its own slot: the first raises the count
        // to 1 and takes index 0.
        const int at = ++s_lostCount - 1;
        if (at < int(std::size(s_lost))) s_lost[at] = {m_display, m_gc};
    }

    void ReleaseImage() {
        // The pixels are the caller's: the image must not free them.
        if (m_image) {
            m_image->data = nullptr;
            XDestroyImage(m_image);
        }
        m_image = nullptr;
        // The graphics context goes with the image; Present and ShowFrameBuffer make a new one
        // when they find none.
        if (m_gc) XFreeGC(m_display, m_gc);
        m_gc = nullptr;
    }

    Cursor MakeBlankCursor() {
        static const char kEmpty[1] = {0};
        // One clear pixel serves as both the shape and the mask, and a clear mask bit draws
        // nothing.
        const Pixmap pixels = XCreateBitmapFromData(m_display, m_window, kEmpty, 1, 1);
        XColor black = {};
        const Cursor cursor = XCreatePixmapCursor(m_display, pixels, pixels, &black, &black, 0, 0);
        // The cursor no longer needs the pixmap once it is created.
        XFreePixmap(m_display, pixels);
        return cursor;
    }

    static void SetKey(WindowEvent::Type type, XKeyEvent& x, WindowEvent* event) {
        event->type = type;
        // Index 0 is the key's symbol without modifiers, so the code names the key while the
        // characters below hold what was typed: Shift+A and A both give code 0x41, with the text
        // "A" and "a".
        event->a = KeyFromKeySym(XLookupKeysym(&x, 0));
        event->b = 0;
        char typed[WindowEvent::kMaxCharacters];
        KeySym ignored;
        const int count = XLookupString(&x, typed, sizeof(typed), &ignored, nullptr);
        event->characterCount = 0;
        // The cast to u8 matters for characters above 0x7F, which a signed char would turn
        // negative.
        for (int i = 0; i < count && i < static_cast<int>(WindowEvent::kMaxCharacters); ++i)
            event->characters[event->characterCount++] = static_cast<u8>(typed[i]);  // Latin-1
    }

    bool Translate(XEvent& x, WindowEvent* event) {
        switch (x.type) {
            case ConfigureNotify:
                // A moved window also sends ConfigureNotify; without this test each move would
                // look like a resize.
                if (x.xconfigure.width == m_width && x.xconfigure.height == m_height) return false;
                m_width = x.xconfigure.width;
                m_height = x.xconfigure.height;
                *event = WindowEvent::Size(m_width, m_height);
                return true;
            case FocusIn:
            case FocusOut:
                // Pointer and keyboard grabs send focus events of their own although the user has
                // not changed windows.
                if (x.xfocus.mode == NotifyGrab || x.xfocus.mode == NotifyUngrab) return false;
                *event = WindowEvent::Activate(x.type == FocusIn, false);
                return true;
            case UnmapNotify:
                m_unmapped = true;
                *event = WindowEvent::Activate(false, true);
                return true;
            case MapNotify:
                // The first MapNotify comes from Open itself and is dropped; just one that follows
                // an unmap reports the window as restored.
                if (!m_unmapped) return false;
                m_unmapped = false;
                *event = WindowEvent::Activate(true, false);
                return true;
            case DestroyNotify:
                if (x.xdestroywindow.window != m_window) return false;
                // Set before the Close event goes out, so the render thread stops drawing at once
                // and Close does not destroy the window a second time.
                m_destroyed = 1;
                *event = WindowEvent::Close();
                return true;
            case ClientMessage:
                if (static_cast<Atom>(x.xclient.data.l[0]) != m_deleteWindow) return false;
                *event = WindowEvent::Close();
                return true;
            case KeyPress:
                SetKey(WindowEvent::Type::KeyDown, x.xkey, event);
                return true;
            case KeyRelease:
                SetKey(WindowEvent::Type::KeyUp, x.xkey, event);
                return true;
            case MotionNotify:
                *event = WindowEvent::MouseMove(x.xmotion.x, x.xmotion.y);
                return true;
            case ButtonPress:
            case ButtonRelease: {
                const bool press = x.type == ButtonPress;
                // X reports the wheel as buttons 4 and 5, pressed and released for each notch. The
                // press makes the event and the release is swallowed, or each notch would count
                // twice.
                switch (x.xbutton.button) {
                    case Button4:
                        if (press) *event = WindowEvent::Wheel(120);
                        return press;
                    case Button5:
                        if (press) *event = WindowEvent::Wheel(-120);
                        return press;
                }
                int button;
                switch (x.xbutton.button) {
                    case Button1:
                        button = MouseInput::Left;
                        break;
                    case Button2:
                        button = MouseInput::Middle;
                        break;
                    case Button3:
                        button = MouseInput::Right;
                        break;
                    // Xlib has no names for buttons above 5. Numbers not listed here, such as 6
                    // and 7, are ignored.
                    case 8:
                        button = MouseInput::Side1;
                        break;
                    case 9:
                        button = MouseInput::Side2;
                        break;
                    default:
                        return false;
                }
                *event = press ? WindowEvent::ButtonDown(button) : WindowEvent::ButtonUp(button);
                return true;
            }
        }
        return false;
    }

    ::Display* m_display;
    int m_screen;
    ::Window m_window = 0;
    Atom m_deleteWindow = 0;
    Cursor m_blankCursor = 0;
    bool m_captured = false;
    // Set by UnmapNotify and cleared by the MapNotify that follows it.
    bool m_unmapped = false;
    bool m_reportedVisual = false;
    bool m_lostTaken = false;
    Atomic m_lost;       // set by Xlib's exit handler, on any thread
    Atomic m_destroyed;  // by another client; read by the render thread
    XImage* m_image = nullptr;
    GC m_gc = nullptr;
    // The size last reported to the caller, which Translate compares with each ConfigureNotify.
    int m_width = 0;
    int m_height = 0;

    struct Mode {
        DisplayMode mode;
        RRMode id;     // RandR's, 0 for the screen's own
        bool current;  // the first output shows it
    };
    static constexpr u32 kMaxModes = 128;
    bool m_randr = false;
    Mode m_modes[kMaxModes] = {};
    u32 m_modeCount = 0;
    RROutput m_output = 0;  // the first connected output with a picture, and its CRTC
    RRCrtc m_crtc = 0;
    RRMode m_desktopId = 0;  // the mode it showed at the start
    // True while the output shows another mode than m_desktopId.
    bool m_changedMode = false;

    bool m_shm = false;
    int m_shmOpcode = -1;
    XShmSegmentInfo m_shmInfo = {};
    XImage* m_shmImage = nullptr;
    bool m_shmPending = false;  // the server may still read the segment
    std::vector<u32> m_frame;   // without a shared image
    int m_frameWidth = 0, m_frameHeight = 0;
};

}  // namespace

WindowSystem* CreateX11WindowSystem(Scope& scope) {
    // Frames arrive from the render thread while the window thread reads events.
    XInitThreads();
    ::Display* display = XOpenDisplay(nullptr);
    if (!display) {
        const char* name = getenv("DISPLAY");
        // XOpenDisplay(nullptr) takes its target from DISPLAY, so that is the name worth logging.
        // The null result leaves the next step to the caller.
        tqLogWarn("Window", "Cannot open the X display '%s'", name ? name : "");
        return nullptr;
    }
    // Both handlers hold for the whole process and are set before the constructor, which already
    // sends requests.
    XSetErrorHandler(&OnXError);
    XSetIOErrorHandler(&OnXIOError);
    return scope.New<X11WindowSystem>(display);
}

}  // namespace tavik::os
