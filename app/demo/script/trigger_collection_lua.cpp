#include "script/trigger_collection_lua.h"

#include "tavik/lua/bindlua.h"

namespace tavik {

namespace {

template <class Inside>
int TouchingEntry(lua_State* L) {
    LuaCheckArgCount(L, 2);
    const int selfType = lua_type(L, 1);
    if (selfType != LUA_TUSERDATA && selfType != LUA_TLIGHTUSERDATA)
        LuaArgTypeError(L, 1, TypeName<TriggerCollection>::Get(), lua_typename(L, selfType), nullptr);
    const TriggerCollection* self = FetchLuaPointer<TriggerCollection>(L, 1, selfType);
    if (!self) luaL_argerror(L, 1, lua_texts::kNullSelf);
    LuaArgCursor cursor{L, nullptr, 2, 0};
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
