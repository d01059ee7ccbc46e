/*
 * Follows each vehicle through the track's ordered gates and derives laps, sector times, race
 * positions and respawn places from that. A row's list of crossed checkpoints is the central
 * record: PreTick appends to it when the right gate is passed, and the time queries search it by
 * normalised position. PostUpdate enters the first result once the race has started, and until
 * then crossings do not count. PreTick also raises lapChange, which PostUpdate reads to pick the
 * best lap and submit times, and which stays set until ClearLapChanges. SetCheckpointZones has to
 * come first, since it supplies the divisors for all position arithmetic.
 */
#include "gameplay/checkpoint_system.h"

#include <algorithm>
#include <cmath>

#include "online/leaderboards.h"
#include "online/expo_competition.h"
#include "tavik/core/log.h"
#include "tavik/core/log_switch.h"
#include "track/track_spatial.h"
#include "vehicle/game_vehicle.h"

namespace tavik {

constinit LogSwitch g_checkpointZoneLog("CheckpointZone");
constinit LogSwitch g_checkpointLog("CheckpointSystem");

namespace {

// Floor division: snapshot values may be far out of range, so no loops.
s64 CheckpointFloorDiv(s64 a, s64 b) {
    const s64 q = a / b;
    // Division truncates toward zero, so an inexact result with operands of opposite sign is one
    // too high. For -1 / 3 the quotient is 0 and the remainder -1, which gives -1 here.
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
s32 CheckpointClampS32(s64 v) { return s32(std::clamp<s64>(v, INT32_MIN, INT32_MAX)); }
}  // namespace

// ---- Zones ----

CheckpointZone::CheckpointZone(const char* name, const Mat4& spawnTransform, const Mat4& checkpointTransform,
                               s32 sector, s32 subsector) {
    tqLogInfoIf(g_checkpointZoneLog, "CheckpointZone::Create(%s,%d,%d)", name ? name : "", sector, subsector);
    t_pos = {-1, sector, subsector};
    // A zone has a spawn of its own when the two matrices differ in at least one element. Passing
    // the same matrix twice therefore marks a gate at which GetLastRespawnZone will not stop.
    for (u32 r = 0; r < 4 && !hasSpawn; ++r)
        for (u32 i = 0; i < 4; ++i)
            if (spawnTransform[r][i] != checkpointTransform[r][i]) hasSpawn = true;
    spawn = spawnTransform;
    checkpoint = checkpointTransform;
    const TVec4<float>& fwd = checkpoint[2];
    const TVec4<float>& pos = checkpoint[3];
    // The plane is the gate's forward axis with its distance from the origin. Taking d times that
    // axis away from the position projects it onto the parallel plane through the origin, which
    // needs a forward axis of unit length. The centre is then kept as coordinates along the gate's
    // first two axes.
    const float d = Dot(fwd, pos);
    plane = {fwd.x, fwd.y, fwd.z, -d};
    const TVec4<float> p = Vec4Sub(pos, Vec4Scale(fwd, d));
    uv_width_height = {Dot(p, checkpoint[0]), Dot(p, checkpoint[1]), kGateSize, kGateSize};
    initialized = true;
    circle = false;
}

// A crossing is a change of side between two positions, in either direction, that passes within
// the gate's extents. A point exactly on the plane counts as in front, so stopping there and then
// driving on forward registers once.
bool CheckpointZone::IsCrossed(const TVec4<float>& position, const TVec4<float>& prev) const {
    const TVec4<float>& gatePos = checkpoint[3];
    const TVec4<float>& fwd = checkpoint[2];
    const bool sideNow = Dot(Vec4Sub(position, gatePos), fwd) >= 0.0f;
    const bool sideBefore = Dot(Vec4Sub(prev, gatePos), fwd) >= 0.0f;
    if (sideNow == sideBefore) return false;
    const TVec4<float> n{plane.x, plane.y, plane.z, 0.0f};
    const TVec4<float> a = Vec4Sub(position, Vec4Scale(n, Dot(position, n)));
    const TVec4<float> b = Vec4Sub(prev, Vec4Scale(n, Dot(prev, n)));
    // The midpoint of both projected positions stands in for the point of crossing, measured from
    // the gate's centre. The sizes act as half extents: an offset of exactly kGateSize still
    // counts.
    const float u = (Dot(checkpoint[0], a) + Dot(checkpoint[0], b)) * 0.5f - uv_width_height.x;
    if (u < -uv_width_height.z || u > uv_width_height.z) return false;
    const float v = (Dot(checkpoint[1], a) + Dot(checkpoint[1], b)) * 0.5f - uv_width_height.y;
    return v >= -uv_width_height.w && v <= uv_width_height.w;
}

// ---- Set-up ----

CheckpointSystem::CheckpointSystem(Scope& scope, u32 capacity, GameRules rules, s32 numLaps)
    : Table(scope, capacity), m_gameRules(rules), m_numLaps(numLaps) {}

CheckpointComponentId CheckpointSystem::Create(GameplayData& /*data*/, GameVehicleId vehicle,
                                               EnergyComponentId energy, s32 controllerId, bool local,
                                               bool noGlider) {
    const CheckpointComponentId id = Allocate();
    if (CheckpointComponent* row = Find(id)) {
        row->vehicle = vehicle;
        row->energyComponent = energy;
        row->controllerId = controllerId;
        row->upload = local;
        // A negative value means that no spawn point has been assigned and makes Respawn draw the
        // next one. With noGlider the row starts out assigned to point 0.
        row->spawningat = noGlider ? 0 : -1;
    }
    return id;
}

// Copies the zones, counts sectors and subsectors, and places the zones along the track. Positions
// are normalised with these counts, so results recorded under an earlier layout would be read
// differently afterwards.
void CheckpointSystem::SetCheckpointZones(ArrayView<const CheckpointZone> zones, const TrackSpatial* track) {
    m_checkpointZones.Allocate(std::max(zones.Size(), 1u), MemoryTag());
    for (u32 i = 0; i < zones.Size(); ++i) m_checkpointZones[i] = zones[i];
    s32 sectors = 0, subsectors = 0;
    for (const CheckpointZone& z : m_checkpointZones) {
        // Each sector has one zone with subsector 0, so counting those counts the sectors. The
        // zones of sector 0 give the subsectors, and that number is applied to all sectors. Twelve
        // zones in 4 sectors of 3 give 4 and 3.
        sectors += z.t_pos.subsector == 0;
        subsectors += z.t_pos.sector == 0;
    }
    // Divisors of every position: never 0.
    if (!tqVerifyMsg(sectors && subsectors, "maxSector && maxSubsector")) {
        sectors = std::max(sectors, 1);
        subsectors = std::max(subsectors, 1);
    }
    m_maxSector = sectors;
    m_maxSubsector = subsectors;
    // Without a track the zones keep the trackLocation they were passed with.
    if (!track) return;
    for (u32 i = 0; i < m_checkpointZones.Length(); ++i) {
        CheckpointZone& z = m_checkpointZones[i];
        float loc = 0.0f;
        if (!track->PositionToLocation(z.checkpoint[3], loc)) {
            tqLogError("Checkpoint", "Failed to find location for sector %d", s32(i));
            loc = 0.0f;
        }
        z.trackLocation = loc;
    }
}

// ---- Positions and time queries ----

trackposition CheckpointSystem::Normalise(trackposition p) const { return NormaliseAt(p.lap, p.sector, p.subsector); }

// Carries excess subsectors into sectors and excess sectors into laps, in that order, because the
// first carry can cause the second. With 4 sectors of 3 subsectors, {0, 3, 3} becomes sector 4,
// subsector 0 and then {1, 0, 0}. Negative input borrows the same way: {0, -1, 0} becomes {-1, 3,
// 0}.
trackposition CheckpointSystem::NormaliseAt(s64 lap, s64 sector, s64 subsector) const {
    const s64 sub = CheckpointFloorDiv(subsector, m_maxSubsector);
    sector += sub;
    const s64 laps = CheckpointFloorDiv(sector, m_maxSector);
    return {CheckpointClampS32(lap + laps), s32(sector - laps * m_maxSector), s32(subsector - sub * m_maxSubsector)};
}

// An index out of range still yields a usable reference: the first zone, or the finish zone when
// there are no zones.
const CheckpointZone& CheckpointSystem::GetCheckpointZone(s32 index) const {
    if (!tqVerifyMsg(index >= 0 && index < s32(m_checkpointZones.Length()), "cpz < (int)m_checkpointZones.Size()"))
        return m_checkpointZones.Length() ? m_checkpointZones[0] : m_finishZone;
    return m_checkpointZones[u32(index)];
}

bool CheckpointSystem::IsFinished(CheckpointComponentId id) const {
    const CheckpointComponent* c = Find(id);
    // finishRacePos counts from 1, and 0 means still racing.
    return c && c->finishRacePos != 0;
}

u32 CheckpointSystem::GetRacePosition(CheckpointComponentId id) const {
    const CheckpointComponent* c = Find(id);
    if (!c) return 0;
    return c->finishRacePos ? c->finishRacePos : c->currentRacePos;
}

s32 CheckpointSystem::GetCurrentLap(const CheckpointResults& results) const {
    // Stored laps count from 0 and returned laps from 1, which leaves 0 to say that the row has no
    // results yet. The sum is taken in 64 bits so that the largest lap cannot overflow.
    return results.empty() ? 0 : CheckpointClampS32(s64(results.back().pos.lap) + 1);
}

s32 CheckpointSystem::GetCurrentLap(CheckpointComponentId id) const {
    const CheckpointComponent* c = Find(id);
    return c ? GetCurrentLap(c->checkpoints_crossed) : 0;
}

// Read from the newest zone and not from the stored position. The answer counts from 1; 0 means no
// results or a zone id outside the list.
s32 CheckpointSystem::GetCurrentSector(const CheckpointResults& results) const {
    if (results.empty()) return 0;
    const s32 z = results.back().zoneid;
    if (z < 0 || z >= s32(m_checkpointZones.Length())) return 0;
    return m_checkpointZones[u32(z)].t_pos.sector + 1;
}

s32 CheckpointSystem::GetCurrentSubsector(const CheckpointResults& results) const {
    if (results.empty()) return 0;
    const s32 z = results.back().zoneid;
    if (z < 0 || z >= s32(m_checkpointZones.Length())) return 0;
    return m_checkpointZones[u32(z)].t_pos.subsector + 1;
}

double CheckpointSystem::GetRaceTime(CheckpointComponentId id) const {
    tqAssertMsg(id.IsValid(), "i");
    const CheckpointComponent* c = Find(id);
    return c ? c->raceTimeElapsed : 0.0;
}

// Searches from the newest result back, so the latest match wins. A position that was not reached
// yields the first result's time, not an error, so callers that subtract two times should ask for
// stretches already completed.
double CheckpointSystem::GetTimeAtPosition(const CheckpointResults& results, trackposition pos) const {
    if (results.empty()) return 0.0;
    for (u32 i = results.size(); i-- > 0;)
        if (results[i].pos == pos) return results[i].time;
    return results.front().time;
}

double CheckpointSystem::GetLapStartTime(const CheckpointResults& results, s32 lap) const {
    // Laps count from 1 here: lap 1 starts at {0, 0, 0}, and asking for the lap after the last one
    // gives the time of the final crossing.
    return GetTimeAtPosition(results, NormaliseAt(s64(lap) - 1, 0, 0));
}

// A lap ends where the next one starts. With results at 10.0 for {0, 0, 0} and 70.5 for {1, 0, 0},
// lap 1 took 60.5. An end time of 0 is taken as no time and gives 0.
float CheckpointSystem::GetLapTime(const CheckpointResults& results, s32 lap) const {
    if (results.empty()) return 0.0f;
    const double e = GetLapStartTime(results, CheckpointClampS32(s64(lap) + 1));
    return e == 0.0 ? 0.0f : float(e - GetLapStartTime(results, lap));
}

double CheckpointSystem::GetSectorStartTime(const CheckpointResults& results, s32 lap, s32 sector) const {
    return GetTimeAtPosition(results, NormaliseAt(s64(lap) - 1, s64(sector) - 1, 0));
}

float CheckpointSystem::GetSectorTime(const CheckpointResults& results, s32 lap, s32 sector) const {
    const double s = GetTimeAtPosition(results, NormaliseAt(s64(lap) - 1, s64(sector) - 1, 0));
    // Passing the sector without subtracting 1 addresses the start of the following sector. For
    // sector 4 of 4 in lap 1 that is {0, 4, 0}, normalised to {1, 0, 0}, the start of the next
    // lap.
    const double e = GetTimeAtPosition(results, NormaliseAt(s64(lap) - 1, sector, 0));
    return e == 0.0 ? 0.0f : float(e - s);
}

float CheckpointSystem::GetSectorTime(CheckpointComponentId id, s32 lap, s32 sector) const {
    const CheckpointComponent* c = Find(id);
    return c ? GetSectorTime(c->checkpoints_crossed, lap, sector) : 0.0f;
}

double CheckpointSystem::GetSubsectorStartTime(const CheckpointResults& results, s32 lap, s32 sector,
                                               s32 subsector) const {
    if (results.empty()) return 0.0;
    // Lap and sector count from 0 here while the subsector counts from 1, unlike in
    // GetSectorStartTime. A position that is not found yields the newest result's time, not the
    // first one's.
    const trackposition pos = NormaliseAt(lap, sector, s64(subsector) - 1);
    for (u32 i = results.size(); i-- > 0;)
        if (results[i].pos == pos) return results[i].time;
    return results.back().time;
}

// Measures the subsector before the given one, as the difference of two neighbouring starts. Lap
// and sector arrive counted from 1 and are lowered for GetSubsectorStartTime. With 4 sectors of 3,
// lap 2, sector 1, subsector 1 spans from {0, 3, 2} to {1, 0, 0}.
float CheckpointSystem::GetPreviousSubsectorTime(const CheckpointResults& results, s32 lap, s32 sector,
                                                 s32 subsector) const {
    const s32 l = CheckpointClampS32(s64(lap) - 1), sc = CheckpointClampS32(s64(sector) - 1);
    const double e = GetSubsectorStartTime(results, l, sc, subsector);
    const double s = GetSubsectorStartTime(results, l, sc, CheckpointClampS32(s64(subsector) - 1));
    return e == 0.0 ? 0.0f : float(e - s);
}

float CheckpointSystem::GetPreviousSubsectorTime(CheckpointComponentId id, s32 lap, s32 sector,
                                                 s32 subsector) const {
    const CheckpointComponent* c = Find(id);
    return c ? GetPreviousSubsectorTime(c->checkpoints_crossed, lap, sector, subsector) : 0.0f;
}

// The shortest time for a sector over the laps in which it was completed, or -1 when there is
// none.
float CheckpointSystem::GetBestSectorTime(const CheckpointResults& results, s32 sector) const {
    if (results.empty()) return -1.0f;
    s64 laps = s64(results.back().pos.lap) + 1;
    // The current lap takes part only when the sector already lies behind. In lap 3 and sector 2,
    // sector 1 is compared over three laps, but sector 2 over two.
    if (!(GetCurrentSector(results) > sector)) --laps;
    // A replicated lap number cannot make this walk long.
    laps = std::min<s64>(laps, s64(std::max(m_numLaps, 0)) + 1);
    float best = -1.0f;
    for (s64 lap = 1; lap <= laps; ++lap) {
        const float t = GetSectorTime(results, s32(lap), sector);
        // The first lap has to seed the value, since no real time would be less than the initial
        // -1.
        if (lap == 1 || t < best) best = t;
    }
    return best;
}

// Skips the row's own vehicle and rows without a time. The -1 has to be tested before comparing,
// or it would win as the shortest time.
float CheckpointSystem::GetBestSectorTimeOfOthers(const CheckpointComponent& component, s32 sector) const {
    float best = -1.0f;
    for (const CheckpointComponent& c : *this) {
        if (c.vehicle == component.vehicle) continue;
        const float t = GetBestSectorTime(c.checkpoints_crossed, sector);
        if (t == -1.0f) continue;
        if (best == -1.0f || t < best) best = t;
    }
    return best;
}

// The newest crossed zone that has its own spawn, which can lie several gates back; -1 when none
// was crossed.
s32 CheckpointSystem::GetLastRespawnZone(const CheckpointResults& results) const {
    for (u32 i = results.size(); i-- > 0;) {
        const s32 z = results[i].zoneid;
        if (z >= 0 && z < s32(m_checkpointZones.Length()) && m_checkpointZones[u32(z)].hasSpawn) return z;
    }
    return -1;
}

void CheckpointSystem::AddCheckpointResult(CheckpointResults& results, s32 zone, double time) const {
    // The position moves on by one subsector for each result, whatever zone is passed in; the zone
    // is merely recorded beside it. Starting from subsector -1 makes the first result {0, 0, 0}.
    // Callers must therefore add results in track order.
    const trackposition pos = results.empty() ? trackposition{0, 0, -1} : results.back().pos;
    if (results.capacity() == 0) results.reserve(16);
    results.push_back({NormaliseAt(pos.lap, pos.sector, s64(pos.subsector) + 1), time, zone});
}

// Hands out the next finishing place. The crossing must already be in the results, because the
// race time is looked up as the start of the lap after the last. A time already set, as by
// SetRaceTimeForAll, is kept.
void CheckpointSystem::SetRaceFinished(CheckpointComponent* c) {
    if (!tqVerifyMsg(c, "c")) return;
    c->finishRacePos = m_nextFinishPos++;
    if (c->raceTimeElapsed == 0.0) c->raceTimeElapsed = GetLapStartTime(c->checkpoints_crossed, m_numLaps + 1);
    c->lastKnownLap = m_numLaps + 1;
}

void CheckpointSystem::SetRaceTimeForAll(double time) {
    for (CheckpointComponent& c : *this) c.raceTimeElapsed = time;
}

// Rows marked outOfRace are not waited for, and an empty table counts as finished.
bool CheckpointSystem::AllFinished() const {
    for (const CheckpointComponent& c : *this)
        if (c.finishRacePos == 0 && !c.outOfRace) return false;
    return true;
}

GameVehicleId CheckpointSystem::GetWinner() const {
    for (const CheckpointComponent& c : *this)
        if (c.finishRacePos == 1) return c.vehicle;
    return GameVehicleId();
}

// PostUpdate has to run before this to see a lap change, and this has to run before the next
// PostUpdate, or the same lap would be handled and submitted again.
void CheckpointSystem::ClearLapChanges() {
    for (CheckpointComponent& c : *this) c.lapChange = false;
}

// Moves a row's progress to a track location by adding a result for every zone on the way, all
// with the same time. It walks forward only, so a target behind the newest zone is reached by
// going round into the next lap. lapChange and the finishing state are not touched.
void CheckpointSystem::Teleport(CheckpointComponent& c, float target, double time) {
    // This also covers empty results and an empty zone list, so back() and the modulo below are
    // valid.
    if (GetLastRespawnZone(c.checkpoints_crossed) < 0) return;
    const u32 count = m_checkpointZones.Length();
    u32 d = u32(c.checkpoints_crossed.back().zoneid) % count;
    u32 i = 0;
    for (; i < count; ++i) {
        const float e = m_checkpointZones[d].trackLocation;
        d = (d + 1) % count;
        const float f = m_checkpointZones[d].trackLocation;
        // Looks for the target between zone d and the next one, where the second case is the
        // stretch across the start of the track. With zones at 0, 100 and 200, starting from zone
        // 0 with target 150 adds zone 1 and stops.
        const bool outside = e <= f ? (target < e || target >= f) : (target < e && target >= f);
        if (!outside) break;
        AddCheckpointResult(c.checkpoints_crossed, s32(d), time);
    }
    tqAssertMsg(i < count, "i < numCheckpointZones");
}

// ---- Respawning ----

ArrayView<CheckpointSystem::RespawnOutput> CheckpointSystem::Respawn(Scope& scope,
                                                                     ArrayView<const RespawnInput> inputs,
                                                                     double time) {
    const u32 everyCase = inputs.Size();
    RespawnOutput* out = scope.Alloc<RespawnOutput>(everyCase);
    u32 numResults = 0;
    for (const RespawnInput& in : inputs) {
        // The output is built and counted before the row is looked up, so an unknown id still has
        // its default entry and outputs stay at the index of their inputs.
        RespawnOutput& o = *new (out + numResults++) RespawnOutput();
        CheckpointComponent* c = Find(in.id);
        if (!tqVerifyMsg(c, "c")) continue;
        CheckpointResults& results = c->checkpoints_crossed;
        // A row without results has no lap to restart.
        if (in.restartLap && !results.empty()) {
            while (results.size() > 1 && results.back().zoneid >= 1) results.pop_back();
            results.back().time = time;
        }
        const s32 e = GetLastRespawnZone(results);
        Mat4 transform = GetCheckpointZone(std::max(e, 0)).spawn;
        bool atSpawnPoint = false;
        const u32 spawnCount = m_spawnPoints.Length();
        // Spawn points serve rows that have no respawn zone behind them or just their first
        // result; other rows use the spawn of the last respawn zone. Without spawn points, a row
        // with no respawn zone falls back to zone 0.
        if ((e < 0 || results.size() == 1) && spawnCount) {
            atSpawnPoint = e < 0;
            // Also for one result at a respawn zone: a spawn point must be had.
            if (c->spawningat < 0) c->spawningat = s32(m_nextSpawnPoint++ % spawnCount);
            transform = m_spawnPoints[u32(c->spawningat) % spawnCount];
        } else {
            c->spawningat = 0;
        }
        c->spawnTime = time;
        const trackposition pos = results.empty() ? trackposition{} : results.back().pos;
        o.vehicle = c->vehicle;
        o.transform = transform;
        o.zone = e;
        o.atSpawnPoint = atSpawnPoint;
        o.lap = CheckpointClampS32(s64(pos.lap) + 1);
        // The sector before the current one, counted from 0 and wrapped into range: with 4
        // sectors, sector 0 gives (-1 + 4) % 4 = 3.
        o.previousSector = s32(((s64(pos.sector) - 1) % m_maxSector + m_maxSector) % m_maxSector);
    }
    tqAssertMsg(numResults == everyCase, "numResults == everyCase");
    return {out, numResults};
}

// ---- Per tick ----

void CheckpointSystem::TrackProgress(CheckpointComponent& c, const TrackSpatial& track) const {
    float loc = 0.0f;
    // Without zones, or when the position cannot be placed on the track, the row keeps its last
    // known progress.
    if (m_checkpointZones.Length() == 0 || !track.PositionToLocation(c.position, loc)) return;
    // Locations run in sample units from 0 to n for a lap, while lastKnownTrackPos is stored as a
    // fraction of it.
    const float n = float(track.SampleCount());
    const u32 zoneCount = m_checkpointZones.Length();
    const CheckpointResults& results = c.checkpoints_crossed;
    if (!results.empty()) {
        const u32 z = u32(results.back().zoneid) % zoneCount;
        const float a = m_checkpointZones[z].trackLocation;
        const float b = m_checkpointZones[(z + 1) % zoneCount].trackLocation;
        // The location must lie between the newest crossed zone and the next one; the second case
        // is the stretch that wraps past the lap's end. Otherwise the last accepted location is
        // used, so coming close to a different stretch of track does not change the row's progress
        // or rank.
        const bool inside = a <= b ? (loc >= a && loc <= b) : (loc >= a || loc <= b);
        if (!inside) loc = c.lastKnownTrackPos * n;
    }
    c.lastKnownTrackPos = n > 0.0f ? loc / n : 0.0f;

    s32 prevIdx = -1;
    float bestDiff = 0.0f;
    for (u32 i = 0; i < zoneCount; ++i) {
        const CheckpointZone& z = m_checkpointZones[i];
        if (z.t_pos.subsector != 0) continue;
        // Finds the nearest sector start at or behind the location. Starts ahead of it are moved
        // back a lap so that differences are not negative. With n = 300 and a location of 20, a
        // start at 50 is 270 behind and one at 250 is 70 behind, so 250 wins.
        const float zl = z.trackLocation > loc ? z.trackLocation - n : z.trackLocation;
        const float diff = loc - zl;
        tqAssertMsg(0.0f <= diff, "0.0f <= diff");
        if (prevIdx == -1 || diff < bestDiff) {
            prevIdx = s32(i);
            bestDiff = diff;
        }
    }
    if (!tqVerifyMsg(-1 != prevIdx, "-1 != prevCheckpointIdx")) return;
    c.lastKnownSector = m_checkpointZones[u32(prevIdx)].t_pos.sector;
    float prev = m_checkpointZones[u32(prevIdx)].trackLocation;
    s32 nextIdx = -1;
    // The next sector start is the next one in list order. After the last one, a circuit goes on
    // to the first sector start, while a point-to-point track runs to its end at n.
    for (u32 i = u32(prevIdx) + 1; i < zoneCount && nextIdx < 0; ++i)
        if (m_checkpointZones[i].t_pos.subsector == 0) nextIdx = s32(i);
    float next = n;
    if (nextIdx >= 0) {
        next = m_checkpointZones[u32(nextIdx)].trackLocation;
    } else if (!m_pointToPoint) {
        for (u32 i = 0; i < zoneCount; ++i)
            if (m_checkpointZones[i].t_pos.subsector == 0) {
                next = m_checkpointZones[i].trackLocation;
                break;
            }
    }
    // Brings the three locations into order across the start line. With n = 300, prev 250 and next
    // 50, prev becomes -50; a location of 280 becomes -20 and one of 20 stays.
    if (prev > next) prev -= n;
    if (loc > next) loc -= n;
    const float l = track.EndDistance();
    // Locations here run a lap of n; the index wraps a lap of n + 1 and
    // limits a negative fraction to 0, so a location a lap back is wrapped here.
    const auto distanceOf = [&](float at) { return track.LocationToDistance(at < 0.0f ? at + n : at); };
    float dl = distanceOf(loc);
    const float dp = distanceOf(prev);
    float dn = distanceOf(next);
    // Wrapped locations can give a start distance above the others, so these get a lap added. With
    // a lap of 1000 and distances 900, 50 and 100 for start, car and end, the car is at (1050 -
    // 900) / (1100 - 900) = 0.75 of the sector.
    if (dp > dn) dn += l;
    if (dp > dl) dl += l;
    // One sector: its start is also its end, a whole lap on.
    if (dn == dp) dn = dp + l;
    c.lastKnownSectorPos = dn != dp ? (dl - dp) / (dn - dp) : 0.0f;
    c.lastKnownLap = GetCurrentLap(results);
    track.ReadSample(loc < 0.0f ? loc + n : loc, c.trackPoint, c.trackDirection);
    // Taken afresh because dl may have had a lap added to it.
    c.trackDistance = distanceOf(loc);
    c.trackLength = l;
}

// Fills the places after the finishers one by one, choosing the best row not yet placed. A nonzero
// currentRacePos means already placed, which is why PreTick zeroes it on the rows it counts
// beforehand.
void CheckpointSystem::RankPositions(u32 counted, float dt) {
    const bool timeTrial = m_gameRules == GameRules::TimeTrial;
    for (u32 p = m_nextFinishPos; p <= counted; ++p) {
        CheckpointComponent* best = nullptr;
        float bestTime = 0.0f;
        if (timeTrial) {
            for (CheckpointComponent& c : *this) {
                // In a time trial the shortest best lap ranks first. Rows without a best lap are
                // passed over here and follow by progress once the timed ones are used up.
                if (c.finishRacePos || c.currentRacePos || c.bestLap == -1) continue;
                const float t = GetLapTime(c.checkpoints_crossed, c.bestLap);
                if (!best || t < bestTime) {
                    best = &c;
                    bestTime = t;
                }
            }
        }
        if (!best) {
            for (CheckpointComponent& c : *this) {
                if (c.finishRacePos || c.currentRacePos) continue;
                // Progress means the lap first, then the fraction of the track covered within it.
                if (!best || c.lastKnownLap > best->lastKnownLap ||
                    (c.lastKnownLap == best->lastKnownLap && c.lastKnownTrackPos > best->lastKnownTrackPos))
                    best = &c;
            }
        }
        if (!best) continue;
        best->currentRacePos = p;
        // Once a car has finished, the loop starts at 2 or later, so no more lead time is added.
        if (p == 1) best->timeInLead += dt;
    }
}

CheckpointSystem::TickOutputs CheckpointSystem::PreTick(Scope& scope, const FrameTimeSample& time,
                                                        const GameVehicleSystem& vehicles,
                                                        const TrackSpatial* track) {
    const u32 worstCase = Capacity();
    EnergyOutput* energy = scope.Alloc<EnergyOutput>(worstCase);
    SectorTimeOutput* sectorTimes = scope.Alloc<SectorTimeOutput>(worstCase);
    u32 numEnergyResults = 0, numSectorTimeResults = 0, counted = 0;
    const s32 zoneCount = s32(m_checkpointZones.Length());

    for (CheckpointComponent& c : *this) {
        const VehiclePhysicsResult* physics = vehicles.GetPhysicsResult(c.vehicle);
        if (!physics) continue;
        ++counted;
        c.position = physics->transform[3];
        // A zone set on the row from elsewhere takes precedence over the geometric test. It is
        // used once and then cleared, and an index beyond the list is dropped.
        s32 cpz = c.pendingZone < zoneCount ? c.pendingZone : -1;
        c.pendingZone = -1;
        if (cpz < 0) {
            cpz = -1;
            for (s32 i = 0; i < zoneCount && cpz < 0; ++i)
                if (m_checkpointZones[u32(i)].IsCrossed(c.position, c.prevPos)) cpz = i;
        }
        // Both gate tests need the previous position, so it may be replaced only after them.
        const bool finishCrossed = m_pointToPoint && m_finishZone.IsCrossed(c.position, c.prevPos);
        c.prevPos = c.position;

        if (cpz != -1 || finishCrossed) {
            if (finishCrossed)
                tqLogInfoIf(g_checkpointLog, "%d crosssed finish line.", c.controllerId);
            else
                tqLogInfoIf(g_checkpointLog, "%d crosssed: %d %d", c.controllerId,
                            m_checkpointZones[u32(cpz)].t_pos.sector, m_checkpointZones[u32(cpz)].t_pos.subsector);
            CheckpointResults& results = c.checkpoints_crossed;
            const s32 newestZone = results.empty() ? -1 : results.back().zoneid;
            // Only the gate directly after the newest one counts, or zone 0 after the last zone on
            // a circuit. With 12 zones, zone 5 counts after 4, and 0 after 11. Rows without
            // results count nothing, so the race has to have been started by PostUpdate.
            const bool counts = (!results.empty() && (finishCrossed || cpz == newestZone + 1)) ||
                                (!m_pointToPoint && cpz == 0 && newestZone == zoneCount - 1);
            if (counts) {
                tqLogInfoIf(g_checkpointLog, "was next checkpoint");
                // Read before the result is added, since that may already begin the next lap,
                // while the finished sector belongs to this one.
                const s32 lapBefore = GetCurrentLap(results);
                AddCheckpointResult(results, finishCrossed ? 0 : cpz, time.time);
                const trackposition now = results.back().pos;
                // Subsector 0 means that a sector has just ended. It began one sector earlier,
                // which normalising finds across the lap line too: with 4 sectors, {1, 0, 0} leads
                // back to {0, 3, 0}.
                if (now.subsector == 0) {
                    const trackposition start = NormaliseAt(now.lap, s64(now.sector) - 1, 0);
                    const double s = GetTimeAtPosition(results, start);
                    const double e = GetTimeAtPosition(results, now);
                    const float duration = e == 0.0 ? 0.0f : float(e - s);
                    tqLogInfoIf(g_checkpointLog, "lap = %d, sector = %d sectortime = %f", CheckpointClampS32(s64(start.lap) + 1), start.sector,
                                double(duration));
                    if (numSectorTimeResults < worstCase) {
                        const GameVehicle* v = vehicles.Find(c.vehicle);
                        sectorTimes[numSectorTimeResults++] = {
                            c.vehicle, v ? v->m_sectorUpgrade.Get() : SectorUpgradeComponentId(), lapBefore,
                            start.sector, duration, u8(c.finishRacePos != 0)};
                    }
                }
                bool lapDone = false;
                bool sectorStart = false;
                if (m_pointToPoint) {
                    if (finishCrossed) {
                        SetRaceFinished(&c);
                        lapDone = true;
                    }
                } else if (cpz == 0) {
                    // Laps count from 0, so reaching lap m_numLaps means that many are complete:
                    // in a race of 3, the crossing into {3, 0, 0} finishes. Later laps have a
                    // higher number and do not match again.
                    if (now.lap == m_numLaps) SetRaceFinished(&c);
                    lapDone = true;
                } else {
                    sectorStart = m_checkpointZones[u32(cpz)].t_pos.subsector == 0;
                }
                if (lapDone) c.lapChange = true;
                // The flag is 1 for a completed lap and 0 for the start of a sector. A row adds at
                // most one entry per tick.
                if ((lapDone || sectorStart) && numEnergyResults < worstCase)
                    energy[numEnergyResults++] = {c.energyComponent, u8(lapDone ? 1 : 0)};
            }
        }
        // A finished row keeps its last progress. The rank is cleared for RankPositions below, and
        // both steps are left out when there is no track.
        if (track && c.finishRacePos == 0) TrackProgress(c, *track);
        if (track) c.currentRacePos = 0;
    }
    if (track) RankPositions(counted, time.dt);
    tqAssertMsg(numEnergyResults <= worstCase, "numEnergyResults <= worstCase");
    tqAssertMsg(numSectorTimeResults <= worstCase, "numSectorTimeResults <= worstCase");
    return {{energy, numEnergyResults}, {sectorTimes, numSectorTimeResults}};
}

// ---- Per frame ----

ArrayView<VehicleFadeFlash> CheckpointSystem::PostUpdate(Scope& scope, const LapSubmission& systems, float frameDt,
                                                         const FrameTimeSample& time,
                                                         const GameVehicleSystem& vehicles, bool raceStarted,
                                                         bool raceEnded, bool wantFadeFlash, bool noSubmissions,
                                                         const RaceRules& rules) {
    const u32 dbgSize = wantFadeFlash ? Capacity() : 0;
    VehicleFadeFlash* fades = dbgSize ? scope.Alloc<VehicleFadeFlash>(dbgSize) : nullptr;
    u32 size = 0;
    for (CheckpointComponent& c : *this) {
        const VehiclePhysicsResult* physics = vehicles.GetPhysicsResult(c.vehicle);
        if (!physics) continue;
        CheckpointResults& results = c.checkpoints_crossed;
        // The top speed is the best of the lowest speeds of 0.25 s windows.
        if (c.finishRacePos == 0 && !raceEnded) {
            c.m_statCollectionWindow -= frameDt;
            if (c.m_statCollectionWindow <= 0.0f) {
                c.m_statCollectionWindow = 0.25f;
                c.m_topSpeed = std::max(c.m_topSpeed, c.m_minSpeedWindowed);
                // Negative means that the window has no sample yet, so the current speed fills it
                // next. A peak shorter than a window does not raise the top speed.
                c.m_minSpeedWindowed = -1.0f;
            }
            c.m_minSpeedWindowed =
                c.m_minSpeedWindowed < 0.0f ? physics->speed : std::min(c.m_minSpeedWindowed, physics->speed);
            if (physics->wheelsOnGround == 0) c.m_airTime += time.dt;
        }
        if (raceStarted && results.empty()) {
            c.bestLap = c.prevbestLap = -1;
            results.clear();
            // This first result at {0, 0, 0} starts lap 1 and its clock, and lets PreTick accept
            // crossings from then on.
            AddCheckpointResult(results, 0, time.time);
        }
        if (c.lapChange && !results.empty() && s64(results.back().pos.lap) + 1 > 0) {
            // The stored lap, counted from 0, equals the number of the lap just completed when
            // counted from 1: after crossing into {1, 0, 0} this is 1, and GetLapTime measures lap
            // 1.
            const s32 lap = results.back().pos.lap;
            const float t = GetLapTime(results, lap);
            if (!noSubmissions && systems.competition) systems.competition->SubmitLapTime(t, c.vehicle.Value());
            // An equal time keeps the earlier lap as best. Only an improvement is offered to the
            // leaderboard.
            if (c.bestLap == -1 || GetLapTime(results, c.bestLap) > t) {
                c.prevbestLap = c.bestLap;
                c.bestLap = lap;
                LeaderboardsUpload* boards = systems.leaderboards;
                if (c.upload && !noSubmissions && boards && !rules.leaderboardName.empty()) {
                    // Clamped before truncation: the cast of a larger value is undefined.
                    const double ms = std::isfinite(t) ? std::clamp(double(t) * 1000.0, 0.0, 2147483647.0) : 0.0;
                    const s32 score = s32(ms);
                    // Scores are whole milliseconds, cut off and not rounded. A time that is not
                    // finite became 0 and is not uploaded.
                    if (score != 0) {
                        boards->SetLeaderboard(rules.leaderboardName.c_str(), !rules.leaderboardWithoutSeason);
                        boards->pendingScore = -1;
                        boards->UploadScore(score, boards->currentName.c_str());
                    }
                }
            }
        }
        if (wantFadeFlash) {
            float fade = 1.0f;
            // Fully faded for 0.2 s after a respawn, half visible at 0.6 s and fully visible from
            // 1 s on. A spawnTime of 0 means no respawn so far and leaves the vehicle visible.
            if (c.spawnTime != 0.0)
                fade = std::clamp((float(time.time - c.spawnTime) - 0.2f) * 1.25f, 0.0f, 1.0f);
            float flash = 0.0f;
            const double d = time.time - GetLapStartTime(results, GetCurrentLap(results));
            // The flash falls from 1 at the start of a lap to 0 after 0.3 s, passing 0.5 at 0.15
            // s. Rows with neither a fade nor a flash produce no entry.
            if (d < 0.3) flash = 1.0f - std::clamp(float(d) * 3.3333333f, 0.0f, 1.0f);
            if ((fade != 1.0f || flash != 0.0f) && size < dbgSize) fades[size++] = {c.vehicle, fade, flash};
        }
    }
    tqAssertMsg(size <= dbgSize, "size<= data.dbg_size");
    return {fades, size};
}

void CheckpointSystem::ExportVisualData(double time, ArrayView<CheckpointData> out) const {
    if (m_checkpointZones.Length() == 0) return;
    for (const CheckpointComponent& c : *this) {
        if (!tqVerifyMsg(c.vehicle.IsValid(), "c->vehicle")) continue;
        // Records are addressed by vehicle and not by row, so the caller's array has to cover the
        // vehicle indices.
        const u32 slot = c.vehicle.Index();
        if (!tqVerifyMsg(slot < out.Size(), "i<size")) continue;
        CheckpointData& d = out[slot];
        const CheckpointResults& r = c.checkpoints_crossed;
        d.timeSinceSpawn = float(time - c.spawnTime);
        d.lap = c.lastKnownLap;
        d.zone = r.empty() ? -1 : r.back().zoneid;
        d.sector = GetCurrentSector(r);
        d.subsector = GetCurrentSubsector(r);
        d.racePosition = c.finishRacePos ? c.finishRacePos : c.currentRacePos;
        d.lastKnownSector = c.lastKnownSector;
        d.lastKnownSectorPos = c.lastKnownSectorPos;
        d.trackDistance = c.trackDistance;
        d.trackLength = c.trackLength;
        d.raceTime = c.raceTimeElapsed;
        d.timeInLead = c.timeInLead;
        d.topSpeed = c.m_topSpeed;
        d.airTime = c.m_airTime;
        // Lap 0 means that no lap has begun; the lap, sector and subsector times then keep what
        // the caller's record held.
        if (d.lap != 0) {
            d.lapStart = float(GetLapStartTime(r, d.lap));
            d.sectorStart = float(GetSectorStartTime(r, d.lap, d.sector));
            d.subsectorStart = float(GetSubsectorStartTime(r, d.lap, d.sector, d.subsector));
            d.lapElapsed = float(time - d.lapStart);
            d.sectorElapsed = float(time - (r.empty() ? 0.0 : GetSectorStartTime(r, d.lap, d.sector)));
            d.subsectorElapsed = float(time - d.subsectorStart);
            d.previousLapTime = GetLapTime(r, d.lap - 1);
            // In sector 1 this asks for sector 0, which normalising turns into the last sector of
            // the lap before.
            d.previousSectorTime = GetSectorTime(r, d.lap, d.sector - 1);
            d.previousSubsectorTime = GetPreviousSubsectorTime(r, d.lap, d.sector, d.subsector);
        }
        d.bestLap = c.bestLap;
        d.prevbestLap = c.prevbestLap;
        if (c.bestLap != -1) {
            // With a prevbestLap of -1 both ends of the lap fall back to the first result's time,
            // so the difference is 0.
            if (c.prevbestLap != 0) d.previousBestLapTime = GetLapTime(r, c.prevbestLap);
            d.bestLapTime = GetLapTime(r, c.bestLap);
            d.bestLapEnd = d.bestLapTime + float(GetLapStartTime(r, c.bestLap));
            d.bestLapSubsectorTime = GetPreviousSubsectorTime(r, c.bestLap, d.sector, d.subsector);
            // The first subsector follows a completed sector, so the split compares whole sectors
            // there. Elsewhere it compares the subsector just completed.
            if (d.subsector == 1) {
                d.splitTime = d.previousSectorTime;
                d.bestSplitTime = GetSectorTime(r, c.bestLap, d.sector - 1);
                d.splitStart = d.sectorStart;
            } else {
                d.splitTime = d.previousSubsectorTime;
                d.bestSplitTime = d.bestLapSubsectorTime;
                d.splitStart = d.subsectorStart;
            }
        }
        for (s32 s = 1; s <= 4; ++s) {
            d.bestSectorTimes[s - 1] = GetBestSectorTime(r, s);
            // Sectors already passed come from this lap, the others from the one before. In lap 2
            // and sector 3, sectors 1 and 2 are from lap 2, and 3 and 4 from lap 1.
            d.latestSectorTimes[s - 1] = GetSectorTime(r, s < d.sector ? d.lap : d.lap - 1, s);
            d.bestLapSectorTimes[s - 1] = c.bestLap == -1 ? -1.0f : GetSectorTime(r, c.bestLap, s);
        }
        d.finished = c.finishRacePos != 0;
    }
}

// --- Sector ownership's end-of-race statistics ---
u32 CheckpointSystem::GetNextBestSectorTimes(CheckpointComponentId id, ArrayView<float> out) const {
    constexpr u32 kSectors = 4;
    const u32 n = std::min(kSectors, out.Size());
    const CheckpointComponent* c = Find(id);
    for (u32 i = 0; i < n; ++i) {
        const s32 sector = s32(i + 1);
        // The others' best time is given only for a sector in which the row has a time of its own;
        // otherwise, and for an unknown id, the entry is -1.
        out[i] = c && GetBestSectorTime(c->checkpoints_crossed, sector) > 0.0f ? GetBestSectorTimeOfOthers(*c, sector)
                                                                               : -1.0f;
    }
    return n;
}

void CheckpointSystem::PostDeserializeTable() {
    u32 last = 0;
    for (const CheckpointComponent& c : *this) last = std::max(last, c.finishRacePos);
    // The next place is rebuilt from the rows: with places 1 and 2 taken it becomes 3, and with
    // none taken it is 1.
    m_nextFinishPos = last + 1;
}

// Refuses rows whose zone ids do not fit the current zone list, so the zones must be set before
// rows are checked. A negative pendingZone passes because it means none, whereas a recorded result
// must name an existing zone.
bool TableRowCheck<CheckpointSystem>::Check(BitStreamBase&, CheckpointSystem& system) {
    const s32 zones = s32(system.ZoneCount());
    for (const CheckpointComponent& c : system) {
        if (c.pendingZone >= zones) return false;
        for (const checkpoint_result& r : c.checkpoints_crossed)
            if (r.zoneid < 0 || r.zoneid >= zones) return false;
    }
    return true;
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::trackposition);
tqREGISTER_TYPE(tavik::checkpoint_result);
tqREGISTER_TYPE(tavik::CheckpointComponent);
tqREGISTER_TYPE(tavik::CheckpointSystem);
