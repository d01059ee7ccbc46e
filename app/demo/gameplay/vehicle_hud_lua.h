#pragma once
// The vehicle HUD records' script rules. Include this header wherever one of
// them crosses to or from Lua.
#include "gameplay/vehicle_hud_data.h"
#include "tavik/lua/lua_glue.h"

namespace tavik {

// Texts copied, lists by the array rules, names interned; the rest by the
// generic rules (vehicle_hud_data.cpp).
template <>
struct LuaRecord<VehicleHUDGroup> {
    static const bind::TypeBinding& Get();
};
template <>
struct LuaRecord<VehicleHudData> {
    static const bind::TypeBinding& Get();
};
template <>
struct LuaRecord<HudConfig> {
    static const bind::TypeBinding& Get();
};

// An asset name from a name object only (a text or nil is a type error), its
// text interned.
void FetchLuaAssetName(lua_State* L, int index, AssetName& out, LuaErrorSink sink);

void RegisterVehicleHudLuaTypes(lua_State* L);

}  // namespace tavik
