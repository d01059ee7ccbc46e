#pragma once
// The race's interface objects, per local player where there are several.
// The scene owns them; the HUD markup task and the frame renderer read them.
#include "tavik/core/types.h"

namespace tavik {

class HubMenu;
class HudManager;
class PauseMenu;
class PlayerNameBillboards;
class ResultsMenu;
class SimpleVehicleHud;
class TrackSectorBillboards;
struct VehicleHuds;

struct GameSceneUi {
    static constexpr u32 kMaxLocalPlayers = 4;
    HubMenu* m_hubMenu = nullptr;  // only in the main menu scene
    PauseMenu* m_pauseMenu = nullptr;
    HudManager* m_hudManager = nullptr;
    ResultsMenu* m_resultsMenu[kMaxLocalPlayers] = {};
    TrackSectorBillboards* m_trackSectorBillboards[kMaxLocalPlayers] = {};
    PlayerNameBillboards* m_playerNameBillboards = nullptr;
    // By local controller index; the HUD task picks one of its three by camera.
    VehicleHuds* m_vehicleHud[kMaxLocalPlayers] = {};
    // One per local viewport, spectators included.
    static constexpr u32 kMaxSimpleHuds = 42;
    SimpleVehicleHud* m_simpleVehicleHud[kMaxSimpleHuds] = {};
};

}  // namespace tavik
