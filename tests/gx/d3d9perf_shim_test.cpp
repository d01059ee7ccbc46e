// The PIX event stand-in: a status every thread sees and a name stack per
// thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "d3d9perf/d3d9perf.h"

namespace {

class D3D9PerfShim : public ::testing::Test {
protected:
    void SetUp() override { d3d9perf::ClearThread(); }
    void TearDown() override {
        d3d9perf::ClearThread();
        d3d9perf::SetStatus(0);
    }
};

// Widens character by character, which is right for plain ASCII names only.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TEST_F(D3D9PerfShim, EachThreadKeepsItsOwnStack) {
    auto run = [](const std::string& prefix, std::vector<std::string>* inner, std::vector<std::string>* after) {
        for (int i = 0; i < 200; ++i) {
            D3DPERF_BeginEvent(0xFF0000, Wide(prefix + "Frame").c_str());
            D3DPERF_BeginEvent(0xFF0000, Wide(prefix + "Pass").c_str());
            *inner = d3d9perf::Markers();
            D3DPERF_EndEvent();
            D3DPERF_EndEvent();
        }
        // Left open on purpose: after 200 balanced pairs this name must stand alone on the stack.
        D3DPERF_BeginEvent(0, Wide(prefix + "Open").c_str());
        *after = d3d9perf::Markers();
    };
    std::vector<std::string> innerA, afterA, innerB, afterB;
    std::thread a(run, "a", &innerA, &afterA);
    std::thread b(run, "b", &innerB, &afterB);
    a.join();
    b.join();
    EXPECT_EQ(innerA, (std::vector<std::string>{"aFrame", "aPass"}));
    EXPECT_EQ(innerB, (std::vector<std::string>{"bFrame", "bPass"}));
    EXPECT_EQ(afterA, (std::vector<std::string>{"aOpen"}));
    EXPECT_EQ(afterB, (std::vector<std::string>{"bOpen"}));
    EXPECT_TRUE(d3d9perf::Markers().empty()) << "other threads' names stay theirs";
}

TEST_F(D3D9PerfShim, DepthsStatusAndAnUnbalancedEnd) {
    EXPECT_EQ(D3DPERF_GetStatus(), 0u);
    d3d9perf::SetStatus(1);
    DWORD seen = 0;
    // The join comes before seen is read.
    std::thread([&seen] { seen = D3DPERF_GetStatus(); }).join();
    EXPECT_EQ(seen, 1u);
    EXPECT_EQ(D3DPERF_BeginEvent(0x00FF0000, Wide("One").c_str()), 0);
    // A begin returns the level it opened, counted from 0, and an end the number still open. Names
    // are kept narrow, so é turns into a question mark.
    EXPECT_EQ(D3DPERF_BeginEvent(0x00FF0000, u"Wide \u00e9"), 1);
    EXPECT_EQ(d3d9perf::Markers().back(), "Wide ?");
    EXPECT_EQ(d3d9perf::Colours(), (std::vector<D3DCOLOR>{0x00FF0000, 0x00FF0000}));
    EXPECT_EQ(D3DPERF_EndEvent(), 1);
    EXPECT_EQ(D3DPERF_EndEvent(), 0);
    EXPECT_EQ(D3DPERF_EndEvent(), -1) << "nothing open";
    EXPECT_EQ(D3DPERF_BeginEvent(0, nullptr), 0) << "a null name is an empty one";
    EXPECT_EQ(d3d9perf::Markers(), (std::vector<std::string>{""}));
}

}  // namespace
