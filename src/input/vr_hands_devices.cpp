#include "tavik/input/vr_hands_devices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <numbers>

#include "tavik/core/assert.h"
#include "tavik/core/profile.h"

namespace tavik {

namespace {
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kQuarterTurns = 2.0f / kPi;
constexpr u32 kPoseFloats = 16;

constinit VrHandsShared g_vrHandsShared;

// acos of a value that rounding may have pushed just past ±1.
float ClampedAcos(float v) { return std::acos(std::clamp(v, -1.0f, 1.0f)); }
}  // namespace

void VrHandsState::ClearButton(u32 button) {
    if (button >= MAX_BUTTONS) return;
    held.Clear(button);
    pressed.Clear(button);
    released.Clear(button);
    // Touchpad directions of the left and right controller stand for their clicks.
    s32 click = -1;
    if (model == kVive) {
        if (button >= 16 && button <= 20) click = 0;
        if (button >= 21 && button <= 25) click = 1;
    } else if (model == kWindowsMr) {
        if (button >= 14 && button <= 18) click = 10;
        if (button >= 19 && button <= 23) click = 11;
    }
    if (click >= 0) {
        held.Clear(u32(click));
        pressed.Clear(u32(click));
        released.Clear(u32(click));
    }
}

void ComputeHandPoseAngles(const float* m, float* yaw, float* pitch, float* roll) {
    const float b = std::clamp(m[9], -1.0f, 1.0f);
    *pitch = (std::acos(b) - kPi / 2) * kQuarterTurns;
    const float s = b >= 0 ? -1.0f : 1.0f;
    const float a = std::fabs(b);
    float f = s * m[4] * a + (1 - a) * m[8];
    float e = s * m[6] * a + (1 - a) * m[10];
    const float length = std::sqrt(f * f + e * e);
    if (length > 0) {
        f /= length;
        e /= length;
        *yaw = -std::atan2(f, e) * kQuarterTurns;
    } else {
        *yaw = 0;
    }
    *roll = (kPi / 2 - ClampedAcos(m[1])) * kQuarterTurns;
}

void UpdateHandPoses(VrHandsState& state, const float* left, const float* right) {
    state.leftPresent = left != nullptr;
    state.rightPresent = right != nullptr;
    auto hand = [&state](const float* pose, float* stored, u32 firstAxis) {
        float* angles = state.axes + firstAxis;
        if (!pose) {
            angles[0] = angles[1] = angles[2] = 0;
            return;
        }
        memcpy(stored, pose, sizeof(float) * kPoseFloats);
        ComputeHandPoseAngles(pose, &angles[0], &angles[1], &angles[2]);
    };
    hand(left, state.leftPose, VrHandsState::kLeftYaw);
    hand(right, state.rightPose, VrHandsState::kRightYaw);

    // The tilt of the line between the hands; hands one above the other give none.
    float t = 0;
    if (left && right) {
        const float dx = left[12] - right[12];
        const float dz = left[14] - right[14];
        const float horizontal = std::sqrt(dx * dx + dz * dz);
        if (horizontal > 0)
            t = std::atan2(left[13] - right[13], (std::fabs(dx) * dx + std::fabs(dz) * dz) / horizontal) / kPi;
    }
    const float leftRoll = state.axes[VrHandsState::kLeftYaw + 2];
    const float rightRoll = state.axes[VrHandsState::kRightYaw + 2];
    state.axes[VrHandsState::kSteering] = std::clamp((leftRoll + rightRoll) * 0.5f, -1.0f, 1.0f) + t;
}

void VrHandsShared::Write(const VrHandsFrame& frame) {
    FutexLock lock(m_lock);
    VrHandsState& s = m_state;
    memcpy(s.previous, s.axes, sizeof s.axes);
    memcpy(s.axes, frame.axes, sizeof frame.axes);
    s.model = frame.model;
    // Runtime controller names can be longer than the record holds.
    const char* name = frame.modelName ? frame.modelName : "";
    const size_t length = std::min(strlen(name), sizeof s.modelName - 1);
    memcpy(s.modelName, name, length);
    memset(s.modelName + length, 0, sizeof s.modelName - length);
    s.held = frame.held;
    for (u32 w = 0; w < std::size(s.pressed.words); ++w) {
        s.pressed.words[w] |= frame.pressed.words[w];
        s.released.words[w] |= frame.released.words[w];
    }
    ++m_writeCount;
    UpdateHandPoses(s, frame.leftPose, frame.rightPose);
}

void VrHandsShared::SetHapticPulses(u16 left, u16 right) {
    m_leftPulse = left;
    m_rightPulse = right;
}

void VrHandsShared::TakeHapticPulses(u16* left, u16* right) {
    *left = static_cast<u16>(m_leftPulse.Swap(0));
    *right = static_cast<u16>(m_rightPulse.Swap(0));
}

VrHandsShared& VrHandsShared::Get() { return g_vrHandsShared; }

VrHandsDevicesImpl::VrHandsDevicesImpl(VrHandsShared& shared) : m_shared(shared) {}

void VrHandsDevicesImpl::Poll() {
    tqPROFILE_ZONE("VrHandsDevices_Poll");
    FutexLock lock(m_shared.GetLock());
    m_valid[1] = 0;
    if (m_shared.WriteCount() == 0) return;
    m_valid[0] = 1;
    VrHandsState& shared = m_shared.State();
    m_states[0] = shared;
    // Edges gathered since the last poll now belong to slot 0.
    memset(shared.pressed.words, 0, sizeof shared.pressed.words);
    memset(shared.released.words, 0, sizeof shared.released.words);
}

const VrHandsState& VrHandsDevicesImpl::GetState(u32 index) const {
    static const VrHandsState kNone{};
    if (!tqVerifyMsg(index < MAX_VRHANDS && m_valid[index], "index < GameInputDevices::MAX_VRHANDS && m_valid[index]"))
        return kNone;
    return m_states[index];
}

VrHandsState* VrHandsDevicesImpl::GetMutableState(u32 index) { return IsValid(index) ? &m_states[index] : nullptr; }

void SmoothVrHandsAxes(VrHandsDevicesImpl& set, float x) {
    const float e = std::clamp(std::exp2(-x), 0.0f, 1.0f);
    for (u32 i = 0; i < VrHandsDevicesImpl::MAX_VRHANDS; ++i) {
        if (!set.m_valid[i]) continue;
        VrHandsState& s = set.m_states[i];
        for (u32 k = 0; k < VrHandsState::MAX_AXES; ++k) {
            const float smoothed = s.previous[k] * e + s.axes[k] * (1 - e);
            s.smoothed[k] = smoothed == s.previous[k] ? s.axes[k] : smoothed;
        }
    }
}

}  // namespace tavik
