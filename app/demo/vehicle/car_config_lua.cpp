/*
 * Supplies the binding that fills a CarConfig from Lua, with one fetch function for each member
 * type. The binding calls through an untyped pointer; CarConfigFetch restores the type and
 * FetchCarValue picks the matching reader at compile time.
 */
#include "vehicle/car_config_lua.h"

#include <type_traits>

#include "tavik/lua/lua_call.h"

namespace tavik {

namespace {

template <class X>
constexpr bool kKeyValueList = false;
// Matches only vectors of pairs, which sends the part lists and trackPhysics to the list reader.
template <class K, class V>
constexpr bool kKeyValueList<rde::vector<rde::pair<K, V>>> = true;

template <class X>
void FetchCarValue(lua_State* L, int index, int luaType, X& out, Scope* scratch, LuaErrorSink sink) {
    // bool has to be caught here, since it is also an integral type and would otherwise be read as
    // a number.
    if constexpr (std::is_same_v<X, float> || std::is_same_v<X, bool>) {
        LuaFetchMember<X>(L, index, luaType, &out, scratch, sink);
    } else if constexpr (std::is_integral_v<X> || std::is_enum_v<X>) {
        // Keys, ids and counts: a 32-bit number, not checked against the enumeration.
        FetchLuaEnumeration(L, index, luaType, out, sink);
    } else if constexpr (std::is_same_v<X, rde::string>) {
        FetchLuaResult(L, index, out, sink);
    } else if constexpr (kKeyValueList<X>) {
        FetchLuaKeyValueList(L, index, luaType, out, scratch, sink);
    } else {
        // AssetName: a value of the type; a table is refused.
        FetchLuaRecord(L, index, luaType, out, scratch, sink);
    }
}

template <class M>
struct CarConfigFetch {
    // The cast is unchecked: destination must point to an M.
    static void Fetch(lua_State* L, int index, int luaType, void* destination, Scope* scratch, LuaErrorSink sink) {
        FetchCarValue(L, index, luaType, *static_cast<M*>(destination), scratch, sink);
    }
    static constexpr bind::LuaFetchFn kFetch = &Fetch;
};

}  // namespace

const bind::TypeBinding& LuaRecord<CarConfig>::Get() { return LuaRecordWith<CarConfig, CarConfigFetch>::value; }

}  // namespace tavik

tqREGISTER_TYPE(tavik::CarConfig);
