// The frame's pass times as the GPU profiler reports them: each pass's own
// time (its nested passes taken out), the passes of one name under one
// marker added up, costliest first, and the ten costliest in one log line.
#include "render/pass_timing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"

namespace tavik {
namespace {

struct Event {
    const char* name;
    double time;
    int phase;  // 0 begin, 1 end, 2 the frame's bracket
};

// One frame's report as the device's profiler makes it.
void Feed(PassTiming& timing, const std::vector<Event>& events, int disjoint = 0) {
    PassTiming::OnBegin(&timing, disjoint);
    for (const Event& e : events) PassTiming::OnEvent(&timing, 99, -1, e.name, e.time, e.phase);
    PassTiming::OnEnd(&timing);
}

std::string Row(const PassTiming::Pass& p) {
    return std::string(p.parent ? p.parent : "") + "/" + p.name + " " + std::to_string(int(p.seconds * 1e3 + 0.5)) +
           " x" + std::to_string(p.count);
}

TEST(PassTiming, PassesTakeTheirOwnTimeCostliestFirst) {
    PassTiming timing;
    test::LogCapture log;
    // A marker with two slices of one pass nested, then a plain pass, and
    // one whose end the GPU never stamped (-1).
    Feed(timing, {{"Begin Frame", 0.0, 2},
                  {"Shadows", 0.000, 0},
                  {"Depth", 0.001, 0},
                  {"Depth", 0.004, 1},
                  {"Depth", 0.004, 0},
                  {"Depth", 0.008, 1},
                  {"Shadows", 0.010, 1},
                  {"Opaque", 0.010, 0},
                  {"Opaque", 0.015, 1},
                  {"Lost", 0.015, 0},
                  {"Lost", -1.0, 1},
                  {"End Frame", 0.020, 2}});
    const PassTiming::Pass* passes = nullptr;
    u32 count = 0;
    double frame = 0.0;
    ASSERT_TRUE(timing.LastFrame(&passes, &count, &frame));
    EXPECT_DOUBLE_EQ(frame, 0.020);
    std::vector<std::string> rows;
    for (u32 i = 0; i < count; ++i) rows.push_back(Row(passes[i]));
    EXPECT_EQ(rows, (std::vector<std::string>{"Shadows/Depth 7 x2", "/Opaque 5 x1", "/Shadows 3 x1", "/Lost 0 x1"}));
    EXPECT_EQ(timing.Reports(), 1u);
    EXPECT_TRUE(log.Has("GPU frame 20.0 ms; costliest passes: Shadows/Depth 7.00 ms x2, Opaque 5.00 ms, Shadows"));
}

// A frame whose clock jumped reports no times; the next frame starts over.
TEST(PassTiming, ADisjointFrameReportsNoTimes) {
    PassTiming timing;
    test::LogCapture log;
    Feed(timing, {{"Begin Frame", 0.0, 2}, {"End Frame", 0.0, 2}}, 1);
    EXPECT_TRUE(log.Has("The timed frame's GPU clock was disjoint: no pass times"));
    Feed(timing, {{"Begin Frame", 0.0, 2}, {"Opaque", 0.0, 0}, {"Opaque", 0.002, 1}, {"End Frame", 0.002, 2}});
    const PassTiming::Pass* passes = nullptr;
    u32 count = 0;
    double frame = 0.0;
    ASSERT_TRUE(timing.LastFrame(&passes, &count, &frame));
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(passes[0].name, "Opaque");
    EXPECT_EQ(timing.Reports(), 2u);
}

// Nesting deeper than the record holds keeps its pairs: the passes around
// it still close with their own times.
TEST(PassTiming, DeepNestingKeepsItsPairs) {
    PassTiming timing;
    std::vector<Event> events = {{"Begin Frame", 0.0, 2}, {"Outer", 0.0, 0}};
    for (u32 i = 0; i < PassTiming::kMaxNesting + 8; ++i) events.push_back({"Inner", 0.001, 0});
    for (u32 i = 0; i < PassTiming::kMaxNesting + 8; ++i) events.push_back({"Inner", 0.002, 1});
    events.push_back({"Outer", 0.005, 1});
    events.push_back({"End Frame", 0.005, 2});
    Feed(timing, events);
    const PassTiming::Pass* passes = nullptr;
    u32 count = 0;
    double frame = 0.0;
    ASSERT_TRUE(timing.LastFrame(&passes, &count, &frame));
    double outer = -1.0;
    for (u32 i = 0; i < count; ++i)
        if (std::string(passes[i].name) == "Outer") outer = passes[i].seconds;
    EXPECT_NEAR(outer, 0.004, 1e-9);  // 5 ms less the 1 ms of its first nested pass
}

}  // namespace
}  // namespace tavik
