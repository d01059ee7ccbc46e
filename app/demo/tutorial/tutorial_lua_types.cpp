#include "tutorial/tutorial_lua_types.h"

#include "tavik/lua/lua_glue.h"

namespace tavik {

// The tutorial binds no type yet; its records join this list as they come.
void RegisterTutorialLuaTypes(lua_State*) {}

}  // namespace tavik
