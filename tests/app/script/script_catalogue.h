#pragma once
// The game's script catalogue as the tests walk it: the records the
// registration list hands to Lua, less those that are no game script type.
#include <cstring>
#include <string>
#include <vector>

#include "lua/lua_support.h"
#include "script/game_lua_types.h"
#include "tavik/core/bind.h"

namespace tavik::test {

inline bool InNameList(const char* name, ArrayView<const char* const> names) {
    for (const char* n : names)
        if (strcmp(n, name) == 0) return true;
    return false;
}

// Registered by the same list but not game script types: engine handles,
// enumerations, and the track-effect and ambient-occlusion records.
inline constexpr const char* kOutsideScriptCatalogue[] = {
    "Scope",     "Vec3",        "TrackType",           "GameRules",         "SectorUpgradeType",
    "TrackEffect", "TrackEffectShape", "TrackEffectDescription", "TrackEffectConfig", "AofxLayerProcess",
    "AofxBlurRadius", "AofxSampleCount", "AofxLayer",      "AofxParams"};
inline constexpr u32 kScriptCatalogueSize = 87;

// Types whose boxes run a destructor when collected. The loadout keeps
// copies of its texts, so it is one of them.
inline constexpr const char* kScriptFinaliserTypes[] = {
    "CarConfig",        "ControlIconTracker", "HubBestTimesConfig", "HubHomeConfig",
    "HubLeagueMenuDef", "HubLeagueMenuPanelData", "HubSplashConfig", "HudConfig",
    "LuaScope",         "PlayerNameBillboardsData", "PopupData",    "RaceRules",
    "TriggerCollection", "VehicleEditorMenuDef", "VehicleHudData",  "VehicleHUDGroup",
    "VehiclePaintConfig", "LoadoutConfig"};

// SetMembers refuses every table for these.
inline constexpr const char* kScriptRefusingTypes[] = {
    "AssetName",  "LuaScope",     "WetnessHacks", "TriggerCollection",  "LuaVehicle",
    "VehicleUserInput", "SectorBarrierColours", "StartingLine", "Tavik", "ControlIconTracker"};

// Printed as "class tavik::..." rather than "struct tavik::...".
inline constexpr const char* kScriptClassTypes[] = {"ControlIconTracker", "LuaVehicle", "StartingLine",
                                                    "TriggerCollection"};

inline std::vector<const bind::TypeBinding*> ScriptCatalogueRecords() {
    std::vector<const bind::TypeBinding*> records;
    for (GameLuaTypeGetter getter : GameLuaTypes())
        if (!InNameList(getter().name, kOutsideScriptCatalogue)) records.push_back(&getter());
    return records;
}

// The entries by their names; null when the record has none.
inline const bind::ConstructorBinding* ConstructorNamed(const bind::TypeBinding& t, const char* name) {
    for (const bind::ConstructorBinding& c : t.constructors)
        if (strcmp(c.name, name) == 0) return &c;
    return nullptr;
}

// A Lua state with the game's types registered.
class GameScriptFixture : public LuaFixture {
protected:
    GameScriptFixture() { RegisterGameLuaTypes(L); }

    // The value of a Lua expression, left on top when it is a userdata;
    // false (nothing left) otherwise. The types built only natively report
    // and give nil.
    bool PushUserdataResult(const std::string& expression) {
        const std::string source = "return " + expression;
        if (luaL_loadstring(L, source.c_str()) != 0) {
            ADD_FAILURE() << lua_tostring(L, -1);
            lua_pop(L, 1);
            return false;
        }
        return CallForUserdata(0, expression.c_str());
    }
    // The same for an entry called with the global argument, if any.
    bool PushUserdataResult(lua_CFunction entry, const char* argument = nullptr) {
        lua_pushcfunction(L, entry);
        if (argument) lua_getglobal(L, argument);
        return CallForUserdata(argument ? 1 : 0, "entry");
    }
    template <class T>
    T& BoxObject(int index) {
        return *static_cast<T*>(static_cast<LuaBoxHeader*>(lua_touserdata(L, index))->object);
    }
    // A value of t as scripts make one: the "[default]" entry's box, or one
    // from arguments for the types without default construction (the
    // tracker's arrays go into the scope under the global scopeName).
    std::string ValueExpression(const bind::TypeBinding& t, const std::string& scopeName) {
        const std::string name = t.name;
        if (name == "StartingLine") return "GcNew.StartingLine({1}, {2}, {3})";
        if (name == "ControlIconTracker") return "GcNew.ControlIconTracker(" + scopeName + ", 'menu', {'a'})";
        const std::string global = "DefaultOf_" + name;
        lua_pushcfunction(L, ConstructorNamed(t, "[default]")->luaGcNew);
        lua_setglobal(L, global.c_str());
        return global + "()";
    }

private:
    bool CallForUserdata(int arguments, const char* what) {
        ExpectAssertions expect;
        if (lua_pcall(L, arguments, 1, 0) != 0) {
            ADD_FAILURE() << what << ": " << lua_tostring(L, -1);
            lua_pop(L, 1);
            return false;
        }
        if (lua_type(L, -1) == LUA_TUSERDATA) return true;
        lua_pop(L, 1);
        return false;
    }
};

}  // namespace tavik::test
