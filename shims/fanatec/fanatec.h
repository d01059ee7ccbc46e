#pragma once
// Our stand-in for the Fanatec wheel-base SDK: the device query and the
// display, rumble-motor and wheel interfaces the joystick code uses.
//
// [x] FSCmdGetDevice            devices by index 0, 1, ... until none
// [x] IFSCmdDevice              information (name, type, capabilities) and
//                               the queries of the interfaces below
// [x] IFSCmdLedSevenSegmentDisplayThreeDigits  number, blank digit, apply
// [x] IFSCmdRumbleMotors        two motors in percent, apply
// [x] IFSCmdWheel               prepare, rotation range
// [ ] IFSCmdLedRevs, IFSCmdLedRingOfLight: declared, never handed out
// [ ] everything else of the kit: not offered.
//
// Linux gives these devices no backing: they come only from the test hook
// (fanatecshim::AddDevice). Each interface keeps its state there, so tests
// read what the program asked for. Devices are added before the program
// queries them; the program uses them from one task at a time.
#include <string>

enum FSDeviceType : int { FS_DEVICE_TYPE_UNKNOWN = 0, FS_DEVICE_TYPE_WHEELBASE = 1, FS_DEVICE_TYPE_PEDALS = 2 };
enum FSDeviceCapability : unsigned {
    FS_CAPABILITY_RUMBLE_MOTORS = 0x2,
    FS_CAPABILITY_SEVEN_SEGMENT_DISPLAY = 0x4,
};

struct FSCmdDeviceInfo {
    wchar_t name[128];
    int deviceType;  // FSDeviceType
    unsigned capabilities;
};

// Every interface handed out is given back with Release.
class IFSCmdLedSevenSegmentDisplayThreeDigits {
public:
    // 0..999, right-aligned without leading zeros; false otherwise.
    virtual bool DisplayNumber(int number) = 0;
    // Blanks digit 0..2 (0 leftmost); false for another digit.
    virtual bool ClearDigit(int digit) = 0;
    // Sends the digits to the display.
    virtual bool Update() = 0;
    virtual void Release() = 0;

protected:
    ~IFSCmdLedSevenSegmentDisplayThreeDigits() = default;
};

class IFSCmdRumbleMotors {
public:
    // Motor 0 or 1, 0..100 percent; false otherwise.
    virtual bool SetMotor(int motor, int percent) = 0;
    virtual bool Update() = 0;
    virtual void Release() = 0;

protected:
    ~IFSCmdRumbleMotors() = default;
};

class IFSCmdWheel {
public:
    virtual bool Prepare(int mode) = 0;
    // Degrees of lock to lock; false when the base refuses it.
    virtual bool SetRotationRange(int degrees) = 0;
    virtual void Release() = 0;

protected:
    ~IFSCmdWheel() = default;
};

class IFSCmdLedRevs {
public:
    virtual void Release() = 0;

protected:
    ~IFSCmdLedRevs() = default;
};

class IFSCmdLedRingOfLight {
public:
    virtual void Release() = 0;

protected:
    ~IFSCmdLedRingOfLight() = default;
};

class IFSCmdDevice {
public:
    virtual bool GetDeviceInfo(FSCmdDeviceInfo* info) = 0;
    // Null when the device lacks the capability (wheels: not a wheel base).
    virtual IFSCmdLedSevenSegmentDisplayThreeDigits* QuerySevenSegmentDisplay() = 0;
    virtual IFSCmdRumbleMotors* QueryRumbleMotors() = 0;
    virtual IFSCmdWheel* QueryWheel() = 0;

protected:
    ~IFSCmdDevice() = default;
};

// The device at index, or null past the last one. Devices belong to the kit.
IFSCmdDevice* FSCmdGetDevice(unsigned index);

namespace fanatecshim {

struct DeviceSpec {
    std::wstring name;
    int deviceType = FS_DEVICE_TYPE_WHEELBASE;
    unsigned capabilities = 0;
    bool refusesRotationRange = false;
};

// What the program did to one device.
struct DeviceRecord {
    DeviceSpec spec;
    char digits[4] = "   ";  // as shown after the last apply
    char pendingDigits[4] = "   ";
    int motors[2] = {};  // percent, as applied
    int pendingMotors[2] = {};
    int displayApplies = 0;
    int motorApplies = 0;
    int prepareCalls = 0;
    int prepareMode = -1;
    int rotationRange = 0;  // last accepted
    int rotationCalls = 0;
    int references = 0;  // interfaces handed out and not yet released
};

void AddDevice(const DeviceSpec& spec);
// Forgets every device; interfaces still held must not be used afterwards.
void Reset();
// Null past the last device.
DeviceRecord* Device(unsigned index);

}  // namespace fanatecshim
