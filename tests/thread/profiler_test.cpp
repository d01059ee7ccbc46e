// Captures taken by several threads at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/os/os.h"
#include "remotery/remotery.h"
#include "support.h"
#include "support/harness.h"
#include "support/profile_trace.h"
#include "tavik/core/profile.h"

namespace tavik {
namespace {

using test::Watchdog;

// Spins until value reaches target; false after about ten seconds.
bool WaitFor(const Atomic& value, int target) {
    for (int i = 0; i < 10000; ++i) {
        if (value >= target) return true;
        os::SleepMs(1);
    }
    return false;
}

// lost counts the participants that gave up waiting. The tests stop when it is not zero, because
// the trace would then not have the expected shape.
struct GoldenRun {
    Atomic joined{0};
    Atomic lost{0};
    s32 workers = 0;
};

// Every participant joins, waits for the others, then opens the same zones.
void RunGoldenZones(GoldenRun& run) {
    test::HeapScope scope(4u << 20);
    ProfileBegin();
    // Counted only after ProfileBegin, so that when the wait ends the participants are all inside
    // one capture. Without the wait, one could leave before another joined, and their zones could
    // end up in separate captures.
    ++run.joined;
    if (!WaitFor(run.joined, run.workers)) ++run.lost;
    {
        tqPROFILE_ZONE("Outer");
        { tqPROFILE_ZONE("Inner"); }
    }
    { tqPROFILE_ZONE("Next"); }
    ProfileEnd(scope);
}

// The records of one participant, as phase letter and zone name. The nested zone has to close
// before the one around it.
const std::vector<std::string> kGoldenTrack = {"B Outer", "B Inner", "E Inner", "E Outer", "B Next", "E Next"};

TEST(ProfilerCapture, GoldenTraceFromTwoPoolWorkers) {
    Watchdog watchdog(60);
    test::TraceFolder folder("golden_pool");
    test::ProfilerSetup profiler;
    GoldenRun run;
    // Must match the pool size passed below; with fewer participants than this, WaitFor would run
    // out of time and count them as lost.
    run.workers = 2;
    {
        // Its unwind joins the workers; either may be the writer.
        test::HeapScope poolScope;
        RunMainPool(
            poolScope,
            [](void* user, internal::ThreadId& thread, u32 osThreadId) -> int {
                RunGoldenZones(*static_cast<GoldenRun*>(user));
                // Named by the thread entry; worker 0 is the calling thread.
                if (thread.index == 1) {
                    char name[64];
                    snprintf(name, sizeof(name), "Pool_%x", osThreadId);
                    EXPECT_STREQ(rmt_state::CurrentThreadName(), name);
                }
                return 0;
            },
            &run, 2);
    }
    ASSERT_EQ(run.lost, 0);
    EXPECT_EQ(Profiler::m_enabled, 0);

    const test::Trace trace = test::ReadTrace();
    ASSERT_TRUE(trace.valid) << trace.error;
    // Two tracks of six records, and one more at the end that names a thread.
    ASSERT_EQ(trace.events.size(), 13u);
    const s32 poolId = trace.events[0].pid;
    EXPECT_GE(poolId, 0);
    for (size_t i = 0; i < 12; ++i) {
        const test::TraceRecord& r = trace.events[i];
        // The tracks stand one after the other: records 0 to 5 belong to worker 0 and 6 to 11 to
        // worker 1.
        EXPECT_EQ(r.tid, i < 6 ? 0 : 1) << i;
        EXPECT_EQ(r.pid, poolId) << i;
        EXPECT_EQ(r.ph + " " + r.name, kGoldenTrack[i % 6]) << i;
        // Times are compared within a track only. Record 6 is the first of worker 1 and may well
        // be earlier than record 5 of worker 0.
        if (i % 6) {
            EXPECT_LE(trace.events[i - 1].ts, r.ts) << i;
        }
    }
    EXPECT_EQ(trace.events.back().name, "thread_name");
}

TEST(ProfilerCapture, ThreadsOutsideThePoolsGetTracksOfTheirOwn) {
    Watchdog watchdog(60);
    test::TraceFolder folder("golden_threads");
    test::ProfilerSetup profiler;
    GoldenRun run;
    run.workers = 2;
    std::thread a(RunGoldenZones, std::ref(run));
    std::thread b(RunGoldenZones, std::ref(run));
    a.join();
    b.join();
    ASSERT_EQ(run.lost, 0);

    const test::Trace trace = test::ReadTrace();
    ASSERT_TRUE(trace.valid) << trace.error;
    const auto tracks = trace.Tracks();
    ASSERT_EQ(tracks.size(), 2u);
    for (const auto& [track, records] : tracks) {
        // Outside the pools there is no pool id, so -1 takes its place, and the numbers start at
        // 100, above the index of any pool worker.
        EXPECT_EQ(track.second, -1);
        EXPECT_GE(track.first, 100);
        EXPECT_EQ(records, kGoldenTrack);
    }
}

// Counts what reaches the output and whether two writers ever overlap.
struct CountingOutput {
    Atomic writing{0};
    Atomic overlaps{0};
    Atomic captures{0};
    Atomic events{0};
    Atomic unbalanced{0};
    int open = 0;  // begins minus ends of the capture being written

    // The output hooks are static functions, so they find the current counters through this
    // pointer. It has to be set before a capture can begin.
    static CountingOutput* s_current;
    static void Begin(void* user, int flags) {
        if (++s_current->writing != 1) ++s_current->overlaps;
        ++s_current->captures;
        s_current->open = 0;
        BeginTraceFile(user, flags);
    }
    static void Event(void* user, int tid, int pid, const char* name, double time, int phase) {
        ++s_current->events;
        // Outer and Inner take this through 1, 2, 1, 0. An end that arrives without its begin
        // gives -1 and counts as unbalanced.
        s_current->open += phase == kProfilePhaseBegin ? 1 : -1;
        if (s_current->open < 0) ++s_current->unbalanced;
        RecordEvent(user, tid, pid, name, time, phase);
    }
    static void End(void* user) {
        if (s_current->open != 0) ++s_current->unbalanced;
        EndTraceFile(user);
        // Lowered last, after the trace file is finished, so that a second writer starting while
        // the first still closes its file counts as an overlap.
        --s_current->writing;
    }
};
CountingOutput* CountingOutput::s_current = nullptr;

struct ChurnRun {
    Atomic opened{0};
    Atomic zones{0};
    int rounds = 0;
};

void Churn(ChurnRun& run) {
    test::HeapScope scope(4u << 20);
    for (int i = 0; i < run.rounds; ++i) {
        // True is counted as having opened a capture rather than joined one; the test then
        // requires exactly as many captures in the output.
        if (ProfileBegin()) ++run.opened;
        {
            tqPROFILE_ZONE("Round");
            { tqPROFILE_ZONE("Work"); }
        }
        // Round and Work. The zone after ProfileEnd is left out on purpose: it must give no events
        // even while other threads are still capturing. Four threads with 150 rounds make 1200
        // zones, so 2400 events.
        run.zones += 2;
        ProfileEnd(scope);
        { tqPROFILE_ZONE("Between captures"); }
    }
}

TEST(ProfilerCapture, ConcurrentJoinsAndLeavesGiveOneWriterAndValidJson) {
    struct Case {
        const char* what;
        bool poolWorkers;
        s32 threads;
    };
    const Case cases[] = {{"4 threads outside the pools", false, 4}, {"3 pool workers", true, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Watchdog watchdog(120);
        test::TraceFolder folder(c.poolWorkers ? "churn_pool" : "churn_threads");
        test::ProfilerSetup profiler;
        CountingOutput output;
        CountingOutput::s_current = &output;
        ProfilerOutput::begin = &CountingOutput::Begin;
        ProfilerOutput::end = &CountingOutput::End;
        ProfilerOutput::event = &CountingOutput::Event;

        ChurnRun run;
        run.rounds = 150;
        if (c.poolWorkers) {
            // Ends with this branch, which joins the workers before the checks below read the
            // counters.
            test::HeapScope poolScope;
            RunMainPool(
                poolScope,
                [](void* user, internal::ThreadId&, u32) -> int {
                    Churn(*static_cast<ChurnRun*>(user));
                    return 0;
                },
                &run, c.threads);
        } else {
            std::vector<std::thread> threads;
            for (s32 i = 0; i < c.threads; ++i) threads.emplace_back(Churn, std::ref(run));
            for (std::thread& t : threads) t.join();
        }

        EXPECT_EQ(output.overlaps, 0);
        EXPECT_EQ(output.unbalanced, 0);
        // How often the threads' captures overlap depends on timing, so only a lower bound is
        // certain here, while the number of events is exact.
        EXPECT_GE(run.opened, 1);
        EXPECT_EQ(output.captures, run.opened);
        EXPECT_EQ(output.events, 2 * run.zones);
        EXPECT_EQ(Profiler::m_enabled, 0);
        EXPECT_EQ(g_profileRecorders, 0);
        EXPECT_TRUE(Profiler::m_events->Empty());
        const test::Trace trace = test::ReadTrace();
        EXPECT_TRUE(trace.valid) << trace.error;
        CountingOutput::s_current = nullptr;
    }
}

}  // namespace
}  // namespace tavik
