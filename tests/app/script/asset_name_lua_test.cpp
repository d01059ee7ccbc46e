// Asset names made by scripts: the hash of the text, nil as the empty text,
// and no conversion from a table.
#include <gtest/gtest.h>

#include <string>

#include "lua/lua_support.h"
#include "script/game_lua_types.h"
#include "tavik/core/asset_name.h"
#include "tavik/lua/lua_glue.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

class AssetNameScript : public LuaFixture {
protected:
    AssetNameScript() { RegisterGameLuaTypes(L); }
    // The hash inside the name a script expression gives.
    u32 Hash(const char* expression) {
        const std::string source = std::string("keep = keep or {}; local o = ") + expression +
                                   "; keep[#keep + 1] = o; p = AssetName.RawPointer(o)";
        Run(source.c_str());
        lua_getglobal(L, "p");
        const auto* name = static_cast<const AssetName*>(lua_touserdata(L, -1));
        lua_pop(L, 1);
        return name ? name->name : 0;
    }
};

TEST_F(AssetNameScript, NamesHashTheirText) {
    HeapScope scope;
    LuaPushPointer(L, &scope.Get());
    lua_setglobal(L, "scope");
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
    const int top = lua_gettop(L);
    ExpectAssertions expect;
    EXPECT_NE(Error("GcNew.AssetName(5)").find("Expected string"), std::string::npos);
    EXPECT_NE(Error("GcNew.AssetName()").find("Expected 1 args, received 0"), std::string::npos);
    EXPECT_NE(Error("SetMembers.AssetName(GcNew.AssetName('a'), {hash = 1})")
                  .find("This type does not support conversion from a table"),
              std::string::npos);
    EXPECT_EQ(lua_gettop(L), top);
}

}  // namespace
}  // namespace tavik::test
