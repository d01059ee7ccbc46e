#pragma once
// The in-race menu that buys vehicle upgrades and abilities: one entry per
// local player. Its state duration comes from the script's
// "AbilityUpgradeMenuTimeout".
#include "tavik/core/array.h"
#include "tavik/core/types.h"
#include "gameplay/energy_system.h"
#include "gameplay/upgrades_system.h"
#include "tavik/rde/vector.h"

namespace tavik {

class LuaState;
class LuaTableReference;
class Scope;
class PlayerSystem;
struct VehicleData;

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

    // A frame's purchases: costs[i] pays requests[i].
    struct Results {
        ArrayView<UpgradeRequest> upgradeRequests;
        ArrayView<EnergyRequest> upgradeRequestCosts;
        ArrayView<const char*> successEvents;  // per request
        ArrayView<const char*> failureEvents;
        const char* menuEvent = nullptr;  // none when null
    };
    // The per-frame step: hands over the purchases queued in m_pending since
    // the last frame (the menu's own input handling queues them), in scope.
    Results OnPreUpdate(Scope& scope);
    struct Purchase {
        UpgradeRequest request;
        EnergyRequest cost;
        const char* successEvent = nullptr;
        const char* failureEvent = nullptr;
    };
    rde::vector<Purchase> m_pending;

    // Every record's abilityMenu -1, then each player with an entry and a
    // vehicle gets that entry's state in its vehicle's record.
    void ExportVisualData(ArrayView<VehicleData> records, const PlayerSystem& players) const;

    bool m_plasma;
    bool m_sectorCaptureUpgrades;
    bool m_vehicleUpgradesAllowed;
    ArrayView<Entry> m_entries;  // one per local player
    float m_stateDuration = 0.0f;
};

}  // namespace tavik
