// The profiler on one thread: set-up, zones, captures and the kit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "remotery/remotery.h"
#include "support/harness.h"
#include "support/profile_trace.h"
#include "tavik/core/dev/dev_connection.h"
#include "tavik/core/hash.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/fifo_mpmc.h"
#include "tavik/core/timer/timer.h"
#include "thread/support.h"

namespace tavik {
namespace {

// The watchdog is declared first, so it is built before the folder and destroyed after it, and
// covers the folder's set-up and removal too. The folder takes the running test's name.
class ProfilerTest : public ::testing::Test {
protected:
    test::Watchdog m_watchdog{60};
    test::TraceFolder m_folder{::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(ProfilerTest, InitializerSetsUpAndTearsDown) {
    {
        test::ProfilerSetup profiler;
        EXPECT_NE(Profiler::m_timer, nullptr);
        // An ASSERT, because the next line dereferences the pointer.
        ASSERT_NE(Profiler::m_events, nullptr);
        EXPECT_EQ(Profiler::m_events->Capacity(), 10240u);
        EXPECT_EQ(Profiler::m_enabled, 0);
        EXPECT_NE(g_rmt, nullptr);
        EXPECT_EQ(rmt_GetGlobalInstance(), g_rmt);
        EXPECT_TRUE(rmt_Settings()->limit_connections_to_localhost);
        EXPECT_STREQ(rmt_state::CurrentThreadName(), "Main");

        // Log lines reach the kit.
        tqLogInfo("Test", "to the kit %d", 42);
        char line[rmt_state::kLogLineMax + 1];
        // The newest line has the highest index, so the line just logged sits at the count minus
        // one.
        ASSERT_TRUE(rmt_state::LogLine(rmt_state::LogLineCount() - 1, line));
        EXPECT_NE(strstr(line, "to the kit 42"), nullptr);

        // A second initializer leaves the first one's state alone.
        Timer* timer = Profiler::m_timer;
        {
            test::ExpectAssertions expect;
            // The second initializer is also destroyed at the end of this block. The checks after
            // it therefore cover its destructor too: neither end of its life may touch the timer,
            // the kit instance or the command queue of the first.
            ProfilerInitializer second(profiler.Get());
            EXPECT_TRUE(expect.Saw("Profiler::m_timer == 0"));
        }
        EXPECT_EQ(Profiler::m_timer, timer);
        EXPECT_NE(g_rmt, nullptr);
        EXPECT_NE(g_consoleCommands.load(), nullptr);
    }
    EXPECT_EQ(Profiler::m_timer, nullptr);
    EXPECT_EQ(Profiler::m_events, nullptr);
    EXPECT_EQ(g_rmt, nullptr);
    EXPECT_EQ(rmt_GetGlobalInstance(), nullptr);
    EXPECT_EQ(g_consoleCommands.load(), nullptr);
    // The timer system's count must return to zero as well, or the next set-up in this process
    // would start from a leftover one.
    EXPECT_EQ(g_TimerSystemInit, 0);
}

TEST_F(ProfilerTest, ConsoleInputQueuesCommandsUntilTheQueueIsFull) {
    // No queue exists yet, so this text must vanish; the first command popped below is the one
    // sent after set-up.
    ProfilerConsoleInput("dropped: no connection", nullptr);
    test::ProfilerSetup profiler;
    ConsoleCommandQueue* queue = g_consoleCommands;
    ASSERT_NE(queue, nullptr);
    // The kit hands its viewer's console text to the handler the profiler set.
    ASSERT_EQ(rmt_Settings()->input_handler, &ProfilerConsoleInput);
    rmt_Settings()->input_handler("reload scene", rmt_Settings()->input_handler_context);
    // Offers four commands more than the capacity, on top of "reload scene", while the queue holds
    // one less than its capacity. With a capacity of 8, it would keep "reload scene" and 1 to 6,
    // and drop 7 to 12.
    for (u32 i = 1; i < kConsoleCommandCapacity + 5; ++i) ProfilerConsoleInput(std::to_string(i).c_str(), nullptr);

    rde::basic_string<char> command;
    ASSERT_TRUE(queue->TryPop(command));
    EXPECT_STREQ(command.c_str(), "reload scene");
    // Starts at one for "reload scene", which is already popped.
    u32 count = 1;
    while (queue->TryPop(command)) ++count;
    EXPECT_EQ(count, kConsoleCommandCapacity - 1);
    // The TryPop that ended the loop failed and must leave its argument alone, so command still
    // holds the last text that fitted.
    EXPECT_STREQ(command.c_str(), std::to_string(kConsoleCommandCapacity - 2).c_str());
}

TEST_F(ProfilerTest, DevConnectionIsCountedByItsHolders) {
    EXPECT_EQ(g_consoleCommands.load(), nullptr);
    InitDevConnection();
    ConsoleCommandQueue* queue = g_consoleCommands;
    ASSERT_NE(queue, nullptr);
    // The second holder shares the first one's queue. One release must keep that queue in place,
    // and only the second may take it down.
    InitDevConnection();
    ReleaseDevConnection();
    EXPECT_EQ(g_consoleCommands.load(), queue);
    ReleaseDevConnection();
    EXPECT_EQ(g_consoleCommands.load(), nullptr);
    test::ExpectAssertions expect;
    // One release more than there were holders: it is reported.
    ReleaseDevConnection();
    EXPECT_TRUE(expect.Saw("count > 0"));
}

TEST_F(ProfilerTest, CaptureOnAThreadOutsideThePools) {
    test::ProfilerSetup profiler;
    { tqPROFILE_ZONE("Before the capture"); }
    ASSERT_TRUE(ProfileBegin());
    EXPECT_EQ(Profiler::m_enabled, 1);
    {
        tqPROFILE_ZONE("Outer");
        { tqPROFILE_ZONE("Inner"); }
    }
    { tqPROFILE_ZONE("Next"); }
    // Ending the capture drains the queue and writes the file before it returns, so the checks
    // below need no waiting.
    ProfileEnd(profiler.Get());
    EXPECT_EQ(Profiler::m_enabled, 0);
    EXPECT_TRUE(Profiler::m_events->Empty());
    EXPECT_EQ(g_profileRecorders, 0);
    { tqPROFILE_ZONE("After the capture"); }

    const test::Trace trace = test::ReadTrace();
    ASSERT_TRUE(trace.valid) << trace.error;
    const auto tracks = trace.Tracks();
    ASSERT_EQ(tracks.size(), 1u);
    // A thread outside the pools has -1 in one half of its track key and a number from 100 up in
    // the other.
    EXPECT_EQ(tracks.begin()->first.second, -1);
    EXPECT_GE(tracks.begin()->first.first, 100);
    // Neither the zone before the capture nor the one after it may show up here.
    EXPECT_EQ(tracks.begin()->second,
              (std::vector<std::string>{"B Outer", "B Inner", "E Inner", "E Outer", "B Next", "E Next"}));
    // Stops short of the last entry, which is the thread_name record that closes the file and has
    // no time stamp.
    for (size_t i = 1; i + 1 < trace.events.size(); ++i) EXPECT_LE(trace.events[i - 1].ts, trace.events[i].ts);
}

TEST_F(ProfilerTest, AFullQueueDropsTheZoneAndItsPop) {
    test::ProfilerSetup profiler;
    ASSERT_TRUE(ProfileBegin());
    {
        tqPROFILE_ZONE("Outer");
        // Outer takes one slot and the fillers 10238, which together fill the 10239 usable ones.
        // The fillers are closed by now but still occupy their slots, since the queue is drained
        // only by the end of the capture.
        for (u32 i = 0; i < Profiler::kEventCapacity - 2; ++i) {
            tqPROFILE_ZONE("Filler");
        }
        // The 10240th zone: the queue holds 10239.
        EXPECT_FALSE(Profiler::PushEvent("Dropped"));
        { tqPROFILE_ZONE("Dropped"); }
    }
    ProfileEnd(profiler.Get());

    const test::Trace trace = test::ReadTrace();
    ASSERT_TRUE(trace.valid) << trace.error;
    const auto tracks = trace.Tracks();
    ASSERT_EQ(tracks.size(), 1u);
    const std::vector<std::string>& track = tracks.begin()->second;
    // A begin and an end for each of the 10239 recorded zones, 20478 in all.
    ASSERT_EQ(track.size(), 2u * (Profiler::kEventCapacity - 1));
    EXPECT_EQ(track.front(), "B Outer");
    // Outer is still closed by its own end: had the pop of the dropped zone closed a recorded one
    // instead, the nesting would be off from there on.
    EXPECT_EQ(track.back(), "E Outer");
    for (const std::string& r : track) EXPECT_EQ(r.find("Dropped"), std::string::npos);
}

TEST_F(ProfilerTest, MisuseIsReportedAndHarmless) {
    {
        test::ExpectAssertions expect;
        // Without a ProfilerSetup there is no event queue, so the capture must refuse to start.
        EXPECT_FALSE(ProfileBegin());
        EXPECT_TRUE(expect.Saw("Profiler::m_events"));
    }
    test::ProfilerSetup profiler;
    test::ExpectAssertions expect;
    // Ends a capture that was never begun.
    ProfileEnd(profiler.Get());
    EXPECT_TRUE(expect.Saw("recording"));
    // A pop with no zone open on this thread.
    Profiler::PopEvent();
    EXPECT_TRUE(expect.Saw("top"));
    ASSERT_TRUE(ProfileBegin());
    // The refused second begin must leave the running capture enabled, so that the ProfileEnd
    // below still has one to end.
    EXPECT_FALSE(ProfileBegin());
    EXPECT_TRUE(expect.Saw("!recording"));
    EXPECT_EQ(Profiler::m_enabled, 1);
    ProfileEnd(profiler.Get());
    EXPECT_EQ(Profiler::m_enabled, 0);
}

TEST_F(ProfilerTest, AWriterInsideItsOwnZoneDoesNotWaitForIt) {
    test::ProfilerSetup profiler;
    ASSERT_TRUE(ProfileBegin());
    test::ExpectAssertions expect;
    {
        tqPROFILE_ZONE("Around the end");
        { tqPROFILE_ZONE("Closed"); }
        // The outer zone closes only after this call returns, so waiting for it here would never
        // finish. The call reports the open zone and goes on.
        ProfileEnd(profiler.Get());
        EXPECT_TRUE(expect.Saw("no zone open on the writer"));
    }
    // The zone's own pop comes after the capture has ended and finds nothing open, which is
    // reported. The trace is still balanced, because the write-out supplied the zone's end.
    EXPECT_TRUE(expect.Saw("top"));
    const test::Trace trace = test::ReadTrace();
    ASSERT_TRUE(trace.valid) << trace.error;
    EXPECT_EQ(trace.Tracks().begin()->second,
              (std::vector<std::string>{"B Around the end", "B Closed", "E Closed", "E Around the end"}));
}

TEST_F(ProfilerTest, WithoutAnEventFunctionTheCaptureIsStillDrained) {
    test::ProfilerSetup profiler;
    // With nowhere to send events the capture still has to empty the queue and leave no recorder
    // behind, or the next capture would start with old events.
    ProfilerOutput::event = nullptr;
    ASSERT_TRUE(ProfileBegin());
    { tqPROFILE_ZONE("Unwritten"); }
    ProfileEnd(profiler.Get());
    EXPECT_TRUE(Profiler::m_events->Empty());
    EXPECT_EQ(g_profileRecorders, 0);

    // The function pointer is shared state, so it stays null until it is set back.
    ProfilerOutput::event = &RecordEvent;
    ASSERT_TRUE(ProfileBegin());
    { tqPROFILE_ZONE("Written"); }
    ProfileEnd(profiler.Get());
    const test::Trace trace = test::ReadTrace();
    ASSERT_TRUE(trace.valid) << trace.error;
    // Only the second capture's zone is in the file; "Unwritten" was discarded, not kept for
    // later.
    EXPECT_EQ(trace.Tracks().begin()->second, (std::vector<std::string>{"B Written", "E Written"}));
}

// Zone names from scripts may hold any bytes; the file must stay JSON.
TEST_F(ProfilerTest, NamesThatAreNotUtf8AreMendedInTheTrace) {
    struct Case {
        const char* what;
        std::string name;
        std::string written;
    };
    // Each byte that belongs to no valid sequence becomes one replacement character, not one per
    // broken sequence. The cut E2 82 gives two, and the overlong E0 80 AF gives three.
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    // The valid rows must pass through byte for byte. The long row puts its bad byte after 3000
    // plain ones, so a name cut short or mended only near its start would fail.
    const Case cases[] = {
        {"plain", "Update", "Update"},
        {"every sequence length", "\xC3\xBC \xE2\x82\xAC \xF0\x9F\x8F\x81", "\xC3\xBC \xE2\x82\xAC \xF0\x9F\x8F\x81"},
        {"the highest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"a stray continuation byte", "a\x80z", "a" + r + "z"},
        {"bytes never in UTF-8", "\xFF\xFE\xC0\xC1\xF5", r + r + r + r + r},
        {"a sequence cut by the end", "ok\xE2\x82", "ok" + r + r},
        {"a sequence cut by ASCII", "\xF0\x9Fx", r + r + "x"},
        {"an overlong form", "\xC0\xAF \xE0\x80\xAF", r + r + " " + r + r + r},
        {"a surrogate", "\xED\xA0\x80", r + r + r},
        {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"a long name", std::string(3000, 'x') + "\x80", std::string(3000, 'x') + r},
    };
    test::ProfilerSetup profiler;
    ASSERT_TRUE(ProfileBegin());
    // The zone lives for one pass of the loop, so each case adds a begin directly followed by its
    // end: case i is found at entries 2i and 2i + 1 of the track.
    for (const Case& c : cases) ProfileScope zone(c.name.c_str());
    ProfileEnd(profiler.Get());

    const test::Trace trace = test::ReadTrace();
    ASSERT_TRUE(trace.valid) << trace.error;
    const auto tracks = trace.Tracks();
    ASSERT_EQ(tracks.size(), 1u);
    const std::vector<std::string>& track = tracks.begin()->second;
    ASSERT_EQ(track.size(), 2 * std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The what text names the failing row in the output, since the names themselves may be
        // unreadable.
        EXPECT_EQ(track[2 * i], "B " + cases[i].written) << cases[i].what;
        EXPECT_EQ(track[2 * i + 1], "E " + cases[i].written) << cases[i].what;
    }
}

TEST(ProfilerKit, SettingsAreCheckedAndOneInstanceExists) {
    test::Watchdog watchdog(60);
    EXPECT_EQ(rmt_CreateGlobalInstance(nullptr), RMT_ERROR_INVALID_INPUT);
    // The settings are global, so the copy is put back before the creation that has to succeed.
    rmtSettings saved = *rmt_Settings();
    // A non-null start value, so the null check below proves that the failed call cleared the
    // output itself. The value is never dereferenced.
    Remotery* rmt = reinterpret_cast<Remotery*>(1);
    rmt_Settings()->port = 0;
    EXPECT_EQ(rmt_CreateGlobalInstance(&rmt), RMT_ERROR_INVALID_INPUT);
    EXPECT_EQ(rmt, nullptr);
    *rmt_Settings() = saved;

    ASSERT_EQ(rmt_CreateGlobalInstance(&rmt), RMT_ERROR_NONE);
    Remotery* second = nullptr;
    // The first instance still exists, so a second is refused and its output stays null.
    EXPECT_EQ(rmt_CreateGlobalInstance(&second), RMT_ERROR_RESOURCE_CREATE_FAIL);
    EXPECT_EQ(second, nullptr);
    rmt_DestroyGlobalInstance(rmt);
    EXPECT_EQ(rmt_GetGlobalInstance(), nullptr);
    // Destroying null is accepted and does nothing.
    rmt_DestroyGlobalInstance(nullptr);
}

TEST(ProfilerKit, ThreadNamesKeepSixtyFourCharacters) {
    test::Watchdog watchdog(60);
    const std::string longName(80, 'x');
    rmt_SetCurrentThreadName(longName.c_str());
    // 80 characters go in and the first 64 come back.
    EXPECT_EQ(std::string(rmt_state::CurrentThreadName()), longName.substr(0, 64));
    rmt_SetCurrentThreadName("Pool_1a2c");
    // A shorter name replaces the long one whole, with no tail of x left behind.
    EXPECT_STREQ(rmt_state::CurrentThreadName(), "Pool_1a2c");
}

TEST(ProfilerKit, SamplesNestAndCacheTheirHashPerCallSite) {
    test::Watchdog watchdog(60);
    u32 cache = 0;
    // Without an instance nothing is opened, and the cache stays 0, so a later call from the same
    // site can still fill it.
    _rmt_BeginCPUSample("no instance", 0, &cache);
    EXPECT_EQ(rmt_state::OpenSampleDepth(), 0u);
    EXPECT_EQ(cache, 0u);

    Remotery* rmt = nullptr;
    ASSERT_EQ(rmt_CreateGlobalInstance(&rmt), RMT_ERROR_NONE);
    const u64 completed = rmt_state::CompletedSampleCount();
    u32 outerCache = 0;
    // The first pass fills the caches and the second runs with them filled; both must give the
    // same hash.
    for (int i = 0; i < 2; ++i) {
        _rmt_BeginCPUSample("Outer", 0, &outerCache);
        EXPECT_EQ(outerCache, Fnv32a("Outer"));
        _rmt_BeginCPUSample("Inner", 0, &cache);
        EXPECT_EQ(rmt_state::OpenSampleDepth(), 2u);
        rmt_EndCPUSample();
        rmt_state::Sample last{};
        ASSERT_TRUE(rmt_state::LastSample(&last));
        EXPECT_STREQ(last.name, "Inner");
        EXPECT_EQ(last.hash, Fnv32a("Inner"));
        // Depth counts from zero: Outer is at 0 and Inner at 1.
        EXPECT_EQ(last.depth, 1u);
        EXPECT_GE(last.endTicks, last.beginTicks);
        rmt_EndCPUSample();
    }
    // Two passes with two samples each.
    EXPECT_EQ(rmt_state::CompletedSampleCount(), completed + 4);

    // Deeper than the kit keeps: the ends still match their begins.
    for (u32 i = 0; i < rmt_state::kMaxSampleDepth + 10; ++i) _rmt_BeginCPUSample("Deep", 0, nullptr);
    // The depth keeps counting past the limit. If the ten extra begins were not counted, their
    // ends would close samples that are still open.
    EXPECT_EQ(rmt_state::OpenSampleDepth(), rmt_state::kMaxSampleDepth + 10);
    for (u32 i = 0; i < rmt_state::kMaxSampleDepth + 10; ++i) rmt_EndCPUSample();
    EXPECT_EQ(rmt_state::OpenSampleDepth(), 0u);
    rmt_EndCPUSample();  // nothing open: ignored
    rmt_DestroyGlobalInstance(rmt);
}

TEST(ProfilerKit, LogKeepsTheNewestLines) {
    test::Watchdog watchdog(60);
    Remotery* rmt = nullptr;
    ASSERT_EQ(rmt_CreateGlobalInstance(&rmt), RMT_ERROR_NONE);
    // Three numbers more than fit, and the long line makes it four. The oldest four, 0 to 3, are
    // pushed out, so index 0 holds "4".
    for (u32 i = 0; i < rmt_state::kLogLines + 3; ++i) rmt_LogText(std::to_string(i).c_str());
    rmt_LogText(std::string(300, 'y').c_str());
    ASSERT_EQ(rmt_state::LogLineCount(), rmt_state::kLogLines);
    char line[rmt_state::kLogLineMax + 1];
    ASSERT_TRUE(rmt_state::LogLine(0, line));
    EXPECT_STREQ(line, "4");
    ASSERT_TRUE(rmt_state::LogLine(rmt_state::kLogLines - 1, line));
    // The 300 characters are cut to 256.
    EXPECT_EQ(std::string(line), std::string(256, 'y'));
    EXPECT_FALSE(rmt_state::LogLine(rmt_state::kLogLines, line));
    rmt_DestroyGlobalInstance(rmt);
    // Destroying the instance empties the log, so the next one starts without old lines.
    EXPECT_EQ(rmt_state::LogLineCount(), 0u);
}

}  // namespace
}  // namespace tavik
