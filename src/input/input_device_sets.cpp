// The device sets whose own work comes later: created in their final place.
#include "tavik/core/alloc/scope.h"
#include "tavik/input/game_input_devices_debug_gui.h"
#include "tavik/input/joystick_devices.h"

namespace tavik {

namespace {
// Value-initialised: every number zero, the name lists empty.
template <u32 N>
void Clear(JoystickState (&states)[N]) {
    for (JoystickState& s : states) s = JoystickState();
}
}  // namespace

JoystickDevices::JoystickDevices(OsWindow& window) : m_window(&window) { Clear(m_states); }

JoystickDevices* JoystickDevices::New(Scope& scope, OsWindow& window) { return scope.New<JoystickDevices>(window); }

GameInputDevicesDebugGui* GameInputDevicesDebugGui::New(Scope& scope) { return scope.New<GameInputDevicesDebugGui>(); }

}  // namespace tavik
