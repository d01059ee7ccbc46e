/*
 * Writes lines through LogPrintf and reads them back as the newest line, from the in-memory log or
 * from log.txt, to pin down format, length cap, order and what reaches the file. The log file and
 * its level are shared by the whole process, so the fixture resets both before each of its tests.
 * A test that reads the file must flush it first, except at level 2. The last two tests need no
 * fixture: one switches channels by name, the other checks the folder log.txt lives in.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/harness.h"
#include "tavik/core/log.h"
#include "tavik/core/log_switch.h"
#include "thread/support.h"

namespace tavik {
namespace {

// Flushes first because at level 1 a line may not have reached the disk when LogPrintf returns.
std::string LogFileText() {
    FlushLogFile();
    return test::ReadFile(test::UserFolder() + "log.txt");
}

// Each test starts a fresh log.txt, as a new run would.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        internal::ResetLogFileForTest();
        ApplyLogLevel(1);
    }
    // The level outlives the test, and some tests end on another one, such as
    // LevelTwoFlushesEveryLine. Putting it back keeps that from reaching tests outside this
    // fixture.
    void TearDown() override { ApplyLogLevel(1); }
};

struct FormatCase {
    int line;
    const char* file;
    const char* level;
    const char* channel;
    const char* expected;
};

TEST_F(LogTest, LineFormat) {
    // The path is cut after its last slash of either kind, so "a/b\\c.cpp" leaves "c.cpp". Empty
    // fields keep their separators, and level and channel are free text.
    const FormatCase cases[] = {
        {10, "C:\\src\\core\\foo.cpp", "INFO", "Global", "foo.cpp(10) : INFO : Global : x=5\r\n"},
        {10, "/work/src/core/foo.cpp", "INFO", "Global", "foo.cpp(10) : INFO : Global : x=5\r\n"},
        {7, "bar.cpp", "WARN", "GameNet", "bar.cpp(7) : WARN : GameNet : x=5\r\n"},
        {0, "", "ERROR", "", "(0) : ERROR :  : x=5\r\n"},
        {3, "a/b\\c.cpp", "tavik::Scope::Alloc", "Assertion failure",
         "c.cpp(3) : tavik::Scope::Alloc : Assertion failure : x=5\r\n"},
    };
    for (const FormatCase& c : cases) {
        LogPrintf(c.line, c.file, c.level, c.channel, "x=%d", 5);
        EXPECT_EQ(test::NewestLogLine(), c.expected);
    }
}

TEST_F(LogTest, PercentInArgumentsIsNotReformatted) {
    // The argument itself holds "%s". Were the finished message used as a format again, that "%s"
    // would ask for an argument that does not exist.
    LogPrintf(1, "p.cpp", "INFO", "Global", "%s|%d%%", "100%s", 3);
    EXPECT_EQ(test::NewestLogLine(), "p.cpp(1) : INFO : Global : 100%s|3%\r\n");
}

// A message that brings its own line end still makes one CR LF line.
TEST_F(LogTest, MessageLineEndIsNotDoubled) {
    for (const char* text : {"done\n", "done\r\n", "done\n\n"}) {
        LogPrintf(1, "n.cpp", "INFO", "Global", "%s", text);
        EXPECT_EQ(test::NewestLogLine(), "n.cpp(1) : INFO : Global : done\r\n");
    }
}

TEST_F(LogTest, LongMessageIsCutAndStillEndsTheLine) {
    std::string big(20000, 'x');
    LogPrintf(1, "long.cpp", "INFO", "Global", "%s", big.c_str());
    const std::string line = test::NewestLogLine();
    // The cap counts the whole line with its prefix and CR LF. The lower bound keeps a much
    // harsher cut from passing.
    EXPECT_LE(line.size(), 16382u);
    EXPECT_GT(line.size(), 16000u);
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    // The prefix has no 'x' in it, so the first one found marks where the message starts, at 30,
    // and proves the prefix survived the cut.
    EXPECT_EQ(line.find('x'), std::string("long.cpp(1) : INFO : Global : ").size());
}

TEST_F(LogTest, InMemoryLogKeepsNewestInOrder) {
    // Writes more than the 4096 lines the log holds, so lines left by earlier tests are pushed out
    // too and the size is known exactly.
    for (int i = 0; i < 5000; ++i) LogPrintf(i, "m.cpp", "INFO", "Mem", "line %d", i);
    InMemoryLog* log = GetMemoryLog();
    ASSERT_EQ(log->GetLogSize(), 4096u);
    std::vector<std::string> lines;
    log->GetLogItem(0, 4096, [&](u32 index, const char* t) {
        EXPECT_EQ(index, lines.size());
        lines.emplace_back(t);
    });
    ASSERT_EQ(lines.size(), 4096u);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string n = std::to_string(904 + i);
        ASSERT_EQ(lines[i], "m.cpp(" + n + ") : INFO : Mem : line " + n + "\r\n");
    }
}

// Indices past the held lines are reported (the report is itself a line of
// this log) and visit only the lines that exist.
TEST_F(LogTest, ItemsPastTheEndAreReported) {
    test::Watchdog watchdog(30);
    LogPrintf(1, "m.cpp", "INFO", "Mem", "only");
    InMemoryLog* log = GetMemoryLog();
    // Relative to the size when the case runs: each report adds a line.
    const struct {
        int begin, end;
        std::vector<std::string> reports;
        u32 visits;
    } cases[] = {
        {-1, 1, {"idxEnd <= GetLogSize()"}, 1},
        {0, 0, {"idxBegin < GetLogSize()"}, 0},
        {5, 9, {"idxBegin < GetLogSize()", "idxEnd <= GetLogSize()"}, 0},
    };
    for (const auto& c : cases) {
        // Read anew for each case, since the reports of the case before may have added lines. The
        // line logged above makes the size at least 1, so size - 1 does not wrap. With {-1, 1} the
        // range covers the last line and one past it: one report, one visit.
        const u32 size = log->GetLogSize();
        test::ExpectAssertions expect;
        u32 visits = 0;
        log->GetLogItem(size + c.begin, size + c.end, [&](u32, const char*) { ++visits; });
        EXPECT_EQ(expect.Expressions(), c.reports);
        EXPECT_EQ(visits, c.visits);
    }
}

TEST_F(LogTest, ConcurrentLinesStayWholeInLogFile) {
    constexpr int kThreads = 4, kLines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) LogPrintf(i, "c.cpp", "INFO", "Conc", "thread %d line %d end", t, i);
            // Runs on the logging thread itself, after its last line, because the buffer belongs
            // to that thread.
            internal::FreeThreadLogBuffer();
        });
    // All writers must be done before the file is read, or the count below could miss lines.
    for (auto& th : threads) th.join();
    const std::string text = LogFileText();
    int whole = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(pos, end - pos);
        // Lines of other channels are passed over. A line torn inside its channel field is passed
        // over too, but then the total of 4 * 500 = 2000 comes up short.
        if (line.find(": Conc :") != std::string::npos) {
            EXPECT_EQ(line.rfind("c.cpp(", 0), 0u) << line;
            EXPECT_EQ(line.substr(line.size() - 4), " end") << line;
            ++whole;
        }
        pos = end + 2;
    }
    EXPECT_EQ(whole, kThreads * kLines);
}

TEST_F(LogTest, LevelZeroStopsTheFile) {
    LogPrintf(1, "a.cpp", "INFO", "Lvl", "before");
    ApplyLogLevel(0);
    LogPrintf(2, "a.cpp", "INFO", "Lvl", "hidden");
    ApplyLogLevel(1);
    const std::string text = LogFileText();
    EXPECT_NE(text.find("before"), std::string::npos);
    EXPECT_EQ(text.find("hidden"), std::string::npos);
    // The level governs only the file: the hidden line is still the newest one logged.
    EXPECT_NE(test::NewestLogLine().find("hidden"), std::string::npos);
}

TEST_F(LogTest, LevelTwoFlushesEveryLine) {
    ApplyLogLevel(2);
    LogPrintf(1, "a.cpp", "INFO", "Lvl", "flushed at once");
    // Read without flushing first.
    const std::string text = test::ReadFile(test::UserFolder() + "log.txt");
    EXPECT_NE(text.find("flushed at once\r\n"), std::string::npos);
}

TEST_F(LogTest, NewRunTruncatesButReopenAfterCloseAppends) {
    LogPrintf(1, "a.cpp", "INFO", "Run", "first run");
    // Stands for a new run, so the file starts empty. CloseLogFile below does not: the next line
    // reopens the file and must keep "second run".
    internal::ResetLogFileForTest();
    LogPrintf(1, "a.cpp", "INFO", "Run", "second run");
    CloseLogFile();
    LogPrintf(2, "a.cpp", "INFO", "Run", "after close");
    const std::string text = LogFileText();
    EXPECT_EQ(text.find("first run"), std::string::npos);
    EXPECT_NE(text.find("second run"), std::string::npos);
    EXPECT_NE(text.find("after close"), std::string::npos);
}

// Start-up names the channels to switch on; the rest stay quiet.
TEST(LogSwitchNames, SwitchOnTheNamedChannelsOnly) {
    struct Case {
        const char* names;
        bool lap, zone, lesson;
        // The number of switches turned on; `warnings` counts the names that fit none. Case is
        // ignored and spaces are trimmed, and empty items between commas are skipped without a
        // warning. The whole name must match: "Checkpoint" is too short and "CheckpointSystemX"
        // too long, which gives two warnings.
        u32 matched;
        int warnings;
    };
    const Case cases[] = {
        {"CheckpointSystem", true, false, false, 1, 0},
        {"checkpointsystem, ActivityCPP", true, false, true, 2, 0},
        {" ,CheckpointZone,,", false, true, false, 1, 0},
        {"Checkpoint,CheckpointSystemX", false, false, false, 0, 2},
        {"", false, false, false, 0, 0},
        {nullptr, false, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names ? c.names : "(null)");
        LogSwitch lap("CheckpointSystem"), zone("CheckpointZone"), lesson("ActivityCPP");
        // The null entry must be stepped over, and the switch after it must still be found.
        LogSwitch* const switches[] = {&lap, &zone, nullptr, &lesson};
        test::LogCapture log;
        EXPECT_EQ(SwitchOnLogChannels(switches, c.names), c.matched);
        EXPECT_EQ(lap.On(), c.lap);
        EXPECT_EQ(zone.On(), c.zone);
        EXPECT_EQ(lesson.On(), c.lesson);
        EXPECT_EQ(log.Count("No log channel "), c.warnings);
    }
}

TEST(UserFolder, UnderDataHomeWithProductName) {
    const std::string folder = test::UserFolder();
    const char* xdg = getenv("XDG_DATA_HOME");
    // Stops here when the variable is unset, since building a std::string from null is undefined.
    // The expected folder ends in a slash, which lets LogFileText append the file name directly.
    ASSERT_NE(xdg, nullptr);
    EXPECT_EQ(folder, std::string(xdg) + "/Korvo Viraze Zerera/");
}

}  // namespace
}  // namespace tavik
