// The tuning records as scripts fill them: SetMembers over a record native
// code holds, the fixed arrays, temporaries made from tables, and the texts
// of every refusal. Each script runs under pcall, and the stack is checked
// after every test.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "vehicle/vehicle_config_lua.h"
#include "lua/lua_support.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

// Scripts run against two native records, exposed to Lua by pointer as cfg and desc, and the tests
// then read the C++ members to see what was written. The constructor registers the types, exposes
// the records, defines a script helper that builds complete axle tables and finally notes the
// stack height. TearDown compares against that height, so each helper and script run has to leave
// the stack as it found it. Objects that scripts create are fetched back as typed pointers and
// kept alive from the Lua side.
class PhysicsScriptTypes : public LuaFixture {
protected:
    PhysicsScriptTypes() {
        RegisterPhysicsLuaTypes(L);
        Expose("cfg", &config);
        Expose("desc", &desc);
        // The member names, for scripts that build complete records.
        PushNames(bind::TypeOf<AxleConfig>(), "axleKeys");
        // Gives every listed key the same value: full(axleKeys, 2) is an axle table with each
        // member set to 2. Nested records need all their members, which is why the names are taken
        // from the binding and not written out.
        Run("function full(keys, v) local t = {} for _, k in ipairs(keys) do t[k] = v end return t end");
        // Taken last, so that whatever the setup leaves on the stack is not counted against a
        // test.
        m_top = lua_gettop(L);
    }
    void TearDown() override { EXPECT_EQ(lua_gettop(L), m_top); }

    template <class T>
    void Expose(const char* name, T* object) {
        // Lua gets the address of the object, so it must stay alive for as long as scripts use the
        // global.
        LuaPushPointer(L, object);
        lua_setglobal(L, name);
    }
    void PushNames(const bind::TypeBinding& type, const char* global) {
        lua_newtable(L);
        // Lua lists start at 1, and ipairs in the script helper would stop at once on a list
        // without that entry.
        int i = 1;
        for (const bind::DataBinding& m : type.members) {
            lua_pushstring(L, m.name);
            lua_rawseti(L, -2, i++);
        }
        lua_setglobal(L, global);
    }
    // The record inside the userdata a script expression gives.
    template <class T>
    T* Object(const char* expression) {
        // Kept alive by a global list: the object must outlive the test's reads.
        const std::string source =
            std::string("keep = keep or {}; p = ") + expression + "; keep[#keep + 1] = p";
        Run(source.c_str());
        lua_getglobal(L, "p");
        // Gives null when the expression yields no userdata, so callers assert on the pointer
        // before they read through it. The hash and name of T are passed along to identify the
        // expected type.
        T* object = lua_type(L, -1) == LUA_TUSERDATA
                        ? static_cast<T*>(internal::LuaUserdataObject(L, -1, TypeName<T>::Hash(), TypeName<T>::Get(),
                                                                      nullptr))
                        : nullptr;
        // Popping does not end the object's life, because the keep list still refers to it.
        lua_pop(L, 1);
        return object;
    }
    // The message of a failing script ("" when it ran).
    std::string Fails(const char* source) { return Error(source); }

    VehicleConfig config;
    PhysicsMaterialDesc desc;
    int m_top = 0;
};

using F4 = std::array<float, 4>;
using F3 = std::array<float, 3>;
F4 Of(const TVec4<float>& v) { return {v.x, v.y, v.z, v.w}; }
F3 Of(const TVec3<float>& v) { return {v.x, v.y, v.z}; }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(PhysicsScriptTypes, EveryTypeGetsItsGlobalsAndEnumerations) {
    // Results are compared as text, so an enumeration value of 5 is written "5" and an absent
    // member "nil".
    const struct {
        const char* expression;
        const char* value;
    } cases[] = {
        {"Tyre.MagLev", "5"},
        {"Suspension.DoubleWishbone", "2"},
        {"AxleName.Rear1", "2"},
        {"Drivetrain.Gear4WDR2", "6"},
        {"VehicleCollision.SmoothBox", "1"},
        {"PhysicsMaterialDesc.RumbleStrip", "10"},
        {"type(Tyre.RawPointer)", "function"},
        {"type(AxleConfig.RawPointer)", "function"},
        {"type(VehicleControl_Push)", "table"},
        {"type(GcNew.VehicleConfig)", "function"},
        {"type(GcClone.AxleConfig)", "function"},
        {"type(Scope.TorqueSample)", "function"},
        {"type(ScopeClone.PhysicsMaterialDesc)", "function"},
        {"type(SetMembers.VehicleCollision)", "function"},
        // Records offer no member reads.
        {"GcNew.TorqueSample().rpm", "nil"},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval(c.expression), c.value) << c.expression;
}

TEST_F(PhysicsScriptTypes, SetMembersWritesOnlyWhatTheTableHolds) {
    // Values other than the defaults, so that a SetMembers call that reset the record would be
    // noticed.
    config.numGears = 7;
    config.axles[1].tyreWidth = 0.3f;
    VehicleConfig before = config;
    ASSERT_EQ(Fails("SetMembers.VehicleConfig(cfg, {})"), "");
    // Comparing the bytes catches a change to any member, including those the test does not name.
    EXPECT_EQ(memcmp(&config, &before, sizeof config), 0);

    ASSERT_EQ(Fails("SetMembers.VehicleConfig(cfg, {bodyMass = 1200})"), "");
    EXPECT_EQ(config.bodyMass, 1200.0f);
    // The saved copy gets the same single edit; after that the two records must match again.
    before.bodyMass = 1200.0f;
    EXPECT_EQ(memcmp(&config, &before, sizeof config), 0);
}

TEST_F(PhysicsScriptTypes, MembersConvertByTheirKind) {
    // One script covers the conversions: 2.9 is cut to 2, -1 wraps to the largest 32-bit value,
    // the fifth entry of bodySize is dropped, and components without an entry read 0 here.
    ASSERT_EQ(Fails("SetMembers.VehicleConfig(cfg, {numAxles = 2.9, numGears = -1, drivetrain = Drivetrain.GearRWD,"
                    " abs = true, bodySize = {1, 2, 3, 4, 5}, bodyBalance = {7},"
                    " collision = {type = 9, size = {1, 2}, offset = {}, rotation = {0, 0, 1}, smoothing = 0.5}})"),
              "");
    EXPECT_EQ(config.numAxles, 2u);
    EXPECT_EQ(config.numGears, 0xFFFFFFFFu);
    EXPECT_EQ(config.drivetrain, Drivetrain::GearRWD);
    EXPECT_TRUE(config.abs);
    EXPECT_EQ(Of(config.bodySize), (F4{1, 2, 3, 4}));
    EXPECT_EQ(Of(config.bodyBalance), (F4{7, 0, 0, 0}));
    // No range check on enumerations.
    EXPECT_EQ(s32(config.collision.type), 9);
    EXPECT_EQ(Of(config.collision.size), (F3{1, 2, 0}));
    EXPECT_EQ(Of(config.collision.rotation), (F3{0, 0, 1}));
    EXPECT_EQ(config.collision.smoothing, 0.5f);

    // A record value is copied whole.
    ASSERT_EQ(Fails("c = GcNew.VehicleCollision(); SetMembers.VehicleCollision(c, {smoothing = 2, size = {4, 5, 6}});"
                    "SetMembers.VehicleConfig(cfg, {collision = c})"),
              "");
    EXPECT_EQ(config.collision.smoothing, 2.0f);
    EXPECT_EQ(Of(config.collision.size), (F3{4, 5, 6}));
    // The first script had set rotation to (0, 0, 1). It is zero now because the whole record was
    // copied, including members the script never set on c.
    EXPECT_EQ(Of(config.collision.rotation), (F3{}));
}

// Axles by list position or by AxleName: both fill slots 0 and 1.
TEST_F(PhysicsScriptTypes, AxlesFromOneOrZeroBasedLists) {
    for (const char* list : {"{full(axleKeys, 1), full(axleKeys, 2)}",
                             "{[AxleName.Front] = full(axleKeys, 1), [AxleName.Rear] = full(axleKeys, 2)}"}) {
        SCOPED_TRACE(list);
        // Started afresh for each list, or the second could pass on values left by the first.
        config = VehicleConfig();
        // A marker in the slot after the two that are filled: neither way of counting may reach
        // it.
        config.axles[2].tyreMass = 33.0f;
        const std::string source = std::string("SetMembers.VehicleConfig(cfg, {axles = ") + list + "})";
        ASSERT_EQ(Fails(source.c_str()), "");
        EXPECT_EQ(config.axles[0].tyreMass, 1.0f);
        // The helper wrote 1 into every member, and as a tyre type 1 means Racing.
        EXPECT_EQ(config.axles[0].tyreType, Tyre::Racing);
        EXPECT_EQ(config.axles[1].espMaxForce, 2.0f);
        EXPECT_EQ(config.axles[2].tyreMass, 33.0f);
        // The count is not taken from the length of the list; a script has to set numAxles itself.
        EXPECT_EQ(config.numAxles, 0u);
    }
    // A fifth entry has no slot.
    ASSERT_EQ(Fails("local l = {} for i = 1, 5 do l[i] = full(axleKeys, i) end SetMembers.VehicleConfig(cfg, {axles = l})"),
              "");
    // Slot 3 holds the fourth entry, so with a list counted from 1 entry i lands in slot i - 1.
    EXPECT_EQ(config.axles[3].tyreMass, 4.0f);
    // Element records may be values too.
    ASSERT_EQ(Fails("a = GcNew.AxleConfig(); SetMembers.AxleConfig(a, {camber = 3}); "
                    "SetMembers.VehicleConfig(cfg, {axles = {[0] = a}})"),
              "");
    EXPECT_EQ(config.axles[0].camber, 3.0f);
    // The five-entry list had left 1 here. The fresh record replaces the slot as a whole, so
    // members it never set go back to 0.
    EXPECT_EQ(config.axles[0].tyreMass, 0.0f);
}

TEST_F(PhysicsScriptTypes, ListsLongerThanTheArrayAreCutAndCountsKept) {
    config.numGears = 6;
    config.numTorqueSamples = 3;
    // Only a w other than 0 can show that a three-component entry leaves it alone.
    config.wheelTopPositions[1] = {0, 0, 0, 9};
    ASSERT_EQ(Fails("local r, s = {}, {} for i = 1, 30 do r[i] = i; s[i] = {rpm = i, torque = -i} end "
                    "SetMembers.VehicleConfig(cfg, {gearRatios = r, torqueCurve = s, "
                    "wheelTopPositions = {{1, 2, 3}, {4, 5, 6}}})"),
              "");
    // The array has 25 slots, so index 24 holds entry 25 and entries 26 to 30 are dropped. Without
    // the cut, entry 26 would land in finalDrive, which is why that member is checked too. The
    // torque curve ends in the same way after 27 samples.
    EXPECT_EQ(config.gearRatios[24], 25.0f);
    EXPECT_EQ(config.torqueCurve[26].rpm, 27.0f);
    EXPECT_EQ(config.torqueCurve[26].torque, -27.0f);
    EXPECT_EQ(config.finalDrive, 0.0f);  // just past gearRatios
    EXPECT_EQ(config.maxTurboPressure, 0.0f);  // just past torqueCurve
    // Thirty entries were given, yet both counts keep the values set beforehand.
    EXPECT_EQ(config.numGears, 6u);
    EXPECT_EQ(config.numTorqueSamples, 3u);
    // Three components: w stays.
    EXPECT_EQ(Of(config.wheelTopPositions[0]), (F4{1, 2, 3, 0}));
    EXPECT_EQ(Of(config.wheelTopPositions[1]), (F4{4, 5, 6, 9}));
}

TEST_F(PhysicsScriptTypes, RefusalsNameWhatWasExpected) {
    // The texts are matched exactly as written, including the space after TVec4<float>. Not a
    // number, infinity and 2^64 are refused for unsigned members, although -1 is accepted and
    // wraps.
    const struct {
        const char* source;
        const char* message;
    } cases[] = {
        {"SetMembers.VehicleConfig(cfg, {bodyMass = 'heavy'})", "Expected float, received string (heavy)"},
        {"SetMembers.VehicleConfig(cfg, {abs = 1})", "Expected bool, received number (1)"},
        {"SetMembers.VehicleConfig(cfg, {axles = {{tyreType = 'Sport'}}})",
         "Expected enum tavik::Tyre::Type, received string (Sport)"},
        {"SetMembers.VehicleConfig(cfg, {numGears = 0/0})", "Expected unsigned int, received number (nan)"},
        {"SetMembers.VehicleConfig(cfg, {numAxles = math.huge})", "Expected unsigned int, received number (inf)"},
        {"SetMembers.VehicleConfig(cfg, {numAxles = 2^64})", "Expected unsigned int, received number"},
        {"SetMembers.VehicleConfig(cfg, {drivetrain = -math.huge})",
         "Expected enum tavik::Drivetrain::Type, received number (-inf)"},
        {"SetMembers.VehicleConfig(cfg, {gearRatios = 5})", "Expected table"},
        {"SetMembers.VehicleConfig(cfg, {gearRatios = {1, 'x'}})", "Expected float, received string (x)"},
        {"SetMembers.VehicleConfig(cfg, {axles = {5}})", "Expected struct tavik::AxleConfig, received number (5)"},
        {"SetMembers.VehicleConfig(cfg, {collision = true})",
         "Expected struct tavik::VehicleCollision, received boolean"},
        {"SetMembers.VehicleConfig(cfg, {bodySize = {1, {}}})", "Expected float, received table"},
        {"SetMembers.VehicleConfig(cfg, {bodySize = 3})", "Expected struct tavik::TVec4<float> , received number (3)"},
        {"SetMembers.VehicleConfig(cfg, {bodySize = io.stdout})", "Unknown userdata type"},
        {"SetMembers.VehicleConfig(cfg, {torqueCurve = {GcNew.AxleConfig()}})",
         "Expected struct tavik::TorqueSample, received struct tavik::AxleConfig"},
        {"SetMembers.PhysicsMaterialDesc(desc, {name = 5})", "Expected string"},
        {"SetMembers.VehicleConfig(cfg)", "Expected 2 args, received 1"},
        {"SetMembers.VehicleConfig(nil, {})", "NULL reference"},
        {"SetMembers.VehicleConfig(cfg, 5)", "This type does not support conversion from a table"},
        {"SetMembers.VehicleConfig(GcNew.TorqueSample(), {})",
         "Expected struct tavik::VehicleConfig, received struct tavik::TorqueSample"},
        {"GcNew.VehicleConfig(1)", "Expected 0 args, received 1"},
        {"GcClone.TorqueSample(nil)", "Argument 1 is a NULL reference (struct tavik::TorqueSample const &)"},
    };
    for (const auto& c : cases) {
        ExpectAssertions expect;  // argument counts are reported as well
        const std::string message = Fails(c.source);
        // Searching for a part of the message lets a case leave out what it does not pin, such as
        // how 2^64 is printed.
        EXPECT_TRUE(Contains(message, c.message)) << c.source << "\n  gave: " << message;
    }
    // What was converted before the error keeps its new value; the bad member
    // keeps its old one.
    config = VehicleConfig();
    config.numGears = 4;
    // This relies on bodyMass being converted before numGears. There is no rollback: the mass
    // stays at 5 although the call as a whole fails.
    EXPECT_NE(Fails("SetMembers.VehicleConfig(cfg, {bodyMass = 5, numGears = 0/0})"), "");
    EXPECT_EQ(config.bodyMass, 5.0f);
    EXPECT_EQ(config.numGears, 4u);
}

TEST_F(PhysicsScriptTypes, MissingMembersOfNestedRecordsAreReportedAndKept) {
    config.collision.smoothing = 0.25f;
    {
        ExpectAssertions expect;
        ASSERT_EQ(Fails("SetMembers.VehicleConfig(cfg, {collision = {type = 1, size = {1}, offset = {}, rotation = {}}})"),
                  "");
        // Only smoothing is left out of the nested table, hence one report. It is no error: the
        // script runs to its end and the member keeps 0.25.
        EXPECT_EQ(expect.Count(), 1);
    }
    EXPECT_EQ(config.collision.type, VehicleCollision::SmoothBox);
    EXPECT_EQ(config.collision.smoothing, 0.25f);

    // A text member is read even when absent: it becomes null.
    desc.name = "kept?";
    // A number to set against the text: both are absent from the next table, but bumpMax keeps its
    // 2 while name is cleared.
    desc.bumpMax = 2.0f;
    ASSERT_EQ(Fails("SetMembers.PhysicsMaterialDesc(desc, {effect = PhysicsMaterialDesc.Ice})"), "");
    EXPECT_EQ(desc.name, nullptr);
    EXPECT_EQ(desc.effect, PhysicsMaterialDesc::Ice);
    EXPECT_EQ(desc.bumpMax, 2.0f);
    // The text is held in a global, so Lua cannot collect the string before desc.name is read.
    ASSERT_EQ(Fails("name = 'Tarmac'; SetMembers.PhysicsMaterialDesc(desc, {name = name})"), "");
    EXPECT_STREQ(desc.name, "Tarmac");
}

// Tables given where a record value is made become temporaries that need
// every member; what a table leaves out stays at the default.
TEST_F(PhysicsScriptTypes, ClonesOfTablesRequireEveryMember) {
    // A complete table gives nothing to report, so this clone is made before assertions are
    // counted.
    TorqueSample* full = Object<TorqueSample>("GcClone.TorqueSample({rpm = 1000, torque = 300})");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->rpm, 1000.0f);
    EXPECT_EQ(full->torque, 300.0f);
    // Counting starts only here, so the single report belongs to the table that lacks torque. The
    // clone is still made, with torque at 0.
    ExpectAssertions expect;
    TorqueSample* partial = Object<TorqueSample>("GcClone.TorqueSample({rpm = 1000})");
    EXPECT_EQ(expect.Count(), 1);
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(partial->torque, 0.0f);

    // Records made through Scope and ScopeClone are given this scope to live in, so it has to stay
    // open until the last read below.
    HeapScope scope{1 << 16};
    Expose("scope", &scope.Get());
    VehicleControl* control = Object<VehicleControl>("ScopeClone.VehicleControl(scope, {autoClutch = true, accel = 1,"
                                                     " clutch = 0, brake = 0.5, handBrake = 0})");
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->autoClutch);
    EXPECT_EQ(control->brake, 0.5f);
    // Made without a table, so no members are demanded and the defaults stand.
    AxleConfig* axle = Object<AxleConfig>("Scope.AxleConfig(scope)");
    ASSERT_NE(axle, nullptr);
    EXPECT_EQ(axle->tyreMass, 0.0f);
}

}  // namespace
}  // namespace tavik::test
