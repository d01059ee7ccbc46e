#pragma once
// Drives the launcher from a second thread with events injected through the
// headless screen, one step at a time: a step's events are handled and drawn
// once the window has presented two frames after they were pushed.
#include <atomic>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <thread>
#include <vector>

#include "core/os/os_window.h"

namespace tavik::test {

// Where the page puts its widgets in the 800 x 600 window.
namespace LauncherSpot {
constexpr int kComboX = 600, kComboY = 86;
constexpr int kFirstItemY = 115, kItemHeight = 25, kItemX = 500;
constexpr int kSecondRowY = 120;  // the slider with a headset, else arcade
constexpr int kThirdRowY = 154;   // arcade with a headset
constexpr int kLaunchX = 400, kLaunchY = 567;
}  // namespace LauncherSpot

class LauncherDriver {
public:
    using Step = std::vector<os::WindowEvent>;

    static Step Click(int x, int y) {
        return {os::WindowEvent::MouseMove(x, y), os::WindowEvent::ButtonDown(MouseInput::Left),
                os::WindowEvent::ButtonUp(MouseInput::Left)};
    }

    // Starts feeding the steps once the window shows its first frame.
    explicit LauncherDriver(std::vector<Step> steps) : m_steps(std::move(steps)) {
        m_thread = std::thread([this] { Run(); });
    }
    ~LauncherDriver() {
        m_stop = true;
        m_thread.join();
    }
    // Whether every step was handled in time.
    bool Done() const { return m_done; }

private:
    bool WaitForPresents(u32 count) {
        os::HeadlessScreen& screen = os::GetHeadlessScreen();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (screen.Presents() < count) {
            if (m_stop || std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    void Run() {
        os::HeadlessScreen& screen = os::GetHeadlessScreen();
        if (!WaitForPresents(1)) return;
        for (size_t i = 0; i < m_steps.size(); ++i) {
            const u32 seen = screen.Presents();
            for (const os::WindowEvent& e : m_steps[i]) screen.Push(e);
            // The last step may end the window: nothing more is presented.
            if (i + 1 < m_steps.size() && !WaitForPresents(seen + 2)) return;
        }
        m_done = true;
    }

    std::vector<Step> m_steps;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

}  // namespace tavik::test
