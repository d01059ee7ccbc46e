#pragma once
// The menu models the game script names through the global "GetMenuConfig",
// the track's starting line its rules instance gives through
// "GetStartingLine", and the scene's test for a script function it may call:
// a global (or a function field of a global table) that is missing or of
// another kind is skipped without a report.
//
// Threads: the Lua thread.
#include "tavik/core/bind.h"
#include "tavik/core/types.h"

struct lua_State;

namespace tavik {

class LuaState;
class LuaTableReference;
class Scope;
class StartingLine;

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

// rules:GetStartingLine(scope): the method of the rules instance, called with
// the instance as self and scope (nil when null) as the scope the script
// makes the line in. No method, a script error or a nil result give null.
StartingLine* ReadStartingLine(LuaState& lua, const LuaTableReference& rules, Scope* scope);

}  // namespace tavik

tqREFLECT(tavik::MenuConfig, "struct tavik::MenuConfig", tqFIELD(loadingIconGeo), tqFIELD(geo),
          tqFIELD(vehicleSelectGeo), tqFIELD(inGameGeo), tqFIELD(pitChangerGeo), tqFIELD(pitChanger2Geo),
          tqFIELD(pitChanger3Geo), tqFIELD(pitAdvertGeo));
