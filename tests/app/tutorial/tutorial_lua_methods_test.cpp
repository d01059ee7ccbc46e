// The script entries of the tutorial methods that take the script's function:
// their argument checks, and the calls reaching the natives on real objects.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/tutorial/traffic_fixture.h"
#include "lua/lua_support.h"
#include "support/harness.h"
#include "tavik/lua/lua_glue.h"
#include "tutorial/tutorial_lua_types.h"

namespace tavik {
namespace {

// A spawner over lane a with its spawn trigger and two pooled cars, the
// traffic it feeds and a script scope, all reachable from the script.
class TutorialLuaMethods : public test::TrafficTest {
protected:
    void SetUp() override {
        TrafficTest::SetUp();
        L = m_lua.L;
        RegisterTutorialLuaTypes(L);
        AddCar({0, 0, -900});  // the player, far off
        AddLane("a", {0, 0, 0});
        AddTrigger("spawn", {0, 0, 0}, {2, 1, 5});
        for (int i = 0; i < 2; ++i) Vehicle(AddCar({100.0f + 50.0f * float(i), 0, -500})).SetActive(false, false);
        Inputs(4);
        traffic = std::make_unique<TrafficAi>(*m_vehicles, m_triggers);
        const char* lanes[] = {"a"};
        const TrafficSpawnerConfig config("spawn", 1, 1, 0.5f, 0.5f, 36.0f, ArrayView<const char* const>(lanes, 1),
                                          false, 0);
        spawner = std::make_unique<TrafficSpawner>(*m_vehicles, *traffic, m_triggers, config);
        Global("ai", traffic.get());
        Global("spawner", spawner.get());
        Global("inputs", m_inputs);
        Global("scope", &m_scriptScope.Get());
        lua_pushlightuserdata(L, &Map());
        lua_setglobal(L, "map");
    }
    void TearDown() override {
        m_scriptScope.Get().Unwind();
        spawner.reset();
        traffic.reset();
        TrafficTest::TearDown();
    }
    template <class T>
    void Global(const char* name, T* object) {
        test::LuaSetGlobalPointer(L, name, object);
    }
    std::string Error(const char* source) { return test::LuaRunError(L, source); }
    void Run(const char* source) { ASSERT_EQ(Error(source), "") << source; }

    lua_State* L = nullptr;
    std::unique_ptr<TrafficAi> traffic;
    std::unique_ptr<TrafficSpawner> spawner;
    LocalScope<1024> m_scriptScope;
};

TEST_F(TutorialLuaMethods, ArgumentsAreCheckedBeforeTheCall) {
    Run("activity = Scope.SimulationActivity(scope, scope, 1, 'drive', nil, nil, nil, 1, 1, {}, {}, nil, false)");
    const std::pair<const char*, const char*> cases[] = {
        {"TrafficAi.Update(nil, 0, inputs, map, nil, nil)", "Expected class tavik::TrafficAi, received nil"},
        {"TrafficAi.Update(spawner, 0, inputs, map, nil, nil)",
         "Expected class tavik::TrafficAi, received class tavik::TrafficSpawner"},
        {"TrafficAi.Update(ai, 'x', inputs, map, nil, nil)", "Expected float, received string"},
        {"TrafficAi.Update(ai, 0, nil, map, nil, nil)", "Argument 3 is a NULL reference (struct tavik::UserInputs &)"},
        {"TrafficAi.Update(ai, 0, inputs, map, 5, nil)", "Expected function"},
        {"TrafficSpawner.Update(ai, 0, inputs, nil, nil, nil)",
         "Expected class tavik::TrafficSpawner, received class tavik::TrafficAi"},
        {"TrafficSpawner.Update(spawner, 0, inputs, nil, nil, {})", "Expected function"},
        {"TrafficSpawner.Update(spawner, 0, inputs, scope, nil, nil)", "Expected class tavik::PhysicsScene"},
        {"SimulationActivity.OnDeveloperDraw(5, scope, nil)",
         "Expected class tavik::SimulationActivity, received number"},
        {"SimulationActivity.OnDeveloperDraw(activity, nil, nil)",
         "Argument 2 is a NULL reference (class tavik::Scope &)"},
        {"activity:OnDeveloperDraw(scope, 'draw')", "Expected function"},
    };
    for (const auto& [call, expected] : cases) {
        const std::string got = Error(call);
        EXPECT_NE(got.find(expected), std::string::npos) << call << " gave " << got;
    }
    // Self counts; the report comes under the wrapper's name.
    const std::pair<const char*, const char*> counts[] = {
        {"TrafficAi.Update(ai, 0, inputs, map, nil)", "Expected 6 args, received 5"},
        {"spawner:Update(0, inputs, nil, nil)", "Expected 6 args, received 5"},
        {"activity:OnDeveloperDraw(scope)", "Expected 3 args, received 2"},
    };
    for (const auto& [call, expected] : counts) {
        test::ExpectAssertions expect;
        EXPECT_NE(Error(call).find(expected), std::string::npos) << call;
        EXPECT_EQ(expect.Functions(), std::vector<std::string>{"tavik::LuaCallWrapper"}) << call;
    }
    // Nothing was spawned, and no driver made, by the refused calls.
    EXPECT_TRUE(traffic->m_vehicleState.empty());
}

TEST_F(TutorialLuaMethods, TheSpawnerAndTheTrafficUpdateFromAScript) {
    // The function is held for the call only: an unreleased reference would
    // be reported when it is destroyed.
    Run("spawner:Start(); spawner:Update(0.6, inputs, nil, nil, function() end)");
    ASSERT_EQ(traffic->m_vehicleState.size(), 1u);
    // A driver with no course is released by the traffic's next update.
    traffic->m_vehicleState[0].course.Free();
    Run("ai:Update(0.1, inputs, map, function() return 2 end, nil)");
    EXPECT_TRUE(traffic->m_vehicleState.empty());
    // Without a map the update does nothing.
    traffic->AddDriver(GameVehicleId(2), 36.0f);
    Run("TrafficAi.Update(ai, 0.1, inputs, nil, nil, nil)");
    EXPECT_EQ(traffic->m_vehicleState.size(), 1u);
}

// The traffic's signal runs on the calling script's LuaState: a bare Lua
// state that none owns is refused rather than run without one.
TEST_F(TutorialLuaMethods, TheTrafficUpdateNeedsAStateThatRunsIt) {
    lua_State* bare = luaL_newstate();
    RegisterTutorialLuaTypes(bare);
    LuaPushPointer(bare, traffic.get());
    lua_setglobal(bare, "ai");
    LuaPushPointer(bare, m_inputs);
    lua_setglobal(bare, "inputs");
    lua_pushlightuserdata(bare, &Map());
    lua_setglobal(bare, "map");
    ASSERT_EQ(luaL_loadstring(bare, "TrafficAi.Update(ai, 0.1, inputs, map, nil, nil)"), 0);
    ASSERT_NE(lua_pcall(bare, 0, 0, 0), 0);
    EXPECT_NE(std::string(lua_tostring(bare, -1)).find("no Lua state runs this script"), std::string::npos);
    lua_close(bare);
}

TEST_F(TutorialLuaMethods, TheDeveloperDrawFunctionIsKeptInTheGivenScope) {
    Run("activity = Scope.SimulationActivity(scope, scope, 1, 'drive', function() end, nil, nil, 1, 1, {}, {}, nil, "
        "false)");
    lua_getglobal(L, "activity");
    auto* activity = static_cast<SimulationActivity*>(static_cast<LuaPointerHeader*>(lua_touserdata(L, -1))->object);
    lua_pop(L, 1);
    // An absent function changes nothing.
    Run("activity:OnDeveloperDraw(scope, nil)");
    EXPECT_FALSE(activity->m_onDeveloperDraw);
    Run("drawn = 0; activity:OnDeveloperDraw(scope, function() drawn = drawn + 1 end)");
    ASSERT_TRUE(activity->m_onDeveloperDraw);
    EXPECT_EQ(activity->m_onDeveloperDraw.lua, &m_lua);
    ASSERT_TRUE(internal::PushFunction(L, *activity->m_onDeveloperDraw.function));
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
    lua_getglobal(L, "drawn");
    EXPECT_EQ(lua_tointeger(L, -1), 1);
    lua_pop(L, 1);
}

}  // namespace
}  // namespace tavik
