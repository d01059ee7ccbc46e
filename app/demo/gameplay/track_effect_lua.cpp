/*
 * Builds the Lua bindings of the effect description and the effect configuration and registers
 * both with a state. Each member gets its reader at compile time from its declared type: one-byte
 * enumerations, engine strings and fixed arrays use the readers here, other fetchable types the
 * general one from the glue. The resulting record then has its SetMembers entry replaced by a
 * wrapper that refuses a plain table as the target.
 */
#include "gameplay/track_effect_lua.h"

#include <cmath>
#include <type_traits>

#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/lua/lua_texts.h"

namespace tavik {

template <class E>
void FetchLuaEnumByte(lua_State* L, int index, int luaType, void* destination, Scope*, LuaErrorSink sink) {
    // Exactly one byte is written through the untyped pointer, so a wider enumeration would keep
    // old data in its other bytes.
    static_assert(sizeof(E) == 1, "a 1-byte enumeration");
    if (luaType != LUA_TNUMBER) LuaArgTypeError(L, index, TypeName<E>::Get(), lua_typename(L, luaType), sink);
    // Converting a value no integer holds is undefined: such values give 0.
    const double v = lua_tonumber(L, index);
    // 3.9 gives 3 and -1 gives 255. The bound lies just below 2^63, so each value that passes it
    // fits the signed integer.
    const s64 whole = std::isfinite(v) && std::fabs(v) < 9.0e18 ? s64(v) : 0;
    *static_cast<u8*>(destination) = u8(u64(whole) & 0xFF);
}

template <class E, u32 N>
void FetchLuaFixedArray(lua_State* L, int index, int luaType, void* destination, Scope*, LuaErrorSink sink) {
    if (luaType == LUA_TNIL) return;
    if (luaType != LUA_TTABLE) {
        // Only a table can be indexed: anything else leaves the array as it was.
        internal::LuaExpectedTableError(L, index, sink);
        return;
    }
    const int top = lua_gettop(L);
    // A relative index would point elsewhere once the loop pushes values, so it is made absolute:
    // -1 with 5 values on the stack becomes 5. Pseudo-indices stay as they are.
    if (index < 0 && index > LUA_REGISTRYINDEX) index += top + 1;
    E* out = static_cast<E*>(destination);
    const u32 length = u32(lua_objlen(L, index));
    lua_rawgeti(L, index, 0);
    const bool zeroBased = lua_type(L, -1) != LUA_TNIL;
    lua_pop(L, 1);
    // Element i comes from key i when the table is 0-based, else from key i + 1.
    const u32 first = zeroBased ? 0 : 1;
    // The length leaves out key 0, hence the extra 1: with N = 9, a 0-based table of length 8
    // gives 9 elements from keys 0 to 8, and a longer one also stops at 9.
    const u32 count = zeroBased ? 1 + (length < N - 1 ? length : N - 1) : (length < N ? length : N);
    for (u32 i = 0; i < count; ++i) {
        lua_rawgeti(L, index, int(i + first));
        internal::FetchNumber(L, -1, lua_type(L, -1), out[i], sink);
        lua_pop(L, 1);
    }
    if (!tqVerifyMsg(lua_gettop(L) == top, "lua_gettop(L) == top")) lua_settop(L, top);
}

namespace {

void FetchLuaEngineString(lua_State* L, int index, int luaType, void* destination, Scope*, LuaErrorSink sink) {
    const char* text = internal::FetchString(L, index, luaType, sink);
    *static_cast<rde::string*>(destination) = text ? text : "";
}

// Each member's reader by its declared type.
template <class M>
constexpr bind::LuaFetchFn TrackEffectFetchFor() {
    // A member type that no branch covers gets a null reader instead of a compile error.
    if constexpr (std::is_same_v<M, TrackEffect::Type> || std::is_same_v<M, TrackEffectShape::Type>)
        return &FetchLuaEnumByte<M>;
    else if constexpr (std::is_same_v<M, rde::string>)
        return &FetchLuaEngineString;
    else if constexpr (std::is_array_v<M>)
        return &FetchLuaFixedArray<std::remove_extent_t<M>, u32(std::extent_v<M>)>;
    else if constexpr (lua_glue::MemberFetchable<M>())
        return &LuaFetchMember<M>;
    else
        return nullptr;
}
template <class M>
struct TrackEffectFetch {
    static constexpr bind::LuaFetchFn kFetch = TrackEffectFetchFor<M>();
};

// "SetMembers" with a table as its target: the table would be filled and
// dropped, so the call stops with the reason rather than going on.
template <class T>
int TrackEffectSetMembers(lua_State* L) {
    if (lua_gettop(L) == 2 && lua_type(L, 1) == LUA_TTABLE) {
        tqAssertMsg(false, "scratch");
        tqLogError(lua_texts::kChannel, "%s\n", lua_texts::kScratchScopeRequired);
        // luaL_error does not return, so the wrapper below runs only for the other argument forms.
        luaL_error(L, "%s", lua_texts::kScratchScopeRequired);
    }
    return LuaSetMembersWrapper<T>(L);
}

template <class T>
struct TrackEffectLuaRecord {
    static constexpr bind::TypeBinding Build() {
        // The copy and the swapped entry are constant expressions, so the record is ready before
        // any run-time initialisation.
        bind::TypeBinding t = LuaRecordWith<T, TrackEffectFetch>::value;
        t.luaSetMembers = &TrackEffectSetMembers<T>;
        return t;
    }
    static constexpr bind::TypeBinding value = Build();
};

}  // namespace

const bind::TypeBinding& LuaRecord<TrackEffectDescription>::Get() {
    return TrackEffectLuaRecord<TrackEffectDescription>::value;
}
const bind::TypeBinding& LuaRecord<TrackEffectConfig>::Get() { return TrackEffectLuaRecord<TrackEffectConfig>::value; }

void RegisterTrackEffectLuaTypes(lua_State* L) {
    RegisterType(L, LuaRecord<TrackEffectDescription>::Get());
    RegisterType(L, LuaRecord<TrackEffectConfig>::Get());
}

// The template bodies are visible only in this unit, so an instance used elsewhere has to be
// listed here.
template void FetchLuaEnumByte<TrackEffect::Type>(lua_State*, int, int, void*, Scope*, LuaErrorSink);
template void FetchLuaEnumByte<TrackEffectShape::Type>(lua_State*, int, int, void*, Scope*, LuaErrorSink);
template void FetchLuaFixedArray<float, TrackEffectShape::COUNT>(lua_State*, int, int, void*, Scope*, LuaErrorSink);

}  // namespace tavik
