#pragma once
// The in-race menu that buys vehicle upgrades and abilities: one entry per
// local player. Its state duration comes from the script's
// "AbilityUpgradeMenuTimeout".
#include "tavik/core/array.h"
#include "tavik/core/types.h"

namespace tavik {

class LuaState;
class LuaTableReference;
class Scope;

class AbilityUpgradeMenu {
public:
    struct Entry {
        s32 state = -1;  // -1 closed
        float stateTime = 0.0f;
    };

    AbilityUpgradeMenu(Scope& scope, bool plasma, bool sectorCaptureUpgrades, bool vehicleUpgradesAllowed,
                       u32 numLocalPlayers);

    // Reads "AbilityUpgradeMenuTimeout" of uiData; a missing or non-positive
    // value keeps the previous duration (false).
    bool ReloadLuaData(LuaState& lua, const LuaTableReference& uiData);
    // The same check for a value already read.
    bool SetStateDuration(float seconds);

    bool m_plasma;
    bool m_sectorCaptureUpgrades;
    bool m_vehicleUpgradesAllowed;
    ArrayView<Entry> m_entries;  // one per local player
    float m_stateDuration = 0.0f;
};

}  // namespace tavik
