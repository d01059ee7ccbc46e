// The lesson module over scripted activities: its sequencing, input
// overrides, idle timers, HUD lists and its frame record.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/tutorial/lesson_fixture.h"
#include "support/harness.h"
#include "support/imgui_headless.h"
#include "tutorial/tutorial_module.h"

namespace tavik::test {
namespace {

// Update passes a frame with the player's input, Tick the two fixed-step calls. The module edits
// m_input in place, so a value forced or zeroed in one update is still there for the next unless
// the test sets it again.
class LessonModuleTest : public ::testing::Test {
protected:
    TutorialModule& Module(std::vector<TutorialActivity*> activities, BillboardQuads* quads = nullptr,
                           HeldInAir* held = nullptr) {
        // The module gets a view into m_list, which the next call overwrites, so a test goes on
        // with its latest module only.
        m_list = activities;
        return *m_scope.Get().New<TutorialModule>(
            m_scope.Get(), ArrayView<TutorialActivity* const>(m_list.data(), u32(m_list.size())), "Lesson", quads,
            held);
    }
    void Update(TutorialModule& m, double t = 1.0, float dt = 0.5f) {
        Scope frame(m_scope.Get(), "frame");
        m.Update(m_input, frame, m_gameplay, nullptr, LessonTime(t, dt), m_hooks.hooks);
    }
    // The time is 1.0 in each tick, so a delay that runs down over the ticks does so by dt alone.
    void Tick(TutorialModule& m, float dt = 0.25f) {
        Scope frame(m_scope.Get(), "tick");
        m.FixedUpdatePre(frame, m_gameplay, nullptr, LessonTime(1.0, dt), nullptr, m_hooks.hooks);
        m.FixedUpdatePost(frame, m_gameplay, nullptr, LessonTime(1.0, dt), m_hooks.hooks);
    }

    LessonScope m_scope;
    GameplayData m_gameplay;
    CountingHooks m_hooks;
    UserInputRecord m_input{};
    std::vector<TutorialActivity*> m_list;
};

// The gameplay's developer pass: every player's module opens its window and
// each activity draws its debug view, the current one framed; without a GUI
// or with the window shut the activities still draw.
TEST_F(LessonModuleTest, EveryActivityDrawsItsDebugViewInTheModulesWindow) {
    ScriptedActivity a0(10), a1(11);
    TutorialModule& m = Module({&a0, &a1});
    m.m_current = 1;
    Ptr<LessonModuleHooks> modules[2] = {Ptr<LessonModuleHooks>(), &m};  // player 0 has no lesson
    m_gameplay.m_tutorialModules = ArrayView<Ptr<LessonModuleHooks>>(modules, 2);
    // The empty slot of player 0 is stepped over. Without a GUI lock the views are still drawn,
    // into a window that reports itself not visible.
    m_gameplay.DrawDeveloperViews(nullptr, nullptr, 0.0f);
    EXPECT_EQ(a0.debugViews, std::vector<bool>({false}));
    EXPECT_EQ(a1.debugViews, std::vector<bool>({true}));
    EXPECT_FALSE(a1.debugWindowVisible) << "no GUI";

    ImGuiHeadless gui;
    for (const bool open : {true, false}) {
        m.m_window->SetOpen(open);
        bool shown = false;
        gui.Frame([&] {
            ImGuiLock lock;
            m_gameplay.DrawDeveloperViews(nullptr, &lock, 0.0f);
            // Looked up inside the frame, as Active tells whether the window was submitted in this
            // one; after the first round it can be known by name and yet be shut.
            const ::ImGuiWindow* w = ImGui::FindWindowByName("TutorialModule");
            shown = w && w->Active;
            if (w) {
                // 6 combines ImGui's NoResize (2) and NoMove (4).
                EXPECT_EQ(w->Flags & 6, 6) << "neither moved nor resized";
            }
        });
        EXPECT_EQ(shown, open);
        EXPECT_EQ(a1.debugWindowVisible, open);
    }
    EXPECT_EQ(a0.debugViews.size(), 3u);
    // The view points at the local array, which ends before m_gameplay does.
    m_gameplay.m_tutorialModules = ArrayView<Ptr<LessonModuleHooks>>();
}

TEST_F(LessonModuleTest, CompletionCodesMoveOnRestartOrWalkBack) {
    ScriptedActivity a0(10), a1(11, true), a2(12);
    TutorialModule& m = Module({&a0, &a1, &a2});

    // The first update starts the first activity.
    a0.codes = {TutorialCompletion_RunAgain};
    // One update both starts the activity and polls it, so the code 2 is already taken here and
    // the restart is left for the next.
    Update(m);
    EXPECT_EQ(m.m_current, 0);
    EXPECT_EQ(a0.starts, std::vector<bool>({false}));
    // 2: restarted at the next update, with restart set.
    EXPECT_TRUE(m.m_restartPending);
    a0.codes = {TutorialCompletion_Completed};
    // The restart comes first, then the poll takes the 1, ends a0 and starts a1, all within this
    // update.
    Update(m);
    EXPECT_EQ(a0.starts, std::vector<bool>({false, true}));
    // 1: the next activity, the previous one ended.
    EXPECT_EQ(m.m_current, 1);
    EXPECT_EQ(a0.ends, 1);
    EXPECT_EQ(a1.starts, std::vector<bool>({false}));

    a1.codes = {TutorialCompletion_Completed};
    Update(m);
    ASSERT_EQ(m.m_current, 2);
    // 3: back to the restart point at index 1, which restarts; index 2 ends.
    a2.codes = {TutorialCompletion_Failed};
    // The walk back sets only the index here; a1 starts again in the update that follows.
    Update(m);
    EXPECT_EQ(a2.ends, 1);
    EXPECT_EQ(m.m_current, 1);
    Update(m);
    EXPECT_EQ(a1.starts, std::vector<bool>({false, true}));
    EXPECT_EQ(a0.starts.size(), 2u) << "activities before the restart point are not touched";

    // 3 without an earlier restart point: the lesson starts over.
    a1.codes = {TutorialCompletion_Failed};
    // Now no activity is a restart point, so the walk runs off the front and leaves the index
    // negative, as before the lesson began.
    a1.restartPoint = false;
    Update(m);
    EXPECT_LT(m.m_current, 0);
    Update(m);
    EXPECT_EQ(m.m_current, 0);
    // Starting over counts as a fresh start, unlike the return to a restart point.
    EXPECT_EQ(a0.starts.back(), false);
    EXPECT_FALSE(m.IsFinished());
}

// The lesson has one activity, so the current one is also the last. If that is a restart point,
// the lesson counts as finished although the activity still reports Running.
TEST_F(LessonModuleTest, FinishedAtTheLastActivityOrWhileItIsARestartPoint) {
    struct Case {
        const char* what;
        bool restartPoint;
        s32 code;
        bool finished;
    };
    const Case cases[] = {
        {"completed", false, TutorialCompletion_Completed, true},
        {"running restart point", true, TutorialCompletion_Running, true},
        {"running", false, TutorialCompletion_Running, false},
        {"run again", false, TutorialCompletion_RunAgain, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedActivity a(1, c.restartPoint);
        a.codes = {c.code};
        TutorialModule& m = Module({&a});
        Update(m);
        EXPECT_EQ(m.IsFinished(), c.finished);
        Scope frame(m_scope.Get(), "frame");
        EXPECT_EQ(m.ExportVisualData(frame) == nullptr, c.finished);
        EXPECT_FALSE(m.RenderUi(LessonUiPass{})) << "nothing drawn";
    }
}

TEST_F(LessonModuleTest, DeveloperInputsSkipAheadAndToggleFreeDrive) {
    ScriptedActivity a(1);
    TutorialModule& m = Module({&a});
    Update(m);
    Tick(m);
    EXPECT_EQ(a.updates, 1);
    EXPECT_EQ(a.begins, 1);

    // One press turns free drive on and the next turns it off. In between, begins goes on rising
    // while updates stands still.
    m_input.dev.cheatFreeDrive.presses = 1;
    Update(m);
    m_input.dev.cheatFreeDrive.presses = 0;
    Tick(m);
    EXPECT_EQ(a.updates, 1) << "free drive checks no objective";
    EXPECT_EQ(a.begins, 2);
    m_input.dev.cheatFreeDrive.presses = 1;
    Update(m);
    // The record is reused, so a press left at 1 would toggle free drive again in the update
    // below.
    m_input.dev.cheatFreeDrive.presses = 0;
    Tick(m);
    EXPECT_EQ(a.updates, 2);

    m_input.dev.cheatSkipAhead.presses = 1;
    Update(m);
    EXPECT_EQ(a.dismisses, 1);
}

TEST_F(LessonModuleTest, OverridesAndDisabledInputsWithDisabledWinning) {
    ScriptedActivity a(1);
    TutorialModule& m = Module({&a});
    m_input.vehicle.accel.value = 0.5f;
    m_input.vehicle.steer.value = -0.3f;
    m_input.vehicle.boost.presses = 1;

    m.SetRangeInput({&VehicleUserInput::steer, 0.8f});
    m.SetRangeInput({&VehicleUserInput::steer, 0.9f});  // replaces
    m.SetRangeInput({&VehicleUserInput::brake, 0.7f});
    m.SetRangeInput({&VehicleUserInput::brake, 0.0f});  // removes
    m.SetActionInput({&VehicleUserInput::airMode}, true);
    m.SetActionInput({&VehicleUserInput::airMode}, true);
    m.SetActionInput({&VehicleUserInput::fusion}, true);
    const VehicleInputMember disabledRanges[] = {&VehicleUserInput::accel, &VehicleUserInput::accel};
    const VehicleInputMember disabledActions[] = {&VehicleUserInput::fusion, &VehicleUserInput::boost, nullptr};
    m.DisableInputs(ArrayView<const VehicleInputMember>(disabledActions, 3),
                    ArrayView<const VehicleInputMember>(disabledRanges, 2));
    // Set after accel was disabled: the override is kept but has no effect until the input is
    // enabled again.
    m.SetRangeInput({&VehicleUserInput::accel, 1.0f});
    // Steer and accel remain: the second steer value replaced the first, and 0 removed the brake.
    // Repeats do not add entries either, so airMode counts once among the actions and accel once
    // among the disabled ranges.
    EXPECT_EQ(m.m_rangeOverrides.Size(), 2u);
    EXPECT_EQ(m.m_actionOverrides.Size(), 2u);
    EXPECT_EQ(m.m_disabledRanges.Size(), 1u);

    // A null entry designates nothing: the loops step over it.
    ExpectAssertions none;
    Update(m);
    EXPECT_EQ(none.Count(), 0);
    const VehicleUserInput& v = m_input.vehicle;
    EXPECT_EQ(v.steer.value, 0.9f);
    EXPECT_EQ(v.brake.value, 0.0f);
    EXPECT_EQ(v.airMode.presses, 255);
    EXPECT_EQ(v.fusion.presses, 0) << "disabled while forced";
    EXPECT_EQ(v.accel.value, 0.0f) << "disabled while overridden";
    EXPECT_EQ(v.boost.presses, 0);
    // The activity reads what the player really did.
    EXPECT_EQ(a.lastCopy.accel.value, 0.5f);
    // The record now holds the forced 0.9, yet the poll got the input as it was before the change.
    EXPECT_EQ(a.lastCopy.steer.value, -0.3f);
    EXPECT_EQ(a.lastCopy.boost.presses, 1);

    m.EnableInputs(ArrayView<const VehicleInputMember>(disabledActions, 2),
                   ArrayView<const VehicleInputMember>(disabledRanges, 1));
    m_input.vehicle.boost.presses = 1;
    Update(m);
    EXPECT_EQ(m_input.vehicle.boost.presses, 1);
    // The player's 0.5 was overwritten; the override of 1.0 set earlier takes effect now.
    EXPECT_EQ(m_input.vehicle.accel.value, 1.0f);
}

TEST_F(LessonModuleTest, IdleTimersMeasureTheOverriddenInputs) {
    ScriptedActivity a(1);
    TutorialModule& m = Module({&a});
    m_gameplay.m_uiInputDeadzone = 0.2f;
    const u32 accel = 0, brake = 1, hmdReset = 2;
    const VehicleInputMember disabled[] = {&VehicleUserInput::accel};
    m.DisableInputs({}, ArrayView<const VehicleInputMember>(disabled, 1));
    m_input.vehicle.accel.value = 1.0f;
    m_input.vehicle.brake.value = 0.1f;  // inside the dead zone
    m_input.vehicle.hmdReset.presses = 1;
    // Two updates of 0.5 s add up to 1.0 for the idle inputs, while a pressed one stays at 0.
    Update(m, 1.0, 0.5f);
    Update(m, 1.5, 0.5f);
    EXPECT_FLOAT_EQ(m.GetLastPress(accel), 1.0f) << "disabled: grows while pressed";
    EXPECT_FLOAT_EQ(m.GetLastPress(brake), 1.0f);
    EXPECT_FLOAT_EQ(m.GetLastPress(hmdReset), 0.0f);
    // The sign does not matter: the size 0.5 is beyond the dead zone of 0.2, so the timer goes
    // back to 0.
    m_input.vehicle.brake.value = -0.5f;
    Update(m, 2.0, 0.25f);
    EXPECT_FLOAT_EQ(m.GetLastPress(brake), 0.0f);

    ExpectAssertions expect;
    // One past the last index: it raises the assertion and gives 0.
    EXPECT_EQ(m.GetLastPress(kVehicleInputFieldCount), 0.0f);
    EXPECT_TRUE(expect.Saw("buttonIdx < m_lastPress->Size()"));
}

// A new entry starts hidden, so a first request to hide it leaves nothing pending. A pending
// change can be shortened from 2.0 to 0.5 but not stretched to 5.0, and asking for the state
// already in force drops it.
TEST_F(LessonModuleTest, ShowHudGroupCancelsNeverLengthensAndAppends) {
    struct Step {
        bool show;
        float delay;
        bool state;   // afterwards
        // Seconds left until the state changes over, 0 when nothing is pending.
        float pending;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"new, shown at once", {{true, 0.0f, true, 0.0f}}},
        {"new, hidden: stays as appended", {{false, 2.0f, false, 0.0f}}},
        {"new, shown later", {{true, 2.0f, false, 2.0f}}},
        {"pending, same state cancels", {{true, 2.0f, false, 2.0f}, {false, 1.0f, false, 0.0f}}},
        {"pending, longer never lengthens", {{true, 2.0f, false, 2.0f}, {true, 5.0f, false, 2.0f}}},
        {"pending, shorter shortens", {{true, 2.0f, false, 2.0f}, {true, 0.5f, false, 0.5f}}},
        {"pending, zero applies at once", {{true, 2.0f, false, 2.0f}, {true, 0.0f, true, 0.0f}}},
        {"nothing pending, same state", {{true, 0.0f, true, 0.0f}, {true, 3.0f, true, 0.0f}}},
        {"nothing pending, other state", {{true, 0.0f, true, 0.0f}, {false, 3.0f, true, 3.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedActivity a(1);
        TutorialModule& m = Module({&a});
        for (const Step& s : c.steps) m.ShowHUDGroup("speed", s.show, s.delay);
        ASSERT_EQ(m.m_delayedToggles.Size(), 1u);
        // Only the columns of the last step are compared.
        EXPECT_EQ(m.m_delayedToggles[0].state, c.steps.back().state);
        EXPECT_EQ(m.m_delayedToggles[0].delay, c.steps.back().pending);
    }

    // A pending change flips the state when its delay runs out in the ticks.
    ScriptedActivity a(1);
    TutorialModule& m = Module({&a});
    // Gives the module a current activity, without which the ticks raise assertions.
    Update(m);
    m.ShowHUDGroup("map", true, 0.4f);
    // 0.4 s less 0.25 leaves 0.15, so the state holds. The second tick runs past zero and flips
    // it, and the third must not flip it back.
    Tick(m, 0.25f);
    EXPECT_FALSE(m.m_delayedToggles[0].state);
    Tick(m, 0.25f);
    EXPECT_TRUE(m.m_delayedToggles[0].state);
    Tick(m, 0.25f);
    EXPECT_TRUE(m.m_delayedToggles[0].state);

    ExpectAssertions expect;
    m.ShowHUDGroup("", true, 0.0f);
    EXPECT_TRUE(expect.Saw("!group.empty()"));
    EXPECT_EQ(m.m_delayedToggles.Size(), 1u);
}

TEST_F(LessonModuleTest, HiddenListsAndTheFrameRecord) {
    ScriptedActivity a(1);
    TutorialModule& m = Module({&a});
    const rde::string nodes[] = {"lap", "lap", "map"};
    m.HideHUDNodes(ArrayView<const rde::string>(nodes, 3), true);
    // nodes + 2 is "map". Nodes and groups are separate lists, so the name can stand in both.
    m.HideHUDGroups(ArrayView<const rde::string>(nodes + 2, 1), true);
    // One call clears "lap" although it was hidden twice.
    m.HideHUDNodes(ArrayView<const rde::string>(nodes, 1), false);
    m.ShowHUDGroup("speed", true, 1.5f);
    Scope frame(m_scope.Get(), "frame");
    const TutorialModuleVisual* v = m.ExportVisualData(frame);
    // No update has run yet: the record exists before the lesson starts.
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->hiddenNodes.Size(), 1u);
    EXPECT_EQ(v->hiddenNodes[0], rde::string("map"));
    ASSERT_EQ(v->hiddenGroups.Size(), 1u);
    ASSERT_EQ(v->toggles.Size(), 1u);
    EXPECT_EQ(v->toggles[0].name, rde::string("speed"));
    EXPECT_EQ(v->toggles[0].delay, 1.5f);
    // The toggle carries the present state, still hidden, along with the time left, not the state
    // asked for.
    EXPECT_FALSE(v->toggles[0].state);
}

TEST_F(LessonModuleTest, FullListsRefuseTheEntry) {
    ScriptedActivity a(1);
    TutorialModule& m = Module({&a});
    std::vector<rde::string> names;
    // The <= makes one name more than fits. The names are all different, since a repeated one
    // would not take up an entry.
    for (u32 i = 0; i <= kTutorialHudListCapacity; ++i) names.push_back(rde::string(std::to_string(i).c_str()));
    ExpectAssertions expect;
    m.HideHUDNodes(ArrayView<const rde::string>(names.data(), u32(names.size())), true);
    EXPECT_TRUE(expect.Saw("Size() < Capacity()"));
    EXPECT_EQ(m.m_hiddenNodes.Size(), kTutorialHudListCapacity);
}

TEST_F(LessonModuleTest, WithoutActivitiesOrOutsideTheListTheActivityStepsAreSkipped) {
    {
        TutorialModule& m = Module({});
        ExpectAssertions expect;
        Update(m);
        EXPECT_EQ(expect.Count(), 0) << "an empty module is skipped";
        Tick(m);
        // The index is compared as unsigned, so a negative one, as before any start, becomes a
        // huge number and fails the same check as one that is too large.
        EXPECT_TRUE(expect.Saw("((uint)m_current) < m_activities.length"));
        EXPECT_TRUE(expect.Saw("TutorialModule::FixedUpdatePost"));
        EXPECT_FALSE(m.RenderUi(LessonUiPass{}));
        EXPECT_TRUE(expect.Saw("TutorialModule::RenderUi"));
    }
    ScriptedActivity a(1);
    TutorialModule& m = Module({&a});
    Update(m);
    ExpectAssertions expect;
    // 3 lies beyond a list of one, so Advance raises its assertion and starts nothing; the single
    // start counted comes from the update above.
    m.Advance(LessonTime(1.0), m_gameplay, nullptr, 3);
    EXPECT_TRUE(expect.Saw("((uint)next) < m_activities.length"));
    EXPECT_EQ(a.starts.size(), 1u) << "nothing started";
    m.m_current = 5;
    Update(m);
    EXPECT_TRUE(expect.Saw("TutorialModule::Update"));
}

TEST_F(LessonModuleTest, JumpAbortRunningAndTheOverlay) {
    ScriptedActivity a(7), b(9);
    b.draws = true;
    TutorialModule& m = Module({&a, &b});
    EXPECT_FALSE(m.IsCurrentActivityRunning());
    // Jumps go by activity id, not by index: 42 matches none and leaves the lesson unstarted,
    // while 9 is found at index 1.
    m.JumpToActivity(LessonTime(1.0), m_gameplay, nullptr, 42);
    EXPECT_LT(m.m_current, 0);
    m.JumpToActivity(LessonTime(1.0), m_gameplay, nullptr, 9);
    EXPECT_EQ(m.m_current, 1);
    EXPECT_TRUE(m.IsCurrentActivityRunning());
    LessonUiPass pass;
    pass.width = 1280;
    EXPECT_TRUE(m.RenderUi(pass));
    EXPECT_EQ(b.lastPass.width, 1280u);
    // Reaches every activity, also a, which was jumped over and never started.
    m.AbortAll(m_gameplay);
    EXPECT_EQ(a.aborts, 1);
    EXPECT_EQ(b.aborts, 1);
}

TEST_F(LessonModuleTest, BillboardIconsSpawnOnceAndWarnOtherwise) {
    BillboardQuads quads(m_scope.Get());
    quads.RegisterIconType("arrow", 4);
    ScriptedActivity a(1);
    TutorialModule& m = Module({&a}, &quads);
    LogCapture log;
    m.SpawnBillboardIcon("here", "arrow", {1, 0, 0, 1}, {1, 2, 3}, {0, 0, 1}, {0, 1, 0}, 2.0f);
    // The id is taken while the name is still listed, so that the billboard can be looked up after
    // its removal.
    const BillboardInstanceId id = m.m_icons->find(rde::string("here"))->second;
    ASSERT_NE(quads.Get(id), nullptr);
    EXPECT_EQ(quads.Get(id)->pos.y, 2.0f);
    // The name is the key: a second spawn at other coordinates warns and leaves the first icon at
    // y = 2.
    m.SpawnBillboardIcon("here", "arrow", {1, 0, 0, 1}, {5, 5, 5}, {0, 0, 1}, {0, 1, 0}, 2.0f);
    EXPECT_TRUE(log.Has("SpawnBillboardIcon called when the icon is already spawned: here"));
    EXPECT_EQ(quads.Get(id)->pos.y, 2.0f);
    m.RemoveBillboardIcon("here");
    EXPECT_EQ(quads.Get(id), nullptr);
    m.RemoveBillboardIcon("here");
    EXPECT_TRUE(log.Has("RemoveBillboardIcon called when the icon is not spawned: here"));

    // Built without billboard quads, so each call below raises one assertion, and the spawn leaves
    // no name behind.
    TutorialModule& bare = Module({&a});
    ExpectAssertions expect;
    bare.SpawnBillboardIcon("x", "arrow", {}, {}, {}, {}, 1.0f);
    bare.RemoveBillboardIcon("x");
    EXPECT_EQ(expect.Count(), 2);
    EXPECT_TRUE(expect.Saw("m_billboardQuads"));
    EXPECT_TRUE(bare.m_icons->empty());
}

}  // namespace
}  // namespace tavik::test
