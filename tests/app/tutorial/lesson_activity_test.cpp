// The instructions screen and the driving exercise over scripted objectives,
// and a whole lesson of both through the module.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/tutorial/lesson_fixture.h"
#include "support/harness.h"
#include "tavik/lua/lua.h"
#include "tavik/web/session_logger.h"
#include "tutorial/activity.h"
#include "tutorial/tutorial_module.h"

namespace tavik::test {
namespace {

using Result = TutorialObjective::Result;

// Exercises and modules made by the helpers below come from m_scope, which outlives the test body,
// so they last longer than the objectives a test declares locally.
class LessonActivityTest : public ::testing::Test {
protected:
    // An exercise over tracks of the given objectives.
    SimulationActivity& Exercise(std::vector<std::vector<TutorialObjective*>> tracks, s32 repeats = 1,
                                 s32 attempts = 1, bool failureAsPass = false) {
        // The views built below point into this member, so the pointer arrays outlive the call.
        // The next Exercise call replaces them, so a test is done with one exercise before it
        // builds another.
        m_objectiveLists = std::move(tracks);
        std::vector<ObjectiveTrack> t;
        for (auto& list : m_objectiveLists) {
            t.emplace_back(ArrayView<TutorialObjective* const>(list.data(), u32(list.size())));
        }
        SimulationActivity* a = m_scope.Get().New<SimulationActivity>();
        // The id 4 and the name "Exercise" come back in the analytics category Driving-Exercise-4.
        // No Lua state, callbacks, HUDs or results overlay are given, so a plain pass needs no
        // confirmation.
        a->Init(m_scope.Get(), 4, "Exercise", nullptr, {}, {}, {}, repeats, attempts,
                ArrayView<const ObjectiveTrack>(t.data(), u32(t.size())), {}, nullptr, failureAsPass);
        return *a;
    }
    TutorialModule& Module(std::vector<TutorialActivity*> activities) {
        // The view handed to the module looks into m_list, which the next Module call overwrites.
        m_list = activities;
        return *m_scope.Get().New<TutorialModule>(
            m_scope.Get(), ArrayView<TutorialActivity* const>(m_list.data(), u32(m_list.size())), "Driving", nullptr,
            nullptr);
    }
    // One tick of the exercise at time t.
    void Tick(SimulationActivity& a, TutorialModule& m, double t) {
        // Objectives are begun before they are checked. The module is just passed through for the
        // objectives to act on; it is not updated, so the exercise is polled only when the test
        // does it.
        Scope s(m_scope.Get(), "tick");
        a.BeginObjectives(s, m_gameplay, nullptr, LessonTime(t), nullptr, m_input, m_hooks.hooks);
        a.Update(s, m, m_gameplay, nullptr, LessonTime(t), m_input, m_hooks.hooks);
    }
    s32 Poll(TutorialActivity& a, double t, float brake) {
        m_input.brake.value = brake;
        Scope s(m_scope.Get(), "poll");
        return a.PollCompletion(s, m_gameplay, nullptr, LessonTime(t), m_input, m_hooks.hooks);
    }
    // Released, then pressed, well after the end: a confirmation.
    s32 Confirm(TutorialActivity& a, double t) {
        Poll(a, t, 0.0f);
        return Poll(a, t + 0.01, 1.0f);
    }

    LessonScope m_scope;
    GameplayData m_gameplay;
    CountingHooks m_hooks;
    VehicleUserInput m_input{};
    std::vector<std::vector<TutorialObjective*>> m_objectiveLists;
    std::vector<TutorialActivity*> m_list;
};

TEST_F(LessonActivityTest, TracksDecidePassAndFailure) {
    struct Case {
        const char* what;
        std::vector<std::vector<std::deque<Result>>> tracks;
        std::vector<s32> states;  // after each tick
    };
    // In "passes in order" the first objective passes in tick 1, the second answers None in tick 2
    // and Pass in tick 3: a track checks one objective per tick. After a transient pass the
    // objective is still asked, so its Fail in tick 3 fails the exercise.
    const Case cases[] = {
        {"no tracks", {}, {SimulationActivity::Passed}},
        {"a track without objectives", {{}}, {SimulationActivity::Passed}},
        {"one of two fails while the other runs",
         {{{Result::None}}, {{Result::Fail}}},
         {SimulationActivity::Failed}},
        {"passes in order", {{{Result::Pass}, {Result::None, Result::Pass}}}, {0, 0, SimulationActivity::Passed}},
        {"a transient pass ends the track but keeps checking",
         {{{Result::TransientPass, Result::None, Result::Fail}}, {{Result::None, Result::None, Result::None}}},
         {0, 0, SimulationActivity::Failed}},
        {"a transient pass then pass",
         {{{Result::TransientPass, Result::Pass}}, {{Result::None, Result::Pass}}},
         {0, SimulationActivity::Passed}},
        {"values above Fail do nothing", {{{Result(7), Result::Pass}}}, {0, SimulationActivity::Passed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Held by pointer because the tracks store raw addresses, which must not move as this list
        // grows.
        std::vector<std::unique_ptr<ScriptedObjective>> owned;
        std::vector<std::vector<TutorialObjective*>> tracks;
        for (const auto& t : c.tracks) {
            tracks.emplace_back();
            for (const auto& results : t) {
                owned.push_back(std::make_unique<ScriptedObjective>());
                owned.back()->results = results;
                tracks.back().push_back(owned.back().get());
            }
        }
        SimulationActivity& a = Exercise(tracks);
        TutorialModule& m = Module({&a});
        a.Start(false, m_gameplay, nullptr, LessonTime(1.0));
        // Start initializes every objective, also those further down a track that have not been
        // entered yet.
        for (const auto& o : owned) EXPECT_EQ(o->initializes, 1);
        for (size_t i = 0; i < c.states.size(); ++i) {
            Tick(a, m, 1.0 + double(i));
            EXPECT_EQ(a.m_state, c.states[i]) << "tick " << i;
        }
    }
}

// The first track gets None, Pass, then Pass from its second objective, so it ends in tick 3 and
// tick 4 must leave it alone. The other track answers None throughout, which keeps the exercise
// running for that fourth tick.
TEST_F(LessonActivityTest, APassedTrackIsNeverCheckedAgainAndEnterRunsOncePerObjective) {
    ScriptedObjective first, last;
    first.results = {Result::None, Result::Pass};
    last.results = {Result::Pass};
    ScriptedObjective other;
    other.results = {Result::None};
    SimulationActivity& a = Exercise({{&first, &last}, {&other}});
    TutorialModule& m = Module({&a});
    a.Start(false, m_gameplay, nullptr, LessonTime(0.0));
    for (int i = 0; i < 4; ++i) Tick(a, m, 1.0 + i);
    EXPECT_EQ(first.enters, 1);
    EXPECT_EQ(first.checks, 2);
    EXPECT_EQ(last.enters, 1);
    EXPECT_EQ(last.checks, 1) << "a track ended by Pass is not evaluated again";
    EXPECT_EQ(other.checks, 4);
    EXPECT_EQ(a.m_state, SimulationActivity::Running);
    rde::vector<unsigned> progress;
    a.SaveProgress(progress);
    ASSERT_EQ(progress.size(), 2u);
    // The index stays on the last objective and does not step past the end when the track is done.
    EXPECT_EQ(progress[0], 1u);
    progress[0] = 0;
    a.LoadProgress(progress);
    EXPECT_EQ(a.m_tracks[0].current, 0u);
    progress.push_back(1);
    a.LoadProgress(progress);  // one value per track, or nothing
    EXPECT_EQ(a.m_tracks[0].current, 0u);
}

// Code 2 asks for another run, 1 completes and 3 fails. Three repeats turn passes into 2, 2, 1;
// three attempts turn failures into 2, 2, 3.
TEST_F(LessonActivityTest, RepeatsAttemptsAndFailureAsPass) {
    struct Case {
        const char* what;
        s32 repeats, attempts;
        bool failureAsPass;
        Result result;
        std::vector<s32> codes;  // of successive confirmed runs
    };
    const Case cases[] = {
        {"repeats 3", 3, 1, false, Result::Pass, {2, 2, 1}},
        {"attempts 1 fails at once", 1, 1, false, Result::Fail, {3}},
        {"attempts 3", 1, 3, false, Result::Fail, {2, 2, 3}},
        {"attempts 0 never runs out", 1, 0, false, Result::Fail, {2, 2, 2, 2, 2}},
        {"failure counts as pass", 1, 1, true, Result::Fail, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedObjective o;
        o.results = {c.result};
        SimulationActivity& a = Exercise({{&o}}, c.repeats, c.attempts, c.failureAsPass);
        TutorialModule& m = Module({&a});
        // False for the first start only. Runs already made must still count after a start with
        // restart set, or the codes would stay at 2.
        bool restart = false;
        double t = 0.0;
        for (s32 code : c.codes) {
            a.Start(restart, m_gameplay, nullptr, LessonTime(t));
            Tick(a, m, t + 1.0);
            ASSERT_NE(a.m_state, SimulationActivity::Running);
            // A pass without results screen confirms at once; a failure
            // shows its objective until the brake confirms.
            s32 got = Poll(a, t + 1.2, 0.0f);
            // Goes by the scripted result, not by m_state: a failure that counts as a pass also
            // waits for the brake before it gives code 1. The press comes 0.3 s after the end,
            // beyond the 0.1 s wait.
            if (c.result != Result::Pass) {
                EXPECT_EQ(got, TutorialCompletion_Running);
                got = Poll(a, t + 1.3, 1.0f);
            }
            EXPECT_EQ(got, code);
            restart = true;
            t += 10.0;
        }
    }

    ScriptedObjective o;
    ExpectAssertions expect;
    SimulationActivity& zero = Exercise({{&o}}, 0);
    EXPECT_TRUE(expect.Saw("m_repeats"));
    EXPECT_EQ(zero.m_repeats, 1) << "0 counts as one pass";
}

TEST_F(LessonActivityTest, ConfirmationNeedsAFreshPressAfterTheEnd) {
    ScriptedObjective fail;
    fail.results = {Result::Fail};
    SimulationActivity& a = Exercise({{&fail}}, 1, 2);
    TutorialModule& m = Module({&a});
    a.Start(false, m_gameplay, nullptr, LessonTime(0.0));
    EXPECT_EQ(Poll(a, 0.5, 1.0f), TutorialCompletion_Running) << "running";
    Tick(a, m, 1.0);
    ASSERT_EQ(a.m_state, SimulationActivity::Failed);
    EXPECT_EQ(a.m_endTime, 1.0);
    // Held since before the end: no confirmation.
    EXPECT_EQ(Poll(a, 1.5, 1.0f), TutorialCompletion_Running);
    EXPECT_EQ(Poll(a, 1.6, 0.0f), TutorialCompletion_Running);
    // 0.1 s after the end, compared with the single-precision 0.1.
    a.m_endTime = 2.0;
    // This press is fresh but too early. As a double, 0.1 is slightly below the float 0.1f, about
    // 0.10000000149, so 2.1 has not passed the limit; the added 1e-9 in the last poll does.
    EXPECT_EQ(Poll(a, 2.0 + 0.1, 1.0f), TutorialCompletion_Running);
    Poll(a, 2.0, 0.0f);
    EXPECT_EQ(Poll(a, 2.0 + double(0.1f) + 1e-9, 1.0f), TutorialCompletion_RunAgain);

    // Skip: a running exercise ends as passed, a second skip confirms.
    ScriptedObjective none;
    SimulationActivity& b = Exercise({{&none}});
    // The address belongs to an objective, not to an overlay: it only has to be non-null, and
    // nothing on this path may call through it. Without it the pass would confirm at the first
    // poll.
    b.m_overlay = reinterpret_cast<ObjectiveUiOverlay*>(&none);  // a results screen to confirm
    b.Start(false, m_gameplay, nullptr, LessonTime(0.0));
    b.Dismiss();
    EXPECT_EQ(b.m_state, SimulationActivity::Passed);
    EXPECT_EQ(Poll(b, 0.0, 0.0f), TutorialCompletion_Running);
    b.Dismiss();
    EXPECT_EQ(Poll(b, 0.0, 0.0f), TutorialCompletion_Completed);
    // The exercise lives on in m_scope after the objective is gone, so it must not keep the
    // address.
    b.m_overlay = nullptr;
}

// The second counts from the first poll at 5.0. A press at 5.9 is 0.9 s in and is refused, one at
// 6.25 completes. The brake still held at 6.5 shows that time alone is not enough.
TEST_F(LessonActivityTest, InstructionsNeedOneSecondAndAFreshPress) {
    InstructionalActivity a(m_scope.Get(), 6, reinterpret_cast<ObjectiveUiOverlay*>(this), 0, 0, true);
    a.Start(false, m_gameplay, nullptr, LessonTime(5.0));
    g_headsetRecentreRequest = 0;
    EXPECT_EQ(Poll(a, 5.0, 1.0f), TutorialCompletion_Running) << "held from before: measured from here";
    EXPECT_EQ(Poll(a, 6.5, 1.0f), TutorialCompletion_Running) << "still held";
    EXPECT_EQ(Poll(a, 5.5, 0.0f), TutorialCompletion_Running);
    EXPECT_EQ(Poll(a, 5.9, 1.0f), TutorialCompletion_Running) << "within the first second";
    Poll(a, 6.0, 0.0f);
    EXPECT_EQ(Poll(a, 6.25, 0.9f), TutorialCompletion_Completed);
    EXPECT_EQ(int(g_headsetRecentreRequest), 2);
    a.Start(false, m_gameplay, nullptr, LessonTime(9.0));
    a.Dismiss();
    EXPECT_EQ(Poll(a, 9.0, 0.0f), TutorialCompletion_Completed);
    // The poll that reports the skip also clears it, so it cannot complete a later run.
    EXPECT_FALSE(a.m_dismissed);
    // A global shared with the other tests in the process, so it is set back to 0.
    g_headsetRecentreRequest = 0;
}

TEST_F(LessonActivityTest, TheInterfaceWhileRunningAndAfterAFailure) {
    struct CountingHud : TutorialHud {
        void FirstFrame(ObjectiveContext&) override { ++first; }
        void Update(const FrameTime*, ObjectiveContext&) override { ++updates; }
        void Draw(const LessonUiPass&) override { ++draws; }
        void Hide() override { ++hides; }
        int first = 0, updates = 0, draws = 0, hides = 0;
    };
    ScriptedObjective a, b, done;
    a.results = {Result::None, Result::Fail};
    done.results = {Result::Pass};
    CountingHud hud;
    TutorialHud* huds[] = {&hud};
    TutorialObjective* la[] = {&a};
    TutorialObjective* lb[] = {&b};
    TutorialObjective* ld[] = {&done};
    // The track that finishes comes first, so the force flag has to go to the first unfinished
    // track, not simply to index 0.
    const ObjectiveTrack tracks[] = {ObjectiveTrack(ld), ObjectiveTrack(la), ObjectiveTrack(lb)};
    SimulationActivity* s = m_scope.Get().New<SimulationActivity>();
    s->Init(m_scope.Get(), 2, "Ui", nullptr, {}, {}, {}, 1, 3, ArrayView<const ObjectiveTrack>(tracks, 3),
            ArrayView<TutorialHud* const>(huds, 1), nullptr, false);
    TutorialModule& m = Module({s});
    s->Start(false, m_gameplay, nullptr, LessonTime(0.0));
    Tick(*s, m, 1.0);  // the first track is done
    LessonUiPass pass;
    pass.force = true;
    EXPECT_FALSE(s->UpdateUi(pass));
    EXPECT_FALSE(s->UpdateUi(pass));
    EXPECT_TRUE(done.progressForce.empty()) << "a finished track shows no progress";
    EXPECT_EQ(a.progressForce, std::vector<bool>({true, true})) << "the force flag goes to the first only";
    EXPECT_EQ(b.progressForce, std::vector<bool>({false, false}));
    EXPECT_EQ(hud.first, 1);
    EXPECT_EQ(hud.updates, 2);
    EXPECT_EQ(hud.draws, 2);

    // Here the second result, Fail, is due. From now on UpdateUi returns true, and the retries
    // reported are the 3 attempts less the one just lost.
    Tick(*s, m, 2.0);
    ASSERT_EQ(s->m_state, SimulationActivity::Failed);
    EXPECT_TRUE(s->UpdateUi(LessonUiPass{}));
    EXPECT_EQ(a.failureRetries, std::vector<s32>({2}));
    s->HideUi();
    EXPECT_EQ(hud.hides, 1);
    EXPECT_EQ(a.shutdowns + b.shutdowns + done.shutdowns, 3);
}

// Analytics hits of a lesson, read from the logger before it would post them.
class LessonHitsTest : public LessonActivityTest {
protected:
    // The address is in place before the logger is built and removed after it is gone. Being a
    // loopback address, it keeps any hit that is sent on this machine.
    void SetUp() override {
        SessionLogger::SetServiceAddress("http://127.0.0.1:9");
        m_logger = std::make_unique<SessionLogger>();
    }
    void TearDown() override {
        {
            // Emptied so that no hit is left when the logger is destroyed. The inner block
            // releases the lock first, because the lock is a member of the object reset below.
            FutexLock lock(m_logger->m_lock);
            m_logger->m_hits.clear();
        }
        m_logger.reset();
        SessionLogger::SetServiceAddress(nullptr);
    }
    std::vector<std::string> Hits() {
        FutexLock lock(m_logger->m_lock);
        std::vector<std::string> out;
        for (const rde::string& h : m_logger->m_hits) {
            const std::string s = h.c_str();
            // Cuts the fields in front: "x=1&t=event&ec=A" becomes "t=event&ec=A", the + 1
            // dropping the ampersand. A hit without "&t=" is kept whole.
            const size_t at = s.find("&t=");
            out.push_back(at == std::string::npos ? s : s.substr(at + 1));
        }
        return out;
    }
    std::unique_ptr<SessionLogger> m_logger;
};

bool HasHit(const std::vector<std::string>& hits, const std::string& text) {
    for (const std::string& h : hits)
        if (h.find(text) != std::string::npos) return true;
    return false;
}

// The instructions run from 1.0 to 3.2505 and are reported as 2250, in whole milliseconds. The
// exercise fails 12.5 - 10.0 = 2.5 s after its start, which appears as 2500 in both the event and
// the timing.
TEST_F(LessonHitsTest, ScreensTimingsAndExerciseResults) {
    InstructionalActivity instructions(m_scope.Get(), 6, reinterpret_cast<ObjectiveUiOverlay*>(this), 0, 0, false);
    instructions.Start(false, m_gameplay, nullptr, LessonTime(1.0));
    Poll(instructions, 1.0, 0.0f);
    Poll(instructions, 3.2505, 1.0f);
    ScriptedObjective fail("SpeedObjective");
    fail.results = {Result::Fail};
    SimulationActivity& a = Exercise({{&fail}});
    TutorialModule& m = Module({&a});
    a.Start(false, m_gameplay, nullptr, LessonTime(10.0));
    // No poll follows, so the exercise's hits come from the tick that ends it, not from a
    // confirmation.
    Tick(a, m, 12.5);
    const std::vector<std::string> hits = Hits();
    EXPECT_TRUE(HasHit(hits, "t=screenview&cd=InstructionalActivityInitialise6")) << hits.size();
    EXPECT_TRUE(HasHit(hits, "t=screenview&cd=InstructionalActivityComplete"));
    EXPECT_TRUE(HasHit(hits, "t=timing&utc=Instructions&utv=readtime&utt=2250"));
    EXPECT_TRUE(HasHit(hits, "t=event&ec=Driving-Exercise-4&ea=SpeedObjective&el=elapsed&ev=2500"));
    EXPECT_TRUE(HasHit(hits, "t=timing&utc=Driving&utv=SpeedObjective&utt=2500"));
}

TEST_F(LessonActivityTest, LuaErrorsInCallbacksAreLoggedAndIgnored) {
    LuaState lua(nullptr, nullptr);
    ASSERT_TRUE(LuaDoString(lua, "calls = 0\n"
                                 "function lesson_start() calls = calls + 1 end\n"
                                 "function lesson_end() error('the end fails') end\n"
                                 "function lesson_input(dt, inputs) seen = tostring(dt) .. ' ' .. tostring(inputs) end\n",
                            "lesson"));
    // The function is left on the stack, because Init still has to read it through the slot. The
    // lua_settop after Init removes all three.
    auto slot = [&](const char* name) {
        lua_getglobal(lua.L, name);
        LuaStackSlot s;
        LuaGetFunctionArg(lua.L, lua_gettop(lua.L), LUA_TFUNCTION, s);
        return s;
    };
    const int top = lua_gettop(lua.L);
    const LuaStackSlot start = slot("lesson_start"), end = slot("lesson_end"), input = slot("lesson_input");
    ScriptedObjective pass;
    pass.results = {Result::Pass};
    TutorialObjective* list[] = {&pass};
    const ObjectiveTrack track(list);
    {
        // The exercise is given callbacks of this Lua state, so its scope closes while the state
        // still exists.
        LocalScope<4096> scope("activity");
        SimulationActivity* a = scope.Get().New<SimulationActivity>();
        a->Init(scope, 1, "Lua", &lua, start, end, input, 1, 1, ArrayView<const ObjectiveTrack>(&track, 1), {},
                nullptr, false);
        lua_settop(lua.L, top);
        TutorialModule& m = Module({a});
        LogCapture log;
        a->Start(false, m_gameplay, nullptr, LessonTime(0.0));
        // This one tick calls the input callback, passes the objective and so runs the end
        // callback, whose error must neither escape nor undo the pass.
        Tick(*a, m, 1.0);
        EXPECT_EQ(a->m_state, SimulationActivity::Passed) << "the failing end callback changes nothing";
        EXPECT_TRUE(log.Has("Lua: "));
        EXPECT_TRUE(log.Has("the end fails"));
        lua_getglobal(lua.L, "calls");
        EXPECT_EQ(lua_tointeger(lua.L, -1), 1);
        lua_getglobal(lua.L, "seen");
        const std::string seen = lua_tostring(lua.L, -1) ? lua_tostring(lua.L, -1) : "";
        EXPECT_EQ(seen.rfind("0.01666666", 0), 0u) << seen;
        // Tick hands BeginObjectives a null UserInputs, which reaches Lua as nil.
        EXPECT_EQ(seen.substr(seen.size() - 4), " nil") << seen;
        lua_settop(lua.L, top);
    }
    EXPECT_EQ(lua_gettop(lua.L), top);
}

// A lesson built natively: an instructions screen, then an exercise whose
// objectives hide a HUD group while they run, through the module's hooks.
TEST_F(LessonActivityTest, ANativeLessonRunsToItsEnd) {
    struct HidingObjective : ScriptedObjective {
        // Hides the group at each check, so twice by the time the objective passes; the module
        // must list it once for the size below to be 1.
        Result Check(Scope& s, TutorialModule& module, ObjectiveContext& c, GameplayData& g, GameSystems* y,
                     const FrameTimeSample& t, const VehicleUserInput& i, const TutorialCallbacks& h) override {
            const rde::string group("speed");
            module.HideHUDGroups(ArrayView<const rde::string>(&group, 1), true);
            return ScriptedObjective::Check(s, module, c, g, y, t, i, h);
        }
    };
    InstructionalActivity intro(m_scope.Get(), 1, reinterpret_cast<ObjectiveUiOverlay*>(this), 0, 0, false);
    HidingObjective hide;
    hide.results = {Result::None, Result::Pass};
    SimulationActivity& drive = Exercise({{&hide}});
    TutorialModule& m = Module({&intro, &drive});
    UserInputRecord record{};
    // An activity started by Update is ticked in the same frame, because the two fixed steps
    // follow it here.
    auto frame = [&](double t, float brake) {
        record.vehicle.brake.value = brake;
        Scope s(m_scope.Get(), "frame");
        m.Update(record, s, m_gameplay, nullptr, LessonTime(t), m_hooks.hooks);
        m.FixedUpdatePre(s, m_gameplay, nullptr, LessonTime(t), nullptr, m_hooks.hooks);
        m.FixedUpdatePost(s, m_gameplay, nullptr, LessonTime(t), m_hooks.hooks);
        // 99 marks a missing record, to tell it from a record with an empty list.
        return m.ExportVisualData(s) != nullptr ? m.ExportVisualData(s)->hiddenGroups.Size() : 99u;
    };
    frame(10.0, 0.0f);
    EXPECT_EQ(m.m_current, 0);
    // 1.5 s after the first poll, so past the one-second wait. The same frame's fixed steps then
    // give the exercise its first check, which answers None.
    frame(11.5, 1.0f);  // confirms the screen
    EXPECT_EQ(m.m_current, 1);
    EXPECT_EQ(frame(11.6, 0.0f), 1u) << "the exercise hides its group";
    EXPECT_EQ(drive.m_state, SimulationActivity::Passed);
    frame(12.0, 1.0f);  // confirms the results
    EXPECT_TRUE(m.IsFinished());
    EXPECT_EQ(frame(12.1, 0.0f), 99u) << "no record once finished";
}

}  // namespace
}  // namespace tavik::test
