// The physics scene's five callbacks on a real physics scene: the scene
// script sees the gameplay hooks in their order, the fixed time follows the
// steps, and a reprediction leaves the presentation alone.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/scene/scene_rig.h"
#include "gameplay/gameplay_data.h"
#include "loop/game_loop.h"
#include "lua/lua_support.h"
#include "tavik/input/controller_feedback.h"
#include "tavik/lua/lua.h"
#include "tavik/phys/physx_api.h"
#include "tavik/phys/physx_scene.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

// Lends a real GameScene a local gameplay whose Lua scene is a spy, and steps a physics scene
// through the callbacks. The Lua functions append their names to the global calls, which is read
// and emptied after each update, so the hook order of a row is one string. The scene gets its own
// gameplay back, and the Lua reference is released, before the locals die.
constexpr const char* kSpyScene = R"(
calls = {}
-- The post-update asks the scripts for the frame's ambient occlusion.
function GetAofx() return nil end
function TryGetGlobal(name) return rawget(_G, name) end
local function note(name) return function(self, scope, dt) calls[#calls + 1] = name end end
spyScene = { PreUpdate = note("PreUpdate"), PreTick = note("PreTick"), PostTick = note("PostTick"),
             PostUpdate = note("PostUpdate"), DeveloperDraw = function() end }
)";

// The spy functions look up the global calls each time they run, so a new table is enough to start
// the next row empty. The join comes first because the old list is lost afterwards.
std::string TakeCalls(lua_State* L) {
    std::string out = JoinLuaStrings(L, "calls");
    lua_newtable(L);
    lua_setglobal(L, "calls");
    return out;
}

// One update of the scene's callbacks over a physics scene at 300 Hz.
struct TickRun {
    GameScene& scene;
    GameSystems& systems;
    internal::ThreadId& t;
    Scope& frame;
    PhysXScene& physics;
    GameVisual visual;
    ControllerFeedback feedback;
    FixedTime fixed;
    int steps = 0;

    void Run(int forcedSteps, bool repredicting) {
        // At 300 Hz this delta would make three steps, 0.01 * 300. forcedSteps decides the count
        // instead, so the rows with 0 and 2 steps can use the same delta.
        FrameTime time;
        time.delta = 1.0f / 100.0f;
        SimTickCallbacks callbacks;
        scene.GetSimTickCallbacks(frame, systems, t, callbacks, float(physics.m_stepper.m_time.fixedStep), fixed, time,
                                  visual, feedback, repredicting);
        steps = UpdatePhysics(physics, frame, time.delta, callbacks.Views(), false, forcedSteps);
    }
};

TEST(GameSceneTicks, CallbacksRunTheGameplayHooksAroundTheSteps) {
    Watchdog watchdog;
    SceneRig rig;
    rig.Run([&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
        ASSERT_TRUE(systems.m_lua && systems.m_lua->L);
        lua_State* L = systems.m_lua->L;
        ASSERT_TRUE(LuaDoString(*systems.m_lua, kSpyScene, "spy"));
        HeapScope scope(16u << 20);
        ASSERT_TRUE(systems.m_physics);
        auto* physics =
            scope.Get().New<PhysXScene>(scope.Get(), *systems.m_physics, nullptr, 1.0 / 300.0, 0, 0.0, 1);
        GameplayData game;
        game.m_physicsScene = physics;
        lua_getglobal(L, "spyScene");
        // The slot refers to the top of the stack, so the table is acquired before the pop.
        game.m_luaScene.Acquire(L, LuaStackSlot{L, lua_gettop(L), 0});
        lua_pop(L, 1);
        GameplayData* const own = scene.m_gameplay;
        scene.m_gameplay = &game;

        struct Case {
            int steps;
            bool repredicting;
            const char* calls;
        };
        const Case cases[] = {
            {0, false, "PreUpdate PostUpdate"},
            {3, false, "PreUpdate PreTick PostTick PreTick PostTick PreTick PostTick PostUpdate"},
            {2, true, "PreUpdate PreTick PostTick PreTick PostTick PostUpdate"},
        };
        // Ticks add up over the rows, 0, 3 and then 5, though each run starts with a fresh
        // FixedTime: the count has to come from state that outlives a run.
        u32 ticks = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.steps);
            // Each row gets a new visual, feedback and fixed time. With a shared feedback, the
            // paused byte set in the second row would still be there in the reprediction row.
            std::unique_ptr<TickRun> owned(new TickRun{scene, systems, t, scope.Get(), *physics, {}, {}, {}});
            TickRun& run = *owned;
            run.visual.hold = true;  // paused: the pads would be told
            run.Run(c.steps, c.repredicting);
            EXPECT_EQ(run.steps, c.steps);
            EXPECT_EQ(TakeCalls(L), c.calls);
            ticks += u32(c.steps);
            EXPECT_EQ(run.fixed.tick, ticks);
            EXPECT_DOUBLE_EQ(run.fixed.time, physics->m_stepper.m_time.simulatedTime);
            // dt is the frame's 1/100, not the 1/300 of a step.
            EXPECT_FLOAT_EQ(run.fixed.dt, 1.0f / 100.0f);
            // The paused byte is presentation: a reprediction leaves it.
            EXPECT_EQ(run.feedback.paused, c.repredicting ? 0 : 1);
        }
        scene.m_gameplay = own;
        game.m_physicsScene = nullptr;
        game.m_luaScene.Release(L);
    });
    EXPECT_TRUE(rig.ran);
}

}  // namespace
}  // namespace tavik::test
