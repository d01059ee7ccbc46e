#pragma once
// Joysticks and steering wheels: eight slots of public state and settings,
// polled through the wheel kit, and the wheels' force feedback, LEDs,
// displays and rotation range.
//
// Threads: Poll runs as one job of the devices' poll, CopyPublicState under
// the lock of the basic inputs, SendFeedback as one job of the devices'
// feedback; the three never overlap for this set.
#include "tavik/core/interface.h"
#include "tavik/core/log_switch.h"
#include "tavik/input/input_device_states.h"

namespace tavik {

class OsWindow;
class Scope;
struct ControllerFeedback;

// Lines about wheels, their bases and their feedback; off until switched on.
extern LogSwitch g_feedbackDevicesLog;

class JoystickDevices : public Interface<JoystickDevices> {
public:
    static constexpr u32 kMaxJoysticks = 8;

    // The kit-backed implementation, in scope, on the game window.
    static JoystickDevices* New(Scope& scope, OsWindow& window);

    void Poll();
    // x: the smoothing argument; the old value keeps the factor clamp(2^-x, 0, 1).
    void CopyPublicState(float x);
    // The wheels take local player 0's record.
    void SendFeedback(const ControllerFeedback& feedback);
    // Lock to lock, on every wheel; true when any took it.
    bool SetMaxWheelAngle(s32 degrees);

    JoystickState m_states[kMaxJoysticks];  // all zero after creation
    JoystickSettings m_settings[kMaxJoysticks]{};
    u8 m_valid[kMaxJoysticks]{};

protected:
    JoystickDevices();
    ~JoystickDevices() = default;
};

class JoystickDevicesPosix;
template <>
struct Implementation<JoystickDevices> {
    using Type = JoystickDevicesPosix;
};

}  // namespace tavik
