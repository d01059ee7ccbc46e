/*
 * Feeds motor values to a virtual joystick by writing a full vJoy position record on each tick.
 * The constructor asks whether the driver is enabled, logs its versions and the device's
 * capabilities, and tries to take the device if it is free. Push and Pause obtain the motors and
 * pass them to Send, which scales each through AxisValue and submits the record. With the driver
 * disabled, m_enabled stays false and both do nothing.
 */
#include "motion/vjoy_motion_output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/service_life.h"
#include "vjoy/vjoyinterface.h"

namespace tavik {
namespace {

const char* YesNo(bool b) { return b ? "Yes" : "No"; }
const char* Enabled(bool b) { return b ? "enabled" : "NOT enabled"; }
const char* TrueFalse(BOOL b) { return b ? "true" : "false"; }
// The driver's string getters return untyped pointers; a null one is replaced because a string
// format must be given a valid pointer.
const wchar_t* Wide(void* text) { return text ? static_cast<const wchar_t*>(text) : L""; }

void OnVJoyRemoval(BOOL removed, BOOL first, void*) {
    tqLogInfo("vjoy", "VJoy HAS CHANGED: removed%s first:%s", TrueFalse(removed), TrueFalse(first));
}

// The axes motors 0-5 drive, in order.
LONG JOYSTICK_POSITION_V2::*const kAxes[] = {
    &JOYSTICK_POSITION_V2::wAxisX,    &JOYSTICK_POSITION_V2::wAxisY,    &JOYSTICK_POSITION_V2::wAxisZ,
    &JOYSTICK_POSITION_V2::wAxisXRot, &JOYSTICK_POSITION_V2::wAxisYRot, &JOYSTICK_POSITION_V2::wAxisZRot,
};
// Derived from the table, six at present, so a new entry there also widens the clamp in Send and
// the centre array in Pause.
constexpr s32 kNumAxes = s32(sizeof(kAxes) / sizeof(kAxes[0]));

}  // namespace

VJoyMotionOutput::VJoyMotionOutput(const MotorConverter& converter) : m_converter(converter) {
    internal::ReportServiceLife("VJoyMotionOutput", this, true);
    m_enabled = vJoyEnabled() != 0;
    std::printf("VJoy is %s\n", Enabled(m_enabled));
    std::fflush(stdout);
    // Registered ahead of the enabled test, so the callback is installed even when the driver is
    // off.
    RegisterRemovalCB(&OnVJoyRemoval, nullptr);
    if (!m_enabled) return;

    tqLogInfo("vjoy", "Version: %d\n Vendor: %S\nProduct :%S\nVersion Number:%S\n", s32(GetvJoyVersion()),
              Wide(GetvJoyManufacturerString()), Wide(GetvJoyProductString()), Wide(GetvJoySerialNumberString()));
    WORD libraryVersion = 0, driverVersion = 0;
    if (DriverMatch(&libraryVersion, &driverVersion))
        tqLogInfo("vjoy", "OK - vJoy Driver and vJoyInterface DLL match. vJoyInterface DLL (version %04x)\n",
                  u32(libraryVersion));
    else
        tqLogInfo("vjoy", "Failed\r\nvJoy Driver (version %04x) does not match vJoyInterface DLL (version %04x)\n",
                  u32(driverVersion), u32(libraryVersion));

    BOOL ffb = false;
    int maxDevices = 0, existing = 0;
    vJoyFfbCap(&ffb);
    GetvJoyMaxDevices(&maxDevices);
    GetNumberExistingVJD(&existing);
    tqLogInfo("vjoy", "VJoy is FFB capable:%s\n maxcnt:%d enabled:%d\n", Enabled(ffb), maxDevices, existing);

    m_deviceId = 1;
    const VjdStat status = GetVJDStatus(m_deviceId);
    // The status indexes a five-entry table. The unsigned cast turns a negative status into a huge
    // one, so both -1 and 7 end at the last entry.
    const u32 text = std::min(u32(status), u32(VJD_STAT_UNKN));
    // The table entry is itself the format string and consumes the device number, so each text
    // needs exactly one %d.
    tqLogInfo("vjoy", kVJoyStatusTexts[text], s32(m_deviceId));

    const bool hasX = GetVJDAxisExist(m_deviceId, HID_USAGE_X) != 0;
    const bool hasY = GetVJDAxisExist(m_deviceId, HID_USAGE_Y) != 0;
    const int buttons = GetVJDButtonNumber(m_deviceId);
    tqLogInfo("vjoy", "\nvJoy Device %d capabilities", s32(m_deviceId));
    tqLogInfo("vjoy", "Button count\t\t%d", buttons);
    tqLogInfo("vjoy", "Axis X\t\t%s", YesNo(hasX));
    tqLogInfo("vjoy", "Axis Y\t\t%s", YesNo(hasY));

    // Only a free device is ours to take; one this feeder already owns is not taken again.
    if (status == VJD_STAT_FREE && AcquireVJD(m_deviceId))
        tqLogInfo("vjoy", "Acquired: vJoy device number %d.\n", s32(m_deviceId));
    else
        tqLogInfo("vjoy", "Failed to acquire vJoy device number %d.\n", s32(m_deviceId));
}

VJoyMotionOutput::~VJoyMotionOutput() {
    if (m_enabled) RelinquishVJD(m_deviceId);
    internal::ReportServiceLife("VJoyMotionOutput", this, false);
}

s32 VJoyMotionOutput::AxisValue(float m) {
    // A value that is not a number holds the platform at its centre.
    if (std::isnan(m)) m = 0.0f;
    // Half the span times m plus the midpoint: 0.5 gives 8191.75 + 16384.5 = 24576.25, cut to
    // 24576. A motor value of 2 would give 49151.5 and is clamped to 32768. The clamp would let a
    // NaN through to the cast, hence the test above.
    return s32(std::clamp(m * 16383.5f + 16384.5f, 1.0f, 32768.0f));
}

void VJoyMotionOutput::Push(const MotionOutputVehicleData& data, const TVec3<float>&, double time) {
    if (!m_enabled) return;
    if (!tqVerifyMsg(m_converter.convert, "converter")) return;
    s32 count = 0;
    const float* motors = m_converter.convert(m_converter.converter, data, time, count);
    Send(motors, count);
}

void VJoyMotionOutput::Pause(double time) {
    if (!m_enabled) return;
    if (m_converter.pause) {
        s32 count = 0;
        const float* motors = m_converter.pause(m_converter.converter, time, count);
        Send(motors, count);
        return;
    }
    // With no pause callable, zeros for all six motors put each axis at 16384, the middle of its
    // travel.
    const float centre[kNumAxes] = {};
    Send(centre, kNumAxes);
}

void VJoyMotionOutput::Send(const float* motors, s32 count) {
    // Axes past count keep the 0 set here, which is not the centre value, since AxisValue yields 1
    // to 32768.
    JOYSTICK_POSITION_V2 position = {};
    position.bDevice = m_deviceId;
    // A null array or a negative count moves no axis, and a count of 9 is cut to 6, so neither
    // array is read past kAxes.
    const s32 n = motors ? std::clamp(count, 0, kNumAxes) : 0;
    for (s32 i = 0; i < n; ++i) position.*kAxes[i] = AxisValue(motors[i]);
    // A device we could not take refuses the record; the next tick tries again.
    UpdateVJD(m_deviceId, &position);
}

}  // namespace tavik
