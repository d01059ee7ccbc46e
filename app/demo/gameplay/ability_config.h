#pragma once
// One ability of a loadout as the scripts describe it. Its texts belong to
// whoever loaded it (a scope given to the load).
#include "tavik/core/bind.h"
#include "tavik/core/types.h"

namespace tavik {

struct TrackAbilityComponent;

struct AbilityConfig {
    enum AbilityType : s32 {
        None = 0,
        SectorEnergyGift = 1,
        SectorEnergySteal = 2,
        SectorPlasma = 3,
        SectorDelete = 4,
        VehicleEngine = 5,
        VehicleWheels = 6,
        VehicleCapacitor = 7,
        VehicleBoost = 8,
        TrackAbility = 9,
    };

    const char* displayName = "";
    const char* hudIconTexture = "";
    AbilityType abilityType = None;
    // The effect a TrackAbility slot installs; null otherwise.
    TrackAbilityComponent* trackAbility = nullptr;
};

}  // namespace tavik

tqREFLECT(tavik::AbilityConfig::AbilityType, "enum tavik::AbilityConfig::AbilityType",
          ::tavik::bind::ScriptName("AbilityType"), tqENUMERATOR(None), tqENUMERATOR(SectorEnergyGift),
          tqENUMERATOR(SectorEnergySteal), tqENUMERATOR(SectorPlasma), tqENUMERATOR(SectorDelete),
          tqENUMERATOR(VehicleEngine), tqENUMERATOR(VehicleWheels), tqENUMERATOR(VehicleCapacitor),
          tqENUMERATOR(VehicleBoost), tqENUMERATOR(TrackAbility));
