/*
 * Lets a script ask which trigger of a collection holds a given actor or trigger; one template
 * serves both kinds and returns the trigger's name, or nil when there is none.
 */
#include "script/trigger_collection_lua.h"

#include "tavik/lua/bindlua.h"

namespace tavik {

namespace {

template <class Inside>
int TouchingEntry(lua_State* L) {
    LuaCheckArgCount(L, 2, "tavik::LuaCallWrapper");
    const TriggerCollection* self = FetchLuaStrictSelf<TriggerCollection>(L);
    LuaArgCursor cursor{L, nullptr, 2, 0};
    // Read as its own class first, so that the cast below can adjust the pointer to the
    // PhysicsActor base.
    const Inside& inside = FetchLuaReference<const Inside&>(cursor);
    // The triggers list what is inside them as actors.
    const char* name = self->FindTriggerOfActor(static_cast<const PhysicsActor*>(&inside));
    if (name)
        lua_pushstring(L, name);
    else
        lua_pushnil(L);
    return 1;
}

}  // namespace

int LuaTriggerCollectionTouchingActor(lua_State* L) { return TouchingEntry<PhysicsDynamicActor>(L); }
int LuaTriggerCollectionTouchingTrigger(lua_State* L) { return TouchingEntry<PhysicsStaticTrigger>(L); }

}  // namespace tavik

tqREGISTER_TYPE(tavik::TriggerCollection);
