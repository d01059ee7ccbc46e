#pragma once
// Joysticks and steering wheels: eight slots of public state and settings.
// Polling, the copy into the public state and the wheel's force feedback
// come with the joystick set's own work; until then every slot stays invalid.
//
// Threads: Poll runs as one job of the devices' poll, CopyPublicState under
// the lock of the basic inputs, SendFeedback as one job of the devices'
// feedback.
#include "tavik/core/interface.h"
#include "tavik/input/input_device_states.h"

namespace tavik {

class OsWindow;
class Scope;
struct ControllerFeedback;

class JoystickDevices : public Interface<JoystickDevices> {
public:
    static constexpr u32 kMaxJoysticks = 8;

    static JoystickDevices* New(Scope& scope, OsWindow& window);
    explicit JoystickDevices(OsWindow& window);

    void Poll() {}
    void CopyPublicState(float) {}
    void SendFeedback(const ControllerFeedback&) {}

    JoystickState m_states[kMaxJoysticks];  // all zero after creation
    JoystickSettings m_settings[kMaxJoysticks]{};
    u8 m_valid[kMaxJoysticks]{};

private:
    OsWindow* m_window;
};

}  // namespace tavik
