// The argument readers of tutorial signatures, driven through small native
// functions that read their argument 1 as a tutorial parameter would.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lua/lua_support.h"
#include "support/harness.h"
#include "tavik/lua/lua_glue.h"
#include "tutorial/tutorial_lua_types.h"

namespace tavik::test::tutorial_lua_readers {
namespace {

// Argument 1 as a const vector reference, pushed back as "x y z".
int ReadVec3(lua_State* L) {
    LocalScope<256> scratch;
    LuaArgCursor cursor{L, &scratch.Get(), 1, 0};
    const TVec3<float>& v = FetchLuaReference<const TVec3<float>&>(cursor);
    lua_pushfstring(L, "%f %f %f", double(v.x), double(v.y), double(v.z));
    return 1;
}
// Argument 1 as a vehicle id by value, pushed back as its number.
int ReadVehicleId(lua_State* L) {
    LuaArgCursor cursor{L, nullptr, 1, 0};
    const GameVehicleId id = FetchLuaArgument<GameVehicleId>(cursor);
    lua_pushinteger(L, id.Value());
    return 1;
}
// Argument 1 as a pointer, pushed back as a light userdata.
template <class T>
int ReadPointer(lua_State* L) {
    LuaArgCursor cursor{L, nullptr, 1, 0};
    lua_pushlightuserdata(L, FetchLuaArgument<T*>(cursor));
    return 1;
}
template <class T>
int ReadReference(lua_State* L) {
    LuaArgCursor cursor{L, nullptr, 1, 0};
    lua_pushlightuserdata(L, &FetchLuaArgument<T&>(cursor));
    return 1;
}
// A configuration reference, which a table may give: the scratch value's
// body mass, or the error.
int ReadVehicleConfig(lua_State* L) {
    LocalScope<256> scratch;
    LuaArgCursor cursor{L, &scratch.Get(), 1, 0};
    VehicleConfig& config = FetchLuaArgument<VehicleConfig&>(cursor);
    lua_pushnumber(L, config.bodyMass);
    return 1;
}

class TutorialReaders : public LuaFixture {
protected:
    TutorialReaders() {
        RegisterTutorialLuaTypes(L);
        Bind("vec3", &ReadVec3);
        Bind("vehicle", &ReadVehicleId);
        Bind("heldInAir", &ReadPointer<HeldInAir>);
        Bind("activity", &ReadPointer<TutorialActivity>);
        Bind("trafficAi", &ReadReference<TrafficAi>);
        Bind("vehicleConfig", &ReadVehicleConfig);
        Bind("hud", &ReadPointer<TutorialHud>);
        new (LuaNewBox<GameVehicleId>(L)) GameVehicleId(5);
        lua_setglobal(L, "boxedId");
        LuaPushPointer(L, &m_id);
        lua_setglobal(L, "idHandle");
        lua_pushlightuserdata(L, &m_id);
        lua_setglobal(L, "idLight");
        lua_pushlightuserdata(L, nullptr);
        lua_setglobal(L, "nullLight");
        new (LuaNewBox<RoadLaneId>(L)) RoadLaneId(2);
        lua_setglobal(L, "lane");
        // A box that holds nothing: only its kind is read, and nothing is finalised.
        LuaNewBox<InstructionalActivity>(L);
        static_cast<LuaBoxHeader*>(lua_touserdata(L, -1))->object = nullptr;
        lua_setglobal(L, "activityBox");
        LuaNewBox<TutorialHud>(L);
        static_cast<LuaBoxHeader*>(lua_touserdata(L, -1))->object = nullptr;
        lua_setglobal(L, "hudBox");
        LuaPushPointer(L, reinterpret_cast<TutorialHud*>(m_standIn));
        lua_setglobal(L, "hudHandle");
        LuaPushPointer(L, reinterpret_cast<SimulationActivity*>(m_standIn));
        lua_setglobal(L, "simulationHandle");
    }
    void Bind(const char* name, lua_CFunction f) {
        lua_pushcfunction(L, f);
        lua_setglobal(L, name);
    }

    GameVehicleId m_id{9};
    alignas(16) unsigned char m_standIn[16] = {};
};

TEST_F(TutorialReaders, VectorsFromTables) {
    const std::pair<const char*, const char*> cases[] = {
        {"vec3({1, 2})", "1 2 0"},
        {"vec3({1, 2, 3, 4})", "1 2 3"},
        {"vec3({x = 7})", "0 0 0"},
        {"vec3({1, '2'})", "error: "},
        {"vec3(nil)", "error: "},
    };
    for (const auto& [call, expected] : cases) EXPECT_EQ(Eval(call).substr(0, strlen(expected)), expected) << call;
    EXPECT_NE(Eval("vec3({1, '2'})").find("Expected float, received string"), std::string::npos);
    EXPECT_NE(Eval("vec3(nil)").find("Argument 1 is a NULL reference (struct tavik::TVec3<float> const &)"),
              std::string::npos);
}

TEST_F(TutorialReaders, VehicleIdsByValue) {
    const std::string idName = "struct tavik::PrimitiveWrap<unsigned short,struct tavik::tag_GameVehicleId,1> ";
    const std::pair<const char*, std::string> cases[] = {
        {"vehicle(boxedId)", "5"},
        {"vehicle(idHandle)", "9"},
        {"vehicle(idLight)", "9"},
        {"vehicle(nil)", "Expected " + idName + ", received nil"},
        {"vehicle(3)", "Expected " + idName + ", received number"},
        {"vehicle(lane)", "Expected " + idName + ", received struct tavik::PrimitiveWrap<unsigned int"},
        {"vehicle(nullLight)", "NULL reference!"},
    };
    for (const auto& [call, expected] : cases) {
        const std::string got = Eval(call);
        EXPECT_NE(got.find(expected), std::string::npos) << call << ": " << got;
    }
}

TEST_F(TutorialReaders, PointersAndReferences) {
    lua_getglobal(L, "heldInAir");
    lua_pushnil(L);
    ASSERT_EQ(lua_pcall(L, 1, 1, 0), 0);
    EXPECT_EQ(lua_touserdata(L, -1), nullptr);
    lua_pop(L, 1);
    EXPECT_NE(Eval("heldInAir(3)").find("Expected class tavik::HeldInAir, received number"), std::string::npos);
    // The base takes a subclass's handle through its list, never a box.
    EXPECT_EQ(Eval("type(activity(simulationHandle))"), "userdata");
    EXPECT_NE(Eval("activity(activityBox)").find("Unknown userdata type"), std::string::npos);
    EXPECT_EQ(Eval("type(hud(hudHandle))"), "userdata");
    EXPECT_NE(Eval("hud(hudBox)").find("Unknown userdata type"), std::string::npos);
    EXPECT_NE(Eval("trafficAi(nil)").find("Argument 1 is a NULL reference (class tavik::TrafficAi &)"),
              std::string::npos);
    EXPECT_NE(Eval("trafficAi(nullLight)").find("Argument 1 is a NULL reference (class tavik::TrafficAi &)"),
              std::string::npos);
}

TEST_F(TutorialReaders, AConfigurationReferenceTakesATable) {
    {
        // The members the table leaves out are reported and keep their defaults.
        ExpectAssertions expect;
        EXPECT_EQ(Eval("vehicleConfig({bodyMass = 1234})"), "1234");
    }
    EXPECT_NE(Eval("vehicleConfig(nil)").find("Argument 1 is a NULL reference (struct tavik::VehicleConfig &)"),
              std::string::npos);
}

// Whole argument lists: each reads in order and stops at its first refusal,
// before anything is built or called.
TEST_F(TutorialReaders, ArgumentListsStopAtTheirFirstRefusal) {
    LocalScope<256> target;
    LuaPushPointer(L, &target.Get());
    lua_setglobal(L, "scope");
    lua_pushlightuserdata(L, m_standIn);
    lua_setglobal(L, "standIn");
    LuaPushPointer(L, reinterpret_cast<TrafficAi*>(m_standIn));
    lua_setglobal(L, "ai");
    const std::pair<const char*, const char*> cases[] = {
        {"GcNew.TrafficSpawner(standIn, standIn, nil, standIn)",
         "Argument 3 is a NULL reference (class tavik::TriggerCollection const &)"},
        {"TrafficAi.DeveloperDraw(ai, 0, nil, nil, activityBox, standIn)", "Unknown userdata type"},
        {"TrafficAi.DeveloperDraw(ai, 0, nil, 5, nil, standIn)", "Expected function"},
        {"TrafficAi.DeveloperDraw(ai, 0, nil, nil, nil, nil)",
         "Argument 6 is a NULL reference (class tavik::ImGuiWindow const &)"},
        {"Scope.TrafficSpawnerConfig(scope, 'spawn', 1, 2, 1, 2, 50, {'a', 3}, true, 0)", "Expected string"},
        {"Scope.PopupObjective(scope, nil, true, false, false, 0, {}, {}, {}, {}, 0)",
         "Expected struct tavik::PrimitiveWrap<unsigned short,struct tavik::tag_GameVehicleId,1> , received nil"},
    };
    for (const auto& [call, expected] : cases) {
        const std::string got = Eval(call);
        EXPECT_NE(got.find(expected), std::string::npos) << call << " gave " << got;
    }
    {
        // The count is checked first, with the report under the wrapper's name.
        ExpectAssertions expect;
        EXPECT_NE(Eval("TrafficAi.DeveloperDraw(ai, 0, nil, nil, nil)").find("Expected 6 args, received 5"),
                  std::string::npos);
        EXPECT_EQ(expect.Count(), 1);
    }
    // The vehicle table is converted before the car's nil is refused.
    ExpectAssertions expect;
    EXPECT_NE(Eval("Scope.HeldInAir(scope, scope, nil, {bodyMass = 1}, nil, nil, false)")
                  .find("Argument 5 is a NULL reference (struct tavik::CarConfig &)"),
              std::string::npos);
    EXPECT_GT(expect.Count(), 0);
}

}  // namespace
}  // namespace tavik::test::tutorial_lua_readers
