/*
 * Records a vehicle's motion and its driver's inputs lap by lap, and decodes and blends the motion
 * again. Begin resets the state and opens lap 1 through FinishLap, which notes the lap start times
 * that WriteSample and WriteInputs need for their lap times. All four work on one ReplayState
 * under its lock, and the writers do nothing until Begin has run. WriteSample packs each sample
 * into a fixed-point keyframe, then drops earlier ones that InterpolateKeyframes can rebuild
 * within the limits of ReproducesKeyframe.
 */
#include "ai/vehicle_replay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tavik/core/log.h"
#include "tavik/core/math/quat.h"
#include "tavik/core/profile.h"

namespace tavik {

namespace {

// Longest lap time a new sample may lie past the last required keyframe before the sample ahead of
// it is kept regardless of fit. With the required one at 1.00 s and samples every 0.05 s, the
// sample at 1.20 spans 0.20 s, so the one at 1.15 is kept.
constexpr float kKeyframeSpacing = 0.16666667f;
constexpr float kKeepAngle = 0.008726646f;
constexpr float kKeepDistance = 0.15f;
constexpr float kKeepSpeed = 0.5f;

TVec3<float> DecodeReplayAngular(const s16 (&q)[3]) {
    return {float(q[0]) * kReplayAngularUnit, float(q[1]) * kReplayAngularUnit, float(q[2]) * kReplayAngularUnit};
}

void QuantizeReplayVector(const TVec3<float>& v, float scale, s16 (&out)[3]) {
    out[0] = QuantizeReplayValue(v.x, scale);
    out[1] = QuantizeReplayValue(v.y, scale);
    out[2] = QuantizeReplayValue(v.z, scale);
}

// Cubic Hermite curve through p0 and p1. The tangents are velocities per second, so dt scales them
// to the 0..1 range of t. At t = 0.5 the weights are 0.5 for both points, 0.125 * dt for m0 and
// -0.125 * dt for m1.
TVec3<float> ReplayHermite(const TVec3<float>& p0, const TVec3<float>& m0, const TVec3<float>& p1,
                           const TVec3<float>& m1, float dt, float t) {
    const float t2 = t * t, t3 = t2 * t;
    const float h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t, h01 = -2 * t3 + 3 * t2, h11 = t3 - t2;
    TVec3<float> p = Vec3Scale(p0, h00);
    p = Vec3Add(p, Vec3Scale(m0, dt * h10));
    p = Vec3Add(p, Vec3Scale(p1, h01));
    return Vec3Add(p, Vec3Scale(m1, dt * h11));
}

float ReplayQuatAngle(const TVec4<float>& a, const TVec4<float>& b) {
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    const float la = a.x * a.x + a.y * a.y + a.z * a.z + a.w * a.w;
    const float lb = b.x * b.x + b.y * b.y + b.z * b.z + b.w * b.w;
    // The absolute value makes q and -q, which are the same rotation, give angle 0. Dividing by
    // both lengths admits quaternions that are not unit, and the clamp keeps a rounded 1.0000001
    // inside the domain of acos.
    const float x = std::clamp(std::fabs(dot) / std::sqrt(la * lb), -1.0f, 1.0f);
    return std::fabs(2.0f * std::acos(x));
}

}  // namespace

s16 QuantizeReplayValue(float v, float scale) {
    if (!std::isfinite(v)) return 0;
    // Clamping before the conversion keeps the result within -32767..32767, and the fraction is
    // cut toward zero. A velocity of 100 m/s becomes 0.36 * 32767 = 11796, which decodes to about
    // 99.999 m/s.
    return s16(std::clamp(v * scale, -1.0f, 1.0f) * 32767.0f);
}

TVec3<float> DecodeReplayVelocity(const s16 (&q)[3]) {
    return {float(q[0]) * kReplayVelocityUnit, float(q[1]) * kReplayVelocityUnit, float(q[2]) * kReplayVelocityUnit};
}

TVec3<float> KeyframeForward(const VehicleSampleKeyframe2& k) {
    // Mat4::FromQuat's third row alone, by the same terms.
    const TVec4<float> q = DecompressQuaternion(k.rotation);
    // Dividing by the squared length makes the result independent of the quaternion's scale; a
    // zero quaternion counts as no rotation. For y = w = 0.7071, a quarter turn about y, the
    // result is (1, 0, 0).
    const float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (n == 0.0f) return {0.0f, 0.0f, 1.0f};
    const float s = 2.0f / n;
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    return {s * (x * z + w * y), s * (y * z - w * x), 1 - s * (x * x + y * y)};
}

VehicleSampleKeyframe2 PackKeyframe(const VehiclePhysicsResult& result, const VehicleSampleGameplay& gameplay, float time,
                                    float lapTime, s32 lap) {
    VehicleSampleKeyframe2 k;
    k.position = Vec3FromVec4(result.transform[3]);
    k.rotation = CompressQuaternion(QuatFromMatrix(result.transform));
    QuantizeReplayVector(result.velocity, kReplayVelocityScale, k.velocity);
    QuantizeReplayVector(result.avelocity, kReplayAngularScale, k.angularVelocity);
    k.time = time;
    k.lapTime = lapTime;
    // Lap 17 is stored as 1, so keyframe laps can only be compared modulo 16.
    k.lap = u32(lap) & 0xFu;
    k.gameplay = gameplay;
    return k;
}

VehicleSample UnpackKeyframe(const VehicleSampleKeyframe2& k) {
    VehicleSample s;
    s.position = k.position;
    s.velocity = DecodeReplayVelocity(k.velocity);
    s.angularVelocity = DecodeReplayAngular(k.angularVelocity);
    s.rotation = DecompressQuaternion(k.rotation);
    s.lapTime = k.lapTime;
    s.time = k.time;
    s.gameplay = k.gameplay;
    return s;
}

VehicleSample InterpolateSamples(const VehicleSample& a, const VehicleSample& b, float t) {
    // The step comes from lap times, which restart with each lap, so both samples should belong to
    // the same lap.
    const float dt = b.lapTime - a.lapTime;
    VehicleSample s;
    s.position = ReplayHermite(a.position, a.velocity, b.position, b.velocity, dt, t);
    s.velocity = Lerp(a.velocity, b.velocity, t);
    s.angularVelocity = Lerp(a.angularVelocity, b.angularVelocity, t);
    s.rotation = Slerp(a.rotation, b.rotation, t);
    s.lapTime = (1 - t) * a.lapTime + t * b.lapTime;
    s.time = (1 - t) * a.time + t * b.time;
    // Levels and flags have no meaningful blend, so the earlier sample's state holds for the whole
    // step.
    s.gameplay = a.gameplay;
    return s;
}

VehicleSample InterpolateKeyframes(const VehicleSampleKeyframe2& a, const VehicleSampleKeyframe2& b, float t) {
    VehicleSample s = InterpolateSamples(UnpackKeyframe(a), UnpackKeyframe(b), std::clamp(t, 0.0f, 1.0f));
    // Motion only: the gameplay state taken over from a is reset to zeros here.
    s.gameplay = VehicleSampleGameplay();
    return s;
}

bool ReproducesKeyframe(const VehicleSample& s, const VehicleSampleKeyframe2& m) {
    // The negated comparison makes a NaN angle or distance count as a mismatch, so such a keyframe
    // is kept.
    if (!(ReplayQuatAngle(s.rotation, DecompressQuaternion(m.rotation)) < kKeepAngle)) return false;
    if (!(Length(Vec3Sub(s.position, m.position)) < kKeepDistance)) return false;
    return Length(Vec3Sub(s.velocity, DecodeReplayVelocity(m.velocity))) < kKeepSpeed;
}

VehicleInputs2 EncodeVehicleInputs(const VehicleUserInput& in) {
    VehicleInputs2 r;
    r.accel = in.accel.value;
    r.brake = in.brake.value;
    r.slot2 = in.slot2.value;
    r.hbrake = in.hbrake.value;
    r.steer = in.steer.value;
    r.steer_v = in.steer_v.value;
    r.aux_h = in.aux_h.value;
    r.aux_v = in.aux_v.value;
    r.boost = in.boost.presses;
    r.reset = in.reset.presses;
    r.downforce = in.downforce.presses;
    r.slot12 = in.slot12.presses;
    r.toMenu = in.toMenu.presses;
    r.toggleCamera = in.toggleCamera.presses != 0;
    r.reverseCam = in.reverseCam.presses != 0;
    r.hmdReset = in.hmdReset.presses != 0;
    // Truncation toward zero of a value outside s32 is undefined: clamp first.
    r.slot19 = s32(std::isfinite(in.slot19.value) ? std::clamp(in.slot19.value, -2147483520.0f, 2147483520.0f) : 0.0f);
    // 2147483520 is 2^31 - 128, the largest float that fits s32. The literal 2147483647.0f would
    // round up to 2^31 and overflow in the conversion.
    r.slot20 = s32(std::isfinite(in.slot20.value) ? std::clamp(in.slot20.value, -2147483520.0f, 2147483520.0f) : 0.0f);
    r.slot21 = in.slot21.presses;
    r.slot22 = in.slot22.presses;
    return r;
}

void VehicleReplay::Begin() {
    ReplayState& s = *state;
    {
        // The block ends the lock before FinishLap, which takes the same lock itself.
        FutexLock hold(s.lock);
        if (s.active || !s.recording) return;
        s.active = true;
        s.m_samples.Resize(0);
        s.m_sortedSamples.clear();
        s.m_sortedForwards.clear();
        s.m_lapStartTimes.clear();
        s.lap = 0;
        s.lapFirstSample = 0;
        s.lapFirstInput = 0;
        s.lastRequiredKeyframe = 0;
    }
    FinishLap(0.0f, 1);
}

void VehicleReplay::FinishLap(float time, s32 lapReached) {
    ReplayState& s = *state;
    FutexLock hold(s.lock);
    // A lap already reached is ignored. When laps are skipped, the loop below gives each missing
    // one the same start time: going from lap 1 to 3 adds entries 2 and 3. Begin's call fills
    // entries 0 and 1 with 0.
    if (!s.active || !s.recording || s.lap >= lapReached) return;
    while (s.m_lapStartTimes.size() < size_t(lapReached) + 1) s.m_lapStartTimes.push_back(time);
    s.lap = lapReached;
    const s32 samples = s32(s.m_samples.Count()) - s.lapFirstSample;
    const s32 inputs = s32(s.m_inputs.Count()) - s.lapFirstInput;
    tqLogInfo("Replay", "Finished lap with %d samples (%d bytes), %d inputs (%d bytes)", samples,
              samples * s32(kReplayKeyframeBytes), inputs, inputs * s32(kReplayInputValueBytes));
    s.lapFirstSample = s32(s.m_samples.Count()) - 1;
    s.lapFirstInput = s32(s.m_inputs.Count()) - 1;
}

void VehicleReplay::WriteSample(float time, const VehiclePhysicsResult& result, const VehicleSampleGameplay& gameplay) {
    ReplayState& s = *state;
    FutexLock hold(s.lock);
    if (!s.active || !s.recording) return;
    tqPROFILE_ZONE("WriteSample");
    if (!tqVerifyMsg(s.lap >= 0 && size_t(s.lap) < s.m_lapStartTimes.size(), "i < size()")) return;
    const float lapTime = time - s.m_lapStartTimes[size_t(s.lap)];
    const VehicleSampleKeyframe2 k = PackKeyframe(result, gameplay, time, lapTime, s.lap);
    s.m_samples.Push(k);
    const s32 n = s32(s.m_samples.Count()) - 1;
    const s32 r = s.lastRequiredKeyframe;
    // Nothing lies between the last required keyframe and the new sample yet, so there is nothing
    // to thin.
    if (n <= r + 1) return;

    tqPROFILE_ZONE("Optimize");
    const VehicleSampleKeyframe2 J = s.m_samples[u32(r)];
    bool keepPrevious = k.lapTime - J.lapTime >= kKeyframeSpacing;
    // Tests whether the curve from the required keyframe J straight to the new sample still passes
    // close to every sample between them. One miss is enough to keep the previous sample. A change
    // of lap counts as a miss, which keeps the first sample of a new lap.
    for (s32 i = r + 1; i < n && !keepPrevious; ++i) {
        const VehicleSampleKeyframe2& M = s.m_samples[u32(i)];
        const float span = k.lapTime - J.lapTime;
        const float t = span == 0.0f ? 0.0f : std::clamp((M.lapTime - J.lapTime) / span, 0.0f, 1.0f);
        if ((M.lap & 0xFu) != (J.lap & 0xFu) || !ReproducesKeyframe(InterpolateKeyframes(J, k, t), M))
            keepPrevious = true;
    }
    if (!keepPrevious) return;
    const s32 e = n - 1;
    tqAssertMsg(e != r, "endErase != state->lastRequiredKeyframe");
    // The samples before the previous one can go, since the last call found them all reproduced by
    // the curve from J to it. With r = 10 and n = 15 the range is 11 to 13; sample 14 moves to
    // index 11 and becomes the new required keyframe, with the newest right behind it.
    if (e > r + 1) s.m_samples.EraseRange(u32(r + 1), u32(e - 1));
    s.lastRequiredKeyframe = r + 1;
    tqAssertMsg(u32(s.lastRequiredKeyframe) <= s.m_samples.Count(), "state->lastRequiredKeyframe <= state->m_samples.Count()");
}

void VehicleReplay::WriteInputs(float time, const VehicleUserInput& input) {
    ReplayState& s = *state;
    FutexLock hold(s.lock);
    if (!s.active || !s.recording) return;
    tqPROFILE_ZONE("WriteInputs");
    if (!tqVerifyMsg(s.lap >= 0 && size_t(s.lap) < s.m_lapStartTimes.size(), "i < size()")) return;
    VehicleInputs2 r = EncodeVehicleInputs(input);
    const u32 count = s.m_inputs.Count();
    if (count > 0) {
        const VehicleInputs2& last = s.m_inputs[count - 1];
        // Only the 88 value bytes are compared, since the time fields behind them are not filled
        // yet. Unchanged inputs store nothing, so a record holds until the next one; a new lap
        // stores its first record even when nothing changed.
        if (last.lap == s.lap && memcmp(&last, &r, kReplayInputValueBytes) == 0) return;
    }
    r.time = time;
    r.lapTime = time - s.m_lapStartTimes[size_t(s.lap)];
    r.lap = s.lap;
    s.m_inputs.Push(r);
}

}  // namespace tavik
