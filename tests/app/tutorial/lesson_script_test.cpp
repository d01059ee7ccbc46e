// A lesson built only by a script, in one scope: an instructions screen, then
// an exercise whose track shows a popup (its text built at run time and
// collected) dismissed by the accelerator, sets the car's speed and waits out
// a timeout, run through the module's hooks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/tutorial/objective_world.h"
#include "gameplay/gameplay_hooks.h"
#include "gameplay/lesson_module_hooks.h"
#include "lua/lua_support.h"
#include "support/harness.h"
#include "tavik/core/heap.h"
#include "tavik/lua/lua_glue.h"
#include "tutorial/tutorial_lua_types.h"

namespace tavik::test {
namespace {

constexpr const char* kLessonScript = R"(
function BuildLesson(scope, car, overlay)
    local intro = Scope.InstructionalActivity(scope, scope, 1, overlay, 0, 0, false)
    local popup = Scope.PopupObjective(scope, car, true, false, false, 0.25,
        {{message = "Press the " .. string.lower("ACCELERATOR"), displayDelay = 0, invisibleDuration = 0,
          fadeInDuration = 0}},
        {}, {{button = "accel", direction = 0}}, {}, 0)
    local speed = Scope.SetSpeedObjective(scope, car, 36)
    local wait = Scope.TimeoutObjective(scope, 0.5)
    drive = Scope.SimulationActivity(scope, scope, 2, "Drive", nil, nil, nil, 1, 1,
        {GcNew.ObjectiveTrack({popup, speed, wait})}, {}, nil, false)
    return Scope.TutorialModule(scope, scope, {intro, drive}, "Driving", nil, nil)
end
)";

float Speed(const TVec3<float>& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

TEST(LessonScript, AScriptedLessonRunsToItsEndAndItsScopeGivesEverythingBack) {
    LessonWorld w;
    const GameVehicleId car = w.AddCar(0);
    LuaState lua(nullptr, nullptr);
    lua_State* L = lua.L;
    RegisterTutorialLuaTypes(L);
    ASSERT_TRUE(LuaDoString(lua, kLessonScript, "lesson"));
    {
        // The first module makes the registrations every later one shares.
        LessonScope first;
        first.Get().New<TutorialModule>(first.Get(), ArrayView<TutorialActivity* const>(), "first", nullptr, nullptr);
    }
    lua_gc(L, LUA_GCCOLLECT, 0);
    const s64 baseline = GetTotalMemoryUsage();
    {
        LessonScope lessonScope;
        Scope& scope = lessonScope.Get();
        lua_getglobal(L, "BuildLesson");
        LuaPushPointer(L, &scope);
        new (LuaNewBox<GameVehicleId>(L)) GameVehicleId(car);
        // The screen's overlay is only carried, never drawn through here.
        lua_pushlightuserdata(L, &w);
        ASSERT_EQ(lua_pcall(L, 3, 1, 0), 0) << lua_tostring(L, -1);
        TutorialModule* module = LuaStackObject<TutorialModule>(L, -1);
        lua_pop(L, 1);
        lua_getglobal(L, "drive");
        auto* drive = LuaStackObject<SimulationActivity>(L, -1);
        lua_pop(L, 1);
        ASSERT_TRUE(module && drive);
        ASSERT_EQ(module->m_activities.Size(), 2u);
        lua_gc(L, LUA_GCCOLLECT, 0);  // the track's box: the exercise has its own copy
        // The message was built at run time and is gone: new strings take its memory.
        ASSERT_TRUE(LuaDoString(lua, "for i = 1, 2000 do local s = string.rep('#', 20) .. i end", "churn"));

        UserInputRecord record{};
        CountingHooks hooks;
        double t = 10.0;
        auto frame = [&](float accel, float brake) {
            t += 0.25;
            record.vehicle.accel.value = accel;
            record.vehicle.brake.value = brake;
            Scope s(scope, "frame");
            const FrameTimeSample time = LessonTime(t, 0.25f);
            module->Update(record, s, w.Data(), nullptr, time, hooks.hooks);
            module->FixedUpdatePre(s, w.Data(), nullptr, time, nullptr, hooks.hooks);
            module->FixedUpdatePost(s, w.Data(), nullptr, time, hooks.hooks);
        };

        frame(0, 0);
        EXPECT_EQ(module->m_current, 0);
        t += 1.0;
        frame(0, 1);  // a second on: the screen is confirmed
        ASSERT_EQ(module->m_current, 1);
        for (int i = 0; i < 3; ++i) frame(0, 0);
        PopupsModel& popups = w.PopupModel();
        ASSERT_EQ(popups.m_popups.size(), 1u);
        ASSERT_EQ(popups.m_popups[0].lines.size(), 1u);
        EXPECT_STREQ(popups.m_popups[0].lines[0].text.c_str(), "Press the accelerator");
        for (int i = 0; i < 4; ++i) frame(0, 0);
        EXPECT_EQ(drive->m_state, SimulationActivity::Running) << "the popup waits for the accelerator";
        EXPECT_LT(Speed(w.Velocity(car)), 0.01f);

        frame(1, 0);
        int frames = 0;
        while (drive->m_state == SimulationActivity::Running && frames++ < 20) frame(0, 0);
        EXPECT_EQ(drive->m_state, SimulationActivity::Passed);
        EXPECT_GE(frames, 2) << "the timeout runs after the speed is set";
        EXPECT_NEAR(Speed(w.Velocity(car)), 10.0f, 1e-3f);
        EXPECT_FALSE(module->IsFinished());
        frame(0, 1);  // confirms the results
        EXPECT_TRUE(module->IsFinished());
        scope.Unwind();
    }
    // The popup's record is the HUD's, kept after the lesson as after any popup.
    rde::vector<PopupsModel::Popup>().swap(w.PopupModel().m_popups);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(GetTotalMemoryUsage(), baseline);
}

// The race gets the scene script's module only through its hooks: the pointer
// is the module the script made, and its state reads through it.
TEST(LessonScript, TheSceneScriptsModuleReachesTheRaceAsItsHooks) {
    LuaState lua(nullptr, nullptr);
    RegisterTutorialLuaTypes(lua.L);
    ASSERT_TRUE(LuaDoString(lua, R"(
LessonScene = {}
function LessonScene:InitModule(scope)
    made = Scope.TutorialModule(scope, scope, {}, "Hooked", nil, nil)
    return made
end
)", "scene"));
    LuaTableReference scene;
    TryGetGlobal(scene, lua.L, LuaGlobalKey("LessonScene", true));
    ASSERT_FALSE(scene.Empty());
    {
        LessonScope lessonScope;
        ModuleSetup setup;
        setup.lessonScope = &lessonScope.Get();
        LessonModuleHooks* hooks = ScriptInitModule(lua, scene, setup);
        lua_getglobal(lua.L, "made");
        TutorialModule* made = LuaStackObject<TutorialModule>(lua.L, -1);
        lua_pop(lua.L, 1);
        ASSERT_TRUE(made && hooks);
        EXPECT_EQ(hooks, static_cast<LessonModuleHooks*>(made));
        EXPECT_STREQ(made->GetName(), "Hooked");
        EXPECT_EQ(hooks->GetCurrentIndex(), -1);
        EXPECT_FALSE(hooks->IsFinished());
        EXPECT_EQ(hooks->GetHeldInAir(), nullptr);
        lua_pushnil(lua.L);
        lua_setglobal(lua.L, "made");
        lua_gc(lua.L, LUA_GCCOLLECT, 0);
    }
    scene.Release(lua.L);
}

}  // namespace
}  // namespace tavik::test
