// A real X11 window under an Xvfb that the test starts itself (CI starts no
// services); skipped when Xvfb is not installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/window/os_window_posix.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/thread/task_section.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

extern char** environ;

namespace tavik {
namespace {

class Xvfb {
public:
    ~Xvfb() { Stop(); }

    // The display name, or empty when no server could be started.
    std::string Start() {
        const char* program = "/usr/bin/Xvfb";
        if (access(program, X_OK) != 0) return {};
        int fds[2];
        if (pipe(fds) != 0) return {};
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb",        "-displayfd", fd.c_str(), "-screen", "0",
                              "1024x768x24", "-nolisten",  "tcp",      nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawn(&m_pid, program, &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            m_pid = 0;
            close(fds[0]);
            return {};
        }
        // The server writes its display number once it listens.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, 10000) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        return number.empty() ? std::string() : ":" + number;
    }

    void Stop() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        for (int i = 0; i < 500; ++i) {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = 0;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }

private:
    pid_t m_pid = 0;
};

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

TEST(WindowX11, OpensAndClosesARealWindow) {
    Xvfb server;
    const std::string display = server.Start();
    if (display.empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
    setenv("DISPLAY", display.c_str(), 1);
    Display* observer = XOpenDisplay(display.c_str());
    ASSERT_NE(observer, nullptr);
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
        auto* window = static_cast<OsWindowPosix*>(OsWindow::New(*scope, TaskSection::ForCurrentWorker(), params, callbacks));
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
    XCloseDisplay(observer);
}

}  // namespace
}  // namespace tavik
