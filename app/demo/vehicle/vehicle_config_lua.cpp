#include "vehicle/vehicle_config_lua.h"

#include <algorithm>
#include <type_traits>

#include "tavik/lua/lua_call.h"

namespace tavik {

namespace {

int Absolute(lua_State* L, int index) {
    return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
}

// Whether an error was reported since `before` (only a sink lets a fetch go on).
bool Reported(LuaErrorSink sink, u32 before) { return sink && sink->failures != before; }

template <class X>
void FetchValue(lua_State* L, int index, int luaType, X& out, Scope* scratch, LuaErrorSink sink);

// A fixed array from a list: key 0 (when present) fills slot 0 and keys 1, 2,
// ... the slots after it; otherwise keys 1, 2, ... fill slots 0, 1, ....
// Keys past the array and slots the list leaves out are untouched.
template <class E, u32 N>
void FetchFixedArray(lua_State* L, int index, int luaType, E (&out)[N], Scope* scratch, LuaErrorSink sink) {
    if (luaType == LUA_TNIL) return;
    if (luaType != LUA_TTABLE) {
        LuaRaiseArgError(L, index, lua_texts::kExpectedTable, sink);
        return;
    }
    // Checked by hand: an element may raise a Lua error, and nothing may
    // touch the stack while that unwinds.
    const int top = lua_gettop(L);
    const int table = Absolute(L, index);
    const u32 before = sink ? sink->failures : 0;
    const u32 length = u32(lua_objlen(L, table));
    u32 slot = 0;
    lua_rawgeti(L, table, 0);
    if (!lua_isnil(L, -1)) FetchValue<E>(L, -1, lua_type(L, -1), out[slot++], scratch, sink);
    lua_pop(L, 1);
    for (u32 key = 1; key <= length && slot < N && !Reported(sink, before); ++key) {
        lua_rawgeti(L, table, int(key));
        FetchValue<E>(L, -1, lua_type(L, -1), out[slot++], scratch, sink);
        lua_pop(L, 1);
    }
    if (!tqVerifyMsg(lua_gettop(L) == top, "false")) lua_settop(L, top);
}

template <class X>
void FetchValue(lua_State* L, int index, int luaType, X& out, Scope* scratch, LuaErrorSink sink) {
    if constexpr (std::is_same_v<X, float> || std::is_same_v<X, bool>) {
        LuaFetchMember<X>(L, index, luaType, &out, scratch, sink);
    } else if constexpr (std::is_same_v<X, u32>) {
        s64 value = 0;
        // NaN, infinities and numbers past 64 bits are type errors; the rest wrap (-1 gives 0xFFFFFFFF).
        if (FetchLuaInteger(L, index, luaType, TypeName<u32>::Get(), value, sink)) out = u32(value);
    } else if constexpr (std::is_enum_v<X>) {
        s64 value = 0;
        // No range check: scripts may pass values the enumeration does not name.
        if (FetchLuaInteger(L, index, luaType, TypeName<X>::Get(), value, sink)) out = X(s32(value));
    } else if constexpr (std::is_same_v<X, const char*>) {
        out = internal::FetchString(L, index, luaType, sink);
    } else if constexpr (bind::internal::kFloatVectorSize<X> != 0) {
        internal::FetchLuaVector(L, index, luaType, out, sink);
    } else if constexpr (std::is_array_v<X>) {
        FetchFixedArray<std::remove_extent_t<X>, u32(std::extent_v<X>)>(L, index, luaType, out, scratch, sink);
    } else {
        // Nested records: every member required.
        static_assert(bind::Reflected<X>, "a member kind the tuning records do not have");
        FetchLuaRecord(L, index, luaType, out, scratch, sink);
    }
}

template <class X>
void FetchMemberAt(lua_State* L, int index, int luaType, void* destination, Scope* scratch, LuaErrorSink sink) {
    FetchValue<X>(L, index, luaType, *static_cast<X*>(destination), scratch, sink);
}

template <class M>
struct PhysicsFetch {
    static constexpr bind::LuaFetchFn kFetch = &FetchMemberAt<M>;
};

}  // namespace

#define tqPHYSICS_LUA_RECORD_GET(T) \
    const bind::TypeBinding& LuaRecord<T>::Get() { return LuaRecordWith<T, PhysicsFetch>::value; }
tqPHYSICS_LUA_RECORD_GET(VehicleConfig)
tqPHYSICS_LUA_RECORD_GET(AxleConfig)
tqPHYSICS_LUA_RECORD_GET(TorqueSample)
tqPHYSICS_LUA_RECORD_GET(VehicleCollision)
tqPHYSICS_LUA_RECORD_GET(VehicleControl)
tqPHYSICS_LUA_RECORD_GET(PhysicsMaterialDesc)
#undef tqPHYSICS_LUA_RECORD_GET

void RegisterPhysicsLuaTypes(lua_State* L) {
    RegisterLuaType<Tyre::Type>(L);
    RegisterLuaType<Suspension::Type>(L);
    RegisterLuaType<AxleName>(L);
    RegisterLuaType<Drivetrain::Type>(L);
    RegisterType(L, LuaRecord<VehicleControl>::Get());
    RegisterType(L, LuaRecord<VehicleCollision>::Get());
    RegisterType(L, LuaRecord<VehicleConfig>::Get());
    RegisterType(L, LuaRecord<TorqueSample>::Get());
    RegisterType(L, LuaRecord<AxleConfig>::Get());
    RegisterType(L, LuaRecord<PhysicsMaterialDesc>::Get());
}

}  // namespace tavik
