// Reset rows: the hold timer per tick, the flags the gameplay merges in, the
// reset HUD's export, copies, the bindings and the row's stream form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "gameplay/reset_system.h"
#include "gameplay/table_replication.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/alloc/stack.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/replication/serialize.h"
#include "vehicle/vehicle_records_stream.h"

namespace tavik::test {
namespace {

// Drives ResetSystem and its rows with small hand-made inputs and checks what a tick, a merge, an
// export, a copy or a stream round trip leaves behind. A test writes resetRequested into a row,
// PreTick turns it into the timer and the one-tick flags, and the result is read through the same
// row. The systems live in a scope over one stack block, which must outlive them. The stream tests
// share a word array between writer and reader, so writing has to come first.
class ResetRows : public ::testing::Test {
protected:
    // capacity rows, one row per vehicle 1, 2, ...
    ResetSystem& Make(u32 rows, bool restartLapAllowed = true, float holdTime = 1.0f, u32 capacity = 4) {
        ResetSystem* s = m_scope.New<ResetSystem>(m_scope, capacity, restartLapAllowed, nullptr);
        s->m_restartLapHoldTime = holdTime;
        // Ids count from 1 while rows count from 0, so row 0 gets vehicle 1. The caller keeps rows
        // within capacity, because the found row is dereferenced without a check.
        for (u32 i = 0; i < rows; ++i) s->Find(s->Allocate())->vehicle = GameVehicleId::FromIndex(i);
        return *s;
    }
    static FrameTimeSample Step(float dt) {
        FrameTimeSample t;
        t.dt = dt;
        return t;
    }

    // Members are built in this order and destroyed in reverse, so the scope goes before the
    // allocator and the memory it rests on. Moving the block below them would break that.
    std::vector<u8> m_block = std::vector<u8>(1 << 20);
    StackAlloc m_alloc{m_block.data(), m_block.size()};
    Scope m_scope{m_alloc, "resets"};
};

// Per tick: whether the control is held, then what the tick leaves.
struct HoldStep {
    bool held;
    float timer;
    bool reset;
    bool rollback;
};

// Plays the steps as one unbroken sequence on row 0: the timer carries over from step to step, so
// each expectation depends on the steps before it.
void RunHoldSteps(ResetSystem& system, float dt, const std::vector<HoldStep>& steps) {
    ResetComponent& c = *system.Find(ResetComponentId::FromIndex(0));
    for (size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE(k);
        c.resetRequested = steps[k].held;
        FrameTimeSample t;
        t.dt = dt;
        system.PreTick(t);
        EXPECT_FLOAT_EQ(c.resetRequestedTimer, steps[k].timer);
        EXPECT_EQ(c.resetJustRequested, steps[k].reset);
        EXPECT_EQ(c.rollbackRequested, steps[k].rollback);
        EXPECT_EQ(system.IsRollbackRequested(ResetComponentId::FromIndex(0)), steps[k].rollback);
    }
}

TEST_F(ResetRows, TheHoldTimerResetsOnReleaseAndRollsBackPastTheHoldTime) {
    struct Case {
        const char* name;
        bool restartLapAllowed;
        std::vector<HoldStep> steps;
    };
    // Ticks of 0.125 s, a hold time of 0.5 s: exact in binary, so the strict
    // comparison shows (0.5 itself is not past the hold time).
    const Case cases[] = {
        {"a one-tick press resets on its release",
         true,
         {{true, 0.125f, false, false}, {false, 0.0f, true, false}, {false, 0.0f, false, false}}},
        {"held past the hold time rolls back once, the release does nothing",
         true,
         {{true, 0.125f, false, false},
          {true, 0.25f, false, false},
          {true, 0.375f, false, false},
          {true, 0.5f, false, false},
          {true, -1.0f, true, true},
          {true, -1.0f, false, false},
          {false, 0.0f, false, false},
          {true, 0.125f, false, false}}},
        {"without lap restarts the timer stays at one tick",
         false,
         {{true, 0.125f, false, false},
          {true, 0.125f, false, false},
          {true, 0.125f, false, false},
          {true, 0.125f, false, false},
          {true, 0.125f, false, false},
          {false, 0.0f, true, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSystem& system = Make(1, c.restartLapAllowed, 0.5f);
        // In the second case four held ticks sum to 0.5 and do nothing, and the fifth would make
        // 0.625, so it sets both flags and parks the timer at -1. From there holding adds nothing
        // and the release only brings the timer back to 0, which is why the same hold cannot reset
        // again.
        RunHoldSteps(system, 0.125f, c.steps);
    }
}

// At 60 ticks a second the roll back comes in the first tick whose summed
// steps pass 1 s, exactly once.
TEST_F(ResetRows, ASecondsHoldAtSixtyTicksRollsBackInTheTickThatPassesIt) {
    const float dt = 1.0f / 60.0f;
    u32 expected = 0;
    // Repeats the additions in float, because rounding decides whether sixty steps of 1/60 end
    // just past 1 or not. The starting 0 counts as one pass, so when the k-th sum is the first
    // above 1 the loop leaves expected at k, the tick to look for.
    for (float sum = 0.0f; sum <= 1.0f; sum = sum == 0.0f ? dt : sum + dt) ++expected;
    ASSERT_GE(expected, 60u);
    ASSERT_LE(expected, 61u);

    ResetSystem& system = Make(2, true, 1.0f);
    ResetComponent& c = *system.Find(ResetComponentId::FromIndex(0));
    const ResetComponent& idle = *system.Find(ResetComponentId::FromIndex(1));
    std::vector<u32> rollbacks;
    for (u32 tick = 1; tick <= 120; ++tick) {
        c.resetRequested = true;
        system.PreTick(Step(dt));
        if (c.rollbackRequested) rollbacks.push_back(tick);
        EXPECT_EQ(c.resetJustRequested, c.rollbackRequested) << tick;
        EXPECT_FALSE(idle.resetJustRequested || idle.rollbackRequested) << tick;
    }
    EXPECT_EQ(rollbacks, std::vector<u32>{expected});
    c.resetRequested = false;
    system.PreTick(Step(dt));
    EXPECT_FALSE(c.resetJustRequested);

    // No hold time read yet: holding never restarts the lap.
    ResetSystem& unread = Make(1, true, 0.0f);
    // Any positive sum is past 0, so without a special case for a zero hold time the first tick
    // would roll back.
    ResetComponent& u = *unread.Find(ResetComponentId::FromIndex(0));
    for (u32 tick = 0; tick < 5; ++tick) {
        u.resetRequested = true;
        unread.PreTick(Step(dt));
        EXPECT_FALSE(u.rollbackRequested);
    }
}

// The flag is merged as an or, so a later false does not clear it, and the cut is taken over only
// from a call that sets the flag.
TEST_F(ResetRows, SetResetMergesTheFlagAndKeepsTheCutWithoutOne) {
    ResetSystem& system = Make(2);
    const ResetComponentId id = ResetComponentId::FromIndex(1);
    ResetComponent& c = *system.Find(id);
    c.cameraCut = true;
    system.SetReset(id, false, false);
    EXPECT_FALSE(c.reset);
    EXPECT_TRUE(c.cameraCut);
    system.SetReset(id, true, false);
    EXPECT_TRUE(c.reset);
    EXPECT_FALSE(c.cameraCut);
    system.SetReset(id, false, true);
    EXPECT_TRUE(c.reset);
    EXPECT_FALSE(c.cameraCut);

    // Row id 0, a free slot and an id outside the table change nothing.
    system.SetReset(ResetComponentId(), true, true);
    system.SetReset(ResetComponentId::FromIndex(3), true, true);
    system.SetReset(ResetComponentId::FromIndex(70), true, true);
    EXPECT_FALSE(system.Find(ResetComponentId::FromIndex(0))->reset);
    ExpectAssertions asserts;
    EXPECT_FALSE(system.IsRollbackRequested(ResetComponentId()));
    EXPECT_TRUE(asserts.Saw("i<base.Size()"));
}

// An entry's place is the vehicle's index, not the row's: row 0 with vehicle 3 lands in data[2].
TEST_F(ResetRows, TheExportFillsEachVehiclesEntryAndSkipsTheRest) {
    ResetSystem& system = Make(3, true, 1.5f);
    system.Release(ResetComponentId::FromIndex(1));
    // Row 0 drives vehicle 3; row 2 names a vehicle past the entries.
    system.Find(ResetComponentId::FromIndex(0))->vehicle = GameVehicleId(3);
    system.Find(ResetComponentId::FromIndex(0))->resetRequestedTimer = 0.25f;
    system.Find(ResetComponentId::FromIndex(2))->vehicle = GameVehicleId(9);
    ResetData data[4];
    data[3] = {7.0f, 7.0f};
    {
        // Vehicle 9 has index 8, outside the four entries, so its row raises the bounds assertion
        // and is skipped.
        ExpectAssertions asserts;
        system.ExportVisualData(ArrayView<ResetData>(data, 4));
        EXPECT_TRUE(asserts.Saw("i<size"));
    }
    EXPECT_EQ(data[2].resetRequestedTimer, 0.25f);
    EXPECT_EQ(data[2].restartLapHoldTime, 1.5f);
    EXPECT_EQ(data[0].restartLapHoldTime, 0.0f);
    EXPECT_EQ(data[3].restartLapHoldTime, 7.0f);

    // A row without vehicle, and an array of another size.
    system.Find(ResetComponentId::FromIndex(2))->vehicle = GameVehicleId();
    ExpectAssertions asserts;
    system.ExportVisualData(ArrayView<ResetData>(data, 3));
    EXPECT_TRUE(asserts.Saw("c->vehicle"));
    EXPECT_TRUE(asserts.Saw("resetData.Size() == Capacity()"));
    EXPECT_EQ(data[2].resetRequestedTimer, 0.25f);
}

TEST_F(ResetRows, ACopyKeepsTheSlotsAndOwnsItsSpeeds) {
    ResetSystem& system = Make(4, false, 2.0f, 6);
    system.Release(ResetComponentId::FromIndex(1));
    system.Find(ResetComponentId::FromIndex(3))->resetRequestedTimer = 0.5f;
    system.m_resetSpeeds.Allocate(2, memory_tags::kGame);
    system.m_resetSpeeds[0] = 3.0f;
    system.m_resetSpeeds[1] = 4.0f;

    ResetSystem copy(m_scope, system);
    EXPECT_EQ(copy.Capacity(), 6u);
    EXPECT_EQ(copy.Count(), 3u);
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(copy.Enabled(i), system.Enabled(i)) << i;
        if (copy.Enabled(i)) {
            EXPECT_EQ(memcmp(copy.At(i), system.At(i), sizeof(ResetComponent)), 0) << i;
        }
    }
    EXPECT_FALSE(copy.m_restartLapAllowed);
    EXPECT_EQ(copy.m_restartLapHoldTime, 2.0f);
    ASSERT_EQ(copy.m_resetSpeeds.Length(), 2u);
    // Separate storage matters: with a shared pointer, a change or release through one system
    // would reach the other.
    EXPECT_NE(copy.m_resetSpeeds.Data(), system.m_resetSpeeds.Data());
    EXPECT_EQ(copy.m_resetSpeeds[1], 4.0f);
    // The copy's free slots are free: the next row takes the gap.
    EXPECT_EQ(copy.Allocate(), ResetComponentId::FromIndex(1));
}

TEST(ResetBindings, NeitherTypeIsMadeFromScriptsAndRowsCopyWhole) {
    const bind::TypeBinding& row = bind::TypeOf<ResetComponent>();
    EXPECT_STREQ(row.name, "ResetComponent");
    EXPECT_EQ(row.size, 12u);
    EXPECT_EQ(row.alignment, 4u);
    ASSERT_EQ(row.members.Size(), 7u);
    const char* names[7] = {"vehicle",   "resetRequested", "resetJustRequested", "resetRequestedTimer",
                            "reset",     "cameraCut",      "rollbackRequested"};
    for (u32 i = 0; i < 7; ++i) EXPECT_STREQ(row.members[i].name, names[i]) << i;
    const bind::TypeBinding& system = bind::TypeOf<ResetSystem>();
    EXPECT_STREQ(system.name, "ResetSystem");
    EXPECT_EQ(system.members.Size(), 0u);

    for (const bind::TypeBinding* type : {&row, &system}) {
        SCOPED_TRACE(type->name);
        const bind::ConstructorBinding* made = nullptr;
        // Looked up by name, so the order of the constructors does not matter; a missing one
        // leaves the pointer null and stops the test before the call.
        for (const bind::ConstructorBinding& c : type->constructors)
            if (strcmp(c.name, "[default]") == 0) made = &c;
        ASSERT_NE(made, nullptr);
        alignas(16) u8 memory[256];
        // The filler shows whether the refused constructor wrote anything at the start of the
        // memory: it asserts and leaves the first byte at 0xAB.
        memset(memory, 0xAB, sizeof(memory));
        ExpectAssertions asserts;
        made->construct(memory, nullptr);
        EXPECT_TRUE(asserts.Saw("false"));
        EXPECT_EQ(memory[0], 0xAB);
    }

    ResetComponent source;
    source.vehicle = GameVehicleId(5);
    source.resetRequestedTimer = -1.0f;
    source.cameraCut = true;
    alignas(ResetComponent) u8 target[sizeof(ResetComponent)];
    // Filler unlike the source: a byte the copy leaves out, or a missing copy constructor, makes
    // the comparison fail.
    memset(target, 0xCD, sizeof(target));
    for (const bind::ConstructorBinding& c : row.constructors)
        if (strcmp(c.name, "[copy]") == 0) c.construct(target, &source);
    EXPECT_EQ(memcmp(target, &source, sizeof(source)), 0);
}

// The row's stream form, read back by the generic reader.
class ResetStream : public ::testing::Test {
protected:
    // Writes c; returns the bits it took.
    u64 Write(const ResetComponent& c) {
        // The argument 1 makes a writing stream, 0 a reading one. It starts at the first word on
        // each call, so a new row overwrites the last.
        BitStream<1> out(m_words, kWords);
        SerializeObjectFramed(out, &c, bind::TypeOf<ResetComponent>());
        EXPECT_FALSE(out.error);
        return out.BitPosition();
    }
    // The timer's 8 stored bits.
    u64 TimerBits() const {
        BitStream<0> in(m_words, kWords);
        in.ReadBits(64);
        // The first 64 bits come ahead of the members; then the 16-bit vehicle and two one-bit
        // flags are skipped, which puts the timer at bits 82 to 89.
        in.ReadBits(16 + 2);
        return in.ReadBits(8);
    }
    ResetComponent ReadBack() const {
        BitStream<0> in(m_words, kWords);
        ResetComponent back;
        DeserializeObjectFramed(in, &back, bind::TypeOf<ResetComponent>());
        EXPECT_FALSE(in.error);
        return back;
    }

    static constexpr u32 kWords = 8;
    u64 m_words[kWords] = {};
};

TEST_F(ResetStream, ARowIs157BitsWithTheTimerIn8BitsOverMinusOneToOne) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float timer;
        u64 bits;
        float readBack;
        bool warned;
    };
    // A timer t is clamped to -1..1 and stored as (t + 1) * 127.5 rounded to the nearest integer.
    // For 0.5 that is 191.25, stored as 191 and read as about 0.498. For 0 it is 127.5, stored as
    // 128 and read as about 0.004, so 0 itself does not survive the trip.
    const Case cases[] = {
        {-1.0f, 0, -1.0f, false},
        {1.0f, 255, 1.0f, false},
        {1.5f, 255, 1.0f, true},
        {-3.0f, 0, -1.0f, true},
        {0.5f, 191, 191.0f / 127.5f - 1.0f, false},
        // Not a number travels as a timer of 0.
        {nan, 128, 128.0f / 127.5f - 1.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timer);
        ResetComponent row;
        row.vehicle = GameVehicleId(0xBEEF);
        row.resetJustRequested = true;
        row.resetRequestedTimer = c.timer;
        row.rollbackRequested = true;
        g_rangeWarnings.Reset();  // each case is a run of its own: reported once
        LogCapture log;
        // The vehicle's 16 bits, five flags and the timer's 8 make 29; the other 128 belong to the
        // framing.
        EXPECT_EQ(Write(row), 157u);
        EXPECT_EQ(log.Has("Member resetRequestedTimer"), c.warned);
        if (c.warned) {
            EXPECT_TRUE(log.Has("out of declared replication range [-1.000000, 1.000000]"));
        }
        // Checks the stored code itself, since a mistake made alike in writing and reading would
        // cancel out in the round trip.
        EXPECT_EQ(TimerBits(), c.bits);
        const ResetComponent back = ReadBack();
        EXPECT_NEAR(back.resetRequestedTimer, c.readBack, 1e-6f);
        EXPECT_EQ(back.vehicle, GameVehicleId(0xBEEF));
        EXPECT_FALSE(back.resetRequested);
        EXPECT_TRUE(back.resetJustRequested);
        EXPECT_FALSE(back.reset || back.cameraCut);
        EXPECT_TRUE(back.rollbackRequested);
    }
}

TEST_F(ResetStream, AFlagByteBeyondOneBitIsReportedAndCut) {
    ResetComponent row;
    const u8 two = 2, three = 3;
    memcpy(&row.cameraCut, &two, 1);
    memcpy(&row.reset, &three, 1);
    LogCapture log;
    Write(row);
    EXPECT_TRUE(log.Has("Member cameraCut (2 - 2 bits) out of declared replication bit limit 1"));
    EXPECT_TRUE(log.Has("Member reset (3 - 2 bits) out of declared replication bit limit 1"));
    const ResetComponent back = ReadBack();
    // Only the low bit is kept: 2 is binary 10 and reads back as false, 3 is binary 11 and reads
    // back as true.
    EXPECT_FALSE(back.cameraCut);
    EXPECT_TRUE(back.reset);
}

// The table of rows through its stream: slots, flags and timers as written.
TEST(ResetTableStream, RowsComeBackInTheirSlots) {
    std::vector<u8> block(1 << 18);
    StackAlloc alloc(block.data(), block.size());
    Scope scope(alloc, "resets");
    ResetSystem source(scope, 5);
    for (u32 i = 0; i < 4; ++i) source.Find(source.Allocate())->vehicle = GameVehicleId::FromIndex(i);
    // Leaves a gap before row 3, so a stream that packed its rows would bring row 3 back in slot
    // 2.
    source.Release(ResetComponentId::FromIndex(2));
    // Timers the 8 bits keep exactly.
    source.Find(ResetComponentId::FromIndex(0))->resetRequestedTimer = 1.0f;
    // Each remaining row needs an end of the range: a timer left at 0 would return as about 0.004
    // and fail the byte comparison.
    source.Find(ResetComponentId::FromIndex(1))->resetRequestedTimer = -1.0f;
    source.Find(ResetComponentId::FromIndex(3))->resetRequestedTimer = -1.0f;
    source.Find(ResetComponentId::FromIndex(0))->cameraCut = true;
    source.Find(ResetComponentId::FromIndex(3))->rollbackRequested = true;

    using Callbacks = TableReplicationCallbacks<ResetComponent, ResetComponentId, ResetSystem>;
    u64 words[64] = {};
    BitStream<1> out(words, 64);
    Callbacks::Serialize(out, &source);
    ASSERT_FALSE(out.error);

    ResetSystem target(scope, 5);
    // The target starts with a row of its own, to show that reading replaces the table's contents
    // instead of adding to them.
    target.Allocate();
    BitStream<0> in(words, 64);
    Callbacks::Deserialize(in, &target);
    ASSERT_FALSE(in.error);
    ASSERT_EQ(target.Count(), 3u);
    for (u32 i = 0; i < 5; ++i) {
        ASSERT_EQ(target.Enabled(i), source.Enabled(i)) << i;
        if (!target.Enabled(i)) continue;
        EXPECT_EQ(memcmp(target.At(i), source.At(i), sizeof(ResetComponent)), 0) << i;
    }
}

}  // namespace
}  // namespace tavik::test
