#pragma once
// The vehicle code's exchange with the vehicle scripts: the entry points it
// calls, each with its arguments, results and default result. Every call
// follows the protocol of LuaPCallResult (lua_call.h): a missing function is
// one failed-call report and the default; a script error or a result of the
// wrong kind goes to the state's error callback, which runs the call again
// (0) or settles for the default (1).
//
// Records made by other units (paints, lamps, spoiler rotations, the
// dissolve constants) are read through their own Lua records:
// those calls take the record type, instantiated where its record is seen.
//
// Threads: the thread that runs the Lua state.
#include "vehicle/vehicle_config_lua.h"
#include "tavik/lua/lua_call.h"
#include "vehicle/car_config_lua.h"

namespace tavik {

namespace vehicle_script {
constexpr const char* kGetCarConfigs = "GetCarConfigs";
constexpr const char* kGetTeamCarConfigs = "GetTeamCarConfigs";
constexpr const char* kGetCarConfig = "GetCarConfig";
constexpr const char* kGetVehiclePaints = "GetVehiclePaints";
constexpr const char* kGetVehicleLights = "GetVehicleLights";
constexpr const char* kGetVehiclePhysics = "GetVehiclePhysics";
constexpr const char* kGetVehiclePhysicsFromCode = "GetVehiclePhysicsFromCode";
constexpr const char* kGetVehiclePhysicsAtSpeed = "GetVehiclePhysicsAtSpeed";
constexpr const char* kGetSpoilerRotation = "GetSpoilerRotation";
constexpr const char* kRenderPipe = "RenderPipe";
constexpr const char* kGetDisintegrate = "GetDisintegrate";
constexpr const char* kOnBump = "OnBump";
constexpr const char* kDispose = "Dispose";
}  // namespace vehicle_script

using CarConfigNames = rde::vector<rde::string>;

// The three results of the physics entry points. The default: an empty name,
// an all-zero configuration, not animated.
struct VehiclePhysicsPreset {
    rde::string name;
    VehicleConfig config;
    bool animated = false;
};

// Names of car configurations; empty by default. The race flow also asks
// without a vehicle set.
CarConfigNames ScriptGetCarConfigs(LuaState& lua, const char* vehicleSet);
CarConfigNames ScriptGetCarConfigs(LuaState& lua);
// team: "blue" or "red".
CarConfigNames ScriptGetTeamCarConfigs(LuaState& lua, const char* team);

// trackModification may be empty, never null.
VehiclePhysicsPreset ScriptGetVehiclePhysics(LuaState& lua, const char* preset, const char* trackModification);
// An empty name in the result: the code is not accepted.
VehiclePhysicsPreset ScriptGetVehiclePhysicsFromCode(LuaState& lua, const char* name, const char* code);
VehicleConfig ScriptGetVehiclePhysicsAtSpeed(LuaState& lua, const char* name, float speed);

// The default: empty names and lists, zero numbers (cockpitFov 70).
CarConfig ScriptGetCarConfig(LuaState& lua, const char* name);

// A vehicle's script object: "OnBump" and "Dispose" get the object itself.
// Nothing is called for a vehicle without one.
void ScriptVehicleOnBump(LuaState& lua, const LuaTableReference& object);
void ScriptVehicleDispose(LuaState& lua, const LuaTableReference& object);

// One record from a global function of one name argument; the default is
// the type's default value.
template <class Record>
Record ScriptGetVehiclePaints(LuaState& lua, const char* paintSet) {
    return LuaCallForRecord(lua, vehicle_script::kGetVehiclePaints, Record(), paintSet);
}
template <class Record>
Record ScriptGetVehicleLights(LuaState& lua, const char* lampSet) {
    return LuaCallForRecord(lua, vehicle_script::kGetVehicleLights, Record(), lampSet);
}
template <class Record>
Record ScriptGetSpoilerRotation(LuaState& lua) {
    return LuaCallForRecord(lua, vehicle_script::kGetSpoilerRotation, Record());
}

// "GetDisintegrate" of the scripts' "RenderPipe" table, which is looked up
// for this one call.
template <class Record>
Record ScriptGetDisintegrate(LuaState& lua) {
    LuaTableReference pipe;
    TryGetGlobal(pipe, lua.L, LuaGlobalKey(vehicle_script::kRenderPipe));
    const Record result = LuaPCallResult<0>(
        lua, LuaTableKey(&pipe, vehicle_script::kGetDisintegrate), 1, Record(),
        [](lua_State* L, int first, Record& out, LuaErrorSink sink) {
            FetchLuaRecord(L, first, lua_type(L, first), out, nullptr, sink);
        });
    if (!pipe.Empty()) pipe.Release(lua.L);
    return result;
}

}  // namespace tavik
