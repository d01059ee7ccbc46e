/*
 * Calls a script function that returns a colour set and copies the result into a native value,
 * falling back to a default one when the call cannot be made or fails. The type is registered here
 * as well.
 */
#include "records/sector_barrier_colours.h"

#include "tavik/lua/lua_call.h"
#include "tavik/lua/lua_glue.h"
#include "tavik/lua/lua_texts.h"
#include "tavik/lua/lua_vectors.h"

namespace tavik {

SectorBarrierColours ReadSectorBarrierColours(LuaState& lua, const LuaTableReference& table, const char* function) {
    if (!lua.L || table.Empty()) return SectorBarrierColours();
    return LuaPCallResult<0>(
        lua, LuaTableKey(&table, function), 1, SectorBarrierColours(),
        [](lua_State* L, int first, SectorBarrierColours& out, LuaErrorSink sink) {
            // Remembering the count avoids a second report: if it goes from 2 to 3 during the
            // fetch, the type error is already noted and the null error is left out.
            const u32 before = sink ? sink->failures : 0;
            if (const SectorBarrierColours* got =
                    FetchLuaStrictPointer<SectorBarrierColours>(L, first, lua_type(L, first), sink)) {
                out = *got;
                return;
            }
            // A wrong type has been reported already; what is left is an empty reference.
            if (!sink || sink->failures == before) LuaRaiseArgError(L, first, lua_texts::kNullSelf, sink);
        });
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::SectorBarrierColours);
