// The vehicle handle scripts get: what each method does to its row, and
// handles that name no row or outlive their vehicle system.
#include "vehicle/lua_vehicle.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lua/lua_support.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope_reflect.h"
#include "tavik/lua/lua_glue.h"
#include "thread/support.h"
#include "vehicle/game_vehicle.h"

namespace tavik::test {
namespace {

// Sets up a system of four rows with two vehicles and a registry of its own, and gives scripts the
// global "car" for the second vehicle. Using the second row exposes a method that falls back to
// the first. A handle stores the row's id and the system's serial, and it finds the system through
// the registry.
class LuaVehicleScript : public LuaFixture {
protected:
    LuaVehicleScript() {
        RegisterGameLuaTypes(L);
        RegisterGxLuaTypes(L);
        RegisterLuaType<Scope>(L);
        LuaPushPointer(L, &m_luaScope.Get());
        lua_setglobal(L, "scope");
        lua_pushlightuserdata(L, &m_scope);  // the traffic is never touched
        lua_setglobal(L, "traffic");
        m_system = std::make_unique<GameVehicleSystem>(m_scope.Get(), 4, nullptr, nullptr, false);
        m_serial = std::make_unique<VehicleSystemSerial>(*m_system, m_registry);
        m_first = m_system->CreateVehicle(m_scope.Get());
        m_second = m_system->CreateVehicle(m_scope.Get());
        Handle("car", m_second);
    }
    // Script references must be released while the Lua state is alive, and this body runs before
    // the base fixture is destroyed. The system is already gone when a test has called EndScene.
    ~LuaVehicleScript() override {
        if (m_system)
            for (GameVehicle& v : *m_system)
                if (!v.m_script.Empty()) v.m_script.Release(L);
    }
    void Handle(const char* name, GameVehicleId id) {
        // The handle is constructed in place inside a new Lua userdata, and lua_setglobal then
        // takes that userdata off the stack.
        new (LuaNewBox<LuaVehicle>(L)) LuaVehicle(*m_system, id, m_registry);
        lua_setglobal(L, name);
    }
    // The scene ends: its system and the system's registry entry go.
    void EndScene() {
        for (GameVehicle& v : *m_system)
            if (!v.m_script.Empty()) v.m_script.Release(L);
        // The serial was made from a reference to the system, so it leaves the registry first;
        // after that no handle can look up a system that is being destroyed.
        m_serial.reset();
        m_system.reset();
    }
    // Dereferences without a check, so it may only be used with the id of an existing row while
    // the system is alive.
    GameVehicle& Row(GameVehicleId id) { return *m_system->Find(id); }
    // What handle:Id() gives, unboxed.
    GameVehicleId IdOf(const char* handle) {
        LuaStackBalanceCheck_ balance(L);
        lua_getglobal(L, "LuaVehicle");
        lua_getfield(L, -1, "Id");
        lua_getglobal(L, handle);
        // The call replaces the function and its argument with one result. The LuaVehicle table is
        // still below it, hence the two values popped at the end, after the id was copied out.
        lua_call(L, 1, 1);
        const GameVehicleId* id = FetchLuaPointer<GameVehicleId>(L, -1, lua_type(L, -1));
        const GameVehicleId out = id ? *id : GameVehicleId(0xFFFF);
        lua_pop(L, 2);
        return out;
    }

    // Members are destroyed in reverse order, so the serial goes before the system, and the system
    // before the registry and the memory scope it was built in.
    HeapScope m_scope{1 << 20};
    LocalScope<512> m_luaScope{"script"};
    VehicleSystemRegistry m_registry;
    std::unique_ptr<GameVehicleSystem> m_system;
    std::unique_ptr<VehicleSystemSerial> m_serial;
    GameVehicleId m_first, m_second;
};

TEST_F(LuaVehicleScript, MethodsActOnTheirRow) {
    GameVehicle& car = Row(m_second);
    // Cleared so that the flags checked at the end must have been set by the calls in this test.
    car.m_resetFlags = 0;
    *car.m_collisionTimer = CollisionTimer{1, 2, 3};
    Run("car:SetActive(false)");
    EXPECT_FALSE(car.m_activeVisual);
    EXPECT_FALSE(car.m_activePhysics);
    EXPECT_TRUE(Row(m_first).m_activeVisual);
    Run("car:Spawn(GcNew.Mat4())");
    EXPECT_TRUE(car.m_activeVisual && car.m_activePhysics);
    // SetActive(false) and Spawn each changed the row's activity, and each change added one entry.
    ASSERT_EQ(m_system->m_activityChanged.size(), 2u);
    EXPECT_EQ(m_system->m_activityChanged[0], m_second);
    Run("car:Reset()");
    EXPECT_EQ(car.m_resetFlags, GameVehicle::kResetAll);
    EXPECT_EQ(car.m_collisionTimer->contactTime, 0.0f);
    EXPECT_EQ(IdOf("car"), m_second);
}

TEST_F(LuaVehicleScript, BumpRunsTheScriptObjectsOnBump) {
    Run("bumped = 0 obj = { OnBump = function(self) bumped = bumped + 1 selfSeen = self end }");
    lua_getglobal(L, "obj");
    // Acquire takes the object from the top of the stack, so the pop comes after it. The fixture's
    // destructor releases the reference.
    Row(m_second).m_script.Acquire(L, {L, -1, 0});
    lua_pop(L, 1);
    Run("car:Bump() car:Bump()");
    EXPECT_EQ(Eval("bumped"), "2");
    EXPECT_EQ(Eval("selfSeen == obj"), "true");
    Handle("first", m_first);  // no script object: nothing to call
    Run("first:Bump()");
    EXPECT_EQ(Eval("bumped"), "2");
}

TEST_F(LuaVehicleScript, HandlesWithoutARowDoNothing) {
    // Three ways to have no row: a default id, index 9 beyond the capacity of 4, and index 3
    // within it but unused, since only two vehicles were created.
    Handle("none", GameVehicleId());
    Handle("outside", GameVehicleId::FromIndex(9));
    Handle("free", GameVehicleId::FromIndex(3));
    for (const char* name : {"none", "outside", "free"}) {
        ExpectAssertions expect;
        const std::string n = name;
        Run((n + ":SetActive(false) " + n + ":Spawn(GcNew.Mat4()) " + n + ":Reset() " + n + ":Bump()").c_str());
        EXPECT_EQ(expect.Count(), 0) << name;
    }
    EXPECT_TRUE(m_system->m_activityChanged.empty());
    // Id() returns the stored id without needing a row, so it still answers for handles whose
    // other methods do nothing.
    EXPECT_EQ(IdOf("none"), GameVehicleId());
    EXPECT_EQ(IdOf("outside"), GameVehicleId::FromIndex(9));
}

TEST_F(LuaVehicleScript, AHandleKeptPastItsSceneDoesNothing) {
    // The three handles live in different storage: a garbage-collected clone, a clone in the
    // script's scope and the fixture's own box. Each must notice the end of the scene.
    Run("kept = GcClone.LuaVehicle(car) alsoKept = ScopeClone.LuaVehicle(scope, car)");
    lua_getglobal(L, "kept");
    // The pointer stays valid after the pop because the global "kept" still holds the userdata.
    const LuaVehicle* kept = FetchLuaPointer<LuaVehicle>(L, -1, lua_type(L, -1));
    lua_pop(L, 1);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->Id(), m_second);
    EXPECT_EQ(kept->SystemSerial(), m_serial->Get());
    EndScene();
    ExpectAssertions expect;
    Run("for _, v in ipairs({kept, alsoKept, car}) do "
        "v:SetActive(true) v:Spawn(GcNew.Mat4()) v:Reset() v:Bump() v:DespawnNearbyAi(traffic) end");
    EXPECT_EQ(expect.Count(), 0);
    // A later system does not inherit the ended one's serial.
    HeapScope scope{1 << 20};
    // The new system enters the same registry. If it got the old serial, the kept handle would
    // reach its rows.
    GameVehicleSystem next(scope.Get(), 4, nullptr, nullptr, false);
    VehicleSystemSerial serial(next, m_registry);
    EXPECT_NE(serial.Get(), kept->SystemSerial());
    EXPECT_EQ(m_registry.Find(kept->SystemSerial()), nullptr);
}

TEST_F(LuaVehicleScript, ScriptsCopyHandlesButCannotMakeThem) {
    {
        ExpectAssertions expect;
        EXPECT_EQ(Eval("GcNew.LuaVehicle()"), "nil");
        EXPECT_EQ(Eval("Scope.LuaVehicle(scope)"), "nil");
        // Each of the two attempts raises one assertion and yields nil.
        EXPECT_EQ(expect.Count(), 2);
    }
    // The argument counts include the handle itself: car:Bump(1) passes two. The dot form is used
    // where something other than a handle has to stand in as the first argument.
    const struct {
        const char* source;
        const char* text;
    } cases[] = {
        {"car:DespawnNearbyAi()", "Expected 2 args, received 1"},
        {"car:DespawnNearbyAi(nil)", "Argument 2 is a NULL reference (class tavik::TrafficAi &)"},
        {"car:Bump(1)", "Expected 1 args, received 2"},
        {"LuaVehicle.Bump(nil)", "Expected class tavik::LuaVehicle, received nil"},
        {"LuaVehicle.Reset(nil)", "Expected class tavik::LuaVehicle, received nil"},
        {"LuaVehicle.Id(GcNew.Vec3(1, 2, 3))", "Expected class tavik::LuaVehicle, received struct tavik::TVec3<float> "},
        {"car:SetActive(1)", "Expected bool, received number"},
        {"car:Spawn(5)", "Expected struct tavik::Mat4, received number"},
        {"SetMembers.LuaVehicle(car, {})", "This type does not support conversion from a table"},
    };
    for (const auto& c : cases) {
        ExpectAssertions expect;
        const std::string message = Error(c.source);
        EXPECT_NE(message.find(c.text), std::string::npos) << c.source << ": " << message;
    }
    // A copy names the same row as its source, so switching the copy off switches off the second
    // vehicle.
    Run("copy = GcClone.LuaVehicle(car) copy:SetActive(false)");
    EXPECT_FALSE(Row(m_second).m_activeVisual);
}

// Every system enters the process's registry for its lifetime, so handles
// made without naming a registry reach it, and stop reaching it when it ends.
TEST(LuaVehicleRegistry, ASystemIsLiveExactlyWhileItLives) {
    HeapScope scope{1 << 20};
    auto system = std::make_unique<GameVehicleSystem>(scope.Get(), 2, nullptr, nullptr, false);
    const u32 serial = LiveVehicleSystems().SerialOf(*system);
    // Checked before the lookups, since a serial of 0 would mean the system had not been
    // registered.
    ASSERT_NE(serial, 0u);
    EXPECT_EQ(LiveVehicleSystems().Find(serial), system.get());
    system.reset();
    EXPECT_EQ(LiveVehicleSystems().Find(serial), nullptr);
}

}  // namespace
}  // namespace tavik::test
