// A driver's timed tags: raising "rage" and fading every tag by a step.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "vehicle/vehicle_driver_widgets.h"

namespace tavik::test {
namespace {

using Tag = Tags::Tag;
constexpr u32 kOther = Fnv32a("other");

// Pushes the tags one by one, so the list keeps the given order and its capacity is whatever its
// own growth gives.
Tags Make(const std::vector<Tag>& tags) {
    Tags t;
    for (const Tag& tag : tags) t.list.push_back(tag);
    return t;
}

std::vector<Tag> Of(const Tags& t) { return std::vector<Tag>(t.list.begin(), t.list.end()); }

// Compares by position, so the order of the list counts too. The size check returns only from this
// helper, which keeps the loop inside got; the calling test goes on after a failure.
void ExpectTags(const Tags& t, const std::vector<Tag>& want) {
    const std::vector<Tag> got = Of(t);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_FLOAT_EQ(got[i].value, want[i].value) << "tag " << i;
        EXPECT_EQ(got[i].name, want[i].name) << "tag " << i;
    }
}

TEST(DriverTags, RaiseKeepsALongerRageAndLiftsAShorterOne) {
    // Comparisons with NaN are false, so a plain "less than 1" test would keep it. Its case
    // expects 1.0 instead.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<Tag> before;
        std::vector<Tag> after;
    } cases[] = {
        {"empty", {}, {{1.0f, tag_rage}}},
        {"2.5 left", {{2.5f, tag_rage}}, {{2.5f, tag_rage}}},
        {"0.3 left", {{0.3f, tag_rage}}, {{1.0f, tag_rage}}},
        {"not a number", {{nan, tag_rage}}, {{1.0f, tag_rage}}},
        {"behind another name", {{0.5f, kOther}, {0.2f, tag_rage}}, {{0.5f, kOther}, {1.0f, tag_rage}}},
        {"only another name", {{0.5f, kOther}}, {{0.5f, kOther}, {1.0f, tag_rage}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tags t = Make(c.before);
        t.Raise();
        ExpectTags(t, c.after);
    }
}

TEST(DriverTags, RaiseGrowsTo16FromNoneThenTwice) {
    Tags t;
    t.Raise();
    EXPECT_EQ(t.list.capacity(), 16u);
    Tags full;
    // The names differ from one another and must not hit tag_rage: Raise would then lift that
    // entry rather than append a 17th.
    for (u32 i = 0; full.list.size() < 16; ++i) full.list.push_back({1.0f, Fnv32a("x") + i + 1});
    ASSERT_EQ(full.list.capacity(), 16u);
    full.Raise();
    EXPECT_EQ(full.list.size(), 17u);
    EXPECT_EQ(full.list.capacity(), 32u);
    EXPECT_EQ(full.list.back().name, tag_rage);
}

TEST(DriverTags, DecayDropsWhatRunsOutAndFadesTheEntryMovedIntoItsPlace) {
    // A drop puts the last entry into the gap, which must then be looked at again. In "by 0 drops
    // the spent", 0.0 goes, -1.0 moves in and goes too, then 2.0 moves in and stays. A value of
    // exactly 0 counts as spent, so 0.5 faded by 0.5 is dropped.
    struct Case {
        const char* what;
        std::vector<Tag> before;
        float seconds;
        std::vector<Tag> after;
    } cases[] = {
        // 0.2 runs out; the last one (0.5) moves into its place and fades in the same pass.
        {"middle runs out", {{1.0f, 1}, {0.2f, 2}, {0.5f, 3}}, 0.25f, {{0.75f, 1}, {0.25f, 3}}},
        {"by 0 drops the spent", {{0.0f, 1}, {2.0f, 2}, {-1.0f, 3}}, 0.0f, {{2.0f, 2}}},
        {"all run out", {{0.1f, 1}, {0.2f, 2}}, 0.5f, {}},
        {"last runs out", {{1.0f, 1}, {0.1f, 2}}, 0.5f, {{0.5f, 1}}},
        {"exactly spent", {{0.5f, 1}}, 0.5f, {}},
        {"empty", {}, 1.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tags t = Make(c.before);
        const u32 capacity = t.list.capacity();
        t.Decay(c.seconds);
        ExpectTags(t, c.after);
        EXPECT_EQ(t.list.capacity(), capacity);  // never shrunk
    }
}

}  // namespace
}  // namespace tavik::test
