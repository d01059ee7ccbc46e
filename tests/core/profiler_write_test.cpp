// The write-out steps of a capture: sorting, nesting and the trace file.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/profiler/profiler_internal.h"
#include "support/harness.h"
#include "support/profile_trace.h"

namespace tavik {
namespace {

using Event = Profiler::Event;

// Events in queue order; parent is an index into the list, -1 for none.
struct EventRow {
    const char* name;
    int tid;
    int pid;
    int parent;
    double begin;
    double end;
};

// Parent and self point into the returned vector, so it is sized once and never grown. Returning
// it keeps the same buffer, but a copy would hold pointers into the original's elements. The names
// are borrowed from the rows.
std::vector<Event> MakeEvents(const std::vector<EventRow>& rows) {
    std::vector<Event> events(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        Event& e = events[i];
        e.tid = static_cast<s16>(rows[i].tid);
        e.pid = static_cast<s16>(rows[i].pid);
        e.name = rows[i].name;
        e.stampBegin = rows[i].begin;
        e.stampEnd = rows[i].end;
        e.parent = rows[i].parent >= 0 ? &events[rows[i].parent] : nullptr;
        e.self = &events[i];
    }
    return events;
}

// Where Collect writes. Emit passes a null context, so this pointer stands in for it and is set
// only while Emit runs; Collect must not be called outside that time.
std::vector<std::string>* s_emitted = nullptr;
void Collect(void*, int tid, int pid, const char* name, double time, int phase) {
    char line[128];
    // The phase is the index into "BEI": 0 gives B, 1 gives E, 2 gives I. A begin of "Outer" on
    // tid 0, pid 0 at time 1 becomes "B Outer 0/0 1".
    snprintf(line, sizeof(line), "%c %s %d/%d %g", "BEI"[phase], name, tid, pid, time);
    s_emitted->push_back(line);
}

std::vector<std::string> Emit(const std::vector<Event>& events, double captureStart) {
    std::vector<std::string> out;
    s_emitted = &out;
    internal::EmitProfileEvents(events.data(), static_cast<u32>(events.size()), captureStart, &Collect, nullptr);
    s_emitted = nullptr;
    return out;
}

TEST(ProfileSort, OrdersByTidThenPidAndKeepsQueueOrderInATrack) {
    test::Watchdog watchdog(60);
    struct Case {
        const char* what;
        std::vector<EventRow> events;
        std::vector<const char*> order;
    };
    // In the first case tid 0 comes first, with pids 0, 2 and -1 in that order, then tid 1, then
    // tid -1. The pairs b, f and a, e have equal keys and must keep their queue order. In the
    // second, pids 300 and 44 share their low byte, so only the high byte tells d from e.
    const Case cases[] = {
        {"-1 sorts after every other value",
         {{"a", 1, 2, -1, 0, 0},
          {"b", 0, -1, -1, 0, 0},
          {"c", -1, 0, -1, 0, 0},
          {"d", 0, 2, -1, 0, 0},
          {"e", 1, 2, -1, 0, 0},
          {"f", 0, -1, -1, 0, 0},
          {"g", 0, 0, -1, 0, 0}},
         {"g", "d", "b", "f", "a", "e", "c"}},
        {"every byte of the key counts",
         {{"a", 0x7FFF, 0, -1, 0, 0},
          {"b", 256, 1, -1, 0, 0},
          {"c", 256, 0, -1, 0, 0},
          {"d", 255, 300, -1, 0, 0},
          {"e", 255, 44, -1, 0, 0},
          {"f", 100, -1, -1, 0, 0},
          {"g", 0x100 * 3, 0, -1, 0, 0}},
         {"f", "e", "d", "c", "b", "g", "a"}},
        {"one event", {{"a", 3, 3, -1, 0, 0}}, {"a"}},
    };
    for (const Case& c : cases) {
        std::vector<Event> events = MakeEvents(c.events);
        // The sort needs a second buffer as large as the list; the result is read from the first
        // one.
        std::vector<Event> scratch(events.size());
        internal::SortProfileEvents(events.data(), scratch.data(), static_cast<u32>(events.size()));
        std::vector<std::string> names;
        for (const Event& e : events) names.push_back(e.name);
        EXPECT_EQ(names, std::vector<std::string>(c.order.begin(), c.order.end())) << c.what;
    }
}

TEST(ProfileNesting, BeginsAndEndsFollowTheZones) {
    test::Watchdog watchdog(60);
    struct Case {
        const char* what;
        std::vector<EventRow> events;
        std::vector<std::string> emitted;
    };
    // Times are relative to a capture start of 10, so a zone from 11 to 14 is written as 1 to 4.
    // Output follows the nesting and not the clock: in the last case Outer ends at 8 before Lost
    // begins at 4, because Lost has no known parent to nest in.
    const Case cases[] = {
        {"nested zone, then a sibling",
         {{"Outer", 0, 0, -1, 11, 14}, {"Inner", 0, 0, 0, 12, 13}, {"Next", 0, 0, -1, 15, 16}},
         {"B Outer 0/0 1", "B Inner 0/0 2", "E Inner 0/0 3", "E Outer 0/0 4", "B Next 0/0 5", "E Next 0/0 6"}},
        {"two children of one parent",
         {{"P", 0, 0, -1, 11, 19}, {"A", 0, 0, 0, 12, 13}, {"B", 0, 0, 0, 14, 15}},
         {"B P 0/0 1", "B A 0/0 2", "E A 0/0 3", "B B 0/0 4", "E B 0/0 5", "E P 0/0 9"}},
        {"a new track closes the previous one",
         {{"X", 0, 0, -1, 11, 14}, {"Y", 0, 0, 0, 12, 13}, {"Z", 1, 0, -1, 11, 12}},
         {"B X 0/0 1", "B Y 0/0 2", "E Y 0/0 3", "E X 0/0 4", "B Z 1/0 1", "E Z 1/0 2"}},
        {"an unrecorded parent starts a new nesting",
         {{"Outer", 0, 0, -1, 11, 18}, {"Inner", 0, 0, 0, 12, 13}, {"Lost", 0, 0, 2, 14, 15}},
         {"B Outer 0/0 1", "B Inner 0/0 2", "E Inner 0/0 3", "E Outer 0/0 8", "B Lost 0/0 4", "E Lost 0/0 5"}},
    };
    for (const Case& c : cases) {
        std::vector<Event> events = MakeEvents(c.events);
        // "Lost" names an event that never reached the list.
        Event phantom{};
        // A parent index that is not an earlier row marks the lost parent. Lost is row 2 with
        // parent 2, so MakeEvents made it its own parent, and this puts the phantom there. Rows
        // with -1 never match and stay without a parent.
        for (size_t i = 0; i < c.events.size(); ++i)
            if (c.events[i].parent >= static_cast<int>(i)) events[i].parent = &phantom;
        EXPECT_EQ(Emit(events, 10.0), c.emitted) << c.what;
    }
}

TEST(ProfileNesting, NestingDeeperThanTheStackStaysBalanced) {
    test::Watchdog watchdog(60);
    std::vector<EventRow> rows;
    const int depth = 300;
    // Each zone is the child of the one before and lies strictly inside it: zone 0 runs from 1 to
    // 1000, and zone 299 from 300 to 701.
    for (int i = 0; i < depth; ++i) rows.push_back({"z", 0, 0, i - 1, 1.0 + i, 1000.0 - i});
    std::vector<Event> events = MakeEvents(rows);
    test::ExpectAssertions expect;
    const std::vector<std::string> emitted = Emit(events, 0.0);
    EXPECT_TRUE(expect.Saw("nestCount < 256"));
    int open = 0;
    for (const std::string& line : emitted) {
        // The running count of open zones may never drop below zero and must end at zero, even
        // though 300 levels exceed the 256 that the nesting stack allows.
        open += line[0] == 'B' ? 1 : -1;
        ASSERT_GE(open, 0);
    }
    EXPECT_EQ(open, 0);
    // Zones beyond the stack are still written, each with a begin and an end: 600 lines.
    EXPECT_EQ(emitted.size(), 2u * depth);
}

// The recorder count is global, so it is checked around each test: one that leaves a recorder
// behind fails itself instead of confusing the next.
class TraceFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(g_profileRecorders, 0); }
    void TearDown() override { EXPECT_EQ(g_profileRecorders, 0); }
    test::Watchdog m_watchdog{60};
    test::TraceFolder m_folder{::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(TraceFileTest, WritesChromeTraceRecords) {
    BeginTraceFile(nullptr, 0);
    EXPECT_EQ(g_profileRecorders, 1);
    // Times go in as seconds and come out as whole microseconds, cut and not rounded: 1.0000019
    // becomes 1000001.
    RecordEvent(nullptr, 2, 7, "Task: Frame (tasks.frameTask)", 1.0000019, kProfilePhaseBegin);
    RecordEvent(nullptr, 2, 7, "Mark \"quoted\"", 1.5, kProfilePhaseInstant);
    RecordEvent(nullptr, 2, 7, "Task: Frame (tasks.frameTask)", 2.25, kProfilePhaseEnd);
    // Nothing at or before the capture start.
    RecordEvent(nullptr, 2, 7, "zero", 0.0, kProfilePhaseBegin);
    RecordEvent(nullptr, 2, 7, "negative", -1.0, kProfilePhaseEnd);
    {
        test::ExpectAssertions expect;
        // 3 is past the last phase; the record is reported and not written.
        RecordEvent(nullptr, 2, 7, "bad phase", 3.0, 3);
        EXPECT_TRUE(expect.Saw("false"));
    }
    EndTraceFile(nullptr);

    const std::string text = test::ReadFile("profile.json");
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ(text.rfind("{\"traceEvents\":[{\"name\":\"Task: Frame (tasks.frameTask)\",\"ph\":\"B\",\"pid\":7,"
                         "\"tid\":2,\"ts\":1000001,\"args\":{}},",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find(",{\"name\":\"thread_name\",\"ph\":\"M\",\"pid\":-1,\"tid\":99,\"args\":{\"name\":\"GPU\"}}],"
                        "\"otherData\":{\"origin\":\"tavik\"}}"),
              std::string::npos)
        << text;
    const test::Trace trace = test::ParseTrace(text);
    ASSERT_TRUE(trace.valid) << trace.error;
    // Three accepted records and the thread_name entry that closes the file; the zero, negative
    // and bad phase calls added nothing.
    ASSERT_EQ(trace.events.size(), 4u);
    EXPECT_EQ(trace.events[1].name, "Mark \"quoted\"");
    EXPECT_EQ(trace.events[1].ph, "I");
    EXPECT_EQ(trace.events[1].ts, 1500000);
    EXPECT_EQ(trace.events[2].ph, "E");
    EXPECT_EQ(trace.events[2].ts, 2250000);
}

TEST_F(TraceFileTest, FileIsFinishedByTheLastRecorder) {
    BeginTraceFile(nullptr, 0);
    BeginTraceFile(nullptr, 0);
    RecordEvent(nullptr, 0, 0, "cpu", 1.0, kProfilePhaseBegin);
    RecordEvent(nullptr, 99, -1, "gpu", 1.5, kProfilePhaseBegin);
    EndTraceFile(nullptr);
    EXPECT_EQ(g_profileRecorders, 1);
    // One recorder is still active, so there is no finished trace to read yet.
    EXPECT_FALSE(test::ReadTrace().valid);
    RecordEvent(nullptr, 99, -1, "gpu", 2.0, kProfilePhaseEnd);
    EndTraceFile(nullptr);
    const test::Trace trace = test::ReadTrace();
    ASSERT_TRUE(trace.valid) << trace.error;
    // The records of both recorders share one file: one from the cpu, two from the gpu and the
    // closing entry.
    EXPECT_EQ(trace.events.size(), 4u);

    // A later capture starts a new file.
    BeginTraceFile(nullptr, 0);
    RecordEvent(nullptr, 0, 0, "again", 1.0, kProfilePhaseBegin);
    EndTraceFile(nullptr);
    // Only the new begin and the closing entry; nothing of the earlier capture is carried over.
    ASSERT_EQ(test::ReadTrace().events.size(), 2u);

    test::ExpectAssertions expect;
    EndTraceFile(nullptr);
    EXPECT_TRUE(expect.Saw("g_profileRecorders > 0"));
}

// The file names in the working directory.
std::vector<std::string> FolderNames() {
    // Directory order is unspecified, so compare the result only with lists of one name, as the
    // tests here do.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) names.push_back(entry.path().filename());
    return names;
}

void CaptureOneZone(const char* name) {
    BeginTraceFile(nullptr, 0);
    RecordEvent(nullptr, 0, 0, name, 1.0, kProfilePhaseBegin);
    RecordEvent(nullptr, 0, 0, name, 2.0, kProfilePhaseEnd);
    EndTraceFile(nullptr);
}

TEST_F(TraceFileTest, ACaptureReplacesTheFileWholeOnlyWhenItEnds) {
    CaptureOneZone("first");
    const std::string first = test::ReadFile("profile.json");
    BeginTraceFile(nullptr, 0);
    RecordEvent(nullptr, 0, 0, "second", 1.0, kProfilePhaseBegin);
    // Another instance reading or writing the same folder meanwhile sees a
    // whole file.
    EXPECT_EQ(test::ReadFile("profile.json"), first);
    EndTraceFile(nullptr);
    const test::Trace trace = test::ReadTrace();
    ASSERT_TRUE(trace.valid) << trace.error;
    ASSERT_EQ(trace.events.size(), 2u);
    EXPECT_EQ(trace.events[0].name, "second");
    // No temporary file may stay beside the finished one.
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"profile.json"});
}

// In a child: a file size limit below the trace's size makes the write fail;
// exits 0 when that was reported.
[[noreturn]] void CaptureOverASizeLimit() {
    // By default this signal ends the process on a write past the limit. Ignored, the write fails
    // with an error instead, which is the path under test.
    std::signal(SIGXFSZ, SIG_IGN);
    // 64 bytes is less than even one record with its header. Lowering the hard limit cannot be
    // undone by an ordinary process, which is one reason to do this in a child.
    const rlimit limit{64, 64};
    setrlimit(RLIMIT_FSIZE, &limit);
    CaptureOneZone("a second zone, written over the limit");
    const bool reported = test::NewestLogLine().find("Writing profile.json failed: File too large") != std::string::npos;
    // Leaves at once, without running exit handlers or static destructors in the child.
    std::_Exit(reported ? 0 : 1);
}

TEST_F(TraceFileTest, AFailedWriteLeavesThePreviousFile) {
    CaptureOneZone("first");
    const std::string first = test::ReadFile("profile.json");
    // Taken as an absolute path before the child runs, since the current directory may afterwards
    // refer to a folder that has been replaced.
    const std::filesystem::path folder = std::filesystem::current_path();
    EXPECT_EXIT(CaptureOverASizeLimit(), ::testing::ExitedWithCode(0), "");
    // The child ran this test from its start, so the folder is a new one of
    // the same name, holding the same first capture.
    std::filesystem::current_path(folder);
    EXPECT_EQ(test::ReadFile("profile.json"), first);
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"profile.json"});
}

TEST_F(TraceFileTest, AFolderInTheFilesPlaceStaysAndTheCaptureIsDropped) {
    // A file cannot replace a directory, so the capture fails only at its last step, when it is
    // put in place.
    std::filesystem::create_directory("profile.json");
    CaptureOneZone("lost");
    EXPECT_NE(test::NewestLogLine().find("Writing profile.json failed: Is a directory"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory("profile.json"));
    // The dropped capture must leave no temporary file either.
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"profile.json"});
}

}  // namespace
}  // namespace tavik
