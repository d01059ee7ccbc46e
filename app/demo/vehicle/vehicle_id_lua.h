#pragma once
// The vehicle id as scripts hold it: a userdata of the id, taken by value
// where a signature names it, with "Value" for the number it wraps.
#include "tavik/core/bind.h"
#include "tavik/lua/bindlua.h"
#include "vehicle/vehicle_physics.h"

tqLUA_WRAPPED_ID_VALUE(tavik::GameVehicleId);
tqREFLECT_NAMED(tavik::GameVehicleId,
                tqLUA_METHOD("Value", &::tavik::LuaFnCallWrapper<&::tavik::LuaWrappedIdValue<::tavik::GameVehicleId>>),
                bind::ScriptName("GameVehicleId"), bind::LuaExposed());
