/*
 * Copies the vehicle HUD records deeply and defines how they are read from Lua. The assignments go
 * through CopyArray, so groups and their node lists are duplicated element by element. For
 * scripts, each record's type binding is built with VehicleHudFetch, which picks a reader by the
 * member's C++ type and leaves types without a rule of their own to the generic reader. Asset
 * names pass through FetchLuaAssetName, which interns their text so that a record does not depend
 * on the script's memory.
 */
#include <type_traits>
#include "gameplay/vehicle_hud_data.h"

#include "gameplay/vehicle_hud_lua.h"
#include "tavik/core/interned_names.h"
#include "tavik/core/memory_tags.h"
#include "tavik/lua/lua_call.h"

namespace tavik {

namespace {

// Assigns element by element so that each element's own operator= runs: copying groups calls
// VehicleHUDGroup's assignment, which in turn copies its nodes through here. The target ends with
// exactly the source's length, so an empty source empties it.
template <class T>
void CopyArray(ArrayData<T>& to, const ArrayData<T>& from) {
    if (&to == &from) return;
    to.Resize(from.Length());
    for (u32 i = 0; i < from.Length(); ++i) to[i] = from[i];
}

}  // namespace

VehicleHUDGroup& VehicleHUDGroup::operator=(const VehicleHUDGroup& rhs) {
    if (this == &rhs) return *this;
    name = rhs.name;
    CopyArray(nodes, rhs.nodes);
    return *this;
}

// The copy constructor also runs through this assignment, so a field added to the struct needs a
// line here as well; without it, a copied object would keep the field's default and an assigned
// one its old value.
VehicleHudData& VehicleHudData::operator=(const VehicleHudData& rhs) {
    if (this == &rhs) return *this;
    energyColour = rhs.energyColour;
    drainFadeFrom = rhs.drainFadeFrom;
    drainFadeTo = rhs.drainFadeTo;
    drainFadeRate = rhs.drainFadeRate;
    drainOnTime = rhs.drainOnTime;
    drainOffTime = rhs.drainOffTime;
    gainFadeFrom = rhs.gainFadeFrom;
    gainFadeTo = rhs.gainFadeTo;
    gainFadeRate = rhs.gainFadeRate;
    gainOnTime = rhs.gainOnTime;
    gainOffTime = rhs.gainOffTime;
    sectorDiffDisplayTime = rhs.sectorDiffDisplayTime;
    sectorDiffFadeTime = rhs.sectorDiffFadeTime;
    chargeColour = rhs.chargeColour;
    dischargeColour = rhs.dischargeColour;
    plasmaColour = rhs.plasmaColour;
    unknownColour = rhs.unknownColour;
    upgradeEmmisive = rhs.upgradeEmmisive;
    plasmaMeterColour = rhs.plasmaMeterColour;
    plasmaMeterEmmisive = rhs.plasmaMeterEmmisive;
    fusionIconMinScale = rhs.fusionIconMinScale;
    fusionIconMaxScale = rhs.fusionIconMaxScale;
    fusionIconAnimationTime = rhs.fusionIconAnimationTime;
    vehicleUpgradeArrowTime = rhs.vehicleUpgradeArrowTime;
    vehicleUpgradeFullTint = rhs.vehicleUpgradeFullTint;
    vehicleUpgradeTint = rhs.vehicleUpgradeTint;
    vehicleUpgradeMaxxedTint = rhs.vehicleUpgradeMaxxedTint;
    vehicleUpgradeUnrevealedTint = rhs.vehicleUpgradeUnrevealedTint;
    vehicleUpgradeUnavailableTint = rhs.vehicleUpgradeUnavailableTint;
    sectorSelectDisabledColour = rhs.sectorSelectDisabledColour;
    arrowMinEmissive = rhs.arrowMinEmissive;
    arrowMaxEmissive = rhs.arrowMaxEmissive;
    arrowOutsideOnTime = rhs.arrowOutsideOnTime;
    arrowMiddleOnTime = rhs.arrowMiddleOnTime;
    arrowInsideOnTime = rhs.arrowInsideOnTime;
    arrowFadeInTime = rhs.arrowFadeInTime;
    CopyArray(groups, rhs.groups);
    return *this;
}

// Only copying needs this; moves are defaulted in the class and take the members over directly.
HudConfig& HudConfig::operator=(const HudConfig& rhs) {
    if (this == &rhs) return *this;
    CopyArray(geo, rhs.geo);
    texture = rhs.texture;
    return *this;
}

void FetchLuaAssetName(lua_State* L, int index, AssetName& out, LuaErrorSink sink) {
    const int luaType = lua_type(L, index);
    // Only a name object: a plain string would name an asset nobody hashed
    // through the AssetName constructor, and a hole in a list names none.
    if (luaType == LUA_TUSERDATA || luaType == LUA_TLIGHTUSERDATA) {
        AssetName name;
        // The sink's failure count before the fetch is compared with the count after it: if it
        // goes from 2 to 3, this object failed to read and out keeps its former value. Filling a
        // local name first is what makes that possible.
        const u32 before = sink ? sink->failures : 0;
        FetchLuaUserdataCopy(L, index, luaType, name, sink);
        if (sink && sink->failures != before) return;
        // The object's text belongs to the script.
        out.name = name.name;
        out.strName = InternName(name.strName);
    } else {
        LuaArgTypeError(L, index, TypeName<AssetName>::Get(), lua_typename(L, luaType), sink);
    }
}

namespace {

// The branches are chosen at compile time from the member type M, so destination must point to an
// M. A member type that needs special treatment gets a branch before the final else; for example,
// the float and colour members, and the node list of a group, take the generic path.
template <class M>
struct VehicleHudFetch {
    static void Fetch(lua_State* L, int index, int luaType, void* destination, Scope* scratch, LuaErrorSink sink) {
        M& out = *static_cast<M*>(destination);
        if constexpr (std::is_same_v<M, rde::string>) {
            FetchLuaResult(L, index, out, sink);
        } else if constexpr (std::is_same_v<M, AssetName>) {
            FetchLuaAssetName(L, index, out, sink);
        } else if constexpr (std::is_same_v<M, ArrayData<AssetName>>) {
            // The list reader calls this for each element, so a wrong element is reported by the
            // same rule as a single name.
            FetchLuaArray(L, index, out, sink, [](lua_State* S, int i, AssetName& name, LuaErrorSink s) {
                FetchLuaAssetName(S, i, name, s);
            });
        } else if constexpr (std::is_same_v<M, ArrayData<VehicleHUDGroup>>) {
            FetchLuaArray(L, index, out, sink,
                          [scratch](lua_State* S, int i, VehicleHUDGroup& group, LuaErrorSink s) {
                              // The element's Lua type is looked up anew because luaType describes
                              // the whole list, not the item at i. The scratch scope is passed on
                              // for the nested record's own members.
                              FetchLuaRecord(S, i, lua_type(S, i), group, scratch, s);
                          });
        } else {
            LuaFetchMember<M>(L, index, luaType, destination, scratch, sink);
        }
    }
    static constexpr bind::LuaFetchFn kFetch = &Fetch;
};

}  // namespace

// The binding is a static of the template instance, so every caller gets a reference to the same
// object, including the registration below.
const bind::TypeBinding& LuaRecord<VehicleHUDGroup>::Get() {
    return LuaRecordWith<VehicleHUDGroup, VehicleHudFetch>::value;
}
const bind::TypeBinding& LuaRecord<VehicleHudData>::Get() {
    return LuaRecordWith<VehicleHudData, VehicleHudFetch>::value;
}
const bind::TypeBinding& LuaRecord<HudConfig>::Get() { return LuaRecordWith<HudConfig, VehicleHudFetch>::value; }

void RegisterVehicleHudLuaTypes(lua_State* L) {
    RegisterType(L, LuaRecord<VehicleHUDGroup>::Get());
    RegisterType(L, LuaRecord<VehicleHudData>::Get());
    RegisterType(L, LuaRecord<HudConfig>::Get());
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::VehicleHUDGroup);
tqREGISTER_TYPE(tavik::VehicleHudData);
tqREGISTER_TYPE(tavik::HudConfig);
