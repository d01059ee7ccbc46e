// The device sets whose own work comes later: created in their final place.
#include "tavik/core/alloc/scope.h"
#include "tavik/input/game_input_devices_debug_gui.h"

namespace tavik {

GameInputDevicesDebugGui* GameInputDevicesDebugGui::New(Scope& scope) { return scope.New<GameInputDevicesDebugGui>(); }

}  // namespace tavik
