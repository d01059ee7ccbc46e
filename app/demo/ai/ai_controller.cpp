/*
 * Turns a vehicle's physics state into driving inputs, from the track spline where its position
 * maps to a track location and from a recorded path elsewhere. GetInputs makes that choice anew on
 * each call. The spline branch keeps no state, while the path branch keeps a cursor per vehicle
 * that runs from a found segment towards the end of its replay. FindClosest fills that cursor from
 * a grid of segments when it is empty. Both branches treat a vehicle with no wheel on the ground
 * apart, cutting the throttle and working through aux_h and steer_v.
 */
#include "ai/ai_controller.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/replay_read.h"
#include "gameplay/user_input.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/profile.h"
#include "track/track_spatial.h"

namespace tavik {

namespace {

constexpr float kSplineLookAhead = 100.0f;
constexpr float kPathLookAhead = 0.1f;
constexpr float kPathAdvance = 0.9f;
constexpr float kPathDrop = 100.0f;
constexpr float kNearBlend = 11.0f;
// A base cell beyond this many cells is not a position in the world box.
constexpr float kCellLimit = 1e9f;

struct AiSegmentPoint {
    TVec3<float> point;
    float u = 0.0f;  // fraction of the segment length from its start
};

// Closest point of segment a..b; a zero-length segment gives its start.
AiSegmentPoint AiClosestOnSegment(const TVec3<float>& p, const TVec3<float>& a, const TVec3<float>& b) {
    const TVec3<float> seg = Vec3Sub(b, a);
    const float len2 = LengthSquared(seg);
    AiSegmentPoint r;
    // The negated test also catches a NaN length, so the division below runs only with a positive
    // one.
    if (!(len2 > 0.0f)) {
        r.point = a;
        return r;
    }
    // With a = (0,0,0), b = (10,0,0) and p = (4,3,0) this is 40 / 100 = 0.4, so the point is
    // (4,0,0) and u comes out as 0.4. The clamp keeps points beyond either end on the segment.
    const float t = std::clamp(Dot(Vec3Sub(p, a), seg) / len2, 0.0f, 1.0f);
    r.point = Vec3Add(a, Vec3Scale(seg, t));
    r.u = Length(Vec3Sub(a, r.point)) / std::sqrt(len2);
    return r;
}

void AiPress(InputSlot& slot, bool on) { slot.presses = on ? 1 : 0; }

// The sign follows the tilt of the right axis and flips when the vehicle is upside down. An
// exactly level right axis gives +0.5, so an overturned vehicle still gets a side to turn to.
float AiRollSide(const TVec3<float>& up, const TVec3<float>& right) {
    return ((up.y >= 0.0f ? 1.0f : -1.0f) * right.y) >= 0.0f ? 0.5f : -0.5f;
}

}  // namespace

ReplayDatabase::ReplayDatabase(const TVec3<float>& worldMin, const TVec3<float>& worldMax) : m_origin(worldMin) {
    const TVec3<float> size = Vec3Sub(worldMax, worldMin);
    // The scale is in cells per unit: a box 2048 units wide gives 0.5. The box needs a non-zero
    // size on every axis, since each size is a divisor.
    m_scale = {kCellsPerAxis / size.x, kCellsPerAxis / size.y, kCellsPerAxis / size.z};
}

void ReplayDatabase::BaseCell(const TVec3<float>& p, s64& cx, s64& cy, s64& cz) const {
    const TVec3<float> c = Vec3Mul(Vec3Sub(p, m_origin), m_scale);
    cx = s64(std::trunc(c.x));
    cy = s64(std::trunc(c.y));
    cz = s64(std::trunc(c.z));
}

bool ReplayDatabase::FindClosest(const TVec3<float>& position, ReplayKeyframeIterator& currentPath,
                                 ReplayKeyframeIterator& currentPathEnd, AiControllerState::VehicleState& state) const {
    const TVec3<float> c = Vec3Mul(Vec3Sub(position, m_origin), m_scale);
    // NaN fails this test too. It must come before BaseCell, because converting a NaN or a huge
    // float to s64 is undefined.
    for (float v : {c.x, c.y, c.z})
        if (!(std::fabs(v) < kCellLimit)) return false;
    s64 cx, cy, cz;
    BaseCell(position, cx, cy, cz);
    // The base cell and its neighbours towards +x, +y and +z.
    static constexpr s32 kOffsets[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                           {0, 1, 1}, {1, 0, 1}, {1, 1, 0}, {1, 1, 1}};
    // The scratch list is allocated only when a cell holds segments.
    rde::vector<ReplaySegment> list;
    for (const auto& o : kOffsets) {
        const auto it = m_cells.find(CellKey(cx + o[0], cy + o[1], cz + o[2]));
        if (it == m_cells.end()) continue;
        if (list.capacity() == 0) list.reserve(32);
        for (const ReplaySegment& s : it->second) list.push_back(s);
    }
    if (list.empty()) return false;
    // Sorting puts copies of a segment found in several cells side by side, which the skip in the
    // loop below relies on. It also fixes ties: at equal distance the lowest replay, then the
    // lowest keyframe, wins.
    std::sort(list.begin(), list.end(), [](const ReplaySegment& a, const ReplaySegment& b) {
        return a.replay != b.replay ? a.replay < b.replay : a.keyframe < b.keyframe;
    });
    const ReplaySegment* best = nullptr;
    float bestDistance = INFINITY;
    for (size_t i = 0; i < list.size(); ++i) {
        const ReplaySegment& s = list[i];
        if (i > 0 && s == list[i - 1]) continue;
        // Entries are filled from outside the grid: check before indexing.
        if (s.replay >= m_replays.size() || !m_replays[s.replay]) continue;
        const ReplayState& r = *m_replays[s.replay];
        // A segment needs a keyframe after its start. The sum is widened to u64 so that the
        // largest u32 cannot wrap to 0 and pass.
        if (u64(s.keyframe) + 1 >= r.m_samples.Count()) continue;
        const AiSegmentPoint n =
            AiClosestOnSegment(position, r.m_samples[s.keyframe].position, r.m_samples[s.keyframe + 1].position);
        const float d = Length(Vec3Sub(position, n.point));
        if (d < bestDistance) {
            bestDistance = d;
            best = &s;
        }
    }
    if (!best) return false;
    const ReplayState* replay = m_replays[best->replay];
    currentPath = {best->keyframe, replay};
    // The end is one past the last keyframe, so the path covers the rest of the recording and not
    // just the found segment.
    currentPathEnd = {replay->m_samples.Count(), replay};
    state.replay = replay;
    return true;
}

// Both objects are allocated from the scope, so the controller frees neither and must not be used
// after the scope ends.
AiController::AiController(Scope& scope, const TVec3<float>& worldMin, const TVec3<float>& worldMax)
    : m_replayDatabase(scope.New<ReplayDatabase>(worldMin, worldMax)), m_state(scope.New<AiControllerState>()) {}

void AiController::GetInputs(GameVehicleId vehicle, const VehiclePhysicsResult& result, VehicleUserInput& input) {
    AiControllerState::VehicleState& v = m_state->m_vehicles[vehicle.Value()];
    float loc = 0.0f;
    // Without track data, or off the track, control falls through to the recorded path. The spline
    // branch leaves v alone, so a path picked up earlier is still there when the vehicle leaves
    // the track again.
    if (m_trackSpatial && m_trackSpatial->PositionToLocation(result.transform[3], loc)) {
        SplineInputs(loc, result, input);
        return;
    }
    ReplayPathInputs(v, result, input);
}

void AiController::SplineInputs(float loc, const VehiclePhysicsResult& result, VehicleUserInput& input) const {
    const TVec3<float> right = Vec3FromVec4(result.transform[0]);
    const TVec3<float> up = Vec3FromVec4(result.transform[1]);
    const TVec3<float> fwd = Vec3FromVec4(result.transform[2]);
    TVec4<float> p0, d0, p1, d1;
    m_trackSpatial->ReadSample(loc, p0, d0);
    const float distance = m_trackSpatial->LocationToDistance(loc);
    const float loc2 = m_trackSpatial->DistanceToLocation(distance);
    tqAssertMsg(std::fabs(loc2 - loc) < 0.25f, "fabsf(loc2 - trackLocation) < 0.25f");
    m_trackSpatial->ReadSample(m_trackSpatial->DistanceToLocation(distance + kSplineLookAhead), p1, d1);
    const TVec3<float> dir0 = Vec3FromVec4(d0);
    const TVec3<float> sum = Vec3Add(dir0, Vec3FromVec4(d1));
    // The aim is the mean of the track directions here and at the look-ahead point. If the two
    // cancel out, the chord between the points is used, as a zero vector cannot be normalized.
    const TVec3<float> D = LengthSquared(sum) > 0.0f ? Normalize(sum) : Normalize(Vec3Sub(Vec3FromVec4(p1), Vec3FromVec4(p0)));
    const float facing = Dot(dir0, fwd);
    const float side = Dot(dir0, right);

    if (result.wheelsOnGround == 0) {
        input.accel.value = 0.0f;
        AiPress(input.boost, false);
        AiPress(input.downforce, false);
        input.steer.value = 0.0f;
        // Upright, up.y = 1 gives 0; upside down gives a full 1 or -1. With up.y = 0.5 and a side
        // of -0.5 this is -0.25, and steer_v then becomes -0.75.
        input.aux_h.value = AiRollSide(up, right) * (1.0f - up.y);
        input.steer_v.value = up.y > 0.0f ? -(1.0f - std::fabs(input.aux_h.value)) : 0.0f;
        return;
    }
    input.accel.value = 1.0f;
    AiPress(input.boost, facing > 0.5f);
    AiPress(input.downforce, up.y > 0.0f);
    input.steer_v.value = 0.0f;
    input.aux_h.value = 0.0f;
    const float h = D.x * up.z - D.z * up.x;
    // On level ground h and the second term are 0. With Dot(D, right) = 0.8 and D.y = 0 the sum is
    // -0.2, doubled below to -0.4. The second term takes over as the aim turns vertical and the
    // vehicle tilts.
    const float steer = (-0.25f - 0.25f * h) * Dot(D, right) * (1.0f - std::fabs(D.y)) * up.y +
                        (-0.25f * (1.0f - up.y)) * right.y * std::fabs(D.y);
    input.steer.value = std::clamp(2.0f * steer, -1.0f, 1.0f);
    // Facing against the track, full lock replaces the steering above, with the same sign
    // convention, at half throttle.
    if (facing < 0.0f) {
        input.steer.value = side > 0.0f ? -1.0f : 1.0f;
        input.accel.value = 0.5f;
        AiPress(input.boost, false);
        AiPress(input.downforce, false);
    }
}

void AiController::ReplayPathInputs(AiControllerState::VehicleState& v, const VehiclePhysicsResult& result,
                                    VehicleUserInput& input) const {
    const TVec3<float> P = Vec3FromVec4(result.transform[3]);
    const TVec3<float> right = Vec3FromVec4(result.transform[0]);
    const TVec3<float> up = Vec3FromVec4(result.transform[1]);
    const TVec3<float> fwd = Vec3FromVec4(result.transform[2]);

    // The last keyframe starts no segment, so a cursor there counts as a finished path and the
    // search below runs in the same step. With 100 samples the end is 100 and index 99 is turned
    // into it.
    if (v.currentPath != v.currentPathEnd && v.currentPath.replay == v.currentPathEnd.replay &&
        v.currentPath.index + 1 == v.currentPathEnd.index)
        v.currentPath = v.currentPathEnd;
    if (v.currentPath == v.currentPathEnd) {
        tqPROFILE_ZONE("FindClosest");
        m_replayDatabase->FindClosest(P, v.currentPath, v.currentPathEnd, v);
    }

    // F is the fallback. It starts as a copy so that fields not set here keep the caller's values.
    VehicleUserInput F = input;
    if (result.wheelsOnGround == 0) {
        const float a = input.aux_h.value;
        F.accel.value = 0.0f;
        AiPress(F.boost, false);
        AiPress(F.downforce, false);
        F.steer.value = 0.0f;
        F.aux_h.value = AiRollSide(up, right) * (1.0f - up.y);
        F.steer_v.value = (1.0f - std::fabs(a)) * (up.y > 0.0f ? 1.0f : -1.0f);
    } else {
        F.accel.value = 1.0f;
        AiPress(F.boost, true);
        AiPress(F.downforce, up.y > 0.0f);
        F.steer.value = (up.y < 0.0f ? -0.5f : 0.5f) * right.y;
        F.steer_v.value = 0.0f;
        F.aux_h.value = 0.0f;
    }
    if (v.currentPath == v.currentPathEnd) {
        input = F;
        return;
    }
    const ReplayState* replay = v.replay;
    const bool hasReplay = tqVerifyMsg(replay && replay == v.currentPath.replay, "v.replay");
    const bool hasSegment = tqVerifyMsg(v.currentPath.index + 1 != v.currentPathEnd.index, "v.currentPath+1 != v.currentPathEnd");
    // A cursor that no longer fits its replay is dropped before any keyframe is indexed, and the
    // next call searches again.
    if (!hasReplay || !hasSegment || u64(v.currentPath.index) + 1 >= replay->m_samples.Count()) {
        v.currentPath = v.currentPathEnd;
        input = F;
        return;
    }
    const VehicleSampleKeyframe2& k0 = replay->m_samples[v.currentPath.index];
    const VehicleSampleKeyframe2& k1 = replay->m_samples[v.currentPath.index + 1];
    const AiSegmentPoint n = AiClosestOnSegment(P, k0.position, k1.position);
    // At a quarter of a segment from 10.0 to 10.4 the lap time is 10.1.
    const float T = (1.0f - n.u) * k0.lapTime + n.u * k1.lapTime;
    const s32 L = KeyframeLap(*replay, k0);
    // The cursor moves at most one segment a call. k0, k1, T and L were taken before, so this step
    // still uses the old segment.
    if (n.u > kPathAdvance) ++v.currentPath.index;

    VehicleUserInput R;
    memset(static_cast<void*>(&R), 0, sizeof(R));
    if (replay->active) ReadReplayInputs(*replay, T, L, R);
    VehicleSample S0, S1;
    {
        FutexLock hold(replay->lock);
        S0 = ReadReplaySample(*replay, T, L, result, 0);
        S1 = ReadReplaySample(*replay, T + kPathLookAhead, L, result, 0);
    }

    VehicleUserInput G = F;
    const TVec3<float> d = Vec3Sub(S1.position, P);
    // Dividing by the squared length gives the offset in units of the axis, whatever its scale.
    const auto local = [&d](const TVec3<float>& axis) {
        const float l2 = LengthSquared(axis);
        return l2 > 0.0f ? Dot(d, axis) / l2 : 0.0f;
    };
    const float qx = local(right), qy = local(up), qz = local(fwd);
    // A target behind the vehicle flips the sign of the steering. At qx = 8 the steer is 0.8 ahead
    // and -0.8 behind, and it saturates from 10.
    const float g = qz >= 0.0f ? 1.0f : -1.0f;
    G.accel.value = 1.0f - std::clamp(qx * g * 0.05f, 0.0f, 1.0f);
    G.steer.value = std::clamp(qx * g * 0.1f, -1.0f, 1.0f);
    G.steer_v.value = std::clamp(qy * g * 0.1f, -1.0f, 1.0f);

    // The blend by distance: recorded inputs on the path, steering at 11
    // units, the fallback from 31 units on.
    const float dist = Length(Vec3Sub(P, S0.position));
    // Both sides give G at 11 units, so the inputs do not jump there. At 6 units R and G mix half
    // and half, at 21 units G and F do.
    if (dist >= kNearBlend) {
        input = LerpVehicleInputs(G, F, std::clamp((dist - kNearBlend) * 0.05f, 0.0f, 1.0f));
    } else {
        input = LerpVehicleInputs(R, G, std::clamp((dist - 1.0f) * 0.1f, 0.0f, 1.0f));
    }
    // The negated test drops the path for a NaN distance as well. The next call then searches
    // anew.
    if (!(dist <= kPathDrop)) v.currentPath = v.currentPathEnd;
}

}  // namespace tavik
