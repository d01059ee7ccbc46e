// The results' state machine: a finished driver sees the statistics, the
// prompt after the race ends and the script's wait, and leaves or asks for
// a rematch after the confirmation lock.
#include <gtest/gtest.h>

#include "gameplay/user_input.h"
#include "hud/results_menu.h"
#include "loop/game_loop.h"
#include "lua/lua_support.h"
#include "support/harness.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

// Steps the results model by hand, with a Lua rules table supplying the wait. The model moves at
// most one state per Update: idle, finished, waiting, awaiting confirmation, confirmed, then
// continue or rematch. Tests therefore need one Step for each transition, even when the wait is
// zero. The state is read from the model, while the returned record tells only what would be
// drawn.
class ResultsMenuModel : public LuaFixture {
protected:
    // The reference is released here because this body runs before the base fixture's destructor,
    // while L is still usable.
    ~ResultsMenuModel() override {
        if (!m_rules.Empty()) m_rules.Release(L);
    }
    // Runs the source, then takes a reference to the global it defined. The caller must release an
    // earlier reference first. The assertion leaves only this helper, so a test carries on after a
    // failure here.
    void Rules(const char* source) {
        Run(source);
        TryGetGlobal(m_rules, L, LuaGlobalKey("Rules", true));
        ASSERT_FALSE(m_rules.Empty());
    }
    // One frame of dt seconds with the given buttons.
    ResultsMenuVisual* Step(ResultsMenuM& model, float dt, bool finished, bool raceOver, bool ok = false,
                            bool customise = false, bool skip = false) {
        // Input is rebuilt every frame, so a press lasts for a single Step unless the caller
        // passes it again.
        m_user = {};
        m_user.menu.ok.presses = ok ? 1 : 0;
        m_user.menu.customise.presses = customise ? 1 : 0;
        m_time.delta = dt;
        ResultsMenuInput in;
        in.frameScope = &m_frame.Get();
        in.lua = state.get();
        in.menuInput = &m_user;
        in.time = &m_time;
        // An empty reference becomes a null pointer, which is how a test runs the model without a
        // rules table.
        in.rules = m_rules.Empty() ? nullptr : &m_rules;
        in.vehicleFinished = finished;
        in.raceOver = raceOver;
        in.skipResults = skip;
        in.playerIndex = 2;
        in.vehicleId = 3;
        in.winner = true;
        in.winnerName = "Blue";
        in.counters[1] = 1;
        in.racePosition = 1;
        in.gameRules = 4;
        return model.Update(in);
    }

    LuaTableReference m_rules;
    UserInputRecord m_user{};
    FrameTime m_time;
    // No test resets this scope between steps, so records from all of a test's frames share its
    // 65536 bytes.
    HeapScope m_frame{1 << 16};
};

TEST_F(ResultsMenuModel, ThePromptWaitsForTheRaceAndTheScriptThenOkLeavesAfterTheLock) {
    Rules("Rules = {} function Rules.ResultsWaitTime() return 1.0 end");
    ResultsMenuM model;
    EXPECT_EQ(Step(model, 0.1f, false, false), nullptr);
    EXPECT_EQ(model.state, ResultsMenuM::kIdle);

    // Finished first: statistics without the prompt until the race is over.
    ResultsMenuVisual* v = Step(model, 0.1f, true, false, true);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(model.state, ResultsMenuM::kFinished);
    EXPECT_FALSE(v->awaitingConfirm);
    EXPECT_EQ(v->playerIndex, 2);
    EXPECT_EQ(v->vehicleId, 3);
    EXPECT_TRUE(v->isWinner);
    EXPECT_STREQ(v->winnerName, "Blue");
    EXPECT_EQ(v->winningTeam, 1);
    EXPECT_EQ(v->position, 1);
    EXPECT_EQ(v->rules, 4);
    ASSERT_NE(Step(model, 0.1f, true, false, true), nullptr);
    EXPECT_EQ(model.state, ResultsMenuM::kFinished);

    // This frame only enters the wait and loads the timer from the script. Its own 0.1 s is not
    // taken off, so the timer still reads the full 1.0.
    ASSERT_NE(Step(model, 0.1f, true, true), nullptr);
    EXPECT_EQ(model.state, ResultsMenuM::kWaiting);
    EXPECT_FLOAT_EQ(model.timer, 1.0f);
    // ok during the wait is not taken.
    for (int i = 0; i < 3; ++i) Step(model, 0.3f, true, true, true);
    EXPECT_EQ(model.state, ResultsMenuM::kWaiting);
    v = Step(model, 0.3f, true, true);
    EXPECT_EQ(model.state, ResultsMenuM::kAwaitingConfirm);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->awaitingConfirm);

    v = Step(model, 0.1f, true, true, true);
    EXPECT_EQ(model.state, ResultsMenuM::kConfirmed);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->confirmed);
    // Within the lock ok does nothing; after it, ok leaves.
    Step(model, 0.3f, true, true, true);
    EXPECT_EQ(model.state, ResultsMenuM::kConfirmed);
    EXPECT_NE(Step(model, 0.3f, true, true, true), nullptr);
    EXPECT_EQ(model.state, ResultsMenuM::kContinue);
    // The choice is final and shows nothing more.
    EXPECT_EQ(Step(model, 0.1f, true, true, false, true), nullptr);
    EXPECT_EQ(model.state, ResultsMenuM::kContinue);
}

// Each case walks a fresh model to the confirmed state, then repeats its buttons for six frames. A
// wait of zero still takes one frame in the waiting state.
TEST_F(ResultsMenuModel, ChoicesAndWaitsByCase) {
    struct Case {
        const char* name;
        const char* rules;  // null: no rules table
        bool ok, customise;
        s32 endState;
        bool failedCall = false;  // reported as a failed call
    };
    const Case cases[] = {
        {"customise asks for a rematch", "Rules = {} function Rules.ResultsWaitTime() return 0 end", false, true,
         ResultsMenuM::kRematch},
        {"nothing pressed stays confirmed", "Rules = {} function Rules.ResultsWaitTime() return 0 end", false, false,
         ResultsMenuM::kConfirmed},
        {"a failing script gives no wait", "Rules = {} function Rules.ResultsWaitTime() error('broken') end", true,
         false, ResultsMenuM::kContinue},
        {"a missing function gives no wait", "Rules = {}", true, false, ResultsMenuM::kContinue, true},
        {"no rules table gives no wait", nullptr, true, false, ResultsMenuM::kContinue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the previous case's table before it is replaced. For the case with no rules this
        // also leaves the reference empty, so Step passes null.
        if (!m_rules.Empty()) m_rules.Release(L);
        if (c.rules) Rules(c.rules);
        ResultsMenuM model;
        Step(model, 0.1f, true, true);  // finished
        {
            // The guard covers only the step that enters the wait, where the script is asked for
            // its time. A missing function raises an assertion there; a script that throws does
            // not, though both end up with no wait.
            ExpectAssertions failed;
            Step(model, 0.1f, true, true);  // waiting
            EXPECT_EQ(failed.Count() > 0, c.failedCall);
        }
        Step(model, 0.1f, true, true);  // awaiting confirmation
        ASSERT_EQ(model.state, ResultsMenuM::kAwaitingConfirm);
        Step(model, 0.1f, true, true, true);  // confirmed
        // Six frames of 0.1 s outlast the lock. Early presses are ignored and a later one is
        // taken, while the case without buttons shows that the lock running out does not choose by
        // itself.
        for (int i = 0; i < 6; ++i) Step(model, 0.1f, true, true, c.ok, c.customise);
        EXPECT_EQ(model.state, c.endState);
    }
}

// With skipResults set, the model stays idle while others race, even with ok pressed, then goes
// straight from idle to continue. No press is needed and neither step returns a record.
TEST_F(ResultsMenuModel, RulesWithoutResultsContinueOnceTheRaceIsOver) {
    ResultsMenuM model;
    EXPECT_EQ(Step(model, 0.1f, true, false, true, false, true), nullptr);
    EXPECT_EQ(model.state, ResultsMenuM::kIdle);
    EXPECT_EQ(Step(model, 0.1f, true, true, false, false, true), nullptr);
    EXPECT_EQ(model.state, ResultsMenuM::kContinue);
}

// A null return does not mean that nothing happened: the state still advances to finished, so
// callers have to look at the state to follow the model.
TEST_F(ResultsMenuModel, WithoutAFrameScopeItStepsButMakesNoRecord) {
    ResultsMenuM model;
    ResultsMenuInput in;
    in.vehicleFinished = true;
    EXPECT_EQ(model.Update(in), nullptr);
    EXPECT_EQ(model.state, ResultsMenuM::kFinished);
}

}  // namespace
}  // namespace tavik::test
