#pragma once
// Scope as scripts see it: received from native code, never built or copied
// by a script; scope:OnUnwind(fn) calls fn when the scope unwinds or ends.
#include "tavik/core/alloc/scope_reflect.h"

struct lua_State;

namespace tavik {

// The Lua entry of Scope::OnUnwind (self, function).
int LuaScopeOnUnwind(lua_State* L);

}  // namespace tavik
