// The window over the headless window system, whatever DISPLAY says.
#include <gtest/gtest.h>

#include <atomic>

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/os/os_window.h"
#include "core/window/os_window_posix.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/buffered_input_layer.h"
#include "tavik/core/log.h"
#include "tavik/core/os_error.h"
#include "tavik/core/os_window.h"
#include "tavik/core/thread/task_section.h"
#include "tavik/core/timer/timer.h"

namespace tavik {
namespace {

using os::WindowEvent;

// What reached the callbacks, one text each.
struct Recorder {
    // Kept in order of arrival, so tests can compare whole sequences and not just totals.
    std::vector<std::string> calls;
    // Optional and not owned. A test that sets it must clear it before its layer goes out of
    // scope.
    BufferedInputLayer* layer = nullptr;

    static Recorder& Of(void* user) { return *static_cast<Recorder*>(user); }
    // The returned callbacks point back to this object, so it must outlive the window that uses
    // them. The lambdas capture nothing and therefore convert to function pointers; they reach the
    // recorder through the user argument alone.
    OsWindowCallbacks Callbacks() {
        OsWindowCallbacks c;
        c.user = this;
        c.size = [](void* u, int w, int h, int kind) {
            Of(u).calls.push_back("size " + std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(kind));
        };
        c.mouseButton = [](void* u, int b, int a) {
            Of(u).calls.push_back("button " + std::to_string(b) + " " + std::to_string(a));
            // Recording and forwarding both happen, so one test can check the raw callbacks and
            // the state of the layer.
            if (Of(u).layer) Of(u).layer->MouseButton(b, a);
        };
        c.mousePos = [](void* u, int x, int y, bool locked) {
            Of(u).calls.push_back("pos " + std::to_string(x) + "," + std::to_string(y) + (locked ? " locked" : ""));
            if (Of(u).layer) Of(u).layer->MousePos(x, y, locked);
        };
        c.wheel = [](void* u, int p) {
            Of(u).calls.push_back("wheel " + std::to_string(p));
            if (Of(u).layer) Of(u).layer->Wheel(p);
        };
        c.key = [](void* u, int k, int a) {
            Of(u).calls.push_back("key " + std::to_string(k) + " " + std::to_string(a));
            if (Of(u).layer) Of(u).layer->Key(k, a);
        };
        c.character = [](void* u, int ch, int a) {
            Of(u).calls.push_back("char " + std::to_string(ch) + " " + std::to_string(a));
            if (Of(u).layer) Of(u).layer->Char(ch, a);
        };
        return c;
    }
};

class WindowTest : public ::testing::Test {
protected:
    // The headless screen is shared by the whole process. Without this reset, display modes,
    // events or held keys from another test would carry over.
    void SetUp() override { Screen().Reset(); }
    void TearDown() override {
        // The window has to close before the screen is reset, because closing it still changes the
        // screen, for example by restoring the desktop mode.
        m_scope.reset();
        Screen().Reset();
    }

    static os::HeadlessScreen& Screen() { return os::GetHeadlessScreen(); }

    // Opens a headless window in a new scope, with the recorder's callbacks unless others are
    // given. The window lives in m_scope, so the returned reference is valid until the next Open
    // or until the scope is reset.
    OsWindowPosix& Open(int width = 800, int height = 600, WindowMode mode = WindowMode::Window,
                        const OsWindowCallbacks* callbacks = nullptr,
                        const TaskSection& thread = TaskSection::ForCurrentWorker()) {
        // The assignment destroys the previous scope, and the window in it, before the new window
        // is created below, so two windows are never open at once.
        m_scope = std::make_unique<LocalScope<16384>>("window test");
        OsWindowParams params;
        params.width = width;
        params.height = height;
        params.mode = mode;
        params.title = "test";
        // Set explicitly, so the choice does not depend on the environment.
        params.system = WindowSystemKind::Headless;
        auto* window = static_cast<OsWindowPosix*>(
            OsWindow::New(*m_scope, thread, params, callbacks ? *callbacks : m_recorder.Callbacks()));
        EXPECT_EQ(window->SystemKind(), WindowSystemKind::Headless);
        return *window;
    }
    void Push(std::initializer_list<WindowEvent> events) {
        // Stops at the first event the screen refuses.
        for (const WindowEvent& e : events) ASSERT_TRUE(Screen().Push(e));
    }

    // Declared before m_scope and so destroyed after it: the window may still call the recorder
    // while it closes.
    Recorder m_recorder;
    std::unique_ptr<LocalScope<16384>> m_scope;
};

TEST_F(WindowTest, OpeningOffTheWindowThreadIsReported) {
    test::ExpectAssertions expect;
    // Outside the pools the caller is worker 0; the window thread here is worker 1.
    Open(800, 600, WindowMode::Window, nullptr, TaskSection::FromMask(2));
    EXPECT_TRUE(expect.Saw("thread.IsCurrent()"));
    // The mask has one bit per worker: 2 stands for worker 1, while 1 stands for worker 0, which
    // is the caller here. This call is therefore correct and the count stays at 1.
    Open(800, 600, WindowMode::Window, nullptr, TaskSection::FromMask(1));
    EXPECT_EQ(expect.Count(), 1);
}

TEST_F(WindowTest, ABudgetOfFiveTakesThreePollsForTwelveEvents) {
    OsWindowPosix& window = Open();
    // Each position differs from the one before, because a repeated position would not be reported
    // as a move.
    for (int i = 1; i <= 12; ++i) Push({WindowEvent::MouseMove(i, i)});
    std::vector<u32> pending;
    for (int poll = 0; poll < 3; ++poll) {
        EXPECT_FALSE(window.PollEvents(5, nullptr));
        pending.push_back(Screen().Pending());
    }
    // 12 - 5 = 7, 7 - 5 = 2, and the last poll takes the remaining 2. Events over the budget stay
    // queued and are not dropped.
    EXPECT_EQ(pending, (std::vector<u32>{7, 2, 0}));
    EXPECT_EQ(m_recorder.calls.size(), 12u);

    Push({WindowEvent::Close()});
    // A close event turns the result of the poll to true.
    EXPECT_TRUE(window.PollEvents(5, nullptr));
}

TEST_F(WindowTest, TheTimeBudgetStopsThePoll) {
    // Each event takes longer than the whole budget to handle.
    OsWindowCallbacks slow;
    // Two milliseconds for each event, so the first one alone uses up the time.
    slow.mousePos = [](void*, int, int, bool) { os::SleepMs(2); };
    OsWindowPosix& window = Open(640, 480, WindowMode::Window, &slow);
    Timer* timer = Timer::New(*m_scope);
    for (int i = 1; i <= 10; ++i) Push({WindowEvent::MouseMove(i, 0)});
    window.PollEvents(0, timer);
    // The time is checked only after an event was handled, so even a slow poll makes progress: one
    // of ten is taken and nine remain. The event budget of 0 sets no limit.
    EXPECT_EQ(Screen().Pending(), 9u);
    window.PollEvents(0, nullptr);
    EXPECT_EQ(Screen().Pending(), 0u) << "no timer, no time budget";
}

TEST_F(WindowTest, AClosedWindowAsksToQuit) {
    OsWindowPosix& window = Open();
    // No event is pushed here; closing the window directly must also make the poll ask to quit.
    window.CloseWindow();
    EXPECT_TRUE(window.PollEvents(0, nullptr));
}

TEST_F(WindowTest, InterruptAndTerminateAreCloseRequests) {
    for (int signal : {SIGINT, SIGTERM}) {
        OsWindowPosix& window = Open();
        // raise returns only after the handler has run in this thread, so the request is there
        // before the poll.
        raise(signal);
        EXPECT_TRUE(window.PollEvents(0, nullptr)) << signal;
        // The first poll takes the request, so the second finds none and a single signal does not
        // quit twice.
        EXPECT_FALSE(window.PollEvents(0, nullptr)) << signal;
        // Closes the window, so the second signal is tested with a new one.
        m_scope.reset();
    }
}

// A signal sent to the process and to its group arrives twice at once: one
// request, the run goes on. A second one a while later, while the first is
// still not taken, ends a run that does not poll, with the interrupt's exit
// code once the log is flushed.
TEST_F(WindowTest, ASignalDeliveredTwiceAtOnceIsOneCloseRequest) {
    OsWindowPosix& window = Open();
    raise(SIGINT);
    raise(SIGINT);
    EXPECT_TRUE(window.PollEvents(0, nullptr));
    // Had the two signals been counted separately, this poll would still find a request.
    EXPECT_FALSE(window.PollEvents(0, nullptr));
}

// A frame that polls slowly is given four of its intervals before its
// scripts are asked to stop.
std::atomic<int> s_stuckAsked{0};

TEST_F(WindowTest, ASlowFrameIsGivenFourOfItsIntervalsBeforeItsScriptsAreStopped) {
    Open();
    s_stuckAsked = 0;
    // The plus sign turns the lambda into the plain function pointer the hook takes.
    SetStuckInterruptHook(+[] { ++s_stuckAsked; });
    // Two takes 500 ms apart teach the code how often this frame polls. Four such intervals are
    // 2000 ms, which is the patience expected after the signal.
    os::TakeCloseRequest();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    os::TakeCloseRequest();
    raise(SIGINT);
    // 1400 ms is more than one second but less than the 2000 ms, so the scripts must not have been
    // asked yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(1400));
    EXPECT_EQ(s_stuckAsked.load(), 0) << "asked after a second, within four 500 ms intervals";
    // Waits for at most 100 times 50 ms and ends as soon as the hook has run, so a busy machine
    // does not fail the test.
    for (int i = 0; i < 100 && s_stuckAsked.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(s_stuckAsked.load(), 1);
    // Asking the scripts to stop does not use up the close request; it is still there to be taken.
    EXPECT_TRUE(os::TakeCloseRequest());
    // The hook is global, so it is removed before other tests raise signals.
    SetStuckInterruptHook(nullptr);
}

TEST_F(WindowTest, ALaterSecondSignalEndsARunThatDoesNotPoll) {
    // This style runs the test program afresh for the child process, which is needed because a
    // plain fork would copy only the calling thread and not the one that watches for signals.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The signals are 600 ms apart, so the second is a new request and not a duplicate delivery.
    // If nothing ends the child, it leaves with code 0 after 30 seconds and the expected exit code
    // fails.
    EXPECT_EXIT(
        {
            Open();
            raise(SIGINT);
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            raise(SIGINT);
            // The watch thread ends the run; this one would only poll.
            std::this_thread::sleep_for(std::chrono::seconds(30));
            std::exit(0);
        },
        testing::ExitedWithCode(kInterruptExitCode), "");
}

// One sequence of events and what the layer should hold afterwards. Repeats do not count as
// further presses, but each of them types its characters again.
struct KeyCase {
    const char* name;
    std::vector<WindowEvent> events;
    // The slot to inspect, which need not be a key that was pressed: for an unknown key, slot 'X'
    // must stay at zero.
    int key;
    u32 presses, releases;
    u8 state;
    std::u16string typed;
};

TEST_F(WindowTest, KeysReachTheLayerOncePerPress) {
    // The control characters 0x01 and 0x9F are dropped, as is the carriage return of the numpad
    // enter key. A key without a code changes no key state but still types its character.
    const KeyCase cases[] = {
        {"press and release in one frame",
         {WindowEvent::KeyDown('A', u"a"), WindowEvent::KeyUp('A', u"a")},
         'A',
         1,
         1,
         0,
         u"a"},
        {"held with repeats",
         {WindowEvent::KeyDown('B', u"b"), WindowEvent::KeyDown('B', u"b"), WindowEvent::KeyDown('B', u"b")},
         'B',
         1,
         0,
         1,
         u"bbb"},
        {"special key", {WindowEvent::KeyDown(Key::F1), WindowEvent::KeyUp(Key::F1)}, Key::F1, 1, 1, 0, u""},
        {"only typable characters", {WindowEvent::KeyDown('E', u"\x01\x9f\xe9~")}, 'E', 1, 0, 1, u"\xe9~"},
        {"a key without a code types still", {WindowEvent::KeyDown(Key::Unknown, u"x")}, 'X', 0, 0, 0, u"x"},
        {"numpad enter", {WindowEvent::KeyDown(Key::NumpadEnter, u"\r")}, Key::NumpadEnter, 1, 0, 1, u""},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Constructed with true, the layer takes its own lock inside the handlers. The test
        // therefore locks it only after the poll, to read the result.
        BufferedInputLayer layer(true);
        m_recorder.layer = &layer;
        OsWindowPosix& window = Open();
        for (const WindowEvent& e : c.events) Push({e});
        window.PollEvents(0, nullptr);
        layer.Lock();
        const BufferedInput& in = layer.Input();
        EXPECT_EQ(in.keyPresses[c.key], c.presses);
        EXPECT_EQ(in.keyReleases[c.key], c.releases);
        EXPECT_EQ(in.keys[c.key], c.state);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(in.characters), in.characterCount), c.typed);
        // Ends the frame: the counts and typed characters are cleared, which the next two checks
        // confirm.
        layer.EndFrame(false, false, false);
        EXPECT_EQ(layer.Input().keyPresses[c.key], 0u);
        EXPECT_EQ(layer.Input().characterCount, 0u);
        layer.Unlock();
        // The layer is local to this loop pass, so the recorder must let go of it before the
        // window closes.
        m_recorder.layer = nullptr;
        m_scope.reset();
        Screen().Reset();
    }
}

TEST_F(WindowTest, RepeatsCallTheKeyCallbackEachTimeAndReleaseTheirCharacters) {
    OsWindowPosix& window = Open();
    // 81 is 'Q' and 113 is 'q'. The second key-up finds the key no longer held, so the key is
    // released once, while the character is released as often as it was typed.
    Push({WindowEvent::KeyDown('Q', u"q"), WindowEvent::KeyDown('Q', u"q"), WindowEvent::KeyUp('Q', u"q"),
          WindowEvent::KeyUp('Q', u"q")});
    window.PollEvents(0, nullptr);
    EXPECT_EQ(m_recorder.calls, (std::vector<std::string>{"key 81 1", "char 113 1", "key 81 1", "char 113 1",
                                                          "key 81 0", "char 113 0", "char 113 0"}));
}

TEST_F(WindowTest, AShiftThatIsUpWithoutAnEventIsReleasedByThePoll) {
    OsWindowPosix& window = Open();
    Push({WindowEvent::KeyDown(Key::LeftShift), WindowEvent::KeyDown(Key::RightShift)});
    window.PollEvents(0, nullptr);
    // Drops the two presses, so that only what the next poll reports is left.
    m_recorder.calls.clear();
    // Changes the state of the keyboard without queuing an event. The poll has to compare the
    // shift keys with that state, or the left one would stay held for good.
    Screen().SetKeyDown(Key::LeftShift, false);  // its release never arrived
    window.PollEvents(0, nullptr);
    EXPECT_EQ(m_recorder.calls, (std::vector<std::string>{"key 287 0"}));

    m_recorder.calls.clear();
    // The right shift was still down at the previous poll, so it was left alone until this event.
    Push({WindowEvent::KeyUp(Key::RightShift)});
    window.PollEvents(0, nullptr);
    EXPECT_EQ(m_recorder.calls, (std::vector<std::string>{"key 288 0"}));
}

TEST_F(WindowTest, ReleasingOneShiftKeepsTheOtherHeld) {
    OsWindowPosix& window = Open();
    // Left and right are tracked as separate keys, so releasing one must not produce a release of
    // the other.
    Push({WindowEvent::KeyDown(Key::LeftShift), WindowEvent::KeyDown(Key::RightShift),
          WindowEvent::KeyUp(Key::LeftShift)});
    window.PollEvents(0, nullptr);
    EXPECT_EQ(m_recorder.calls, (std::vector<std::string>{"key 287 1", "key 288 1", "key 287 0"}));
}

TEST_F(WindowTest, WheelNotchesAndButtons) {
    BufferedInputLayer layer(true);
    m_recorder.layer = &layer;
    OsWindowPosix& window = Open();
    // 120 units make one notch, and the callback receives the running position, not the step. Half
    // a notch back leaves that position at 2.
    Push({WindowEvent::Wheel(120), WindowEvent::Wheel(120), WindowEvent::Wheel(-60), WindowEvent::ButtonDown(1),
          WindowEvent::ButtonUp(1), WindowEvent::ButtonDown(3)});
    window.PollEvents(0, nullptr);
    EXPECT_EQ(m_recorder.calls,
              (std::vector<std::string>{"wheel 1", "wheel 2", "wheel 2", "button 1 1", "button 1 0", "button 3 1"}));
    layer.Lock();
    // The layer turns positions into the movement of the frame, here from 0 to 2.
    EXPECT_EQ(layer.Input().wheelDelta, 2);  // both notches of the frame
    EXPECT_EQ(layer.Input().buttonPresses[1], 1u);
    EXPECT_EQ(layer.Input().buttonReleases[1], 1u);
    EXPECT_EQ(layer.Input().buttons[3], 1);
    layer.EndFrame(false, false, false);
    // Ending the frame keeps its wheel movement as the previous one.
    EXPECT_EQ(layer.Input().previousWheelDelta, 2);
    layer.Unlock();
    // Button 3 is still down, so the window goes on capturing the mouse, even though button 1 was
    // released.
    EXPECT_TRUE(Screen().Window().captured);
    m_recorder.layer = nullptr;
}

TEST_F(WindowTest, EveryMoveOfAFrameCountsInTheMouseDelta) {
    BufferedInputLayer layer(true);
    m_recorder.layer = &layer;
    OsWindowPosix& window = Open();
    // Gives the layer a known position first, so the next frame measures from 10,10 and not from
    // the unknown start.
    Push({WindowEvent::MouseMove(10, 10)});
    window.PollEvents(0, nullptr);
    layer.Lock();
    layer.EndFrame(false, false, false);
    layer.Unlock();
    Push({WindowEvent::MouseMove(20, 15), WindowEvent::MouseMove(30, 25), WindowEvent::MouseMove(30, 25)});
    window.PollEvents(0, nullptr);
    layer.Lock();
    // 10 to 20 to 30 makes 20, and 10 to 15 to 25 makes 15: the steps of a frame add up.
    EXPECT_EQ(layer.Input().mouseDx, 20);
    EXPECT_EQ(layer.Input().mouseDy, 15);
    EXPECT_EQ(layer.Input().mouseX, 30);
    EXPECT_EQ(layer.Input().mouseY, 25);
    layer.Unlock();
    EXPECT_EQ(m_recorder.calls.back(), "pos 30,25") << "a repeated position is no move";
    // One call from the first frame and two from the second; the repeated position adds none.
    EXPECT_EQ(m_recorder.calls.size(), 3u);
    m_recorder.layer = nullptr;
}

TEST_F(WindowTest, ALockedCursorReportsMotionAndStaysCentred) {
    OsWindowPosix& window = Open(800, 600);
    // Hiding the cursor locks it: it is captured and put at the centre, which is 400,300 in a
    // window of 800 by 600.
    window.ShowMouseCursor(false);
    os::HeadlessScreen::WindowState state = Screen().Window();
    EXPECT_FALSE(state.cursorVisible);
    EXPECT_TRUE(state.captured);
    EXPECT_EQ(state.cursorX, 400);
    EXPECT_EQ(state.cursorY, 300);

    Push({WindowEvent::MouseMove(405, 298)});
    window.PollEvents(0, nullptr);
    // The cursor was put back to the centre after the first move, so 403,300 means 3 to the right.
    // The callback reports the sum of all motion, 5 + 3 = 8, and -2 stays as it was.
    Push({WindowEvent::MouseMove(403, 300)});
    window.PollEvents(0, nullptr);
    EXPECT_EQ(m_recorder.calls, (std::vector<std::string>{"pos 5,-2 locked", "pos 8,-2 locked"}));

    // Showing the cursor undoes both the capture and the lock.
    window.ShowMouseCursor(true);
    state = Screen().Window();
    EXPECT_TRUE(state.cursorVisible);
    EXPECT_FALSE(state.captured);
    EXPECT_FALSE(window.IsLocked());
}

TEST_F(WindowTest, FocusLossFreesALockedCursorUntilFocusReturns) {
    OsWindowPosix& window = Open();
    window.ShowMouseCursor(false);
    // Another program may need the cursor now, so it is freed, but the wish to lock it is
    // remembered and applied again on return.
    Push({WindowEvent::Activate(false, false)});
    window.PollEvents(0, nullptr);
    EXPECT_TRUE(Screen().Window().cursorVisible);
    EXPECT_FALSE(window.IsLocked());
    Push({WindowEvent::Activate(true, false)});
    window.PollEvents(0, nullptr);
    EXPECT_FALSE(Screen().Window().cursorVisible);
    EXPECT_TRUE(window.IsLocked());
}

TEST_F(WindowTest, FullScreenTakesTheClosestModeAndLeavesItWhileInactive) {
    // The mode of exactly 1000 by 700 has 16 bits while the desktop uses 32, so it is passed over.
    // The nearest at 32 bits is 1024 by 768, and of its three refresh rates 60 is preferred, which
    // gives index 2.
    const DisplayMode modes[] = {{1920, 1080, 32, 60}, {1024, 768, 32, 75}, {1024, 768, 32, 60},
                                 {1024, 768, 32, 50},  {1000, 700, 16, 60}, {800, 600, 32, 60}};
    Screen().SetDisplayModes(modes, 6, 0);
    OsWindowPosix& window = Open(1000, 700, WindowMode::FullScreen);
    EXPECT_EQ(window.DisplayModeInUse(), 2);
    EXPECT_EQ(Screen().CurrentMode().refreshRate, 60);
    EXPECT_EQ(Screen().CurrentMode().width, 1024);
    EXPECT_EQ(window.RefreshRate(), 60);
    os::HeadlessScreen::WindowState state = Screen().Window();
    EXPECT_TRUE(state.borderless);
    EXPECT_TRUE(state.topmost);
    EXPECT_FALSE(state.cursorVisible);
    EXPECT_EQ(state.width, 1024);
    EXPECT_EQ(state.height, 768);

    // Losing focus gives the desktop its own mode and cursor back and minimises the window.
    Push({WindowEvent::Activate(false, false)});
    window.PollEvents(0, nullptr);
    EXPECT_TRUE(window.IsIconified());
    EXPECT_TRUE(Screen().Window().minimised);
    EXPECT_TRUE(Screen().Window().cursorVisible);
    EXPECT_EQ(Screen().CurrentMode().width, 1920);

    // Coming back restores the window and sets the chosen mode again.
    Push({WindowEvent::Activate(true, true)});
    window.PollEvents(0, nullptr);
    EXPECT_FALSE(window.IsIconified());
    EXPECT_FALSE(Screen().Window().minimised);
    EXPECT_FALSE(Screen().Window().cursorVisible);
    EXPECT_EQ(Screen().CurrentMode().width, 1024);

    // The window is closed while its mode is in use, so this shows that closing restores the
    // desktop.
    m_scope.reset();
    EXPECT_EQ(Screen().CurrentMode().width, 1920) << "closing restores the desktop mode";
    EXPECT_FALSE(Screen().Window().open);
}

// A window that closes without reading its events leaves none of them to the
// next window: the full-screen window's own resize, a key held down.
TEST_F(WindowTest, TheNextWindowGetsNoneOfAClosedWindowsEvents) {
    Open(320, 200, WindowMode::FullScreen);
    // Without a queued event the rest of the test would prove nothing.
    ASSERT_GT(Screen().Pending(), 0u) << "the mode change's resize";
    Push({WindowEvent::KeyDown(Key::F1)});
    m_scope.reset();
    EXPECT_EQ(Screen().Pending(), 0u);
    // The key is released too; otherwise the next window would see it as held without ever having
    // received a press.
    EXPECT_FALSE(Screen().IsKeyDown(Key::F1));

    OsWindowPosix& window = Open(320, 200);
    window.PollEvents(0, nullptr);
    EXPECT_EQ(window.GetWidth(), 320);
    EXPECT_EQ(window.GetHeight(), 200);
    // The message is evaluated only if the check fails, and then the list has a first element.
    EXPECT_TRUE(m_recorder.calls.empty()) << m_recorder.calls.front();
}

TEST_F(WindowTest, AModeThatCannotBeSetKeepsTheDesktopSize) {
    const DisplayMode modes[] = {{1920, 1080, 32, 60}, {1280, 720, 32, 60}};
    Screen().SetDisplayModes(modes, 2, 0);
    OsWindowPosix& window = Open(1920, 1080, WindowMode::FullScreen);
    EXPECT_EQ(window.DisplayModeInUse(), 0);
    // From here on each change of mode is refused, while the first one had succeeded.
    Screen().SetModeChangesFail(true);
    window.SetWindowSize(1280, 720);
    // -2 marks a failed change, unlike the -1 that PickDisplayMode returns when there is nothing
    // to pick. Screen and window both stay at 1920.
    EXPECT_EQ(window.DisplayModeInUse(), -2);
    EXPECT_EQ(Screen().CurrentMode().width, 1920);
    EXPECT_EQ(Screen().Window().width, 1920);
}

TEST_F(WindowTest, ScreenSizedWindowsAndResizing) {
    // A size of 0 by 0 asks for a borderless window as large as the screen.
    OsWindowPosix& screenSized = Open(0, 0);
    EXPECT_EQ(screenSized.GetWidth(), 1920);
    EXPECT_EQ(screenSized.GetHeight(), 1080);
    EXPECT_TRUE(Screen().Window().borderless);

    // Opening this window closes the first one, so screenSized must not be used any more.
    OsWindowPosix& window = Open(640, 480);
    EXPECT_FALSE(Screen().Window().borderless);
    window.SetWindowSize(1024, 600);
    // Handles a queued resize before the sizes and the callback are checked.
    window.PollEvents(0, nullptr);
    EXPECT_EQ(window.GetWidth(), 1024);
    EXPECT_EQ(window.GetHeight(), 600);
    EXPECT_EQ(m_recorder.calls.back(), "size 1024x600 0");
}

TEST(DisplayModes, PickTheClosestSizeAtTheCurrentDepthPreferring60Hz) {
    // Color depth filters first, then the nearest size wins, and the refresh rate only decides
    // between modes of equal size. So 1920 by 1080 at 60 Hz still picks the 144 Hz mode. 1000 by
    // 700 gives index 3 at 60 Hz, but index 1 at 75 Hz or when the rate is 0.
    const DisplayMode modes[] = {
        {800, 600, 32, 60},  {1024, 768, 32, 75}, {1024, 768, 32, 59},   {1024, 768, 32, 60},
        {1280, 720, 32, 60}, {1000, 700, 16, 60}, {1920, 1080, 32, 144},
    };
    struct Case {
        int width, height, depth, refresh, expected;
    } cases[] = {
        {1000, 700, 32, 60, 3},  {1000, 700, 16, 60, 5}, {1000, 700, 32, 75, 1}, {1000, 700, 32, 0, 1},
        {1920, 1080, 32, 60, 6}, {640, 480, 32, 60, 0},  {1280, 700, 32, 60, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PickDisplayMode(modes, 7, c.width, c.height, c.depth, c.refresh), c.expected)
            << c.width << "x" << c.height << " " << c.depth << " bits " << c.refresh << " Hz";
    // With no modes to choose from, the result is -1.
    EXPECT_EQ(PickDisplayMode(modes, 0, 1000, 700, 32, 60), -1);
}

TEST(KeyCodes, KeySymbolsMapToEngineKeys) {
    // Letters map to their capital, also beyond ASCII: 0xE9 becomes 0xC9. 0xF7, 0xDF and 0xFF have
    // no capital in Latin-1 and stay as they are. Several symbols can lead to one key, as 0xFFAE
    // and 0xFF9F both do to the numpad decimal, and symbols without a match give Key::Unknown.
    struct Case {
        u64 keysym;
        int key;
    } cases[] = {
        {'a', 'A'},
        {'Z', 'Z'},
        {'1', '1'},
        {' ', Key::Space},
        {';', ';'},
        {0xE9, 0xC9},
        {0xF7, 0xF7},
        {0xDF, 0xDF},
        {0xFF, 0xFF},
        {0xFF1B, Key::Escape},
        {0xFFBE, Key::F1},
        {0xFFD5, Key::F24},
        {0xFF52, Key::Up},
        {0xFF54, Key::Down},
        {0xFF51, Key::Left},
        {0xFF53, Key::Right},
        {0xFFE1, Key::LeftShift},
        {0xFFE2, Key::RightShift},
        {0xFFE3, Key::LeftControl},
        {0xFFE4, Key::RightControl},
        {0xFFE9, Key::LeftAlt},
        {0xFFEA, Key::RightAlt},
        {0xFE03, Key::RightAlt},
        {0xFF09, Key::Tab},
        {0xFF0D, Key::Enter},
        {0xFF08, Key::Backspace},
        {0xFF63, Key::Insert},
        {0xFFFF, Key::Delete},
        {0xFF55, Key::PageUp},
        {0xFF56, Key::PageDown},
        {0xFF50, Key::Home},
        {0xFF57, Key::End},
        {0xFFB0, Key::Numpad0},
        {0xFFB9, Key::Numpad9},
        {0xFF9C, Key::Numpad0 + 1},
        {0xFF95, Key::Numpad0 + 7},
        {0xFFAF, Key::NumpadDivide},
        {0xFFAA, Key::NumpadMultiply},
        {0xFFAD, Key::NumpadSubtract},
        {0xFFAB, Key::NumpadAdd},
        {0xFFAE, Key::NumpadDecimal},
        {0xFF9F, Key::NumpadDecimal},
        {0xFF8D, Key::NumpadEnter},
        {0xFFEB, Key::Unknown},
        {0x1000000, Key::Unknown},
    };
    for (const Case& c : cases) EXPECT_EQ(os::KeyFromKeySym(c.keysym), c.key) << std::hex << c.keysym;
}

// ---------------------------------------------------------------- buffered input layer

TEST(BufferedInputLayer, StartsEmptyWithUnknownPositions) {
    // A position of -1 stands for unknown, which differs from the valid corner 0,0.
    BufferedInputLayer layer(true);
    layer.Lock();
    EXPECT_EQ(layer.Input().mouseX, -1);
    EXPECT_EQ(layer.Input().mouseY, -1);
    EXPECT_EQ(layer.Input().characterCount, 0u);
    layer.Unlock();
}

TEST(BufferedInputLayer, TheCaptureFlagStopsTheChain) {
    BufferedInputLayer gui(true), devices(true);
    BufferedInputLayer* chain[] = {&gui, &devices};
    gui.Lock();
    // The flags given at the end of a frame decide what the handlers capture afterwards; here only
    // keys are held back.
    gui.EndFrame(false, true, false);  // the developer GUI wants the keyboard
    gui.Unlock();
    // Front to back until a layer captures the event.
    auto dispatch = [&](auto&& handler) {
        // A handler returns true when its layer captures the event, and then the layers behind it
        // are skipped.
        for (BufferedInputLayer* layer : chain)
            if (handler(*layer)) return;
    };
    dispatch([](BufferedInputLayer& l) { return l.Key('W', InputAction::Press); });
    dispatch([](BufferedInputLayer& l) { return l.Char('w', InputAction::Press); });
    dispatch([](BufferedInputLayer& l) { return l.MouseButton(MouseInput::Left, InputAction::Press); });
    devices.Lock();
    EXPECT_EQ(devices.Input().keyPresses['W'], 0u);
    // Characters and mouse buttons are not covered by the keyboard flag, so both get through to
    // the second layer.
    EXPECT_EQ(devices.Input().characterCount, 1u);
    EXPECT_EQ(devices.Input().buttonPresses[MouseInput::Left], 1u);
    devices.Unlock();
    gui.Lock();
    // Capturing keeps the event from later layers only; the capturing layer still records it.
    EXPECT_EQ(gui.Input().keyPresses['W'], 1u);
    gui.Unlock();
}

TEST(BufferedInputLayer, TypedCharactersAreCapped) {
    BufferedInputLayer layer(true);
    // Sends ten characters too many. The surplus is dropped and the first ones are kept, as the
    // check of the last slot shows.
    for (u32 i = 0; i < BufferedInput::kMaxCharacters + 10; ++i) layer.Char('a' + int(i % 26), InputAction::Press);
    // Only a press types a character; a release adds nothing.
    layer.Char('z', InputAction::Release);
    layer.Lock();
    EXPECT_EQ(layer.Input().characterCount, BufferedInput::kMaxCharacters);
    EXPECT_EQ(layer.Input().characters[BufferedInput::kMaxCharacters - 1],
              'a' + (BufferedInput::kMaxCharacters - 1) % 26);
    layer.Unlock();
}

TEST(BufferedInputLayer, OutOfRangeInputIsReportedAndIgnored) {
    BufferedInputLayer layer(true);
    test::ExpectAssertions expected;
    // Key codes and buttons are used as array indices, so values outside the range must be
    // rejected before anything is stored. Key::Last itself is still valid.
    layer.Key(Key::Last + 1, InputAction::Press);
    layer.Key(-1, InputAction::Press);
    layer.MouseButton(MouseInput::Last + 1, InputAction::Press);
    EXPECT_TRUE(expected.Saw("k >= 0 && k <= Key::Last"));
    EXPECT_TRUE(expected.Saw("b >= 0 && b <= MouseInput::Last"));
    // One report for each of the three calls.
    EXPECT_EQ(expected.Count(), 3);
}

TEST(BufferedInputLayer, WithoutItsOwnLockTheOwnerMustHoldIt) {
    BufferedInputLayer layer(false);
    {
        // Limited to this block, so the correct call below runs without it.
        test::ExpectAssertions expected;
        layer.Key('A', InputAction::Press);
        EXPECT_TRUE(expected.Saw("lock.dbg_IsLocked()"));
    }
    // Constructed with false, the layer does not lock by itself. The owner holds the lock across
    // the call and also while reading the result.
    FutexLock held(layer.GetFutex());
    layer.Key('B', InputAction::Press);
    EXPECT_EQ(layer.Input().keys['B'], 1);
}

// ---------------------------------------------------------------- error texts

std::vector<std::string>* s_lines = nullptr;
// The hook has no user argument, so the target list is passed through a global pointer; while that
// is null, lines are dropped.
void CollectLine(const char* text) {
    if (s_lines) s_lines->push_back(text);
}

TEST(WindowErrors, LoggedWithTheSystemText) {
    std::vector<std::string> lines;
    // The list is set before the hook and cleared after it is removed, so the hook does not see a
    // pointer to a list that is gone.
    s_lines = &lines;
    SetProfilerLogHook(&CollectLine);
    LogWindowsError(EACCES);
    LogWindowsError(123456);
    SetProfilerLogHook(nullptr);
    s_lines = nullptr;
    ASSERT_EQ(lines.size(), 2u);
    // Searches within the line, because other text precedes the first separator.
    EXPECT_NE(lines[0].find(" : ERROR : todo : ERRORMESSAGE: Permission denied\r\n"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(" : ERROR : todo : ERRORNUMBER: 123456\r\n"), std::string::npos) << lines[1];
    EXPECT_STREQ(FormatWindowsError(ENOENT), "No such file or directory");
    // An unknown number has no text and gives null, which is why the log falls back to printing
    // the number itself.
    EXPECT_EQ(FormatWindowsError(123456), nullptr);
}

}  // namespace
}  // namespace tavik
