#pragma once
// The script types of the physics and vehicle configuration.
struct lua_State;

namespace tavik {

// Registers every physics and vehicle configuration type the scripts see.
void RegisterPhysicsLuaTypes(lua_State* L);

}  // namespace tavik
