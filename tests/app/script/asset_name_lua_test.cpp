// Asset names made by scripts: the hash of the text, nil as the empty text,
// and no conversion from a table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lua/lua_support.h"
#include "script/game_lua_types.h"
#include "tavik/core/asset_name.h"
#include "tavik/core/interned_names.h"
#include "tavik/lua/lua_glue.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

// Runs a script expression and reads the resulting object back as a C++ AssetName, so the tests
// can compare its hash directly. The bindings are registered in the constructor, before a test
// runs its first script.
class AssetNameScript : public LuaFixture {
protected:
    AssetNameScript() { RegisterGameLuaTypes(L); }
    // The hash inside the name a script expression gives.
    u32 Hash(const char* expression) {
        // Each result is also appended to keep, so earlier names stay reachable after the next
        // call overwrites the global p.
        const std::string source = std::string("keep = keep or {}; p = ") + expression + "; keep[#keep + 1] = p";
        Run(source.c_str());
        lua_getglobal(L, "p");
        const auto* name = lua_type(L, -1) == LUA_TUSERDATA
                               ? static_cast<const AssetName*>(internal::LuaUserdataObject(
                                     L, -1, TypeName<AssetName>::Hash(), TypeName<AssetName>::Get(), nullptr))
                               : nullptr;
        // Popping before the read below is fine for lifetime, since the global p still refers to
        // the object.
        lua_pop(L, 1);
        // A value that is not an AssetName gives 0, which matches none of the expected hashes and
        // so fails the comparison.
        return name ? name->name : 0;
    }
};

TEST_F(AssetNameScript, NamesHashTheirText) {
    HeapScope scope;
    LuaPushPointer(L, &scope.Get());
    lua_setglobal(L, "scope");
    // The hash is 32-bit FNV-1a. With no bytes to mix in, it stays at its starting value
    // 0x811c9dc5, which is why '' and nil agree; the single byte of 'a' turns it into 0xe40c292c.
    const struct {
        const char* expression;
        u32 hash;
    } cases[] = {
        {"GcNew.AssetName('')", 0x811c9dc5u},
        {"GcNew.AssetName(nil)", 0x811c9dc5u},
        {"GcNew.AssetName('a')", 0xe40c292cu},
        {"Scope.AssetName(scope, 'a')", 0xe40c292cu},
        {"GcClone.AssetName(GcNew.AssetName('a'))", 0xe40c292cu},
    };
    for (const auto& c : cases) EXPECT_EQ(Hash(c.expression), c.hash) << c.expression;
    // The failing calls below must leave the Lua stack as high as they found it.
    const int top = lua_gettop(L);
    ExpectAssertions expect;
    EXPECT_NE(Error("GcNew.AssetName(5)").find("Expected string"), std::string::npos);
    EXPECT_NE(Error("GcNew.AssetName()").find("Expected 1 args, received 0"), std::string::npos);
    EXPECT_NE(Error("SetMembers.AssetName(GcNew.AssetName('a'), {hash = 1})")
                  .find("This type does not support conversion from a table"),
              std::string::npos);
    EXPECT_EQ(lua_gettop(L), top);
}

// A name made from a script's string keeps the interned copy, which outlives
// the string; the default name is the empty text's.
TEST_F(AssetNameScript, NamesKeepAStableCopyOfTheirText) {
    HeapScope scope;
    LuaPushPointer(L, &scope.Get());
    lua_setglobal(L, "scope");
    // string.rep builds the texts at run time, so 'laplap' and 'pitpit' are not constants of the
    // chunk and can be collected once the names are made.
    Run("boxed = GcNew.AssetName(string.rep('lap', 2)) held = Scope.AssetName(scope, string.rep('pit', 2))");
    Run("collectgarbage() collectgarbage()");
    const struct {
        const char* global;
        const char* text;
    } cases[] = {{"boxed", "laplap"}, {"held", "pitpit"}};
    for (const auto& c : cases) {
        lua_getglobal(L, c.global);
        const AssetName* name = FetchLuaPointer<AssetName>(L, -1, lua_type(L, -1));
        lua_pop(L, 1);
        ASSERT_NE(name, nullptr) << c.global;
        // This compares addresses, not characters: interning gives one pointer per text, so
        // equality shows that the name holds the interned copy.
        EXPECT_EQ(name->strName, InternName(c.text)) << c.global;
        EXPECT_EQ(name->name, Fnv32a(c.text)) << c.global;
    }
    for (GameLuaTypeGetter getter : GameLuaTypes()) {
        const bind::TypeBinding& record = getter();
        if (strcmp(record.name, "AssetName") != 0) continue;
        ASSERT_EQ(record.constructors.Size(), 3u);
        EXPECT_STREQ(record.constructors[0].name, "const char*");
        // Filled with another text first, so the checks below fail unless the constructor
        // overwrites both fields.
        AssetName made{Fnv32a("x"), "x"};
        record.constructors[1].construct(&made, nullptr);
        EXPECT_EQ(made.name, 0x811c9dc5u);
        EXPECT_EQ(made.strName, nullptr);
        EXPECT_EQ(record.luaFlags, u32(bind::TypeBinding::kLuaExposed));
    }
}

}  // namespace
}  // namespace tavik::test
