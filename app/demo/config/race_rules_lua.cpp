// How scripts' values enter the race rules: texts from strings (nil empties
// one), enumerations from numbers only, nested records from an object or a
// table that names every member.
#include <type_traits>

#include "config/race_rules.h"
#include "tavik/lua/lua_call.h"
#include "tavik/lua/lua_glue.h"

namespace tavik {

namespace {

template <class M>
struct RaceRulesFetch {
    static void Fetch(lua_State* L, int index, int luaType, void* destination, Scope* scratch, LuaErrorSink sink) {
        M& out = *static_cast<M*>(destination);
        if constexpr (std::is_enum_v<M>)
            FetchLuaEnumeration(L, index, luaType, out, sink);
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
