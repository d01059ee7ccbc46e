/*
 * Implements the engine services that scripts call, and swaps two of Tavik's generated Lua entries
 * for the ones written here. The generated function table is copied at compile time, two slots are
 * redirected, and LuaRecord<Tavik>::Get returns a record that refers to the changed copy. LuaError
 * and WetnessHacks act by setting flags that other code reads.
 */
#include "script/host_objects.h"

#include "vehicle/wet_flag.h"
#include "scene/game_scene.h"
#include "tavik/core/log.h"
#include "tavik/lua/bindlua.h"

namespace tavik {

// The set is reflected as a single ArrayView at offset 0, so a further member in it must stop the
// build here.
static_assert(sizeof(GameMultiScope) == sizeof(ArrayView<LocalScope<4194304>>));

bool Tavik::IsRetailBuild() { return true; }

void Tavik::DebugOutput(int line, const char* file, const char* level, const char* channel, const char* text) {
    if (!tqVerifyMsg(file, "file")) return;
    LogPrintf(line, file, level ? level : "", channel ? channel : "", "%s", text ? text : "");
}

// Only the reload request is made here; the text is raised in TavikLuaErrorEntry, so a native
// caller simply returns.
void Tavik::LuaError(const char*) { dbg_reloadVehicleConfig = 1; }

void Tavik::AssertionFailure(const char*, int) {}

void WetnessHacks::Dry() { g_vehicleWetFlag = 0; }
void WetnessHacks::Wet() { g_vehicleWetFlag = 1; }

namespace {

// Tavik.DebugOutput(line, file, level, channel, text).
int TavikDebugOutputEntry(lua_State* L) {
    LuaCheckArgCount(L, 5);
    int line = 0;
    FetchLuaValue<int>(L, 1, lua_type(L, 1), line, nullptr, nullptr);
    // The log line needs a file: nil is refused like any other non-text.
    if (lua_type(L, 2) != LUA_TSTRING) luaL_argerror(L, 2, lua_texts::kExpectedString);
    const char* file = lua_tostring(L, 2);
    const char* level = internal::FetchString(L, 3, lua_type(L, 3), nullptr);
    const char* channel = internal::FetchString(L, 4, lua_type(L, 4), nullptr);
    const char* text = internal::FetchString(L, 5, lua_type(L, 5), nullptr);
    Tavik::DebugOutput(line, file, level, channel, text);
    return 0;
}

// Tavik.LuaError(text): the reload request, then the text as the error.
int TavikLuaErrorEntry(lua_State* L) {
    LuaCheckArgCount(L, 1);
    const char* text = internal::FetchString(L, 1, lua_type(L, 1), nullptr);
    Tavik::LuaError(text);
    // The request has to come before this point, because lua_error does not return.
    lua_pushstring(L, text ? text : "");
    return lua_error(L);
}

constexpr auto kTavikFunctions = [] {
    auto out = lua_glue::Glue<Tavik>::kFunctions;
    // Slots follow the order in tqREFLECT: IsRetailBuild is 0, DebugOutput 1, LuaError 2. The size
    // check below notices an added function but not a reordering.
    out[1].luaCall = &TavikDebugOutputEntry;
    out[2].luaCall = &TavikLuaErrorEntry;
    return out;
}();
static_assert(std::size(kTavikFunctions) == 4);

constexpr bind::TypeBinding kTavikRecord = [] {
    bind::TypeBinding t = lua_glue::Glue<Tavik>::value;
    t.functions = {kTavikFunctions.data(), u32(std::size(kTavikFunctions))};
    return t;
}();

}  // namespace

const bind::TypeBinding& LuaRecord<Tavik>::Get() { return kTavikRecord; }

}  // namespace tavik

tqREGISTER_TYPE(tavik::Tavik);
tqREGISTER_TYPE(tavik::WetnessHacks);
tqREGISTER_TYPE(tavik::LuaScope);
tqREGISTER_TYPE(tavik::GameMultiScope);
tqREGISTER_TYPE(tavik::gx::PoolBase<1>);
tqREGISTER_TYPE(tavik::gx::PoolBase<0>);
