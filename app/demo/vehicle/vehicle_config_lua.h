#pragma once
// The tuning records as scripts see them: a script builds them with GcNew,
// Scope, GcClone and ScopeClone, fills them from tables with SetMembers, and
// hands them to native code. Members are only written, never read back.
//
// Each member converts by its own rule: counts and enumerations from numbers
// (no range check on the value, but a number with no integer value is a type
// error), vectors from a list of up to 3 or 4 numbers or a vector userdata,
// nested records from a table (every member required) or a userdata copied
// whole, and the fixed arrays from a list that may start at key 0 (axles by
// AxleName) or 1. Counts are never taken from a list's length.
//
// Include this header, not only vehicle_config.h, wherever a tuning record
// crosses to or from Lua: it carries the records' Lua form.
#include "vehicle/vehicle_config.h"
#include "tavik/lua/lua_glue.h"
#include "tavik/phys/vehicle_system.h"

tqTYPE_NAME(tavik::VehicleCollision::Type, "enum tavik::VehicleCollision::Type");
tqTYPE_NAME(tavik::PhysicsMaterialDesc::EffectType, "enum tavik::PhysicsMaterialDesc::EffectType");

namespace tavik {
// The held-in-air object copies the configuration it is given, so a table will do.
template <>
inline constexpr bool kLuaTableReference<VehicleConfig> = true;


#define tqPHYSICS_LUA_RECORD(T)                \
    template <>                                \
    struct LuaRecord<T> {                      \
        static const bind::TypeBinding& Get(); \
    }
tqPHYSICS_LUA_RECORD(VehicleConfig);
tqPHYSICS_LUA_RECORD(AxleConfig);
tqPHYSICS_LUA_RECORD(TorqueSample);
tqPHYSICS_LUA_RECORD(VehicleCollision);
tqPHYSICS_LUA_RECORD(VehicleControl);
tqPHYSICS_LUA_RECORD(PhysicsMaterialDesc);
#undef tqPHYSICS_LUA_RECORD

// The four enumerations, then the records, in the order scripts expect.
// Runs once per state, right after the game's own script types.
void RegisterPhysicsLuaTypes(lua_State* L);

}  // namespace tavik
