// The headless window system: a virtual screen with injected events. SIGINT
// and SIGTERM become the window's close request, so Ctrl-C or `timeout` end
// a headless run in order.
#include "core/os/os_window.h"
#include "tavik/core/alloc/scope.h"

namespace tavik::os {

namespace {

// Window calls become reads and writes of one process-wide HeadlessScreen, which plays the part of
// display, keyboard and event queue. Whoever drives a run pushes events and key states into the
// screen, and NextEvent pops them in the order they were pushed, after any pending close request.
// Frames go the other way: Present copies pixels into the screen and LastFrame hands out a copy of
// them. The screen's methods here take its lock one by one, so the window state is read as a copy,
// changed, and written back as a whole.
constexpr DisplayMode kDefaultModes[] = {
    {1280, 720, 32, 60},  {1600, 900, 32, 60},  {1920, 1080, 32, 60}, {1920, 1080, 32, 144},
    {2560, 1440, 32, 60}, {1920, 1080, 16, 60}, {1024, 768, 32, 60},
};
// An index into the table above: 1920x1080, 32 bits, 60. Reset makes it both the desktop and the
// current mode, so it must stay below the number of entries.
constexpr u32 kDefaultDesktopMode = 2;

class HeadlessWindowSystem final : public WindowSystem {
public:
    // Close does nothing on a window already closed, so destroying after an explicit Close is
    // fine, and destroying without one still takes the signal handlers down.
    ~HeadlessWindowSystem() override { Close(); }

    WindowSystemKind Kind() const override { return WindowSystemKind::Headless; }

    bool Open(const WindowOpenParams& params) override {
        // Built fresh instead of from the stored state, so that capture or a minimised flag left
        // by an earlier window does not carry over.
        HeadlessScreen::WindowState state = {};
        state.open = true;
        state.cursorVisible = true;
        state.borderless = params.borderless;
        state.topmost = params.topmost;
        state.width = params.width;
        state.height = params.height;
        GetHeadlessScreen().SetWindow(state);
        InstallCloseSignals();
        m_open = true;
        return true;
    }

    void Close() override {
        // A second Close stops here, so the signal handlers are not removed twice for one Open.
        if (!m_open) return;
        m_open = false;
        RemoveCloseSignals();
        HeadlessScreen& screen = GetHeadlessScreen();
        // Starts from the stored state, so size, position and style stay readable after the close.
        HeadlessScreen::WindowState state = screen.Window();
        state.open = false;
        state.captured = false;
        state.cursorVisible = true;
        screen.SetWindow(state);
        // Also lets go of the held keys, so the next window starts without old input.
        screen.DropEvents();
    }

    bool NextEvent(WindowEvent* event) override {
        // Asked before the queue, so a close request does not wait behind injected events.
        if (TakeCloseRequest()) {
            *event = WindowEvent::Close();
            return true;
        }
        return GetHeadlessScreen().Pop(event);
    }

    void ScreenSize(int* width, int* height) override {
        // Fetched once, so width and height belong to the same mode even if another thread
        // switches modes meanwhile.
        const DisplayMode mode = GetHeadlessScreen().CurrentMode();
        *width = mode.width;
        *height = mode.height;
    }
    // No screen: the graphics layer keeps its own display.
    u32 ScreenOutputs(ScreenOutput*, u32) override { return 0; }
    u32 DisplayModeCount() override { return GetHeadlessScreen().ModeCount(); }
    DisplayMode GetDisplayMode(u32 index) override { return GetHeadlessScreen().Mode(index); }
    DisplayMode CurrentDisplayMode() override { return GetHeadlessScreen().CurrentMode(); }
    bool SetDisplayMode(const DisplayMode& mode) override { return GetHeadlessScreen().SetMode(mode); }
    void RestoreDesktopMode() override { GetHeadlessScreen().RestoreDesktopMode(); }

    void Resize(int width, int height) override {
        HeadlessScreen& screen = GetHeadlessScreen();
        HeadlessScreen::WindowState state = screen.Window();
        // An unchanged size sends no event, so a handler that answers a Size event by resizing to
        // that same size does not loop.
        if (state.width == width && state.height == height) return;
        state.width = width;
        state.height = height;
        // Stored before the event is pushed: whoever pops the event already finds the new size in
        // Window().
        screen.SetWindow(state);
        // The window system's answer, as a real one sends it.
        screen.Push(WindowEvent::Size(width, height));
    }
    void PlaceAsPopup(int x, int y, int width, int height) override {
        HeadlessScreen& screen = GetHeadlessScreen();
        HeadlessScreen::WindowState state = screen.Window();
        state.x = x;
        state.y = y;
        state.borderless = true;
        state.topmost = true;
        // Written before Resize, which reads the state afresh and returns early when the size is
        // unchanged.
        screen.SetWindow(state);
        Resize(width, height);
    }
    void Minimise() override { SetMinimised(true); }
    void Restore() override { SetMinimised(false); }
    void ShowCursor(bool show) override {
        // A lambda without captures converts to the plain function pointer Change takes, so the
        // flag travels as an int, 0 or 1.
        Change([](HeadlessScreen::WindowState& s, int v, int) { s.cursorVisible = v != 0; }, show, 0);
    }
    void CaptureMouse(bool capture) override {
        Change([](HeadlessScreen::WindowState& s, int v, int) { s.captured = v != 0; }, capture, 0);
    }
    void SetCursorPosition(int x, int y) override {
        Change(
            [](HeadlessScreen::WindowState& s, int cx, int cy) {
                s.cursorX = cx;
                s.cursorY = cy;
            },
            x, y);
    }
    bool IsKeyPhysicallyDown(int key) override { return GetHeadlessScreen().IsKeyDown(key); }
    bool Present(const u32* pixels, int width, int height, int stride) override {
        // The stride counts pixels, not bytes, and may exceed the width when rows are padded.
        if (!m_open || !pixels || width <= 0 || height <= 0 || stride < width) return false;
        GetHeadlessScreen().StoreFrame(pixels, width, height, stride);
        return true;
    }
    u32* FrameBuffer(int width, int height, int* stride) override {
        if (!m_open || width <= 0 || height <= 0) return nullptr;
        // Grown when a larger frame arrives, so equal frames reuse it.
        const size_t n = size_t(width) * size_t(height);
        // Growing can move the storage, so a pointer from an earlier FrameBuffer call must not be
        // kept.
        if (m_frame.size() < n) m_frame.resize(n);
        m_frameWidth = width;
        m_frameHeight = height;
        *stride = width;
        return m_frame.data();
    }
    bool ShowFrameBuffer() override {
        if (!m_open || m_frameWidth <= 0) return false;
        // The screen keeps 0x00RRGGBB words.
        u32* pixels = m_frame.data();
        // Clears the top byte in place: 0xFF102030 becomes 0x00102030.
        for (size_t i = 0, n = size_t(m_frameWidth) * size_t(m_frameHeight); i < n; ++i) pixels[i] &= 0xFFFFFFu;
        return Present(pixels, m_frameWidth, m_frameHeight, m_frameWidth);
    }

private:
    void SetMinimised(bool minimised) {
        Change([](HeadlessScreen::WindowState& s, int v, int) { s.minimised = v != 0; }, minimised, 0);
    }
    void Change(void (*change)(HeadlessScreen::WindowState&, int, int), int a, int b) {
        HeadlessScreen& screen = GetHeadlessScreen();
        HeadlessScreen::WindowState state = screen.Window();
        change(state, a, b);
        screen.SetWindow(state);
    }

    bool m_open = false;
    std::vector<u32> m_frame;
    // Zero until FrameBuffer has succeeded once, which is how ShowFrameBuffer knows there is
    // nothing to show.
    int m_frameWidth = 0, m_frameHeight = 0;
};

}  // namespace

WindowSystem* CreateHeadlessWindowSystem(Scope& scope) { return scope.New<HeadlessWindowSystem>(); }

HeadlessScreen::HeadlessScreen() { Reset(); }

void HeadlessScreen::Reset() {
    FutexLock lock(m_lock);
    m_head = 0;
    m_count = 0;
    m_modeCount = 0;
    for (const DisplayMode& mode : kDefaultModes) m_modes[m_modeCount++] = mode;
    m_desktopMode = m_currentMode = kDefaultDesktopMode;
    m_modeChangesFail = false;
    for (bool& key : m_keys) key = false;
    m_window = {};
    m_window.cursorVisible = true;
    // A zero width makes LastFrame report no frame; the pixel storage itself is kept for reuse.
    m_frameWidth = m_frameHeight = 0;
    m_presents = 0;
}

// The free slot lies m_count places after the head, wrapping round: head 3 with 2 events queued
// writes slot 5. A full queue refuses the event and leaves the key table alone.
bool HeadlessScreen::Push(const WindowEvent& event) {
    FutexLock lock(m_lock);
    if (m_count == kMaxEvents) return false;
    m_events[(m_head + m_count++) % kMaxEvents] = event;
    const bool keyEvent = event.type == WindowEvent::Type::KeyDown || event.type == WindowEvent::Type::KeyUp;
    // The key table changes on the push, not the pop, so IsKeyDown can be ahead of the events
    // still queued.
    if (keyEvent && event.a >= 0 && event.a <= Key::Last) m_keys[event.a] = event.type == WindowEvent::Type::KeyDown;
    return true;
}

bool HeadlessScreen::Pop(WindowEvent* event) {
    FutexLock lock(m_lock);
    if (m_count == 0) return false;
    *event = m_events[m_head];
    m_head = (m_head + 1) % kMaxEvents;
    --m_count;
    return true;
}

void HeadlessScreen::DropEvents() {
    FutexLock lock(m_lock);
    m_head = 0;
    m_count = 0;
    for (bool& key : m_keys) key = false;
}

u32 HeadlessScreen::Pending() {
    FutexLock lock(m_lock);
    return m_count;
}

// Modes past kMaxModes are cut off, and a current index outside the kept ones falls back to 0. The
// chosen mode also becomes the one RestoreDesktopMode returns to.
void HeadlessScreen::SetDisplayModes(const DisplayMode* modes, u32 count, u32 current) {
    FutexLock lock(m_lock);
    m_modeCount = count < kMaxModes ? count : kMaxModes;
    for (u32 i = 0; i < m_modeCount; ++i) m_modes[i] = modes[i];
    m_desktopMode = m_currentMode = current < m_modeCount ? current : 0;
}

u32 HeadlessScreen::ModeCount() {
    FutexLock lock(m_lock);
    return m_modeCount;
}

DisplayMode HeadlessScreen::Mode(u32 index) {
    FutexLock lock(m_lock);
    return index < m_modeCount ? m_modes[index] : DisplayMode{};
}

DisplayMode HeadlessScreen::CurrentMode() {
    FutexLock lock(m_lock);
    // The check matters for an empty list, where the index is 0 and there is no mode to read.
    return m_currentMode < m_modeCount ? m_modes[m_currentMode] : DisplayMode{};
}

bool HeadlessScreen::SetMode(const DisplayMode& mode) {
    FutexLock lock(m_lock);
    if (m_modeChangesFail) return false;
    for (u32 i = 0; i < m_modeCount; ++i) {
        const DisplayMode& m = m_modes[i];
        // All four values must match: with the default table 1920x1080, 32 bits at 144 selects
        // index 3, while the same size at 75 fails and keeps the current mode.
        if (m.width == mode.width && m.height == mode.height && m.bitsPerPixel == mode.bitsPerPixel &&
            m.refreshRate == mode.refreshRate) {
            m_currentMode = i;
            return true;
        }
    }
    return false;
}

void HeadlessScreen::RestoreDesktopMode() {
    FutexLock lock(m_lock);
    m_currentMode = m_desktopMode;
}

void HeadlessScreen::SetModeChangesFail(bool fail) {
    FutexLock lock(m_lock);
    // Makes later SetMode calls fail before any lookup; RestoreDesktopMode does not look at it.
    m_modeChangesFail = fail;
}

void HeadlessScreen::SetKeyDown(int key, bool down) {
    FutexLock lock(m_lock);
    if (key >= 0 && key <= Key::Last) m_keys[key] = down;
}

bool HeadlessScreen::IsKeyDown(int key) {
    FutexLock lock(m_lock);
    return key >= 0 && key <= Key::Last && m_keys[key];
}

HeadlessScreen::WindowState HeadlessScreen::Window() {
    FutexLock lock(m_lock);
    return m_window;
}

void HeadlessScreen::SetWindow(const WindowState& state) {
    FutexLock lock(m_lock);
    m_window = state;
}

// Packs the rows together: with width 4 and stride 6, pixel (1, 2) is read from index 13 and
// stored at index 9.
void HeadlessScreen::StoreFrame(const u32* pixels, int width, int height, int stride) {
    FutexLock lock(m_lock);
    const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Grows but does not shrink, so the vector may hold more than the frame; the stored width and
    // height say how much counts.
    if (m_frame.size() < size) m_frame.resize(size);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            m_frame[static_cast<size_t>(y) * width + x] = pixels[static_cast<size_t>(y) * stride + x];
    m_frameWidth = width;
    m_frameHeight = height;
    ++m_presents;
}

bool HeadlessScreen::LastFrame(std::vector<u32>* pixels, int* width, int* height) {
    FutexLock lock(m_lock);
    if (m_frameWidth == 0) return false;
    // Copies width times height pixels, so the caller's copy is untouched by the next StoreFrame.
    pixels->assign(m_frame.begin(), m_frame.begin() + static_cast<size_t>(m_frameWidth) * m_frameHeight);
    *width = m_frameWidth;
    *height = m_frameHeight;
    return true;
}

u32 HeadlessScreen::Presents() {
    FutexLock lock(m_lock);
    return m_presents;
}

HeadlessScreen& GetHeadlessScreen() {
    // Built on the first call; the language makes that initialisation happen once even when
    // threads race to it.
    static HeadlessScreen s_screen;
    return s_screen;
}

}  // namespace tavik::os
