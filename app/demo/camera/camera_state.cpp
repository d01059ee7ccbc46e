/*
 * Merges the poses of weighted motions into one and tests whether a gliding vehicle is clear of
 * the ground. BlendStates gets its ordered list from BlendContributors, splits each eye offset
 * into heading, height and distance around that motion's up axis, blends those, and rebuilds the
 * eye around the blended target. The order matters because headings and heights are folded in one
 * entry after another. BlendInfo carries the swing direction from tick to tick, so the same object
 * must be passed throughout a blend. DominantState is the alternative without mixing: it picks one
 * pose and darkens it around the switch.
 */
#include "camera/camera_state.h"

#include <cmath>

#include "camera/camera_motion.h"
#include "gameplay/glider_system.h"
#include "tavik/core/profile.h"
#include "tavik/phys/physics_scene.h"
#include "vehicle/game_vehicle.h"

namespace tavik::camera {

namespace {

constexpr float kBlendTwoPi = 6.2831854f;
constexpr float kBlendHalfPi = 1.57079635f;
// The most contributors a camera has: one per mode.
constexpr u32 kMaxBlendEntries = 16;

// Two axes perpendicular to up, in which an eye offset is measured as an angle and later rebuilt.
// With up = +Y and axis = +Z, side is +X and front is -Z.
struct BlendFrame {
    TVec4<float> side;
    TVec4<float> front;
};

// The side and front axes around up, anchored to the reference axis.
BlendFrame MakeBlendFrame(const TVec4<float>& up, const TVec4<float>& axis) {
    BlendFrame f;
    TVec4<float> s = Cross(up, axis);
    // Within about 8 degrees of parallel the cross product is too short to give a stable
    // direction, so a second axis is made by rotating the components: (0, 1, 0) becomes (1, 0, 0).
    if (Abs(Dot(up, axis)) > 0.99f) s = Cross(TVec4<float>{axis.y, axis.z, axis.x, 0.0f}, axis);
    f.side = NormalizeOr(s, {1.0f, 0.0f, 0.0f, 0.0f});
    f.front = Cross(up, f.side);
    return f;
}

}  // namespace

u32 BlendContributors(ArrayView<Motion* const> motions, s32 activeMode, Motion** out, u32 capacity) {
    u32 count = 0;
    for (u32 i = 0; i < motions.Size(); ++i) {
        Motion* m = motions[i];
        // Written as a negated comparison so that a NaN weight is dropped too.
        if (!m || !(m->m_weight > 0.0f)) continue;
        if (!tqVerifyMsg(count < capacity, "count < capacity")) break;
        u32 at = count;
        // The position in motions is the mode number, so null entries must keep their slots.
        if (s32(i) == activeMode) {
            at = 0;
        } else {
            // The first entry is never compared.
            for (u32 k = 1; k < count; ++k)
                if (out[k]->m_weight < m->m_weight) {
                    at = k;
                    break;
                }
        }
        // Shifts from the back, so no entry is overwritten before it has moved.
        for (u32 k = count; k > at; --k) out[k] = out[k - 1];
        out[at] = m;
        ++count;
    }
    return count;
}

void BlendStates(State& out, ArrayView<Motion* const> motions, BlendInfo& info) {
    tqPROFILE_ZONE("BlendStates");
    float total = 0.0f;
    for (Motion* m : motions)
        if (m) total += m->m_weight;

    Motion* list[kMaxBlendEntries];
    const u32 count = BlendContributors(motions, info.m_activeMode, list, kMaxBlendEntries);

    out = State();
    // With nothing to show, the camera gets a fixed pose at the origin looking along +Z, which
    // also avoids dividing by a zero total.
    if (!(total > 0.0f) || count == 0) {
        out.m_position = {0.0f, 0.0f, 0.0f, 1.0f};
        out.m_target = {0.0f, 0.0f, 10.0f, 1.0f};
        out.m_up = {0.0f, 1.0f, 0.0f, 1.0f};
        out.m_fov = 70.0f;
        out.m_near = 1.0f;
        out.m_far = 100.0f;
        out.m_blackout = 1.0f;
        out.m_edgeFade = 1.0f;
        out.m_active = true;
        out.m_onCameraPoint = false;
        out.m_viewIndex = kNoCameraPoint;
        out.m_collide = false;
        return;
    }

    // The weighted sums start from nothing, not from a pose's defaults.
    out.m_blackout = 0.0f;
    out.m_edgeFade = 0.0f;
    const TVec4<float> axis = NormalizeOr(info.m_referenceAxis, {0.0f, 0.0f, 1.0f, 0.0f});
    bool active = true;
    float pointShare = 0.0f, collideShare = 0.0f, indexSum = 0.0f, indexWeight = 0.0f;
    float heading = 0.0f, height = 0.0f, distance = 0.0f;
    TVec4<float> target, up;
    bool first = true;
    for (u32 e = 0; e < count; ++e) {
        const Motion& m = *list[e];
        const float w = m.m_weight;
        // Weights need not add up to 1: 0.5 and 1.5 become shares of 0.25 and 0.75.
        const float j = w / total;
        // One inactive contributor makes the whole blended pose inactive.
        active = active && m.m_active;
        if (m.m_onCameraPoint) pointShare += j;
        if (m.m_collide) collideShare += j;
        if (m.m_viewIndex < kNoCameraPoint) {
            indexSum += j * float(m.m_viewIndex);
            indexWeight += j;
        }
        target = Vec4Mad(target, m.m_target, j);
        up = Vec4Mad(up, m.m_up, j);
        out.m_fov += j * m.m_fov;
        out.m_near += j * m.m_near;
        out.m_far += j * m.m_far;
        out.m_blackout += j * m.m_blackout;
        out.m_edgeFade += j * m.m_edgeFade;

        const TVec4<float> u = NormalizeOr(m.m_up, {0.0f, 1.0f, 0.0f, 0.0f});
        const BlendFrame frame = MakeBlendFrame(u, axis);
        const TVec4<float> d = Vec4Sub(m.m_position, m.m_target);
        const float ds = Dot(d, frame.side), df = Dot(d, frame.front);
        // The sign of df must stay paired with the rebuild below. For up = +Y and axis = +Z, an
        // eye 5 units behind the target has ds = 0 and df = 5, hence a heading of -pi/2.
        float p = std::atan2(-df, ds);
        const float h = Dot(d, u);
        if (first) {
            heading = p;
            height = h;
            first = false;
        } else {
            // Once chosen, the direction holds until the active mode changes. With heading 1 and
            // an upward swing, a p that moves from 3 across pi to -3.1 is read as 3.18, so the
            // view keeps turning the same way.
            if (info.m_wrapDecided) {
                if (info.m_wrapUpward && p < heading)
                    p += kBlendTwoPi;
                else if (!info.m_wrapUpward && p > heading)
                    p -= kBlendTwoPi;
            } else if (e == 1 && Abs(p - heading) > kBlendHalfPi) {
                info.m_wrapUpward = p >= heading;
                info.m_wrapDecided = true;
            }
            // For two entries this is the plain weighted mean. From the third on, each entry is
            // mixed over the result so far, so the list order affects the outcome.
            heading = j * p + (1.0f - j) * heading;
            height = j * h + (1.0f - j) * height;
        }
        distance += j * std::sqrt(ds * ds + df * df);
    }

    out.m_target = target;
    const TVec4<float> u = NormalizeOr(up, {0.0f, 1.0f, 0.0f, 0.0f});
    out.m_up = {u.x, u.y, u.z, up.w};
    const BlendFrame frame = MakeBlendFrame(u, axis);
    // The inverse of the heading taken above: d = r cos(p) side - r sin(p) front.
    const TVec4<float> offset = Vec4Add(Vec4Add(Vec4Scale(frame.side, distance * std::cos(heading)),
                                                Vec4Scale(frame.front, -distance * std::sin(heading))),
                                        Vec4Scale(u, height));
    out.m_position = {target.x + offset.x, target.y + offset.y, target.z + offset.z, target.w};
    out.m_active = active;
    out.m_onCameraPoint = pointShare >= 0.5f;
    out.m_collide = collideShare >= 0.5f;
    // Averages over the real view indices only: index 2 and index 1 with shares of 0.25 each give
    // 0.75 / 0.5 = 1.5, rounded to 2.
    out.m_viewIndex = indexWeight != 0.0f ? s32(std::lround(indexSum / indexWeight)) : kNoCameraPoint;
}

void DominantState(State& out, ArrayView<Motion* const> motions) {
    const Motion* best = nullptr;
    float bestWeight = 0.0f;
    for (Motion* m : motions) {
        // On equal weights the later motion wins.
        if (!m || m->m_weight < bestWeight) continue;
        best = m;
        bestWeight = m->m_weight;
    }
    if (!best) {
        out = State();
        return;
    }
    out = best->GetState();
    // Reaches black at a weight of 0.5, where the heaviest motion changes in a two-way blend, so
    // the jump is hidden. A weight of 0.75 with full m_blackout gives 0.5, squared to 0.25.
    const float fade = Max(2.0f * bestWeight - 1.0f, 0.0f) * best->m_blackout;
    out.m_blackout = fade * fade;
    out.m_weight = 1.0f;
}

bool IsTargetAirborne(const UpdateContext& context, GameVehicleId vehicle) {
    if (vehicle == GameVehicleId()) return false;
    const GameVehicleSystem* vehicles = context.m_vehicleSystem.Get();
    const GliderSystem* gliders = context.m_gliderSystem.Get();
    if (!vehicles || !gliders) return false;
    const GameVehicle* row = vehicles->Find(vehicle);
    if (!row) return false;
    const GliderComponent* glider = gliders->Find(row->m_glider.Get());
    if (!glider || !glider->isAirmode) return false;

    VehiclePhysicsResult body;
    ReadVehicle(context, vehicle, body);
    const TVec4<float>& y = body.transform[1];
    const TVec4<float>& t = body.transform[3];
    RayTraceQuery q;
    // Starts half a unit along the vehicle's own up axis but runs down world Y: an upright vehicle
    // at height 10 is tested from 10.5 to 4.5.
    q.start[0] = t.x + 0.5f * y.x;
    q.start[1] = t.y + 0.5f * y.y;
    q.start[2] = t.z + 0.5f * y.z;
    q.end[0] = q.start[0];
    q.end[1] = q.start[1] - 6.0f;
    q.end[2] = q.start[2];
    q.ignoreCollisionGroups = context.m_collisionFilter | kStaticOnlyFilter;
    const PhysicsScene* scene = context.m_physicsScene.Get();
    // Without a physics scene nothing can be hit, so the gliding vehicle counts as airborne.
    return !(scene && scene->RayTrace(q));
}

}  // namespace tavik::camera
