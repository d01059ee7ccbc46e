/*
 * Lets Lua scripts fill SplashEffect and SplashConfig records: SplashFetch picks at compile time
 * how a member of a given type is read, and both record bindings are built on it and registered at
 * the end.
 */
#include "render/splash_screens.h"

#include "gameplay/vehicle_hud_lua.h"
#include "tavik/lua/lua_call.h"
#include "tavik/lua/lua_glue.h"

namespace tavik {

namespace {

template <class M>
struct SplashFetch {
    static void Fetch(lua_State* L, int index, int luaType, void* destination, Scope* scratch, LuaErrorSink sink) {
        M& out = *static_cast<M*>(destination);
        if constexpr (std::is_same_v<M, SplashEffect::Transition>) {
            s64 value = 0;
            // The destination changes only if the fetch succeeds. The cast accepts whatever
            // integer the script gave, so an unknown kind gets as far as SplashFadesWhite, which
            // asserts on it.
            if (FetchLuaInteger(L, index, luaType, TypeName<M>::Get(), value, sink)) out = M(value);
        } else if constexpr (std::is_same_v<M, AssetName>) {
            FetchLuaAssetName(L, index, out, sink);
        } else if constexpr (std::is_same_v<M, SplashEffect>) {
            FetchLuaRecord(L, index, luaType, out, scratch, sink);
        } else {
            LuaFetchMember<M>(L, index, luaType, destination, scratch, sink);
        }
    }
    static constexpr bind::LuaFetchFn kFetch = &Fetch;
};

}  // namespace

const bind::TypeBinding& LuaRecord<SplashEffect>::Get() { return LuaRecordWith<SplashEffect, SplashFetch>::value; }
const bind::TypeBinding& LuaRecord<SplashConfig>::Get() { return LuaRecordWith<SplashConfig, SplashFetch>::value; }

}  // namespace tavik

tqREGISTER_TYPE(tavik::SplashEffect);
tqREGISTER_TYPE(tavik::SplashConfig);
