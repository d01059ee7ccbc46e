// Enum-keyed tables read into key/value arrays: keys from a copy in the
// order lua_next gives, numbers truncated and never range-checked, pairs
// appended behind those already held. Integer arrays from tables: entry 0
// first when present, the block kept when the count is unchanged.
#include <gtest/gtest.h>

#include <string>

#include "lua/lua_support.h"
#include "config/race_rules.h"
#include "gameplay/vehicle_hud_data.h"
#include "gameplay/vehicle_hud_lua.h"
#include "script/game_lua_types.h"
#include "tavik/core/asset_name.h"
#include "tavik/core/key_value_array.h"
#include "tavik/core/memory_tags.h"
#include "tavik/rde/basic_string.h"
#include "track/starting_line_reflect.h"
#include "vehicle/car_config_lua.h"

namespace tavik::test::script_table_readers {
namespace {

using CornerItems = KeyValueArray<CarConfig::CornerPartModel, u32>;

// Runs Read(L, 1, out) on the value at 1 and pushes whether the stack came
// back to its depth.
template <class Out, void (*Read)(lua_State*, int, Out&)>
int RunRead(lua_State* L) {
    // The destination arrives as light userdata in upvalue 1 and carries no type, so the cast is
    // right only while Out is the same type whose address ReadExpression pushed.
    auto* out = static_cast<Out*>(lua_touserdata(L, lua_upvalueindex(1)));
    const int top = lua_gettop(L);
    Read(L, 1, *out);
    // Reached only when Read returns normally. If Read raises a Lua error, control jumps straight
    // to the lua_pcall in ReadExpression and the depth is not compared.
    lua_pushboolean(L, lua_gettop(L) == top);
    return 1;
}

// Reads the expression's value into out; the error, or "" when the stack
// came back to its depth.
template <class Out, void (*Read)(lua_State*, int, Out&)>
std::string ReadExpression(lua_State* L, const char* expression, Out& out) {
    const int top = lua_gettop(L);
    lua_pushlightuserdata(L, &out);
    // The closure is pushed before the chunk that computes the value. Once the chunk has run, the
    // stack holds the closure with the value above it, which is the layout lua_pcall needs to pass
    // that value as argument 1.
    lua_pushcclosure(L, &RunRead<Out, Read>, 1);
    const std::string source = std::string("return ") + expression;
    std::string result;
    // Three steps in order: compile the expression, evaluate it, read its value. The || stops at
    // the first step that fails, and that step has left its message on top of the stack, where the
    // next line picks it up.
    if (luaL_loadstring(L, source.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0 || lua_pcall(L, 1, 1, 0) != 0)
        result = lua_tostring(L, -1);
    else if (!lua_toboolean(L, -1))
        result = "stack changed";
    // Clears whatever is left on either path: the boolean after a read, or the message and perhaps
    // the unused closure after a failure. The message has already been copied into result, so
    // dropping the Lua string does no harm.
    lua_settop(L, top);
    return result;
}

// With null as the last argument a mismatch comes out as a Lua error, which ReadExpression returns
// as text. ReadCornerItemsGoingOn passes a retry point there instead.
void ReadCornerItems(lua_State* L, int index, CornerItems& out) {
    FetchLuaKeyValueArray(L, index, lua_type(L, index), out, nullptr, nullptr);
}
void ReadIntArray(lua_State* L, int index, ArrayData<int>& out) {
    FetchLuaValue<ArrayData<int>>(L, index, lua_type(L, index), out, nullptr, nullptr);
}

class ScriptTableReaders : public LuaFixture {
protected:
    std::string ReadInto(const char* expression, CornerItems& out) {
        return ReadExpression<CornerItems, &ReadCornerItems>(L, expression, out);
    }
    // Writes the pairs in stored order, so a comparison also checks the order. Keys print as plain
    // integers, which lets a key with no enumerator, such as 99, show up. Each pair ends in a
    // space, so an empty list gives "".
    static std::string Pairs(const CornerItems& items) {
        std::string text;
        for (const auto& p : items) text += std::to_string(int(p.key)) + "=" + std::to_string(p.value) + " ";
        return text;
    }
};

TEST_F(ScriptTableReaders, EnumKeyedPairs) {
    const struct {
        const char* table;
        const char* pairs;  // after one held pair 4=1
    } cases[] = {
        {"{}", "4=1 "},
        {"{[99] = 3}", "4=1 99=3 "},
        {"{[2.9] = 5}", "4=1 2=5 "},
        {"{[-1.5] = 6}", "4=1 -1=6 "},
    };
    for (const auto& c : cases) {
        CornerItems items;
        // Tyre has the value 4, hence the "4=1 " that opens each expected text. It must still come
        // first after the read, since new pairs go behind it.
        items.push_back({CarConfig::Tyre, 1});
        EXPECT_EQ(ReadInto(c.table, items), "") << c.table;
        EXPECT_EQ(Pairs(items), c.pairs) << c.table;
    }
    // Keys that truncate alike are kept apart, in lua_next order.
    CornerItems items;
    // 1.7 truncates to 1, the same key as the integer entry, and neither pair replaces the other.
    // The values are checked by their sum, 5 + 6 = 11, because the test does not depend on which
    // of the two lua_next gives first.
    ASSERT_EQ(ReadInto("{[1] = 5, [1.7] = 6}", items), "");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].key, 1);
    EXPECT_EQ(items[1].key, 1);
    EXPECT_EQ(items[0].value + items[1].value, 11u);
    // Read twice, the pairs double.
    ASSERT_EQ(ReadInto("{[0] = 1, [3] = 2}", items), "");
    ASSERT_EQ(ReadInto("{[0] = 1, [3] = 2}", items), "");
    // The list still holds the two pairs from the read above, so two more reads of two pairs make
    // 2 + 2 + 2 = 6. Key 0 counts as an ordinary key here.
    EXPECT_EQ(items.size(), 6u);
}

// Type checks go by the Lua type and do not convert: the string '7' is refused as a number even
// though Lua arithmetic would accept it.
TEST_F(ScriptTableReaders, WrongKeysAndValuesAreTypeErrors) {
    const struct {
        const char* table;
        const char* error;
    } cases[] = {
        {"{Rim = 1}", "Expected enum tavik::CarConfig::CornerPartModel, received string (Rim)"},
        {"{[1] = 'x'}", "Expected unsigned int, received string (x)"},
        {"{[1] = '7'}", "Expected unsigned int, received string (7)"},
        {"5", "Expected table"},
    };
    for (const auto& c : cases) {
        CornerItems items;
        // The second ReadInto sits in the streamed message, so it runs only when the check fails
        // and then serves to show the text that was received.
        EXPECT_NE(ReadInto(c.table, items).find(c.error), std::string::npos) << c.table << ": " << ReadInto(c.table, items);
    }
}

class ScriptIntArrays : public LuaFixture {
protected:
    std::string ReadInto(const char* expression, ArrayData<int>& out) {
        return ReadExpression<ArrayData<int>, &ReadIntArray>(L, expression, out);
    }
    static std::string Elements(const ArrayData<int>& a) {
        std::string text;
        for (int v : a) text += std::to_string(v) + " ";
        return text;
    }
};

TEST_F(ScriptIntArrays, TablesFromEntryZeroOrOne) {
    const struct {
        const char* table;
        const char* elements;  // read into an array of three
    } cases[] = {
        {"{}", ""},
        {"{4, 5}", "4 5 "},
        {"{[0] = 3, 4, 5}", "3 4 5 "},
        {"{2.9, -1.5}", "2 -1 "},
        // Entry 0 and the rest are looked up as scripts would, metamethods included.
        {"setmetatable({4, 5}, {__index = function(t, k) return 7 end})", "7 4 5 "},
    };
    for (const auto& c : cases) {
        // Starting with three elements shows that an array read replaces the contents, unlike the
        // pair lists. The count may shrink to zero, as with {}, or to two, as with {4, 5}, and no
        // old element may remain. In the metamethod case the table has no entry 0, so __index
        // supplies 7 in front of 4 and 5.
        ArrayData<int> out(3, LuaMemoryTag());
        EXPECT_EQ(ReadInto(c.table, out), "") << c.table;
        EXPECT_EQ(Elements(out), c.elements) << c.table;
    }
}

TEST_F(ScriptIntArrays, BlockKeptOnlyWhileTheCountHolds) {
    ArrayData<int> out;
    ASSERT_EQ(ReadInto("{1, 2}", out), "");
    const int* block = out.Data();
    // Entry 0 adds to the length of 1, so the count is 2 as before and the elements are written
    // into the same block. The three-element read below changes the count, and the empty one
    // leaves no block at all.
    ASSERT_EQ(ReadInto("{[0] = 8, 9}", out), "");
    EXPECT_EQ(out.Data(), block);
    EXPECT_EQ(Elements(out), "8 9 ");
    ASSERT_EQ(ReadInto("{1, 2, 3}", out), "");
    EXPECT_EQ(Elements(out), "1 2 3 ");
    ASSERT_EQ(ReadInto("{}", out), "");
    EXPECT_EQ(out.Length(), 0u);
    EXPECT_EQ(out.Data(), nullptr);
}

// A new block, from a table or from another array, goes under the tag of
// the array it is read into, never the source's or the script's.
TEST_F(ScriptIntArrays, ANewBlockStaysUnderTheArraysOwnTag) {
    const MemoryTag game = memory_tags::kGame;
    ArrayData<int> source(4, memory_tags::kScene);
    // Lua gets a handle to this local array, not a table, so the "source" case exercises the read
    // from another array. The array must outlive each read that names it.
    LuaPushPointer(L, &source);
    lua_setglobal(L, "source");
    const struct {
        const char* value;
        u32 length;
    } cases[] = {{"{1, 2, 3}", 3}, {"source", 4}, {"{}", 0}};
    for (const auto& c : cases) {
        ArrayData<int> out(1, game);
        // The usage counters are indexed by tag id minus one. Both are sampled after out has its
        // one-element block, so that block is already part of gameBefore.
        const s64 gameBefore = GetMemoryUsage(game.id - 1), luaBefore = GetMemoryUsage(LuaMemoryTag().id - 1);
        ASSERT_EQ(ReadInto(c.value, out), "") << c.value;
        EXPECT_EQ(out.Length(), c.length) << c.value;
        EXPECT_EQ(out.Tag(), game) << c.value;
        // The change is the new block less the old one-int block. With a 4-byte int that is 12 - 4
        // = 8 for the table of three, 16 - 4 = 12 for source and 0 - 4 = -4 for {}. The casts to
        // s64 keep the last one from wrapping.
        EXPECT_EQ(GetMemoryUsage(game.id - 1) - gameBefore, s64(c.length * sizeof(int)) - s64(sizeof(int))) << c.value;
        EXPECT_EQ(GetMemoryUsage(LuaMemoryTag().id - 1), luaBefore) << c.value;
    }
}

TEST_F(ScriptIntArrays, WrongElementsAndValuesAreTypeErrors) {
    const struct {
        const char* value;
        const char* error;
    } cases[] = {
        {"{1, 'x'}", "Expected int, received string (x)"},
        // A hole that the length covers (the values are made at run time).
        {"{tonumber('1'), nil, tonumber('3')}", "Expected int, received nil"},
        {"'1'", "Expected struct tavik::ArrayData<int,0> , received string (1)"},
        {"io.stdout", "Unknown userdata type"},
    };
    for (const auto& c : cases) {
        ArrayData<int> out;
        const std::string error = ReadInto(c.value, out);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.value << ": " << error;
    }
}

using TrackPhysics = KeyValueArray<TrackType::Type, rde::string>;
using CornerAssets = KeyValueArray<CarConfig::CornerPartModel, AssetName>;

void ReadTrackPhysics(lua_State* L, int index, TrackPhysics& out) {
    FetchLuaKeyValueArray(L, index, lua_type(L, index), out, nullptr, nullptr);
}
void ReadCornerAssets(lua_State* L, int index, CornerAssets& out) {
    FetchLuaKeyValueArray(L, index, lua_type(L, index), out, nullptr, nullptr);
}
// Goes through the reader for a single member, so a refused value can be tested without a pair
// list around it.
void ReadAssetName(lua_State* L, int index, AssetName& out) {
    LuaFetchMember<AssetName>(L, index, lua_type(L, index), &out, nullptr, nullptr);
}

class ScriptPairValues : public LuaFixture {
protected:
    // The expressions in these tests use GcNew, SetMembers and names such as CarConfig.Wings, so
    // the game's types have to be registered before the first script runs.
    ScriptPairValues() { RegisterGameLuaTypes(L); }
};

TEST_F(ScriptPairValues, TextsOnlyFromStrings) {
    TrackPhysics physics;
    ASSERT_EQ((ReadExpression<TrackPhysics, &ReadTrackPhysics>(L, "{[1] = 'a', [1.7] = 'b'}", physics)), "");
    ASSERT_EQ(physics.size(), 2u);
    EXPECT_EQ(int(physics[0].key), 1);
    EXPECT_EQ(int(physics[1].key), 1);
    // In lua_next order, whichever comes first.
    const std::string both = std::string(physics[0].value.c_str()) + physics[1].value.c_str();
    EXPECT_TRUE(both == "ab" || both == "ba") << both;
    TrackPhysics cut;
    // The doubled backslash leaves \0 for Lua to interpret, which makes a five-character string
    // with a zero byte in the middle. The text read ends at that byte, so "ti" is kept.
    ASSERT_EQ((ReadExpression<TrackPhysics, &ReadTrackPhysics>(L, "{[2] = 'ti\\0le'}", cut)), "");
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_STREQ(cut[0].value.c_str(), "ti");
    TrackPhysics refused;
    EXPECT_NE((ReadExpression<TrackPhysics, &ReadTrackPhysics>(L, "{[1] = 5}", refused)).find("Expected string"),
              std::string::npos);
    // The number is not turned into text, and the pair is refused as a whole: no entry with key 1
    // and an empty string is left behind.
    EXPECT_TRUE(refused.empty());
}

TEST_F(ScriptPairValues, AssetNamesOnlyFromTheirObjects) {
    CornerAssets assets;
    ASSERT_EQ((ReadExpression<CornerAssets, &ReadCornerAssets>(L, "{[3] = GcNew.AssetName('rim')}", assets)), "");
    ASSERT_EQ(assets.size(), 1u);
    EXPECT_EQ(assets[0].value, AssetName("rim"));
    const struct {
        const char* value;
        const char* error;
    } cases[] = {
        {"'rim'", "Expected struct tavik::AssetName, received string (rim)"},
        {"{}", "Expected struct tavik::AssetName, received table"},
        {"nil", "Expected struct tavik::AssetName, received nil"},
        {"GcNew.Vec4(1, 2, 3, 4)", "Expected struct tavik::AssetName, received struct tavik::TVec4<float>"},
    };
    for (const auto& c : cases) {
        // The name starts with a known value so that the last check can show that a refused read
        // leaves its destination unchanged.
        AssetName name("kept");
        const std::string error = ReadExpression<AssetName, &ReadAssetName>(L, c.value, name);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.value << ": " << error;
        EXPECT_EQ(name, AssetName("kept")) << c.value;
    }
}

// Read with a sink whose handler lets every report go on.
LuaRetryPoint g_goOn;
void ReadCornerItemsGoingOn(lua_State* L, int index, CornerItems& out) {
    FetchLuaKeyValueArray(L, index, lua_type(L, index), out, nullptr, &g_goOn);
}

TEST_F(ScriptPairValues, AReportThatGoesOnLeavesOnlyItsPairOut) {
    CornerItems items;
    ASSERT_EQ((ReadExpression<CornerItems, &ReadCornerItemsGoingOn>(L, "{[1] = 5, Rim = 2, [2] = 'x', [3] = 7}", items)),
              "");
    // One report per refused pair, the key's before the value's.
    ASSERT_EQ(errors.Calls(), 2);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(int(items[0].key) + int(items[1].key), 4);
    EXPECT_EQ(items[0].value + items[1].value, 12u);
}

// The car's part and track lists as scripts set them: appended behind what
// the list holds, each side of a pair only of its own kind.
TEST_F(ScriptPairValues, CarListsTakeTheirPairsFromTables) {
    CarConfig car;
    LuaPushPointer(L, &car);
    lua_setglobal(L, "car");
    Run("SetMembers.CarConfig(car, {cornerItems = {[99] = 3}, trackPhysics = {[2] = 'ti\\0le'}, "
        "bodyAssets = {[CarConfig.Wings] = GcNew.AssetName('wings.mdl')}})");
    // Setting the member again with the same key adds a second 99=3 instead of updating the first,
    // so the list grows to two.
    Run("SetMembers.CarConfig(car, {cornerItems = {[99] = 3}})");
    ASSERT_EQ(car.cornerItems.size(), 2u);
    EXPECT_EQ(int(car.cornerItems[1].first), 99);
    EXPECT_EQ(car.cornerItems[1].second, 3u);
    ASSERT_EQ(car.trackPhysics.size(), 1u);
    EXPECT_STREQ(car.trackPhysics[0].second.c_str(), "ti");
    ASSERT_EQ(car.bodyAssets.size(), 1u);
    EXPECT_EQ(car.bodyAssets[0].first, CarConfig::Wings);
    EXPECT_EQ(car.bodyAssets[0].second, AssetName("wings.mdl"));
    const struct {
        const char* members;
        const char* error;
    } cases[] = {
        {"trackPhysics = {[1] = 5}", "Expected string"},
        {"cornerItems = {[1] = 'x'}", "Expected unsigned int, received string (x)"},
        {"cornerAssets = {[1] = 'rim.mdl'}", "Expected struct tavik::AssetName, received string (rim.mdl)"},
        {"bodyItems = {Chassis = 1}", "Expected enum tavik::CarConfig::BodyPartModel, received string (Chassis)"},
        {"trackPhysics = {[true] = 'tube'}", "Expected enum tavik::TrackType::Type, received boolean"},
    };
    for (const auto& c : cases) {
        const std::string error = Error((std::string("SetMembers.CarConfig(car, {") + c.members + "})").c_str());
        EXPECT_NE(error.find(c.error), std::string::npos) << c.members << ": " << error;
    }
    // One of the refused cases also targets cornerItems. Its pair must not have been added, so the
    // count is still the two set earlier.
    EXPECT_EQ(car.cornerItems.size(), 2u);
}

// Array members: entry 0 first when present; a hole inside the length is a
// value of the wrong type, whatever the element.
TEST_F(ScriptPairValues, ArrayMembersFromEntryZeroAndHolesRefused) {
    HudConfig hud;
    LuaPushPointer(L, &hud);
    lua_setglobal(L, "hud");
    Run("SetMembers.HudConfig(hud, {geo = {[0] = GcNew.AssetName('a'), GcNew.AssetName('b'), GcNew.AssetName('c')}})");
    ASSERT_EQ(hud.geo.Length(), 3u);
    EXPECT_EQ(hud.geo[0], AssetName("a"));
    EXPECT_EQ(hud.geo[2], AssetName("c"));
    // Array members are replaced on each set, where the pair lists of CarConfig grow. Without an
    // entry 0, key 1 becomes element 0, and the length drops from 3 to 2.
    Run("SetMembers.HudConfig(hud, {geo = {GcNew.AssetName('b'), GcNew.AssetName('c')}})");
    ASSERT_EQ(hud.geo.Length(), 2u);
    EXPECT_EQ(hud.geo[0], AssetName("b"));
    const struct {
        const char* source;
        const char* error;
    } cases[] = {
        {"SetMembers.HudConfig(hud, {geo = {GcNew.AssetName('a'), nil, GcNew.AssetName('c')}})",
         "Expected struct tavik::AssetName, received nil"},
        {"SetMembers.VehicleHudData(GcNew.VehicleHudData(), {groups = {GcNew.VehicleHUDGroup(), nil, "
         "GcNew.VehicleHUDGroup()}})",
         "Expected struct tavik::VehicleHUDGroup, received nil"},
        {"SetMembers.HudConfig(hud, {geo = {[0] = 'a.mdl'}})", "Expected struct tavik::AssetName, received string"},
    };
    for (const auto& c : cases) {
        const std::string error = Error(c.source);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.source << ": " << error;
    }
}

}  // namespace
}  // namespace tavik::test::script_table_readers
