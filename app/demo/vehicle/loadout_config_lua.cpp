// The loadout's record: every member a text, copied out of Lua (a string;
// nil empties it; anything else is "Expected string").
#include "tavik/lua/lua_call.h"
#include "tavik/lua/lua_glue.h"
#include "vehicle/loadout_config.h"

namespace tavik {

namespace {

template <class M>
struct LoadoutFetch {
    static void Fetch(lua_State* L, int index, int, void* destination, Scope*, LuaErrorSink sink) {
        FetchLuaResult(L, index, *static_cast<M*>(destination), sink);
    }
    static constexpr bind::LuaFetchFn kFetch = &Fetch;
};

}  // namespace

const bind::TypeBinding& LuaRecord<LoadoutConfig>::Get() { return LuaRecordWith<LoadoutConfig, LoadoutFetch>::value; }

}  // namespace tavik

tqREGISTER_TYPE(tavik::LoadoutConfig);
