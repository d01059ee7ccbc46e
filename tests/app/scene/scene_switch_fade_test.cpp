// The fade-out that holds a loaded next scene back, and how the pause and
// results menus decide the end of a race.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hud/pause_menu.h"
#include "hud/results_menu.h"
#include "records/camera_data.h"
#include "scene/game_scene.h"
#include "tavik/core/thread/task_section.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

constexpr float kFadeTestStep = 0.1f;
// About 0.0039. At 0.1 a frame the tone scale drops from about 0.1 to about 0 in one step, so the
// frame that crosses this limit is clear-cut despite rounding.
constexpr float kFadeTestBlack = 1.0f / 255.0f;

// Frames of one fade at kFadeTestStep: when the fade began and when the
// switch was first allowed, in frames since the next scene was ready.
struct FadeRun {
    // Both frame numbers stay -1 when the event does not happen within maxFrames, so a caller has
    // to check them before subtracting one from the other.
    int fadeStart = -1;
    int allowed = -1;
    float cameraAtAllow = -1.0f;
    float cameraBeforeAllow = -1.0f;
};

// Plays StepFade frame by frame until it allows the switch. The fade and the wait live in this
// function's locals and go in by reference, so each frame continues from the last. The default of
// 100 frames is 10 s, well above the longest case: 2 s of hold and 1 s of fade.
FadeRun RunFade(GameScene::FadeInput in, bool skipAfterFirstFrame = false, int maxFrames = 100) {
    std::vector<CameraData> cameras(2);
    for (CameraData& c : cameras) c.toneScale = 1.0f;
    float fade = 1.0f, wait = 0.0f;
    in.deltaTime = kFadeTestStep;
    FadeRun run;
    for (int frame = 0; frame < maxFrames; ++frame) {
        // Frame 0 still runs without the skip, so a hold has begun before it is cut short; the
        // fade is then expected in frame 1.
        if (skipAfterFirstFrame && frame > 0) in.skipHeld = true;
        // Read before the step, because StepFade darkens the cameras in place. On the allowing
        // frame the two values lie on either side of the black limit.
        const float before = cameras[0].toneScale;
        const bool allow = GameScene::StepFade(in, fade, wait, ArrayView<CameraData>(cameras.data(), 2));
        if (run.fadeStart < 0 && fade < 1.0f) run.fadeStart = frame;
        EXPECT_EQ(cameras[1].toneScale, cameras[0].toneScale) << "every camera fades";
        if (allow) {
            run.allowed = frame;
            run.cameraAtAllow = cameras[0].toneScale;
            run.cameraBeforeAllow = before;
            break;
        }
    }
    return run;
}

TEST(SceneSwitchFade, HoldsAndFadesByTheScene) {
    struct Case {
        const char* name;
        bool hub, raceOver, skip, skipLater;
        int fadeStart;  // frames of 0.1 s
    };
    // The rows add up to one rule: the 2 s hold applies in the hub, or after a race unless skip is
    // held. At 0.1 s a frame that is 20 frames; the last row sets all three flags and still waits.
    const Case cases[] = {
        {"race, not over: fades at once", false, false, false, false, 0},
        {"hub: 2 s hold first", true, false, false, false, 20},
        {"race over: hold", false, true, false, false, 20},
        {"race over, skip held: no hold", false, true, true, false, 0},
        {"race over, skip in the hold", false, true, false, true, 1},
        {"hub ignores the skip", true, true, true, false, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameScene::FadeInput in;
        in.nextReady = true;
        in.hub = c.hub;
        in.raceOver = c.raceOver;
        in.skipHeld = c.skip;
        const FadeRun run = RunFade(in, c.skipLater);
        // The wait adds up in single precision: one frame either way.
        EXPECT_NEAR(run.fadeStart, c.fadeStart, 1);
        // Stops the test when no switch was allowed, since the difference below would mean nothing
        // with -1 in it.
        ASSERT_GE(run.allowed, 0);
        // One second of fading: the first frame at or below 1/255 switches.
        EXPECT_NEAR(run.allowed - run.fadeStart, 9, 1);
        // With a fade of 1 per second, the first fading frame leaves 0.9, the ninth 0.1 and the
        // tenth about 0, hence nine frames from start to switch.
        EXPECT_LE(run.cameraAtAllow, kFadeTestBlack);
        EXPECT_GT(run.cameraBeforeAllow, kFadeTestBlack);
    }
}

TEST(SceneSwitchFade, NothingFadesUntilTheNextSceneIsReadyAndTheLeftOneGone) {
    struct Case {
        const char* name;
        bool leaving, ready;
        // The wait already runs while the old scene is being left, so that time counts towards the
        // hold, but the fade itself stays at 1.
        float waitAfter;  // one frame
    };
    const Case cases[] = {
        {"nothing loaded", false, false, 0.0f},
        {"a scene still being left", true, true, kFadeTestStep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraData camera;
        camera.toneScale = 1.0f;
        float fade = 1.0f, wait = 0.0f;
        GameScene::FadeInput in;
        in.leaving = c.leaving;
        in.nextReady = c.ready;
        in.deltaTime = kFadeTestStep;
        EXPECT_FALSE(GameScene::StepFade(in, fade, wait, ArrayView<CameraData>(&camera, 1)));
        EXPECT_EQ(fade, 1.0f);
        EXPECT_EQ(camera.toneScale, 1.0f);
        EXPECT_FLOAT_EQ(wait, c.waitAfter);
    }
}

TEST(SceneSwitchFade, CamerasOnlyDarkenAndNoCamerasAllowAtOnce) {
    GameScene::FadeInput in;
    in.nextReady = true;
    in.deltaTime = 0.25f;
    float fade = 1.0f, wait = 0.0f;
    CameraData cameras[2];
    cameras[0].toneScale = 1.0f;
    cameras[1].toneScale = 0.5f;  // a menu dims it already
    EXPECT_FALSE(GameScene::StepFade(in, fade, wait, ArrayView<CameraData>(cameras, 2)));
    // The fade is now 1 - 0.25 = 0.75. A camera takes the lower of its own value and the fade, so
    // the second one keeps its 0.5 instead of being brightened.
    EXPECT_FLOAT_EQ(cameras[0].toneScale, 0.75f);
    EXPECT_FLOAT_EQ(cameras[1].toneScale, 0.5f);

    // A camera already black allows the switch whatever the fade.
    cameras[0].toneScale = 0.0f;
    // The second camera is still at 0.5 and no scene is ready, yet the call returns true: one
    // black camera is enough, and the result alone does not tell that a next scene exists.
    in.nextReady = false;
    EXPECT_TRUE(GameScene::StepFade(in, fade, wait, ArrayView<CameraData>(cameras, 2)));

    in.nextReady = true;
    fade = 1.0f;
    EXPECT_TRUE(GameScene::StepFade(in, fade, wait, ArrayView<CameraData>()));
    EXPECT_FLOAT_EQ(fade, 0.75f) << "the scene's fade goes on without cameras";
    // A step far longer than the rest of the fade: 0.75 - 5 would be negative, so the exact 0
    // expected below shows the clamp.
    in.deltaTime = 5.0f;
    GameScene::StepFade(in, fade, wait, ArrayView<CameraData>());
    EXPECT_EQ(fade, 0.0f);
}

// Menus of up to four local players with the states they were left in; -1:
// no menu in that slot.
struct SwitchMenus {
    // Takes at most four result states, as the index into the arrays is not checked. The pause
    // states are pushed in the order given, so the last one ends on top of the stack.
    SwitchMenus(const std::vector<s32>& states, const std::vector<s32>& pauseStack) {
        u32 i = 0;
        for (s32 s : states) {
            if (s >= 0) {
                results[i] = std::make_unique<ResultsMenu>(section, section, section, nullptr, nullptr, nullptr,
                                                           GameRules::FreeDrive);
                results[i]->m_state = s;
                slots[i] = results[i].get();
            }
            // Advances for -1 too, so a gap keeps its place: {-1, 6, -1, 5} fills slots 1 and 3
            // and leaves 0 and 2 null.
            ++i;
        }
        for (s32 s : pauseStack) pause.m_model->m_state.push_back(PauseMenuM::State(s));
    }
    TaskSection section;
    // Has to stay above the pause menu: members are built in declaration order and destroyed in
    // reverse, and the menu is constructed with this heap.
    HeapScope scope{64 << 10};
    PauseMenu pause{scope.Get(), section, section, section, nullptr, nullptr};
    std::unique_ptr<ResultsMenu> results[4];
    // Borrowed pointers into results, in the plain array form ChooseSwitch takes.
    const ResultsMenu* slots[4] = {};
};

// In the results column 6 votes restart, 5 votes leave and other values are undecided. While the
// race is not over, votes count once each menu present has one, and restart wins with at least
// half: 2 of 4 restarts, 1 of 4 leaves. Empty slots are not counted, so one restart among two
// menus in four slots is still half. With no menus nothing is chosen.
TEST(SceneSwitchChoice, VotesAndMenusDecideRestartOrExit) {
    struct Case {
        const char* name;
        std::vector<s32> results;
        std::vector<s32> pause;
        bool raceOver;
        // Not exclusive: a pause restart after the race sets both, so code acting on the choice
        // must settle which goes first. When the race is over, a split vote gives exit alone.
        bool restart, exit;
    };
    const Case cases[] = {
        {"1 player: restart", {6}, {}, false, true, false},
        {"1 player: leave, the results ended", {5}, {}, true, false, true},
        {"1 player: undecided", {2}, {}, false, false, false},
        {"1 player: a lone leave vote leaves", {5}, {}, false, false, true},
        {"2 players: one restart, one undecided", {6, 0}, {}, false, false, false},
        {"2 players: two restarts", {6, 6}, {}, false, true, false},
        {"2 players: restart and leave, the results ended", {6, 5}, {}, true, false, true},
        {"2 players: restart and leave, still voting", {6, 5}, {}, false, true, false},
        {"4 players: two and two", {6, 6, 5, 5}, {}, false, true, false},
        {"4 players: one restart of four", {6, 5, 5, 5}, {}, false, false, true},
        {"4 players: three restarts, one undecided", {6, 6, 6, 1}, {}, false, false, false},
        {"a gap between menus", {-1, 6, -1, 5}, {}, false, true, false},
        {"no menus", {}, {}, false, false, false},
        {"race over alone", {}, {}, true, false, true},
        {"pause: quit to the hub", {6}, {1, 5}, false, false, true},
        {"pause: restart", {}, {1, 6}, false, true, false},
        {"pause: restart after the race", {}, {6}, true, true, true},
        {"pause: other states vote on", {6}, {1, 2}, false, true, false},
        {"pause: empty stack", {5}, {}, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, so no vote or pause state carries over. A pause stack ending in
        // 5 or 6 decides over the votes, as in the row where quitting beats a restart vote.
        SwitchMenus menus(c.results, c.pause);
        const GameScene::SwitchChoice choice = GameScene::ChooseSwitch(c.raceOver, &menus.pause, menus.slots, 4);
        EXPECT_EQ(choice.restart, c.restart);
        EXPECT_EQ(choice.exit, c.exit);
    }
    // Without a pause menu only the race and the votes count.
    SwitchMenus none({6, 6}, {});
    EXPECT_TRUE(GameScene::ChooseSwitch(false, nullptr, none.slots, 4).restart);
}

}  // namespace
}  // namespace tavik::test
