// How the script glue reads a call's arguments: the cursor's steps, tables
// given where a value is taken by reference (the types that refuse them and
// the members they leave out), the strict self, number arrays pushed back as
// tables, and the temporaries a call's tables become.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "gameplay/boost_params.h"
#include "gameplay/sector_upgrade_system.h"
#include "gameplay/track_effect_description.h"
#include "gameplay/vehicle_hud_data.h"
#include "lua/lua_support.h"
#include "render/pipeline_params.h"
#include "script/game_lua_types.h"
#include "tavik/core/alloc/scope_reflect.h"
#include "tavik/core/heap.h"
#include "tavik/core/math/vec2.h"
#include "thread/support.h"

namespace tavik::test::script_argument_readers {
namespace {

class ScriptArgumentReaders : public LuaFixture {
protected:
    ScriptArgumentReaders() {
        RegisterGameLuaTypes(L);
        LuaPushPointer(L, &m_scope.Get());
        lua_setglobal(L, "scope");
    }
    // "x y" of the Vec2 expression gives, or the error.
    std::string Vec2Of(const char* expression) {
        const std::string source = std::string("return ") + expression;
        if (luaL_loadstring(L, source.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
            std::string message = lua_tostring(L, -1);
            lua_pop(L, 1);
            return message;
        }
        const TVec2<float>* v = FetchLuaPointer<TVec2<float>>(L, -1, lua_type(L, -1));
        std::string text = v ? std::to_string(int(v->x)) + " " + std::to_string(int(v->y)) : "null";
        lua_pop(L, 1);
        return text;
    }

public:
    template <class T>
    const T* Global(const char* name) {
        lua_getglobal(L, name);
        const T* object = FetchLuaPointer<T>(L, -1, lua_type(L, -1));
        lua_pop(L, 1);
        return object;
    }

protected:
    bool HasGlobal(const char* name) {
        lua_getglobal(L, name);
        const bool has = !lua_isnil(L, -1);
        lua_pop(L, 1);
        return has;
    }

    HeapScope m_scope;
};

TEST_F(ScriptArgumentReaders, Vec2TablesGiveAtMostTwoNumbers) {
    const struct {
        const char* expression;
        const char* result;
    } cases[] = {
        {"GcClone.Vec2({3, 4})", "3 4"},
        {"GcClone.Vec2({3})", "3 0"},
        {"GcClone.Vec2({})", "0 0"},
        {"GcClone.Vec2({1, 2, 3})", "1 2"},
        {"ScopeClone.Vec2(scope, {7, 8})", "7 8"},
    };
    for (const auto& c : cases) EXPECT_EQ(Vec2Of(c.expression), c.result) << c.expression;
    // A number's text is still not a number.
    EXPECT_NE(Vec2Of("GcClone.Vec2({'5', 6})").find("Expected float, received string (5)"), std::string::npos);
    EXPECT_NE(Vec2Of("GcClone.Vec2(nil)").find("Argument 1 is a NULL reference (struct tavik::TVec2<float> const &)"),
              std::string::npos);
}

TEST_F(ScriptArgumentReaders, TypesNoTableStandsForRefuseTablesAsWrongTypes) {
    const char* const types[] = {"AssetName",  "SectorBarrierColours", "LuaScope", "WetnessHacks",
                                 "LuaVehicle", "VehicleUserInput",     "Tavik"};
    ExpectAssertions expect;  // the copies these types refuse also report
    for (const char* type : types) {
        if (!HasGlobal(type)) continue;  // its record is still to be built
        const std::string call = std::string("GcClone.") + type + "({})";
        const std::string error = Error(call.c_str());
        EXPECT_NE(error.find("Expected "), std::string::npos) << call << ": " << error;
        EXPECT_NE(error.find(std::string("tavik::") + type + ", received table ((null))"), std::string::npos)
            << call << ": " << error;
    }
}

TEST_F(ScriptArgumentReaders, StrictSelfRefusesNil) {
    EXPECT_NE(Error("LuaVehicle.Reset(nil)").find("Expected class tavik::LuaVehicle, received nil ((null))"),
              std::string::npos);
    EXPECT_NE(Error("LuaVehicle.Reset(5)").find("Expected class tavik::LuaVehicle, received number (5)"),
              std::string::npos);
}

// The cursor of a constructor's arguments: the object's own slot moves
// nothing, each argument one place; a null reference names its own place.
struct CursorRead {
    LuaArgCursor cursor;
    float x;
};
int ReadCopySignature(lua_State* L) {
    auto* read = static_cast<CursorRead*>(lua_touserdata(L, lua_upvalueindex(1)));
    read->cursor.L = L;
    const TVec2<float>& source = std::get<0>(FetchLuaGcNewArguments<const TVec2<float>&>(read->cursor));
    read->x = source.x;
    return 0;
}
int ReadTwoReferences(lua_State* L) {
    auto* read = static_cast<CursorRead*>(lua_touserdata(L, lua_upvalueindex(1)));
    read->cursor.L = L;
    FetchLuaGcNewArguments<float, const TVec2<float>&>(read->cursor);
    return 0;
}

TEST_F(ScriptArgumentReaders, CursorStepsAndNullReferences) {
    LocalScope<256> scratch;
    CursorRead read{{L, &scratch.Get(), 1, 0}, 0};
    lua_pushlightuserdata(L, &read);
    lua_pushcclosure(L, &ReadCopySignature, 1);
    Run("v = GcNew.Vec2(5, 6)");
    lua_getglobal(L, "v");
    ASSERT_EQ(lua_pcall(L, 1, 0, 0), 0) << lua_tostring(L, -1);
    EXPECT_EQ(read.x, 5.0f);
    EXPECT_EQ(read.cursor.index, 2u);
    EXPECT_EQ(read.cursor.flags & kLuaFirstSkipped, kLuaFirstSkipped);

    read = {{L, &scratch.Get(), 1, 0}, 0};
    lua_pushlightuserdata(L, &read);
    lua_pushcclosure(L, &ReadTwoReferences, 1);
    lua_pushnumber(L, 1);
    lua_pushnil(L);
    ASSERT_NE(lua_pcall(L, 2, 0, 0), 0);
    EXPECT_NE(std::string(lua_tostring(L, -1)).find("Argument 2 is a NULL reference (struct tavik::TVec2<float> const &)"),
              std::string::npos);
    lua_pop(L, 1);
    EXPECT_EQ(read.cursor.index, 2u);  // left on the argument it reported
}

TEST_F(ScriptArgumentReaders, NumberArraysArePushedAsTables) {
    int ints[] = {7, -1, 0};
    float floats[] = {0.5f, -2.25f};
    const int top = lua_gettop(L);
    LuaPushResult(L, ArrayView<int>(ints));
    EXPECT_EQ(lua_gettop(L), top + 1);
    lua_setglobal(L, "ints");
    LuaPushResult(L, ArrayView<float>(floats));
    lua_setglobal(L, "floats");
    LuaPushResult(L, ArrayView<int>());
    lua_setglobal(L, "none");
    EXPECT_EQ(Eval("#ints .. ' ' .. ints[1] .. ' ' .. ints[2] .. ' ' .. ints[3]"), "3 7 -1 0");
    EXPECT_EQ(Eval("#floats .. ' ' .. floats[1] .. ' ' .. floats[2]"), "2 0.5 -2.25");
    EXPECT_EQ(Eval("next(none)"), "nil");
}

// Tables a call converts live in its scratch scope: gone when it returns,
// and gone when a member of the wrong type raises part way.
TEST_F(ScriptArgumentReaders, TableTemporariesEndWithTheCall) {
    const char* const copy = "g = GcClone.VehicleHUDGroup({name = 'speed', nodes = {'a', 'b', 'c'}})";
    Run(copy);  // once first, so Lua's own tables have grown to their size
    Run("g = nil collectgarbage() collectgarbage()");
    const s64 baseline = GetTotalMemoryUsage();
    Run(copy);
    EXPECT_EQ(Eval("type(g)"), "userdata");
    Run("g = nil collectgarbage() collectgarbage()");
    EXPECT_EQ(GetTotalMemoryUsage(), baseline);
    EXPECT_NE(Error("GcClone.VehicleHUDGroup({name = 'speed', nodes = {'a', 'b', 5}})"), "");
    Run("collectgarbage() collectgarbage()");
    EXPECT_EQ(GetTotalMemoryUsage(), baseline);
}

// The description's table as the record names it, less the members left out.
std::string EffectTableWithout(std::initializer_list<std::string> left) {
    std::string table = "{";
    for (const bind::DataBinding& d : bind::TypeOf<TrackEffectDescription>().members) {
        if (std::find(left.begin(), left.end(), d.name) != left.end()) continue;
        const std::string name = d.name;
        std::string value = "2";
        if (name == "iconTexture")
            value = "'icon'";
        else if (d.primitive == bind::DataBinding::Bool)
            value = "true";
        table += name + " = " + value + ", ";
    }
    return table + "}";
}

// A table made into a value names every member: each one it leaves out is
// reported once and keeps its default. Only the outermost table of
// "SetMembers" may leave members out.
TEST_F(ScriptArgumentReaders, TableValuesReportEachMemberTheyLeaveOut) {
    const std::string effect = "v = GcClone.TrackEffectDescription(" +
                               EffectTableWithout({"energyCost", "maxInstances", "spreadEverywhere"}) + ")";
    const struct {
        std::string source;
        std::vector<std::string> missing;
        std::function<void(ScriptArgumentReaders&)> check;
    } cases[] = {
        {effect,
         {"float TrackEffectDescription::energyCost", "u32 TrackEffectDescription::maxInstances",
          "bool TrackEffectDescription::spreadEverywhere"},
         [](ScriptArgumentReaders& f) {
             const TrackEffectDescription* d = f.Global<TrackEffectDescription>("v");
             ASSERT_NE(d, nullptr);
             EXPECT_EQ(d->cooldown, 2.0f);  // a member named
             EXPECT_EQ(d->energyCost, 25.0f);
             EXPECT_EQ(d->maxInstances, 1u);
             EXPECT_FALSE(d->spreadEverywhere);
         }},
        // The one-byte type still gives a value of its own.
        {"v = GcClone.BuySectorOptions({})",
         {"bool BuySectorOptions::ResetEnergy"},
         [](ScriptArgumentReaders& f) {
             const BuySectorOptions* options = f.Global<BuySectorOptions>("v");
             ASSERT_NE(options, nullptr);
             EXPECT_FALSE(options->ResetEnergy);
         }},
        {"v = ScopeClone.OwnerRates(scope, {ownerRates2 = 4})",
         {"float OwnerRates::ownerRates1", "float OwnerRates::ownerRates3"},
         [](ScriptArgumentReaders& f) {
             const OwnerRates* rates = f.Global<OwnerRates>("v");
             ASSERT_NE(rates, nullptr);
             EXPECT_EQ(rates->ownerRates1, 0.0f);
             EXPECT_EQ(rates->ownerRates2, 4.0f);
         }},
        {"v = GcNew.LinearCurveParams() SetMembers.LinearCurveParams(v, {white = 2})",
         {},
         [](ScriptArgumentReaders& f) {
             const LinearCurveParams* curve = f.Global<LinearCurveParams>("v");
             ASSERT_NE(curve, nullptr);
             EXPECT_EQ(curve->white, 2.0f);
             EXPECT_EQ(curve->exposureBias, 1.0f);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        LogCapture log;
        {
            ExpectAssertions expect;
            Run(c.source.c_str());
            EXPECT_EQ(expect.Count(), int(c.missing.size()));
        }
        EXPECT_EQ(log.Count("was missing from the table"), int(c.missing.size()));
        for (const std::string& member : c.missing) EXPECT_TRUE(log.Has(member + " was missing from the table"));
        c.check(*this);
    }
}

}  // namespace
}  // namespace tavik::test::script_argument_readers
