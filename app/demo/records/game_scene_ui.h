#pragma once
// The race's interface objects, per local player where there are several.
// The scene owns them; the HUD markup task and the frame renderer read them.
// A table of pointers only: whoever holds it reaches none of their code.
#include <cstddef>
#include <type_traits>

#include "tavik/core/bind.h"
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

// The HUD block at the end of the interface as the native records see it:
// the same members in the same places, so the interface's record reads it
// through this one without the scene's code naming a second path.
struct SimpleVehicleHuds {
    struct Huds {
        VehicleHuds* byController[GameSceneUi::kMaxLocalPlayers] = {};
        SimpleVehicleHud* simple[GameSceneUi::kMaxSimpleHuds] = {};
    };
    Huds m_vehicleHud;
};
static_assert(std::is_standard_layout_v<GameSceneUi> && std::is_standard_layout_v<SimpleVehicleHuds>);
static_assert(offsetof(GameSceneUi, m_simpleVehicleHud) - offsetof(GameSceneUi, m_vehicleHud) ==
              offsetof(SimpleVehicleHuds::Huds, simple));
static_assert(sizeof(GameSceneUi) - offsetof(GameSceneUi, m_vehicleHud) == sizeof(SimpleVehicleHuds));

}  // namespace tavik

// Native readers only (the scene's records): flags 0, both entries usable.
tqREFLECT(tavik::SimpleVehicleHuds, "struct tavik::SimpleVehicleHuds", tqFIELD(m_vehicleHud));
// m_gui is the HUD block at the end of the interface; the fields in front
// of it are not described.
tqREFLECT(tavik::GameSceneUi, "struct tavik::GameSceneUi",
          bind::Field(static_cast<tavik::SimpleVehicleHuds Self::*>(nullptr), "m_gui", offsetof(Self, m_vehicleHud)),
          bind::ScriptName("GameUserInterface"));
