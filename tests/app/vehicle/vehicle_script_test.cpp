// The vehicle code's calls into the vehicle scripts: defaults for missing
// functions, the error callback's retry and give-up answers, the readers of
// each result shape, and the stack left as found on every path.
#include "vehicle/vehicle_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lua/lua_support.h"
#include "support/harness.h"
#include "tavik/core/log.h"

namespace tavik::test {
namespace {

// Replaces the script functions with small Lua chunks, calls the C++ wrappers around them and
// checks both the result and the way a failure was reported. A function that cannot be called
// raises an assertion and yields the default without asking the error callback. An error raised by
// the script or by converting its result goes to the callback, whose answer decides between
// another run and the default. After each test the Lua stack must be as high as it was after the
// fixture's set-up.
class VehicleScript : public LuaFixture {
protected:
    VehicleScript() {
        RegisterPhysicsLuaTypes(L);
        // Taken after the registration, so whatever that leaves on the stack is not counted
        // against a test.
        m_top = lua_gettop(L);
    }
    void TearDown() override { EXPECT_EQ(lua_gettop(L), m_top); }

    // Copies into standard strings, which the expectations can compare with a literal list.
    static std::vector<std::string> Names(const CarConfigNames& list) {
        std::vector<std::string> out;
        for (const rde::string& s : list) out.emplace_back(s.c_str());
        return out;
    }
    int m_top = 0;
};

TEST_F(VehicleScript, MissingFunctionsGiveTheDefaultAfterOneReport) {
    // The number 5 stands for a global that exists but cannot be called; it must behave like a
    // missing one. The empty obj likewise has neither OnBump nor Dispose.
    Run("GetVehiclePhysics = 5; obj = {}");
    LuaTableReference object;
    lua_getglobal(L, "obj");
    object.Acquire(L, {L, -1, 0});
    // The reference keeps the table by itself, so the stack slot can go at once; leaving it would
    // fail the height check in TearDown.
    lua_pop(L, 1);
    {
        ExpectAssertions expect;
        EXPECT_TRUE(ScriptGetCarConfigs(*state, "all").empty());
        EXPECT_TRUE(ScriptGetCarConfigs(*state).empty());
        EXPECT_TRUE(ScriptGetTeamCarConfigs(*state, "red").empty());
        // One report for each of the three calls, so a failed call is not tried again.
        EXPECT_EQ(expect.Count(), 3);
    }
    {
        ExpectAssertions expect;
        const VehiclePhysicsPreset preset = ScriptGetVehiclePhysics(*state, "fast", "");
        EXPECT_EQ(expect.Count(), 1);
        EXPECT_TRUE(preset.name.empty());
        EXPECT_FALSE(preset.animated);
        const VehicleConfig zero{};
        // The default of a failed call is a record of zero bytes, not the built-in car of
        // DefaultVehicleConfig.
        EXPECT_EQ(memcmp(&preset.config, &zero, sizeof zero), 0);
    }
    {
        ExpectAssertions expect;
        EXPECT_EQ(ScriptGetVehiclePhysicsAtSpeed(*state, "fast", 10.0f).bodyMass, 0.0f);
        EXPECT_EQ(ScriptGetSpoilerRotation<TorqueSample>(*state).rpm, 0.0f);
        ScriptVehicleOnBump(*state, object);
        ScriptVehicleDispose(*state, object);
        // The two getters and the two method calls report once each.
        EXPECT_EQ(expect.Count(), 4);
        EXPECT_TRUE(expect.Saw("false"));
    }
    {
        // No script object: nothing is called, nothing reported.
        ExpectAssertions expect;
        ScriptVehicleOnBump(*state, LuaTableReference());
        EXPECT_EQ(expect.Count(), 0);
    }
    EXPECT_EQ(errors.Calls(), 0);
    object.Release(L);
}

// A script error goes to the callback: 0 runs the whole call again, 1 ends
// it with the default.
TEST_F(VehicleScript, CallbackRetriesOnZeroAndGivesUpOnOne) {
    Run("calls = 0; function GetCarConfigs(set) calls = calls + 1; error('broken ' .. set) end");
    // The first error is answered with 0 and the call runs again; the second is answered with 1
    // and the call ends. Hence two runs, two callback calls and two log lines.
    errors.answers = {0, 1};
    LogCapture log;
    EXPECT_TRUE(ScriptGetCarConfigs(*state, "all").empty());
    EXPECT_EQ(Eval("calls"), "2");
    ASSERT_EQ(errors.Calls(), 2);
    EXPECT_NE(errors.messages[0].find("broken all"), std::string::npos);
    EXPECT_EQ(log.Count("ERROR : Lua : Lua: "), 2);

    // A retried call that then succeeds gives its result.
    Run("calls = 0; function GetCarConfigs(set) calls = calls + 1; if calls == 1 then error('once') end; "
        "return {set} end");
    errors = {};
    errors.answers = {0};
    EXPECT_EQ(Names(ScriptGetCarConfigs(*state, "road")), (std::vector<std::string>{"road"}));
    EXPECT_EQ(errors.Calls(), 1);
}

TEST_F(VehicleScript, NameListsStartAtKeyZeroWhenItHoldsAValue) {
    // The last case has a hole: its nil becomes an empty name, so 'three' keeps its place as the
    // third entry.
    const struct {
        const char* list;
        std::vector<std::string> names;
    } cases[] = {
        {"{[0] = 'zero', 'one', 'two'}", {"zero", "one", "two"}},
        {"{'one', 'two'}", {"one", "two"}},
        {"{}", {}},
        {"{'one', nil, 'three'}", {"one", "", "three"}},
    };
    for (const auto& c : cases) {
        const std::string source = std::string("function GetCarConfigs() return ") + c.list + " end";
        Run(source.c_str());
        EXPECT_EQ(Names(ScriptGetCarConfigs(*state)), c.names) << c.list;
    }
    EXPECT_EQ(errors.Calls(), 0);

    // A list the game made is copied.
    CarConfigNames made;
    made.push_back("kept");
    // Lua gets only the address of this local list, so the call below has to happen while the list
    // lives.
    LuaPushPointer(L, &made);
    lua_setglobal(L, "made");
    Run("function GetTeamCarConfigs(team) return made end");
    EXPECT_EQ(Names(ScriptGetTeamCarConfigs(*state, "blue")), (std::vector<std::string>{"kept"}));
}

// Conversion errors take the call's error path: the callback, then the
// default (answer 1) or the whole call again (answer 0).
TEST_F(VehicleScript, WrongResultsGoToTheCallback) {
    // A single bad element costs the whole list: {'a', 5, 'c'} gives no names at all, not 'a'
    // alone. The number is refused even though Lua itself would turn it into a string.
    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"function GetCarConfigs() return {'a', 5, 'c'} end", "Expected string"},
        {"function GetCarConfigs() return 5 end", "Expected class rde::vector"},
        {"function GetCarConfigs() return io.stdout end", "Unknown userdata type"},
    };
    for (const auto& c : cases) {
        Run(c.script);
        // Clears the earlier case's messages, so that index 0 is this case's; with no answers set,
        // the callback gives up after one error.
        errors = {};
        EXPECT_TRUE(ScriptGetCarConfigs(*state).empty()) << c.script;
        ASSERT_EQ(errors.Calls(), 1) << c.script;
        EXPECT_NE(errors.messages[0].find(c.message), std::string::npos) << errors.messages[0];
    }
    Run("calls = 0; function GetCarConfigs() calls = calls + 1; if calls == 1 then return {1} end; return {'b'} end");
    errors = {};
    errors.answers = {0};
    // The second run returns {'b'}, which shows that a conversion error repeats the script call
    // and not just the conversion.
    EXPECT_EQ(Names(ScriptGetCarConfigs(*state)), (std::vector<std::string>{"b"}));
    EXPECT_EQ(errors.Calls(), 1);
}

TEST_F(VehicleScript, PhysicsResultsAreNameRecordAndFlag) {
    // The wrapper passes both arguments on and takes three results in this order. "fast" and
    // "tube" come back joined as "fast/tube", and members not set here are not checked.
    Run("function GetVehiclePhysics(preset, mod) local c = GcNew.VehicleConfig(); "
        "SetMembers.VehicleConfig(c, {bodyMass = 900, numGears = 5}); return preset .. '/' .. mod, c, true end");
    VehiclePhysicsPreset preset = ScriptGetVehiclePhysics(*state, "fast", "tube");
    EXPECT_STREQ(preset.name.c_str(), "fast/tube");
    EXPECT_EQ(preset.config.bodyMass, 900.0f);
    EXPECT_EQ(preset.config.numGears, 5u);
    EXPECT_TRUE(preset.animated);

    // A nil name is an empty one.
    Run("function GetVehiclePhysicsFromCode(name, code) return nil, GcNew.VehicleConfig(), false end");
    preset = ScriptGetVehiclePhysicsFromCode(*state, "custom_1", "abc");
    EXPECT_TRUE(preset.name.empty());
    EXPECT_EQ(errors.Calls(), 0);

    // Two values: the flag is nil, a type error; the whole result is the default.
    Run("function GetVehiclePhysics(preset, mod) local c = GcNew.VehicleConfig(); "
        "SetMembers.VehicleConfig(c, {bodyMass = 900}); return 'fast', c end");
    preset = ScriptGetVehiclePhysics(*state, "fast", "");
    // No earlier call in this test raised an error, so the count of 1 belongs to this one.
    ASSERT_EQ(errors.Calls(), 1);
    EXPECT_NE(errors.messages[0].find("Expected bool, received nil"), std::string::npos) << errors.messages[0];
    EXPECT_TRUE(preset.name.empty());
    // The record itself was valid with 900, but it is dropped together with the missing flag: a
    // result is taken whole or not at all.
    EXPECT_EQ(preset.config.bodyMass, 0.0f);

    // The record as a table needs every member; one left out is reported
    // and keeps its default.
    Run("function GetVehiclePhysicsAtSpeed(name, speed) return {bodyMass = speed} end");
    errors = {};
    ExpectAssertions expect;
    EXPECT_EQ(ScriptGetVehiclePhysicsAtSpeed(*state, "fast", 42.0f).bodyMass, 42.0f);
    // Only bodyMass is given, so every other member of the record is reported once. These are
    // assertions, not Lua errors, and the value that was given still arrives.
    EXPECT_EQ(expect.Count(), int(bind::TypeOf<VehicleConfig>().members.Size()) - 1);
    EXPECT_EQ(errors.Calls(), 0);
}

TEST_F(VehicleScript, TableFieldAndMethodForms) {
    // The methods use the colon form, so they work only if the wrapper passes the object itself as
    // self.
    Run("function TryGetGlobal(name) return _G[name] end "
        "RenderPipe = {GetDisintegrate = function() return GcClone.TorqueSample({rpm = 3, torque = 4}) end} "
        "obj = {bumps = 0, disposed = false} "
        "function obj:OnBump() self.bumps = self.bumps + 1 end "
        "function obj:Dispose() self.disposed = true end");
    const TorqueSample sample = ScriptGetDisintegrate<TorqueSample>(*state);
    EXPECT_EQ(sample.rpm, 3.0f);
    EXPECT_EQ(sample.torque, 4.0f);

    LuaTableReference object;
    lua_getglobal(L, "obj");
    object.Acquire(L, {L, -1, 0});
    lua_pop(L, 1);
    ScriptVehicleOnBump(*state, object);
    ScriptVehicleOnBump(*state, object);
    ScriptVehicleDispose(*state, object);
    // The global obj and the reference name the same table, so the two bumps made through the
    // reference show up here.
    EXPECT_EQ(Eval("obj.bumps"), "2");
    EXPECT_EQ(Eval("obj.disposed"), "true");
    object.Release(L);

    // Without the table: one failed call, the default.
    Run("RenderPipe = nil");
    ExpectAssertions expect;
    EXPECT_EQ(ScriptGetDisintegrate<TorqueSample>(*state).rpm, 0.0f);
    // The missing table is reported once and does not set off a second report for the missing
    // field.
    EXPECT_EQ(expect.Count(), 1);
    EXPECT_EQ(errors.Calls(), 0);
}

}  // namespace
}  // namespace tavik::test
