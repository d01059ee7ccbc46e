/*
 * Presents an OS input source as numbered controller slots with DirectInput-style state, and
 * drives force feedback on the same slots. ControllerInput's Update matches the slots to the
 * listed joysticks and then reads each one's state, but does nothing until Init has succeeded.
 * Wheel finds the device behind a slot through ControllerInput, remembers per slot what it last
 * sent, and passes on effects and gains only when they differ. It keeps a plain pointer to the
 * ControllerInput and uses it even in its destructor, so the ControllerInput must outlive it.
 */
#include "logitech/logitech.h"

#include <cmath>
#include <cstring>

#include "tavik/core/assert.h"

using tavik::OsForceEffect;
using tavik::OsInputDeviceInfo;
using tavik::OsInputSource;
using tavik::OsInputState;
using tavik::s16;
using tavik::s32;
using tavik::u16;
using tavik::u32;

namespace {

// Read only when a ControllerInput is constructed, so a later change does not reach existing ones.
// Null selects the OS source.
OsInputSource* g_source = nullptr;

// Fits in one byte, so memset can fill a whole axisTarget table with it.
constexpr unsigned char kNowhere = 0xFF;
constexpr u32 kCentred = 0xFFFFFFFF;

bool BadSlot(int index) { return index < 0 || index >= LogitechControllerInput::LOGI_MAX_CONTROLLERS; }

// NaN is the only value unequal to itself and gives 0 here, before it can reach lround. The range
// is symmetric: -32768 never comes out, and 0.5 becomes 16384.
s32 ToAxis(float v) {
    if (!(v == v)) return 0;
    if (v >= 1.0f) return 32767;
    if (v <= -1.0f) return -32767;
    return static_cast<s32>(std::lround(v * 32767.0f));
}

// Hundredths of a degree clockwise from up, as DirectInput reports a POV. No direction, or an
// impossible mix such as up with down, falls to the default and counts as centred.
u32 ToPov(u32 flags) {
    using tavik::kOsHatDown;
    using tavik::kOsHatLeft;
    using tavik::kOsHatRight;
    using tavik::kOsHatUp;
    switch (flags) {
        case kOsHatUp:
            return 0;
        case kOsHatUp | kOsHatRight:
            return 4500;
        case kOsHatRight:
            return 9000;
        case kOsHatDown | kOsHatRight:
            return 13500;
        case kOsHatDown:
            return 18000;
        case kOsHatDown | kOsHatLeft:
            return 22500;
        case kOsHatLeft:
            return 27000;
        case kOsHatUp | kOsHatLeft:
            return 31500;
        default:
            return kCentred;
    }
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// A percentage of a signed 16-bit level.
s16 Level(int percent) { return static_cast<s16>(Clamp(percent, -100, 100) * 32767 / 100); }
// A percentage of an unsigned 16-bit magnitude.
u16 Magnitude(int percent) { return static_cast<u16>(Clamp(percent, 0, 100) * 0xFFFF / 100); }

// Play skips the upload when this returns true, so a field that effects begin to use must be
// compared here too, or its changes will not reach the device.
bool SameEffect(const OsForceEffect& a, const OsForceEffect& b) {
    return a.type == b.type && a.direction == b.direction && a.level == b.level && a.center == b.center &&
           a.deadband == b.deadband && a.rightCoefficient == b.rightCoefficient &&
           a.leftCoefficient == b.leftCoefficient && a.rightSaturation == b.rightSaturation &&
           a.leftSaturation == b.leftSaturation && a.waveform == b.waveform && a.periodMs == b.periodMs &&
           a.magnitude == b.magnitude;
}

// Both sides get the same coefficient and saturation, so the force is symmetric about the center.
OsForceEffect Condition(OsForceEffect::Type type, s16 center, u16 deadband, s16 coefficient, u16 saturation) {
    OsForceEffect e;
    e.type = type;
    e.direction = 0x4000;  // the wheel's axis
    e.center = center;
    e.deadband = deadband;
    e.rightCoefficient = e.leftCoefficient = coefficient;
    e.rightSaturation = e.leftSaturation = saturation;
    return e;
}

OsForceEffect Periodic(OsForceEffect::Waveform waveform, int magnitudePercentage, int periodMs) {
    OsForceEffect e;
    e.type = OsForceEffect::kPeriodic;
    e.direction = 0x4000;
    e.waveform = waveform;
    // Level accepts negative percentages, so clamping to 0..100 first turns a negative magnitude
    // into silence instead of an inverted wave.
    e.magnitude = Level(Clamp(magnitudePercentage, 0, 100));
    // A period of 0 becomes 1 ms, and the upper bound keeps the value within 16 bits.
    e.periodMs = static_cast<u16>(Clamp(periodMs, 1, 0xFFFF));
    return e;
}

}  // namespace

void logitech_shim::UseSource(OsInputSource* source) { g_source = source; }

namespace LogitechControllerInput {

ControllerInput::ControllerInput(HWND hwnd, bool) : m_window(hwnd) {
    tqAssertMsg(hwnd != nullptr, "0 != hwnd");
    m_source = g_source ? g_source : &tavik::os::GetInputSource();
    // A zero device id marks an empty slot throughout, so zeroed slots are all free and a real
    // device needs a nonzero id.
    memset(static_cast<void*>(m_slots), 0, sizeof m_slots);
}

ControllerInput::~ControllerInput() { Shutdown(); }

bool ControllerInput::Init() {
    m_initialised = m_window != nullptr;
    return m_initialised;
}

// Empties every slot, so DeviceOf returns 0 from here on. After another Init, the next Update
// fills the slots again.
void ControllerInput::Shutdown() {
    tavik::FutexLock lock(m_lock);
    m_initialised = false;
    memset(static_cast<void*>(m_slots), 0, sizeof m_slots);
}

// Expects m_lock to be held. hasState stays false until Read succeeds, so a newly filled slot
// offers no state yet.
void ControllerInput::Fill(Slot& slot, const OsInputDeviceInfo& info) {
    memset(static_cast<void*>(&slot), 0, sizeof slot);
    slot.device = info.id;
    slot.vendorId = info.vendorId;
    slot.productId = info.productId;
    // Copying at most kNameLength - 1 bytes leaves the zero from the memset above as the
    // terminator.
    strncpy(slot.name, info.name, kNameLength - 1);
    // Zero is a valid target, the X axis, so the zeroed table has to be overwritten before any
    // axis is mapped.
    memset(slot.axisTarget, kNowhere, sizeof slot.axisTarget);
    // X..Rz by their usage; the next two axes in code order are the sliders.
    u32 sliders = 0;
    for (u32 a = 0; a < info.numAxes && a < OsInputDeviceInfo::kMaxAxes; ++a) {
        // Once both sliders are taken, a further axis beyond Rz keeps this value and is ignored by
        // Read.
        unsigned char target = kNowhere;
        if (info.axisUsage[a] <= tavik::kAxisRz)
            target = info.axisUsage[a];
        else if (sliders < 2)
            target = static_cast<unsigned char>(6 + sliders++);
        slot.axisTarget[a] = target;
        // The test also keeps the shift in range, since kNowhere is far larger than the mask's
        // width. Two axes with the same usage share one bit, and in Read the later one wins.
        if (target != kNowhere) slot.caps.axisMask |= static_cast<unsigned char>(1u << target);
    }
    slot.numHats = info.numHats > 4 ? 4 : info.numHats;
    // One bit per hat from the bottom up: 2 hats give 3.
    slot.caps.hatMask = static_cast<unsigned char>((1u << slot.numHats) - 1);
    slot.numButtons = static_cast<unsigned char>(info.numButtons > 128 ? 128 : info.numButtons);
    // 32 buttons per word: button 37 sets bit 5 of word 1.
    for (u32 b = 0; b < slot.numButtons; ++b) slot.caps.buttonMask[b >> 5] |= 1u << (b & 31);
}

// Queued events are drained and dropped, since only the resulting state matters here. A batch
// shorter than 64 means the queue is empty, and the cap of 64 rounds keeps a busy device from
// holding up Update.
void ControllerInput::Read(Slot& slot) {
    // The state is the one after every change so far.
    for (u32 rounds = 0; rounds < 64; ++rounds)
        if (m_source->ReadEvents(slot.device, m_events, 64) < 64) break;
    OsInputState in;
    slot.hasState = m_source->GetState(slot.device, &in);
    // The old state stays in the slot, but GetStateDInput returns null while hasState is false.
    if (!slot.hasState) return;
    DIJOYSTATE2& s = slot.state;
    memset(&s, 0, sizeof s);
    // The order must match the targets Fill assigns: X to Rz first, then the two sliders at 6 and
    // 7.
    s32* axes[8] = {&s.lX, &s.lY, &s.lZ, &s.lRx, &s.lRy, &s.lRz, &s.rglSlider[0], &s.rglSlider[1]};
    for (u32 a = 0; a < OsInputDeviceInfo::kMaxAxes; ++a)
        if (slot.axisTarget[a] != kNowhere && slot.axisTarget[a] < 8) *axes[slot.axisTarget[a]] = ToAxis(in.axes[a]);
    // Hats the device lacks must be set to centred explicitly, because the zero left by memset
    // would read as up.
    for (u32 h = 0; h < 4; ++h) s.rgdwPOV[h] = h < slot.numHats ? ToPov(in.hats[h]) : kCentred;
    // DirectInput marks a pressed button by the high bit of its byte.
    for (u32 b = 0; b < slot.numButtons; ++b) s.rgbButtons[b] = in.Button(b) ? 0x80 : 0;
}

void ControllerInput::Update() {
    if (!m_initialised) return;
    m_source->PollHotplug();
    const u32 n = m_source->ListDevices(m_listed, OsInputSource::kMaxDevices);
    {
        tavik::FutexLock lock(m_lock);
        // Departed devices are cleared before new ones are placed, so a newcomer can take a freed
        // slot in the same call. Devices still listed keep their index.
        for (Slot& slot : m_slots) {
            if (!slot.device) continue;
            bool listed = false;
            for (u32 i = 0; i < n && !listed; ++i) listed = m_listed[i].id == slot.device;
            if (!listed) memset(static_cast<void*>(&slot), 0, sizeof slot);
        }
        for (u32 i = 0; i < n; ++i) {
            const OsInputDeviceInfo& info = m_listed[i];
            if (info.deviceClass != tavik::OsInputDeviceClass::kJoystick) continue;
            Slot* free = nullptr;
            bool held = false;
            // The search goes through all slots even after finding a free one. Stopping early
            // could miss the device in a later slot and give it a second one.
            for (Slot& slot : m_slots) {
                held = held || slot.device == info.id;
                if (!slot.device && !free) free = &slot;
            }
            // With every slot taken the device is passed over, and it is considered again at each
            // Update.
            if (!held && free) Fill(*free, info);
        }
    }
    for (Slot& slot : m_slots)
        if (slot.device) Read(slot);
}

bool ControllerInput::HasController(int index) const { return DeviceOf(index) != 0; }

u32 ControllerInput::DeviceOf(int index) const {
    if (BadSlot(index)) return 0;
    tavik::FutexLock lock(m_lock);
    return m_slots[index].device;
}

// Points into the slot, so the contents change with the next Update. Null until a read has
// succeeded.
DIJOYSTATE2* ControllerInput::GetStateDInput(int index) {
    if (BadSlot(index) || !m_slots[index].device || !m_slots[index].hasState) return nullptr;
    return &m_slots[index].state;
}

unsigned ControllerInput::GetVendorID(int index) const { return BadSlot(index) ? 0 : m_slots[index].vendorId; }

unsigned ControllerInput::GetProductID(int index) const { return BadSlot(index) ? 0 : m_slots[index].productId; }

const char* ControllerInput::GetFriendlyProductName(int index) const {
    return BadSlot(index) || !m_slots[index].device ? nullptr : m_slots[index].name;
}

// On failure out is left untouched.
bool ControllerInput::GetCapabilities(int index, ControllerCapabilities* out) const {
    if (BadSlot(index) || !out || !m_slots[index].device) return false;
    *out = m_slots[index].caps;
    return true;
}

// HasController reflects the last Update; this also asks the source about the device now.
bool ControllerInput::IsConnected(int index) const {
    const u32 device = DeviceOf(index);
    OsInputDeviceInfo info;
    return device && m_source->GetInfo(device, &info);
}

}  // namespace LogitechControllerInput

namespace LogitechSteeringWheel {

using LogitechControllerInput::LOGI_MAX_CONTROLLERS;

Wheel::Wheel(LogitechControllerInput::ControllerInput* controllerInput) : m_input(controllerInput) {
    for (float& g : m_gain) g = 1.0f;
    m_properties = ControllerPropertiesData{true, 100, 100, 100, false, 0, false, 200, false, false};
    // The zeroed ids are not yet the -1 that means no effect, but device 0 matches no controller,
    // so Effects resets a slot before its first use.
    memset(static_cast<void*>(m_slots), 0, sizeof m_slots);
}

Wheel::~Wheel() {
    // Whatever still plays stops with the kit.
    for (int i = 0; i < LOGI_MAX_CONTROLLERS; ++i)
        for (int k = 0; k < kKinds; ++k) Stop(i, Kind(k));
}

// The other methods reach a slot's record through here, so a changed controller is noticed
// whichever is called first. Null means a bad index or an empty slot, and device is then not to be
// used.
Wheel::SlotEffects* Wheel::Effects(int index, u32* device) {
    if (!m_input || BadSlot(index)) return nullptr;
    *device = m_input->DeviceOf(index);
    if (!*device) return nullptr;
    SlotEffects& s = m_slots[index];
    if (s.device != *device) {
        // Another controller: the old one's effects went with it.
        memset(static_cast<void*>(&s), 0, sizeof s);
        s.device = *device;
        for (int& id : s.ids) id = -1;
        // Real gains lie in 0..1, so -1 never equals one and the next SetGain is sure to send.
        s.gainSent = -1.0f;
    }
    return &s;
}

// Called only for the reset inside Effects; it sends nothing to the device.
void Wheel::Update() {
    u32 device;
    for (int i = 0; i < LOGI_MAX_CONTROLLERS; ++i) Effects(i, &device);
}

bool Wheel::SetGain(int index, float gain) {
    if (!std::isfinite(gain)) return false;
    u32 device;
    SlotEffects* s = Effects(index, &device);
    if (!s) return false;
    m_gain[index] = gain < 0.0f ? 0.0f : gain > 1.0f ? 1.0f : gain;
    const float overall = float(Clamp(m_properties.overallGain, 0, 100)) / 100.0f;
    // A gain of 0.5 with an overall gain of 80 sends 0.4.
    const float value = m_gain[index] * overall;
    if (value == s->gainSent) return true;
    // On failure gainSent keeps its old value, so calling again with the same gain retries.
    if (!m_input->Source().SetGain(device, value)) return false;
    s->gainSent = value;
    return true;
}

float Wheel::GetGain(int index) const { return BadSlot(index) ? 0.0f : m_gain[index]; }

// Can be called every frame: unchanged values on a playing effect send nothing. While airborne the
// effect is uploaded and marked as playing but not started; StopCarAirborne starts it.
bool Wheel::Play(int index, Kind kind, const OsForceEffect& effect) {
    u32 device;
    SlotEffects* s = Effects(index, &device);
    if (!s || !m_properties.forceEnable) return false;
    OsInputSource& source = m_input->Source();
    if (!s->uploaded[kind] || !SameEffect(s->sent[kind], effect)) {
        // A playing effect takes its new values as it plays.
        const s32 id = source.Upload(device, effect, s->ids[kind]);
        if (id < 0) return false;
        s->ids[kind] = id;
        s->sent[kind] = effect;
        s->uploaded[kind] = true;
    }
    if (!s->playing[kind]) {
        // If the start fails, the upload is still recorded, so the next call with the same values
        // only retries the start.
        if (!s->airborne && !source.Play(device, s->ids[kind], 1)) return false;
        s->playing[kind] = true;
    }
    return true;
}

bool Wheel::Stop(int index, Kind kind) {
    u32 device;
    SlotEffects* s = Effects(index, &device);
    if (!s) return false;
    // While airborne the effect is already halted on the device. Clearing the flag keeps it from
    // resuming on landing, and the upload stays for a later Play.
    if (s->playing[kind] && !s->airborne) m_input->Source().Stop(device, s->ids[kind]);
    s->playing[kind] = false;
    return true;
}

bool Wheel::PlayLeds(int index, float currentRPM, float rpmFirstLedTurnsOn, float rpmRedLine) {
    if (!std::isfinite(currentRPM) || !std::isfinite(rpmFirstLedTurnsOn) || !std::isfinite(rpmRedLine)) return false;
    u32 device;
    if (!Effects(index, &device)) return false;
    constexpr u32 kLeds = 5;
    u32 lit = 0;
    // Testing the red line first also protects the division: the next branch is reached only below
    // it, so the two limits there cannot be equal. With limits 3000 and 7000, 5000 rpm lights 1 +
    // 2 = 3 LEDs, mask 7.
    if (currentRPM >= rpmRedLine)
        lit = kLeds;
    else if (currentRPM >= rpmFirstLedTurnsOn)
        lit = 1 + u32((currentRPM - rpmFirstLedTurnsOn) / (rpmRedLine - rpmFirstLedTurnsOn) * (kLeds - 1));
    if (lit > kLeds) lit = kLeds;
    return m_input->Source().SetRpmLeds(device, (1u << lit) - 1);
}

bool Wheel::PlayConstantForce(int index, float magnitudePercentage) {
    // NaN would pass through both comparisons of the clamp and reach the integer cast.
    if (!std::isfinite(magnitudePercentage)) return false;
    const float p = magnitudePercentage < -100.0f  ? -100.0f
                    : magnitudePercentage > 100.0f ? 100.0f
                                                   : magnitudePercentage;
    OsForceEffect e;
    e.type = OsForceEffect::kConstant;
    e.direction = 0x4000;
    e.level = static_cast<s16>(p * 327.67f);
    return Play(index, kConstant, e);
}

bool Wheel::PlayDamperForce(int index, int coefficientPercentage) {
    return Play(index, kDamper, Condition(OsForceEffect::kDamper, 0, 0, Level(coefficientPercentage), 0xFFFF));
}

bool Wheel::PlaySpringForce(int index, int offsetPercentage, int saturationPercentage, int coefficientPercentage,
                            int deadbandPercentage) {
    // Offset and coefficient keep their sign, while negative deadband and saturation become 0. A
    // saturation of 50 gives 32767.
    return Play(index, kSpring,
                Condition(OsForceEffect::kSpring, Level(offsetPercentage), Magnitude(deadbandPercentage),
                          Level(coefficientPercentage), Magnitude(saturationPercentage)));
}

bool Wheel::PlaySurfaceEffect(int index, int magnitudePercentage, int periodMs) {
    // Zero is accepted and becomes 1 ms in Periodic.
    if (periodMs < 0) return false;
    return Play(index, kSurface, Periodic(OsForceEffect::kSine, magnitudePercentage, periodMs));
}

// Clamping before negating keeps a negative argument from turning into an ordinary damper. 40
// gives a coefficient of -13106. Having its own kind, it can play alongside PlayDamperForce.
bool Wheel::PlaySlipperyRoadEffect(int index, int magnitudePercentage) {
    // The wheel runs away from the driver's hands: a negative damper.
    return Play(index, kSlippery,
                Condition(OsForceEffect::kDamper, 0, 0, Level(-Clamp(magnitudePercentage, 0, 100)), 0xFFFF));
}

bool Wheel::PlayDirtRoadEffect(int index, int magnitudePercentage) {
    return Play(index, kDirt, Periodic(OsForceEffect::kSquare, magnitudePercentage, kDirtRoadPeriodMs));
}

// Stops the effects at the source directly rather than through Stop, because the playing flags
// must survive to tell StopCarAirborne what to restart.
bool Wheel::PlayCarAirborne(int index) {
    u32 device;
    SlotEffects* s = Effects(index, &device);
    if (!s) return false;
    if (s->airborne) return true;
    // In the air the wheel goes slack: the others pause.
    for (int k = 0; k < kKinds; ++k)
        if (s->playing[k]) m_input->Source().Stop(device, s->ids[k]);
    s->airborne = true;
    return true;
}

bool Wheel::StopCarAirborne(int index) {
    u32 device;
    SlotEffects* s = Effects(index, &device);
    if (!s) return false;
    if (!s->airborne) return true;
    s->airborne = false;
    for (int k = 0; k < kKinds; ++k)
        if (s->playing[k]) m_input->Source().Play(device, s->ids[k], 1);
    return true;
}

bool Wheel::StopSlipperyRoadEffect(int index) { return Stop(index, kSlippery); }

bool Wheel::StopDirtRoadEffect(int index) { return Stop(index, kDirt); }

// Answers from the flags, not the device, so an effect paused by the airborne state still counts
// as playing.
bool Wheel::IsPlaying(int index, ForceType forceType) {
    u32 device;
    const SlotEffects* s = Effects(index, &device);
    if (!s) return false;
    switch (forceType) {
        case LOGI_FORCE_SPRING:
            return s->playing[kSpring];
        case LOGI_FORCE_CONSTANT:
            return s->playing[kConstant];
        case LOGI_FORCE_DAMPER:
            return s->playing[kDamper];
        case LOGI_FORCE_DIRT_ROAD:
            return s->playing[kDirt];
        case LOGI_FORCE_SLIPPERY_ROAD:
            return s->playing[kSlippery];
        case LOGI_FORCE_SURFACE_EFFECT:
            return s->playing[kSurface];
        case LOGI_FORCE_CAR_AIRBORNE:
            return s->airborne;
        default:
            return false;
    }
}

int Wheel::SetPreferredControllerProperties(const ControllerPropertiesData& properties) {
    // Stored before the loop because SetGain takes the overall gain from m_properties.
    m_properties = properties;
    int written = 0;
    for (int i = 0; i < LOGI_MAX_CONTROLLERS; ++i) {
        u32 device;
        SlotEffects* s = Effects(i, &device);
        if (!s) continue;
        OsInputSource& source = m_input->Source();
        if (properties.wheelRange > 0 && source.SetWheelRange(device, u32(properties.wheelRange))) ++written;
        // A disabled spring is sent as 0 rather than skipped, so a previous autocenter setting is
        // replaced.
        const int spring = properties.defaultSpringEnabled ? Clamp(properties.defaultSpringGain, 0, 100) : 0;
        source.SetAutocenter(device, float(spring) / 100.0f);
        // The overall gain changes every slot's gain.
        s->gainSent = -1.0f;
        SetGain(i, m_gain[i]);
    }
    // Only the wheel range decides the result: a range of 0 or less returns -1 even though the
    // spring and gain were sent.
    return written > 0 ? 0 : -1;
}

}  // namespace LogitechSteeringWheel
