#pragma once
// The menu models the game script names through the global "GetMenuConfig",
// the track's starting line its rules instance gives through
// "GetStartingLine", and the scene's test for a script function it may call:
// a global (or a function field of a global table) that is missing or of
// another kind is skipped without a report.
//
// Threads: the Lua thread.
#include "tavik/core/asset_name.h"
#include "tavik/core/bind.h"
#include "tavik/core/types.h"
#include "tavik/lua/lua_glue.h"

struct lua_State;

namespace tavik {

class LuaState;
class LuaTableReference;
class Scope;
class StartingLine;

// Model names; the empty name when the script gives none. Scripts give
// name objects (GcNew.AssetName), whose texts are interned on the way in.
struct MenuConfig {
    AssetName loadingIconGeo;    // the render data's loading icon, "Menu_Loading"
    AssetName geo;               // the tutorial select menu's
    AssetName vehicleSelectGeo;  // the vehicle select menu's
    AssetName inGameGeo;         // the pause and results menus'
    AssetName pitChangerGeo;     // the hub platform's four, in its slot order
    AssetName pitChangerAMDGeo;
    AssetName pitChangerZSRGeo;
    AssetName pitAdZSRGeo;
};

// Whether a configured name names a model.
inline bool NamesAsset(const AssetName& name) { return name.name != AssetName().name; }

template <>
struct LuaRecord<MenuConfig> {
    static const bind::TypeBinding& Get();
};

// True when the global name (with field: that field of the global table
// name) is a function.
bool IsLuaFunction(lua_State* L, const char* name, const char* field = nullptr);

// "GetMenuConfig" called without arguments. A missing global gives the
// empty configuration; a global that is no function, a script error, or a
// result that is neither a table nor a MenuConfig, is reported and gives it
// too; a missing key is reported and stays empty; a plain string in place of
// a name object is the script's type error.
MenuConfig ReadMenuConfig(LuaState& lua);

// rules:GetStartingLine(scope): the method of the rules instance, called with
// the instance as self and scope (nil when null) as the scope the script
// makes the line in. No method, a script error or a nil result give null.
StartingLine* ReadStartingLine(LuaState& lua, const LuaTableReference& rules, Scope* scope);

}  // namespace tavik

tqREFLECT(tavik::MenuConfig, "struct tavik::MenuConfig", tqFIELD(loadingIconGeo), tqFIELD(geo),
          tqFIELD(vehicleSelectGeo), tqFIELD(inGameGeo), tqFIELD(pitChangerGeo), tqFIELD(pitChangerAMDGeo),
          tqFIELD(pitChangerZSRGeo), tqFIELD(pitAdZSRGeo), bind::LuaExposedWithTable());
