#include "tavik/phys/physics_lua.h"

namespace tavik {

// The configuration records and their enumerations register here as they are
// written; none exists yet.
void RegisterPhysicsLuaTypes(lua_State*) {}

}  // namespace tavik
