// The physics step's rules: settling length, who may pause, the controller
// states; and the step on a real scene, whose reprediction runs its tick
// callbacks with the repredicting marks set.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/scene/scene_rig.h"
#include "gameplay/controller_task.h"
#include "gameplay/gameplay_data.h"
#include "loop/game_loop.h"
#include "scene/game_scene.h"
#include "steamworks/steam_api.h"
#include "support/harness.h"
#include "scene/reprediction.h"
#include "tavik/input/controller_feedback.h"
#include "tutorial/tutorial_module.h"
#include "vehicle/model/vd_world.h"
#include "tavik/phys/physx_api.h"
#include "tavik/phys/physx_scene.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

// Each flag sits in a different byte of the packed word, so racing, for example, is 0x00010001.
// The values are spelled out here so that a change to the packing fails the test.
constexpr u32 kInUse = 1u << 0, kMenu = 1u << 8, kDriving = 1u << 16, kRule = 1u << 24;

// The 59 is intended. As a float, 1/60 is slightly too large, and one second divided by it in
// single precision is just under 60, which truncates to 59. The same sum for 1/300 and 1/100
// rounds to whole numbers.
TEST(ScenePhysics, SettlingRunsTheSinglePrecisionSecond) {
    struct Case {
        double rate;
        u32 ticks;
    } cases[] = {{300.0, 300}, {60.0, 59}, {100.0, 100}};
    for (const Case& c : cases) EXPECT_EQ(GameScene::GetSettleTicks(1.0 / c.rate), c.ticks) << c.rate;
    // A step length of zero must give no ticks rather than a division by zero.
    EXPECT_EQ(GameScene::GetSettleTicks(0.0), 0u);
}

// The host's pause wins over everything. Otherwise a pause must be asked for, and every human must
// be local: two humans with one local is refused. Zero humans is refused too, although the counts
// match, while having no player system at all allows it.
TEST(ScenePhysics, OnlyAllLocalHumansMayPause) {
    struct Case {
        const char* name;
        bool wanted;
        bool players;
        u32 humans;
        u32 locals;
        bool host;
        bool paused;
    } cases[] = {
        {"local split screen", true, true, 2, 2, false, true},
        {"remote human", true, true, 2, 1, false, false},
        {"AI only", true, true, 0, 0, false, false},
        {"no player system", true, false, 0, 0, false, true},
        {"not asked", false, true, 1, 1, false, false},
        {"host forces it", false, true, 2, 1, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GameScene::ResolvePause(c.wanted, c.players, c.humans, c.locals, c.host), c.paused) << c.name;
}

TEST(ScenePhysics, ControllerStatesFollowTheRace) {
    using In = GameScene::ControllerStateInput;
    // Starts each case from a game type with a vehicle, so that the lambda names just what
    // differs. With nothing changed this is the wait before the start.
    auto make = [](auto f) {
        In in;
        in.hasGameType = true;
        in.hasVehicle = true;
        f(in);
        return in;
    };
    // The expected words are complete, so an extra flag fails as surely as a missing one. Driving
    // goes away with the pause menu, a finished vehicle or no vehicle. A pending switch drops the
    // menu flag, even while the pause menu is open.
    struct Case {
        const char* name;
        In in;
        u32 flags;
    } cases[] = {
        {"racing", make([](In& i) { i.racing = true; }), kInUse | kDriving},
        {"before the start", make([](In&) {}), kInUse | kMenu | kDriving},
        {"pause menu", make([](In& i) { i.racing = true, i.pauseMenuOpen = true; }), kInUse | kMenu},
        {"team select before the start", make([](In& i) { i.inMenu = true; }), kInUse | kMenu},
        {"team select while racing counts as racing", make([](In& i) { i.racing = true, i.inMenu = true; }),
         kInUse | kDriving},
        {"finished", make([](In& i) { i.racing = true, i.vehicleFinished = true; }), kInUse},
        {"no vehicle", make([](In& i) { i.hasVehicle = false; }), kInUse | kMenu},
        {"hub", make([](In& i) { i.hasGameType = false; }), kInUse | kMenu},
        {"switch pending", make([](In& i) { i.switchRequested = true; }), kInUse | kDriving},
        {"switch pending in the pause menu", make([](In& i) { i.switchRequested = true, i.pauseMenuOpen = true; }),
         kInUse},
        {"rule control", make([](In& i) { i.racing = true, i.ruleControlHeld = true; }), kInUse | kDriving | kRule},
        {"rule control without a game type",
         make([](In& i) { i.hasGameType = false, i.ruleControlHeld = true; }), kInUse | kMenu},
    };
    for (const Case& c : cases) EXPECT_EQ(GameScene::GetControllerState(c.in), c.flags) << c.name;
}

TEST(ScenePhysics, SteamCallbacksRunOnTheCallerOnlyOnceTheApiIsUp) {
    // Static because the callback is passed as a plain function pointer and its lambda can't
    // capture. It is reset below since it survives a repeated run of the test.
    static int ran = 0;
    ran = 0;
    auto count = [](void*) { ++ran; };
    steamworks_shim::SetInitFails(false);
    while (SteamAPI_IsRunning()) SteamAPI_Shutdown();
    // Queued while the API is down. The first run must leave it waiting rather than lose it, the
    // run after Init delivers it, and the third finds nothing more to deliver.
    ASSERT_TRUE(steamworks_shim::QueueCallback(count, nullptr));
    SteamAPI_RunCallbacks();
    EXPECT_EQ(ran, 0);
    ASSERT_TRUE(SteamAPI_Init());
    SteamAPI_RunCallbacks();
    EXPECT_EQ(ran, 1);
    SteamAPI_RunCallbacks();
    EXPECT_EQ(ran, 1);
    SteamAPI_Shutdown();
}

// The scene as the reprediction's simulation, in a frame whose visual record
// already holds the lesson modules' lock from an earlier update: a state
// accepted and its continuation both run and end.
TEST(ScenePhysics, RepredictionOnTheSceneEndsWithTheFrameHoldingItsViews) {
    Watchdog watchdog;
    // The physics scene sets the vehicle model's process-wide axes.
    const VdWorldFrame savedWorld = g_vdWorld;
    SceneRig rig;
    rig.Run([&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
        ASSERT_TRUE(systems.m_physics);
        ASSERT_TRUE(scene.m_userInputs);
        // Declared ahead of the game data and the visual record, so the memory for the physics
        // scene and the module array is released after both of them.
        HeapScope scope(64u << 20);
        auto* physics = scope.Get().New<PhysXScene>(scope.Get(), *systems.m_physics, nullptr, 1.0 / 300.0, 0, 0.0, 1);
        GameplayData game;
        game.m_physicsScene = physics;
        game.m_tutorialModules = ArrayView<Ptr<LessonModuleHooks>>(scope.Get().New<Ptr<LessonModuleHooks>[]>(1), 1);
        GameplayData* const own = scene.m_gameplay;
        scene.m_gameplay = &game;

        std::unique_ptr<GameVisual> visual(new GameVisual);
        std::unique_ptr<ControllerFeedback> feedback(new ControllerFeedback);
        // Gives the scene what its tick callbacks need while it is driven as a simulation outside
        // its own step. The pointers lead to locals, so the record is cleared again before this
        // block ends.
        scene.m_repredictionFrame = GameScene::RepredictionFrame{&scope.Get(), &systems, &t, visual.get(),
                                                                 feedback.get(), nullptr};
        // A state at tick 100, then the live simulation runs on.
        UpdatePhysics(*physics, scope.Get(), 0.0f, {}, false, 100);
        std::vector<u64> words(Simulation::kBufferWords);
        BitStream<1> out(words.data(), u32(words.size()));
        ASSERT_TRUE(scene.WriteSnapshot(out, true));
        // A partly filled last word counts as a whole one: a cursor of 12 with 5 bits written
        // gives 13 words.
        const u32 stateWords = out.cursor + (out.bit ? 1 : 0);
        // Read before the next update, so this is the time of tick 100, to which the written state
        // belongs.
        const double stateTime = physics->m_stepper.m_time.simulatedTime;
        // Eighty more ticks bring the live scene to 180, so going back to the state means 80 ticks
        // to repeat.
        UpdatePhysics(*physics, scope.Get(), 0.0f, {}, false, 80);

        RepredictionContext context;
        context.frameScope = &scope.Get();
        context.sim = &scene;
        context.partial = &scene.m_partialReprediction;
        context.maxTicks = GetMaxRepredictTicks(1.0 / 300.0);
        LogCapture log;
        BitStream<0> in(words.data(), stateWords);
        EXPECT_TRUE(Repredict(context, in, stateTime));
        EXPECT_TRUE(log.Has("Partial reprediction (46/80 ticks)"));
        // The first pass repeats 46 of the 80 ticks and leaves 34 for the continuation. The live
        // clock still has to read 100 + 80 = 180 in between, because the frame goes on from there.
        EXPECT_EQ(physics->m_stepper.m_time.totalSteps, 180u);
        EXPECT_FALSE(physics->m_repredicting);
        ContinuePartialReprediction(context);
        EXPECT_TRUE(log.Has("Full reprediction (34 ticks)"));
        EXPECT_EQ(physics->m_stepper.m_time.totalSteps, 180u);
        // Once the last 34 ticks are done the partial record holds no buffer, so there is nothing
        // left to continue.
        EXPECT_EQ(scene.m_partialReprediction.buffer, nullptr);
        EXPECT_FALSE(scene.m_repredicting);

        // The lock on the lesson modules is let go while the game data and the array behind them
        // still exist.
        visual->tutorialModules.Release();
        scene.m_repredictionFrame = GameScene::RepredictionFrame{};
        scene.m_gameplay = own;
        // The heap scope made the physics scene, so the pointer is dropped before the local game
        // data is destroyed.
        game.m_physicsScene = nullptr;
    });
    g_vdWorld = savedWorld;
    EXPECT_TRUE(rig.ran);
}

}  // namespace
}  // namespace tavik::test
