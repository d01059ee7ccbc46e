// Scripts ask the track's triggers what an actor is inside, and copy whole
// collections; vehicle handles keep their surface.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/tutorial/traffic_fixture.h"
#include "script/game_lua_types.h"
#include "track/trigger_collection_lua.h"
#include "tavik/lua/lua_glue.h"
#include "vehicle/lua_vehicle.h"

namespace tavik::test {
namespace {

// Runs short Lua expressions against the fixture's trigger collection and compares the outcome as
// text. SetUp registers the script types and publishes m_triggers as the global "triggers"; tests
// add actors as further globals, and Eval folds a value, nil or an error into one string. The
// global is a pointer to the member, not a copy, so a change to m_triggers shows in the next
// expression. The last test uses no Lua state and reads the binding records directly.
class TriggerCollectionScript : public TrafficTest {
protected:
    void SetUp() override {
        TrafficTest::SetUp();
        L = m_lua.L;
        RegisterGameLuaTypes(L);
        LuaPushPointer(L, &m_triggers);
        lua_setglobal(L, "triggers");
    }
    void SetActor(const char* global, const PhysicsDynamicActor* actor) {
        LuaPushPointer(L, actor);
        lua_setglobal(L, global);
    }
    // The string an expression gives, "nil" for nil, or the error.
    std::string Eval(const char* expression) {
        const std::string source = std::string("return ") + expression;
        // If compiling fails, lua_pcall is not run. Either failure leaves one message on the
        // stack, so a single pop balances it.
        if (luaL_loadstring(L, source.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
            std::string message = std::string("error: ") + lua_tostring(L, -1);
            lua_pop(L, 1);
            return message;
        }
        // An expression must give nil, a string or a number, because lua_tostring returns a null
        // pointer for other types. The text is copied before the pop, as Lua may free the string
        // once it is off the stack.
        std::string value = lua_isnil(L, -1) ? "nil" : lua_tostring(L, -1);
        lua_pop(L, 1);
        return value;
    }

    lua_State* L = nullptr;
};

TEST_F(TriggerCollectionScript, TouchingNamesTheEarlierTriggerOrNil) {
    const RoadLaneId first = AddLane("first", {0, 0, 0});
    const RoadLaneId second = AddLane("second", {0, 0, 4});
    const GameVehicleId both = AddCar({0, 0, 3});
    const GameVehicleId later = AddCar({0, 0, 40});
    const GameVehicleId none = AddCar({0, 0, 90});
    // Entered in reverse of list order, so the answer "first" can come only from the order of the
    // list.
    Inside(both, second);
    Inside(both, first);
    Inside(later, second);
    SetActor("both", Vehicle(both).m_body.Get());
    SetActor("later", Vehicle(later).m_body.Get());
    SetActor("none", Vehicle(none).m_body.Get());
    const struct {
        const char* expression;
        const char* result;
    } cases[] = {
        {"triggers:TouchingActor(both)", "first"},
        {"TriggerCollection.TouchingActor(triggers, later)", "second"},
        {"triggers:TouchingActor(none)", "nil"},
        {"GcNew.TriggerCollection():TouchingActor(both)", "nil"},
        {"triggers:TouchingTrigger(RawTrigger)", "nil"},
    };
    // The table above names RawTrigger only as text. The global must exist before the loop runs
    // Eval, or the argument would be nil and give the NULL reference error tested below.
    lua_pushlightuserdata(L, Trigger(first)->trigger);
    lua_setglobal(L, "RawTrigger");
    for (const auto& c : cases) EXPECT_EQ(Eval(c.expression), c.result) << c.expression;

    const struct {
        const char* expression;
        const char* error;
    } errors[] = {
        {"triggers:TouchingActor()", "Expected 2 args, received 1"},
        {"triggers:TouchingActor(nil)", "Argument 2 is a NULL reference (class tavik::PhysicsDynamicActor const &)"},
        {"triggers:TouchingTrigger(nil)", "Argument 2 is a NULL reference (class tavik::PhysicsStaticTrigger const &)"},
        {"triggers:TouchingActor(5)", "Expected class tavik::PhysicsDynamicActor, received number"},
        {"TriggerCollection.TouchingActor(5, both)", "Expected class tavik::TriggerCollection, received number"},
        {"SetMembers.TriggerCollection(triggers, {})", "This type does not support conversion from a table"},
    };
    ExpectAssertions expect;  // a wrong count is also reported
    // Compared as a substring, since Eval puts "error: " in front of the message.
    for (const auto& e : errors)
        EXPECT_NE(Eval(e.expression).find(e.error), std::string::npos) << e.expression << ": " << Eval(e.expression);
}

TEST_F(TriggerCollectionScript, ACloneOutlivesChangesToItsSource) {
    const RoadLaneId lane = AddLane("only", {0, 0, 0});
    const GameVehicleId car = AddCar({0, 0, 0});
    Inside(car, lane);
    SetActor("car", Vehicle(car).m_body.Get());
    HeapScope scope;
    LuaPushPointer(L, &scope.Get());
    lua_setglobal(L, "scope");
    // Both clones have to be made before the source is emptied below.
    ASSERT_EQ(luaL_dostring(L, "box = GcClone.TriggerCollection(triggers) "
                               "held = ScopeClone.TriggerCollection(scope, triggers)"),
              0);
    // Assigned in place, so the pointer behind "triggers" stays valid and now reaches an empty
    // collection, while both clones still name the lane.
    m_triggers = TriggerCollection();
    EXPECT_EQ(Eval("triggers:TouchingActor(car)"), "nil");
    EXPECT_EQ(Eval("box:TouchingActor(car)"), "only");
    EXPECT_EQ(Eval("held:TouchingActor(car)"), "only");
    // With both globals cleared the box is unreachable, so the full collection finalizes it here,
    // while scope is still alive.
    ASSERT_EQ(luaL_dostring(L, "box = nil held = nil collectgarbage()"), 0);
}

TEST(ScriptHandleRecords, MethodsInTheirOrder) {
    const struct {
        const bind::TypeBinding& record;
        std::vector<const char*> methods;
    } records[] = {
        {LuaRecord<LuaVehicle>::Get(), {"Spawn", "Reset", "SetActive", "Bump", "Id", "DespawnNearbyAi"}},
        {LuaRecord<TriggerCollection>::Get(), {"TouchingActor", "TouchingTrigger"}},
    };
    for (const auto& r : records) {
        EXPECT_TRUE(r.record.members.Empty()) << r.record.name;
        // Fatal on a mismatch, because the loop below indexes the record by the expected count.
        ASSERT_EQ(r.record.methods.Size(), r.methods.size()) << r.record.name;
        for (u32 i = 0; i < r.methods.size(); ++i) {
            EXPECT_STREQ(r.record.methods[i].name, r.methods[i]);
            EXPECT_NE(r.record.methods[i].luaCall, nullptr) << r.methods[i];
        }
    }
    EXPECT_TRUE(LuaRecord<TriggerCollection>::Get().destroy && LuaRecord<TriggerCollection>::Get().luaBoxGc);
}

}  // namespace
}  // namespace tavik::test
