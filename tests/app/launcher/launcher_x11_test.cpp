// The launcher in a real X11 window under an Xvfb the test starts itself:
// the page reaches the screen, and the window's close button ends it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

#include "launcher/launcher.h"
#include "support/harness.h"
#include "support/xvfb.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tavik {
namespace {

::Window FindTopLevelWindow(Display* display) {
    ::Window root, parent;
    ::Window* children = nullptr;
    unsigned count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    const ::Window window = count == 1 ? children[0] : 0;
    if (children) XFree(children);
    return window;
}

struct Shot {
    u32 colours = 0;
    u32 light = 0;  // pixels as light as the text
};

// Reads the window back; writes it as a PPM beside the test for people to look at.
Shot TakeScreenshot(Display* display, ::Window window, const char* path) {
    Shot shot;
    XImage* image = XGetImage(display, window, 0, 0, 800, 600, AllPlanes, ZPixmap);
    if (!image) return shot;
    FILE* out = fopen(path, "wb");
    if (out) fprintf(out, "P6\n800 600\n255\n");
    std::set<unsigned long> colours;
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            colours.insert(p);
            const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                          static_cast<unsigned char>(p)};
            if (rgb[0] > 120) ++shot.light;
            if (out) fwrite(rgb, 1, 3, out);
        }
    }
    if (out) fclose(out);
    shot.colours = static_cast<u32>(colours.size());
    XDestroyImage(image);
    return shot;
}

TEST(LauncherX11, ShowsThePageAndClosesWithTheWindow) {
    test::Xvfb server;
    const std::string display = server.Start();
    if (display.empty()) GTEST_SKIP() << "Xvfb is not installed or did not start";
    const char* previous = getenv("DISPLAY");
    const std::string saved = previous ? previous : "";
    setenv("DISPLAY", display.c_str(), 1);

    // Kept beside the test's other files for a look after a failure.
    const std::string screenshot = test::UserFolder() + "launcher_x11.ppm";
    Shot shot;
    std::atomic<bool> closed{false};
    std::thread observer([&] {
        Display* x = XOpenDisplay(display.c_str());
        if (!x) return;
        ::Window window = 0;
        for (int i = 0; i < 1000 && !window; ++i) {
            window = FindTopLevelWindow(x);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // A few passes for the page to be drawn and presented.
        for (int i = 0; i < 200 && window && shot.light < 200; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            shot = TakeScreenshot(x, window, screenshot.c_str());
        }
        if (window) {
            XEvent close = {};
            close.xclient.type = ClientMessage;
            close.xclient.window = window;
            close.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
            close.xclient.format = 32;
            close.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
            XSendEvent(x, window, False, NoEventMask, &close);
            XFlush(x);
            closed = true;
        }
        XCloseDisplay(x);
    });
    GameAppConfig config;
    const bool launched = RunLauncherWindow(config);
    observer.join();
    if (saved.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", saved.c_str(), 1);

    EXPECT_TRUE(closed);
    EXPECT_FALSE(launched);
    EXPECT_GT(shot.colours, 4u);
    EXPECT_GT(shot.light, 200u);
}

}  // namespace
}  // namespace tavik
