#pragma once
// The tutorial's Lua-bound types, published to a new Lua state in one fixed
// order. The lists are data, so a test walks the very records the game hands
// to Lua.
#include "gameplay/gameplay_hooks.h"
#include "script/game_lua_types.h"
#include "tavik/lua/bindlua.h"
#include "track/road_lane_id_lua.h"
#include "tutorial/road_network_analysis.h"
#include "tutorial/activity.h"
#include "gameplay/heldinair.h"
#include "tutorial/lesson.h"
#include "tutorial/objectives_korvo/input_objectives.h"
#include "tutorial/objectives_korvo/popup_objectives.h"
#include "tutorial/objectives_korvo/track_point_objectives.h"
#include "tutorial/objectives_korvo/vehicle_objectives.h"
#include "tutorial/trafficai.h"
#include "tutorial/trafficspawner.h"
#include "tutorial/tutorial_lua_containers.h"
#include "tutorial/tutorial_module.h"
#include "tutorial/uioverlay.h"
#include "vehicle/car_config_lua.h"
#include "vehicle/lua_vehicle.h"
#include "vehicle/vehicle_config_lua.h"
#include "vehicle/vehicle_id_lua.h"

// Scripts hold the two bases only as handles to objects that a scope owns:
// no box of either exists, so a box is never taken for one.
template <>
inline constexpr bool tavik::kLuaHandleOnly<tavik::TutorialObjective> = true;
template <>
inline constexpr bool tavik::kLuaHandleOnly<tavik::TutorialActivity> = true;
// Likewise the HUD elements an activity drives, the developer draw context
// and the physics scene: their owners never hand out copies.
template <>
inline constexpr bool tavik::kLuaHandleOnly<tavik::TutorialHud> = true;
template <>
inline constexpr bool tavik::kLuaHandleOnly<tavik::DebugDrawContext> = true;
template <>
inline constexpr bool tavik::kLuaHandleOnly<tavik::PhysicsScene> = true;

namespace tavik {

// The records RegisterTutorialLuaTypes registers, in its order.
ArrayView<const GameLuaTypeGetter> TutorialLuaTypes();
// The records no script table is made for: their values come only as tables.
ArrayView<const GameLuaTypeGetter> TutorialTableOnlyTypes();

void RegisterTutorialLuaTypes(lua_State* L);

}  // namespace tavik
