#pragma once
// The vehicle HUD's script records: its tuning (colours, levels, timings and
// the named node groups the lessons toggle), and per vehicle the HUD model of
// each HUD type with the HUD sheet texture. Include this header wherever one
// of them crosses to or from Lua through vehicle_hud_lua.h. The gameplay
// holds them; the HUD reads them.
#include "tavik/core/array.h"
#include "tavik/core/array_names.h"
#include "tavik/core/asset_name.h"
#include "tavik/core/bind.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

// HUD model node names shown or hidden together.
struct VehicleHUDGroup {
    rde::string name;
    ArrayData<rde::string> nodes;

    VehicleHUDGroup() = default;
    VehicleHUDGroup(const VehicleHUDGroup& rhs) { *this = rhs; }
    VehicleHUDGroup& operator=(const VehicleHUDGroup& rhs);
};

struct alignas(16) VehicleHudData {
    TVec4<float> energyColour{};
    TVec4<float> drainFadeFrom{};
    TVec4<float> drainFadeTo{};
    float drainFadeRate = 0.0f;
    float drainOnTime = 0.0f;
    float drainOffTime = 0.0f;
    TVec4<float> gainFadeFrom{};
    TVec4<float> gainFadeTo{};
    float gainFadeRate = 0.0f;
    float gainOnTime = 0.0f;
    float gainOffTime = 0.0f;
    float sectorDiffDisplayTime = 0.0f;
    float sectorDiffFadeTime = 0.0f;
    TVec4<float> chargeColour{};
    TVec4<float> dischargeColour{};
    TVec4<float> plasmaColour{};
    TVec4<float> unknownColour{};
    float upgradeEmmisive = 0.0f;
    TVec4<float> plasmaMeterColour{};
    float plasmaMeterEmmisive = 0.0f;
    float fusionIconMinScale = 0.0f;
    float fusionIconMaxScale = 0.0f;
    float fusionIconAnimationTime = 0.0f;
    float vehicleUpgradeArrowTime = 0.0f;
    TVec4<float> vehicleUpgradeFullTint{};
    TVec4<float> vehicleUpgradeTint{};
    TVec4<float> vehicleUpgradeMaxxedTint{};
    TVec4<float> vehicleUpgradeUnrevealedTint{};
    TVec4<float> vehicleUpgradeUnavailableTint{};
    TVec4<float> sectorSelectDisabledColour{};
    float arrowMinEmissive = 0.0f;
    float arrowMaxEmissive = 0.0f;
    float arrowOutsideOnTime = 0.0f;
    float arrowMiddleOnTime = 0.0f;
    float arrowInsideOnTime = 0.0f;
    float arrowFadeInTime = 0.0f;
    ArrayData<VehicleHUDGroup> groups;

    VehicleHudData() = default;
    VehicleHudData(const VehicleHudData& rhs) { *this = rhs; }
    // Every group is copied; the groups held before are freed.
    VehicleHudData& operator=(const VehicleHudData& rhs);
};

// A vehicle's HUD models, one per HUD type, and its HUD sheet texture. Names
// read from scripts are interned, so a record outlives the script's strings.
struct HudConfig {
    static constexpr s32 COCKPIT = 0;
    static constexpr s32 COCKPIT_VR = 1;
    static constexpr s32 TRAILING = 2;

    ArrayData<AssetName> geo;
    AssetName texture;

    HudConfig() = default;
    HudConfig(const HudConfig& rhs) { *this = rhs; }
    HudConfig& operator=(const HudConfig& rhs);
    HudConfig(HudConfig&&) noexcept = default;
    HudConfig& operator=(HudConfig&&) noexcept = default;
};

}  // namespace tavik

tqREFLECT(tavik::VehicleHUDGroup, "struct tavik::VehicleHUDGroup", tqFIELD(name), tqFIELD(nodes),
          bind::LuaExposedWithTable());
tqTYPE_NAME((tavik::ArrayData<tavik::VehicleHUDGroup>), "struct tavik::ArrayData<struct tavik::VehicleHUDGroup,0> ");
tqTYPE_NAME((tavik::ArrayData<tavik::AssetName>), "struct tavik::ArrayData<struct tavik::AssetName,0> ");
tqREFLECT(tavik::VehicleHudData, "struct tavik::VehicleHudData", tqFIELD(energyColour), tqFIELD(drainFadeFrom),
          tqFIELD(drainFadeTo), tqFIELD(drainFadeRate), tqFIELD(drainOnTime), tqFIELD(drainOffTime),
          tqFIELD(gainFadeFrom), tqFIELD(gainFadeTo), tqFIELD(gainFadeRate), tqFIELD(gainOnTime),
          tqFIELD(gainOffTime), tqFIELD(sectorDiffDisplayTime), tqFIELD(sectorDiffFadeTime), tqFIELD(chargeColour),
          tqFIELD(dischargeColour), tqFIELD(plasmaColour), tqFIELD(unknownColour), tqFIELD(upgradeEmmisive),
          tqFIELD(plasmaMeterColour), tqFIELD(plasmaMeterEmmisive), tqFIELD(fusionIconMinScale),
          tqFIELD(fusionIconMaxScale), tqFIELD(fusionIconAnimationTime), tqFIELD(vehicleUpgradeArrowTime),
          tqFIELD(vehicleUpgradeFullTint), tqFIELD(vehicleUpgradeTint), tqFIELD(vehicleUpgradeMaxxedTint),
          tqFIELD(vehicleUpgradeUnrevealedTint), tqFIELD(vehicleUpgradeUnavailableTint),
          tqFIELD(sectorSelectDisabledColour), tqFIELD(arrowMinEmissive), tqFIELD(arrowMaxEmissive),
          tqFIELD(arrowOutsideOnTime), tqFIELD(arrowMiddleOnTime), tqFIELD(arrowInsideOnTime),
          tqFIELD(arrowFadeInTime), tqFIELD(groups), bind::LuaExposedWithTable());
tqREFLECT(tavik::HudConfig, "struct tavik::HudConfig", tqFIELD(geo), tqFIELD(texture), tqENUMERATOR(COCKPIT),
          tqENUMERATOR(COCKPIT_VR), tqENUMERATOR(TRAILING), bind::LuaExposedWithTable());
