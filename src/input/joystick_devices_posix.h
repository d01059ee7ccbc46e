#pragma once
// JoystickDevices over the Logitech wheel kit (controllers, states, effects)
// and the Fanatec SDK (displays, rumble motors, rotation range).
#include "fanatec/fanatec.h"
#include "logitech/logitech.h"
#include "tavik/input/joystick_devices.h"
#include "tavik/input/joystick_raw_state.h"
#include "tavik/rde/vector.h"

namespace tavik {

// A Fanatec interface held by us: released at the end, and a second one put
// in its place while one is held is reported.
template <class T>
class FanatecRef {
public:
    FanatecRef() = default;
    FanatecRef(const FanatecRef&) = delete;
    FanatecRef& operator=(const FanatecRef&) = delete;
    ~FanatecRef() { Reset(nullptr); }

    void Reset(T* p);
    T* Get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    T* operator->() const { return m_p; }

private:
    T* m_p = nullptr;
};

// The Fanatec bases and pedals: the first display and motors found, and every
// wheel base for the rotation range.
struct FanatecDevices {
    FanatecDevices();
    // Blanks the display and stops the motors before letting go.
    ~FanatecDevices();
    FanatecDevices(const FanatecDevices&) = delete;
    FanatecDevices& operator=(const FanatecDevices&) = delete;

    FanatecRef<IFSCmdLedRevs> revs[2];  // never taken
    FanatecRef<IFSCmdLedSevenSegmentDisplayThreeDigits> display;
    FanatecRef<IFSCmdRumbleMotors> wheelMotors;
    FanatecRef<IFSCmdRumbleMotors> pedalMotors;
    FanatecRef<IFSCmdLedRingOfLight> ringOfLight;  // never taken
    rde::vector<IFSCmdWheel*> wheels;
};

class JoystickDevicesPosix final : public JoystickDevices {
public:
    static constexpr u32 kNameLength = 256;

    JoystickDevicesPosix(Scope& scope, OsWindow& window);

    LogitechControllerInput::ControllerInput* m_input;
    JoystickRawState m_raw[kMaxJoysticks];
    u8 m_present[kMaxJoysticks];
    // Copied into the public records, never filled.
    rde::vector<const char*> m_axisNames[kMaxJoysticks];
    rde::vector<const char*> m_buttonNames[kMaxJoysticks];
    LogitechSteeringWheel::Wheel* m_wheel;
    FanatecDevices m_fanatec;
    s32 m_maxWheelAngle = -1;  // -1: not yet set
    // The kit's names as polled, and as the public records show them (copied
    // under the lock, so readers never see a name change under them).
    char m_polledNames[kMaxJoysticks][kNameLength];
    char m_publicNames[kMaxJoysticks][kNameLength];
};

// The integer a finite value truncates to, clamped to the integer's range;
// 0 for a value that is not finite.
s32 FeedbackInteger(float value);

}  // namespace tavik
