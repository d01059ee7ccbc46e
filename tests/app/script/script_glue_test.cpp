// The per-type glue of the game's script types: metatables, box finalisers
// and "SetMembers", walked over the records the game registers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "app/script/script_catalogue.h"
#include "render/pipeline_params.h"
#include "tavik/core/heap.h"
#include "tavik/core/math/vec2.h"
#include "tavik/input/control_icon_tracker.h"
#include "tavik/lua/lua_glue.h"
#include "vehicle/car_config_lua.h"
#include "vehicle/lua_vehicle.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

// Checks the glue that ties script types to Lua: which metatable fields a value carries, when a
// box's object is destroyed, and how SetMembers fills an object from a table or refuses it. The
// catalogue tests walk the registered records and compare them with the name lists of the shared
// header, so a type that changes its behaviour must change its list entry too. Single cases then
// run script lines and read the boxed objects directly through references. The last fixture leaves
// out registration, to see what it adds to metatables that exist already.
class ScriptGlue : public GameScriptFixture {
protected:
    ScriptGlue() {
        LuaPushPointer(L, &m_scope.Get());
        lua_setglobal(L, "scope");
    }

    // field of the metatable of the value on top; pops nothing.
    bool MetatableHas(const char* field) {
        LuaStackBalanceCheck_ balance(L);
        // Nothing is pushed when the value has no metatable, so this early return leaves the stack
        // as it was, just like the pop of two below.
        if (!lua_getmetatable(L, -1)) return false;
        lua_getfield(L, -1, field);
        const bool has = !lua_isnil(L, -1);
        lua_pop(L, 2);
        return has;
    }
    // Null has several meanings here: no metatable, no such field, or a field that is not a C
    // function.
    lua_CFunction MetatableFunction(const char* field) {
        LuaStackBalanceCheck_ balance(L);
        if (!lua_getmetatable(L, -1)) return nullptr;
        lua_getfield(L, -1, field);
        lua_CFunction f = lua_tocfunction(L, -1);
        lua_pop(L, 2);
        return f;
    }
    // getmetatable as scripts see it, of the value on top (popped).
    std::string LuaGetMetatable() {
        // Lua's getmetatable returns the __metatable field in place of the table when there is
        // one. The C call used by the helpers above ignores that field and reaches the real
        // metatable.
        lua_setglobal(L, "probe");
        return Eval("getmetatable(probe)");
    }
    // The object of the box in the global name.
    template <class T>
    T& GlobalBoxObject(const char* name) {
        // The reference outlives the pop because the global still holds the box, and Lua does not
        // move userdata. It is good only until the global is cleared or reassigned and the box
        // collected.
        lua_getglobal(L, name);
        T& object = BoxObject<T>(-1);
        lua_pop(L, 1);
        return object;
    }

    HeapScope m_scope;
};

TEST_F(ScriptGlue, MetatablesArePrivateAndOnlyTheFinaliserTypesCollectAnything) {
    const std::vector<const bind::TypeBinding*> records = ScriptCatalogueRecords();
    // Stops the test if a type was added or dropped without the catalogue size following, since
    // the walk alone would not notice.
    ASSERT_EQ(records.size(), kScriptCatalogueSize);
    for (const bind::TypeBinding* t : records) {
        SCOPED_TRACE(t->name);
        const bool finalised = InNameList(t->name, kScriptFinaliserTypes);
        // Works in both directions: a listed type must have a finaliser and an unlisted one must
        // have none.
        EXPECT_EQ(t->luaBoxGc != nullptr, finalised);
        const bind::ConstructorBinding* byDefault = ConstructorNamed(*t, "[default]");
        ASSERT_NE(byDefault, nullptr);
        if (PushUserdataResult(byDefault->luaGcNew)) {
            // For types without a finaliser both sides are null, so this also proves that their
            // metatable has no __gc.
            EXPECT_EQ(MetatableFunction("__gc"), t->luaBoxGc);
            EXPECT_TRUE(MetatableHas("__index"));
            // Has to come last, as it pops the value that the two checks before it look at.
            EXPECT_EQ(LuaGetMetatable(), "Private");
        }
        if (PushUserdataResult(byDefault->luaScopeNew, "scope")) {
            // Holds for the finaliser types as well: a value built in a scope must not be
            // destroyed by the collector.
            EXPECT_FALSE(MetatableHas("__gc"));
            EXPECT_TRUE(MetatableHas("__index"));
            EXPECT_EQ(LuaGetMetatable(), "Private");
        }
    }
}

TEST_F(ScriptGlue, SetMembersRefusesTheTablelessTypesAndFillsTheOthers) {
    // Any 16-aligned storage the refusing forms never touch, and the copying
    // forms get from their own boxes.
    alignas(16) static u8 storage[4096];
    for (const bind::TypeBinding* t : ScriptCatalogueRecords()) {
        SCOPED_TRACE(t->name);
        const std::string call = std::string("SetMembers.") + t->name;
        lua_pushlightuserdata(L, storage);
        lua_setglobal(L, "raw");
        if (InNameList(t->name, kScriptRefusingTypes)) {
            // The light userdata passes as argument 1 unchecked, so the refusal comes from the
            // table. The next two calls fail earlier, at the first argument: nil is a null
            // reference, and a table is no object of the type.
            EXPECT_NE(Error((call + "(raw, {})").c_str()).find("This type does not support conversion from a table"),
                      std::string::npos);
            EXPECT_NE(Error((call + "(nil, {})").c_str()).find("NULL reference"), std::string::npos);
            EXPECT_NE(Error((call + "({}, {})").c_str()).find("Expected "), std::string::npos);
            continue;
        }
        const bind::ConstructorBinding* byDefault = ConstructorNamed(*t, "[default]");
        ASSERT_TRUE(byDefault && PushUserdataResult(byDefault->luaGcNew));
        lua_setglobal(L, "box");
        // An empty table is valid input here, since SetMembers does not ask for every member. The
        // 5 in the next call gets the same message as a refusing type.
        EXPECT_EQ(Error((call + "(box, {})").c_str()), "");
        EXPECT_NE(Error((call + "(box, 5)").c_str()).find("This type does not support conversion from a table"),
                  std::string::npos);
        ExpectAssertions expect;
        // A table as the target would first have to become a temporary object, which needs a
        // scratch scope, and SetMembers has none to offer. This is reported as an assertion
        // besides the Lua error.
        EXPECT_NE(Error((call + "({}, {})").c_str()).find("if a scratch scope is provided"), std::string::npos);
        EXPECT_TRUE(expect.Saw("scratch"));
    }
}

TEST_F(ScriptGlue, SetMembersCases) {
    Run("curve = GcNew.LinearCurveParams() v4 = GcNew.Vec4(9, 9, 9, 9) v2 = GcNew.Vec2(9, 9)"
        "icon = GcNew.ControlIcon()");
    LuaPushPointer(L, reinterpret_cast<LuaVehicle*>(&m_scope));  // refused before it is read
    lua_setglobal(L, "vehicle");
    // These references look straight into the boxes, so each row's check sees what the script has
    // just written.
    const LinearCurveParams& curve = GlobalBoxObject<LinearCurveParams>("curve");
    const TVec4<float>& v4 = GlobalBoxObject<TVec4<float>>("v4");
    const TVec2<float>& v2 = GlobalBoxObject<TVec2<float>>("v2");
    const ControlIcon& icon = GlobalBoxObject<ControlIcon>("icon");
    // The ControlIcon row expects success with no byte changed, so the state before the call is
    // kept for comparison.
    const ControlIcon iconBefore = icon;
    // The rows share their objects and depend on their order. v4 starts as four nines, {1, 2}
    // makes it 1, 2, 9, 9, and {5, 'x'} then writes x before failing at y, which leaves 5, 2. In
    // the same way, curve.white goes from 50 to 2 to 3.
    const struct {
        const char* source;
        const char* error;  // "" for success
        // nullptr in rows that check only the message.
        std::function<bool()> after;
    } cases[] = {
        {"SetMembers.LinearCurveParams(curve, {})", "", [&] { return curve.white == 50 && curve.exposureBias == 1; }},
        {"SetMembers.LinearCurveParams(curve, {white = 2})", "",
         [&] { return curve.white == 2 && curve.exposureBias == 1; }},
        {"SetMembers.LinearCurveParams(curve)", "Expected 2 args, received 1", nullptr},
        {"SetMembers.LinearCurveParams(curve, {}, {})", "Expected 2 args, received 3", nullptr},
        // Each refusal names the argument it is about.
        {"SetMembers.LinearCurveParams(nil, {})", "bad argument #1 to 'LinearCurveParams' (NULL reference)", nullptr},
        {"SetMembers.LinearCurveParams(curve, 5)",
         "bad argument #2 to 'LinearCurveParams' (This type does not support conversion from a table)", nullptr},
        {"SetMembers.LinearCurveParams(curve, nil)", "bad argument #2", nullptr},
        {"SetMembers.AssetName(5, {})",
         "bad argument #1 to 'AssetName' (Expected struct tavik::AssetName, received number (5))", nullptr},
        {"SetMembers.AssetName(nil, {})", "bad argument #1 to 'AssetName' (NULL reference)", nullptr},
        {"SetMembers.AssetName(GcNew.AssetName('a'), {})",
         "bad argument #2 to 'AssetName' (This type does not support conversion from a table)", nullptr},
        {"SetMembers.LinearCurveParams(v4, {})", "Expected struct tavik::LinearCurveParams", nullptr},
        // Members before the wrong one keep what they were given.
        {"SetMembers.LinearCurveParams(curve, {white = 3, exposureBias = 'x'})", "Expected float",
         [&] { return curve.white == 3; }},
        {"SetMembers.Vec4(v4, {1, 2})", "", [&] { return v4.x == 1 && v4.y == 2 && v4.z == 9 && v4.w == 9; }},
        {"SetMembers.Vec2(v2, {1, 2, 'never read'})", "", [&] { return v2.x == 1 && v2.y == 2; }},
        {"SetMembers.Vec4(v4, {5, 'x'})", "Expected float", [&] { return v4.x == 5 && v4.y == 2; }},
        {"SetMembers.LuaVehicle(vehicle, {})", "This type does not support conversion from a table", nullptr},
        {"SetMembers.LuaVehicle(nil, {})", "NULL reference", nullptr},
        {"SetMembers.LuaVehicle({}, {})", "Expected class tavik::LuaVehicle, received table", nullptr},
        {"SetMembers.ControlIcon(icon, {kind = 3, text = 'x'})", "",
         [&] { return memcmp(&icon, &iconBefore, sizeof(icon)) == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        ExpectAssertions expect;  // the count checks report
        const std::string error = Error(c.source);
        // Success needs its own branch: searching for an empty text would match any error.
        if (*c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        } else {
            EXPECT_EQ(error, "");
        }
        if (c.after) {
            EXPECT_TRUE(c.after());
        }
    }
}

TEST_F(ScriptGlue, ArgumentCountReportNamesTheCopyTableEntry) {
    ExpectAssertions expect;
    // One argument is missing here and both in the next call. The returned errors are ignored
    // because the captured assertions are what is compared, in call order.
    Error("SetMembers.Vec4(GcNew.Vec4(1, 2, 3, 4))");
    Error("SetMembers.LuaVehicle()");
    // The names are compared as exact text, including struct or class before the type and the
    // space between closing angle brackets.
    EXPECT_EQ(expect.Functions(),
              (std::vector<std::string>{"tavik::LuaCopyTable<struct tavik::TVec4<float> >::ToMembers",
                                        "tavik::LuaCopyTable<class tavik::LuaVehicle>::ToMembers"}));
    EXPECT_EQ(expect.Expressions(), (std::vector<std::string>{"false", "false"}));
}

TEST_F(ScriptGlue, LightUserdataIsTakenAsTheObjectUnchecked) {
    LinearCurveParams curve;
    // A light userdata is a bare pointer without a box header, so there is no type to compare;
    // whoever pushes it must make sure that it points to the right type.
    lua_pushlightuserdata(L, &curve);
    lua_setglobal(L, "raw");
    Run("SetMembers.LinearCurveParams(raw, {white = 7})");
    EXPECT_EQ(curve.white, 7.0f);
    EXPECT_EQ(curve.exposureBias, 1.0f);
}

// A box finalised twice (the collector after an explicit call) destroys its
// object once: ASan sees a second destruction of the owned texts.
TEST_F(ScriptGlue, FinaliserDestroysInPlaceOnceAndReleasesWhatTheObjectOwns) {
    // Read before either object exists, so that every text and array they own must be gone for the
    // final comparison to hold.
    const s64 before = GetTotalMemoryUsage();
    Run("popup = GcNew.PopupData() SetMembers.PopupData(popup, {rml = string.rep('t', 100)})"
        "tracker = GcNew.ControlIconTracker(scope, string.rep('n', 100), {'a', 'b'})");
    lua_getglobal(L, "popup");
    const lua_CFunction gc = MetatableFunction("__gc");
    ASSERT_NE(gc, nullptr);
    // Calls the finaliser by hand on a second reference to the box, which stays reachable and will
    // be finalised again by the collector. The tracker is left to the collector alone.
    lua_pushcfunction(L, gc);
    lua_pushvalue(L, -2);
    ASSERT_EQ(lua_pcall(L, 1, 0, 0), 0);
    // Drops the stack's reference; with it in place, clearing the global would not make the popup
    // collectable.
    lua_pop(L, 1);
    Run("popup = nil tracker = nil");
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(GetTotalMemoryUsage(), before);
}

// Registers no types, so a test can create values first and register afterwards.
class ScriptGlueBare : public LuaFixture {};

TEST_F(ScriptGlueBare, MetatableMadeBeforeRegistrationGainsMethodsAndFinaliser) {
    const bind::TypeBinding& record = LuaTypeOf<CarConfig>();
    const bind::ConstructorBinding* byDefault = ConstructorNamed(record, "[default]");
    ASSERT_NE(byDefault, nullptr);
    // The entry is called directly because no GcNew table has been registered to reach it through.
    lua_pushcfunction(L, byDefault->luaGcNew);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    CarConfig config;
    // From here the box is at -2 and the plain pointer at -1, the two indices used in all the
    // checks below.
    LuaPushPointer(L, &config);
    const auto has = [this](int index, const char* field) {
        lua_getmetatable(L, index);
        lua_getfield(L, -1, field);
        const bool found = !lua_isnil(L, -1);
        lua_pop(L, 2);
        return found;
    };
    // Both values already have metatables, but these hold neither methods nor a finaliser yet.
    EXPECT_FALSE(has(-2, "__index"));
    EXPECT_FALSE(has(-2, "__gc"));
    EXPECT_FALSE(has(-1, "__index"));
    // Must extend the existing metatables instead of making new ones, or values created earlier
    // would stay without methods and the box without its finaliser.
    RegisterType(L, record);
    EXPECT_TRUE(has(-2, "__index"));
    EXPECT_TRUE(has(-2, "__gc"));
    EXPECT_TRUE(has(-1, "__index"));
    // The pointer's metatable is separate from the box's and gets no finaliser: config is a local
    // C++ object, which Lua must not destroy.
    EXPECT_FALSE(has(-1, "__gc"));
    lua_pop(L, 2);
}

}  // namespace
}  // namespace tavik::test
