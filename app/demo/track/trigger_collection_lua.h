#pragma once
// The track's box triggers as scripts see them: which trigger an actor or a
// physics trigger is inside. Scripts make empty collections and whole
// copies; they see no members.
#include "tavik/core/bind.h"
#include "tavik/lua/bindlua.h"
#include "tavik/phys/physics_actor.h"
#include "track/trigger_collection.h"

struct lua_State;

namespace tavik {

// collection:TouchingActor(actor), collection:TouchingTrigger(trigger): the
// name of the first trigger in list order that holds it, or nil.
int LuaTriggerCollectionTouchingActor(lua_State* L);
int LuaTriggerCollectionTouchingTrigger(lua_State* L);

}  // namespace tavik

tqTYPE_NAME(tavik::PhysicsDynamicActor, "class tavik::PhysicsDynamicActor");
tqTYPE_NAME(tavik::PhysicsStaticTrigger, "class tavik::PhysicsStaticTrigger");
// The physics scene owns its actors: scripts hold handles, never copies.
template <>
inline constexpr bool tavik::kLuaHandleOnly<tavik::PhysicsDynamicActor> = true;
template <>
inline constexpr bool tavik::kLuaHandleOnly<tavik::PhysicsStaticTrigger> = true;
tqREFLECT(tavik::TriggerCollection, "class tavik::TriggerCollection",
          tqMETHOD_LUA(TouchingActor, &tavik::LuaTriggerCollectionTouchingActor),
          tqMETHOD_LUA(TouchingTrigger, &tavik::LuaTriggerCollectionTouchingTrigger), bind::LuaExposed());
