// Popup objectives over the real popup model of a local HUD: when lines go
// in, which inputs dismiss, closing with and without a fade, vehicles with
// no HUD, the idle-input popup and the target-angle popup's angles and
// ghost pose.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/tutorial/objective_world.h"
#include "support/harness.h"
#include "track/track.h"
#include "tutorial/objectives_korvo/popup_objectives.h"

namespace tavik::test {
namespace {

// Ticks of a quarter second keep the timers exact.
constexpr float kDt = 0.25f;

// Reads the front popup alone, so one added earlier would hide the popup under test. An empty
// result means either no popup or a popup without lines, which is why the popup count is checked
// separately.
std::vector<std::string> LineTexts(const PopupsModel& model) {
    std::vector<std::string> out;
    if (model.m_popups.empty()) return out;
    for (const PopupsModel::PopupLine& l : model.m_popups.front().lines) out.push_back(l.text.c_str());
    return out;
}

class PopupObjectiveTest : public ::testing::Test {
protected:
    PopupObjective& Popup(GameVehicleId v, std::vector<PopupLine> lines, std::vector<DismissButton> all,
                          std::vector<DismissButton> any, std::vector<DismissButton> each, float openDelay = kDt,
                          float closeDelay = 0.0f) {
        return *w.GetScope().New<PopupObjective>(
            v, true, false, false, openDelay, View(lines), View(all), View(any), View(each),
            closeDelay);
    }
    template <class T>
    static ArrayView<const T> View(const std::vector<T>& v) {
        return ArrayView<const T>(v.data(), u32(v.size()));
    }

    LessonWorld w;
};

TEST_F(PopupObjectiveTest, LinesGoInByTheirDelaysAndThePopupFadesOutAfterTheCloseDelay) {
    const GameVehicleId car = w.AddCar();
    // The waits add up to 0.25 s to open, 0.5 + 0 + 0.25 s for the lines and 0.5 s to close: 1.5
    // s, or six ticks, and the sixth check below is the one that passes. The last two numbers of a
    // line reach the model as its delay and fade-in time.
    const std::vector<PopupLine> lines = {{"one", 0.5f, 0.1f, 0.2f}, {"two", 0.0f, 0.0f, 0.0f}, {"three", kDt, 0, 0}};
    PopupObjective& o = Popup(car, lines, {}, {}, {}, kDt, 2 * kDt);
    PopupsModel& model = w.PopupModel();

    EXPECT_EQ(w.Check(o, kDt), TutorialObjective::None);  // the open delay ends: the popup opens
    ASSERT_EQ(model.m_popups.size(), 1u);
    EXPECT_TRUE(model.m_popups[0].large);
    EXPECT_TRUE(LineTexts(model).empty());
    // The opening tick does not count towards line one's delay. If it did, this second tick would
    // complete the 0.5 s and both lines would be in already.
    w.Check(o, kDt);
    EXPECT_TRUE(LineTexts(model).empty());
    w.Check(o, kDt);  // line one's delay ends; two has none and goes in with it
    EXPECT_EQ(LineTexts(model), (std::vector<std::string>{"one", "two"}));
    EXPECT_FLOAT_EQ(model.m_popups[0].lines[0].delay, 0.1f);
    EXPECT_FLOAT_EQ(model.m_popups[0].lines[0].fadeInTime, 0.2f);
    EXPECT_EQ(w.Check(o, kDt), TutorialObjective::None);  // three, the last: closing starts
    EXPECT_EQ(LineTexts(model).size(), 3u);
    EXPECT_EQ(w.Check(o, kDt), TutorialObjective::None);
    EXPECT_EQ(model.m_popups[0].state, PopupsModel::kFadingIn);
    EXPECT_EQ(w.Check(o, kDt), TutorialObjective::Pass);
    ASSERT_EQ(model.m_popups.size(), 1u);
    EXPECT_EQ(model.m_popups[0].state, PopupsModel::kFadingOut);
    // Passing does not wait for the fade to finish: the popup stays in the model while it fades,
    // and the objective has already let go of its id.
    EXPECT_EQ(o.m_popup.popupId, -1);

    // Run again after a restart it passes at once and shows nothing.
    model.m_popups.clear();
    EXPECT_EQ(w.Check(o, kDt), TutorialObjective::Pass);
    EXPECT_TRUE(model.m_popups.empty());
}

TEST_F(PopupObjectiveTest, NoLinesAndNoButtonsNeverPasses) {
    PopupObjective& o = Popup(w.AddCar(), {}, {}, {}, {});
    // A hundred ticks are 25 s, far beyond the one-tick open delay; -1 is the helper's answer for
    // no pass.
    EXPECT_EQ(w.TicksToPass(o, 100, kDt), -1);
    EXPECT_TRUE(w.PopupModel().m_popups.empty());
}

// The inputs of one tick.
struct Pushes {
    // Tests fill these by position, so the order of the fields matters: {0, 0, 0, 1} is one boost
    // press.
    float accel = 0, brake = 0, steer = 0;
    u8 boost = 0;
};
VehicleUserInput InputOf(const Pushes& p) {
    VehicleUserInput in{};
    in.accel.value = p.accel;
    in.brake.value = p.brake;
    in.steer.value = p.steer;
    in.boost.presses = p.boost;
    return in;
}

TEST_F(PopupObjectiveTest, DismissListsJudgeTheirInputsOnlyOnceThePopupWaits) {
    enum List { All, Any, Each };
    struct Case {
        const char* what;
        List list;
        std::vector<DismissButton> buttons;
        float openDelay;
        std::vector<Pushes> ticks;  // from the first check
        // Counted from 1, so 4 means that the fourth check returned Pass. A dismissing input at
        // tick 3 gives 4, and ticks has to hold an entry after that input or the pass is not seen.
        int passTick;               // -1: never within the ticks
    };
    const Pushes none, accel{1}, brake{0, 1}, both{1, 1}, boost{0, 0, 0, 1};
    const Pushes left{0, 0, -0.5f}, right{0, 0, 0.5f}, atDeadZone{0, 0, 0.25f};
    const DismissButton kAccel{"accel", 0}, kBrake{"brake", 0}, kBoost{"boost", 0};
    // In the early-push case the open delay takes two ticks, so the accel of tick 1 is lost. Brake
    // counts at tick 3, accel at tick 6, and the pass follows at tick 7. In the last case the one
    // button is dropped as unknown; an empty "all" list would hold trivially, yet it must not
    // dismiss.
    const Case cases[] = {
        // The first check ends the open delay (no lines: waiting at once);
        // a dismissal closes on the next check.
        {"any: one of them", Any, {kAccel, kBoost}, kDt, {none, none, boost, none}, 4},
        {"all: one tick with every input", All, {kAccel, kBrake}, kDt, {none, accel, brake, both, none}, 5},
        {"each: one after another", Each, {kAccel, kBrake}, kDt, {none, accel, brake, none}, 4},
        {"each: a push before waiting does not count", Each, {kAccel, kBrake}, 2 * kDt,
         {accel, none, brake, none, none, accel, none}, 7},
        {"direction 0: either way", Any, {{"steer", 0}}, kDt, {none, left, none}, 3},
        {"direction +1: the wrong way does nothing", Any, {{"steer", 1}}, kDt, {none, left, right, none}, 4},
        {"direction -1", Any, {{"steer", -1}}, kDt, {none, right, left, none}, 4},
        {"the dead zone itself counts for all", All, {{"steer", 0}}, kDt, {none, atDeadZone, none}, 3},
        {"but not for any", Any, {{"steer", 0}}, kDt, {none, atDeadZone, atDeadZone, atDeadZone}, -1},
        {"nor for each", Each, {{"steer", 0}}, kDt, {none, atDeadZone, atDeadZone, atDeadZone}, -1},
        {"an unknown button is left out of all", All, {kAccel, {"nosuch", 0}}, kDt, {none, accel, none}, 3},
        {"a list of unknown buttons never dismisses", All, {{"nosuch", 0}}, kDt, {none, both, boost, left}, -1},
    };
    // 0.25 is exact in binary, so atDeadZone equals the dead zone precisely, and the cases can
    // tell reaching it (enough for all) from exceeding it (needed for any and each).
    w.Data().m_uiInputDeadzone = 0.25f;
    const GameVehicleId car = w.AddCar(-1);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        LogCapture log;
        std::vector<DismissButton> lists[3];
        lists[k.list] = k.buttons;
        PopupObjective& o = Popup(car, {}, lists[All], lists[Any], lists[Each], k.openDelay, 0.0f);
        int passed = -1;
        for (u32 t = 0; t < k.ticks.size() && passed < 0; ++t)
            if (w.Check(o, kDt, InputOf(k.ticks[t])) == TutorialObjective::Pass) passed = int(t) + 1;
        EXPECT_EQ(passed, k.passTick);
        // The wording of the case selects this check, so the word "unknown" has to survive a
        // renaming or the message is no longer looked for.
        if (std::string(k.what).find("unknown") != std::string::npos) {
            EXPECT_TRUE(log.Has("PopupObjective dismiss button nosuch names no input"));
        }
    }
}

TEST_F(PopupObjectiveTest, AbortRemovesTheOpenPopupAtOnce) {
    const GameVehicleId car = w.AddCar();
    PopupsModel& model = w.PopupModel();
    const s32 other = model.Add(false, false, false, 0);
    PopupObjective& o = Popup(car, {{"hello", 0, 0, 0}}, {{"accel", 0}}, {}, {});

    o.Abort(w.Data());  // not open yet: asks for -1, which removes nothing
    EXPECT_EQ(model.m_popups.size(), 1u);

    w.Check(o, kDt);
    w.Check(o, kDt);
    ASSERT_EQ(model.m_popups.size(), 2u);
    // In contrast to passing, an abort leaves no popup fading in the model: the count drops from
    // two to one within the call.
    o.Abort(w.Data());
    ASSERT_EQ(model.m_popups.size(), 1u);
    EXPECT_EQ(model.m_popups[0].id, other);
    EXPECT_EQ(o.m_popup.popupId, -1);
}

TEST_F(PopupObjectiveTest, AVehicleWithoutALocalHudRunsItsStatesWithoutAPopup) {
    const std::vector<PopupLine> lines = {{"hello", 0, 0, 0}};
    {
        // No local driver: no popup, no report.
        ExpectAssertions expect;
        PopupObjective& o = Popup(w.AddCar(-1), lines, {}, {}, {});
        // Tick 1 ends the open delay, tick 2 takes the line and starts closing, and tick 3 ends
        // the zero close delay. The objective keeps the timing it has with a popup on screen.
        EXPECT_EQ(w.TicksToPass(o, 10, kDt), 3);
        EXPECT_TRUE(w.PopupModel().m_popups.empty());
        EXPECT_EQ(expect.Count(), 0);
    }
    {
        // A local driver but no HUD manager: reported, and still passes.
        ExpectAssertions expect;
        PopupObjective& o = Popup(w.AddCar(0), lines, {}, {}, {});
        // Stays null for the rest of the test, so a new block that needs the HUD belongs ahead of
        // this one.
        w.Data().m_hudManager = nullptr;
        EXPECT_EQ(w.TicksToPass(o, 10, kDt), 3);
        EXPECT_TRUE(expect.Saw("hud"));
        EXPECT_EQ(o.m_popup.popupId, -1);
    }
}

TEST_F(PopupObjectiveTest, NoInputPopupShowsOnlyWhenTheInputWentUnused) {
    struct Case {
        float sinceLastPress;
        int passTick;
        bool shown;
    };
    const std::vector<PopupLine> lines = {{"use the boost", 0, 0, 0}};
    const std::vector<DismissButton> none;
    const u32 boost = u32(FindVehicleInput("boost").index);
    // The limit passed below is 2 s. One second since the last press is within it, so the first
    // check passes without a popup; five seconds are beyond it, and the objective runs the usual
    // three ticks of open, line and close.
    for (const Case k : {Case{1.0f, 1, false}, Case{5.0f, 3, true}}) {
        SCOPED_TRACE(k.sinceLastPress);
        w.PopupModel().m_popups.clear();
        auto& o = *w.GetScope().New<NoInputPopupObjective>(w.AddCar(), "boost", 2.0f, false, false,
                                                            false, kDt, View(lines), View(none), View(none),
                                                            View(none), 0.0f);
        EXPECT_STREQ(o.GetTypeName(), "NoInputPopup");
        w.module->m_lastPress[boost] = k.sinceLastPress;
        EXPECT_EQ(w.TicksToPass(o, 10, kDt), k.passTick);
        EXPECT_EQ(!w.PopupModel().m_popups.empty(), k.shown);
    }

    ExpectAssertions expect;
    NoInputPopupObjective unknown(w.AddCar(), "nosuch", 2.0f, false, false, false, kDt, View(lines),
                                  View(none), View(none), View(none), 0.0f);
    EXPECT_TRUE(expect.Saw("found"));
    EXPECT_EQ(unknown.m_inputIndex, -1);
}

// The target-angle popup with its node frame set directly.
class TargetAnglePopupTest : public PopupObjectiveTest {
protected:
    TargetAnglePopupObjective& Target(GameVehicleId v, std::vector<TargetAngle> targets,
                                      std::vector<PopupLine> lines = {}) {
        auto& o = *w.GetScope().New<TargetAnglePopupObjective>(v, false, false, false, kDt, View(lines),
                                                               "node", View(targets), 0.0f);
        // With the identity as the node's frame, a pose is judged as it stands, and no track or
        // call to Initialize is needed. Tests that want another frame overwrite it afterwards.
        o.m_nodeTransform = Mat4Identity();
        return o;
    }
};

TEST_F(TargetAnglePopupTest, TheGhostOfTheTargetsReadsTheirAnglesInTheCheckOrder) {
    const GameVehicleId car = w.AddCar();
    struct Case {
        float a0, a1, a2;
    };
    for (const Case k : {Case{0, 30, 0}, Case{20, 0, 0}, Case{0, 0, -40}, Case{10, 25, 35}, Case{-15, 40, 60}}) {
        SCOPED_TRACE(testing::Message() << k.a0 << " " << k.a1 << " " << k.a2);
        const TargetAnglePopupObjective& ghost = Target(car, {{0, k.a0, 1}, {1, k.a1, 1}, {2, k.a2, 1}});
        const Mat4 pose = ghost.m_targetRotation;
        // The check reads the axes in another order than the ghost is built in: targets (a0, a1,
        // a2) come back as (a2, a1, -a0). For {20, 0, 0} the pose reads 0 on axis 0 and -20 on
        // axis 2.
        EXPECT_TRUE(Target(car, {{0, k.a2, 0.01f}, {1, k.a1, 0.01f}, {2, -k.a0, 0.01f}}).IsWithinTargetAngles(pose));
        // In {0, 30, 0} the swapped angles are both 0, so the ghost does meet its own targets and
        // the negative check has to be skipped.
        if (k.a0 != k.a2) {
            EXPECT_FALSE(ghost.IsWithinTargetAngles(pose));
        }
    }

    // A later target for the same axis wins; outside the tolerance fails.
    const Mat4 yawed = Target(car, {{1, 10, 1}, {1, 30, 1}}).m_targetRotation;
    EXPECT_TRUE(Target(car, {{1, 30, 0.5f}}).IsWithinTargetAngles(yawed));
    // The pose stands at 30, so 28 is 2 away: too far for a tolerance of 1.5, near enough for 2.5.
    EXPECT_FALSE(Target(car, {{1, 28, 1.5f}}).IsWithinTargetAngles(yawed));
    EXPECT_TRUE(Target(car, {{1, 28, 2.5f}}).IsWithinTargetAngles(yawed));
}

TEST_F(TargetAnglePopupTest, NoTargetsNaNAndAxesPastTwo) {
    const GameVehicleId car = w.AddCar();
    EXPECT_TRUE(Target(car, {}).IsWithinTargetAngles(Mat4RotationX(1.0f)));
    Mat4 nan = Mat4Identity();
    const float q = std::numeric_limits<float>::quiet_NaN();
    nan[0] = {q, q, q, 0};
    nan[1] = {q, q, q, 0};
    nan[2] = {q, q, q, 0};
    // Comparisons with NaN are false, so the result hangs on how the check is phrased: rejecting
    // what is outside lets NaN through, while accepting what is inside would turn it away.
    EXPECT_TRUE(Target(car, {{0, 10, 1}, {1, 20, 1}, {2, 30, 1}}).IsWithinTargetAngles(nan));

    ExpectAssertions expect;
    TargetAnglePopupObjective& o = Target(car, {{3, 45, 1}, {1, 0, 1}});
    EXPECT_TRUE(expect.Saw("targetAngle.axis < 3"));
    EXPECT_TRUE(o.IsWithinTargetAngles(Mat4Identity()));  // judged on axis 1 alone
}

TEST_F(TargetAnglePopupTest, TheGhostPoseAndTheTargetReachedFlag) {
    const GameVehicleId car = w.AddCar();
    TargetAnglePopupObjective& o = Target(car, {{1, 60, 1}}, {{"turn", 0, 0, 0}});
    Mat4 node = Mat4RotationY(0.5f);
    node[3] = {10, 0, 0, 1};
    o.m_nodeTransform = node;

    w.Check(o, kDt);
    const Mat4 free = MulMat4(node, o.m_targetRotation);
    for (u32 r = 0; r < 4; ++r) EXPECT_NEAR(w.held.m_ghostPose[r].x, free[r].x, 1e-6f);
    EXPECT_FLOAT_EQ(w.held.m_ghostPose[3].x, 10.0f);
    EXPECT_FALSE(w.held.m_targetReached);

    // Holding: the node's rotation at the held position.
    Mat4 start = Mat4Identity();
    // Differs from the node's (10, 0, 0) in x and y, so the checks below can tell which of the two
    // gave the ghost its position.
    start[3] = {0, 5, 0, 1};
    w.held.Start(start, start, w.Data(), car, {1, 1, 1});
    w.module->m_heldTransform = start;
    w.Check(o, kDt);
    EXPECT_FLOAT_EQ(w.held.m_ghostPose[3].x, 0.0f);
    EXPECT_FLOAT_EQ(w.held.m_ghostPose[3].y, 5.0f);
    for (u32 r = 0; r < 3; ++r) EXPECT_NEAR(w.held.m_ghostPose[r].z, free[r].z, 1e-6f);

    // Posed like the ghost: the popup closes, and the flag shows it.
    EXPECT_EQ(w.Check(o, kDt), TutorialObjective::None);  // not turned yet: waiting
    // The check works relative to the node, so the body has to carry the node's own rotation as
    // well as the target's. It is placed at x 10 while the ghost stood at the held (0, 5, 0):
    // position plays no part in reaching the target.
    Mat4 reached = MulMat4(node, o.m_targetRotation);
    w.Row(car).m_body->SetTransform(reached);
    EXPECT_EQ(w.Check(o, kDt), TutorialObjective::None);  // reached: closing
    // Raised one check late: reaching the pose starts the closing, and the flag follows on the
    // check that passes.
    EXPECT_FALSE(w.held.m_targetReached);
    EXPECT_EQ(w.Check(o, kDt), TutorialObjective::Pass);
    EXPECT_TRUE(w.held.m_targetReached);
    w.held.Stop(w.Data(), car);
}

TEST_F(TargetAnglePopupTest, WithoutTargetsItPassesTheCloseDelayAfterTheLastLine) {
    TargetAnglePopupObjective& o = Target(w.AddCar(), {}, {{"look", 0, 0, 0}});
    EXPECT_STREQ(o.GetTypeName(), "TargetAnglePopup");
    EXPECT_EQ(w.TicksToPass(o, 10, kDt), 3);
    EXPECT_EQ(w.PopupModel().m_popups.front().state, PopupsModel::kFadingOut);
}

TEST_F(TargetAnglePopupTest, AMissingNodeLeavesTheFrameZero) {
    Track track;
    // Points to a local, and the world outlives the test body, so the pointer is cleared again at
    // the end.
    w.Data().m_track = &track;
    TargetAnglePopupObjective& o = Target(w.AddCar(), {{1, 0, 1}});
    ExpectAssertions expect;
    o.Initialize(w.context, w.Data());
    EXPECT_TRUE(expect.Saw("0"));
    // Row 3 is the telling one: the identity frame set by Target has w 1 there, so a zero shows
    // that Initialize replaced the frame.
    for (u32 r = 0; r < 4; ++r) EXPECT_EQ(o.m_nodeTransform[r].w, 0.0f);
    w.Data().m_track = nullptr;
}

}  // namespace
}  // namespace tavik::test
