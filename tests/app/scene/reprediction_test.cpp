// The reprediction over a counting simulation: which states are taken, how
// many ticks each frame repredicts, what the live state looks like after a
// partial reprediction, and how recorded inputs are replayed.
#include "scene/reprediction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "loop/game_loop.h"
#include "net/game_client.h"
#include "net/net_config.h"
#include "scene/simulation.h"
#include "support/harness.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

// Gameplay is a running value every tick folds its tick number and the
// users' inputs into, so any wrong step, input or restore shows in it.
class CounterSimulation final : public Simulation {
public:
    // Sits ahead of the value in each snapshot, so a stream that is damaged or read from the wrong
    // bit is refused before a value is taken from it.
    static constexpr u64 kGuard = 0x5441545354554f43ull;

    // At a rate of 300 a tick lasts 1/300 s, so 600 ticks make 2 s. Both buffers get their full
    // size here and are not resized later, so the pointers from PartialBuffer() and BackupBuffer()
    // stay good for the simulation's life.
    explicit CounterSimulation(double rate) {
        clock.step = 1.0 / rate;
        partial.assign(kBufferWords, 0);
        backup.assign(kBufferWords, 0);
    }

    // Runs the live simulation on by n ticks, as a frame would.
    void Advance(u32 n) {
        for (u32 i = 0; i < n; ++i) Tick();
    }

    Clock Time() const override { return clock; }
    // Time and frame are stored as given, unlike in Tick(), which works the time out from the
    // frame. A caller has to pass a matching pair, or the next tick makes the time jump.
    void SetTime(double simTime, u32 simFrame, bool clearOwed) override {
        clock.simTime = simTime;
        clock.simFrame = simFrame;
        if (clearOwed) owed = 0.0;
    }
    void BeginRepredicting(const FrameTime& timer) override {
        repredicting = true;
        lastTimer = timer;
    }
    void EndRepredicting() override { repredicting = false; }
    // Each call adds one entry to steps, so a test sees how a reprediction was cut up and not just
    // its total. ADD_FAILURE fails the test but lets the ticks run.
    u32 Step(u32 ticks) override {
        steps.push_back(ticks);
        if (!repredicting) ADD_FAILURE() << "stepped outside a reprediction";
        Advance(ticks);
        return ticks;
    }
    u32 NumUsers() const override { return u32(inputs.size()); }
    // The order is inputs if asked for (an 8-bit count, then 32 bits per user), guard, value,
    // padding. ReadInputs() and ReadGameplay() have to consume it in that order; a snapshot
    // without inputs goes straight to ReadGameplay().
    bool WriteSnapshot(BitStream<1>& out, bool withInputs) override {
        if (withInputs) {
            out.WriteBits(inputs.size(), 8);
            for (u32 v : inputs) out.WriteBits(v, 32);
        }
        out.WriteBits(kGuard, 64);
        out.WriteBits(value, 64);
        for (u32 i = 0; i < padWords; ++i) out.WriteBits(0, 64);
        return !out.error;
    }
    bool ReadInputs(BitStream<0>& in) override {
        const u32 count = u32(in.ReadBits(8));
        // Checked before the first write, so a state with too many users leaves the inputs as they
        // were. With fewer users, the remaining ones keep their present input.
        if (count > inputs.size()) return false;
        for (u32 i = 0; i < count; ++i) inputs[i] = u32(in.ReadBits(32));
        return !in.error;
    }
    // A wrong guard returns before value is touched. padWords has to be what it was when the
    // snapshot was written, or the lengths no longer agree.
    bool ReadGameplay(BitStream<0>& in) override {
        if (in.ReadBits(64) != kGuard) return false;
        value = in.ReadBits(64);
        for (u32 i = 0; i < padWords; ++i) in.ReadBits(64);
        return !in.error;
    }
    bool ApplyReplay(u32 user, BitStream<0>& in, bool reset) override {
        if (user >= inputs.size()) return false;
        inputs[user] = u32(in.ReadBits(32));
        // The frame is noted before the following step, so it is the tick from which this input
        // counts. The input then holds until another replay replaces it.
        applied.push_back({clock.simFrame, user, inputs[user], reset});
        return true;
    }
    // The window is only recorded and the whole list is returned unfiltered, which lets a test
    // hand over entries that are out of order or outside the window. The view points into frames,
    // so that vector must not grow while the view is in use.
    ArrayView<const ControllerFrame> GetControllerReplays(Scope&, u32 from, u32 to) override {
        replayWindow = {from, to};
        return ArrayView<const ControllerFrame>(frames.data(), u32(frames.size()));
    }
    void BeginCorrectionSmoothing(Scope&, float smoothing) override {
        // Counts up here and down in EndCorrectionSmoothing(), so zero afterwards means that
        // begins and ends balance.
        ++corrections;
        smoothingSeen = smoothing;
    }
    void EndCorrectionSmoothing() override { --corrections; }
    u64* PartialBuffer() override { return partial.data(); }
    u64* BackupBuffer() override { return backup.data(); }

    // The value n live ticks from a given state would reach.
    u64 Fold(u64 v, u32 firstTick, u32 n) const {
        // Mirrors Tick(): the first tick run from frame firstTick adds firstTick + 1. InputSum()
        // uses the inputs as they are at the call, so the result only fits ticks that all ran on
        // those same inputs.
        for (u32 i = 0; i < n; ++i) v = v * 31 + (firstTick + i + 1) + InputSum();
        return v;
    }

    struct Applied {
        u32 frame;
        u32 user;
        u32 input;
        bool reset;
    };

    Clock clock;
    // Starts above zero so that a SetTime() with clearOwed leaves a visible trace.
    double owed = 0.25;
    u64 value = 7;
    std::vector<u32> inputs = std::vector<u32>(2, 0);
    // Zero words written after the value, to bring a snapshot to a chosen size.
    u32 padWords = 0;
    bool repredicting = false;
    FrameTime lastTimer;
    std::vector<u32> steps;
    std::vector<Applied> applied;
    std::vector<ControllerFrame> frames;
    std::pair<u32, u32> replayWindow{0, 0};
    int corrections = 0;
    float smoothingSeen = 0.0f;
    std::vector<u64> partial;
    std::vector<u64> backup;

private:
    u64 InputSum() const {
        u64 sum = 0;
        for (u32 v : inputs) sum += v;
        return sum;
    }
    void Tick() {
        // With no input, 7 at frame 0 becomes 7 * 31 + 1 = 218, then 218 * 31 + 2 = 6760. The
        // multiplication makes the order of ticks matter; overflow wraps the same way in Fold(),
        // so long runs still compare equal.
        value = value * 31 + (clock.simFrame + 1) + InputSum();
        ++clock.simFrame;
        // Worked out from the frame instead of summed up, so rounding does not build up and a
        // frame reached again has exactly the same time.
        clock.simTime = clock.simFrame * clock.step;
    }
};

// A server state: inputs and value at a tick.
struct StateImage {
    std::vector<u64> words = std::vector<u64>(64, 0);
    u32 numWords = 0;
};

// Has to keep the layout of WriteSnapshot() with inputs and no padding. Two users take 8 + 64 + 64
// + 64 = 200 bits, three full words and 8 bits more, so numWords is 4.
StateImage MakeState(const std::vector<u32>& inputs, u64 value) {
    StateImage image;
    BitStream<1> out(image.words.data(), u32(image.words.size()));
    out.WriteBits(inputs.size(), 8);
    for (u32 v : inputs) out.WriteBits(v, 32);
    out.WriteBits(CounterSimulation::kGuard, 64);
    out.WriteBits(value, 64);
    image.numWords = out.cursor + (out.bit ? 1 : 0);
    return image;
}

struct RepredictionFixture : ::testing::Test {
    HeapScope scope{1u << 20};
    PartialReprediction partial;

    // The context only points at the simulation and the fixture's members, so sim has to outlive
    // it. The tick limit follows from the simulation's own step: 46 at 300 ticks a second.
    RepredictionContext Context(CounterSimulation& sim) {
        RepredictionContext c;
        c.frameScope = &scope.Get();
        c.sim = &sim;
        c.partial = &partial;
        c.maxTicks = GetMaxRepredictTicks(sim.clock.step);
        c.smoothing = 0.5f;
        return c;
    }
    // The state at tick ticksAgo before the present, with value v.
    bool Offer(CounterSimulation& sim, RepredictionContext& c, double age, u64 v,
               const std::vector<u32>& inputs = {0, 0}) {
        // The image is gone when Offer() returns, so a reprediction continued in a later frame
        // cannot read from this stream any more.
        StateImage image = MakeState(inputs, v);
        BitStream<0> in(image.words.data(), image.numWords);
        return Repredict(c, in, sim.clock.simTime - age);
    }
};

// The counts fit a limit of 0.15 held as a float: widened to double it lies just above 0.15, so
// 300 ticks a second give slightly more than 45, which rounds up to 46.
TEST_F(RepredictionFixture, MaxTicksRoundsTheWidenedSingleUp) {
    struct Case {
        double rate;
        u32 ticks;
    } cases[] = {{300.0, 46}, {60.0, 10}, {100.0, 16}};
    for (const Case& c : cases) EXPECT_EQ(GetMaxRepredictTicks(1.0 / c.rate), c.ticks) << c.rate;
    // A step of zero or NaN gives no usable quotient; the limit is then one tick.
    EXPECT_EQ(GetMaxRepredictTicks(0.0), 1u);
    EXPECT_EQ(GetMaxRepredictTicks(NAN), 1u);
}

// Frame 600 is at 2 s, so a state 0.1 s old belongs to frame 570. Its 30 ticks are under the limit
// of 46 and run in a single step.
TEST_F(RepredictionFixture, AStateWithinTheLimitIsRepredictedFully) {
    CounterSimulation sim(300.0);
    sim.Advance(600);
    const Simulation::Clock before = sim.clock;
    RepredictionContext c = Context(sim);
    LogCapture log;
    ASSERT_TRUE(Offer(sim, c, 0.1, 1234));
    EXPECT_TRUE(log.Has("Full reprediction (30 ticks)"));
    EXPECT_FALSE(log.Has("TICK ERROR"));
    EXPECT_EQ(sim.clock.simFrame, before.simFrame);
    EXPECT_EQ(sim.value, sim.Fold(1234, before.simFrame - 30, 30));
    EXPECT_EQ(sim.steps, std::vector<u32>{30});
    EXPECT_EQ(sim.corrections, 0);  // begun and ended
    EXPECT_EQ(sim.smoothingSeen, 0.5f);
    EXPECT_FALSE(sim.repredicting);
    EXPECT_EQ(partial.buffer, nullptr);
    // The callbacks ran over the state's own time.
    EXPECT_NEAR(sim.lastTimer.time, before.simTime - 0.1, 1e-9);
    EXPECT_FLOAT_EQ(sim.lastTimer.delta, float(30.0 / 300.0));
    EXPECT_EQ(sim.lastTimer.frameIndex, before.simFrame - 30);
}

// A state 0.25 s old is 75 ticks behind, at frame 525. The first call runs 46 of them, to frame
// 571, and keeps that result apart from the live state.
TEST_F(RepredictionFixture, ALongGapIsSpreadOverFramesAndLeavesTheLiveStateAlone) {
    CounterSimulation sim(300.0);
    sim.Advance(600);
    const Simulation::Clock before = sim.clock;
    const u64 liveValue = sim.value;
    RepredictionContext c = Context(sim);
    LogCapture log;
    ASSERT_TRUE(Offer(sim, c, 0.25, 99));
    EXPECT_TRUE(log.Has("Partial reprediction (46/75 ticks)"));
    // The live simulation is exactly where it was, and owes nothing.
    EXPECT_EQ(sim.value, liveValue);
    EXPECT_EQ(sim.clock.simFrame, before.simFrame);
    EXPECT_EQ(sim.clock.simTime, before.simTime);
    EXPECT_EQ(sim.owed, 0.0);
    ASSERT_NE(partial.buffer, nullptr);
    EXPECT_NEAR(partial.time, (before.simFrame - 75 + 46) / 300.0, 1e-9);
    EXPECT_EQ(sim.corrections, 0);

    // Five ticks later the saved state is 34 ticks old and completes.
    sim.Advance(5);
    const u32 now = sim.clock.simFrame;
    ContinuePartialReprediction(c);
    EXPECT_TRUE(log.Has("Full reprediction (34 ticks)"));
    EXPECT_EQ(partial.buffer, nullptr);
    EXPECT_EQ(sim.clock.simFrame, now);
    // The inner fold covers frames 525 to 571, the outer one 571 to 605. They match only if the
    // second call went on from the saved value and not from the live one.
    EXPECT_EQ(sim.value, sim.Fold(sim.Fold(99, before.simFrame - 75, 46), before.simFrame - 29, 34));
}

TEST_F(RepredictionFixture, StatesUnderHalfATickOrFromTheFutureChangeNothing) {
    CounterSimulation sim(300.0);
    sim.Advance(100);
    const u64 live = sim.value;
    RepredictionContext c = Context(sim);
    const double step = sim.clock.step;
    EXPECT_TRUE(Offer(sim, c, 0.4 * step, 5));
    EXPECT_TRUE(Offer(sim, c, -3 * step, 5));
    EXPECT_EQ(sim.value, live);
    EXPECT_TRUE(sim.steps.empty());

    LogCapture log;
    // 0.6 of a tick rounds to one whole tick. The 0.4 left over is 0.4 / 300 = 0.001333 s, the
    // error in the log.
    EXPECT_TRUE(Offer(sim, c, 0.6 * step, 5));
    EXPECT_EQ(sim.steps, std::vector<u32>{1});
    EXPECT_EQ(log.Count("TICK ERROR 0.001333"), 1);
    EXPECT_EQ(sim.value, sim.Fold(5, 99, 1));
}

// The partial stands at frame 571, about 1.903 s. The older state lies 0.01 s before that; the
// newer one, at 1.95 s, is frame 585 and needs only 15 ticks.
TEST_F(RepredictionFixture, WhileAPartialRunsNewerStatesDiscardItAndOlderOnesAreRejected) {
    CounterSimulation sim(300.0);
    sim.Advance(600);
    RepredictionContext c = Context(sim);
    ASSERT_TRUE(Offer(sim, c, 0.25, 1));
    ASSERT_NE(partial.buffer, nullptr);
    const double savedTime = partial.time;

    LogCapture log;
    StateImage older = MakeState({0, 0}, 2);
    BitStream<0> olderIn(older.words.data(), older.numWords);
    EXPECT_FALSE(AcceptNetworkStateInProgress(c, olderIn, savedTime - 0.01));
    EXPECT_TRUE(log.Has("Rejecting network state"));
    EXPECT_EQ(partial.time, savedTime);

    const u32 now = sim.clock.simFrame;
    StateImage newer = MakeState({0, 0}, 3);
    BitStream<0> newerIn(newer.words.data(), newer.numWords);
    EXPECT_TRUE(AcceptNetworkStateInProgress(c, newerIn, sim.clock.simTime - 0.05));
    EXPECT_TRUE(log.Has("Discarding in-progress reprediction"));
    EXPECT_TRUE(log.Has("Full reprediction (15 ticks)"));
    EXPECT_EQ(partial.buffer, nullptr);
    EXPECT_EQ(sim.value, sim.Fold(3, now - 15, 15));
}

// The window runs from frame 94 to 100 with entries at 94, 97 and 99, so the steps between them
// are 3 and 2 ticks, and the last one runs to the present.
TEST_F(RepredictionFixture, RecordedInputsStepFromEachEntryToTheNext) {
    CounterSimulation sim(300.0);
    sim.Advance(100);
    RepredictionContext c = Context(sim);
    // Entries at +0, +3 and +5 of a six-tick window.
    static ControllerReplay replays[3];
    for (u32 i = 0; i < 3; ++i) {
        replays[i].user = 1;
        replays[i].reset = i == 0;
        replays[i].input[0] = 10 + i;
    }
    const u32 offsets[3] = {0, 3, 5};
    for (u32 i = 0; i < 3; ++i)
        sim.frames.push_back({94 + offsets[i], ArrayView<const ControllerReplay>(&replays[i], 1)});
    ASSERT_TRUE(Offer(sim, c, 6 * sim.clock.step, 50));
    EXPECT_EQ(sim.replayWindow, std::make_pair(94u, 100u));
    EXPECT_EQ(sim.steps, (std::vector<u32>{3, 2, 1}));
    ASSERT_EQ(sim.applied.size(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(sim.applied[i].frame, 94 + offsets[i]);
        EXPECT_EQ(sim.applied[i].input, 10 + i);
    }
    EXPECT_TRUE(sim.applied[0].reset);
    EXPECT_EQ(sim.clock.simFrame, 100u);
}

// Outside data that must not leave a half-restored simulation behind.
TEST_F(RepredictionFixture, UnusableStatesAreRefusedWithTheLiveStateKept) {
    struct Case {
        const char* name;
        double age;  // in ticks
        std::vector<u32> inputs;
        bool breakGuard;
        bool nonFiniteTime;
    } cases[] = {
        {"more users than the scene", 10, {1, 2, 3}, false, false},
        {"unreadable gameplay", 10, {1, 2}, true, false},
        {"older than the clock", 150, {1, 2}, false, false},
        {"time not finite", 10, {1, 2}, false, true},
    };
    for (const Case& k : cases) {
        CounterSimulation sim(300.0);
        sim.Advance(100);
        sim.inputs = {4, 5};
        const u64 live = sim.value;
        const Simulation::Clock before = sim.clock;
        RepredictionContext c = Context(sim);
        StateImage image = MakeState(k.inputs, 77);
        // Bit 72 is bit 8 of the second word, so this flips the guard's first eight bits and
        // leaves the inputs before it intact.
        if (k.breakGuard) image.words[1] ^= 0xFF00;  // the guard after 8 + 64 bits
        BitStream<0> in(image.words.data(), image.numWords);
        // An age of 150 ticks at frame 100 would put the state at frame -50, before the simulation
        // began.
        const double time = k.nonFiniteTime ? NAN : sim.clock.simTime - k.age * sim.clock.step;
        EXPECT_FALSE(Repredict(c, in, time)) << k.name;
        EXPECT_EQ(sim.value, live) << k.name;
        EXPECT_EQ(sim.clock.simFrame, before.simFrame) << k.name;
        EXPECT_EQ(sim.clock.simTime, before.simTime) << k.name;
        EXPECT_TRUE(sim.steps.empty()) << k.name;
        EXPECT_FALSE(sim.repredicting) << k.name;
        EXPECT_EQ(sim.corrections, 0) << k.name;
    }
}

TEST_F(RepredictionFixture, BrokenReplayListsStillArriveAtThePresent) {
    static ControllerReplay replay;
    replay.user = 0;
    replay.input[0] = 3;
    struct Case {
        const char* name;
        std::vector<u32> ticks;
        std::vector<u32> steps;
        u32 asserts;
    } cases[] = {
        // Out of order: the replay ends at the second entry.
        {"out of order", {94, 97, 95}, {3, 3}, 1},
        // Outside the window: nothing of it is applied.
        {"before the window", {90, 96}, {6}, 1},
        // A gap before the first entry runs on the restored inputs.
        {"gap", {96}, {2, 4}, 0},
        // An entry at the end of the window is never applied.
        {"at the end", {94, 100}, {6}, 0},
    };
    // Each row offers a state from frame 94. In the first, 94 to 97 takes three ticks, 95 then
    // lies behind the clock, and the other three ticks run in one step on the last input.
    for (const Case& k : cases) {
        CounterSimulation sim(300.0);
        sim.Advance(100);
        RepredictionContext c = Context(sim);
        for (u32 t : k.ticks) sim.frames.push_back({t, ArrayView<const ControllerReplay>(&replay, 1)});
        ExpectAssertions asserts;
        EXPECT_TRUE(Offer(sim, c, 6 * sim.clock.step, 1)) << k.name;
        EXPECT_EQ(sim.steps, k.steps) << k.name;
        EXPECT_EQ(sim.clock.simFrame, 100u) << k.name;
        EXPECT_EQ(u32(asserts.Count()), k.asserts) << k.name;
    }
}

// Guard, value and padding fill kBufferWords exactly, so the live backup just fits. The inputs of
// two users add 72 bits, which is too much for the partial's buffer.
TEST_F(RepredictionFixture, APartialStateTooLargeForItsBufferIsDiscarded) {
    CounterSimulation sim(300.0);
    sim.Advance(600);
    RepredictionContext c = Context(sim);
    // The live backup holds no inputs; the saved snapshot does, and overflows.
    sim.padWords = Simulation::kBufferWords - 2;
    const u64 live = sim.value;
    LogCapture log;
    StateImage image = MakeState({0, 0}, 8);
    // The offered state needs room for the padding as well, or reading it would fail before the
    // partial is ever saved.
    image.words.resize(Simulation::kBufferWords + 4, 0);
    BitStream<0> in(image.words.data(), u32(image.words.size()));
    // Still true: the state itself was accepted, and only the saved remainder is dropped.
    EXPECT_TRUE(Repredict(c, in, sim.clock.simTime - 0.25));
    EXPECT_TRUE(log.Has("Partial reprediction (46/75 ticks)"));
    EXPECT_TRUE(log.Has("discarded"));
    EXPECT_EQ(partial.buffer, nullptr);
    EXPECT_EQ(partial.size, 0u);
    EXPECT_EQ(sim.value, live);
}

// The client's update as the network step runs it: a newer state that is
// itself too old for one frame is continued at once in the same frame.
TEST_F(RepredictionFixture, TheClientUpdateContinuesANewPartialInTheSameFrame) {
    HeapScope clientScope(8u << 20);
    NetConfig net;
    GameClient& client = *clientScope.Get().New<GameClient>(clientScope.Get(), net, 0.0);
    CounterSimulation sim(300.0);
    sim.Advance(600);
    RepredictionContext c = Context(sim);

    // No partial in progress: a long gap is only started this frame.
    StateImage first = MakeState({0, 0}, 1);
    ASSERT_TRUE(client.ReceiveState(first.words.data(), first.numWords, sim.clock.simTime - 0.25));
    LogCapture log;
    UpdateNetworkClient(c, client, 1.0, nullptr);
    EXPECT_EQ(sim.steps, std::vector<u32>{46});
    ASSERT_NE(partial.buffer, nullptr);
    EXPECT_TRUE(log.Has("Accepting network state (age 250ms)"));

    // Frames later, in progress: a state newer than the saved one but 70
    // ticks old discards it, runs 46 ticks and the rest follows at once.
    sim.Advance(50);
    sim.steps.clear();
    StateImage second = MakeState({0, 0}, 2);
    // Frame 580 is past the saved frame 571, so the state is accepted, yet 70 ticks behind the
    // present frame 650 and so over the limit of 46.
    ASSERT_TRUE(client.ReceiveState(second.words.data(), second.numWords, 580.0 / 300.0));
    UpdateNetworkClient(c, client, 1.1, nullptr);
    EXPECT_EQ(sim.steps, (std::vector<u32>{46, 24}));
    EXPECT_TRUE(log.Has("Discarding in-progress reprediction"));
    EXPECT_TRUE(log.Has("Partial reprediction (46/70 ticks)"));
    EXPECT_TRUE(log.Has("Full reprediction (24 ticks)"));
    EXPECT_EQ(partial.buffer, nullptr);
    EXPECT_EQ(sim.clock.simFrame, 650u);
    // 46 ticks lead from frame 580 to 626 and 24 more to 650, all from the second state's value;
    // nothing of the discarded partial is left in it.
    EXPECT_EQ(sim.value, sim.Fold(sim.Fold(2, 580, 46), 626, 24));

    // Nothing queued, nothing in progress: the update changes nothing.
    sim.steps.clear();
    UpdateNetworkClient(c, client, 1.2, nullptr);
    EXPECT_TRUE(sim.steps.empty());
}

}  // namespace
}  // namespace tavik::test
