#pragma once
// Our stand-in for the Logitech controller-input and steering-wheel kit, over
// the OS input source's joysticks and wheels.
//
// [x] ControllerInput   8 slots filled and emptied by hot-plug at Update;
//                       per slot the DirectInput state, ids, name,
//                       capabilities and whether it is connected
// [x] Wheel             per-slot gain, LEDs, constant, damper, spring,
//                       surface, slippery-road, dirt-road and airborne
//                       effects, the controller properties (wheel range,
//                       overall gain, default spring)
// [ ] everything else of the kit (collision and bumpy-road effects, shifter
//     queries, the kit's own window hooks): not offered.
//
// Effects become kernel effects: constant FF_CONSTANT, damper FF_DAMPER,
// spring FF_SPRING, surface a sine FF_PERIODIC, dirt road a square one,
// slippery road a damper with negative coefficients; the airborne effect
// pauses the others while it plays. The slot's gain is FF_GAIN, the default
// spring FF_AUTOCENTER. The wheel range and the RPM LEDs go to the driver's
// files (hid-lg4ff) where the device has them. Calls on slots 8 and above,
// on empty slots or with values that are not finite fail without effect;
// percentages are clamped to their ranges.
//
// Threads: ControllerInput's Update and state queries from one thread at a
// time; the Wheel from one (other) thread at a time. The slot table has its
// own lock, so a wheel call never sees a slot half changed.
#include "dinput/dinput.h"
#include "tavik/core/os_input_source.h"
#include "tavik/core/thread/futex.h"

using HWND = void*;

namespace LogitechControllerInput {

constexpr int LOGI_MAX_CONTROLLERS = 8;

struct ControllerCapabilities {
    unsigned char axisMask;  // bit per DirectInput axis: X, Y, Z, Rx, Ry, Rz, slider 0, slider 1
    unsigned char hatMask;   // bit per hat
    unsigned buttonMask[4];  // bit per button
};

class ControllerInput {
public:
    static constexpr unsigned kNameLength = 260;

    // hwnd: the program's window (not null). Gamepads stay with XInput.
    explicit ControllerInput(HWND hwnd, bool ignoreXInputControllers = true);
    ~ControllerInput();
    ControllerInput(const ControllerInput&) = delete;
    ControllerInput& operator=(const ControllerInput&) = delete;

    // Starts listening for controllers; false without a window.
    bool Init();
    void Shutdown();
    // New controllers take the lowest free slot, departed ones leave theirs,
    // and every slot's state is read.
    void Update();

    bool HasController(int index) const;
    // The state of the last Update, null for an empty slot.
    DIJOYSTATE2* GetStateDInput(int index);
    // 0 for an empty slot.
    unsigned GetVendorID(int index) const;
    unsigned GetProductID(int index) const;
    // Null for an empty slot; valid until the slot changes at an Update.
    const char* GetFriendlyProductName(int index) const;
    bool GetCapabilities(int index, ControllerCapabilities* out) const;
    // The slot's device is still there (it may have left since the Update).
    bool IsConnected(int index) const;

    // For the wheel: the source and the device in a slot (0: none).
    tavik::OsInputSource& Source() const { return *m_source; }
    tavik::u32 DeviceOf(int index) const;

private:
    struct Slot {
        tavik::u32 device;  // the source's id, 0: empty
        bool hasState;
        DIJOYSTATE2 state;
        unsigned vendorId, productId;
        char name[kNameLength];
        ControllerCapabilities caps;
        // Where each of the device's axes goes: 0..5 lX..lRz, 6..7 the
        // sliders, 0xFF nowhere.
        unsigned char axisTarget[tavik::OsInputDeviceInfo::kMaxAxes];
        unsigned char numButtons, numHats;
    };
    void Fill(Slot& slot, const tavik::OsInputDeviceInfo& info);
    void Read(Slot& slot);

    HWND m_window;
    bool m_initialised = false;
    tavik::OsInputSource* m_source;
    mutable tavik::Futex m_lock;  // the slots' devices
    Slot m_slots[LOGI_MAX_CONTROLLERS];
    // Scratch of Update, kept here so it allocates nothing.
    tavik::OsInputDeviceInfo m_listed[tavik::OsInputSource::kMaxDevices];
    tavik::OsInputEvent m_events[64];
};

}  // namespace LogitechControllerInput

namespace LogitechSteeringWheel {

enum ForceType : int {
    LOGI_FORCE_NONE = -1,
    LOGI_FORCE_SPRING = 0,
    LOGI_FORCE_CONSTANT = 1,
    LOGI_FORCE_DAMPER = 2,
    LOGI_FORCE_DIRT_ROAD = 5,
    LOGI_FORCE_SLIPPERY_ROAD = 7,
    LOGI_FORCE_SURFACE_EFFECT = 8,
    LOGI_FORCE_CAR_AIRBORNE = 11,
};

struct ControllerPropertiesData {
    bool forceEnable;
    int overallGain;  // percent
    int springGain;
    int damperGain;
    bool defaultSpringEnabled;
    int defaultSpringGain;  // percent
    bool combinePedals;
    int wheelRange;  // degrees
    bool gameSettingsEnabled;
    bool allowGameSettings;
};

class Wheel {
public:
    // The dirt road's period: a fixed coarse rattle.
    static constexpr int kDirtRoadPeriodMs = 80;

    explicit Wheel(LogitechControllerInput::ControllerInput* controllerInput);
    ~Wheel();
    Wheel(const Wheel&) = delete;
    Wheel& operator=(const Wheel&) = delete;

    bool IsInitialized() const { return m_input != nullptr; }
    // Once per feedback pass: a slot whose controller changed starts afresh.
    void Update();

    // 0..1 of the device's strength (times the overall gain); 1 at first.
    // A slot keeps its gain for the next controller in it.
    bool SetGain(int index, float gain);
    float GetGain(int index) const;

    // The RPM LEDs: the first lights at rpmFirstLedTurnsOn, all at rpmRedLine.
    bool PlayLeds(int index, float currentRPM, float rpmFirstLedTurnsOn, float rpmRedLine);
    bool PlayConstantForce(int index, float magnitudePercentage);  // -100..100
    bool PlayDamperForce(int index, int coefficientPercentage);    // -100..100
    bool PlaySpringForce(int index, int offsetPercentage, int saturationPercentage, int coefficientPercentage,
                         int deadbandPercentage);
    bool PlaySurfaceEffect(int index, int magnitudePercentage, int periodMs);
    bool PlaySlipperyRoadEffect(int index, int magnitudePercentage);
    bool PlayDirtRoadEffect(int index, int magnitudePercentage);
    bool PlayCarAirborne(int index);
    bool StopCarAirborne(int index);
    bool StopSlipperyRoadEffect(int index);
    bool StopDirtRoadEffect(int index);
    // Started and not stopped (a paused effect counts as playing).
    bool IsPlaying(int index, ForceType forceType);

    // Applies to every wheel present: range, overall gain, default spring.
    // Non-negative once the range is written to a wheel.
    int SetPreferredControllerProperties(const ControllerPropertiesData& properties);

private:
    enum Kind { kConstant, kDamper, kSpring, kSurface, kDirt, kSlippery, kKinds };
    struct SlotEffects {
        tavik::u32 device;  // the effects below belong to it
        int ids[kKinds];
        bool uploaded[kKinds];
        bool playing[kKinds];
        tavik::OsForceEffect sent[kKinds];
        bool airborne;
        float gainSent;
    };
    // The slot's device and its effects (reset when the device changed);
    // null for a bad or empty slot.
    SlotEffects* Effects(int index, tavik::u32* device);
    bool Play(int index, Kind kind, const tavik::OsForceEffect& effect);
    bool Stop(int index, Kind kind);

    LogitechControllerInput::ControllerInput* m_input;
    float m_gain[LogitechControllerInput::LOGI_MAX_CONTROLLERS];
    ControllerPropertiesData m_properties;
    SlotEffects m_slots[LogitechControllerInput::LOGI_MAX_CONTROLLERS];
};

}  // namespace LogitechSteeringWheel

namespace logitech_shim {
// Kit objects made from now on follow this source (null: the OS's own).
void UseSource(tavik::OsInputSource* source);
}  // namespace logitech_shim
