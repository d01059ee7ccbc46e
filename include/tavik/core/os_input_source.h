#pragma once
// Game controllers as the OS reports them: gamepads, joysticks and wheels,
// their normalised events and state, force-feedback effects and hot-plug.
// Keyboards, mice, touchpads and motion sensors stay with the window and are
// not listed here.
//
// Threads: PollHotplug, AddListener and RemoveListener from any thread (the
// device table has its own lock; listeners run on the polling thread with
// that lock held and must not call back into the source). Reading and
// effects take the one device's lock only, so the gamepad and the joystick
// poll jobs run at once, each on its own devices.
#include <cstdint>

#include "tavik/core/thread/futex.h"
#include "tavik/core/types.h"

namespace tavik {

enum class OsInputDeviceClass : u8 { kOther = 0, kGamepad = 1, kJoystick = 2 };

// Gamepads report in this layout whatever their codes: sticks -1..1 with y up
// positive, triggers 0..1; the d-pad is four buttons.
enum OsGamepadAxis : u8 { kPadLeftX, kPadLeftY, kPadRightX, kPadRightY, kPadLeftTrigger, kPadRightTrigger };
enum OsGamepadButton : u8 {
    kPadA,  // the lower face button
    kPadB,
    kPadX,
    kPadY,
    kPadLeftShoulder,
    kPadRightShoulder,
    kPadBack,
    kPadStart,
    kPadGuide,
    kPadLeftThumb,
    kPadRightThumb,
    kPadDpadUp,
    kPadDpadDown,
    kPadDpadLeft,
    kPadDpadRight,
    kPadButtonCount
};

// What a joystick axis is for, in the order of the HID usages.
enum OsInputAxisUsage : u8 {
    kAxisX,
    kAxisY,
    kAxisZ,
    kAxisRx,
    kAxisRy,
    kAxisRz,
    kAxisThrottle,
    kAxisRudder,
    kAxisWheel,
    kAxisGas,
    kAxisBrake,
    kAxisOther = 0xFF
};

// Hat directions, as flags.
enum OsHatFlags : u32 { kOsHatUp = 1, kOsHatDown = 2, kOsHatLeft = 4, kOsHatRight = 8 };

// Effects a device plays (OsInputDeviceInfo::effects).
enum OsForceEffectBits : u32 {
    kEffectRumble = 1,
    kEffectConstant = 2,
    kEffectDamper = 4,
    kEffectSpring = 8,
    kEffectPeriodic = 16,
    kEffectGain = 32,
    kEffectAutocenter = 64,
};

struct OsInputDeviceInfo {
    static constexpr u32 kNameLength = 128;
    static constexpr u32 kMaxAxes = 16;
    static constexpr u32 kMaxButtons = 128;
    static constexpr u32 kMaxHats = 4;

    u32 id;  // never reused while the process runs; 0 is no device
    OsInputDeviceClass deviceClass;
    bool writable;  // effects can be sent
    u16 vendorId, productId, version;
    char name[kNameLength];
    // Joysticks: axes, buttons and hats in ascending code order. Gamepads use
    // the fixed layout above and leave these as the device has them.
    u8 numAxes, numButtons, numHats;
    u8 axisUsage[kMaxAxes];        // OsInputAxisUsage
    u16 buttonCodes[kMaxButtons];  // the OS's own button codes, for naming
    u32 effects;                   // OsForceEffectBits
    u16 maxEffects;                // effects the device holds at once
};

// One normalised change. Axis: value -1..1 (gamepad triggers 0..1); button:
// 0 or 1; hat: the direction flags (up 1, down 2, left 4, right 8) as a value.
struct OsInputEvent {
    enum Type : u8 { kAxis = 0, kButton = 1, kHat = 2 };
    enum Flags : u16 { kLastOfReport = 1 };  // the device reported the changes up to here at once
    u8 type;
    u8 index;
    u16 flags;
    float value;
};

struct OsInputState {
    float axes[OsInputDeviceInfo::kMaxAxes];
    u32 hats[OsInputDeviceInfo::kMaxHats];
    u64 buttons[OsInputDeviceInfo::kMaxButtons / 64];

    bool Button(u32 i) const { return i < OsInputDeviceInfo::kMaxButtons && (buttons[i >> 6] >> (i & 63)) & 1; }
};

// One force-feedback effect. Levels are signed 16-bit, magnitudes unsigned
// 16-bit, as the devices take them; a duration of 0 plays until stopped.
struct OsForceEffect {
    enum Type : u8 { kRumble, kConstant, kDamper, kSpring, kPeriodic };
    enum Waveform : u8 { kSquare, kTriangle, kSine, kSawUp, kSawDown };

    Type type = kRumble;
    u16 direction = 0;  // 0x4000 left, 0xC000 right
    u16 durationMs = 0;
    u16 delayMs = 0;
    // kRumble
    u16 strong = 0, weak = 0;
    // kConstant
    s16 level = 0;
    // kDamper, kSpring
    s16 center = 0;
    u16 deadband = 0;
    s16 rightCoefficient = 0, leftCoefficient = 0;
    u16 rightSaturation = 0, leftSaturation = 0;
    // kPeriodic
    Waveform waveform = kSine;
    u16 periodMs = 0;
    s16 magnitude = 0, offset = 0;
    u16 phase = 0;
};

class OsInputSource {
public:
    static constexpr u32 kMaxDevices = 32;
    static constexpr u32 kMaxListeners = 4;
    // Arrivals and removals; a new listener hears of every present device first.
    using PlugCallback = void (*)(void* user, const OsInputDeviceInfo& device, bool arrived);

    virtual ~OsInputSource();
    OsInputSource(const OsInputSource&) = delete;
    OsInputSource& operator=(const OsInputSource&) = delete;

    // Takes in arrivals and removals and tells the listeners.
    virtual void PollHotplug() = 0;

    // The present gamepads and joysticks; returns how many were written.
    u32 ListDevices(OsInputDeviceInfo* out, u32 capacity);
    bool GetInfo(u32 id, OsInputDeviceInfo* out);
    // False once the device is gone.
    bool GetState(u32 id, OsInputState* out);
    // Changes in the order they happened; returns how many were written (0
    // also once the device is gone). A resync after lost events reports the
    // changes it finds, so no state is lost.
    u32 ReadEvents(u32 id, OsInputEvent* out, u32 capacity);

    // Effects: Upload returns the effect's id (a new one for id -1, else
    // updates it), -1 on failure.
    s32 Upload(u32 id, const OsForceEffect& effect, s32 effectId = -1);
    bool Play(u32 id, s32 effectId, u32 count = 1);
    bool Stop(u32 id, s32 effectId);
    bool Erase(u32 id, s32 effectId);
    bool SetGain(u32 id, float gain);              // 0..1
    bool SetAutocenter(u32 id, float autocenter);  // 0..1

    // Wheels whose driver offers them (hid-lg4ff): the rotation range and the
    // RPM LEDs, through the files of the device's HID parent in sysfs. Each
    // is false where the device has no such file.
    bool SetWheelRange(u32 id, u32 degrees);
    // Lights the LEDs in mask (bit k: the (k+1)-th from the left), off the rest.
    bool SetRpmLeds(u32 id, u32 mask);
    // Where sysfs is ("/sys"); tests give a folder of their own. Before the
    // first device arrives.
    void SetSysfsRoot(const char* root);

    bool AddListener(PlugCallback callback, void* user);
    void RemoveListener(PlugCallback callback, void* user);

protected:
    struct Slot;
    OsInputSource();

    // What a back end implements, called with the slot's lock held.
    virtual bool ReadRaw(Slot& slot, u16* type, u16* code, s32* value) = 0;
    virtual s32 UploadRaw(Slot& slot, const OsForceEffect& effect, s32 effectId) = 0;
    virtual bool EraseRaw(Slot& slot, s32 effectId) = 0;
    virtual bool WriteRaw(Slot& slot, u16 type, u16 code, s32 value) = 0;
    virtual void CloseRaw(Slot& slot) = 0;
    // The number of the device's event node ("event<n>"), -1 when none.
    virtual s32 EventNode(const Slot& slot) const = 0;

    // Back ends, inside PollHotplug with TableLock() held: a new device
    // (caps is the translator's description, see input_event_translator.h;
    // backend the back end's data for it) and a departed one. Arrive returns
    // the new id, 0 when the table is full (the back end then closes it).
    u32 Arrive(const void* caps, const char* name, bool writable, intptr_t handle, void* backend);
    void Depart(intptr_t handle);
    bool HasHandle(intptr_t handle);
    // Every present slot goes (the back end's destructor).
    void DepartAll();
    Futex& TableLock() { return m_tableLock; }

private:
    Slot* Find(u32 id);
    void Tell(const OsInputDeviceInfo& info, bool arrived);

    // The device's HID parent folder; false when the device has no node.
    bool HidFolder(const Slot& slot, char* out, u32 capacity) const;

    Futex m_tableLock;
    Slot* m_slots;
    char m_sysfsRoot[256] = "/sys";
    u32 m_nextId = 1;
    struct Listener {
        PlugCallback callback;
        void* user;
    } m_listeners[kMaxListeners] = {};
};

namespace os {
// The process's source over the OS's devices, made on first use.
OsInputSource& GetInputSource();
}  // namespace os

}  // namespace tavik
