// Lines logged by other threads while the program's last step releases the
// in-memory log and while the start-up changes the log level.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support.h"
#include "support/harness.h"
#include "tavik/core/log.h"

namespace tavik::test {
namespace {

TEST(LogConcurrent, LinesWhileTheMemoryLogIsReleased) {
    Watchdog watchdog;
    constexpr int kThreads = 3, kLinesEach = 1500, kReleases = 300;
    std::atomic<int> logged{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&logged, t] {
            for (int i = 0; i < kLinesEach; ++i) {
                LogPrintf(i, "late.cpp", "INFO", "Late", "thread %d line %d", t, i);
                ++logged;
            }
            internal::FreeThreadLogBuffer();
        });
    }
    for (int r = 0; r < kReleases && logged < kThreads * kLinesEach; ++r) {
        ReleaseMemoryLog();
        ApplyLogLevel(1 + r % 2);
        EXPECT_LE(GetMemoryLog()->GetLogSize(), 4096u);
        std::this_thread::yield();
    }
    for (std::thread& th : threads) th.join();
    ApplyLogLevel(1);

    // A line after the release starts a new log.
    ReleaseMemoryLog();
    LogPrintf(1, "late.cpp", "INFO", "Late", "after");
    InMemoryLog* log = GetMemoryLog();
    ASSERT_EQ(log->GetLogSize(), 1u);
    EXPECT_EQ(NewestLogLine(), "late.cpp(1) : INFO : Late : after\r\n");
}

}  // namespace
}  // namespace tavik::test
