// How scripts' values enter the race rules: texts from strings (nil empties
// one), enumerations from numbers only, nested records from an object or a
// table that names every member.
#include <cmath>
#include <type_traits>

#include "config/race_rules.h"
#include "tavik/lua/lua_call.h"
#include "tavik/lua/lua_glue.h"

namespace tavik {

namespace {

// Any 32-bit value is stored unchecked (the hub keeps 1, Tutorial, itself);
// a number no 32-bit value can hold has no defined conversion and is refused.
template <class E>
void FetchRuleEnumeration(lua_State* L, int index, int luaType, E& out, LuaErrorSink sink) {
    const double value = luaType == LUA_TNUMBER ? lua_tonumber(L, index) : 0.0;
    if (luaType != LUA_TNUMBER || !std::isfinite(value) || value < -2147483648.0 || value >= 4294967296.0) {
        LuaArgTypeError(L, index, TypeName<E>::Get(), lua_typename(L, luaType), sink);
        return;
    }
    out = static_cast<E>(static_cast<u32>(static_cast<s64>(value)));
}

template <class M>
struct RaceRulesFetch {
    static void Fetch(lua_State* L, int index, int luaType, void* destination, Scope* scratch, LuaErrorSink sink) {
        M& out = *static_cast<M*>(destination);
        if constexpr (std::is_enum_v<M>)
            FetchRuleEnumeration(L, index, luaType, out, sink);
        else if constexpr (std::is_same_v<M, rde::string>)
            FetchLuaResult(L, index, out, sink);
        else if constexpr (std::is_same_v<M, RRCellCollection> || std::is_same_v<M, RRSectorInGameUpgrade> ||
                           std::is_same_v<M, RREnergyBonus>) {
            if (luaType == LUA_TTABLE)
                FetchLuaTableToValueViaReflection(L, index, LuaRecord<M>::Get(), &out, scratch, false, sink);
            else if (const M* source = FetchLuaUserdataPointer<M>(L, index, luaType, sink))
                out = *source;
        } else
            LuaFetchMember<M>(L, index, luaType, destination, scratch, sink);
    }
    static constexpr bind::LuaFetchFn kFetch = &Fetch;
};

}  // namespace

const bind::TypeBinding& LuaRecord<RaceRules>::Get() { return LuaRecordWith<RaceRules, RaceRulesFetch>::value; }
const bind::TypeBinding& LuaRecord<RRCellCollection>::Get() {
    return LuaRecordWith<RRCellCollection, RaceRulesFetch>::value;
}

}  // namespace tavik
