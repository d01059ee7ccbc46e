#pragma once
// Makes what the race shows of its upgrades, in the gameplay's scope at the
// point of construction that needs it: the in-race upgrade menus and the
// effect materials. The flow layer supplies one; without it (tools and
// tests that build the gameplay from their own services) the race has none
// of them.
#include "tavik/core/types.h"

namespace tavik {

class AbilityUpgradeMenuHooks;
class EnergySystem;
class PlayerSystem;
class Scope;
class SectorUpgradeMenuHooks;
class SectorUpgradeSystem;
class UpgradeEffectMaterials;

class UpgradeViewFactory {
public:
    virtual SectorUpgradeMenuHooks* MakeSectorUpgradeMenu(Scope& scope, u32 numLocalPlayers, EnergySystem* energy,
                                                          SectorUpgradeSystem* sectorUpgrades, PlayerSystem* players,
                                                          bool plasma) = 0;
    virtual AbilityUpgradeMenuHooks* MakeAbilityUpgradeMenu(Scope& scope, bool plasma, bool sectorCaptureUpgrades,
                                                            bool vehicleUpgradesAllowed, u32 numLocalPlayers) = 0;
    virtual UpgradeEffectMaterials* MakeEffectMaterials(Scope& scope) = 0;

protected:
    ~UpgradeViewFactory() = default;
};

}  // namespace tavik
