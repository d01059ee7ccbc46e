// A traffic driver's state copied and released: the copy owns blocks of its
// own (the route's under the source's tag, the lists' with the source's
// capacity), shares the triggers, and both release cleanly (ASan).
#include <gtest/gtest.h>

#include "tavik/core/heap.h"
#include "tutorial/trafficai.h"

namespace tavik {
namespace {

// Made-up addresses such as 64, 128 and 192: distinct, not null and never dereferenced. The tests
// only compare them, which is enough to show that the route copies pointers and not triggers.
const BoxTrigger* Trigger(uintptr_t n) { return reinterpret_cast<const BoxTrigger*>(n * 64); }

// A state whose every list holds `count` entries in room for `capacity`.
TrafficAiState Filled(u32 count, u32 capacity) {
    // The fields get values that a default state is unlikely to share, so a field left out of the
    // copy shows up in ExpectCopy().
    TrafficAiState s(GameVehicleId::FromIndex(3), 50.0f);
    s.checkpoint = 2;
    s.course.Allocate(3, DevFeaturesTag());
    for (u32 i = 0; i < 3; ++i) s.course[i] = Trigger(i + 1);
    s.numLookAhead = 1;  // the entries past it are copied too
    // The last entry lies far beyond numLookAhead = 1, so it shows whether the whole array is
    // copied or just the used part.
    s.lookAhead[127].speed = 77.0f;
    s.lookAhead[0].lane = RoadLaneId(9);
    s.adjustedBrake = 0.5f;
    // Reserving before the pushes fixes the capacity, as long as count does not exceed it. The
    // copy's capacity is compared with it later.
    s.roundaboutTraffic.reserve(capacity);
    s.avoids.reserve(capacity);
    s.pendingAvoids.reserve(capacity);
    s.watches.reserve(capacity);
    for (u32 i = 0; i < count; ++i) {
        s.avoids.push_back({i, {}, float(i), TrafficAiState::Behind});
        s.pendingAvoids.push_back({i + 10, {}, 0.0f, TrafficAiState::InFront});
        s.watches.push_back({GameVehicleId::FromIndex(i), 1, float(i)});
        s.roundaboutTraffic.push_back({});
    }
    s.steerOut = -0.25f;
    s.inputEntryMissing = true;
    return s;
}

template <class V>
void ExpectList(const V& copy, const V& source, const char* name) {
    SCOPED_TRACE(name);
    EXPECT_EQ(copy.size(), source.size());
    // A source with room but no entries gives a copy without any block, so its capacity is not
    // carried over. The early return also keeps two null pointers away from the check for
    // different blocks.
    if (source.empty()) {
        EXPECT_EQ(copy.data(), nullptr);
        EXPECT_EQ(copy.capacity(), 0u);
        return;
    }
    EXPECT_NE(copy.data(), source.data());
    EXPECT_EQ(copy.capacity(), source.capacity());
}

void ExpectCopy(const TrafficAiState& c, const TrafficAiState& s) {
    EXPECT_EQ(c.vehicleId, s.vehicleId);
    EXPECT_EQ(c.checkpoint, s.checkpoint);
    EXPECT_EQ(c.speedLimit, s.speedLimit);
    EXPECT_EQ(c.adjustedBrake, s.adjustedBrake);
    EXPECT_EQ(c.steerOut, s.steerOut);
    EXPECT_EQ(c.inputEntryMissing, s.inputEntryMissing);
    EXPECT_EQ(c.numLookAhead, s.numLookAhead);
    EXPECT_EQ(c.lookAhead[127].speed, s.lookAhead[127].speed);
    EXPECT_EQ(c.lookAhead[0].lane, s.lookAhead[0].lane);
    // Stops here on a mismatch, because the loop below indexes both routes by the source's length.
    ASSERT_EQ(c.course.Length(), s.course.Length());
    EXPECT_EQ(c.course.Tag(), s.course.Tag());
    // Two empty routes both have null data, so different addresses can only be asked of routes
    // with entries.
    if (s.course.Length()) {
        EXPECT_NE(c.course.Data(), s.course.Data());
    }
    for (u32 i = 0; i < s.course.Length(); ++i) EXPECT_EQ(c.course[i], s.course[i]);
    ExpectList(c.avoids, s.avoids, "avoids");
    ExpectList(c.pendingAvoids, s.pendingAvoids, "pendingAvoids");
    ExpectList(c.watches, s.watches, "watches");
    ExpectList(c.roundaboutTraffic, s.roundaboutTraffic, "roundaboutTraffic");
    for (u32 i = 0; i < s.avoids.size(); ++i) EXPECT_EQ(c.avoids[i].vehicleIndex, s.avoids[i].vehicleIndex);
    for (u32 i = 0; i < s.watches.size(); ++i) EXPECT_EQ(c.watches[i].vehicleId, s.watches[i].vehicleId);
}

TEST(TrafficStateCopy, TheCopyOwnsItsBlocksWithTheSourcesCapacity) {
    struct Case {
        const char* what;
        // The three rows cover spare room, room without entries, and a block with no room left.
        u32 count, capacity;
    } cases[] = {{"3 in 16", 3, 16}, {"empty with room", 0, 16}, {"full", 5, 5}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const TrafficAiState source = Filled(k.count, k.capacity);
        {
            // The inner scope destroys the copy first. A block shared by both would then be freed
            // under the source, which is read again below.
            const TrafficAiState copy(source);
            ExpectCopy(copy, source);
        }
        // The copy's release leaves the source's blocks and triggers as they were.
        EXPECT_EQ(source.course[2], Trigger(3));
        EXPECT_EQ(source.avoids.size(), k.count);
    }
}

TEST(TrafficStateCopy, AnEmptyRouteCopiesAsNoBlockUnderTheSourcesTag) {
    TrafficAiState source;
    source.course.Allocate(0, DevFeaturesTag());
    const TrafficAiState copy(source);
    EXPECT_EQ(copy.course.Data(), nullptr);
    EXPECT_EQ(copy.course.Length(), 0u);
    EXPECT_EQ(copy.course.Tag(), DevFeaturesTag());
}

TEST(TrafficStateCopy, AssignmentReplacesWhatTheTargetHeld) {
    const TrafficAiState source = Filled(2, 4);
    // Larger than the source in every list, and given a route of another length and tag, so
    // leftovers of the old contents would be noticed.
    TrafficAiState target = Filled(7, 32);
    target.course.Allocate(5, GlobalHeapTag());
    target = source;
    ExpectCopy(target, source);
    // The reference makes the self-assignment less obvious to compilers that warn about one.
    const TrafficAiState& same = target;
    target = same;  // a self-assignment keeps it whole
    ExpectCopy(target, source);
    TrafficAiState empty;
    target = empty;
    EXPECT_EQ(target.course.Data(), nullptr);
    // Assigning an empty state drops the blocks themselves and does not merely set the sizes to
    // zero.
    EXPECT_EQ(target.avoids.data(), nullptr);
    EXPECT_EQ(target.vehicleId, GameVehicleId());
}

// Growth and removal in the state list keep every kept state's contents.
TEST(TrafficStateCopy, AStateListGrowsAndErasesKeepingEachState) {
    rde::vector<TrafficAiState> states;
    // One state more than 16, so the list has to grow once more, to 32. The counts run 0 to 3 in
    // turn, which mixes states with and without list blocks.
    for (u32 i = 0; i < 17; ++i) {
        states.push_back(Filled(i % 4, 8));
        states.back().checkpoint = s32(i);
    }
    EXPECT_EQ(states.capacity(), 32u);
    // Removing the first state shifts all later ones down. States 1 to 15 remain, so entry 3 was
    // pushed as number 4 and holds 4 % 4 = 0 avoids.
    states.erase(states.begin());
    states.erase(states.end() - 1);
    ASSERT_EQ(states.size(), 15u);
    for (u32 i = 0; i < states.size(); ++i) {
        EXPECT_EQ(states[i].checkpoint, s32(i + 1));
        EXPECT_EQ(states[i].avoids.size(), (i + 1) % 4);
        EXPECT_EQ(states[i].course[1], Trigger(2));
    }
    // Copying the whole list must copy each state as deeply as a single copy does.
    const rde::vector<TrafficAiState> copy(states);
    ASSERT_EQ(copy.size(), states.size());
    for (u32 i = 0; i < copy.size(); ++i) ExpectCopy(copy[i], states[i]);
}

}  // namespace
}  // namespace tavik
