// A real X11 window under an Xvfb that the test starts itself (CI starts no
// services); skipped when Xvfb is not installed.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/window/os_window_posix.h"
#include "support/xvfb.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/thread/task_section.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

namespace tavik {
namespace {

unsigned TopLevelWindows(Display* display) {
    ::Window root, parent;
    ::Window* children = nullptr;
    unsigned count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    if (children) XFree(children);
    return count;
}

::Window OnlyTopLevelWindow(Display* display) {
    ::Window root, parent;
    ::Window* children = nullptr;
    unsigned count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    ::Window window = count == 1 ? children[0] : 0;
    if (children) XFree(children);
    return window;
}

struct Calls {
    std::vector<std::string> list;
    bool Has(const std::string& call) const {
        for (const std::string& c : list)
            if (c == call) return true;
        return false;
    }
};

// Polls until the call arrives, for at most two seconds.
bool PollUntil(OsWindowPosix& window, const Calls& calls, const std::string& call, bool* quit = nullptr) {
    for (int i = 0; i < 200; ++i) {
        const bool q = window.PollEvents(0, nullptr);
        if (quit && q) *quit = true;
        if (calls.Has(call) || (quit && *quit)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A server of the test's own, named by DISPLAY, and a client of it that
// watches the windows; held open, it also keeps the server from resetting
// when a window's own connection closes.
class WindowX11 : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string display = m_server.Start();
        if (display.empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
        setenv("DISPLAY", display.c_str(), 1);
        observer = XOpenDisplay(display.c_str());
        ASSERT_NE(observer, nullptr);
    }
    void TearDown() override {
        if (observer) XCloseDisplay(observer);
    }

    test::Xvfb m_server;
    Display* observer = nullptr;
};

TEST_F(WindowX11, OpensAndClosesARealWindow) {
    EXPECT_EQ(TopLevelWindows(observer), 0u);

    Calls calls;
    OsWindowCallbacks callbacks;
    callbacks.user = &calls;
    callbacks.size = [](void* u, int w, int h, int) {
        static_cast<Calls*>(u)->list.push_back("size " + std::to_string(w) + "x" + std::to_string(h));
    };
    callbacks.key = [](void* u, int k, int a) {
        static_cast<Calls*>(u)->list.push_back("key " + std::to_string(k) + " " + std::to_string(a));
    };
    {
        auto scope = std::make_unique<LocalScope<16384>>("x11 test");
        OsWindowParams params;
        params.width = 320;
        params.height = 240;
        params.title = "Korvo";
        auto* window =
            static_cast<OsWindowPosix*>(OsWindow::New(*scope, TaskSection::ForCurrentWorker(), params, callbacks));
        ASSERT_EQ(window->SystemKind(), WindowSystemKind::X11);
        ASSERT_TRUE(window->IsWindowOpen());
        EXPECT_EQ(window->GetWidth(), 320);
        window->PollEvents(0, nullptr);
        EXPECT_EQ(TopLevelWindows(observer), 1u);
        const ::Window id = OnlyTopLevelWindow(observer);

        window->SetWindowSize(400, 300);
        EXPECT_TRUE(PollUntil(*window, calls, "size 400x300"));
        EXPECT_EQ(window->GetWidth(), 400);

        XEvent key = {};
        key.xkey.type = KeyPress;
        key.xkey.display = observer;
        key.xkey.window = id;
        key.xkey.root = DefaultRootWindow(observer);
        key.xkey.same_screen = True;
        key.xkey.keycode = XKeysymToKeycode(observer, XK_a);
        XSendEvent(observer, id, True, KeyPressMask, &key);
        key.xkey.type = KeyRelease;
        XSendEvent(observer, id, True, KeyReleaseMask, &key);
        XFlush(observer);
        EXPECT_TRUE(PollUntil(*window, calls, "key 65 0"));
        EXPECT_TRUE(calls.Has("key 65 1"));

        XEvent close = {};
        close.xclient.type = ClientMessage;
        close.xclient.window = id;
        close.xclient.message_type = XInternAtom(observer, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = static_cast<long>(XInternAtom(observer, "WM_DELETE_WINDOW", False));
        XSendEvent(observer, id, False, NoEventMask, &close);
        XFlush(observer);
        bool quit = false;
        EXPECT_TRUE(PollUntil(*window, calls, "", &quit));
        EXPECT_TRUE(quit);
    }
    XSync(observer, False);
    EXPECT_EQ(TopLevelWindows(observer), 0u);
}

TEST_F(WindowX11, InterruptAndTerminateAreCloseRequests) {
    struct sigaction before = {};
    sigaction(SIGINT, nullptr, &before);
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        auto scope = std::make_unique<LocalScope<16384>>("x11 test");
        OsWindowParams params;
        params.width = 320;
        params.height = 240;
        auto* window = static_cast<OsWindowPosix*>(
            OsWindow::New(*scope, TaskSection::ForCurrentWorker(), params, OsWindowCallbacks{}));
        ASSERT_EQ(window->SystemKind(), WindowSystemKind::X11);
        raise(signal);
        EXPECT_TRUE(window->PollEvents(0, nullptr));
        EXPECT_FALSE(window->PollEvents(0, nullptr));
    }
    // The window's handlers are gone with it: the test's own are back.
    struct sigaction now = {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, before.sa_handler);
}

// The window's client size as the server has it.
void ServerSize(Display* display, ::Window window, int* width, int* height) {
    XWindowAttributes a = {};
    XGetWindowAttributes(display, window, &a);
    *width = a.width;
    *height = a.height;
}

// A window of no size asked is the screen's size, and the screen's one
// output and its mode are what the window system reports.
TEST_F(WindowX11, AScreenSizedWindowFitsTheScreen) {
    auto scope = std::make_unique<LocalScope<16384>>("x11 test");
    OsWindowParams params;  // 0 x 0: the screen's size
    auto* window =
        static_cast<OsWindowPosix*>(OsWindow::New(*scope, TaskSection::ForCurrentWorker(), params, OsWindowCallbacks{}));
    ASSERT_EQ(window->SystemKind(), WindowSystemKind::X11);
    EXPECT_EQ(window->GetWidth(), 1024);
    EXPECT_EQ(window->GetHeight(), 768);
    XSync(observer, False);
    int width = 0, height = 0;
    ServerSize(observer, OnlyTopLevelWindow(observer), &width, &height);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);

    ScreenOutput outputs[4] = {};
    ASSERT_EQ(window->GetScreenOutputs(outputs, 4), 1u);
    EXPECT_EQ(outputs[0].x, 0);
    EXPECT_EQ(outputs[0].y, 0);
    EXPECT_EQ(outputs[0].width, 1024);
    EXPECT_EQ(outputs[0].height, 768);
    EXPECT_TRUE(outputs[0].primary);
    os::WindowSystem& system = window->System();
    ASSERT_GE(system.DisplayModeCount(), 1u);
    const DisplayMode current = system.CurrentDisplayMode();
    EXPECT_EQ(current.width, 1024);
    EXPECT_EQ(current.height, 768);
}

// A full-screen window takes the server's mode nearest the size asked,
// which the server then shows, and the desktop's mode is back once it
// closes. The mode is the observer's: it lives while its client does.
TEST_F(WindowX11, AFullScreenWindowTakesOneOfTheServersModes) {
    const ::Window root = DefaultRootWindow(observer);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(observer, root);
    ASSERT_TRUE(resources && resources->noutput == 1);
    char name[] = "800x600";
    XRRModeInfo info = {};
    info.width = 800;
    info.height = 600;
    info.dotClock = 40000000;
    info.hTotal = 1056;
    info.vTotal = 628;
    info.name = name;
    info.nameLength = sizeof name - 1;
    const RRMode mode = XRRCreateMode(observer, root, &info);
    XRRAddOutputMode(observer, resources->outputs[0], mode);
    XRRFreeScreenResources(resources);
    XSync(observer, False);
    auto shown = [&] {
        XRRScreenResources* r = XRRGetScreenResourcesCurrent(observer, root);
        XRROutputInfo* o = XRRGetOutputInfo(observer, r, r->outputs[0]);
        XRRCrtcInfo* c = XRRGetCrtcInfo(observer, r, o->crtc);
        const std::string size = std::to_string(c->width) + "x" + std::to_string(c->height);
        XRRFreeCrtcInfo(c);
        XRRFreeOutputInfo(o);
        XRRFreeScreenResources(r);
        return size;
    };
    {
        auto scope = std::make_unique<LocalScope<16384>>("x11 test");
        OsWindowParams params;
        params.width = 780;  // nearest: the 800 x 600 mode
        params.height = 590;
        params.mode = WindowMode::FullScreen;
        auto* window = static_cast<OsWindowPosix*>(
            OsWindow::New(*scope, TaskSection::ForCurrentWorker(), params, OsWindowCallbacks{}));
        ASSERT_EQ(window->SystemKind(), WindowSystemKind::X11);
        EXPECT_EQ(window->System().DisplayModeCount(), 2u);
        EXPECT_GE(window->DisplayModeInUse(), 0);
        XSync(observer, False);
        EXPECT_EQ(shown(), "800x600");
        int width = 0, height = 0;
        ServerSize(observer, OnlyTopLevelWindow(observer), &width, &height);
        EXPECT_EQ(width, 800);
        EXPECT_EQ(height, 600);
    }
    XSync(observer, False);
    EXPECT_EQ(shown(), "1024x768");
}

// A frame given through the window's buffer is what the server shows (a
// shared image where it offers one), without the top byte of each word.
TEST_F(WindowX11, AFrameBufferShowsInTheWindow) {
    auto scope = std::make_unique<LocalScope<16384>>("x11 test");
    OsWindowParams params;
    params.width = 64;
    params.height = 32;
    auto* window =
        static_cast<OsWindowPosix*>(OsWindow::New(*scope, TaskSection::ForCurrentWorker(), params, OsWindowCallbacks{}));
    ASSERT_EQ(window->SystemKind(), WindowSystemKind::X11);
    window->PollEvents(0, nullptr);
    XSync(observer, False);
    const ::Window id = OnlyTopLevelWindow(observer);
    for (u32 colour : {0xFF102030u, 0x00A0B0C0u}) {  // twice: the second frame reuses the buffer
        int stride = 0;
        u32* pixels = window->FrameBuffer(64, 32, &stride);
        ASSERT_NE(pixels, nullptr);
        ASSERT_GE(stride, 64);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x) pixels[y * stride + x] = x < 32 ? colour : 0xFF0000u;
        ASSERT_TRUE(window->ShowFrameBuffer());
        XSync(observer, False);
        // The server has the shared image's request once a round trip of the window's own came back.
        window->FrameBuffer(64, 32, &stride);
        XImage* image = XGetImage(observer, id, 0, 0, 64, 32, AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(XGetPixel(image, 0, 0) & 0xFFFFFF, colour & 0xFFFFFF);
        EXPECT_EQ(XGetPixel(image, 63, 31) & 0xFFFFFF, 0xFF0000u);
        XDestroyImage(image);
    }
}

}  // namespace
}  // namespace tavik
