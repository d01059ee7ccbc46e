#include "game/physics/vehicle_config_lua.h"

#include <algorithm>
#include <type_traits>

#include "tavik/lua/lua_call.h"

namespace tavik {

namespace {

int Absolute(lua_State* L, int index) {
    return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
}

// A Lua error, or with a sink the state's callback (which may go on).
void RaiseValueError(lua_State* L, int index, const char* message, LuaErrorSink sink) {
    if (!sink) luaL_argerror(L, index, message);
    RaiseLuaError(L, sink, message);
}

// Whether an error was reported since `before` (only a sink lets a fetch go on).
bool Reported(LuaErrorSink sink, u32 before) { return sink && sink->failures != before; }

// A number with an integer value. NaN, the infinities and numbers beyond the
// 64-bit range have none (converting them is undefined), so they are type
// errors like any other wrong kind; the value stays as it was.
bool FetchInteger(lua_State* L, int index, int luaType, const char* expected, s64& out, LuaErrorSink sink) {
    if (luaType == LUA_TNUMBER) {
        const lua_Number v = lua_tonumber(L, index);
        if (v >= -0x1p63 && v < 0x1p63) {
            out = s64(v);
            return true;
        }
    }
    LuaArgTypeError(L, index, expected, lua_typename(L, luaType), sink);
    return false;
}

template <class X>
void FetchValue(lua_State* L, int index, int luaType, X& out, Scope* scratch, LuaErrorSink sink);

bool IsUserdata(int luaType) { return luaType == LUA_TUSERDATA || luaType == LUA_TLIGHTUSERDATA; }

// Entries 1 to min(length, N) of a list, or a vector userdata.
template <class X>
void FetchVector(lua_State* L, int index, int luaType, X& out, LuaErrorSink sink) {
    constexpr u32 kSize = bind::internal::kFloatVectorSize<X>;
    if (luaType == LUA_TTABLE) {
        const int table = Absolute(L, index);
        const u32 count = std::min(u32(lua_objlen(L, table)), kSize);
        for (u32 i = 0; i < count; ++i) {
            lua_rawgeti(L, table, int(i + 1));
            const int type = lua_type(L, -1);
            if (type != LUA_TNUMBER) {
                LuaArgTypeError(L, -1, TypeName<float>::Get(), lua_typename(L, type), sink);
                lua_pop(L, 1);
                return;
            }
            out[i] = float(lua_tonumber(L, -1));
            lua_pop(L, 1);
        }
    } else if (IsUserdata(luaType)) {
        FetchLuaUserdataCopy(L, index, luaType, out, sink);
    } else {
        LuaArgTypeError(L, index, TypeName<X>::Get(), lua_typename(L, luaType), sink);
    }
}

// A fixed array from a list: key 0 (when present) fills slot 0 and keys 1, 2,
// ... the slots after it; otherwise keys 1, 2, ... fill slots 0, 1, ....
// Keys past the array and slots the list leaves out are untouched.
template <class E, u32 N>
void FetchFixedArray(lua_State* L, int index, int luaType, E (&out)[N], Scope* scratch, LuaErrorSink sink) {
    if (luaType == LUA_TNIL) return;
    if (luaType != LUA_TTABLE) {
        RaiseValueError(L, index, lua_texts::kExpectedTable, sink);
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
        if (FetchInteger(L, index, luaType, TypeName<u32>::Get(), value, sink)) out = u32(value);
    } else if constexpr (std::is_enum_v<X>) {
        s64 value = 0;
        if (FetchInteger(L, index, luaType, TypeName<X>::Get(), value, sink)) out = X(s32(value));
    } else if constexpr (std::is_same_v<X, const char*>) {
        out = internal::FetchString(L, index, luaType, sink);
    } else if constexpr (bind::internal::kFloatVectorSize<X> != 0) {
        FetchVector(L, index, luaType, out, sink);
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

// The Lua form of the record with each member's own conversion.
template <class T>
struct PhysicsLuaRecord {
    static constexpr auto BuildMembers() {
        auto out = lua_glue::Glue<T>::kMembers;
        bind::internal::ForEachItemOf<T, bind::ItemKind::Field>(
            [&]<u32 I, class C, class M>(const bind::FieldItem<C, M>&) {
                out[I].luaFetch = &FetchMemberAt<std::remove_cv_t<M>>;
            });
        return out;
    }
    static constexpr auto kMembers = BuildMembers();
    static constexpr bind::TypeBinding Build() {
        bind::TypeBinding t = lua_glue::Glue<T>::value;
        t.members = {kMembers.data(), u32(kMembers.size())};
        return t;
    }
    static constexpr bind::TypeBinding value = Build();
};

}  // namespace

#define tqPHYSICS_LUA_RECORD_GET(T) \
    const bind::TypeBinding& LuaRecord<T>::Get() { return PhysicsLuaRecord<T>::value; }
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
