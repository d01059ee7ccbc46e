// Following: a traffic driver lowers its plan for the vehicles ahead, keeps
// its personal gap, rages at a vehicle that holds it up, joins and moves up
// in queues, and starts gently after its spawn.
#include <algorithm>
#include <cmath>

#include "vehicle/vd_vehicle.h"
#include "tavik/core/assert.h"
#include "tavik/core/hash.h"
#include "tavik/core/profile.h"
#include "tutorial/traffic_vehicle_read.h"
#include "tutorial/trafficai.h"
#include "tutorial/trafficbraking.h"
#include "vehicle/vehicle_driver_widgets.h"

namespace tavik {

namespace {

constexpr float kFollowKmhToMs = 0.2777778f;
constexpr float kFollowRaise = 0.5f;     // avoidance markers sit above the car
// Starting value for the nearest-vehicle search, so a vehicle counted at 99 m or more never
// becomes the one to queue behind.
constexpr float kFollowNoneAhead = 99.0f;

}  // namespace

// The gap comes from a hash of the vehicle id, so a vehicle keeps the same gap on every call
// without storing it. The hash is cut to 0..255 and scaled by 2.5 / 255, giving 4.5 to 7 m: a hash
// of 102 gives 5.5 m.
float TrafficAiState::PersonalGap(GameVehicleId vehicle) {
    const u16 value = vehicle.Value();
    // Split by hand, low byte first, so the hash does not depend on the machine's byte order.
    const u8 bytes[2] = {u8(value & 0xFF), u8(value >> 8)};
    const u32 h = Fnv32aBytes(bytes, sizeof(bytes)) & 0xFF;
    return 4.5f + float(h) * 0.009803922f;
}

// Speeds are km/h, distances metres; 0.5555556 is 2 / 3.6, the metres covered in two seconds per
// km/h. With v 50, f and otherSpeed 40, d 20 and gap 5: twoSeconds is 22.2, gapLeft 15, ratio and
// k 0.675, speed 33 * 0.325 + 40 * 0.675 = 37.7, slowDistance 13.
TrafficFollowing PlanFollowing(float v, float f, float otherSpeed, float d, float gap) {
    TrafficFollowing out;
    out.twoSeconds = std::min(v, otherSpeed) * 0.5555556f;
    out.gapLeft = std::max(d - gap, 0.0f);
    // If the slower of the two stands still there is no two-second distance to divide by. Ratio 0
    // then selects the lowest follow speed, which is 0 behind a standing vehicle.
    out.ratio = out.twoSeconds != 0.0f ? out.gapLeft / out.twoSeconds : 0.0f;
    out.k = std::min(out.ratio, 1.0f);
    out.speed = std::max(f * 0.95f - 5.0f, 0.0f) * (1.0f - out.k) + f * out.k;
    out.slowDistance = std::max(out.gapLeft - 2.0f, 0.0f);
    return out;
}

void TrafficAiState::AdjustForOtherVehicles(TrafficAiState& state, float dt, GameVehicleSystem& vehicles,
                                            rde::vector<TrafficAiState>& drivers,
                                            rde::vector<QueueEvent>& queueEvents) {
    tqPROFILE_ZONE("AdjustForOtherVehicles");

    // Each vehicle the plan avoids keeps its highest kind.
    std::sort(state.pendingAvoids.begin(), state.pendingAvoids.end(), [](const Avoid& a, const Avoid& b) {
        return a.vehicleIndex != b.vehicleIndex ? a.vehicleIndex < b.vehicleIndex : a.kind > b.kind;
    });
    // unique drops only neighbours and keeps the first of each run, so it needs both sort keys:
    // index to bring duplicates together, kind descending to put the highest first.
    Avoid* kept = std::unique(state.pendingAvoids.begin(), state.pendingAvoids.end(),
                              [](const Avoid& a, const Avoid& b) { return a.vehicleIndex == b.vehicleIndex; });
    state.pendingAvoids.resize(rde::vector<Avoid>::size_type(kept - state.pendingAvoids.begin()));
    // Rebuilt from the plan's list on each call; the entries pushed for watched vehicles below go
    // only here, so pendingAvoids does not collect them.
    state.avoids.clear();
    if (state.avoids.capacity() < state.pendingAvoids.capacity()) state.avoids.reserve(state.pendingAvoids.capacity());
    for (const Avoid& a : state.pendingAvoids) state.avoids.push_back(a);

    // Work on copies: the plan is not regenerated before every call, and lowering its own fields
    // would carry one call's reductions into the next. React drives from these adjusted values.
    state.waypointDistance = state.planDistance;
    state.adjustedSpeed = state.waypointSpeed;
    state.adjustedBrake = state.suggestedBrake;

    Mat4 pose;
    // Without a pose the unmodified plan stays in force, which relies on the copies above being
    // made first.
    if (!TrafficVehiclePose(vehicles, state.vehicleId, pose)) return;
    const TVec4<float> X = pose.rows[0], Z = pose.rows[2];
    const TVec4<float> O = {pose.rows[3].x, pose.rows[3].y, pose.rows[3].z, 0.0f};
    const TVec4<float> ownVelocity = TrafficVehicleVelocity(vehicles, state.vehicleId);
    const float v = state.currentSpeed;
    const float gap = PersonalGap(state.vehicleId);

    // Sorting puts repeated ids side by side, so the loop can skip duplicates by looking at the
    // previous entry alone.
    if (state.watches.size() >= 2)
        std::sort(state.watches.begin(), state.watches.end(),
                  [](const VehicleWatch& a, const VehicleWatch& b) { return a.vehicleId < b.vehicleId; });
    GameVehicleId nearest;
    float nearestDistance = kFollowNoneAhead;

    for (u32 i = 0; i < state.watches.size(); ++i) {
        const VehicleWatch& watch = state.watches[i];
        if (i > 0 && watch.vehicleId == state.watches[i - 1].vehicleId) continue;
        // Its own vehicle would otherwise count as in front at distance 0 and become the nearest.
        if (watch.vehicleId == state.vehicleId) continue;
        Mat4 otherPose;
        if (!TrafficVehiclePose(vehicles, watch.vehicleId, otherPose)) continue;
        const TVec4<float> other = {otherPose.rows[3].x, otherPose.rows[3].y, otherPose.rows[3].z, 0.0f};
        const TVec4<float> rel = Vec4Sub(other, O);
        const float lat = std::fabs(Dot(rel, X));
        const u32 slot = watch.vehicleId.Index();
        const TVec3<float> raised = {other.x, other.y + kFollowRaise, other.z};

        // A strict watch tolerates 1 m sideways, others 5 m: at 3 m off the line a strict one is
        // only marked, while another can still slow the driver. The third Avoid value depends on
        // the kind: sideways offset here, negative forward offset for Behind, distance for
        // InFront.
        if ((watch.laneStrict && lat > 1.0f) || lat > 5.0f) {
            state.avoids.push_back(Avoid{slot, raised, lat, NearbyLane});
            continue;
        }
        const float lon = Dot(rel, Z);
        if (lon < 0.0f) {
            state.avoids.push_back(Avoid{slot, raised, lon, Behind});
            continue;
        }
        // Sideways offset beyond 1 m is added on top, so vehicles off the line count as farther
        // away: on level ground, 4 m ahead and 3 m aside gives 5 + 2 = 7 m.
        const float d = Length(rel) + std::max(lat - 1.0f, 0.0f);
        state.avoids.push_back(Avoid{slot, raised, d, InFront});
        // Chosen before the standing-car skip below, so a car that does not slow this driver can
        // still be the one it queues behind.
        if (d < nearestDistance) {
            nearestDistance = d;
            nearest = watch.vehicleId;
        }

        const TVec4<float> otherVelocity = TrafficVehicleVelocity(vehicles, watch.vehicleId);
        // Speed along this driver's heading in km/h: negative for oncoming traffic, near 0 for
        // crossing traffic.
        const float f = Dot(otherVelocity, Z) * 3.6f;
        // A slow driver beside a standing car slightly off its line.
        if (lat > 1.5f && f < 1.0f && v < 10.0f) continue;

        const TrafficFollowing follow =
            PlanFollowing(v, f, TrafficVehicleSpeed(vehicles, watch.vehicleId), d, gap);
        float d2 = follow.slowDistance;
        float S = ApproachSpeed(v, state.adjustedSpeed, follow.speed, d2);
        // Continuing the PlanFollowing example with a planned speed of 50: the target is floored
        // to 37 and 13 m remain, so S is 37 and B about 0.37, between the 0.3 level (14.9 m
        // needed) and the 0.5 level (9.8 m).
        float B = SuggestedBrake(v, state.adjustedSpeed, follow.speed, d2);
        state.rageSignal = 0.0f;

        if (state.age > 5.0f && follow.ratio < 1.0f && B > 0.5f && std::fabs(v - f) > 5.0f &&
            Dot(ownVelocity, otherVelocity) > 0.0f) {
            if (state.thought == Driving) state.thought = RoadRage;
            if (VehicleDriverWidgets* widgets = vehicles.GetDriverWidgets(watch.vehicleId)) {
                // The timer belongs to the vehicle ahead, so drivers raging at the same one share
                // it. Running down from 1, it signals until 0.7 and again from just under 0.5 to
                // 0.2.
                if (widgets->rageTimer <= 0.0f) widgets->rageTimer = 1.0f;
                tqAssertMsg(tag_rage == Fnv32a("rage"), "tag_rage == Fnv32a(\"rage\")");
                widgets->tags.Raise();
                if (widgets->rageTimer > 0.0f) {
                    widgets->rageTimer -= dt;
                    // Pulses of 0.3 s in every 0.5 s, about a second in a driver's life.
                    if (std::fmod(widgets->rageTimer, 0.5f) > 0.2f && state.rageSignalTime < 1.0f) {
                        state.rageSignal = 1.0f;
                        state.rageSignalTime += dt;
                    }
                }
            }
            // These values win the comparisons below against any plan not yet at a standstill or
            // full brake, and React turns them into a full stop request.
            S = 0.0f;
            d2 = 0.0f;
            B = 1.0f;
        }
        if (B > state.adjustedBrake) {
            state.adjustedBrake = B;
            if (state.thought == Driving) state.thought = SlowingForTraffic;
        }
        // Brake and speed are compared separately, so they may come from different vehicles; the
        // distance always goes with the speed.
        if (S < state.adjustedSpeed) {
            state.adjustedSpeed = S;
            state.waypointDistance = d2;
            if (state.thought == Driving) state.thought = SlowingForTraffic;
        }
    }

    // Queues: join behind a queueing driver, or stay numbered right behind it.
    if (nearest.IsValid()) {
        // Stays null when no listed driver has the nearest vehicle; no queue is joined or
        // renumbered then.
        const TrafficAiState* front = nullptr;
        for (const TrafficAiState& d : drivers) {
            if (d.vehicleId == nearest) {
                front = &d;
                break;
            }
        }
        RoadLaneId lane;
        if (state.numLookAhead > 0) {
            const Waypoint& first = state.lookAhead[0];
            // An invalid lane disables both queue steps below, here while the first waypoint leads
            // into another lane at an intersection.
            lane = first.nextLane.IsValid() && first.touchingIntersection ? RoadLaneId() : first.lane;
        } else if (state.queuePosition != 0) {
            lane = state.queueLane;
        }
        if (front && front != &state && front->queuePosition != 0 && lane.IsValid()) {
            if (state.queuePosition == 0) {
                if (nearestDistance < 10.0f && v < 10.0f) {
                    state.queueDuration = 0.0f;
                    state.queuePosition = front->queuePosition + 1;
                    state.queueingForLane = front->queueingForLane;
                    tqAssertMsg(state.queueingForLane.IsValid(), "state.queueingForLane");
                    state.queueEntryLane = front->queueEntryLane;
                    state.queueLane = front->queueEntryLane;
                    queueEvents.push_back(QueueEvent{QueueEvent::Joined, 0, state.queuePosition,
                                                     state.queueingForLane, state.queueLane, state.vehicleId, 0.0f});
                }
            } else if (state.queuePosition >= 2 && state.queueingForLane == front->queueingForLane &&
                       state.queueEntryLane == front->queueEntryLane &&
                       state.queuePosition != front->queuePosition + 1) {
                state.queueLane = lane;
                tqAssertMsg(front->queueingForLane.IsValid(), "following.queueingForLane");
                // Pushed before the position changes, because the event carries both the old and
                // the new one. If the driver in front went from 3 to 2, this one reports 4 to 3.
                queueEvents.push_back(QueueEvent{QueueEvent::MovedUp, state.queuePosition, front->queuePosition + 1,
                                                 front->queueingForLane, lane, state.vehicleId, 0.0f});
                state.queuePosition = front->queuePosition + 1;
            }
        }
    }

    // A new vehicle starts gently: no wheel-skid read-out and no more speed
    // than planned.
    if (state.age < 1.0f) {
        if (PhysicsVehicle* physics = vehicles.GetPhysicsVehicle(state.vehicleId)) {
            VdVehicle& vd = static_cast<VdVehicle&>(*physics);
            vd.meanSkidLong = 0.0f;
            vd.meanSkidLat = 0.0f;
            vd.skipMeanSkid = true;
        }
        // Sets the body's velocity directly along its forward axis instead of waiting for the
        // brakes, whose input React delays and smooths.
        if (v > state.adjustedSpeed) {
            if (PhysicsDynamicActor* body = vehicles.GetDynamicActor(state.vehicleId))
                TrafficSetVelocity(*body, Z, state.adjustedSpeed * kFollowKmhToMs);
        }
    }
}

}  // namespace tavik
