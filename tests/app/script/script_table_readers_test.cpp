// Enum-keyed tables read into key/value arrays: keys from a copy in the
// order lua_next gives, numbers truncated and never range-checked, pairs
// appended behind those already held.
#include <gtest/gtest.h>

#include <string>

#include "lua/lua_support.h"
#include "tavik/core/key_value_array.h"
#include "vehicle/car_config_lua.h"

namespace tavik::test::script_table_readers {
namespace {

using CornerItems = KeyValueArray<CarConfig::CornerPartModel, u32>;

struct KeyValueRead {
    CornerItems* out;
};
int RunKeyValueRead(lua_State* L) {
    auto* read = static_cast<KeyValueRead*>(lua_touserdata(L, lua_upvalueindex(1)));
    const int top = lua_gettop(L);
    FetchLuaKeyValueArray(L, 1, lua_type(L, 1), *read->out, nullptr, nullptr);
    lua_pushboolean(L, lua_gettop(L) == top);
    return 1;
}

class ScriptTableReaders : public LuaFixture {
protected:
    // Reads the table expression into out; the error, or "" when the stack
    // came back to its depth.
    std::string ReadInto(const char* expression, CornerItems& out) {
        const int top = lua_gettop(L);
        KeyValueRead read{&out};
        lua_pushlightuserdata(L, &read);
        lua_pushcclosure(L, &RunKeyValueRead, 1);
        const std::string source = std::string("return ") + expression;
        std::string result;
        if (luaL_loadstring(L, source.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0 || lua_pcall(L, 1, 1, 0) != 0)
            result = lua_tostring(L, -1);
        else if (!lua_toboolean(L, -1))
            result = "stack changed";
        lua_settop(L, top);
        return result;
    }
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
        items.push_back({CarConfig::Tyre, 1});
        EXPECT_EQ(ReadInto(c.table, items), "") << c.table;
        EXPECT_EQ(Pairs(items), c.pairs) << c.table;
    }
    // Keys that truncate alike are kept apart, in lua_next order.
    CornerItems items;
    ASSERT_EQ(ReadInto("{[1] = 5, [1.7] = 6}", items), "");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].key, 1);
    EXPECT_EQ(items[1].key, 1);
    EXPECT_EQ(items[0].value + items[1].value, 11u);
    // Read twice, the pairs double.
    ASSERT_EQ(ReadInto("{[0] = 1, [3] = 2}", items), "");
    ASSERT_EQ(ReadInto("{[0] = 1, [3] = 2}", items), "");
    EXPECT_EQ(items.size(), 6u);
}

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
        EXPECT_NE(ReadInto(c.table, items).find(c.error), std::string::npos) << c.table << ": " << ReadInto(c.table, items);
    }
}

}  // namespace
}  // namespace tavik::test::script_table_readers
