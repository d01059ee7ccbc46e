/*
 * Works out how fast a traffic car may go as it nears and enters a roundabout, writing a speed
 * limit and a distance. A car not yet in the queue follows what is ahead on lane F. A queued one
 * compares its own time window at the entry with the time other vehicles need to come past, and
 * stops if any two overlap. GatherTraffic finds those vehicles by walking lanes backwards from the
 * entry, and TrafficAiState keeps their records from call to call.
 */
#include "tutorial/roundabout_prop.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "vehicle/game_vehicle.h"
#include "vehicle/vehicle_driver_widgets.h"

namespace tavik {

namespace {

constexpr const char* kRoundaboutChannel = "RoundaboutProp";
constexpr float kRoundaboutPi = 3.14159265358979f;
constexpr float kRoundaboutWalkingPace = 1.388889f;  // 5 km/h in m/s
constexpr float kRoundaboutCreepPace = 2.0833335f;   // 7.5 km/h in m/s

// velocity is in m/s but speedValue is in km/h, so a threshold for one does not fit the other.
struct RoundaboutBody {
    TVec4<float> position;
    TVec4<float> forward;
    TVec4<float> velocity;
    float speedValue = 0.0f;  // km/h
};

// Returns false, with out left as it was, when the vehicle has no physics result.
bool RoundaboutReadBody(const GameVehicleSystem& vehicles, GameVehicleId id, RoundaboutBody& out) {
    const VehiclePhysicsResult* r = vehicles.GetPhysicsResult(id);
    if (!r) return false;
    out.position = r->transform.rows[3];
    out.forward = r->transform.rows[2];
    out.velocity = TVec4FromVec3(r->velocity, 0.0f);
    out.speedValue = r->speed;
    return true;
}

float RoundaboutDistance(const TVec4<float>& a, const TVec4<float>& b) { return Length(Vec4Sub(a, b)); }

void RoundaboutAvoid(TrafficAiState& state, u32 slot, const TVec4<float>& position, float distance, u32 kind) {
    TrafficAiState::Avoid a;
    a.vehicleIndex = slot;
    a.position = Vec3FromVec4(position);
    a.distance = distance;
    a.kind = kind;
    state.pendingAvoids.push_back(a);
}

}  // namespace

// Shared by all recursive calls of one walk, so the visit count and the next mask bit run on
// across branches instead of starting over in each.
struct RoundaboutProp::Gather {
    TrafficAiState& state;
    u32 ownSlot;
    RoadLaneId entry;
    u32 runningBit;
    u32 visits;
    u32 firstNew;  // records before it are remembered from earlier calls
};

float RoundaboutProp::GetLaneAngle(RoadLaneId lane) const {
    // The first list holding the lane decides, so a lane present in two lists takes its angle by
    // this search order.
    static constexpr u32 kOrder[4] = {0, 2, 3, 1};
    for (u32 list : kOrder)
        for (const Lane& l : m_lanes[list])
            if (l.laneId == lane) return l.angle;
    // NaN marks a lane without an angle; GetSafeSpeed then skips its test for vehicles leaving the
    // ring.
    return std::numeric_limits<float>::quiet_NaN();
}

void RoundaboutProp::GatherTraffic(Gather& g, RoadLaneId lane, const TVec4<float>& point, float distance, u32 mask,
                                   u32 depth) const {
    // The count keeps rising past the limit, so the warning comes once per walk while the calls
    // still pending return at once.
    if (++g.visits > kMaxGatherVisits) {
        if (g.visits == kMaxGatherVisits + 1)
            tqLogWarn(kRoundaboutChannel, "Traffic gather stopped after %u lane visits", kMaxGatherVisits);
        return;
    }
    tqAssertMsg(mask, "pathMask");
    const VehicleTriggerMap::Lane* info = m_map->GetLane(lane);
    const BoxTrigger* trigger = m_map->GetLaneTrigger(lane);
    if (!info || !trigger) return;
    rde::vector<RoundaboutTraffic>& list = g.state.roundaboutTraffic;
    for (const VehicleTouch& touch : m_map->GetVehicles(lane)) {
        if (touch.vehicleIndex == g.ownSlot) continue;
        // Only a record of this call counts as the last one: a remembered
        // record of the same vehicle must still be refreshed.
        if (list.size() > g.firstNew && list.back().vehicle == touch.vehicleIndex) continue;
        RoundaboutTraffic t;
        t.vehicle = touch.vehicleIndex;
        t.lane = lane;
        // Covers the path only up to this lane's front; GetSafeSpeed adds the stretch from the
        // vehicle to that front.
        t.distance = distance;
        t.angle = GetLaneAngle(lane);
        t.pathMask = s32(mask);
        // Negative means found in this call; GetSafeSpeed turns it into 0 and ages the record from
        // there.
        t.age = -1.0f;
        list.push_back(t);
    }
    const TVec4<float> back = trigger->GetBackPoint();
    const float step = RoundaboutDistance(back, point);
    // The lane's vehicles are already recorded here, so traffic on the entry or a queue lane is
    // seen but nothing behind it. The depth limit keeps a loop of lanes from recursing without
    // end.
    if (lane == g.entry || (info->tags & VehicleTriggerMap::RoundaboutQueue) || step >= 50.0f || depth >= 32) return;
    distance += step;
    for (u32 i = 0; i < info->previousLanes.Size(); ++i) {
        u32 branchMask = mask;
        if (i > 0) {
            // The first previous lane keeps the path's mask and a further one adds the next bit:
            // with mask 2 and running bit 4, the second lane gets 6.
            branchMask = g.runningBit | mask;
            // Kept below the sign bit: the mask is stored signed.
            if (g.runningBit < 0x40000000u) g.runningBit <<= 1;
        }
        GatherTraffic(g, info->previousLanes[i], back, distance, branchMask, depth + i + 1);
    }
}

void RoundaboutProp::GetSafeSpeed(float (&out)[2], TrafficAiState& state, float t, GameVehicleId vehicle,
                                  RoadLaneId E, RoadLaneId F, RoadLaneId W, bool& notQueueing) const {
    const u32 ownSlot = vehicle.Index();
    const bool entryQueues = m_map->IsTaggedAs(E, VehicleTriggerMap::RoundaboutQueue);
    bool queued = entryQueues;
    if (!queued) {
        // With an untagged entry the car still counts as queued when any lane it touches is a
        // queue lane.
        if (const auto* touching = m_map->GetTouching(ownSlot))
            for (const auto& kv : *touching)
                if (m_map->IsTaggedAs(kv.key, VehicleTriggerMap::RoundaboutQueue)) queued = true;
    }
    notQueueing = !queued;

    const BoxTrigger* entryTrigger = m_map->GetLaneTrigger(E);
    const BoxTrigger* nextTrigger = m_map->GetLaneTrigger(F);
    RoundaboutBody own;
    if (!entryTrigger || !nextTrigger || !RoundaboutReadBody(*m_vehicles, vehicle, own)) {
        tqLogError(kRoundaboutChannel, "No roundabout entry for vehicle #%u on lanes #%u, #%u", u32(vehicle.Value()),
                   E.Value(), F.Value());
        out[0] = 0.0f;
        out[1] = 0.0f;
        return;
    }
    const float entryLength = entryTrigger->HalfExtent(2) * 2.0f;
    const TVec4<float> P = own.position, df = own.forward, v = own.velocity;
    const TVec4<float> frontF = nextTrigger->GetFrontPoint(), backF = nextTrigger->GetBackPoint();

    if (!queued) {
        // Approaching the ring along F: follow or wait for what is ahead on it.
        const float R = RoundaboutDistance(frontF, P);
        float limit = kFreeSpeed;
        for (const VehicleTouch& touch : m_map->GetVehicles(F)) {
            if (touch.vehicleIndex == ownSlot) continue;
            RoundaboutBody other;
            if (!RoundaboutReadBody(*m_vehicles, GameVehicleId::FromIndex(touch.vehicleIndex), other)) continue;
            const TVec4<float> Po = other.position, vo = other.velocity;
            // Only vehicles nearer to F's front point than this car count as ahead; the next test
            // drops those more than 20 m away, 400 being 20 squared.
            if (RoundaboutDistance(frontF, Po) >= R) continue;
            if (LengthSquared(Vec4Sub(Po, P)) > 400.0f) continue;
            const float M = RoundaboutDistance(Po, P);
            const float N = Length(vo) * (M * 0.1f) + Abs(Dot(vo, df)) * 3.6f * (1.0f - M * 0.1f);
            // Close and slow means stop, while a slow vehicle further off still lets the car close
            // up: M 3 with N 4 gives 0, M 6 with N 2 gives 5.01, and M 1.5 with N 7 gives 7.
            const float o = (M < 4.0f && N < 5.0f) ? 0.0f : M > 2.0f ? std::max(N, 5.01f) : N;
            if (o >= limit) {
                RoundaboutAvoid(state, touch.vehicleIndex, Po, M, TrafficAiState::QueueAwareness);
            } else if (o > 0.0f) {
                RoundaboutAvoid(state, touch.vehicleIndex, Po, M, TrafficAiState::QueueFollow);
                limit = o;
            } else {
                RoundaboutAvoid(state, touch.vehicleIndex, Po, M, TrafficAiState::QueueBlocking);
                out[0] = 0.0f;
                out[1] = M;
                return;
            }
        }
        out[0] = limit;
        out[1] = t;
        return;
    }

    // Already committed to the entry and moving.
    if (state.previousThought == RoundaboutEntryThought && own.speedValue > 1.0f) {
        state.thought = RoundaboutEntryThought;
        out[0] = kFreeSpeed;
        out[1] = 0.0f;
        return;
    }

    // Behind a stopped vehicle of the waiting lane.
    if (entryQueues && W.IsValid() && state.roundaboutIndicator != 1) {
        for (const VehicleTouch& touch : m_map->GetVehicles(W)) {
            // Only vehicles listed before the car itself can hold it back, so the search ends at
            // its own slot.
            if (touch.vehicleIndex == ownSlot) break;
            if (!(touch.parts & VehicleTriggerMap::Body)) continue;
            RoundaboutBody other;
            if (!RoundaboutReadBody(*m_vehicles, GameVehicleId::FromIndex(touch.vehicleIndex), other)) continue;
            if (other.speedValue >= 1.0f) continue;
            RoundaboutAvoid(state, touch.vehicleIndex, other.position, RoundaboutDistance(other.position, P),
                            TrafficAiState::QueueBlocking);
            if (t < 1.0f) state.thought = RoundaboutQueueThought;
            out[0] = 0.0f;
            out[1] = 0.0f;
            return;
        }
    }

    // The own arrival window at the entry, in seconds.
    float windowStart = 0.0f, windowEnd = 2.0f;
    // The two speed estimates meet at 4.17 m/s; the smaller sets the start and the larger the end.
    // For a standing car w is 1.39 and Fw 2.78, so with t 5 and an entry 10 m long the window runs
    // from 5.3 to about 24.9 s.
    if (entryQueues) {
        const float w = std::max(Length(v), kRoundaboutWalkingPace);
        const float Fw = w * 0.5f + kRoundaboutCreepPace;
        windowStart = 1.3333334f / std::min(Fw, w) * t + 0.5f;
        windowEnd = 0.8f / std::max(Fw, w) * entryLength + windowStart + 16.666668f;
    }

    rde::vector<RoundaboutTraffic>& list = state.roundaboutTraffic;
    if (list.capacity() < 32) list.reserve(32);
    // The list still holds remembered records, so its present size marks where this call's begin.
    // Bits start at 2, giving the first next lane mask 2 and the second at least 4.
    Gather gather{state, ownSlot, E, 2, 0, u32(list.size())};
    const TVec4<float> frontE = entryTrigger->GetFrontPoint();
    if (const VehicleTriggerMap::Lane* nextInfo = m_map->GetLane(F)) {
        for (const RoadLaneId n : nextInfo->nextLanes) {
            const u32 mask = gather.runningBit;
            if (gather.runningBit < 0x40000000u) gather.runningBit <<= 1;
            GatherTraffic(gather, n, frontE, 0.0f, mask, 0);
        }
    }

    // One record per vehicle: the nearest, with the smaller angle.
    std::sort(list.begin(), list.end(), [](const RoundaboutTraffic& a, const RoundaboutTraffic& b) {
        // Brings a vehicle's records together with the nearest first, which the merge below relies
        // on.
        return a.vehicle != b.vehicle ? a.vehicle < b.vehicle : a.distance < b.distance;
    });
    u32 kept = 0;
    for (u32 i = 0; i < list.size(); ++i) {
        if (kept > 0 && list[kept - 1].vehicle == list[i].vehicle) {
            RoundaboutTraffic& first = list[kept - 1];
            tqAssertMsg(kept - 1 < i, "prevCheckedSlotIdx >= 0");
            const RoundaboutTraffic& later = list[i];
            // One fresh record makes the merged one fresh: a remembered age of 1.2 merged with -1
            // gives -1, which the loop below turns into 0.
            first.age = first.age >= 0.0f && later.age >= 0.0f ? first.age + later.age : -1.0f;
            if (later.angle < first.angle) first.angle = later.angle;
            continue;
        }
        list[kept++] = list[i];
    }
    list.resize(kept);

    const float G = GetLaneAngle(E);
    const float Sd = state.currentSpeed;
    float limit = kFreeSpeed;
    u32 prevChecked = ~0u;
    for (RoundaboutTraffic& rec : list) {
        // Ageing comes before the filters, so a record whose vehicle is skipped or gone still
        // grows old and is dropped in the end.
        rec.age = rec.age < 0.0f ? 0.0f : float(double(rec.age) + 0.01);
        tqAssertMsg(rec.vehicle != prevChecked, "trafficIdx != prevChecked");
        prevChecked = rec.vehicle;
        const GameVehicleId otherId = m_vehicles->GetVisibleVehicle(rec.vehicle);
        RoundaboutBody other;
        if (!otherId.IsValid() || !RoundaboutReadBody(*m_vehicles, otherId, other)) continue;
        const TVec4<float> Po = other.position, fo = other.forward, vo = other.velocity;
        const TVec4<float> toOther = Vec4Sub(Po, P);
        const float M = Length(toOther);
        const bool heading = Dot(Vec4Sub(entryTrigger->GetBackPoint(), Po), fo) >= 0.0f ||
                             Dot(Vec4Sub(frontF, Po), fo) >= 0.0f;
        // Keeps vehicles that still have the entry or F's front ahead of them and lie in front of
        // this car within 50 m; the negated comparisons also reject NaN.
        if (!heading || !(Dot(toOther, df) >= 0.5f) || !(M <= 50.0f)) continue;

        const bool onQueueLane = m_map->IsTaggedAs(rec.lane, VehicleTriggerMap::RoundaboutQueue);
        if (onQueueLane && Dot(toOther, v) > 0.0f) continue;  // queued ahead
        const float otherSpeed = Length(vo);
        if (onQueueLane && Sd < 5.0f && otherSpeed < kRoundaboutWalkingPace) continue;

        // Does the other vehicle leave the ring before reaching this entry?
        const float A = rec.angle < -7.0f * kRoundaboutPi / 8.0f ? rec.angle + 15.0f * kRoundaboutPi / 8.0f : rec.angle - kRoundaboutPi / 8.0f;
        const VehicleDriverWidgets* widgets = m_vehicles->GetDriverWidgets(otherId);
        const s32 k = widgets ? widgets->indicator : 0;
        if (!std::isnan(A) && k >= 0) {
            u32 exits = 0;
            for (const Lane& l : m_lanes[3]) {
                const float a = l.angle;
                // Counts exits on the arc from A down to G, across the wrap when G is larger: with
                // G 2.5 and A -2.5, angles 3 and -3 count but 0 does not. Indicator 1 needs one
                // such exit, 0 needs two, and a negative one skips the test.
                if (G > A ? (a >= G || a <= A) : (G <= a && a <= A)) ++exits;
            }
            if (exits >= (k == 1 ? 1u : 2u)) continue;
        }

        if (entryQueues || otherSpeed >= 1.0f) {
            const float floorSpeed = Sd > 1.0f ? kRoundaboutWalkingPace : 0.0027777778f;
            // The floor keeps the divisions below away from zero when the other vehicle stands
            // still.
            const float u = std::max(floorSpeed, otherSpeed);
            const float Q = Sd > 1.0f ? u * 0.5f + kRoundaboutCreepPace : u;
            float reach, arrive = 0.0f;
            // A negative product means the vehicle is between F's two ends, so it has already
            // arrived and only its way to the front remains.
            if (Dot(Vec4Sub(backF, Po), Vec4Sub(frontF, Po)) < 0.0f) {
                reach = RoundaboutDistance(frontF, Po);
            } else {
                const BoxTrigger* recTrigger = m_map->GetLaneTrigger(rec.lane);
                const TVec4<float> recFront = recTrigger ? recTrigger->GetFrontPoint() : Po;
                const float g = RoundaboutDistance(Po, recFront) + rec.distance;
                reach = RoundaboutDistance(frontF, backF) + g;
                arrive = 0.8f / std::max(Q, u) * std::max(g - 2.0f, 0.0f);
            }
            // Arrival uses the faster estimate and leaving the slower, which widens the interval.
            // With Sd above 1, a speed of 5 m/s, g 20 and F 10 m long, it runs from 2.88 to about
            // 11.1 s; an own window starting at 5.3 falls inside, so the car must wait.
            const float leave = 1.3333334f / std::min(Q, u) * (reach + 8.0f);
            const auto inside = [](float x, float lo, float hi) { return x >= lo && x <= hi; };
            const bool touches = inside(arrive, windowStart, windowEnd) || inside(leave, windowStart, windowEnd) ||
                                 inside(windowStart, arrive, leave) || inside(windowEnd, arrive, leave);
            if (touches) {
                RoundaboutAvoid(state, rec.vehicle, Po, M, TrafficAiState::QueueBlocking);
                // The loop goes on after a block so that the remaining vehicles are recorded too;
                // nothing raises the limit again.
                limit = 0.0f;
            } else {
                RoundaboutAvoid(state, rec.vehicle, Po, M, TrafficAiState::QueueAwareness);
            }
        } else {
            RoundaboutAvoid(state, rec.vehicle, Po, M, TrafficAiState::QueueAwareness);
        }
    }

    u32 alive = 0;
    // At 0.01 per call, a vehicle no longer found is remembered for about 300 calls.
    for (u32 i = 0; i < list.size(); ++i)
        if (!(list[i].age > 3.0f)) list[alive++] = list[i];
    list.resize(alive);

    // The limit is either free or 0 by now, so a car this near the entry gets one of the two
    // thoughts; the entry thought is what the commit test above looks for.
    if (t < 1.0f) {
        if (limit == kFreeSpeed) state.thought = RoundaboutEntryThought;
        if (limit == 0.0f) state.thought = RoundaboutQueueThought;
    }
    out[0] = limit;
    out[1] = t;
}

}  // namespace tavik
