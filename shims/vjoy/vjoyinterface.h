#pragma once
// Our stand-in for the vJoy feeder library (vJoyInterface) over a stand-in
// driver whose state a test sets (vjoy_standin.h). Every call below does its
// job on that state:
// [x] vJoyEnabled, GetvJoyVersion, GetvJoyManufacturerString,
//     GetvJoyProductString, GetvJoySerialNumberString, DriverMatch
// [x] vJoyFfbCap, GetvJoyMaxDevices, GetNumberExistingVJD
// [x] GetVJDStatus, GetVJDAxisExist, GetVJDButtonNumber
// [x] AcquireVJD (a free device only), UpdateVJD (an owned device only, the
//     record kept), RelinquishVJD (an owned device becomes free)
// [x] RegisterRemovalCB (kept; the stand-in driver calls it on request)
// Devices are numbered 1-16; any other number fails.
// Threads: one at a time (the simulation task).
#include <cstddef>
#include <cstdint>

using BOOL = int;
using UINT = unsigned int;
using LONG = std::int32_t;
using WORD = std::uint16_t;
using SHORT = std::int16_t;
using DWORD = std::uint32_t;
using BYTE = std::uint8_t;

#define VJOY_MAX_DEVICES 16

#define HID_USAGE_X 0x30
#define HID_USAGE_Y 0x31
#define HID_USAGE_Z 0x32
#define HID_USAGE_RX 0x33
#define HID_USAGE_RY 0x34
#define HID_USAGE_RZ 0x35

enum VjdStat {
    VJD_STAT_OWN = 0,   // owned by this feeder
    VJD_STAT_FREE = 1,  // free to acquire
    VJD_STAT_BUSY = 2,  // owned by another feeder
    VJD_STAT_MISS = 3,  // not installed or disabled
    VJD_STAT_UNKN = 4,  // any other state
};

// The driver's second position record: the device, then 32-bit axes,
// buttons and hats.
struct JOYSTICK_POSITION_V2 {
    BYTE bDevice;
    BYTE padding[3];
    LONG wThrottle, wRudder, wAileron;
    LONG wAxisX, wAxisY, wAxisZ;
    LONG wAxisXRot, wAxisYRot, wAxisZRot;
    LONG wSlider, wDial, wWheel;
    LONG wAxisVX, wAxisVY, wAxisVZ;
    LONG wAxisVBRX, wAxisVBRY, wAxisVBRZ;
    LONG lButtons;
    DWORD bHats, bHatsEx1, bHatsEx2, bHatsEx3;
    LONG lButtonsEx1, lButtonsEx2, lButtonsEx3;
};
static_assert(sizeof(JOYSTICK_POSITION_V2) == 108);
static_assert(offsetof(JOYSTICK_POSITION_V2, wAxisX) == 16 && offsetof(JOYSTICK_POSITION_V2, wAxisZRot) == 36);

// removed: the driver went away; first: the first report of this change.
using RemovalCB = void (*)(BOOL removed, BOOL first, void* userData);

extern "C" {
BOOL vJoyEnabled(void);
SHORT GetvJoyVersion(void);
// Wide (wchar_t) texts owned by the library.
void* GetvJoyManufacturerString(void);
void* GetvJoyProductString(void);
void* GetvJoySerialNumberString(void);
// True when the library's and the driver's versions match; either pointer may be null.
BOOL DriverMatch(WORD* dllVersion, WORD* driverVersion);
BOOL vJoyFfbCap(BOOL* supported);
BOOL GetvJoyMaxDevices(int* count);
BOOL GetNumberExistingVJD(int* count);
enum VjdStat GetVJDStatus(UINT rID);
BOOL GetVJDAxisExist(UINT rID, UINT axis);
int GetVJDButtonNumber(UINT rID);
BOOL AcquireVJD(UINT rID);
BOOL UpdateVJD(UINT rID, void* data);
void RelinquishVJD(UINT rID);
void RegisterRemovalCB(RemovalCB callback, void* userData);
}
