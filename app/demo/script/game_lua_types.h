#pragma once
// The game's Lua-bound types, published to a new Lua state in one fixed
// order. The list is data, so a test walks the very records the game hands
// to Lua.
#include "tavik/core/array.h"

struct lua_State;

namespace tavik {

namespace bind {
struct TypeBinding;
}

using GameLuaTypeGetter = const bind::TypeBinding& (*)();

// The records RegisterGameLuaTypes registers, in its order.
ArrayView<const GameLuaTypeGetter> GameLuaTypes();

void RegisterGameLuaTypes(lua_State* L);

}  // namespace tavik
