/*
 * Lets scripts ask a trigger collection which trigger holds an object, through one template that
 * fetches the arguments, calls the chosen member function and pushes the answer.
 */
#include "track/trigger_collection_lua.h"

#include "tavik/lua/bindlua.h"

namespace tavik {

namespace {

template <class Inside, const char* (TriggerCollection::*Touching)(const Inside&) const>
int TouchingEntry(lua_State* L) {
    LuaCheckArgCount(L, 2, "tavik::LuaCallWrapper");
    const TriggerCollection* self = FetchLuaStrictSelf<TriggerCollection>(L);
    LuaArgCursor cursor{L, nullptr, 2, 0};
    const Inside& inside = FetchLuaReference<const Inside&>(cursor);
    const char* name = (self->*Touching)(inside);
    if (name)
        lua_pushstring(L, name);
    else
        lua_pushnil(L);
    // Both branches push exactly one value, so a miss reaches the script as an explicit nil and
    // not as an empty result list.
    return 1;
}

}  // namespace

int LuaTriggerCollectionTouchingActor(lua_State* L) {
    return TouchingEntry<PhysicsDynamicActor, &TriggerCollection::TouchingActor>(L);
}
int LuaTriggerCollectionTouchingTrigger(lua_State* L) {
    return TouchingEntry<PhysicsStaticTrigger, &TriggerCollection::TouchingTrigger>(L);
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::TriggerCollection);
