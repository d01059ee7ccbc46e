#pragma once
// The sector systems' reads of the script's "sectorupgrades" table: each a
// protected call with no argument; a missing function, a missing table or
// a failed call gives zeros.
#include "tavik/lua/lua_call.h"

namespace tavik::internal {

// Three results of one type.
template <class T>
void SectorReadThree(LuaState& lua, const LuaTableReference& table, const char* function, T* out) {
    struct Three {
        T v[3] = {};
    };
    const Three got = (!lua.L || table.Empty())
                          ? Three()
                          : LuaPCallResult<0>(lua, LuaTableKey(&table, function), 3, Three(),
                                              [](lua_State* L, int first, Three& r, LuaErrorSink sink) {
                                                  for (int i = 0; i < 3; ++i)
                                                      FetchLuaValue<T>(L, first + i, lua_type(L, first + i), r.v[i],
                                                                       nullptr, sink);
                                              });
    for (int i = 0; i < 3; ++i) out[i] = got.v[i];
}

// One record, from a table or an object of its type.
template <class Record>
Record SectorReadRecord(LuaState& lua, const LuaTableReference& table, const char* function) {
    return LuaCallTableForRecord(lua, table, function, Record());
}

}  // namespace tavik::internal
