/*
 * Gives each script entry point a typed C++ function. A call passes the function's key, the
 * expected number of results, a default and a reader to LuaPCallResult, and the reader turns the
 * Lua stack slots into the C++ result. The readers signal trouble through the failure count of the
 * error sink, not through a return value.
 */
#include "vehicle/vehicle_script.h"

namespace tavik {

namespace {

// Compares with a count taken earlier, so older failures don't matter. Without a sink nothing
// counts as failed and reading goes on.
bool Failed(LuaErrorSink sink, u32 before) { return sink && sink->failures != before; }

void ReadNames(lua_State* L, int first, CarConfigNames& out, LuaErrorSink sink) {
    FetchLuaNameList(L, first, out, sink);
}

// Name, configuration, animated flag; the first failure ends the reading.
void ReadPreset(lua_State* L, int first, VehiclePhysicsPreset& out, LuaErrorSink sink) {
    // Taken before the first fetch, so both checks below cover everything read so far.
    const u32 before = sink ? sink->failures : 0;
    FetchLuaResult(L, first, out.name, sink);
    if (Failed(sink, before)) return;
    FetchLuaRecord(L, first + 1, lua_type(L, first + 1), out.config, nullptr, sink);
    if (Failed(sink, before)) return;
    FetchLuaResult(L, first + 2, out.animated, sink);
}

}  // namespace

CarConfigNames ScriptGetCarConfigs(LuaState& lua, const char* vehicleSet) {
    return LuaPCallResult<1>(lua, LuaGlobalKey(vehicle_script::kGetCarConfigs), 1, CarConfigNames(), &ReadNames,
                             vehicleSet);
}

CarConfigNames ScriptGetCarConfigs(LuaState& lua) {
    return LuaPCallResult<0>(lua, LuaGlobalKey(vehicle_script::kGetCarConfigs), 1, CarConfigNames(), &ReadNames);
}

CarConfigNames ScriptGetTeamCarConfigs(LuaState& lua, const char* team) {
    return LuaPCallResult<1>(lua, LuaGlobalKey(vehicle_script::kGetTeamCarConfigs), 1, CarConfigNames(),
                             &ReadNames, team);
}

// The 3 results must match the slots ReadPreset reads, first to first + 2; the template argument
// is the number of arguments passed.
VehiclePhysicsPreset ScriptGetVehiclePhysics(LuaState& lua, const char* preset, const char* trackModification) {
    return LuaPCallResult<2>(lua, LuaGlobalKey(vehicle_script::kGetVehiclePhysics), 3, VehiclePhysicsPreset(),
                             &ReadPreset, preset, trackModification);
}

VehiclePhysicsPreset ScriptGetVehiclePhysicsFromCode(LuaState& lua, const char* name, const char* code) {
    return LuaPCallResult<2>(lua, LuaGlobalKey(vehicle_script::kGetVehiclePhysicsFromCode), 3,
                             VehiclePhysicsPreset(), &ReadPreset, name, code);
}

// Returns the configuration alone, so the caller keeps its own name and animated flag.
VehicleConfig ScriptGetVehiclePhysicsAtSpeed(LuaState& lua, const char* name, float speed) {
    return LuaCallForRecord(lua, vehicle_script::kGetVehiclePhysicsAtSpeed, VehicleConfig(), name, speed);
}

void ScriptVehicleOnBump(LuaState& lua, const LuaTableReference& object) {
    // The object serves as both the table the function is looked up in and its only argument, like
    // object:OnBump() in Lua.
    if (!object.Empty()) LuaPCall1(lua, LuaTableKey(&object, vehicle_script::kOnBump), object);
}

void ScriptVehicleDispose(LuaState& lua, const LuaTableReference& object) {
    if (!object.Empty()) LuaPCall1(lua, LuaTableKey(&object, vehicle_script::kDispose), object);
}

}  // namespace tavik
