#pragma once
// Scope as scripts see it: received from native code, never built or copied
// by a script; scope:OnUnwind(fn) calls fn when the scope unwinds or ends.
#include "tavik/core/alloc/scope_reflect.h"

struct lua_State;

namespace tavik {

// The Lua entry of Scope::OnUnwind (self, function).
int LuaScopeOnUnwind(lua_State* L);

namespace internal {
// Handles scripts make in a scope native code hands them (a frame's scope,
// say) carry that scope's generation in their header: the tag of the
// scope's current generation, 0 when none could be given (every slot in
// use, logged once). The generation ends when the scope unwinds or ends, on
// whatever thread; a tagged handle is then refused.
u32 LuaScopeGenerationTag(Scope& scope);
// Whether a handle's tag (0: untagged) names a generation still running.
bool LuaScopeGenerationAlive(u32 tag);
}  // namespace internal

}  // namespace tavik
