// The engine's services as scripts reach them: argument checks, the log
// line, the error call's reload request, the wet track, and the scopes
// scripts allocate in.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "vehicle/vd_vehicle.h"
#include "vehicle/wet_flag.h"
#include "lua/lua_support.h"
#include "scene/game_scene.h"
#include "script/game_lua_types.h"
#include "script/host_objects.h"
#include "tavik/phys/vehicle_system.h"
#include "thread/support.h"
#include "vehicle/model/phys_material.h"

namespace tavik::test {
namespace {

// Scripts in these tests see the registered game types and a global "scope" that points at the
// fixture's own scope. Two flags of the running program, the reload request and the wet track, are
// changed by the scripts and put back afterwards.
class HostObjectScripts : public LuaFixture {
protected:
    HostObjectScripts() {
        RegisterGameLuaTypes(L);
        // Lua gets a pointer, not ownership: the scope belongs to the fixture, and a test may
        // unwind it from C++ while scripts still hold the handle.
        LuaPushPointer(L, &m_scope.Get());
        lua_setglobal(L, "scope");
        dbg_reloadVehicleConfig = 0;
    }
    // Both flags outlive the fixture, so a reload request or a wet track left set would carry over
    // into the next test.
    ~HostObjectScripts() override {
        dbg_reloadVehicleConfig = 0;
        g_vehicleWetFlag = m_wet;
    }

    // As a member of the derived class it is destroyed before the LuaFixture base, so unwind
    // functions still registered in it run before the base is torn down.
    HeapScope m_scope;
    // Initialized before the constructor's body and before any script runs, so it holds the value
    // from before the test.
    const s32 m_wet = g_vehicleWetFlag;
};

// Each source runs as its own script and must raise an error containing the given text. In a
// method call the object counts as an argument: GetScope(1) on a box is "Expected 1 args, received
// 2".
TEST_F(HostObjectScripts, CallsCheckTheirArguments) {
    const struct {
        const char* source;
        const char* error;
    } cases[] = {
        {"Tavik.IsRetailBuild(1)", "Expected 0 args, received 1"},
        {"Tavik.DebugOutput(1, 'f', 'l', 'c')", "Expected 5 args, received 4"},
        {"Tavik.LuaError()", "Expected 1 args, received 0"},
        {"Tavik.AssertionFailure('x')", "Expected 2 args, received 1"},
        {"WetnessHacks.Dry(1)", "Expected 0 args, received 1"},
        {"WetnessHacks.Wet(1)", "Expected 0 args, received 1"},
        {"GcNew.LuaScope():GetScope(1)", "Expected 1 args, received 2"},
        {"GcNew.LuaScope():GetScope():OnUnwind()", "Expected 2 args, received 1"},
        // A log line needs its file; an unwind entry needs its function.
        {"Tavik.DebugOutput(1, nil, 'l', 'c', 't')", "Expected string"},
        {"GcNew.LuaScope():GetScope():OnUnwind(nil)", "Expected function"},
        {"Tavik.DebugOutput(1, 'f', 5, 'c', 't')", "Expected string"},
        {"Tavik.AssertionFailure('x', 'y')", "received string"},
        {"LuaScope.GetScope(GcNew.Vec4(1, 2, 3, 4))", "Expected struct tavik::LuaScope"},
        {"SetMembers.Tavik(GcNew.Tavik(), {})", "This type does not support conversion from a table"},
        {"SetMembers.WetnessHacks(GcNew.WetnessHacks(), {})", "This type does not support conversion from a table"},
        {"SetMembers.LuaScope(GcNew.LuaScope(), {})", "This type does not support conversion from a table"},
        {"SetMembers.Scope(scope, {})", "This type does not support conversion from a table"},
        {"SetMembers.LuaScope(nil, {})", "NULL reference"},
    };
    {
        ExpectAssertions expect;  // a wrong count is also reported
        for (const auto& c : cases) EXPECT_NE(Error(c.source).find(c.error), std::string::npos) << c.source;
    }
    // These run outside the block above, since correct calls need no allowance for reports. An
    // empty error text means that the script finished, even with nil as the assertion's text.
    EXPECT_EQ(Eval("Tavik.IsRetailBuild()"), "true");
    EXPECT_EQ(Error("Tavik.AssertionFailure('what failed', 3) Tavik.AssertionFailure(nil, 0)"), "");
}

TEST_F(HostObjectScripts, DebugOutputWritesOneLineUnderTheFileName) {
    LogCapture log;
    // Four backslashes in C++ are two in Lua and one in the path, so the script passes
    // C:\x\game.lua. The log line keeps the part after the last backslash.
    Run("Tavik.DebugOutput(12, 'C:\\\\x\\\\game.lua', 'INFO', 'Script', 'lap done')");
    EXPECT_EQ(log.Count("game.lua(12) : INFO : Script : lap done"), 1);
    EXPECT_EQ(log.Count("C:"), 0);
    // A nil level, channel or text is an empty one.
    Run("Tavik.DebugOutput(3, 'game.lua', nil, nil, nil)");
    // The separators stay when the fields between them are empty, so the line keeps its shape.
    EXPECT_EQ(log.Count("game.lua(3) :  :  : "), 1);
}

TEST_F(HostObjectScripts, LuaErrorRaisesItsTextAndAsksForOneReload) {
    EXPECT_NE(Error("Tavik.LuaError('bad lap')").find("bad lap"), std::string::npos);
    // Even without a text the call raises: pcall answers false. This is the second error before
    // the request is looked at.
    EXPECT_EQ(Eval("pcall(Tavik.LuaError, nil)"), "false");
    // The scene takes the request once, however many errors came before.
    EXPECT_NE(dbg_reloadVehicleConfig.Swap(0), 0);
    // The first Swap returned the request and left 0 behind, so two errors lead to one reload
    // rather than two.
    EXPECT_EQ(dbg_reloadVehicleConfig.Swap(0), 0);
}

TEST_F(HostObjectScripts, WetAndDryReachTheDefaultSurfaceAtTheNextModelStep) {
    HeapScope physics(16 << 20);
    VehicleSystemData system(physics.Get());
    CreateVehicleSystemModel(physics.Get(), system);
    Run("WetnessHacks.Wet()");
    // The script changes the wetness at once, but the surface's grip is compared only after a
    // model step, which carries the flag over to the material.
    EXPECT_EQ(GlobalWetness(), 1.0f);
    system.model.step(system.model.model, 1.0f / 60.0f);
    EXPECT_EQ(DefaultSurfaceMaterial().GetGrip(), 0.65f);
    Run("WetnessHacks.Dry()");
    EXPECT_EQ(GlobalWetness(), 0.0f);
    // A second step is needed for the dry flag to reach the material. It also returns the default
    // surface to full grip; the fixture restores the flag alone.
    system.model.step(system.model.model, 1.0f / 60.0f);
    EXPECT_EQ(DefaultSurfaceMaterial().GetGrip(), 1.0f);
}

TEST_F(HostObjectScripts, ScratchScopesUnwindTheirEntriesNewestFirst) {
    // A box's scope unwinds when the box is collected.
    Run("log = {} do local box = GcNew.LuaScope() local s = box:GetScope() "
        "s:OnUnwind(function() log[#log + 1] = 'first' end) "
        "s:OnUnwind(function() log[#log + 1] = 'second' end) end "
        "collectgarbage() collectgarbage()");
    // Nothing outside the do block holds the box, so collecting it unwinds its scope. The entry
    // registered last runs first, as destructors do.
    EXPECT_EQ(JoinLuaStrings(L, "log"), "second first");
    // One made in a scope unwinds with it.
    Run("inner = {} Scope.LuaScope(scope):GetScope():OnUnwind(function() inner[1] = 'done' end)");
    // This scope was made inside the fixture's scope, so its entry waits for that scope to unwind.
    // The list is therefore still empty here.
    EXPECT_EQ(JoinLuaStrings(L, "inner"), "");
    m_scope.Get().Unwind();
    EXPECT_EQ(JoinLuaStrings(L, "inner"), "done");
}

// Scopes can be neither copied nor, for Scope itself, constructed from a script. The rows pair
// each way of trying with the wrapper that refuses it: GcNew with Placement, Scope with Alloc,
// GcClone with PlacementCopy and ScopeClone with AllocCopy.
TEST_F(HostObjectScripts, ScopeCopiesAndConstructionsReportAndGiveNil) {
    const struct {
        const char* expression;
        const char* function;
    } cases[] = {
        {"GcClone.LuaScope(GcNew.LuaScope())", "DefaultConstructorWrapper<struct tavik::LuaScope,0>::PlacementCopy"},
        {"ScopeClone.LuaScope(scope, GcNew.LuaScope())",
         "DefaultConstructorWrapper<struct tavik::LuaScope,0>::AllocCopy"},
        {"GcNew.Scope()", "DefaultConstructorWrapper<class tavik::Scope,0>::Placement"},
        {"Scope.Scope(scope)", "DefaultConstructorWrapper<class tavik::Scope,0>::Alloc"},
        {"GcClone.Scope(scope)", "DefaultConstructorWrapper<class tavik::Scope,0>::PlacementCopy"},
        {"ScopeClone.Scope(scope, scope)", "DefaultConstructorWrapper<class tavik::Scope,0>::AllocCopy"},
    };
    // The log and the assertions are captured anew for each row, so the single line counted
    // belongs to this expression.
    for (const auto& c : cases) {
        LogCapture log;
        ExpectAssertions expect;
        EXPECT_EQ(Eval(c.expression), "nil") << c.expression;
        EXPECT_TRUE(expect.Saw("false")) << c.expression;
        EXPECT_EQ(log.Count(c.function), 1) << c.expression;
    }
}

TEST(HostObjectRecords, ScopeSetsUnwindTheLastScopeFirst) {
    const bind::TypeBinding& record = bind::TypeOf<GameMultiScope>();
    ASSERT_EQ(record.members.Size(), 1u);
    EXPECT_STREQ(record.members[0].name, "a");
    // The one member spans the whole record, which leaves no room for any state beside it.
    EXPECT_EQ(record.members[0].size, record.size);
    ASSERT_NE(record.destroy, nullptr);

    // Raw storage with placement new, because the binding's destroy is what ends the object. An
    // ordinary local would be destroyed a second time at the end of the test.
    alignas(GameMultiScope) unsigned char storage[sizeof(GameMultiScope)];
    auto* scopes = new (storage) GameMultiScope(3, "worker");
    std::vector<int> order;
    // The unwind callback is a plain function with one void pointer, so it cannot capture
    // anything. The entry carries both the list and the scope's index to it.
    struct Entry {
        std::vector<int>* order;
        int index;
    };
    for (u32 i = 0; i < 3; ++i) {
        // The entry lies in the very scope whose unwinding reads it, so that memory must stay
        // usable until the callback has run.
        auto* entry = new (scopes->Get(i)->Alloc(sizeof(Entry), alignof(Entry))) Entry{&order, int(i)};
        scopes->Get(i)->OnUnwind(
            entry, [](void* p) { static_cast<Entry*>(p)->order->push_back(static_cast<Entry*>(p)->index); }, 0);
    }
    record.destroy(scopes);
    // The scopes were filled as 0, 1, 2 and unwind as 2, 1, 0, so a later scope may depend on an
    // earlier one until it is gone.
    EXPECT_EQ(order, (std::vector<int>{2, 1, 0}));
}

TEST(HostObjectRecords, ScopeAndScratchScopeForms) {
    const bind::TypeBinding& scope = LuaRecord<Scope>::Get();
    ASSERT_EQ(scope.members.Size(), 2u);
    EXPECT_STREQ(scope.members[0].name, "name");
    EXPECT_STREQ(scope.members[1].name, "capacity");
    ASSERT_EQ(scope.methods.Size(), 1u);
    EXPECT_STREQ(scope.methods[0].name, "OnUnwind");
    EXPECT_NE(scope.methods[0].luaCall, nullptr);

    const bind::TypeBinding& local = LuaRecord<LuaScope>::Get();
    ASSERT_EQ(local.members.Size(), 1u);
    EXPECT_EQ(local.members[0].offset, 0u);
    EXPECT_EQ(local.members[0].size, local.size);
    // The member has no luaFetch, so its binding offers no way to read it; scripts reach the scope
    // through GetScope instead.
    EXPECT_EQ(local.members[0].luaFetch, nullptr);
    EXPECT_TRUE(local.destroy && local.luaBoxGc);

    const bind::TypeBinding& tavik = LuaRecord<Tavik>::Get();
    const char* const functions[] = {"IsRetailBuild", "DebugOutput", "LuaError", "AssertionFailure"};
    // The size is compared first, so the loop below stays within the bound list. The order of the
    // functions is checked along with their names.
    ASSERT_EQ(tavik.functions.Size(), std::size(functions));
    for (u32 i = 0; i < std::size(functions); ++i) {
        EXPECT_STREQ(tavik.functions[i].name, functions[i]);
        EXPECT_TRUE(tavik.functions[i].callWrapper && tavik.functions[i].luaCall) << functions[i];
    }
}

}  // namespace
}  // namespace tavik::test
