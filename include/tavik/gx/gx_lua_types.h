#pragma once
// Publishing the graphics types to a Lua state (declarations: gx_lua.h).
#include "tavik/core/array.h"

struct lua_State;

namespace tavik {
namespace bind {
struct TypeBinding;
}

// The 14 records with their Lua hooks, in registration order.
ArrayView<const bind::TypeBinding* const> GxLuaTypes();
// Once per state: after the game's own types, before any script runs.
void RegisterGxLuaTypes(lua_State* L);

}  // namespace tavik
