/*
 * Gives AssetName Lua constructors that keep interned text. Both entries pass the script's text
 * through FetchInternedText, then build the object in a Lua box or in a scope the script supplies.
 * GameAssetNameRecord returns a copy of the generated record whose first constructor slot points
 * at them.
 */
#include "script/value_types.h"

#include "tavik/core/asset_name.h"
#include "tavik/core/interned_names.h"
#include "tavik/core/math/vec2.h"
#include "tavik/lua/lua_glue.h"

namespace tavik {

namespace {

const char* FetchInternedText(lua_State* L, int index) {
    return InternName(internal::FetchString(L, index, lua_type(L, index), nullptr));
}

// GcNew.AssetName(text)
int AssetNameGcNewEntry(lua_State* L) {
    LuaCheckArgCount(L, 1);
    const char* text = FetchInternedText(L, 1);
    new (LuaNewBox<AssetName>(L)) AssetName(text);
    return 1;
}

// Scope.AssetName(scope, text)
int AssetNameScopeNewEntry(lua_State* L) {
    LuaCheckArgCount(L, 2);
    LuaArgCursor cursor{L, nullptr, 1, 0};
    Scope& scope = FetchLuaReference<Scope&>(cursor);
    const char* text = FetchInternedText(L, 2);
    // The scope owns the object and Lua receives only a pointer, so the script must not use it
    // after the scope is gone.
    LuaPushPointer(L, scope.New<AssetName>(text));
    return 1;
}

constexpr auto kAssetNameConstructors = [] {
    auto out = lua_glue::Glue<AssetName>::kConstructors;
    out[0].luaGcNew = &AssetNameGcNewEntry;
    out[0].luaScopeNew = &AssetNameScopeNewEntry;
    return out;
}();

constexpr bind::TypeBinding kAssetNameRecord = [] {
    bind::TypeBinding t = lua_glue::Glue<AssetName>::value;
    t.constructors = {kAssetNameConstructors.data(), u32(std::size(kAssetNameConstructors))};
    return t;
}();

}  // namespace

const bind::TypeBinding& GameAssetNameRecord() { return kAssetNameRecord; }

}  // namespace tavik

tqREGISTER_TYPE(tavik::TVec2<float>);
