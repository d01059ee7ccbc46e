/*
 * Calls the game's Lua hooks and turns their results into native values. A wrapper names its
 * function by a global key or by a table and a key, and the LuaPCall helpers push the arguments
 * after it. Where a result needs converting, the wrapper also passes a starting value and a reader
 * that takes the result from the Lua stack. Text that must outlive the call is copied inside the
 * reader into a scope the caller supplies, so such results last only as long as that scope. Script
 * objects are held through LuaTableReference and released explicitly.
 */
#include "gameplay/gameplay_hooks.h"

#include <lua.hpp>

#include "gameplay/track_ability_system.h"
#include "gameplay/track_effect_lua.h"
#include "render/aofx.h"
#include "tavik/core/alloc/scope_reflect.h"
#include "tavik/core/string.h"
#include "tavik/gx/gx_lua.h"
#include "tavik/lua/lua_vectors.h"
#include "tutorial/tutorial_module.h"
#include "vehicle/game_vehicle_reflect.h"
#include "vehicle/lua_vehicle.h"

namespace tavik {

namespace {

// A table describes the effect: it becomes an ability in the scratch scope,
// which owns it; without one the table is refused.
void FetchTrackAbility(lua_State* L, int index, int luaType, TrackAbilityComponent*& out, Scope* scratch,
                       LuaErrorSink sink) {
    // Only a table is built into a new ability; a value of another type takes the ordinary pointer
    // member path.
    if (luaType != LUA_TTABLE) {
        LuaFetchMember<TrackAbilityComponent*>(L, index, luaType, &out, scratch, sink);
        return;
    }
    if (!scratch) {
        tqAssertMsg(false, lua_texts::kScratchScopeRequired);
        RaiseLuaError(L, sink, lua_texts::kScratchScopeRequired);
        return;
    }
    // The ability is filled before out is assigned, so a read that leaves through a Lua error does
    // not leave out pointing at a half-read ability.
    TrackAbilityComponent* ability = scratch->New<TrackAbilityComponent>();
    FetchLuaRecord(L, index, luaType, ability->desc, scratch, sink);
    out = ability;
}

// Texts point into the scratch scope, never into Lua strings the collector may free.
template <class M>
struct AbilityFetch {
    // The branch is chosen at compile time from the member's type M, and destination must be the
    // address of a member of exactly that type. The signature has to stay that of
    // bind::LuaFetchFn, since kFetch stores this function.
    static void Fetch(lua_State* L, int index, int luaType, void* destination, Scope* scratch, LuaErrorSink sink) {
        if constexpr (std::is_same_v<M, const char*>) {
            const char* text = internal::FetchString(L, index, luaType, sink);
            // nil empties the text, which needs no copy (SetMembers has no scratch scope).
            if (!text && !scratch) {
                *static_cast<const char**>(destination) = "";
                return;
            }
            // Real text without a scratch scope fails here and leaves the member as it was. With a
            // scope, nil is stored as a copy of "", so the member does not become null.
            if (!tqVerifyMsg(scratch, "scratch")) return;
            *static_cast<const char**>(destination) = ScopeStrDup(*scratch, text ? text : "");
        } else if constexpr (std::is_enum_v<M>) {
            // The number is truncated and not checked against the enumerators: 2.9 stores 2, and a
            // value that no enumerator names is kept.
            FetchLuaEnumeration(L, index, luaType, *static_cast<M*>(destination), sink);
        } else if constexpr (std::is_same_v<M, TrackAbilityComponent*>) {
            FetchTrackAbility(L, index, luaType, *static_cast<M*>(destination), scratch, sink);
        } else {
            LuaFetchMember<M>(L, index, luaType, destination, scratch, sink);
        }
    }
    static constexpr bind::LuaFetchFn kFetch = &Fetch;
};

void ReadGameplayFlag(lua_State* L, int first, bool& out, LuaErrorSink sink) { FetchLuaResult(L, first, out, sink); }

// Serves as the result reader of ScriptGetFinishPoint and as the element reader of
// ScriptGetSpawnPoints, because both places pass a state, a stack index, an output and a sink. The
// Lua type is looked up here since neither passes it.
void ReadMat4Object(lua_State* L, int index, Mat4& out, LuaErrorSink sink) {
    FetchLuaObjectCopy(L, index, lua_type(L, index), out, sink);
}

void ReadJumpZone(lua_State* L, int index, TVec4<float>& out, LuaErrorSink sink) {
    internal::FetchLuaVector(L, index, lua_type(L, index), out, sink);
}

// The record's name points into a Lua string, which the collector frees once
// the result is popped.
void KeepMaterialName(PhysicsMaterialDesc& desc, Scope& scratch) {
    // A null name stays null. Call this from within a result reader, while the Lua value is still
    // on the stack.
    if (desc.name) desc.name = ScopeStrDup(scratch, desc.name);
}

// A script object made again replaces the old one.
void ReleaseScriptObject(LuaTableReference& object, LuaState& lua) {
    // An empty reference has nothing to release, which is the case the first time an object is
    // made.
    if (!object.Empty()) object.Release(lua.L);
}

}  // namespace

// Reading an AbilityConfig through this record goes by AbilityFetch, so whoever reads one with
// texts or ability tables has to supply a scratch scope.
const bind::TypeBinding& LuaRecord<AbilityConfig>::Get() { return LuaRecordWith<AbilityConfig, AbilityFetch>::value; }

// Looks up the loadout table, calls its function without arguments and reads the returned array
// one record at a time. The texts and abilities inside the result belong to scratch, so the array
// must not be used after that scope is gone.
ArrayData<AbilityConfig> ScriptGetAllAbilities(LuaState& lua, Scope& scratch) {
    LuaTableReference loadout;
    TryGetGlobal(loadout, lua.L, LuaGlobalKey(gameplay_hooks::kLoadout));
    ArrayData<AbilityConfig> result = LuaPCallResult<0>(
        lua, LuaTableKey(&loadout, gameplay_hooks::kGetAllAbilities), 1, ArrayData<AbilityConfig>(),
        [&scratch](lua_State* L, int first, ArrayData<AbilityConfig>& out, LuaErrorSink sink) {
            // An element reader gets no scope from FetchLuaArray, so the scope reaches
            // FetchLuaRecord through the capture.
            FetchLuaArray(L, first, out, sink, [&scratch](lua_State* S, int i, AbilityConfig& a, LuaErrorSink s) {
                FetchLuaRecord(S, i, lua_type(S, i), a, &scratch, s);
            });
        });
    // The key passed to the call holds the address of loadout, so the reference can be released
    // only after the call has finished.
    if (!loadout.Empty()) loadout.Release(lua.L);
    return result;
}

VehicleInputSettings ScriptGetVehicleInputSettings(LuaState& lua) {
    return LuaCallForRecord(lua, gameplay_hooks::kGetVehicleInputSettings, VehicleInputSettings());
}

float ScriptGetVrMenuHeight(LuaState& lua) { return LuaPCallFloat<0>(lua, LuaGlobalKey(gameplay_hooks::kGetVrMenuHeight)); }

void ScriptNewScene(LuaTableReference& sceneObject, LuaState& lua, const LuaTableReference& sceneClass,
                    const char* sceneName, ModelFactory* models, AssetScope* assets) {
    // The old scene is let go before the new one is made, so it is gone even if the call then
    // fails. For the same reason sceneObject and sceneClass must not be the same reference.
    ReleaseScriptObject(sceneObject, lua);
    // sceneClass is both the table the function is found in and the first argument, as in a Lua
    // call written with a colon. The scene hooks below pass their table twice in the same way.
    LuaPCall4(sceneObject, lua, LuaTableKey(&sceneClass, gameplay_hooks::kNew), sceneClass, sceneName, models, assets);
}

PhysicsMaterialList ScriptGetPhysicsMaterials(LuaState& lua, Scope& scratch) {
    return LuaPCallResult<0>(lua, LuaGlobalKey(gameplay_hooks::kGetPhysicsMaterials), 1, PhysicsMaterialList(),
                             [&scratch](lua_State* L, int first, PhysicsMaterialList& out, LuaErrorSink sink) {
                                 // No scratch scope is given, so the names still point into Lua
                                 // strings after this line. The copying loop therefore has to run
                                 // here, before the reader returns.
                                 FetchLuaNamedRecords(L, first, out, nullptr, sink);
                                 // The pair is taken by reference so that the copied name is
                                 // stored in the list itself and not in a temporary.
                                 for (KeyValue<rde::string, PhysicsMaterialDesc>& pair : out)
                                     KeepMaterialName(pair.value, scratch);
                             });
}

PhysicsMaterialDesc ScriptGetVehicleBodyPhysicsMaterial(LuaState& lua, Scope& scratch) {
    return LuaPCallResult<0>(lua, LuaGlobalKey(gameplay_hooks::kGetVehicleBodyPhysicsMaterial), 1,
                             PhysicsMaterialDesc(),
                             [&scratch](lua_State* L, int first, PhysicsMaterialDesc& out, LuaErrorSink sink) {
                                 FetchLuaRecord(L, first, lua_type(L, first), out, nullptr, sink);
                                 KeepMaterialName(out, scratch);
                             });
}

bool ScriptHasActivities(LuaState& lua, const LuaTableReference& scene) {
    return LuaPCallResult<1>(lua, LuaTableKey(&scene, gameplay_hooks::kHasActivities), 1, false, &ReadGameplayFlag,
                             scene);
}

LessonModuleHooks* ScriptInitModule(LuaState& lua, const LuaTableReference& scene, const ModuleSetup& setup) {
    // The template argument counts what follows the reader: the scene and nine setup values make
    // 10. Adding or removing an argument means changing both.
    return LuaPCallResult<10>(
        lua, LuaTableKey(&scene, gameplay_hooks::kInitModule), 1, static_cast<TutorialModule*>(nullptr),
        [](lua_State* L, int first, TutorialModule*& out, LuaErrorSink sink) {
            // A userdata alone, read by the class's name, whatever else its
            // unity batch declares; the race takes it as its lesson hooks.
            out = FetchLuaUserdataPointer<TutorialModule>(L, first, lua_type(L, first), sink);
        },
        scene, setup.lessonScope, setup.vehicle, setup.vehicles, setup.triggers, setup.physics, setup.billboards,
        setup.models, setup.parts, setup.vehicleSystemFlag);
}

void ScriptNewGameRules(LuaTableReference& rulesObject, LuaState& lua, const LuaTableReference& rulesClass,
                        const LuaTableReference& scene, gx::ModelGroup* world) {
    ReleaseScriptObject(rulesObject, lua);
    LuaPCall3(rulesObject, lua, LuaTableKey(&rulesClass, gameplay_hooks::kNew), rulesClass, scene, world);
}

ArrayData<TVec4<float>> ScriptGetJumpZones(LuaState& lua, const LuaTableReference& rules) {
    return LuaPCallResult<1>(
        lua, LuaTableKey(&rules, gameplay_hooks::kGetJumpZones), 1, ArrayData<TVec4<float>>(),
        [](lua_State* L, int first, ArrayData<TVec4<float>>& out, LuaErrorSink sink) {
            FetchLuaArray(L, first, out, sink, &ReadJumpZone);
        },
        rules);
}

bool ScriptIsPointToPoint(LuaState& lua, const LuaTableReference& rules) {
    return LuaPCallResult<1>(lua, LuaTableKey(&rules, gameplay_hooks::kIsPointToPoint), 1, false, &ReadGameplayFlag,
                             rules);
}

Mat4 ScriptGetFinishPoint(LuaState& lua, const LuaTableReference& rules) {
    return LuaPCallResult<1>(lua, LuaTableKey(&rules, gameplay_hooks::kGetFinishPoint), 1, Mat4(), &ReadMat4Object,
                             rules);
}

ArrayData<Mat4> ScriptGetSpawnPoints(LuaState& lua, const LuaTableReference& rules) {
    return LuaPCallResult<1>(
        lua, LuaTableKey(&rules, gameplay_hooks::kGetSpawnPoints), 1, ArrayData<Mat4>(),
        [](lua_State* L, int first, ArrayData<Mat4>& out, LuaErrorSink sink) {
            FetchLuaArray(L, first, out, sink, &ReadMat4Object);
        },
        rules);
}

// The caller chooses the function by name, so one wrapper serves each hook of the rules table that
// takes only the table and returns a number.
float ScriptGetRulesNumber(LuaState& lua, const LuaTableReference& rules, const char* function) {
    return LuaPCallFloat<1>(lua, LuaTableKey(&rules, function), rules);
}

void ScriptOnLoaded(LuaState& lua, const LuaTableReference& scene, Scope& workerScope, gx::GpuDevice* device,
                    gx::ModelList* list) {
    LuaPCall4(lua, LuaTableKey(&scene, gameplay_hooks::kOnLoaded), scene, &workerScope, device, list);
}

// The scope is passed by address, so a script allocates straight from the caller's frame scratch.
// Nothing it builds there may be kept beyond the life of that memory.
void ScriptPreUpdate(LuaState& lua, const LuaTableReference& scene, Scope& frameScratch, float dt) {
    LuaPCall3(lua, LuaTableKey(&scene, gameplay_hooks::kPreUpdate), scene, &frameScratch, dt);
}

void ScriptPreTick(LuaState& lua, const LuaTableReference& scene, Scope& tickScratch, float dt) {
    LuaPCall3(lua, LuaTableKey(&scene, gameplay_hooks::kPreTick), scene, &tickScratch, dt);
}

void ScriptPostTick(LuaState& lua, const LuaTableReference& scene, Scope& tickScratch, float dt) {
    LuaPCall3(lua, LuaTableKey(&scene, gameplay_hooks::kPostTick), scene, &tickScratch, dt);
}

CarConfigNames ScriptGetCycleCarConfigs(LuaState& lua) {
    return ScriptGetCarConfigs(lua, gameplay_hooks::kCycleCarConfigSet);
}

namespace {

// Finds out whether a hook exists without running it. The function is pushed and popped again,
// which leaves the Lua stack balanced; a missing Lua state counts as no function. Key is a
// template parameter because global and table keys are different types.
template <class Key>
bool ScriptHasFunction(LuaState& lua, const Key& key) {
    if (!lua.L || !internal::PushFunction(lua.L, key)) return false;
    lua_pop(lua.L, 1);
    return true;
}

}  // namespace

bool ScriptHasGetAofx(LuaState& lua) { return ScriptHasFunction(lua, LuaGlobalKey(gameplay_hooks::kGetAofx)); }

bool ScriptHasDeveloperDraw(LuaState& lua, const LuaTableReference& scene) {
    return ScriptHasFunction(lua, LuaTableKey(&scene, gameplay_hooks::kDeveloperDraw));
}

// The result starts as null, so a caller has to handle a null pointer. Treat the parameters as
// valid only while frameScratch is, since the reader is given that scope to work with.
AofxParams* ScriptGetAofx(LuaState& lua, Scope* frameScratch) {
    return LuaPCallResult<0>(lua, LuaGlobalKey(gameplay_hooks::kGetAofx), 1, static_cast<AofxParams*>(nullptr),
                             [frameScratch](lua_State* L, int first, AofxParams*& out, LuaErrorSink sink) {
                                 out = FetchLuaResultPointer<AofxParams>(L, first, frameScratch, sink);
                             });
}

MaterialChangeList* ScriptPostUpdate(LuaState& lua, const LuaTableReference& scene, Scope& frameScratch, float dt) {
    return LuaPCallResult<3>(
        lua, LuaTableKey(&scene, gameplay_hooks::kPostUpdate), 1, static_cast<MaterialChangeList*>(nullptr),
        [](lua_State* L, int first, MaterialChangeList*& out, LuaErrorSink sink) {
            // Its record is the engine's Lua area's: a userdata alone, as above.
            out = FetchLuaUserdataPointer<MaterialChangeList>(L, first, lua_type(L, first), sink);
        },
        scene, &frameScratch, dt);
}

// ScriptHasDeveloperDraw looks up the same key, so a caller can ask first whether the scene has
// this hook.
void ScriptDeveloperDraw(LuaState& lua, const LuaTableReference& scene, DebugDrawContext* draw, ImGuiLock* lock,
                         float dt) {
    LuaPCall4(lua, LuaTableKey(&scene, gameplay_hooks::kDeveloperDraw), scene, draw, lock, dt);
}

// This only runs the script's own clean-up. The reference to the scene stays held and still has to
// be released by its owner.
void ScriptDispose(LuaState& lua, const LuaTableReference& scene, gx::GpuDevice* device) {
    LuaPCall2(lua, LuaTableKey(&scene, gameplay_hooks::kDispose), scene, device);
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::VehicleInputSettings);
tqREGISTER_TYPE(tavik::AbilityConfig::AbilityType);
tqREGISTER_TYPE(tavik::AbilityConfig);
