#pragma once
// The lane id as scripts hold it, as the vehicle id is held.
#include "tavik/core/bind.h"
#include "tavik/lua/bindlua.h"
#include "track/vehicle_trigger_map.h"

tqLUA_WRAPPED_ID_VALUE(tavik::RoadLaneId);
tqREFLECT_NAMED(tavik::RoadLaneId,
                tqLUA_METHOD("Value", &::tavik::LuaFnCallWrapper<&::tavik::LuaWrappedIdValue<::tavik::RoadLaneId>>),
                bind::ScriptName("RoadLaneId"), bind::LuaExposed());
