#pragma once
// The tutorial's Lua-bound types, published to a new Lua state.
#include "tavik/lua/bindlua.h"
#include "tutorial/lesson.h"

// Scripts hold the two bases only as handles to objects that a scope owns:
// no box of either exists, so a box is never taken for one.
template <>
inline constexpr bool tavik::kLuaHandleOnly<tavik::TutorialObjective> = true;
template <>
inline constexpr bool tavik::kLuaHandleOnly<tavik::TutorialActivity> = true;

namespace tavik {

void RegisterTutorialLuaTypes(lua_State* L);

}  // namespace tavik
