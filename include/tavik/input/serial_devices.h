#pragma once
// Devices that speak the OIS protocol over serial ports and WebSockets: 32
// slots of public joystick state and settings. Ports, connections and the
// protocol come with the serial set's own work; until then every slot stays
// invalid.
//
// Threads: as the joystick set.
#include "tavik/core/interface.h"
#include "tavik/input/input_device_states.h"

namespace tavik {

class Scope;
struct ControllerFeedback;

class SerialDevices : public Interface<SerialDevices> {
public:
    static constexpr u32 kMaxSlots = 32;

    static SerialDevices* New(Scope& scope);
    SerialDevices();

    void Poll(float, void*) {}
    void CopyPublicState(float) {}
    void SendFeedback(const ControllerFeedback&) {}

    JoystickState m_states[kMaxSlots];  // all zero after creation
    JoystickSettings m_settings[kMaxSlots]{};
    u8 m_valid[kMaxSlots]{};
};

}  // namespace tavik
