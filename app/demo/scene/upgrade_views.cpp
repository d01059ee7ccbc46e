/*
 * Supplies the concrete upgrade menus and effect materials behind the gameplay's factory
 * interface, so a caller holding only that interface never names the HUD or renderer classes.
 */
#include "scene/upgrade_views.h"

#include "hud/ability_upgrade_menu.h"
#include "hud/sector_upgrade_menu.h"
#include "render/upgrade_effect_holograms.h"
#include "tavik/core/alloc/scope.h"

namespace tavik {

namespace {

class SceneUpgradeViewFactory final : public UpgradeViewFactory {
public:
    // The menu is created in the caller's scope and also receives that scope; the caller gets it
    // as its hooks interface.
    SectorUpgradeMenuHooks* MakeSectorUpgradeMenu(Scope& scope, u32 numLocalPlayers, EnergySystem* energy,
                                                  SectorUpgradeSystem* sectorUpgrades, PlayerSystem* players,
                                                  bool plasma) override {
        return scope.New<SectorUpgradeMenu>(scope, numLocalPlayers, energy, sectorUpgrades, players, plasma);
    }
    AbilityUpgradeMenuHooks* MakeAbilityUpgradeMenu(Scope& scope, bool plasma, bool sectorCaptureUpgrades,
                                                    bool vehicleUpgradesAllowed, u32 numLocalPlayers) override {
        return scope.New<AbilityUpgradeMenu>(scope, plasma, sectorCaptureUpgrades, vehicleUpgradesAllowed,
                                             numLocalPlayers);
    }
    UpgradeEffectMaterials* MakeEffectMaterials(Scope& scope) override {
        return scope.New<UpgradeEffectHolograms>();
    }
};

}  // namespace

UpgradeViewFactory& SceneUpgradeViews() {
    // Built on the first call and shared by later ones; the reference stays valid between scenes.
    static SceneUpgradeViewFactory s_views;
    return s_views;
}

}  // namespace tavik
