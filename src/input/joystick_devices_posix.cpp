/*
 * Polls controllers through the Logitech kit, publishes their state, and sends force, LED, motor
 * and display feedback to Logitech and Fanatec devices. Poll fills the raw records and polled
 * names; CopyPublicState then updates the public names and hands the records to
 * CopyJoystickPublicState, so it shows what the last Poll left. SendFeedback goes the other way
 * and also drives SetMaxWheelAngle, which remembers the last angle accepted. These methods cast
 * the object to JoystickDevicesPosix to reach the data they share, which holds because New creates
 * that type.
 */
#include "input/joystick_devices_posix.h"

#include <cmath>
#include <cstring>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/input/controller_feedback.h"

namespace tavik {

constinit LogSwitch g_feedbackDevicesLog{"FeedbackDevices"};

namespace {

constexpr const char* kFeedbackChannel = "FeedbackDevices";

// The last angle that failed, process-wide: its line is logged once.
constinit Atomic s_failedWheelAngle{-1};

float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }  // NaN: 0

// A value for a device: 0 when it is not finite.
float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

// Percent of a 0..1 value, for a motor.
int MotorPercent(float v) { return FeedbackInteger(Clamp01(v) * 100.0f); }

void SetMotors(IFSCmdRumbleMotors* motors, int first, int second) {
    motors->SetMotor(0, first);
    motors->SetMotor(1, second);
    motors->Update();
}

}  // namespace

// The range is checked in double, which holds 2147483647 exactly, where a float would round it to
// 2147483648. The checks come before the cast because casting an out-of-range value is undefined.
// So 12.9 gives 12, -12.9 gives -12 and 3e9 gives INT32_MAX.
s32 FeedbackInteger(float value) {
    if (!std::isfinite(value)) return 0;
    const double v = std::trunc(double(value));
    if (v <= -2147483648.0) return INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return static_cast<s32>(v);
}

// Takes over the reference that p carries: none is added here, and the old one is released.
// Reset(nullptr) lets go without the log line, which is how the destructor uses it.
template <class T>
void FanatecRef<T>::Reset(T* p) {
    if (m_p && p) tqLogError(kFeedbackChannel, "Leak detected");
    if (m_p) m_p->Release();
    m_p = p;
}

// A device whose info can't be read is skipped, not taken as the end of the list. The display and
// motors are queried only while their slot is empty, so Reset has nothing to report; when a query
// returns null, a later device can still fill the slot.
FanatecDevices::FanatecDevices() {
    for (unsigned index = 0;; ++index) {
        IFSCmdDevice* device = FSCmdGetDevice(index);
        if (!device) break;
        FSCmdDeviceInfo info{};
        if (!device->GetDeviceInfo(&info)) continue;
        // %ls reads up to a terminator, so the last element is forced to zero in case the name
        // fills the array.
        info.name[sizeof info.name / sizeof info.name[0] - 1] = 0;
        tqLogInfoIf(g_feedbackDevicesLog, "Found Fanatec device: %ls", info.name);
        if (!display && (info.capabilities & FS_CAPABILITY_SEVEN_SEGMENT_DISPLAY)) {
            display.Reset(device->QuerySevenSegmentDisplay());
            if (display) tqLogInfoIf(g_feedbackDevicesLog, "Found seven segment LED");
        }
        if (info.capabilities & FS_CAPABILITY_RUMBLE_MOTORS) {
            if (info.deviceType == FS_DEVICE_TYPE_WHEELBASE && !wheelMotors) {
                wheelMotors.Reset(device->QueryRumbleMotors());
                if (wheelMotors) tqLogInfoIf(g_feedbackDevicesLog, "Found wheel motor");
            } else if (info.deviceType == FS_DEVICE_TYPE_PEDALS && !pedalMotors) {
                pedalMotors.Reset(device->QueryRumbleMotors());
                if (pedalMotors) tqLogInfoIf(g_feedbackDevicesLog, "Found pedal motor");
            }
        }
        // Unlike the display and motors, these are kept for each wheel base found, because
        // SetMaxWheelAngle addresses them all. They are plain pointers, so the destructor releases
        // them by hand.
        if (info.deviceType == FS_DEVICE_TYPE_WHEELBASE)
            if (IFSCmdWheel* wheel = device->QueryWheel()) wheels.push_back(wheel);
    }
}

// This body runs before the members are destroyed, so the display and motors are still held here;
// their FanatecRef destructors release them afterwards.
FanatecDevices::~FanatecDevices() {
    if (display) {
        for (int digit = 0; digit < 3; ++digit) display->ClearDigit(digit);
        display->Update();
    }
    if (pedalMotors) SetMotors(pedalMotors.Get(), 0, 0);
    if (wheelMotors) SetMotors(wheelMotors.Get(), 0, 0);
    for (IFSCmdWheel* wheel : wheels) wheel->Release();
}

JoystickDevices::JoystickDevices() {
    for (JoystickState& s : m_states) s = JoystickState();
}

JoystickDevices* JoystickDevices::New(Scope& scope, OsWindow& window) {
    return scope.New<JoystickDevicesPosix>(scope, window);
}

JoystickDevicesPosix::JoystickDevicesPosix(Scope& scope, OsWindow& window) {
    // The kit objects are the scope's: it shuts them down after this set.
    m_input = scope.New<LogitechControllerInput::ControllerInput>(static_cast<HWND>(&window));
    m_input->Init();
    // Zeroing makes all slots absent until the first Poll and leaves a zero byte at the end of
    // each name buffer. It must come before the loop below, whose name pointers it would otherwise
    // wipe.
    memset(static_cast<void*>(m_raw), 0, sizeof m_raw);
    memset(m_present, 0, sizeof m_present);
    memset(m_polledNames, 0, sizeof m_polledNames);
    memset(m_publicNames, 0, sizeof m_publicNames);
    // Points at the public buffer, so the pointer stays the same while CopyPublicState changes the
    // text behind it.
    for (u32 i = 0; i < kMaxJoysticks; ++i) m_raw[i].name = m_publicNames[i];
    m_wheel = scope.New<LogitechSteeringWheel::Wheel>(m_input);
}

void JoystickDevices::Poll() {
    tqPROFILE_ZONE("JoystickDevices_Poll");
    auto& self = static_cast<JoystickDevicesPosix&>(*this);
    self.m_input->Update();
    tqPROFILE_ZONE("Copy");
    for (u32 i = 0; i < kMaxJoysticks; ++i) {
        const DIJOYSTATE2* state = self.m_input->HasController(int(i)) ? self.m_input->GetStateDInput(int(i)) : nullptr;
        self.m_present[i] = state != nullptr;
        if (!state) continue;
        JoystickRawState& d = self.m_raw[i];
        // Must precede the next line: this pair of readings is what gives the button and hat edges
        // later.
        d.previous = d.current;
        d.current = *state;
        d.vendorId = self.m_input->GetVendorID(int(i));
        d.productId = self.m_input->GetProductID(int(i));
        // strncpy writes at most 255 characters here, and the last byte stays zero from the
        // constructor, so a cut name is still terminated.
        const char* name = self.m_input->GetFriendlyProductName(int(i));
        // Cut to fit: a kit's name may be longer than ours.
        strncpy(self.m_polledNames[i], name ? name : "", JoystickDevicesPosix::kNameLength - 1);
        LogitechControllerInput::ControllerCapabilities caps{};
        self.m_input->GetCapabilities(int(i), &caps);
        d.caps = JoystickCaps{caps.axisMask, caps.hatMask, {0, 0}, {0, 0, 0, 0}};
        memcpy(d.caps.buttonMask, caps.buttonMask, sizeof d.caps.buttonMask);
    }
}

void JoystickDevices::CopyPublicState(float x) {
    auto& self = static_cast<JoystickDevicesPosix&>(*this);
    for (u32 i = 0; i < kMaxJoysticks; ++i)
        if (self.m_present[i] && strcmp(self.m_publicNames[i], self.m_polledNames[i]) != 0)
            memcpy(self.m_publicNames[i], self.m_polledNames[i], JoystickDevicesPosix::kNameLength);
    CopyJoystickPublicState(JoystickCopySlots{kMaxJoysticks, self.m_raw, self.m_present, self.m_axisNames,
                                              self.m_buttonNames, m_settings, m_states, m_valid},
                            x);
}

bool JoystickDevices::SetMaxWheelAngle(s32 degrees) {
    tqPROFILE_ZONE("SetMaxWheelAngle");
    auto& self = static_cast<JoystickDevicesPosix&>(*this);
    // SendFeedback may ask for the same angle on each call, so one already accepted returns
    // without touching the devices. A failed angle isn't stored and is tried again next time.
    if (degrees == self.m_maxWheelAngle) return true;
    bool ok = false;
    for (IFSCmdWheel* wheel : self.m_fanatec.wheels) {
        // Both calls run before their results are joined, so the || below can't skip
        // SetRotationRange.
        const bool prepared = wheel->Prepare(0);
        const bool ranged = wheel->SetRotationRange(degrees);
        ok = ok || prepared || ranged;
    }
    LogitechSteeringWheel::ControllerPropertiesData properties{};
    properties.forceEnable = true;
    properties.overallGain = 100;
    properties.springGain = 100;
    properties.damperGain = 100;
    properties.defaultSpringEnabled = false;
    properties.defaultSpringGain = 0;
    properties.combinePedals = false;
    properties.wheelRange = degrees;
    properties.gameSettingsEnabled = false;
    properties.allowGameSettings = false;
    if (self.m_wheel->SetPreferredControllerProperties(properties) >= 0) ok = true;
    if (ok) {
        self.m_maxWheelAngle = degrees;
        tqLogInfoIf(g_feedbackDevicesLog, "Set max wheel angle to %d degrees", degrees);
    } else if (s_failedWheelAngle.Swap(degrees) != degrees) {
        // Repeated failures at 900 reach this line once; failures at 900, 540 and 900 reach it
        // three times.
        tqLogInfoIf(g_feedbackDevicesLog, "Failed to set max wheel angle to %d degrees", degrees);
    }
    return ok;
}

// Only effects[0] is played, on each controller the Logitech kit has. The Fanatec outputs and the
// wheel angle come before the IsInitialized check, so they are sent even when the Logitech wheel
// isn't ready.
void JoystickDevices::SendFeedback(const ControllerFeedback& feedback) {
    tqPROFILE_ZONE("JoystickDevicesPC_SendFeedback");
    auto& self = static_cast<JoystickDevicesPosix&>(*this);
    const VehicleFeedbackEffects& r = feedback.effects[0];
    const FeedbackEffectOutputs& o = r.outputs;
    const ForceFeedbackTuning& t = r.tuning;
    LogitechSteeringWheel::Wheel& wheel = *self.m_wheel;
    LogitechControllerInput::ControllerInput& input = *self.m_input;
    {
        tqPROFILE_ZONE("WheelUpdate");
        wheel.Update();
    }
    {
        tqPROFILE_ZONE("FanatecDevices");
        FanatecDevices& f = self.m_fanatec;
        // A speed that is not a number shows nothing new.
        if (f.display && std::isfinite(r.displaySpeed)) {
            f.display->DisplayNumber(FeedbackInteger(r.displaySpeed));
            f.display->Update();
        }
        if (f.pedalMotors) SetMotors(f.pedalMotors.Get(), MotorPercent(r.abs), MotorPercent(r.skid));
        // The motor order is the reverse of the pedals': there abs comes first, here skid.
        if (f.wheelMotors) SetMotors(f.wheelMotors.Get(), MotorPercent(r.skid), MotorPercent(r.abs));
    }
    if (r.maxWheelAngle != 0.0f && std::isfinite(r.maxWheelAngle)) SetMaxWheelAngle(FeedbackInteger(r.maxWheelAngle));
    if (!wheel.IsInitialized()) return;
    for (int i = 0; i < int(kMaxJoysticks); ++i) {
        if (!input.HasController(i)) continue;
        wheel.SetGain(i, Finite(t.power));
        if (input.IsConnected(i)) {
            tqPROFILE_ZONE("LEDs");
            const float first = Finite(r.rpmFirstLed), red = Finite(r.rpmRedLine);
            // With first at 5000 and red at 8000, an rpm of 9000 is sent as 8000 and one of 3000
            // as 5000.
            wheel.PlayLeds(i, std::fmin(std::fmax(Finite(r.rpm), first), red), first, red);
        }
        {
            tqPROFILE_ZONE("ConstantForce");
            wheel.PlayConstantForce(i, Finite(o.constantForce));
        }
        {
            tqPROFILE_ZONE("DamperForce");
            wheel.PlayDamperForce(i, FeedbackInteger(o.damper * 100.0f));
        }
        {
            tqPROFILE_ZONE("Airborne");
            // The effect is started or stopped only when this state calls for it, so it isn't
            // restarted on each call while running.
            const bool running =
                wheel.IsPlaying(i, LogitechSteeringWheel::LOGI_FORCE_CAR_AIRBORNE) && input.IsConnected(i);
            if (r.airborne >= 0.5f && t.airborneEffect > 0.0f) {
                if (!running) wheel.PlayCarAirborne(i);
            } else if ((t.airborneEffect == 0.0f || r.airborne < 0.5f) && running) {
                wheel.StopCarAirborne(i);
            }
        }
        {
            tqPROFILE_ZONE("Spring");
            wheel.PlaySpringForce(
                i, FeedbackInteger(o.springOffset * 100.0f), FeedbackInteger(o.springSaturation * 100.0f),
                FeedbackInteger(o.springCoefficient * 100.0f), FeedbackInteger(o.springDeadband * 100.0f));
        }
        {
            tqPROFILE_ZONE("Surface");
            // The magnitude is scaled to percent, while the period is only truncated.
            wheel.PlaySurfaceEffect(i, FeedbackInteger(o.surfaceMagnitude * 100.0f), FeedbackInteger(o.surfacePeriod));
        }
        {
            tqPROFILE_ZONE("Slip");
            // 0.01 is one percent, the least that gives a nonzero integer; 0.25 plays at 25.
            // Anything lower, or NaN, stops the effect if it is playing.
            if (o.slipMagnitude >= 0.01f)
                wheel.PlaySlipperyRoadEffect(i, FeedbackInteger(o.slipMagnitude * 100.0f));
            else if (wheel.IsPlaying(i, LogitechSteeringWheel::LOGI_FORCE_SLIPPERY_ROAD))
                wheel.StopSlipperyRoadEffect(i);
        }
        {
            tqPROFILE_ZONE("Dirt");
            if (o.dirtMagnitude >= 0.01f)
                wheel.PlayDirtRoadEffect(i, FeedbackInteger(o.dirtMagnitude * 100.0f));
            else if (wheel.IsPlaying(i, LogitechSteeringWheel::LOGI_FORCE_DIRT_ROAD))
                wheel.StopDirtRoadEffect(i);
        }
    }
}

}  // namespace tavik
