#pragma once
// The menu models the game script names through the global "GetMenuConfig",
// and the scene's test for a script function it may call: a global (or a
// function field of a global table) that is missing or of another kind is
// skipped without a report.
//
// Threads: the Lua thread.
#include "tavik/core/types.h"

struct lua_State;

namespace tavik {

class LuaState;

struct MenuConfig {
    static constexpr u32 kNameSize = 128;
    // Model names; empty when the script gives none.
    char loadingIconGeo[kNameSize] = {};
    char geo[kNameSize] = {};
    char vehicleSelectGeo[kNameSize] = {};
    char inGameGeo[kNameSize] = {};
    char pitChangerGeo[kNameSize] = {};
    char pitChanger2Geo[kNameSize] = {};
    char pitChanger3Geo[kNameSize] = {};
    char pitAdvertGeo[kNameSize] = {};
};

// True when the global name (with field: that field of the global table
// name) is a function.
bool IsLuaFunction(lua_State* L, const char* name, const char* field = nullptr);

// "GetMenuConfig" called without arguments. A missing global gives the
// empty configuration; a global that is no function, a script error, or a
// result that is not a table, is
// reported and gives it too; a missing key is reported and stays empty; a
// name too long for the record is reported and left empty.
MenuConfig ReadMenuConfig(LuaState& lua);

}  // namespace tavik
