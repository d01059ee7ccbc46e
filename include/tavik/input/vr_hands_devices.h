#pragma once
// VR hand controllers as an input device. The VR runtime writes one shared
// hands record each frame under its lock; the input devices' poll copies it
// into slot 0 (slot 1 is never filled), smooths its axes and consumes
// buttons knowing the touchpad aliases of some controller models.
#include "tavik/core/thread/atomic.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/core/thread/futex.h"
#include "tavik/core/types.h"
#include "tavik/input/input_device_states.h"

namespace tavik {

// The hand-tracking kit's process-wide set-up; holding a reference is all
// the VR hands set needs of it.
struct SixenseDevices {
    static void Initialize() {}
    static void Shutdown() {}
};

// One runtime frame of the controllers, as the VR runtime hands it over.
struct VrHandsFrame {
    s32 model = VrHandsState::kGeneric;
    const char* modelName = "";  // cut to fit the record
    // Sticks, triggers and grips; the pose axes 25..31 come from the poses.
    float axes[VrHandsState::kLeftYaw] = {};
    VrHandsState::Bits held{}, pressed{}, released{};
    const float* leftPose = nullptr;  // 16 floats, row by row; null when not tracked
    const float* rightPose = nullptr;
};

// The record the VR runtime shares with the input devices. The process has
// one (Get); tests make their own.
class VrHandsShared {
public:
    // The runtime's write: under the lock the record gets the frame (edges
    // ORed in, so they gather until the next poll), the counter goes up and
    // the poses become pose axes.
    void Write(const VrHandsFrame& frame);

    // Haptic pulse lengths for the next runtime frame; the runtime takes
    // (and clears) them with TakeHapticPulses when it sends them.
    void SetHapticPulses(u16 left, u16 right);
    void TakeHapticPulses(u16* left, u16* right);

    Futex& GetLock() { return m_lock; }
    // The caller holds GetLock().
    VrHandsState& State() { return m_state; }
    // Any thread may read it; it only grows.
    u32 WriteCount() const { return static_cast<u32>(int(m_writeCount)); }

    static VrHandsShared& Get();

private:
    VrHandsState m_state{};
    Atomic m_writeCount{0};  // never reset
    Futex m_lock;
    Atomic m_leftPulse{0};
    Atomic m_rightPulse{0};
};

class VrHandsDevicesImpl {
public:
    static constexpr u32 MAX_VRHANDS = 2;

    explicit VrHandsDevicesImpl(VrHandsShared& shared = VrHandsShared::Get());

    // Copies the shared record into slot 0 once the runtime has written it.
    void Poll();
    bool IsValid(u32 index) const { return index < MAX_VRHANDS && m_valid[index]; }
    // An invalid slot asserts and reads as a zeroed record.
    const VrHandsState& GetState(u32 index) const;
    VrHandsState* GetMutableState(u32 index);
    // Written by the feedback pass, sent by the runtime.
    void SetHapticPulses(u16 left, u16 right) { m_shared.SetHapticPulses(left, right); }

    // The public part: written by the poll, read and consumed by the mapping,
    // all under the lock of the basic inputs.
    VrHandsState m_states[MAX_VRHANDS]{};
    u8 m_valid[MAX_VRHANDS]{};

private:
    VrHandsShared& m_shared;
    GlobalInitializer<SixenseDevices> m_sixense;
};

// Exponential smoothing of every valid slot's axes with factor clamp(2^-x, 0, 1).
void SmoothVrHandsAxes(VrHandsDevicesImpl& set, float x);

// Yaw, pitch and roll of a controller pose (16 floats, row by row), in
// quarter turns.
void ComputeHandPoseAngles(const float* pose, float* yaw, float* pitch, float* roll);
// Stores the given poses and their angles in axes 25..30 (0 for a missing
// hand) and the two-hand steering value in axis 31.
void UpdateHandPoses(VrHandsState& state, const float* left, const float* right);

}  // namespace tavik
