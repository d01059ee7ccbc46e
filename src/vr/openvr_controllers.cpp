// OpenVR's hand controllers into the VR hands record: the family by model
// number and manufacturer, its axis and button tables, the hand poses and
// the haptic pulses.
#include <cstring>
#include <iterator>

#include "tavik/core/assert.h"
#include "tavik/input/vr_hands_devices.h"
#include "vr/openvr_device.h"

namespace tavik {

namespace {

constexpr float kOculusTilt = 0.62831855f;  // the Touch grip sits 36° from the runtime's pose

// The controllers of one read: state and availability per hand.
struct Hands {
    // Slot 0 is the left hand and slot 1 the right in all three arrays, and the bit tables below
    // rest on that order.
    vr::VRControllerState_t state[2] = {};
    bool available[2] = {};
    vr::TrackedDeviceIndex_t index[2] = {};

    // A hand that was not read reports no button down, so callers may ask about it without testing
    // available first.
    bool Pressed(u32 k, u32 button) const { return available[k] && (state[k].ulButtonPressed >> button) & 1; }
    bool Touched(u32 k, u32 button) const { return available[k] && (state[k].ulButtonTouched >> button) & 1; }
    // There is no availability test here, so callers skip a missing hand before they read its
    // axes.
    const vr::VRControllerAxis_t& Axis(u32 k, u32 axis) const { return state[k].rAxis[axis]; }
};

// up, down, right, left, centre of an axis pair.
void Directions(float x, float y, bool (&out)[5]) {
    // ax and ay say that the other coordinate stays within 0.75 of the middle. For example (0.8,
    // 0.2) gives right alone, while (0.6, 0.6) gives up and right together.
    const bool ax = x < 0.0f ? -x < 0.75f : x < 0.75f;
    const bool ay = y < 0.0f ? -y < 0.75f : y < 0.75f;
    out[0] = y > 0.5f && ax;
    out[1] = y < -0.5f && ax;
    out[2] = x > 0.5f && ay;
    out[3] = x < -0.5f && ay;
    // Centre means that none of the four directions was set, so it covers more than the exact
    // middle: (0.3, 0.3) is centre too.
    out[4] = !(out[0] || out[1] || out[2] || out[3]);
}

// Sets and never clears, so the bits must start out empty, and a false condition leaves a bit set
// earlier as it was.
void SetIf(VrHandsState::Bits& bits, u32 bit, bool on) {
    if (on) bits.Set(bit);
}

// Directions into five bits from first, only while the pad is clicked.
void SetDirections(VrHandsState::Bits& bits, u32 first, float x, float y, bool clicked) {
    // An unclicked pad leaves all five bits clear, the centre bit included.
    if (!clicked) return;
    bool d[5];
    Directions(x, y, d);
    for (u32 i = 0; i < 5; ++i) SetIf(bits, first + i, d[i]);
}

bool StartsWith(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// What Vive and Touch controllers share: axis 0 as the pad or stick (axes
// 2k, 2k + 1), axis 1 as the trigger (axis 4 + k), and its click and touch.
void PadAndTrigger(const Hands& h, u32 k, float* axes, VrHandsState::Bits& b) {
    axes[k * 2] = h.Axis(k, 0).x;
    axes[k * 2 + 1] = h.Axis(k, 0).y;
    // The trigger's 0 to 1 becomes -1 to 1: a quarter pull of 0.25 is stored as -0.5, and a
    // released trigger as -1, not 0.
    axes[4 + k] = h.Axis(k, 1).x * 2 - 1;
    SetIf(b, 0 + k, h.Pressed(k, 32));
    SetIf(b, 2 + k, h.Touched(k, 32));
}

void Vive(const Hands& h, float* axes, VrHandsState::Bits& b) {
    for (u32 k = 0; k < 2; ++k) {
        if (!h.available[k]) continue;
        PadAndTrigger(h, k, axes, b);
        SetIf(b, 4 + k, h.Pressed(k, 1));
        SetIf(b, 6 + k, h.Pressed(k, 2));
        // Tested on the raw axis, before the remapping in PadAndTrigger, so this is a practically
        // complete pull.
        SetIf(b, 8 + k, h.Axis(k, 1).x > 0.999f);
        SetIf(b, 10 + k, h.Pressed(k, 33));
        SetIf(b, 12 + k, h.Touched(k, 33));
        SetIf(b, 14 + k, h.Pressed(k, 0));
        // Five bits per hand: 16 to 20 for the left, 21 to 25 for the right.
        SetDirections(b, 16 + k * 5, h.Axis(k, 0).x, h.Axis(k, 0).y, h.Pressed(k, 32));
    }
}

void Oculus(const Hands& h, float* axes, VrHandsState::Bits& b) {
    for (u32 k = 0; k < 2; ++k) {
        if (!h.available[k]) continue;
        PadAndTrigger(h, k, axes, b);
        axes[6 + k] = h.Axis(k, 2).x * 2 - 1;
        SetIf(b, 12 + k, h.Touched(k, 33));
        SetIf(b, 19 + k, h.Pressed(k, 33));
        // Two thresholds on the same raw axis: 0.5 sets bit 23 + k alone, 0.95 sets 21 + k as
        // well.
        SetIf(b, 21 + k, h.Axis(k, 2).x > 0.9f);
        SetIf(b, 23 + k, h.Axis(k, 2).x > 0.02f);
        const float x = h.Axis(k, 0).x, y = h.Axis(k, 0).y;
        // Four bits per hand, 25 to 28 and 29 to 32. Unlike SetDirections these need no click and
        // have no centre bit, and a diagonal such as (0.8, 0.8) sets two of them.
        const u32 stick = 25 + k * 4;
        SetIf(b, stick, y > 0.75f);
        SetIf(b, stick + 1, y < -0.75f);
        SetIf(b, stick + 2, x > 0.75f);
        SetIf(b, stick + 3, x < -0.75f);
    }
    // A and B on the right, X and Y on the left.
    SetIf(b, 4, h.Pressed(1, 7));
    SetIf(b, 5, h.Pressed(1, 1));
    SetIf(b, 6, h.Pressed(0, 7));
    SetIf(b, 7, h.Pressed(0, 1));
    SetIf(b, 8, h.Touched(1, 7));
    SetIf(b, 9, h.Touched(1, 1));
    SetIf(b, 10, h.Touched(0, 7));
    SetIf(b, 11, h.Touched(0, 1));
    // Bit numbers of the touches that count as a thumb at rest: the hand's two face buttons and
    // its stick. They are read back from b, so this must follow the code above that sets them.
    const u32 thumbs[2][3] = {{10, 11, 2}, {8, 9, 3}};
    for (u32 k = 0; k < 2; ++k) {
        if (!h.available[k]) continue;
        const bool trigger = b.Test(12 + k);
        const bool thumb = b.Test(thumbs[k][0]) || b.Test(thumbs[k][1]) || b.Test(thumbs[k][2]);
        // Bit 15 + k is a resting thumb with the trigger finger lifted, 17 + k the reverse. With
        // both touching or neither, both bits stay clear.
        SetIf(b, 15 + k, !trigger && thumb);
        SetIf(b, 17 + k, trigger && !thumb);
    }
}

// Axes by the controllers' axis types, left first; returns the count.
u32 TypedAxes(vr::IVRSystem& system, const Hands& h, float* axes, u32 capacity) {
    // One counter runs across both hands, so the right hand starts where the left one ended. A pad
    // and a trigger on the left take 0 to 2 and put the right hand's first value at 3; with the
    // left hand missing it goes to 0.
    u32 outAxis = 0;
    for (u32 k = 0; k < 2; ++k) {
        if (!h.available[k]) continue;
        for (u32 slot = 0; slot < vr::k_unControllerStateAxisCount; ++slot) {
            // The axis type properties are consecutive, so adding the slot to the first one gives
            // the type of that slot.
            const s32 type = system.GetInt32TrackedDeviceProperty(
                h.index[k], vr::ETrackedDeviceProperty(vr::Prop_Axis0Type_Int32 + slot));
            const vr::VRControllerAxis_t& a = h.Axis(k, slot);
            const float values[2] = {type == vr::k_eControllerAxis_Trigger ? a.x * 2 - 1 : a.x, a.y};
            // A pad or stick yields x and y, a trigger its x alone. Other types yield nothing and
            // leave no gap in the output.
            const u32 count = type == vr::k_eControllerAxis_TrackPad || type == vr::k_eControllerAxis_Joystick ? 2
                              : type == vr::k_eControllerAxis_Trigger                                       ? 1
                                                                                                             : 0;
            for (u32 i = 0; i < count; ++i) {
                // The record keeps its last axes for the poses.
                if (!tqVerifyMsg(outAxis < capacity, "VrHandsState::MAX_AXES >= outAxis")) return outAxis;
                axes[outAxis++] = values[i];
            }
        }
    }
    return outAxis;
}

void WindowsMr(vr::IVRSystem& system, const Hands& h, float* axes, u32 capacity, VrHandsState::Bits& b) {
    TypedAxes(system, h, axes, capacity);
    // No availability test is needed, as Pressed and Touched are false for a missing hand.
    for (u32 k = 0; k < 2; ++k) {
        SetIf(b, k * 2, h.Touched(k, 33));
        SetIf(b, k * 2 + 1, h.Pressed(k, 33));
        SetIf(b, 4 + k, h.Pressed(k, 2));
        SetIf(b, 6 + k, h.Pressed(k, 1));
        SetIf(b, 10 + k, h.Pressed(k, 32));
        SetIf(b, 12 + k, h.Touched(k, 32));
    }
    // Bits 10 and 11, set in the loop above, gate the directions: 14 to 18 for the left hand and
    // 19 to 23 for the right.
    SetDirections(b, 14, axes[0], axes[1], b.Test(10));
    SetDirections(b, 19, axes[5], axes[6], b.Test(11));
}

void Generic(vr::IVRSystem& system, const Hands& h, float* axes, u32 capacity, VrHandsState::Bits& b) {
    TypedAxes(system, h, axes, capacity);
    for (u32 k = 0; k < 2; ++k) {
        if (!h.available[k]) continue;
        const u64 supported = system.GetUint64TrackedDeviceProperty(h.index[k], vr::Prop_SupportedButtons_Uint64);
        for (u32 bit = 0; bit < 64; ++bit) {
            if (!((supported >> bit) & 1)) continue;
            // Each hand has 128 bits, 64 pressed and then 64 touched. Button 33 of the right hand
            // lands at 128 + 33 = 161 when pressed and at 225 when touched.
            const u32 pressedIndex = k * 128 + bit, touchedIndex = pressedIndex + 64;
            if (tqVerifyMsg(pressedIndex < VrHandsState::MAX_BUTTONS, "VrHandsState::MAX_BUTTONS >= pressedIndex"))
                SetIf(b, pressedIndex, h.Pressed(k, bit));
            if (tqVerifyMsg(touchedIndex < VrHandsState::MAX_BUTTONS, "VrHandsState::MAX_BUTTONS >= touchedIndex"))
                SetIf(b, touchedIndex, h.Touched(k, bit));
        }
    }
}

}  // namespace

// Reads both controllers, picks the family's table to fill axes and buttons, and writes one frame
// with the edges since the last read. m_poses must already hold this frame's poses, which is why
// BeginFrame calls it after WaitGetPoses.
void OpenVrDeviceImpl::PollControllerInputs(vr::TrackedDeviceIndex_t left, vr::TrackedDeviceIndex_t right) {
    Hands h;
    h.index[0] = left;
    h.index[1] = right;
    for (u32 k = 0; k < 2; ++k)
        // A missing hand comes as the invalid index: no pose to read there.
        h.available[k] = h.index[k] < vr::k_unMaxTrackedDeviceCount && m_system->GetControllerState(h.index[k], &h.state[k]);
    // With neither hand readable the record and m_held stay as they are, so the next edges are
    // taken against the last read that worked.
    if (!h.available[0] && !h.available[1]) return;
    VrHandsShared& shared = m_hands ? *m_hands : VrHandsShared::Get();

    VrHandsFrame frame;
    {
        // A missing controller's axes keep their values.
        FutexLock lock(shared.GetLock());
        memcpy(frame.axes, shared.State().axes, sizeof(frame.axes));
    }
    // Declared outside the loop because frame.modelName may point at it, as the pose pointers do
    // at poses; both must live until shared.Write.
    char modelNumber[32] = {};
    bool vive = false, windowsMr = false, oculus = false;
    // A later readable hand overrides an earlier one. If the right hand's model number cannot be
    // read, the left hand's answer stands, so a lone left controller still selects its family.
    for (u32 k = 0; k < 2; ++k) {
        vr::ETrackedPropertyError error = vr::TrackedProp_Success;
        char number[32] = {};
        m_system->GetStringTrackedDeviceProperty(h.index[k], vr::Prop_ModelNumber_String, number, sizeof(number), &error);
        if (error != vr::TrackedProp_Success) continue;
        vive = StartsWith(number, "Vive");
        windowsMr = StartsWith(number, "WindowsMR");
        memcpy(modelNumber, number, sizeof(number));
        char maker[32] = {};
        m_system->GetStringTrackedDeviceProperty(h.index[k], vr::Prop_ManufacturerName_String, maker, sizeof(maker),
                                                 &error);
        if (error != vr::TrackedProp_Success) continue;
        oculus = StartsWith(maker, "Oculus");
        vive = vive && StartsWith(maker, "HTC");
    }

    // S negates x and z and is its own inverse, so applying it on both sides is a change of axes.
    // A position of (0.2, 1.1, -0.5) becomes (-0.2, 1.1, 0.5).
    const Mat4 s({-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1});
    Mat4 poses[2];
    for (u32 k = 0; k < 2; ++k) {
        if (!h.available[k]) continue;
        // Row vectors: S, then the pose, then S.
        poses[k] = MulMat4(s, MulMat4(OpenVrRowForm(m_poses[h.index[k]].mDeviceToAbsoluteTracking), s));
        if (oculus) poses[k] = MulMat4(poses[k], Mat4RotationX(kOculusTilt));
    }
    // A controller can answer with its buttons while its tracking is lost. Its pose is then null
    // in the frame, but its inputs still count.
    const bool leftPose = h.available[0] && m_poses[h.index[0]].bPoseIsValid;
    const bool rightPose = h.available[1] && m_poses[h.index[1]].bPoseIsValid;
    frame.leftPose = leftPose ? &poses[0].rows[0].x : nullptr;
    frame.rightPose = rightPose ? &poses[1].rows[0].x : nullptr;

    u16 pulses[2] = {};
    shared.TakeHapticPulses(&pulses[0], &pulses[1]);
    for (u32 k = 0; k < 2; ++k)
        if (h.available[k] && pulses[k]) m_system->TriggerHapticPulse(h.index[k], 0, pulses[k]);

    // Starts empty, since the tables only add bits.
    VrHandsState::Bits now{};
    const u32 capacity = u32(std::size(frame.axes));
    if (vive) {
        frame.model = VrHandsState::kVive;
        frame.modelName = "Vive";
        Vive(h, frame.axes, now);
    } else if (oculus) {
        frame.model = VrHandsState::kOculus;
        frame.modelName = "Oculus";
        Oculus(h, frame.axes, now);
    } else if (windowsMr) {
        frame.model = VrHandsState::kWindowsMr;
        frame.modelName = "WindowsMr";
        WindowsMr(*m_system, h, frame.axes, capacity, now);
    } else {
        frame.model = VrHandsState::kGeneric;
        // The model number the runtime gave, or an empty string when neither hand's could be read.
        frame.modelName = modelNumber;
        Generic(*m_system, h, frame.axes, capacity, now);
    }
    // Edges against the last read: held 0110 and now 0011 give pressed 0001 and released 0100.
    for (u32 w = 0; w < std::size(now.words); ++w) {
        frame.pressed.words[w] = now.words[w] & ~m_held.words[w];
        frame.released.words[w] = m_held.words[w] & ~now.words[w];
    }
    // m_held may change only after the edges are taken, or both would come out empty.
    frame.held = m_held = now;
    shared.Write(frame);
}

}  // namespace tavik
