#pragma once
// The script calls of the game's start-up: the global functions main and
// GlobalGuiFonts of game.lua, and the reading of the fonts they list.
#include "tavik/core/array.h"
#include "tavik/lua/lua.h"
#include "tavik/ui/gui_font_name.h"

namespace tavik {

// main(scope, 1); a missing main is reported through PCallFailure.
void CallScriptMain(LuaState& state, Scope& scope);

// GlobalGuiFonts() read as a font list: a table (an entry at index 0 comes
// first, then 1..n), or an ArrayData<GuiFontName> userdata; each entry a
// table {name = "...", sizes = ...} converted by GuiFontName's bound record
// (sizes a table of numbers or an ArrayData<float>), or a GuiFontName
// userdata. Anything
// else is reported to the state's error callback, whose Retry runs the call
// again; given up, that value stays empty. Empty when the global is missing.
void CallScriptGuiFonts(ArrayData<GuiFontName>& out, LuaState& state);

// The conversion itself, of the value at index.
void FetchGuiFonts(lua_State* L, int index, ArrayData<GuiFontName>& out, LuaErrorSink sink);

}  // namespace tavik
