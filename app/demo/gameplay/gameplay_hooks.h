#pragma once
// The gameplay's calls into the game script: every script function the race
// calls, each declared once with its arguments, its result and the default
// it gives on any failure. Every call follows the protocol of LuaPCallResult
// (lua_call.h): a missing function, or a script object that was never made,
// is one failed-call report and the default; a script error or a result of
// the wrong kind goes to the state's error callback, which runs the call
// again (0) or settles for the default (1). Every path leaves the stack as
// it found it.
//
// Methods of the scene object, the rules object or a global table get that
// table as self. Native objects go to the script as pointer userdata, a
// null one as nil.
//
// Records owned by later units (checkpoint zones, HUD configurations) are
// read through their own Lua records: those calls take the record type,
// instantiated where the record is seen.
//
// Threads: the thread that runs the Lua state, one hook at a time.
#include "gameplay/billboard_quads.h"
#include "gameplay/ability_config.h"
#include "gameplay/track_ability_system.h"
#include "tavik/core/array.h"
#include "tavik/core/key_value_array.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/math/vec.h"
#include "tavik/lua/lua_call.h"
#include "tavik/lua/lua_glue.h"
#include "track/trigger_collection_lua.h"
#include "track/physics_material_list.h"
#include "tavik/phys/vehicle_system.h"
#include "vehicle/driver_inputs.h"
#include "vehicle/vehicle_script.h"

namespace tavik {
class DebugDrawContext;
class ImGuiLock;
class PhysicsScene;
class StreamingModelPool;
class TriggerCollection;
class TutorialModule;
class VehicleParts;
}  // namespace tavik

// The objects the hooks hand to scripts or take back, until their own units
// bind them.
tqTYPE_NAME(tavik::DebugDrawContext, "class tavik::DebugDrawContext");
tqTYPE_NAME(tavik::ImGuiLock, "class tavik::ImGuiLock");
tqTYPE_NAME(tavik::PhysicsScene, "class tavik::PhysicsScene");
tqTYPE_NAME(tavik::StreamingModelPool, "class tavik::StreamingModelPool");
tqTYPE_NAME(tavik::TutorialModule, "class tavik::TutorialModule");
tqTYPE_NAME(tavik::VehicleParts, "class tavik::VehicleParts");
tqTYPE_NAME((tavik::ArrayData<tavik::AbilityConfig>), "struct tavik::ArrayData<struct tavik::AbilityConfig,0> ");
tqTYPE_NAME((tavik::ArrayData<tavik::TVec4<float>>), "struct tavik::ArrayData<struct tavik::TVec4<float>,0> ");
tqTYPE_NAME((tavik::ArrayData<tavik::Mat4>), "struct tavik::ArrayData<struct tavik::Mat4,0> ");
tqREFLECT(tavik::VehicleInputSettings, "struct tavik::VehicleInputSettings", tqFIELD(steerSpeed),
          tqFIELD(steerAssist), bind::LuaExposedWithTable());
tqREFLECT(tavik::AbilityConfig, "struct tavik::AbilityConfig", tqFIELD(displayName), tqFIELD(hudIconTexture),
          tqFIELD(abilityType), tqFIELD(trackAbility), bind::LuaExposedWithTable());

namespace tavik {

class AssetScope;
class GameVehicleSystem;
class LessonModuleHooks;
class LuaVehicle;
class MaterialChangeList;
class ModelFactory;
struct AofxParams;
namespace gx {
class GpuDevice;
class ModelGroup;
class ModelList;
}  // namespace gx

// AbilityConfig as scripts give it: its texts are copied into the scratch
// scope of the read, which owns them.
template <>
struct LuaRecord<AbilityConfig> {
    static const bind::TypeBinding& Get();
};

namespace gameplay_hooks {
// Global tables and the global functions.
constexpr const char* kScene = "Scene";
constexpr const char* kGameRules = "GameRules";
constexpr const char* kLoadout = "loadout";
constexpr const char* kGetAllAbilities = "GetAllAbilities";
constexpr const char* kGetVehicleInputSettings = "GetVehicleInputSettings";
constexpr const char* kGetVrMenuHeight = "GetVrMenuHeight";
constexpr const char* kGetPhysicsMaterials = "GetPhysicsMaterials";
constexpr const char* kGetVehicleBodyPhysicsMaterial = "GetVehicleBodyPhysicsMaterial";
constexpr const char* kGetHudConfig = "GetHudConfig";
constexpr const char* kGetAofx = "GetAofx";
// Methods of the tables "Scene" and "GameRules".
constexpr const char* kNew = "New";
// Methods of the scene object.
constexpr const char* kHasActivities = "HasActivities";
constexpr const char* kInitModule = "InitModule";
constexpr const char* kOnLoaded = "OnLoaded";
constexpr const char* kPreUpdate = "PreUpdate";
constexpr const char* kPreTick = "PreTick";
constexpr const char* kPostTick = "PostTick";
constexpr const char* kPostUpdate = "PostUpdate";
constexpr const char* kDeveloperDraw = "DeveloperDraw";
constexpr const char* kDispose = "Dispose";
// Methods of the rules object.
constexpr const char* kGetJumpZones = "GetJumpZones";
constexpr const char* kIsPointToPoint = "IsPointToPoint";
constexpr const char* kGetFinishPoint = "GetFinishPoint";
constexpr const char* kGetSpawnPoints = "GetSpawnPoints";
constexpr const char* kGetCheckpoints = "GetCheckpoints";
constexpr const char* kGetDeathTooHigh = "GetDeathTooHigh";
constexpr const char* kGetDeathTooLow = "GetDeathTooLow";
constexpr const char* kGetSeaLevel = "GetSeaLevel";
// A vehicle cycled during a race is offered the red team's list, whatever
// the player's team.
constexpr const char* kCycleCarConfigSet = "red";
}  // namespace gameplay_hooks


// ---- Set-up -------------------------------------------------------------------

// "GetAllAbilities" of "loadout", called without self; the texts of the
// elements are copied into scratch. Default: empty (also without "loadout").
ArrayData<AbilityConfig> ScriptGetAllAbilities(LuaState& lua, Scope& scratch);
// Default: 7.0 and 0.9.
VehicleInputSettings ScriptGetVehicleInputSettings(LuaState& lua);
// Default: 0.
float ScriptGetVrMenuHeight(LuaState& lua);
// "New" of "Scene"; the table made becomes sceneObject (left empty by
// default).
void ScriptNewScene(LuaTableReference& sceneObject, LuaState& lua, const LuaTableReference& sceneClass,
                    const char* sceneName, ModelFactory* models, AssetScope* assets);
// The materials' names are copied into scratch, which owns them. Default:
// empty.
PhysicsMaterialList ScriptGetPhysicsMaterials(LuaState& lua, Scope& scratch);
// The name is copied into scratch. Default: all zero.
PhysicsMaterialDesc ScriptGetVehicleBodyPhysicsMaterial(LuaState& lua, Scope& scratch);
// Default: false.
bool ScriptHasActivities(LuaState& lua, const LuaTableReference& scene);

// What "InitModule" gets after self, in this order.
struct ModuleSetup {
    Scope* lessonScope = nullptr;
    LuaVehicle* vehicle = nullptr;
    GameVehicleSystem* vehicles = nullptr;
    TriggerCollection* triggers = nullptr;
    PhysicsScene* physics = nullptr;
    BillboardQuads* billboards = nullptr;
    StreamingModelPool* models = nullptr;
    VehicleParts* parts = nullptr;
    bool vehicleSystemFlag = false;
};
// The module is the script's TutorialModule userdata. Default: null.
LessonModuleHooks* ScriptInitModule(LuaState& lua, const LuaTableReference& scene, const ModuleSetup& setup);

// "New" of "GameRules"; the table made becomes rulesObject (left empty by
// default).
void ScriptNewGameRules(LuaTableReference& rulesObject, LuaState& lua, const LuaTableReference& rulesClass,
                        const LuaTableReference& scene, gx::ModelGroup* world);
// Default: empty.
ArrayData<TVec4<float>> ScriptGetJumpZones(LuaState& lua, const LuaTableReference& rules);
// Default: false.
bool ScriptIsPointToPoint(LuaState& lua, const LuaTableReference& rules);
// Only a Mat4 object is taken. Default: all zero.
Mat4 ScriptGetFinishPoint(LuaState& lua, const LuaTableReference& rules);
// Default: empty.
ArrayData<Mat4> ScriptGetSpawnPoints(LuaState& lua, const LuaTableReference& rules);
// Default: empty.
template <class Zone>
ArrayData<Zone> ScriptGetCheckpoints(LuaState& lua, const LuaTableReference& rules);
// A number method of the rules object ("GetDeathTooHigh", "GetDeathTooLow",
// "GetSeaLevel"). Default: 0.
float ScriptGetRulesNumber(LuaState& lua, const LuaTableReference& rules, const char* function);

// The world step: the script adds its own models to list.
void ScriptOnLoaded(LuaState& lua, const LuaTableReference& scene, Scope& workerScope, gx::GpuDevice* device,
                    gx::ModelList* list);

// ---- Every frame and tick -----------------------------------------------------

void ScriptPreUpdate(LuaState& lua, const LuaTableReference& scene, Scope& frameScratch, float dt);
void ScriptPreTick(LuaState& lua, const LuaTableReference& scene, Scope& tickScratch, float dt);
void ScriptPostTick(LuaState& lua, const LuaTableReference& scene, Scope& tickScratch, float dt);
// "GetCarConfigs" with kCycleCarConfigSet. Default: empty.
CarConfigNames ScriptGetCycleCarConfigs(LuaState& lua);
// Default: the record's default (no geometry, empty texture name). The
// precache asks without a car configuration's name.
template <class Config, class... A>
Config ScriptGetHudConfig(LuaState& lua, const A&... carConfigName);
// A table result becomes a new record in frameScratch, which owns it.
// Default: null.
// Whether the optional hooks exist: calling an absent one is reported.
bool ScriptHasGetAofx(LuaState& lua);
bool ScriptHasDeveloperDraw(LuaState& lua, const LuaTableReference& scene);
AofxParams* ScriptGetAofx(LuaState& lua, Scope* frameScratch);
// Default: null.
MaterialChangeList* ScriptPostUpdate(LuaState& lua, const LuaTableReference& scene, Scope& frameScratch, float dt);
// draw: null when debug drawing is not set up.
void ScriptDeveloperDraw(LuaState& lua, const LuaTableReference& scene, DebugDrawContext* draw, ImGuiLock* lock,
                         float dt);
// Before the scene object is released.
void ScriptDispose(LuaState& lua, const LuaTableReference& scene, gx::GpuDevice* device);

// ---- Record hooks ------------------------------------------------------------

template <class Zone>
ArrayData<Zone> ScriptGetCheckpoints(LuaState& lua, const LuaTableReference& rules) {
    return LuaPCallResult<1>(
        lua, LuaTableKey(&rules, gameplay_hooks::kGetCheckpoints), 1, ArrayData<Zone>(),
        [](lua_State* L, int first, ArrayData<Zone>& out, LuaErrorSink sink) {
            FetchLuaArray(L, first, out, sink, [](lua_State* S, int i, Zone& zone, LuaErrorSink s) {
                FetchLuaRecord(S, i, lua_type(S, i), zone, nullptr, s);
            });
        },
        rules);
}

template <class Config, class... A>
Config ScriptGetHudConfig(LuaState& lua, const A&... carConfigName) {
    static_assert(sizeof...(A) <= 1);
    return LuaCallForRecord(lua, gameplay_hooks::kGetHudConfig, Config(), carConfigName...);
}

}  // namespace tavik
