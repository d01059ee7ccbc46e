#pragma once
// The tutorial's Lua-bound types, published to a new Lua state.
struct lua_State;

namespace tavik {

void RegisterTutorialLuaTypes(lua_State* L);

}  // namespace tavik
