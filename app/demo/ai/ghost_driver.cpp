// The ghost driver: matches an AI vehicle to the nearest suitable recorded
// keyframe and input record of the pack, searching windows of 200 sorted
// records around its cursors.
#include <algorithm>
#include <cmath>

#include "ai/ai_controller.h"
#include "ai/replay_read.h"
#include "gameplay/user_input.h"
#include "tavik/core/math/quat.h"
#include "tavik/core/math/random.h"
#include "tavik/core/profile.h"
#include "track/track_spatial.h"

namespace tavik {

namespace {

constexpr s32 kGhostWindow = 100;
// The step equals the full window width, so after a miss the next window starts where the last one
// ended.
constexpr s32 kGhostStep = 200;
constexpr float kGhostMatchDistance = 50.0f;
constexpr float kGhostInputDistance = 30.0f;
// A squared distance: targets more than 100 units away are not applied.
constexpr float kGhostTargetDistance2 = 10000.0f;
constexpr float kGhostStuckTime = 3.0f;
// Above 3.0 the reset is pressed, and above 3.1 the stuck time is cleared as well. If the searches
// keep failing, the press therefore repeats for a short while and then stops until the time has
// built up again.
constexpr float kGhostStuckClear = 3.1f;

// The records searched around a cursor. The sorted lists run once round the
// lap, so past the last record the window goes on from the first: a driver
// crossing the line finds the next lap's records.
struct GhostWindow {
    GhostWindow(s32 cursor, u32 size) : n(size) {
        // A list no longer than one window is searched whole from index 0. This also keeps an
        // empty list away from the modulo below.
        if (n <= u32(2 * kGhostWindow)) {
            count = n;
        } else {
            // The second addition of n makes a negative remainder positive. The starting cursor -1
            // with 1000 records gives 899, so the window is 899 to 999 and then 0 to 98.
            first = u32(((s64(cursor) - kGhostWindow) % s64(n) + s64(n)) % s64(n));
            count = u32(2 * kGhostWindow);
        }
    }
    // The window as at most two runs of consecutive indices, in window
    // order: [first, first + head) and then [0, count - head).
    u32 Head() const { return std::min(count, n - first); }

    u32 n;
    u32 first = 0;
    u32 count = 0;
};

// With 1000 records the cursor goes -1, 199, 399, 599, 799, 999 and back to 0, so repeated misses
// sweep the whole list. An empty list gives 0, which is why users of a cursor check it against the
// size.
s32 GhostNextCursor(s32 cursor, u32 n) {
    const s64 next = s64(cursor) + kGhostStep;
    return next >= s64(n) ? 0 : s32(next);
}

}  // namespace

AiController2::AiController2(VehicleReplayPack* pack, ArrayView<const char* const> names, s32 skillClass, bool& err,
                             std::mt19937* random)
    : m_replay(pack ? pack->m_replay : nullptr), m_mode(skillClass), m_random(random) {
    err = names.Size() == 0;
    // The draw depends on the skill class and the generator, so both must be set before it.
    m_eventTime = DrawFirstEventTime();
}

float AiController2::DrawFirstEventTime() const {
    const float u = float(RandomUnit(Random()));
    // For u = 0.5 the three classes give 90, 30 and 7.5.
    return m_mode > 0 ? 80.0f + 20.0f * u : m_mode == 0 ? 60.0f * u : 15.0f * u;
}

float AiController2::DrawEventTime() const {
    // A generator value of 0x80000000 scales to 0.5 and gives 52.5. The lowest class returns a
    // constant and takes nothing from the generator, so the classes in a race affect the numbers
    // later drivers draw.
    if (m_mode > 0) return 45.0f + 15.0f * float(double(Random()()) * 0x1p-32);
    if (m_mode == 0) return RandomFloat(Random(), 15.0f, 60.0f);
    return 15.0f;
}

// The replay, the skill class and the generator are kept. One number is drawn per call, so drivers
// sharing a generator must be restarted in a fixed order to get the same times again.
void AiController2::Restart() {
    m_inputCursor = m_keyframeCursor = m_pathIndex = -1;
    m_boostTime = m_fusionTime = -1.0f;
    m_stuckTime = m_progressTime = m_progressDistance = 0.0f;
    m_target = {0.0f, 0.0f, 0.0f, 0.0f};
    m_eventTime = DrawFirstEventTime();
}

void AiController2::ResetTimers() {
    m_progressTime = 1.0f;
    // Zero tells ApplySearch that there is no reference distance yet, so it opens a new window
    // without judging the speed.
    m_progressDistance = 0.0f;
    // An event time still running is kept; only an expired one is drawn again.
    if (m_eventTime < 0.0f) m_eventTime = DrawEventTime();
}

void AiController2::MoveKeyframeCursor(u32 n) { m_keyframeCursor = GhostNextCursor(m_keyframeCursor, n); }

bool AiController2::ApplyToSim(VehiclePhysicsResult& result, VehicleSampleGameplay& block, s32 checkpoints, float dt,
                               bool allowEndingPaths, bool forceFusion) {
    GhostSearch search;
    if (ReplayState* state = SearchState()) {
        // The lock is released at the end of this block, before ApplySearch, which takes the same
        // lock itself.
        FutexLock hold(state->lock);
        Search(result, dt, allowEndingPaths, search);
    } else {
        Search(result, dt, allowEndingPaths, search);
    }
    return ApplySearch(search, result, block, checkpoints, dt, forceFusion);
}

ReplayState* AiController2::SearchState() const {
    return VehicleReplay::IsReady(m_replay) ? m_replay->state : nullptr;
}

void AiController2::Search(const VehiclePhysicsResult& result, float dt, bool allowEndingPaths, GhostSearch& out) {
    // Cleared first, so that every early return below reports a failed search.
    out.found = false;
    if (!VehicleReplay::IsReady(m_replay)) return;
    // These two run down even off the track, while the event time further down runs only when a
    // sample is searched.
    m_boostTime -= dt;
    m_fusionTime -= dt;
    const TrackSpatial* track = m_replay->track;
    if (!track) return;
    if (!track->PositionToLocation(result.transform[3], out.location)) {
        m_stuckTime += dt;
        return;
    }
    if (!m_replay->state->active) return;
    tqPROFILE_ZONE("ReadSample");
    // Once the event time has run out, records near the end of their recording lose their penalty
    // in FindSample, if the caller allows it. The test comes before the subtraction, so the change
    // takes effect one step after the time crosses zero.
    const bool relax = m_eventTime <= 0.0f && allowEndingPaths;
    m_eventTime -= dt;
    out.sample = FindSample(out.location, result, relax);
    out.found = true;
}

bool AiController2::ApplySearch(const GhostSearch& search, VehiclePhysicsResult& result, VehicleSampleGameplay& block,
                                s32 checkpoints, float dt, bool forceFusion) {
    // A found search implies a ready replay with state and track, so the pointers below are used
    // without a check.
    if (!search.found) return false;
    const TrackSpatial* track = m_replay->track;
    const float location = search.location;
    const VehicleSample& S = search.sample;
    ReplayState& s = *m_replay->state;
    FutexLock hold(s.lock);
    // A sample with a negative time is not applied: result and block stay as the physics left
    // them.
    if (S.time < 0.0f) {
        m_target = {INFINITY, INFINITY, INFINITY, 0.0f};
        m_stuckTime += dt;
        return false;
    }
    tqPROFILE_ZONE("ApplyToSim");
    m_target = TVec4FromVec3(S.position, 1.0f);
    m_progressTime -= dt;
    if (m_progressTime >= 0.0f) {
        m_stuckTime = 0.0f;
    } else {
        // Each checkpoint counts as one whole track length, so the distance keeps growing across
        // the line. With an end distance of 2000, a distance of 300 and 2 checkpoints it is 4300.
        const float d = track->LocationToDistance(location) + track->EndDistance() * float(checkpoints);
        const float moved = d - m_progressDistance;
        // The window opened at 1.0, so 1 - m_progressTime is its age. 20 units in 1.2 seconds give
        // 60 and pass. A jump of 1000 or more is no measure of speed and just starts a new window.
        // A failed test leaves the window open, so later steps average over a longer time.
        if (m_progressDistance == 0.0f || std::fabs(moved) >= 1000.0f || moved / (1.0f - m_progressTime) * 3.6f >= 50.0f) {
            m_progressDistance = d;
            m_progressTime = 1.0f;
            m_stuckTime = 0.0f;
        } else {
            m_stuckTime += dt;
        }
    }
    // FindSample limits the distance of the nearest record, not of the winner, so the winner is
    // tested here.
    if (LengthSquared(Vec3Sub(Vec3FromVec4(result.transform[3]), S.position)) > kGhostTargetDistance2) {
        MoveKeyframeCursor(u32(s.m_sortedSamples.size()));
        return false;
    }
    const Mat4 rotation = Mat4::FromQuat(S.rotation);
    for (u32 i = 0; i < 3; ++i) result.transform[i] = Normalize(rotation[i]);
    result.transform[3] = TVec4FromVec3(S.position, 1.0f);
    result.velocity = S.velocity;
    result.avelocity = S.angularVelocity;
    block = S.gameplay;
    if (block.isBoosting) m_boostTime = 1.0f;
    if (forceFusion || (block.plasma > 50.0f && block.isBoosting)) m_fusionTime = 5.0f;
    return true;
}

// Scores the records of the window by gaps in location, distance, path and time left, then refines
// by velocity, heading and recorded speed. The caller holds the state's lock.
VehicleSample AiController2::FindSample(float location, const VehiclePhysicsResult& result, bool relax) {
    const rde::vector<VehicleSampleKeyframe2>& sorted = m_replay->state->m_sortedSamples;
    const u32 n = u32(sorted.size());
    // Lists filled by hand (no pack load) have no forwards made with them.
    const rde::vector<TVec3<float>>& forwards = m_replay->state->m_sortedForwards;
    const bool haveForwards = forwards.size() == sorted.size();
    const GhostWindow window(m_keyframeCursor, n);
    const float e = RemainingTimeGoal(), l = PathChangePenalty();
    const TVec3<float> P = Vec3FromVec4(result.transform[3]);
    const TVec3<float> fwd = Vec3FromVec4(result.transform[2]);
    // The nearest record's distance is the root of the least squared one
    // (the root is monotonic), so only the records whose cheap score can
    // still win take a root: the score without its distance term is a
    // lower bound of the score with it (every term is non-negative and each
    // rounding monotonic), and a bound no lower than the best so far skips
    // a record the full score would skip too.
    float minDist2 = INFINITY, bestCheap = INFINITY, bestFull = INFINITY;
    s32 winner = -1;
    const float pathPenalty = l;
    auto visit = [&](u32 i) {
        const VehicleSampleKeyframe2& k = sorted[size_t(i)];
        const float dist2 = LengthSquared(Vec3Sub(k.position, P));
        minDist2 = std::min(minDist2, dist2);
        const float locationGap = std::fabs(k.location - location);
        // The index is made signed before the subtraction, as m_pathIndex starts at -1. For class
        // 0 a change from path 3 to path 5 costs 0.2.
        const float pathGap = float(std::abs(s32(k.pathIndex) - m_pathIndex)) * pathPenalty;
        // With a goal of 55, a record with 40 left costs (55 - 40) * 5 = 75, and one with 55 or
        // more costs nothing.
        const float timeGap = relax ? 0.0f : (e - std::min(k.timeLeft, e)) * 5.0f;
        float bound = locationGap * 10.0f + pathGap;
        if (!relax) bound += timeGap;
        if (bound >= bestCheap) return;
        const float dist = std::sqrt(dist2);
        float u = (locationGap + dist) * 10.0f + pathGap;
        if (!relax) u += timeGap;
        // Only a record that improves the cheap score gets a full score. The winner is thus the
        // best full score among successive cheap minima, and the visiting order can change the
        // result.
        if (!(u < bestCheap)) return;
        bestCheap = u;
        const float velocityGap = Length(Vec3Sub(DecodeReplayVelocity(k.velocity), result.velocity));
        // A larger pace lowers the score. An average speed of 40 with plenty of time left gives 52
        // and a factor near 1.002; in airmode it gives 1.51 and about 1.066.
        const float pace = (k.avgSpeed + 1.0f + 10.0f * std::clamp(k.timeLeft - 10.0f, 0.0f, 1.0f)) *
                               (k.gameplay.isAirmode ? 0.01f : 1.0f) + 1.0f;
        const TVec3<float> forward = haveForwards ? forwards[size_t(i)] : KeyframeForward(k);
        // For unit vectors the heading factor runs from 1 when aligned to 3 when opposed.
        const float full = u * (2.0f - Dot(forward, fwd)) * 0.010000001f * (1.0f + velocityGap) * (1.0f + 0.1f / pace);
        if (full < bestFull) {
            bestFull = full;
            winner = s32(i);
        }
    };
    const u32 head = window.Head();
    for (u32 i = window.first; i < window.first + head; ++i) visit(i);
    for (u32 i = 0; i < window.count - head; ++i) visit(i);
    const float minDist = std::sqrt(minDist2);
    // An empty list ends here too, as the winner is still -1. The path index is kept for the next
    // search.
    if (winner < 0 || minDist > kGhostMatchDistance) {
        MoveKeyframeCursor(n);
        return CurrentStateSample(result);
    }
    // The next window centres on this record, so the search moves along with the vehicle.
    m_keyframeCursor = winner;
    m_pathIndex = sorted[size_t(winner)].pathIndex;
    tqPROFILE_ZONE("Lerp");
    return UnpackKeyframe(sorted[size_t(winner)]);
}

// The caller holds the state's lock. On false, inputs and speed are untouched and the cursor has
// moved on one window.
bool AiController2::FindInputs(float location, const TVec3<float>& position, VehicleUserInput& inputs, float& speed) {
    tqPROFILE_ZONE("ReadInputs");
    const rde::vector<VehicleInputs2>& sorted = m_replay->state->m_sortedInputs;
    const u32 n = u32(sorted.size());
    const s32 m = m_inputCursor;
    const GhostWindow window(m, n);
    // As FindSample: roots only where the score can still win.
    float best = INFINITY, minDist2 = INFINITY;
    s32 winner = -1;
    auto visit = [&](u32 i) {
        const VehicleInputs2& r = sorted[size_t(i)];
        const float dist2 = LengthSquared(Vec3Sub(r.position, position));
        minDist2 = std::min(minDist2, dist2);
        const float locationGap = std::fabs(r.location - location);
        if (locationGap * 10.0f >= best) return;
        const float score = (locationGap + std::sqrt(dist2)) * 10.0f;
        if (score < best) {
            best = score;
            winner = s32(i);
        }
    };
    const u32 head = window.Head();
    for (u32 i = window.first; i < window.first + head; ++i) visit(i);
    for (u32 i = 0; i < window.count - head; ++i) visit(i);
    const float minDist = std::sqrt(minDist2);
    if (winner < 0 || minDist > kGhostInputDistance) {
        m_inputCursor = GhostNextCursor(m, n);
        return false;
    }
    m_inputCursor = winner;
    sorted[size_t(winner)].ToUserInput(inputs);
    speed = sorted[size_t(winner)].speed;
    return true;
}

bool AiController2::ReadInputs(const TVec3<float>& position, VehicleUserInput& inputs, float speed) {
    if (!VehicleReplay::IsReady(m_replay)) return false;
    const TrackSpatial* track = m_replay->track;
    if (!tqVerifyMsg(track, "track")) return false;
    if (m_stuckTime > kGhostStuckTime) {
        if (m_stuckTime > kGhostStuckClear) m_stuckTime = 0.0f;
        // Only the reset is set here; the other inputs stay as the caller passed them.
        inputs.reset.presses = 1;
        ResetTimers();
        return true;
    }
    inputs.reset.presses = 0;
    float location = 0.0f;
    if (!track->PositionToLocation(TVec4FromVec3(position, 1.0f), location)) return false;
    ReplayState& s = *m_replay->state;
    FutexLock hold(s.lock);
    float recorded = 0.0f;
    if (s.active && FindInputs(location, position, inputs, recorded)) {
        // A recorded brake is ignored when the recording was much faster here. At a speed of 20, a
        // recorded 29 exceeds 28 and drops it; below 8 the doubled speed is the lower limit.
        if ((recorded > speed + 8.0f || recorded > 2.0f * speed) && inputs.brake.value != 0.0f) {
            inputs.brake.value = 0.0f;
            inputs.accel.value = std::max(inputs.accel.value, 0.5f);
        }
    } else {
        // With no input record near, the inputs are read at the lap time of the keyframe the
        // sample search last settled on. The cursor can be -1 or beyond the list, hence both
        // bounds.
        const bool cursorValid = m_keyframeCursor >= 0 && size_t(m_keyframeCursor) < s.m_sortedSamples.size();
        if (!cursorValid || !s.active) return false;
        const VehicleSampleKeyframe2& k = s.m_sortedSamples[size_t(m_keyframeCursor)];
        if (!ReadReplayInputs(s, k.lapTime, KeyframeLap(s, k), inputs)) return false;
    }
    // Braking ends a held boost or fusion at once, so neither resumes when the brake is released.
    if (inputs.brake.value != 0.0f) {
        m_boostTime = 0.0f;
        m_fusionTime = 0.0f;
    } else if (m_boostTime > 0.0f) {
        inputs.boost.presses = 1;
    }
    if (m_fusionTime > 0.0f) inputs.fusion.presses = 1;
    return true;
}

}  // namespace tavik
