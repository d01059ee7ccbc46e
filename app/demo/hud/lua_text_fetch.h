#pragma once
// The member fetch of script records that copy their texts: an rde::string
// member by the result rules, every other member by the generic rules.
#include <type_traits>

#include "tavik/lua/lua_call.h"

namespace tavik {

template <class M>
struct LuaTextMemberFetch {
    static void Fetch(lua_State* L, int index, int luaType, void* destination, Scope* scratch, LuaErrorSink sink) {
        if constexpr (std::is_same_v<M, rde::string>)
            FetchLuaResult(L, index, *static_cast<rde::string*>(destination), sink);
        else
            LuaFetchMember<M>(L, index, luaType, destination, scratch, sink);
    }
    static constexpr bind::LuaFetchFn kFetch = &Fetch;
};

}  // namespace tavik
