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

}  // namespace
}  // namespace tavik
