/*
 * Plans how a lesson traffic driver follows its course and shows that plan to developers.
 * GenerateLookAhead finds the vehicle on the course, lays points along the lanes ahead and lists
 * vehicles to watch. AdjustLookAhead then walks those points, settles stops, yields, queue events
 * and corner limits, and leaves a target speed, brake and steering point in the state. Both share
 * one TrafficAiState, and the second relies on the points, speed and thoughts the first has just
 * written. TrafficAi keeps the states in one list with a cursor into it, which copying and adding
 * drivers carry over by index.
 */
#include "tutorial/trafficai.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/assert_log.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/lua/lua_call.h"
#include "tavik/imgui/imgui_lock.h"
#include "tavik/phys/physics_actor.h"
#include "render/game_render_pipe_windows.h"
#include "tavik/rendering/debug_draw.h"
#include "track/vehicle_trigger_map.h"
#include "tutorial/roundabout_prop.h"
#include "tutorial/trafficbraking.h"
#include "tutorial/traffic_vehicle_read.h"
#include "track/trigger_collection.h"
#include "vehicle/game_vehicle.h"
#include "vehicle/vehicle_driver_widgets.h"

namespace tavik {

const char* TrafficThoughtName(s32 thought) {
    static const char* const kNames[] = {"Driving",      "Slowing For Traffic", "Stop",
                                         "Run Yellow",   "Stop At Yellow",      "Stop At Red",
                                         "Wait For Gap", "Road Rage",           "Slowing For Corner",
                                         "Roundabout",   "Roundabout Entry",    "Roundabout Queue"};
    // Thoughts outside 0 to 11 give an empty string, which the details window turns into a
    // question mark.
    return thought >= 0 && thought < s32(sizeof(kNames) / sizeof(kNames[0])) ? kNames[thought] : "";
}

const char* TrafficAiState::AvoidKindName(u32 kind) {
    switch (kind) {
        case Behind: return "Behind";
        case NearbyLane: return "NearbyLane";
        case QueueAwareness: return "QueueAwareness";
        case QueueBlocking: return "QueueBlocking";
        case QueueFollow: return "QueueFollow";
        // InFront shares the default with unknown kinds, matching AvoidColour, which also falls
        // back to the first entry.
        default: return "InFront";
    }
}

namespace {
// The route's copy: a block of the source's length (none for an empty one)
// under the source's tag, kept when the length is already the same.
void CopyCourse(ArrayData<const BoxTrigger*>& to, const ArrayData<const BoxTrigger*>& from) {
    // The data test covers a course that has never been allocated: its length can equal the
    // source's while it still has no block.
    if (to.Length() != from.Length() || !to.Data()) to.Allocate(from.Length(), from.Tag());
    for (u32 i = 0; i < from.Length(); ++i) to[i] = from[i];
}

// A list's copy with the source's capacity, or no storage for an empty one.
template <class T>
rde::vector<T> CopyList(const rde::vector<T>& from) {
    return rde::vector<T>(from, rde::allocator("DEFAULT"));
}
}  // namespace

// The members get their default values first, so the assignment starts from a valid state with an
// empty course and empty lists.
TrafficAiState::TrafficAiState(const TrafficAiState& source) { *this = source; }

// Every member below has its copy here: a new member must be added.
static_assert(sizeof(TrafficAiState) == 8544, "TrafficAiState changed: copy the new member in operator=");

TrafficAiState& TrafficAiState::operator=(const TrafficAiState& s) {
    if (this == &s) return *this;
    vehicleId = s.vehicleId;
    checkpoint = s.checkpoint;
    steerTarget = s.steerTarget;
    CopyCourse(course, s.course);
    thought = s.thought;
    previousThought = s.previousThought;
    thinkCount = s.thinkCount;
    queuePosition = s.queuePosition;
    queueingForLane = s.queueingForLane;
    queueEntryLane = s.queueEntryLane;
    queueLane = s.queueLane;
    queueDuration = s.queueDuration;
    numLookAhead = s.numLookAhead;
    // Every entry, whatever numLookAhead says.
    std::copy(std::begin(s.lookAhead), std::end(s.lookAhead), std::begin(lookAhead));
    initialised = s.initialised;
    roundaboutEntered = s.roundaboutEntered;
    hazardAhead = s.hazardAhead;
    roundaboutIndicator = s.roundaboutIndicator;
    indicator = s.indicator;
    currentSpeed = s.currentSpeed;
    planDistance = s.planDistance;
    suggestedBrake = s.suggestedBrake;
    waypointSpeed = s.waypointSpeed;
    speedLimit = s.speedLimit;
    onCourse = s.onCourse;
    waypointDistance = s.waypointDistance;
    adjustedSpeed = s.adjustedSpeed;
    adjustedBrake = s.adjustedBrake;
    rageSignalTime = s.rageSignalTime;
    age = s.age;
    rageSignal = s.rageSignal;
    avoids = CopyList(s.avoids);
    pendingAvoids = CopyList(s.pendingAvoids);
    watches = CopyList(s.watches);
    accelState = s.accelState;
    brakeState = s.brakeState;
    steerState = s.steerState;
    clutchState = s.clutchState;
    accelOut = s.accelOut;
    brakeOut = s.brakeOut;
    steerOut = s.steerOut;
    clutchOut = s.clutchOut;
    accelDelay = s.accelDelay;
    brakeDelay = s.brakeDelay;
    selected = s.selected;
    roundaboutTraffic = CopyList(s.roundaboutTraffic);
    inputEntryMissing = s.inputEntryMissing;
    return *this;
}

TrafficAi::TrafficAi(GameVehicleSystem& vehicles, const TriggerCollection& triggers)
    : m_vehicles(&vehicles), m_triggers(&triggers) {
    // With room for the vehicle system's whole capacity, adding up to that many drivers does not
    // move the records, so references from AddDriver and the cursor stay valid until then.
    m_vehicleState.reserve(vehicles.Capacity());
}

TrafficAi::TrafficAi(const TrafficAi& rhs)
    : m_vehicles(rhs.m_vehicles),
      m_triggers(rhs.m_triggers),
      m_vehicleState(rhs.m_vehicleState, rde::allocator("DEFAULT")) {
    // Room for the source's events, so the copy's frames allocate no more than its.
    m_queueEvents.reserve(rhs.m_queueEvents.capacity());
    // A null cursor needs no translation, since the copy's cursor is null as well.
    if (!rhs.m_nextToThink) return;
    // Never into the source's drivers. A position outside them stays null:
    // the copy then starts at its first driver.
    const uintptr_t next = uintptr_t(rhs.m_nextToThink);
    // The addresses are compared as integers because ordering pointers from different blocks is
    // unspecified in C++. The end position passes the test, as it is a valid cursor.
    if (!tqVerifyMsg(next >= uintptr_t(rhs.m_vehicleState.begin()) && next <= uintptr_t(rhs.m_vehicleState.end()),
                     "m_nextToThink >= m_vehicleState.begin() && m_nextToThink <= m_vehicleState.end()"))
        return;
    // The cursor moves over as an index: a source cursor at its fourth driver becomes the copy's
    // fourth driver, and the source's end becomes the copy's end.
    m_nextToThink = m_vehicleState.begin() + (rhs.m_nextToThink - rhs.m_vehicleState.begin());
}

// Adds a driver without disturbing whose turn it is to think. The returned reference lasts only
// until the list grows beyond its reserved room.
TrafficAiState& TrafficAi::AddDriver(GameVehicleId vehicle, float speedLimit) {
    // Growth moves the records: keep the index, not the address.
    // The end position means "start again at the first", not the new one.
    const size_t next = m_nextToThink ? size_t(m_nextToThink - m_vehicleState.begin()) : m_vehicleState.size();
    // With 5 drivers and the cursor at index 2, it points at index 2 again after the growth. At
    // index 5, the end, it would now name the new driver, so it becomes null instead.
    const bool remembered = next < m_vehicleState.size();
    TrafficAiState& added = m_vehicleState.emplace_back(vehicle, speedLimit);
    m_nextToThink = remembered ? m_vehicleState.begin() + next : nullptr;
    return added;
}

namespace {

constexpr const char* kTrafficChannel = "Traffic";
constexpr float kTrafficFrontOffset = 2.055f;  // chassis centre to front bumper
// Twice the front offset; on overlapping lanes the extra point is placed this far along.
constexpr float kTrafficOverlapStep = 4.11f;
// Metres; the watch distance does not fall below this for slow or standing vehicles.
constexpr float kTrafficWatchMin = 50.0f;
// Metres added to the half-brake stopping distance when deciding whether to stop at yellow.
constexpr float kTrafficYellowMargin = 1.0f;
constexpr float kTrafficPi = 3.14159265358979f;

// Heading change over the preview distance (radians) to a corner speed.
constexpr float kCornerAngles[12] = {0.783392f, 0.509003f, 0.204877f, 0.089936f, 0.078266f, 0.05016f,
                                     0.017003f, 0.012792f, 0.013887f, 0.012547f, 0.008868f, 0.004434f};
// Paired with kCornerAngles by index, so both tables must keep the same length and order: a
// heading change of 0.204877 goes with 20 km/h and 0.783392 with 0.
constexpr float kCornerSpeeds[12] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110};

float TrafficDistance(const TVec4<float>& a, const TVec4<float>& b) { return Length(Vec4Sub(a, b)); }

// Searches the vehicle's touch records one by one; null means either no records at all or none for
// this lane, and callers treat the two alike.
const VehicleTriggerMap::TouchingInfo* TrafficTouchingFor(const VehicleTriggerMap& map, u32 slot, RoadLaneId lane) {
    const KeyValueArray<RoadLaneId, VehicleTriggerMap::TouchingInfo>* records = map.GetTouching(slot);
    if (!records) return nullptr;
    for (const auto& kv : *records)
        if (kv.key == lane) return &kv.value;
    return nullptr;
}

// The caller must first check that numLookAhead is below kMaxLookAhead, as nothing is checked
// here. The entry is reset because lowering numLookAhead leaves the points of the previous plan in
// the array.
TrafficAiState::Waypoint& TrafficAppend(TrafficAiState& state) {
    TrafficAiState::Waypoint& w = state.lookAhead[state.numLookAhead++];
    w = TrafficAiState::Waypoint();
    return w;
}

}  // namespace

// Rebuilds the plan in one pass over the course from the vehicle's checkpoint on, with s as the
// running distance along the points. Without a chassis body it returns after the thoughts are
// updated, so the earlier points and speeds stay in the state.
void TrafficAiState::GenerateLookAhead(TrafficAiState& state, float speedLimit, const VehicleTriggerMap& map,
                                       const GameVehicleSystem& vehicles) {
    tqPROFILE_ZONE("GenerateLookAhead");
    // Saved before the reset because AdjustLookAhead must know whether the driver was already
    // running a yellow.
    state.previousThought = state.thought;
    state.thought = Driving;
    const PhysicsDynamicActor* chassis = vehicles.GetDynamicActor(state.vehicleId);
    if (!chassis) return;
    const Mat4 T = chassis->GetTransform();
    // Row 2 of the pose is the forward axis and row 3 the position; lane frames below are read in
    // the same way.
    const TVec4<float> forward = T.rows[2];
    const TVec4<float> origin = T.rows[3];
    const TVec4<float> front = Vec4Add(origin, Vec4Scale(forward, kTrafficFrontOffset));
    const s32 courseLength = s32(state.course.Length());

    // Where on the course the vehicle is; in overlapping lanes the later
    // trigger that holds it wins.
    s32 found = -1;
    // The search starts at the last checkpoint, so a lane already passed is not found again. A
    // negative checkpoint means the whole course is searched.
    for (s32 i = state.checkpoint < 0 ? 0 : state.checkpoint; i < courseLength; ++i) {
        const BoxTrigger* t = state.course[u32(i)];
        if (!TrafficActorInside(t, chassis)) continue;
        found = i;
        const RoadLaneId lane = map.GetLaneIndex(t);
        const RoadLaneId after = i + 1 < courseLength ? map.GetLaneIndex(state.course[u32(i + 1)]) : RoadLaneId();
        // The search stops at the first lane holding the vehicle unless that lane or the next one
        // overlaps. If the vehicle is in lane 4 and also in overlapping lane 5, it goes on and
        // settles on 5.
        if (!map.IsTaggedAs(lane, VehicleTriggerMap::Overlapping) &&
            !map.IsTaggedAs(after, VehicleTriggerMap::Overlapping))
            break;
    }
    if (found >= 0) {
        state.onCourse = true;
        state.checkpoint = found;
    } else {
        // The checkpoint is kept when the vehicle is off its course, so the plan below still
        // starts from where it was last seen.
        state.onCourse = false;
        state.avoids.clear();
    }

    state.numLookAhead = 0;
    state.watches.clear();
    state.currentSpeed = TrafficVehicleSpeed(vehicles, state.vehicleId);
    state.planDistance = 0.0f;
    state.suggestedBrake = 0.0f;
    // Starts at the limit; AdjustLookAhead only ever lowers it from here.
    state.waypointSpeed = speedLimit;
    state.indicator = 0;
    // The speed is in km/h, so this is the distance covered in six seconds: 100 m at 60 km/h.
    // Below 30 km/h the 50 m minimum applies.
    const float watchDistance = Max(1.6666667f * state.currentSpeed, kTrafficWatchMin);
    float s = 0.0f;
    // Both are indices into lookAhead, not into the course, and -1 means not found.
    s32 roundaboutStart = -1, roundaboutEnd = -1;

    for (s32 e = state.checkpoint < 0 ? 0 : state.checkpoint; e < courseLength; ++e) {
        // Distance at which this lane begins; the vehicle scan at the end of the pass uses it to
        // leave out far lanes.
        const float s0 = s;
        const BoxTrigger* t = state.course[u32(e)];
        const RoadLaneId lane = map.GetLaneIndex(t);
        if (!lane.IsValid() || !t) {
            tqLogError(kTrafficChannel, "Invalid lane in course");
            continue;
        }
        const TVec4<float> P = t->GetFrontPoint();
        const bool intersection = map.IsTaggedAs(lane, VehicleTriggerMap::Intersection);
        // The spot other vehicles on this lane are measured from; an ordinary lane replaces it
        // with its own point.
        TVec4<float> reference = P;
        u32 pathKey = 0;

        if (intersection) {
            // Courses start and end on ordinary lanes; one that does not is
            // reported and the intersection left out.
            if (!tqVerifyMsgBreakLog(e > 0 && e + 1 < courseLength, "cid > 0 && cid+1<(int)state.course.length",
                                     "pathfinding should not begin/end on an intersection"))
                continue;
            const RoadLaneId entry = map.GetLaneIndex(state.course[u32(e - 1)]);
            const RoadLaneId exit = map.GetLaneIndex(state.course[u32(e + 1)]);
            if (!entry.IsValid() || !exit.IsValid()) {
                tqLogError(kTrafficChannel, "Invalid lane in course");
                continue;
            }
            const VehicleTriggerMap::Path path = map.GetIntersectionPath(lane, entry, exit);
            // Key 0 means the intersection has no path joining these two lanes. It has to be left
            // out, because AdjustLookAhead reads a zero intersectionPath as no intersection.
            if (path.key == 0) continue;
            const ArrayView<const TVec4<float>> points =
                path.geometry ? path.geometry->waypoints : ArrayView<const TVec4<float>>();
            if (!tqVerifyMsg(points.Size(), "ipath.waypoints.Size()")) continue;
            pathKey = path.key;
            const u32 last = points.Size() - 1;
            // An intersection further ahead adds only the last point of its path. One the plan
            // begins in adds each point from the first in front of the bumper, or just the last
            // when all lie behind.
            u32 k = last;
            if (state.numLookAhead == 0) {
                for (u32 j = 0; j < points.Size(); ++j) {
                    // A positive dot product means the point lies in front of the plane through
                    // the front bumper.
                    if (Dot(Vec4Sub(points[j], front), forward) > 0.0f) {
                        k = j;
                        break;
                    }
                }
            } else {
                // The last point before the intersection is its stop line. It carries the
                // intersection's lane, path and course index, which AdjustLookAhead needs to ask
                // the signal and look for a gap.
                Waypoint& prev = state.lookAhead[state.numLookAhead - 1];
                prev.nextLane = lane;
                prev.intersectionPath = path.key;
                prev.conflictMoving = false;
                prev.checkCheckpoint = e;
                tqAssertMsg(prev.lane.IsValid(), "prev.lane");
            }
            // 4900 is 70 m squared, so the path's indicator is taken up only when the vehicle is
            // nearer than 70 m to the path point.
            if (path.filter != 0 && LengthSquared(Vec4Sub(origin, points[k])) < 4900.0f)
                state.indicator = path.filter;
            for (u32 j = k; j <= last; ++j) {
                if (state.numLookAhead > 0)
                    s += TrafficDistance(state.lookAhead[state.numLookAhead - 1].position, points[j]);
                // A full array ends only the loop over path points, so the vehicles in this
                // intersection are still scanned below.
                if (state.numLookAhead >= kMaxLookAhead) break;
                const bool first = state.numLookAhead == 0;
                Waypoint& w = TrafficAppend(state);
                w.lane = lane;
                w.position = points[j];
                w.speed = speedLimit;
                w.distance = s;
                // No earlier point exists to act as the stop line when the plan begins inside the
                // intersection, so the first point names the intersection itself. Its lane and
                // next lane are equal, which keeps it from joining a queue.
                if (first) {
                    w.nextLane = lane;
                    w.intersectionPath = path.key;
                    w.checkCheckpoint = e;
                }
            }
        } else {
            const Mat4 laneFrame = t->GetTransform();
            const TVec4<float> Z = laneFrame.rows[2];
            if (state.numLookAhead == 0) {
                // The vehicle's front projected onto the lane's axis.
                const float a = Dot(Z, Vec4Sub(origin, P));
                const TVec4<float> Q = Vec4Add(P, Vec4Scale(Z, a + kTrafficFrontOffset));
                // Drops a lane whose front point the bumper has already passed. With the chassis
                // centre 10 m before that point, Q lies 7.945 m before it and the lane counts; at
                // 1 m, Q lies 1.055 m beyond it and the lane is left out.
                if (Dot(Z, Vec4Sub(P, Q)) <= 0.0f) continue;
                Waypoint& w = TrafficAppend(state);
                w.lane = lane;
                w.position = Q;
                w.position.w = 1.0f;
                w.speed = speedLimit;
                w.distance = 0.0f;
            }
            // From here on a point exists, so reading the entry before n is valid.
            tqAssertMsg(state.numLookAhead, "state.numLookAhead");
            if (state.numLookAhead >= kMaxLookAhead) break;
            // The next lane is checked before the point is made, so a bad
            // one leaves no half-made point behind.
            const BoxTrigger* nextTrigger = e + 1 < courseLength ? state.course[u32(e + 1)] : nullptr;
            // Stays invalid on the last lane of the course, which then has no overlap to handle.
            RoadLaneId nextLane;
            if (e + 1 < courseLength) {
                nextLane = map.GetLaneIndex(nextTrigger);
                if (!nextLane.IsValid() || !nextTrigger) {
                    tqLogError(kTrafficChannel, "Invalid lane in course");
                    continue;
                }
            }
            const u32 n = state.numLookAhead;
            const VehicleTriggerMap::Lane* info = map.GetLane(lane);
            // A lane the map does not know counts as having no tags, so the roundabout branch
            // below can read info without a null check.
            const u32 f = info ? info->tags : 0;
            const u32 roundaboutTags =
                VehicleTriggerMap::Roundabout | VehicleTriggerMap::RoundaboutEntry | VehicleTriggerMap::RoundaboutQueue;
            if (f & roundaboutTags) {
                if (roundaboutStart == -1) roundaboutStart = s32(n);
            } else if (roundaboutStart >= 0 && roundaboutEnd == -1) {
                // The roundabout ends at the first lane without any of its tags. With ring points
                // 2, 3 and 4, an exit lane at point 5 gives 5, while an untagged lane there gives
                // 4.
                roundaboutEnd = (f & VehicleTriggerMap::RoundaboutExit) ? s32(n) : s32(n) - 1;
            }
            const bool overlapsNext = nextLane.IsValid() && map.IsTaggedAs(nextLane, VehicleTriggerMap::Overlapping);
            Waypoint& w = TrafficAppend(state);
            w.speed = speedLimit;
            // When the next lane overlaps this one, the point is placed at that lane's back point,
            // so the line moves over to it without first running to the front of this lane.
            w.position = overlapsNext ? nextTrigger->GetBackPoint() : P;
            w.lane = lane;
            tqAssertMsg(w.lane.IsValid(), "wp.lane");
            s += TrafficDistance(w.position, state.lookAhead[n - 1].position);
            w.distance = s;
            if (f & roundaboutTags) {
                // Having a roundabout makes AdjustLookAhead ask it for a speed at this point
                // instead of asking the signal. The exit lane is filled in after the loop, once it
                // is known.
                w.roundabout = info->roundabout;
                const RoadLaneId laneId = info->nextLanes.Size() ? info->nextLanes[0] : RoadLaneId();
                tqAssertMsg(laneId.IsValid(), "laneId");
                w.nextLane = laneId;
                w.checkCheckpoint = e;
            }
            reference = w.position;
            if ((f & VehicleTriggerMap::Overlapping) && nextTrigger) {
                // Leaves the course loop altogether, as there is no room for the second point or
                // for any later lane.
                if (state.numLookAhead >= kMaxLookAhead) break;
                // The same spot moved onto the next lane's axis, a little on.
                const Waypoint copy = w;
                Waypoint& c = TrafficAppend(state);
                // The copy keeps the lane, next lane and roundabout of the first point, so both
                // are judged by the same rules.
                c = copy;
                const Mat4 nextFrame = nextTrigger->GetTransform();
                const TVec4<float> Z2 = nextFrame.rows[2];
                const TVec4<float> q = Vec4Add(copy.position, Vec4Scale(Z, kTrafficOverlapStep));
                // A point on the next lane's centre line, 0.25 m above the bottom of its box. The
                // spot 4.11 m further along this lane is then projected onto the line through it.
                TVec4<float> B =
                    Vec4Add(nextFrame.rows[3], Vec4Scale(nextFrame.rows[1], 0.25f - nextTrigger->HalfExtent(1)));
                B.w = 1.0f;
                c.position = Vec4Add(B, Vec4Scale(Z2, Dot(Z2, Vec4Sub(q, B))));
                s += TrafficDistance(c.position, copy.position);
                c.distance = s;
            }
        }

        // Vehicles on this stretch that the driver must keep an eye on.
        if (s0 >= watchDistance) continue;
        // Stored with each watch: 1 for vehicles in a signalled intersection or on a roundabout
        // lane, else 0.
        const u8 strict = intersection ? u8(map.IsTaggedAs(lane, VehicleTriggerMap::Signalled))
                                       : u8(map.IsTaggedAs(lane, VehicleTriggerMap::Roundabout));
        bool conflictMoving = false;
        for (const VehicleTouch& touch : map.GetVehicles(lane)) {
            const GameVehicleId other = GameVehicleId::FromIndex(touch.vehicleIndex);
            if (other == state.vehicleId || !vehicles.IsVehicleVisible(other)) continue;
            if (intersection) {
                // Vehicles on the same path, or without a touch record here, are simply watched.
                // One on another path matters only if the two paths conflict, and it blocks the
                // way only while faster than 5 km/h.
                const VehicleTriggerMap::TouchingInfo* info = TrafficTouchingFor(map, touch.vehicleIndex, lane);
                if (info && info->pathKey != pathKey) {
                    if (!map.PathsConflict(lane, pathKey, info->pathKey)) continue;
                    if (TrafficVehicleSpeed(vehicles, other) > 5.0f) conflictMoving = true;
                }
            }
            Mat4 pose;
            if (!TrafficVehiclePose(vehicles, other, pose)) continue;
            // How far ahead the other vehicle is: the distance to the end of this stretch less its
            // straight-line distance from there. If the stretch ends at 40 m and the vehicle
            // stands 12 m short of it, this gives 28 m.
            const float d = s - TrafficDistance(reference, pose.rows[3]);
            if (d < watchDistance) state.watches.push_back(VehicleWatch{other, strict, d});
        }
        if (conflictMoving && state.numLookAhead > 1) {
            // Looks back for the stop line of this intersection, starting at the last point but
            // one because the last lies on the path itself.
            for (u32 i = state.numLookAhead - 1; i-- > 0;) {
                if (state.lookAhead[i].nextLane == lane) {
                    state.lookAhead[i].conflictMoving = true;
                    break;
                }
            }
        }
    }

    for (u32 i = 0; i < state.numLookAhead; ++i) tqAssertMsg(state.lookAhead[i].lane.IsValid(), "wp.lane");

    // A roundabout is handled only when both its start and its end are among the points; one whose
    // exit lies beyond the plan does not count as entered.
    if (roundaboutStart == -1 || roundaboutEnd == -1 || roundaboutEnd >= s32(state.numLookAhead)) {
        state.roundaboutEntered = false;
        return;
    }
    const Waypoint& start = state.lookAhead[roundaboutStart];
    const Waypoint& end = state.lookAhead[roundaboutEnd];
    // AdjustLookAhead hands this lane to GetSafeSpeed as the one to check for a stopped queue. The
    // end point is left out, as the driver has left the ring there.
    for (s32 i = roundaboutStart; i < roundaboutEnd; ++i) state.lookAhead[i].roundaboutExit = end.lane;
    if (!state.roundaboutEntered) {
        // Point 0 or 1 belongs to the lane the vehicle is in, so a roundabout starting there has
        // been entered.
        if (roundaboutStart <= 1) state.roundaboutEntered = true;
        if (start.distance < 70.0f) {
            // Points from the exit back to the entry, so its sign is opposite to the direction the
            // driver will take.
            const TVec4<float> n = NormalizeOr(Vec4Sub(start.position, end.position), TVec4<float>{});
            s32 exitIndicator = 0;
            if (std::acos(TrafficClamp(Dot(forward, n), -1.0f, 1.0f)) > 0.0f)
                exitIndicator = -forward.z * n.x + forward.y * n.y + forward.x * n.z > 0.0f ? 1 : -1;
            state.roundaboutIndicator = exitIndicator;
            state.indicator = exitIndicator;
        }
    } else {
        // The roundabout now begins further ahead than the current lane, so it is another one, and
        // the next call treats it as an approach.
        if (roundaboutStart > 1) state.roundaboutEntered = false;
        if (state.thought == Driving) state.thought = RoundaboutThought;
        // Signals left for the last 15 m before the exit; until then the side chosen during the
        // approach stays on.
        state.indicator = end.distance < 15.0f ? 1 : state.roundaboutIndicator;
    }
}

namespace {

// The signal's answer for a stop line at p: 0 red, 1 yellow, 2 green,
// anything else go. A point whose course neighbours are missing asks no
// script and goes.
float TrafficAskSignal(const TrafficAiState& state, const TrafficAiState::Waypoint& p, LuaState& lua,
                       const LuaFunctionReference& signal) {
    const s32 cp = p.checkCheckpoint;
    const s32 length = s32(state.course.Length());
    // The value 3 matches none of the signal's stop or yellow answers, so each early return lets
    // the driver go on.
    if (!tqVerifyMsg(cp != -1, "wp.checkCheckpoint")) return 3.0f;
    if (!tqVerifyMsg(cp > 0 && cp + 1 < length, "wp.checkCheckpoint > 0 && wp.checkCheckpoint+1 < (int)state.course.length"))
        return 3.0f;
    // The script gets the names of three neighbouring course lanes: with index 5 these are lane 4
    // as the entry, 5 as the lane asked about and 6 as the exit.
    const BoxTrigger* entry = state.course[u32(cp - 1)];
    const BoxTrigger* at = state.course[u32(cp)];
    const BoxTrigger* exit = state.course[u32(cp + 1)];
    if (!entry || !at || !exit) return 3.0f;
    return LuaPCallFloat<3>(lua, signal, entry->name ? entry->name : "", at->name ? at->name : "",
                            exit->name ? exit->name : "");
}

}  // namespace

// Visits the points from near to far. Each is first judged as stop, go or yellow, which also moves
// the driver through its queue, and then lowers the planned speed or raises the brake if it
// demands more than the points before it. It must follow GenerateLookAhead, whose thoughts, speed
// and points it works on and partly changes.
void TrafficAiState::AdjustLookAhead(TrafficAiState& state, VehicleTriggerMap& map, LuaState& lua,
                                     const LuaFunctionReference* signal, const GameVehicleSystem& vehicles,
                                     rde::vector<QueueEvent>& queueEvents) {
    tqPROFILE_ZONE("AdjustLookAhead");
    const PhysicsDynamicActor* chassis = vehicles.GetDynamicActor(state.vehicleId);
    Mat4 pose;
    const bool posed = TrafficVehiclePose(vehicles, state.vehicleId, pose);
    const TVec4<float> forward = pose.rows[2];
    TVec4<float> position = pose.rows[3];
    // Gives the position the same w as the points, so their differences have w 0.
    position.w = 1.0f;
    const float v = state.currentSpeed;
    const u32 slot = state.vehicleId.Index();
    const KeyValueArray<RoadLaneId, VehicleTriggerMap::TouchingInfo>* touching = map.GetTouching(slot);
    const bool hasTouching = touching && !touching->empty();
    state.pendingAvoids.clear();
    const float watchDistance = Max(1.6666667f * v, kTrafficWatchMin);
    state.hazardAhead = false;

    // Without a pose no point is judged, and the results below are just the starting values found
    // in the state.
    const u32 count = posed ? (state.numLookAhead < kMaxLookAhead ? state.numLookAhead : kMaxLookAhead) : 0;
    for (u32 i = 0; i < count; ++i) {
        Waypoint& p = state.lookAhead[i];
        float target = p.speed;
        // Without a signal or hazard the point counts as green.
        float sig = 2.0f;
        bool touchingFlag = false;
        enum class Way { Stop, Go, Yellow } way = Way::Go;

        // Stopped traffic on this lane.
        for (VehicleTriggerMap::TrafficHazard& h : map.m_hazards) {
            if (h.lane != p.lane) continue;
            const TVec4<float> rel = Vec4Sub(h.position, position);
            const float gap = Length(TVec4<float>{rel.x, rel.y, rel.z, 0.0f});
            // The gap is measured between centres, so room for the vehicles is added to the
            // stopping distance: 8.22 m when the hazard is in front, 4.11 m when it is beside or
            // behind.
            const float needed = FullBrakeStoppingDistance(v) + (Dot(rel, forward) > 0.0f ? 8.22f : 4.11f);
            if (gap < needed) {
                state.hazardAhead = true;
                sig = 0.0f;
                // The hazard counts as reached once the driver has all but stopped within 4.11 m
                // of it; this write is the reason the map is not const.
                if (gap < 4.11f && v < 1.0f) h.reached = true;
            }
            // Only the first hazard listed for the lane is considered.
            break;
        }

        if (p.roundabout) {
            // Beyond 50 m the roundabout is not asked. The driver plans to stop at its entry and
            // gets a real answer once nearer, so the approach is already slow by then.
            if (p.distance > 50.0f) {
                way = Way::Stop;
            } else {
                const RoadLaneId next = i + 1 < count ? state.lookAhead[i + 1].lane : p.lane;
                // Both values go in as a free answer and are replaced by GetSafeSpeed where it has
                // something to say.
                float out[2] = {RoundaboutProp::kFreeSpeed, p.distance};
                bool mayLeave = false;
                p.roundabout->GetSafeSpeed(out, state, p.distance, state.vehicleId, p.lane, next, p.roundaboutExit,
                                           mayLeave);
                touchingFlag = mayLeave;
                // The ring is planned at 30 km/h at most, even when the answer is the free speed
                // of 60. An answer of 0 passes through and leads to the stop below.
                target = ApproachSpeed(v, p.speed, out[0] < 30.0f ? out[0] : 30.0f, out[1]);
                way = target < 1.0f || sig == 0.0f ? Way::Stop : Way::Go;
            }
        } else if (signal && p.nextLane.IsValid()) {
            bool decided = false;
            if (p.intersectionPath) {
                u8 parts = 0;
                // If the vehicle has touch records, they alone decide. The physics trigger is
                // asked only when it has none, and a hit there sets all part bits because single
                // wheels are not known.
                if (hasTouching) {
                    if (const VehicleTriggerMap::TouchingInfo* info = TrafficTouchingFor(map, slot, p.nextLane))
                        parts = info->parts;
                } else if (TrafficActorInside(map.GetLaneTrigger(p.nextLane), chassis)) {
                    parts = 0xFF;
                }
                const BoxTrigger* box = map.GetLaneTrigger(p.nextLane);
                // Only wheels W2 and W3 count as touching, not the body or the other wheels. The
                // result also takes the driver out of its queue further down.
                p.touchingIntersection = (parts & (VehicleTriggerMap::W2 | VehicleTriggerMap::W3)) != 0;
                p.insideIntersection = p.touchingIntersection || (box && box->ContainsPoint(position, 0.0f));
                touchingFlag = p.touchingIntersection;
                // Inside the intersection the signal is no longer asked, so a change to red does
                // not make the driver stop in the middle of it.
                decided = p.insideIntersection;
            }
            if (!decided) {
                sig = TrafficAskSignal(state, p, lua, *signal);
                if (sig == 2.0f && map.IsTaggedAs(p.nextLane, VehicleTriggerMap::Intersection)) {
                    // Green is not enough while a vehicle on a conflicting path is still moving
                    // through; the driver waits as at red.
                    if (p.conflictMoving) {
                        if (state.thought == Driving) state.thought = WaitForGap;
                        sig = 0.0f;
                    } else if (p.distance < watchDistance) {
                        // Gap needed: 3.5 s far or slow, 1.8 s close and moving.
                        const float V = TrafficClamp((v - 1.0f) / 15.0f, 0.0f, 1.0f) *
                                        (1.0f - TrafficClamp((p.distance - 10.0f) / 20.0f, 0.0f, 1.0f));
                        const float W = 1.0f - V;
                        // The square of a blend between 0.972 and 0.5, which are 3.5 s and 1.8 s
                        // written as metres per km/h. Another vehicle doing 36 km/h thus blocks
                        // within 35 m when V is 0 and within 18 m when V is 1.
                        const float factor = 0.9452161f * W * W + 2.0f * 0.48611113f * V * W + 0.25f * V * V;
                        // The list of entry lanes is built in this scratch memory, so it must not
                        // be used after the scope closes.
                        LocalScope<1024> scratch("gap");
                        const ArrayView<VehicleTriggerMap::TrafficFilter> entries =
                            map.GetEntryLanesForOverlappingPathsWithRightOfWay(scratch, p.nextLane,
                                                                               p.intersectionPath);
                        for (const VehicleTriggerMap::TrafficFilter& entry : entries) {
                            const BoxTrigger* entryBox = map.GetLaneTrigger(entry.laneId);
                            if (!entryBox) continue;
                            const TVec4<float> E = entryBox->GetFrontPoint();
                            for (const VehicleTouch& touch : map.GetVehicles(entry.laneId)) {
                                const GameVehicleId other = GameVehicleId::FromIndex(touch.vehicleIndex);
                                if (other == state.vehicleId || !vehicles.IsVehicleVisible(other)) continue;
                                const VehicleDriverWidgets* widgets = vehicles.GetDriverWidgets(other);
                                // A vehicle signalling another direction than this entry's path
                                // needs is going elsewhere and is ignored. One without driver
                                // widgets shows no intention, so it still counts.
                                if (widgets && widgets->indicator != entry.filter) continue;
                                Mat4 otherPose;
                                if (!TrafficVehiclePose(vehicles, other, otherPose)) continue;
                                const float speed = TrafficVehicleSpeed(vehicles, other);
                                const TVec4<float> gap = Vec4Sub(otherPose.rows[3], E);
                                // Compares squares to avoid a root. The gap runs from the other
                                // vehicle to the front point of its entry lane, where it would
                                // enter the intersection.
                                if (LengthSquared(gap) < speed * speed * factor) {
                                    // Watched with a distance of -1, since it is not on the
                                    // driver's own course.
                                    state.watches.push_back(VehicleWatch{other, 1, -1.0f});
                                    sig = 0.0f;
                                    // Ends the search in this lane only; the other entry lanes are
                                    // still checked and may add a watch of their own.
                                    break;
                                }
                            }
                        }
                    }
                }
            }
            way = sig == 1.0f ? Way::Yellow : (sig == 0.0f ? Way::Stop : Way::Go);
        } else {
            way = sig == 0.0f ? Way::Stop : Way::Go;
        }

        if (way == Way::Yellow) {
            // A driver who chose to run the yellow on the last think sticks to it. Otherwise the
            // shrinking distance could change the decision halfway.
            if (state.thought == Driving && state.previousThought == RunYellow) {
                state.thought = RunYellow;
                way = Way::Go;
            } else if (HalfBrakeStoppingDistance(v) + kTrafficYellowMargin > p.distance) {
                if (state.thought == Driving) state.thought = RunYellow;
                way = Way::Go;
            } else {
                if (state.thought == Driving) state.thought = StopAtYellow;
                way = Way::Stop;
            }
        }

        if (way == Way::Stop) {
            target = 0.0f;
            // Any stop within 50 m shows as StopAtRed, whether it comes from a signal, a hazard or
            // a roundabout, but a more specific thought set earlier is kept.
            if ((state.thought == Driving || state.thought == RoundaboutThought) && p.distance < 50.0f)
                state.thought = StopAtRed;
            // Only a point leading into another lane is a stop line, and only within 5 m is the
            // driver first in its queue.
            if (p.distance < 5.0f && p.nextLane.IsValid() && p.nextLane != p.lane) {
                // Waiting at a stop line: first in its queue.
                if (state.queuePosition > 1)
                    queueEvents.push_back(QueueEvent{QueueEvent::MovedUp, state.queuePosition, 1, p.nextLane, p.lane,
                                                     state.vehicleId, state.queueDuration});
                if (state.queuePosition == 0) {
                    queueEvents.push_back(
                        QueueEvent{QueueEvent::Joined, 0, 1, p.nextLane, p.lane, state.vehicleId, 0.0f});
                    state.queueDuration = 0.0f;
                }
                state.queuePosition = 1;
                state.queueingForLane = p.nextLane;
                state.queueEntryLane = p.lane;
                state.queueLane = p.lane;
            }
        } else if (touchingFlag && state.queuePosition != 0) {
            tqAssertMsg(state.queueingForLane.IsValid(), "state.queueingForLane");
            // Built before the fields are cleared, so the statistics get the place and the waiting
            // time the driver had.
            queueEvents.push_back(QueueEvent{QueueEvent::Left, state.queuePosition, 0, state.queueingForLane,
                                             state.queueLane, state.vehicleId, state.queueDuration});
            state.queuePosition = 0;
            state.queueDuration = 0.0f;
        }

        // Points from 100 m on do not affect speed or brake yet.
        if (p.distance < 100.0f) {
            // Aims 1 m short of the point.
            const float d1 = p.distance - 1.0f;
            const float t = ApproachSpeed(v, state.waypointSpeed, target, d1);
            const float b = SuggestedBrake(v, state.waypointSpeed, target, d1);
            // The hardest braking and the lowest speed over all points win, and they may come from
            // different points. planDistance belongs to the point that set the speed.
            if (b > state.suggestedBrake) state.suggestedBrake = b;
            if (t < state.waypointSpeed) {
                state.waypointSpeed = t;
                state.planDistance = p.distance;
            }
        }
        // The driver has arrived at a stop, so it brakes fully and the points beyond, with their
        // corners, no longer matter.
        if (target < 1.0f && p.distance < 2.0f) {
            state.suggestedBrake = 1.0f;
            state.waypointSpeed = 0.0f;
            state.planDistance = 0.0f;
            break;
        }

        // Corner limit from the turn through the previous points.
        const Waypoint& previous = state.lookAhead[i > 0 ? i - 1 : 0];
        // The corner limit starts at the speed of the point where the turn begins and can only be
        // brought down by the table.
        float R = previous.speed;
        // Looks 7 m ahead at a standstill and 27 m from 50 km/h up; at 25 km/h it is 17 m.
        const float preview = TrafficClamp(v * 0.02f, 0.0f, 1.0f) * 20.0f + 7.0f;
        // Set only when this step is reached, so a driver already waiting at its first point keeps
        // its former steering target.
        state.steerTarget = LookAheadAt(state, preview).position;
        bool corner = true;
        TVec4<float> Q0, Q1, Q2;
        if (i == 0) {
            // The first turn is the one the vehicle has to make now: from a 20 m line along its
            // heading, centred on it, towards the steering target.
            Q0 = Vec4Sub(position, Vec4Scale(forward, 10.0f));
            Q1 = Vec4Add(position, Vec4Scale(forward, 10.0f));
            Q2 = state.steerTarget;
        } else if (TrafficDistance(position, state.steerTarget) > TrafficDistance(position, p.position)) {
            // Points nearer than the steering target are already covered by the turn measured at
            // the first point.
            corner = false;
        } else {
            Q0 = i == 1 ? position : state.lookAhead[i - 2].position;
            Q1 = state.lookAhead[i - 1].position;
            Q2 = p.position;
        }
        if (corner) {
            const TVec4<float> a = Vec4Sub(Q1, Q0), b = Vec4Sub(Q2, Q1);
            const float la = Length(TVec4<float>{a.x, a.y, a.z, 0.0f}), lb = Length(TVec4<float>{b.x, b.y, b.z, 0.0f});
            if (la > 0.0f && lb > 0.0f) {
                // The change of direction between the two legs, 0 when they run straight on. The
                // clamp keeps rounding errors from pushing acos outside its range.
                const float theta = std::acos(TrafficClamp(Dot(a, b) / (la * lb), -1.0f, 1.0f));
                const float sinTheta = std::sin(theta);
                // A straight line keeps this huge radius and so fails the 1000 m test below, which
                // means no corner limit.
                float U = 1.0e30f;
                if (sinTheta > 1.0e-6f) {
                    const TVec4<float> c = Vec4Sub(Q2, Q0);
                    // The radius of the arc that rounds the corner between two equal legs. For
                    // legs of 10 m at a right angle, Q0 to Q2 is 14.14 m and the result is 10 m.
                    U = std::sin((kTrafficPi - theta) * 0.5f) * Length(TVec4<float>{c.x, c.y, c.z, 0.0f}) / sinTheta;
                    // At the last point a leg longer than the one before it softens the corner:
                    // with 10 m followed by 20 m the divisor is 0.25 and the radius grows
                    // fourfold.
                    if (i + 1 == count) U /= TrafficClamp((la * la) / (lb * lb), 0.0f, 1.0f);
                }
                if (U < 1000.0f) {
                    static const BrakeCurve kCornerCurve(12, kCornerAngles, kCornerSpeeds, false);
                    // The preview distance divided by the radius is the heading change over that
                    // distance. A preview of 17 m on a radius of 83 m gives about 0.205, next to
                    // the 20 km/h entry.
                    float m = kCornerCurve.Evaluate(TrafficClamp(preview / U, 0.0f, kTrafficPi));
                    // Bends on plain lanes may be taken 20 km/h faster than the table says; points
                    // leading into an intersection or a roundabout may not.
                    if (!p.roundabout && !p.nextLane.IsValid()) m += 20.0f;
                    if (m < R) R = m;
                    // This also raises a lower limit to 20, so a tight ring does not bring the
                    // driver almost to a halt.
                    if (p.roundabout) R = TrafficClamp(R, 20.0f, 30.0f);
                }
            }
            if (R < previous.speed && v > R) {
                // Fades the limit in so that it does not jerk: 5 km/h too fast gives half its
                // effect, 10 km/h or more the full one.
                const float k = TrafficClamp((v - R) * 0.1f, 0.0f, 1.0f);
                // The turn begins at the previous point. The distance is taken from the front
                // bumper, less 1 m, and is 0 once that point is reached.
                const float dist = Max(TrafficDistance(position, previous.position) - kTrafficFrontOffset - 1.0f, 0.0f);
                if (dist < 50.0f) {
                    const float S = Max(ApproachSpeed(v, state.waypointSpeed, R, dist), R);
                    if (S < v && S < state.waypointSpeed) {
                        if (state.thought == Driving) state.thought = SlowingForCorner;
                        // With a plan of 60, a corner speed of 50 and k at 0.5, the plan becomes
                        // 55. The distance and the brake are weighted by the same k.
                        state.waypointSpeed = state.waypointSpeed * (1.0f - k) + S * k;
                        state.planDistance = dist * k + state.planDistance * (1.0f - k);
                        const float b = SuggestedBrake(v, state.waypointSpeed, R, dist) * k;
                        if (b > state.suggestedBrake) state.suggestedBrake = b;
                    }
                }
            }
        }
        tqAssertMsg(p.lane.IsValid(), "wp.lane");
    }

    // The adjusted values begin as a copy of the plan, which stays readable beside them; the
    // details window shows both.
    state.waypointDistance = state.planDistance;
    state.adjustedSpeed = state.waypointSpeed;
    state.adjustedBrake = state.suggestedBrake;
}

// --- developer window ------------------------------------------------------

namespace {

constexpr float kTrafficPickRadiusSq = 16.0f;  // within 4 m

struct TrafficColour {
    float line[3];
    float text[4];
};
// By avoidance kind; other kinds show as InFront.
constexpr TrafficColour kAvoidColours[] = {
    {{0.0f, 0.0f, 1.0f}, {0.3f, 0.3f, 1.0f, 1.0f}},     {{0.5f, 0.0f, 0.5f}, {0.75f, 0.3f, 0.75f, 1.0f}},
    {{0.5f, 0.0f, 0.0f}, {0.75f, 0.3f, 0.3f, 1.0f}},    {{0.75f, 0.75f, 0.3f}, {0.75f, 0.75f, 0.3f, 1.0f}},
    {{0.3f, 0.75f, 0.3f}, {0.3f, 0.75f, 0.3f, 1.0f}},   {{0.5f, 0.3f, 0.0f}, {0.5f, 0.3f, 1.0f, 1.0f}},
};
// AvoidColour indexes the table by kind, so a new kind after QueueFollow needs a colour here and a
// new upper bound there.
static_assert(std::size(kAvoidColours) == TrafficAiState::QueueFollow + 1);
constexpr float kSteerColour[3] = {1.0f, 0.0f, 0.0f};
constexpr float kLookAheadColour[3] = {0.0f, 1.0f, 0.0f};

const TrafficColour& AvoidColour(u32 kind) { return kAvoidColours[kind <= TrafficAiState::QueueFollow ? kind : 0]; }

// Returns false and leaves out unchanged when the vehicle has neither a chassis body nor a physics
// result.
bool TrafficChassisPosition(const GameVehicleSystem& vehicles, GameVehicleId id, TVec4<float>& out) {
    Mat4 pose;
    if (!TrafficVehiclePose(vehicles, id, pose)) return false;
    out = TVec4<float>{pose.rows[3].x, pose.rows[3].y, pose.rows[3].z, 1.0f};
    return true;
}

void TrafficLine(DebugDrawContext& context, const TVec4<float>& from, const TVec4<float>& to, const float (&colour)[3]) {
    const float a[3] = {from.x, from.y, from.z};
    const float b[3] = {to.x, to.y, to.z};
    context.Line(a, b, colour, 0, true);
}

// A lane's name as a link, "#%d" without a lane graph.
void TrafficLaneLabel(const VehicleTriggerMap* map, RoadLaneId lane) {
    const VehicleTriggerMap::Lane* row = map ? map->GetLane(lane) : nullptr;
    if (row) {
        // The lane number keeps links with equal names apart for ImGui.
        ImGui::PushID(int(lane.Value()));
        DrawLaneLink(row->name.c_str(), lane);
        ImGui::PopID();
        return;
    }
    ImGui::Text("#%d", int(lane.Value()));
}

// Names of bits (lowest first) on one line; fallback when none is set.
void TrafficBitNames(u32 bits, const char* const* names, u32 count, const char* fallback) {
    bool first = true;
    for (u32 i = 0; i < count; ++i) {
        if (!(bits & (1u << i))) continue;
        if (!first) ImGui::SameLine();
        ImGui::TextUnformatted(names[i]);
        first = false;
    }
    if (first && fallback) ImGui::TextUnformatted(fallback);
}

// Takes a fraction and shows it as a percentage, so 0.35 reads 35; lo and hi are percentages too.
void TrafficSlider(const char* label, float value, float lo, float hi, const char* format) {
    float copy = value * 100.0f;  // a copy: moving it changes nothing
    ImGui::SliderFloat(label, &copy, lo, hi, format);
}

}  // namespace

// Does two separate jobs: the window picks a driver and shows its details, while the lines in the
// scene are drawn whenever a context is given, even with the window closed. It returns true only
// if details were drawn.
bool TrafficAi::DeveloperDraw(float, VehicleTriggerMap* map, LuaStackSlot, DebugDrawContext* context,
                              const ImGuiWindow& window) {
    const GameVehicleSystem& vehicles = *m_vehicles;
    bool drawn = false;
    if (window.begun) {  // begun only while its open flag is set
        const ViewPick::Value pick = g_viewPick.Get();
        if (pick.valid) {
            TrafficAiState* nearest = nullptr;
            // Starting at the squared limit means a driver 4 m or more from the picked point is
            // not chosen.
            float best = kTrafficPickRadiusSq;
            for (TrafficAiState& state : m_vehicleState) {
                // Cleared before the pose is asked for, so drivers without a pose are deselected
                // too. A pick far from any driver therefore clears the selection.
                state.selected = false;
                TVec4<float> p;
                if (!TrafficChassisPosition(vehicles, state.vehicleId, p)) continue;
                const float dx = p.x - pick.point.x, dy = p.y - pick.point.y, dz = p.z - pick.point.z;
                const float d = dx * dx + dy * dy + dz * dz;
                if (d < best) {
                    best = d;
                    nearest = &state;
                }
            }
            if (nearest) nearest->selected = true;
        }
        for (TrafficAiState& state : m_vehicleState) {
            if (!state.selected) continue;
            DrawTrafficDetails(state, map);
            drawn = true;
            // One driver's details fill the window, so the first selected one ends the search.
            break;
        }
    }
    if (context) {
        for (const TrafficAiState& state : m_vehicleState) {
            if (!state.selected) continue;
            TVec4<float> chassis;
            if (!TrafficChassisPosition(vehicles, state.vehicleId, chassis)) continue;
            TrafficLine(*context, chassis, state.steerTarget, kSteerColour);
            for (const TrafficAiState::Avoid& a : state.avoids)
                TrafficLine(*context, chassis, TVec4<float>{a.position.x, a.position.y, a.position.z, 1.0f},
                            AvoidColour(a.kind).line);
            TVec4<float> from = chassis;
            // Limits the count to the array's size before it is used as an index.
            const u32 n = state.numLookAhead < TrafficAiState::kMaxLookAhead ? state.numLookAhead
                                                                            : TrafficAiState::kMaxLookAhead;
            for (u32 i = 0; i < n; ++i) {
                TrafficLine(*context, from, state.lookAhead[i].position, kLookAheadColour);
                // Each line starts where the last one ended, which draws the plan as one path from
                // the chassis.
                from = state.lookAhead[i].position;
            }
        }
    }
    return drawn;
}

// Only reads the state. Each table, style and ID opened here must be closed on the same path, so
// an early return would upset ImGui's stacks.
void TrafficAi::DrawTrafficDetails(const TrafficAiState& state, const VehicleTriggerMap* map) {
    const GameVehicleSystem& vehicles = *m_vehicles;
    ImGui::Text("Vehicle #%d", int(state.vehicleId.Value()));
    const char* thought = TrafficThoughtName(state.thought);
    ImGui::Text("Thought: %s", *thought ? thought : "?");
    ImGui::Text("Speed %.1fkmh", double(TrafficVehicleSpeed(vehicles, state.vehicleId)));
    ImGui::Text("Speed Limit %.1fkmh", double(state.speedLimit));
    ImGui::Text("Waypoint Speed %.1fkmh", double(state.waypointSpeed));
    ImGui::Text("Adjusted Speed %.1fkmh", double(state.adjustedSpeed));
    ImGui::Text("Waypoint Distance %.1fm", double(state.waypointDistance));
    TVec4<float> chassis;
    TrafficChassisPosition(vehicles, state.vehicleId, chassis);
    ImGui::Text("Current Location [%2.2f,%2.2f,%2.2f]m", double(chassis.x), double(chassis.y), double(chassis.z));
    ImGui::Text("Waypoint Location [%2.2f,%2.2f,%2.2f]m", double(state.steerTarget.x), double(state.steerTarget.y),
                double(state.steerTarget.z));
    if (const VehicleDriverWidgets* widgets = vehicles.GetDriverWidgets(state.vehicleId)) {
        ImGui::Text("Indicator: %s", widgets->indicator == -1 ? "Right" : widgets->indicator == 1 ? "Left" : "Off");
        if (!widgets->tags.list.empty() && ImGui::BeginTable("tags", 2)) {
            for (const Tags::Tag& tag : widgets->tags.list) {
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                ImGui::Text("%.2f s", double(tag.value));
                ImGui::TableNextColumn();
                // Tags hold only a number for their name, so any but the rage tag is shown in
                // hexadecimal.
                if (tag.name == tag_rage)
                    ImGui::TextUnformatted("rage");
                else
                    ImGui::Text("0x%08x", tag.name);
            }
            ImGui::EndTable();
        }
    }
    // Position 0 means not queueing, and the queue fields have no meaning then.
    if (state.queuePosition != 0) {
        const VehicleTriggerMap::Lane* lane = map ? map->GetLane(state.queueingForLane) : nullptr;
        ImGui::Text("Queue position: %d (%s)", int(state.queuePosition), lane ? lane->name.c_str() : "?");
        ImGui::Text("Queue duration: %.0f s", double(state.queueDuration));
    } else {
        ImGui::TextUnformatted("Not in a queue");
    }
    ImGui::Separator();
    TrafficSlider("Suggested Brake", state.suggestedBrake, 0.0f, 100.0f, "%3.0f%%");
    TrafficSlider("Adjusted Brake", state.adjustedBrake, 0.0f, 100.0f, "%3.0f%%");
    ImGui::Separator();
    TrafficSlider("Accel", state.accelOut, 0.0f, 100.0f, "%3.0f%%");
    TrafficSlider("Brake", state.brakeOut, 0.0f, 100.0f, "%3.0f%%");
    TrafficSlider("Clutch", state.clutchOut, 0.0f, 100.0f, "%3.0f%%");
    TrafficSlider("Steer", state.steerOut, -100.0f, 100.0f, "%+3.0f%%");

    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(2.0f, 2.0f));
    ImGui::TextUnformatted("Avoidance:");
    ImGui::Separator();
    if (ImGui::BeginTable("avoids", 3)) {
        for (const TrafficAiState::Avoid& a : state.avoids) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(TrafficAiState::AvoidKindName(a.kind));
            ImGui::TableNextColumn();
            const float* c = AvoidColour(a.kind).text;
            ImGui::TextColored(ImVec4(c[0], c[1], c[2], c[3]), "%+3.0f, %+3.0f, %+3.0f", double(a.position.x),
                               double(a.position.y), double(a.position.z));
            ImGui::TableNextColumn();
            ImGui::Text("%3.0fm", double(a.distance));
        }
        ImGui::EndTable();
    }
    ImGui::Separator();
    ImGui::TextUnformatted("Waypoints:");
    ImGui::Separator();
    const u32 n = state.numLookAhead < TrafficAiState::kMaxLookAhead ? state.numLookAhead : TrafficAiState::kMaxLookAhead;
    if (ImGui::BeginTable("waypoints", 4)) {
        for (u32 i = 0; i < n; ++i) {
            const TrafficAiState::Waypoint& w = state.lookAhead[i];
            // The row number serves as the ID because one lane can appear in several rows.
            ImGui::PushID(int(i));
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::Text("%3.0fm", double(w.distance));
            ImGui::TableNextColumn();
            TrafficLaneLabel(map, w.lane);
            // The arrow appears only where the point leads into another lane; a plan that begins
            // inside an intersection has the same lane in both fields.
            if (w.nextLane.IsValid() && w.nextLane != w.lane) {
                ImGui::SameLine();
                ImGui::TextUnformatted("->");
                ImGui::SameLine();
                TrafficLaneLabel(map, w.nextLane);
            }
            ImGui::TableNextColumn();
            ImGui::Text("%3.0fkmh", double(w.speed));
            ImGui::TableNextColumn();
            ImGui::Text("%+3.0f, %+3.0f, %+3.0f", double(w.position.x), double(w.position.y), double(w.position.z));
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::Separator();
    ImGui::TextUnformatted("Touching:");
    // In the order of the part bits, lowest first, as TrafficBitNames expects.
    static const char* const kPartNames[] = {"Body", "W0", "W1", "W2", "W3"};
    // Vehicle ids start at 1 and touch records are kept by slot, hence the subtraction.
    const u32 slot = u32(state.vehicleId.Value()) - 1;
    const auto* touching = map ? map->GetTouching(slot) : nullptr;
    const char* tagNames[VehicleTriggerMap::kTagCount];
    for (u32 bit = 0; bit < VehicleTriggerMap::kTagCount; ++bit) tagNames[bit] = VehicleTriggerMap::TagName(1u << bit);
    // touching can only be set when there is a map, so the rows use the map without another check.
    if (touching && ImGui::BeginTable("touching", 3)) {
        for (const auto& t : *touching) {
            const VehicleTriggerMap::Lane* lane = map->GetLane(t.key);
            ImGui::PushID(int(t.key.Value()));
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            TrafficLaneLabel(map, t.key);
            ImGui::TableNextColumn();
            // A lane without tags, or one the map does not know, shows the name the map gives for
            // 0.
            TrafficBitNames(lane ? lane->tags : 0, tagNames, VehicleTriggerMap::kTagCount,
                            VehicleTriggerMap::TagName(0));
            ImGui::TableNextColumn();
            TrafficBitNames(t.value.parts, kPartNames, 5, nullptr);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

}  // namespace tavik
