// GPU timing: the frame profiler's events over the stand-in's virtual clock,
// the report's nesting, and its limits.
#include <string>
#include <vector>

#include "gx/gx_fixture.h"
#include "support/harness.h"
#include "support/profile_trace.h"
#include "tavik/core/profiler.h"

namespace tavik {
namespace {

using gx::FrameProfilerD11;
using gx::GpuDeviceD11;

// One call of the event callback. Equality compares time as an exact double, with no tolerance, so
// an expected time has to come from the same arithmetic as the reported one. In these tests phase
// 0 is an event's begin, 1 its end and 2 a marker of the frame itself.
struct Reported {
    std::string name;
    double time;
    int phase;
    bool operator==(const Reported& o) const { return name == o.name && time == o.time && phase == o.phase; }
};

// Collects what a capture reports. The callbacks are static and reach the object through the user
// pointer, and nothing here clears the fields between reports, so a second report would add to the
// first.
struct TimingTrace {
    int begins = 0;
    int ends = 0;
    // -1 means Begin has not run, which keeps "no report" apart from a reported 0 or 1.
    int disjoint = -1;
    std::vector<Reported> events;

    static void Begin(void* user, int disjoint) {
        auto* t = static_cast<TimingTrace*>(user);
        ++t->begins;
        t->disjoint = disjoint;
    }
    static void End(void* user) { ++static_cast<TimingTrace*>(user)->ends; }
    static void Event(void* user, int tid, int pid, const char* name, double time, int phase) {
        // Checked on each event, since the GPU's events share one track. The trace file test below
        // looks its track up by the same pair, {99, -1}.
        EXPECT_EQ(tid, 99);
        EXPECT_EQ(pid, -1);
        static_cast<TimingTrace*>(user)->events.push_back({name, time, phase});
    }
    // Hands out the raw address of this object, so the trace must stay where it is until the
    // results have been reported.
    gx::GpuProfileOutput Output() { return {&Begin, &End, &Event, this}; }
    int Count(int phase) const {
        int n = 0;
        for (const auto& e : events) n += e.phase == phase;
        return n;
    }
};

std::ostream& operator<<(std::ostream& o, const Reported& r) { return o << r.name << "@" << r.time << "/" << r.phase; }

class GpuTimingTest : public test::GxFixture {
protected:
    void Make(const gx::GpuDeviceConfig& config = {}) {
        m_device = MakeDevice(config);
        ASSERT_NE(m_device, nullptr);
    }
    void TearDown() override {
        d3d11shim::SetQueryLatency(0);
        d3d11shim::SetTimestampFrequency(1000000, false);
        GxFixture::TearDown();
    }
    gx::GpuContextD11& Immediate() { return D11().m_immediate; }
    // Read just before a Push or Pop, this gives the tick that the event's timestamp is expected
    // to hold.
    u64 Clock() { return d3d11shim::ContextClock(Immediate().context); }
    // One command on the immediate context: one tick of the clock.
    void Work(int ticks = 1) {
        for (int i = 0; i < ticks; ++i) Immediate().context->ClearState();
        Immediate().MarkWork();
    }
    void Push(const char* name) { D11().m_profiler->PushEvent(Immediate(), name); }
    void Pop() { D11().m_profiler->PopEvent(Immediate()); }
};

TEST_F(GpuTimingTest, NestedEventsAreReportedInOrderWithTheirTimes) {
    Make();
    TimingTrace trace;
    ASSERT_TRUE(m_device->BeginGpuProfile(trace.Output()));
    EXPECT_FALSE(m_device->BeginGpuProfile(trace.Output())) << "one capture at a time";
    // Tick of the frame's start, the zero point of the report. One Work() follows, so A begins at
    // 1 / 1000000 = 0.000001.
    const double start = double(Clock());
    // Subtracts the ticks first and then divides by the frequency. The events are compared
    // exactly, so rounding in another order could break the match.
    auto at = [&](u64 tick) { return (double(tick) - start) / 1000000.0; };
    Work();
    const u64 a0 = Clock();
    Push("A");
    Work();
    const u64 b0 = Clock();
    Push("B");
    Work();
    const u64 c0 = Clock();
    Push("C");
    Work(2);
    const u64 c1 = Clock();
    Pop();
    Work();
    // No work lies between the pops of B and A, yet the clock is read again for each, so the
    // expected times do not depend on whether a pop itself moves the clock.
    const u64 b1 = Clock();
    Pop();
    const u64 a1 = Clock();
    Pop();
    Work();
    const u64 d0 = Clock();
    Push("D");
    Work();
    const u64 d1 = Clock();
    Pop();
    // Ends the frame and, with a query latency of 0, also reads and reports it, so the callbacks
    // have run by the time this returns.
    m_device->Present();
    ASSERT_EQ(trace.begins, 1);
    EXPECT_EQ(trace.ends, 1);
    EXPECT_EQ(trace.disjoint, 0);
    ASSERT_FALSE(trace.events.empty());
    // Taken from the report because Present may issue commands of its own before the last stamp.
    // The test can only bound this time from below.
    const double frameEnd = trace.events.back().time;
    EXPECT_GE(frameEnd, at(d1))
        << "the frame ends after its last event (Present unbinds nothing when nothing is bound)";
    const std::vector<Reported> expected = {
        {"Begin Frame", 0.0, 2}, {"A", at(a0), 0}, {"B", at(b0), 0}, {"C", at(c0), 0}, {"C", at(c1), 1},
        {"B", at(b1), 1},        {"A", at(a1), 1}, {"D", at(d0), 0}, {"D", at(d1), 1}, {"End Frame", frameEnd, 2}};
    EXPECT_EQ(trace.events, expected);
    EXPECT_EQ(D11().m_profiler->m_state, 0) << "reset for the next capture";
    EXPECT_EQ(Immediate().activeProfiler, nullptr) << "one frame per capture";
    // With no capture running, another Present must not report the old frame again.
    m_device->Present();
    EXPECT_EQ(trace.begins, 1);
    // Four events with two stamps each and the frame's own two make ten queries, and all of them
    // must be back in the pool by now.
    EXPECT_EQ(D11().m_events->FreeCount(), D11().m_events->Capacity() - 1) << "only the disjoint query is held";
}

TEST_F(GpuTimingTest, AnEventEndingAtTheFrameStartReportsMinusOne) {
    Make();
    TimingTrace trace;
    ASSERT_TRUE(m_device->BeginGpuProfile(trace.Output()));
    // No work is done before or inside this event, so both its stamps equal the frame's start. The
    // begin is reported as 0.0, but an end that is not past the start comes out as -1.0.
    Push("instant");
    Pop();
    m_device->Present();
    ASSERT_EQ(trace.events.size(), 4u);
    EXPECT_EQ(trace.events[1], (Reported{"instant", 0.0, 0}));
    EXPECT_EQ(trace.events[2], (Reported{"instant", -1.0, 1}));
}

TEST_F(GpuTimingTest, ResultsNotYetReadyAreReadAtALaterPresent) {
    Make();
    d3d11shim::SetQueryLatency(1);
    TimingTrace trace;
    ASSERT_TRUE(m_device->BeginGpuProfile(trace.Output()));
    Push("late");
    Work();
    Pop();
    m_device->Present();
    // Nothing is reported in part: until the results can be read, not even Begin is called.
    EXPECT_EQ(trace.begins, 0);
    EXPECT_EQ(D11().m_profiler->m_state, 3) << "still waiting";
    // No new capture was started, so this Present only picks up the frame that is still waiting.
    m_device->Present();
    EXPECT_EQ(trace.begins, 1);
    EXPECT_EQ(trace.Count(0), 1);
    EXPECT_EQ(trace.Count(1), 1);
    EXPECT_EQ(D11().m_profiler->m_state, 0);
}

TEST_F(GpuTimingTest, AFrequencyOfZeroReportsADisjointFrame) {
    Make();
    d3d11shim::SetTimestampFrequency(0, false);
    TimingTrace trace;
    ASSERT_TRUE(m_device->BeginGpuProfile(trace.Output()));
    Push("x");
    Pop();
    m_device->Present();
    EXPECT_EQ(trace.begins, 1);
    EXPECT_EQ(trace.disjoint, 1);
    // Ticks cannot be divided by a frequency of 0, so no event gets a time. Begin and End are
    // still called, which keeps the receiver's pairs matched.
    EXPECT_TRUE(trace.events.empty());
    EXPECT_EQ(trace.ends, 1);
}

TEST_F(GpuTimingTest, EventsWithoutQueriesNestButAreNotReported) {
    gx::GpuDeviceConfig config;
    config.maxGpuEvents = 5;  // disjoint, the frame's two stamps, one event's two
    Make(config);
    TimingTrace trace;
    ASSERT_TRUE(m_device->BeginGpuProfile(trace.Output()));
    Push("outer");
    // "outer" took the last two of the five queries. This event still has to take its place in the
    // nesting, or its Pop would close "outer" instead.
    Push("starved");
    Work();
    Pop();
    Pop();
    // Closing "outer" does not free its queries, which are held until the results are read, so
    // this event finds none either.
    Push("after");
    Pop();
    m_device->Present();
    std::vector<std::string> names;
    for (const auto& e : trace.events) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Begin Frame", "outer", "outer", "End Frame"}));
}

TEST_F(GpuTimingTest, OverflowsDropEventsAndKeepPushesAndPopsBalanced) {
    Make();
    // Nesting deeper than the report takes: the deep ones are dropped.
    TimingTrace deep;
    ASSERT_TRUE(m_device->BeginGpuProfile(deep.Output()));
    // Of 300 levels, 256 open normally and one more is reported as a leaf. The other 43 are left
    // out of the report.
    constexpr int kDepth = 300;
    for (int i = 0; i < kDepth; ++i) Push("level");
    Work();
    for (int i = 0; i < kDepth; ++i) Pop();
    // Pushed after 300 pops, so it shows that the dropped levels were popped too and the report is
    // back at the top level.
    Push("sibling");
    Pop();
    {
        test::ExpectAssertions expected;
        m_device->Present();
        EXPECT_TRUE(expected.Saw("nestCount < 256"));
        EXPECT_FALSE(expected.Saw("parity == 0"));
    }
    // 256 open levels, the 257th reported as a leaf, and the sibling.
    EXPECT_EQ(deep.Count(0), 258);
    EXPECT_EQ(deep.Count(1), 258);
    // The report ends with the sibling's begin, its end and "End Frame", so the third entry from
    // the back is the sibling's begin.
    EXPECT_EQ(deep.events[deep.events.size() - 3].name, "sibling");

    // More events than the frame holds: the extra ones and their pops go.
    FrameProfilerD11 small(*D11().m_events, Immediate(), 3);
    TimingTrace trace;
    // This profiler does not go through BeginGpuProfile, so its callbacks are set by hand. It
    // takes its queries from the same pool as the device's own profiler.
    small.m_begin = &TimingTrace::Begin;
    small.m_end = &TimingTrace::End;
    small.m_event = &TimingTrace::Event;
    small.m_user = &trace;
    ASSERT_TRUE(small.BeginFrame(Immediate()));
    {
        test::ExpectAssertions expected;
        small.PushEvent(Immediate(), "one");
        small.PushEvent(Immediate(), "two");
        small.PushEvent(Immediate(), "three");
        small.PushEvent(Immediate(), "four");  // dropped
        small.PushEvent(Immediate(), "five");  // dropped
        small.PopEvent(Immediate());
        small.PopEvent(Immediate());
        small.PopEvent(Immediate());
        // Five pushes and three pops so far: two pops cancel "five" and "four", and the third
        // closes "three".
        EXPECT_EQ(small.m_top->name, std::string("two")) << "the dropped pushes were popped first";
        small.PopEvent(Immediate());
        small.PopEvent(Immediate());
        // Popping the last event leaves the frame itself open, and only EndFrame closes it.
        EXPECT_EQ(small.m_state, 1);
        // Two pushes were dropped, but the overflow is asserted once.
        EXPECT_EQ(expected.Count(), 1);
    }
    // Present does not drive this profiler, so the test ends the frame and asks for the results
    // itself. With no latency set they are ready at once.
    small.EndFrame(Immediate());
    ASSERT_TRUE(small.GetResults(Immediate()));
    std::vector<std::string> order;
    for (const auto& e : trace.events) order.push_back(e.name + char('0' + e.phase));
    EXPECT_EQ(order, (std::vector<std::string>{"Begin Frame2", "one0", "two0", "three0", "three1", "two1", "one1",
                                               "End Frame2"}));
    small.Reset();
}

TEST_F(GpuTimingTest, DeferredContextsRecordNoEvents) {
    Make();
    TimingTrace trace;
    ASSERT_TRUE(m_device->BeginGpuProfile(trace.Output()));
    gx::GpuContext* ctx = m_device->AcquireDeferredContext();
    // A capture is running, but the profiler is attached to the immediate context alone.
    EXPECT_EQ(static_cast<gx::BaseContextD11*>(ctx)->activeProfiler, nullptr);
    m_device->AbortContext(*ctx);
    m_device->Present();
    EXPECT_EQ(trace.Count(0), 0);
    EXPECT_EQ(trace.ends, 1);
}

// The capture's own output (the start-profile interrupt hands the device the
// trace writer's functions): the GPU's events land on their track of
// "profile.json".
TEST_F(GpuTimingTest, ACaptureThroughTheTraceWriterGivesProfileJsonItsGpuTrack) {
    Make();
    ASSERT_EQ(g_profileRecorders, 0);
    test::TraceFolder folder("gpu_track");
    const gx::GpuProfileOutput output = {ProfilerOutput::begin, ProfilerOutput::end, ProfilerOutput::event,
                                         ProfilerOutput::user};
    ASSERT_TRUE(m_device->BeginGpuProfile(output));
    EXPECT_EQ(g_profileRecorders, 0) << "the file opens when the results are reported";
    Work();
    Push("Scene");
    Work(3);
    Push("Shadows");
    Work(2);
    Pop();
    Pop();
    m_device->Present();
    EXPECT_EQ(g_profileRecorders, 0) << "the GPU recorder ended with its frame";

    const test::Trace trace = test::ReadTrace();
    ASSERT_TRUE(trace.valid) << trace.error;
    const auto tracks = trace.Tracks();
    const auto gpu = tracks.find({99, -1});
    ASSERT_NE(gpu, tracks.end());
    EXPECT_EQ(gpu->second, (std::vector<std::string>{"B Scene", "B Shadows", "E Shadows", "E Scene", "I End Frame"}))
        << "the frame's start lies at the capture's start, which the file leaves out";
    EXPECT_EQ(tracks.size(), 1u);
}

}  // namespace
}  // namespace tavik
