#include "track/track_cells.h"

#include "tavik/lua/lua.h"
#include "tavik/lua/lua_call.h"
#include "tavik/lua/lua_glue.h"

namespace tavik {

namespace {
constexpr const char* kTrackCellsConfigFn = "GetConfig";
}  // namespace

CB_TrackCells LoadTrackCellsConfig(LuaState& lua) {
    lua_State* L = lua.L;
    if (!L) return CB_TrackCells();
    // Unlike the gameplay hooks, a script without the function is no fault:
    // the track keeps the defaults.
    lua_getglobal(L, kTrackCellsConfigFn);
    const bool present = lua_isfunction(L, -1);
    lua_pop(L, 1);
    if (!present) return CB_TrackCells();
    return LuaPCallResult<2>(
        lua, LuaGlobalKey(kTrackCellsConfigFn, true), 1, CB_TrackCells(),
        [](lua_State* S, int first, CB_TrackCells& out, LuaErrorSink sink) {
            FetchLuaRecord(S, first, lua_type(S, first), out, nullptr, sink);
        },
        "config/", "TrackEffectsVisual");
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::CB_TrackCells);
