#pragma once
// Devices that speak the OIS protocol over serial ports and WebSockets of
// the developer web host ("/input"): up to 32 slots, each shown to the rest
// of the input layer as a joystick with up to 8 axes (the device's Number
// and Fraction outputs) and 128 buttons (its Boolean outputs), named after
// them. The feedback pass writes each device input the game value of the
// same name: the output of the device's own button or axis of that name,
// else that of the user-input field of that name.
//
// Threads: Poll runs as one job of the devices' poll and skips the frame
// while another thread holds the device lock; CopyPublicState runs under the
// lock of the basic inputs; SendFeedback as one job of the devices'
// feedback; the WebSocket hooks on the web host's thread.
#include "tavik/core/interface.h"
#include "tavik/input/input_device_states.h"
#include "tavik/input/input_field.h"

namespace tavik {

class Scope;
class SerialDevicesPosix;
struct ControllerFeedback;
struct WebsocketHandlerType;

class SerialDevices : public Interface<SerialDevices> {
public:
    static constexpr u32 kMaxSlots = 32;

    // Lists the serial ports and opens a device on each that opens.
    static SerialDevices* New(Scope& scope);

    // dt: the frame time. jobPool (a JobPool, may be null): where a
    // periodic port listing runs.
    void Poll(float dt, void* jobPool);
    // x: the smoothing argument.
    void CopyPublicState(float x);
    void SendFeedback(const ControllerFeedback& feedback);
    // The "input" WebSocket endpoint, for the web host.
    const WebsocketHandlerType& GetInputSocketHandler() const;
    // How the feedback pass finds a user-input field by name (null: it
    // finds none).
    void SetUserInputLookup(UserInputFieldLookup lookup);

    // The public part.
    JoystickState m_states[kMaxSlots];  // all zero after creation
    JoystickSettings m_settings[kMaxSlots]{};
    u8 m_valid[kMaxSlots]{};

protected:
    SerialDevices();
    ~SerialDevices() = default;
};

template <>
struct Implementation<SerialDevices> {
    using Type = SerialDevicesPosix;
};

}  // namespace tavik
