#pragma once
// The scene's makers of what the race shows of its upgrades: the HUD's
// upgrade menus and the renderer's hologram effect materials.
#include "gameplay/upgrade_view_factory.h"

namespace tavik {

// One for every scene; it keeps no state.
UpgradeViewFactory& SceneUpgradeViews();

}  // namespace tavik
