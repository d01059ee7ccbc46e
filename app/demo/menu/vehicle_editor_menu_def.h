#pragma once
// The vehicle editor's records from the scripts: the pages of its menu tree
// and the loadout preview's sizes.
#include "menu/hub_config.h"
#include "tavik/core/array.h"
#include "tavik/core/bind.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

// One page of the vehicle editor's menu, with the part ids its part grid
// offers and its sub-pages to any depth.
struct VehicleEditorMenuDef {
    static constexpr u32 kMaxDepth = HubLeagueMenuDef::kMaxDepth;

    rde::string menuId;
    ArrayData<rde::string> partIds;
    ArrayData<VehicleEditorMenuDef> subMenuIds;

    VehicleEditorMenuDef() = default;
    VehicleEditorMenuDef(const VehicleEditorMenuDef& rhs) { *this = rhs; }
    VehicleEditorMenuDef& operator=(const VehicleEditorMenuDef& rhs);
};

// Render-texture sizes of the vehicle editor's two loadout quads.
struct VehicleEditorLoadoutSelectData {
    u32 infoWidth = 0;
    u32 infoHeight = 0;
    u32 slotsWidth = 0;
    u32 slotsHeight = 0;
};

}  // namespace tavik

tqTYPE_NAME((tavik::ArrayData<tavik::VehicleEditorMenuDef>),
            "struct tavik::ArrayData<struct tavik::VehicleEditorMenuDef,0> ");
tqREFLECT(tavik::VehicleEditorMenuDef, "struct tavik::VehicleEditorMenuDef", tqFIELD(menuId), tqFIELD(partIds),
          tqFIELD(subMenuIds), bind::LuaExposedWithTable());
tqREFLECT(tavik::VehicleEditorLoadoutSelectData, "struct tavik::VehicleEditorLoadoutSelectData",
          tqFIELD(infoWidth), tqFIELD(infoHeight), tqFIELD(slotsWidth), tqFIELD(slotsHeight),
          bind::LuaExposedWithTable());

namespace tavik {

// Texts and nested pages follow the hub's rules (hub_config.cpp).
template <>
struct LuaRecord<VehicleEditorMenuDef> {
    static const bind::TypeBinding& Get();
};

}  // namespace tavik
