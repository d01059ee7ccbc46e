#pragma once
// The game's Lua-bound types, published to a new Lua state in a fixed order.
struct lua_State;

namespace tavik {

void RegisterGameLuaTypes(lua_State* L);

}  // namespace tavik
