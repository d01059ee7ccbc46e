/*
 * Runs the race side of the gameplay: steering the ghost vehicles in a physics tick, starting the
 * race, answering whether it runs or has ended, the respawn speed and the developer drawing. In a
 * tick OnSimOverride gathers a GhostStep for each usable slot, SearchGhosts runs the searches,
 * possibly in parallel, and a serial loop turns the results into impulses, torques or teleports.
 * StartRace and the race queries share m_state and the times in m_gameplay, where the queries read
 * a time of 0 as not set.
 */
#include <algorithm>
#include <cmath>

#include "ai/ai_controller.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/player_system.h"
#include "gameplay/race_audio_hooks.h"
#include "config/game_systems.h"
#include "gameplay/gameplay_hooks.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/math/random.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/index_batch.h"
#include "tavik/phys/physics_actor.h"
#include "tavik/web/session_logger.h"
#include "gameplay/heldinair.h"
#include "gameplay/lesson_module_hooks.h"
#include "vehicle/game_vehicle.h"
#include "vehicle/game_vehicle_window.h"
#include "vehicle/lua_vehicle.h"
#include "vehicle/vehicle_commands.h"

namespace tavik {

namespace {

constexpr float kRaceKmhToMs = 0.2777778f;  // the f32 nearest 1/3.6

// Ghost corrections: beyond this distance the follower lets go.
constexpr float kGhostMaxDistance = 50.0f;
// Torques are applied only below this distance; between it and kGhostMaxDistance a ghost gets the
// linear impulse alone.
constexpr float kGhostAlignDistance = 3.0f;
constexpr float kGhostMatchHeading = 0.15f;  // rad: below it angular velocities are matched
constexpr float kGhostMaxHeading = 1.5f;     // rad: from it nothing steers
constexpr float kGhostNoVelocityTime = 10.0f;  // s of race time without velocity matching

TVec3<float> RaceXyz(const TVec4<float>& v) { return {v.x, v.y, v.z}; }

bool RaceHasNan(const TVec3<float>& v) { return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z); }

// The turning torque about a = r.forward x s.forward. The sign test compares
// the body rate `rate` with the local axis component `axisPart`; the ratio
// and the damping always use the yaw rate.
TVec3<float> RaceTurnTorque(const TVec3<float>& axis, float heading, float rate, float axisPart, float yawRate,
                            bool catchUp) {
    // Rate and axis of opposite sign mean the body turns away from the target, which takes the
    // strong branch. So does a slow yaw: heading 0.65 at yaw rate 0.5 gives a ratio of 1.3 and m =
    // 0.5 * 1000 = 500. At yaw rate 2 the ratio is 0.325 and m = 0.5 * -4 = -2, a light brake. A
    // yaw rate of zero makes the ratio infinite and lands in the strong branch too.
    const bool rateNegative = rate < 0.0f;
    const bool axisNegative = axisPart < 0.0f;
    float m;
    if (rateNegative != axisNegative || std::fabs(heading / yawRate) > 0.5f)
        m = (heading - kGhostMatchHeading) * 1000.0f;
    else
        m = (heading - kGhostMatchHeading) * (-2.0f * yawRate);
    if (catchUp) m *= 3.0f;
    // Dividing by the length leaves a torque of size |m| whatever the angle. The caller turns only
    // between 0.15 and 1.5 rad, where the cross product of two unit vectors is not zero.
    return Vec3Scale(axis, m / Length(axis));
}

void RaceApplyTorque(PhysicsDynamicActor& actor, const TVec3<float>& torque) {
    tqAssertMsg(!RaceHasNan(torque), "!isnan(torque[0]) && !isnan(torque[1]) && !isnan(torque[2])");
    actor.AddTorqueImpulse(torque);
}

}  // namespace

namespace {
// What the worker callback gets through its void pointer. It lives on the stack of SearchGhosts,
// so the work must be finished when Run returns.
struct GhostSearchBatch {
    GameplayData::GhostStep* steps;
    float dt;
};

void SearchGhost(void* data, u32 i) {
    const GhostSearchBatch& batch = *static_cast<const GhostSearchBatch*>(data);
    GameplayData::GhostStep& step = batch.steps[i];
    step.follower->Search(step.result, batch.dt, step.ahead, step.search);
}
}  // namespace

// Runs the searches of the gathered steps and returns once they are done. Each step needs a
// non-null follower; the result stays in the step for ApplySearch to use later.
void GameplayData::SearchGhosts(Scope& scratch, GhostStep* steps, u32 count, float dt) {
    if (count == 0) return;
    tqPROFILE_ZONE("SearchGhosts");
    // Each search reads only its pack and writes only its driver: all of
    // them at once, with every pack's lock held around them. The drivers'
    // random draws are not in the search: they stay in slot order.
    ReplayState** held = scratch.Alloc<ReplayState*>(count);
    u32 numHeld = 0;
    for (u32 i = 0; i < count; ++i)
        if (ReplayState* state = steps[i].follower->SearchState()) held[numHeld++] = state;
    // Followers can share a state, and locking it twice from one thread would hang on a lock that
    // is not recursive. Sorting puts equal pointers side by side for unique, so B, A, B becomes A,
    // B with numHeld 2, and it also fixes the locking order.
    std::sort(held, held + numHeld);
    numHeld = u32(std::unique(held, held + numHeld) - held);
    for (u32 i = 0; i < numHeld; ++i) held[i]->lock.Lock();
    GhostSearchBatch batch{steps, dt};
    // The early return on an empty list keeps count - 1 from wrapping round to a huge unsigned
    // number.
    if (m_ghostSearch)
        m_ghostSearch->Run(count, count - 1, &SearchGhost, &batch);
    else
        for (u32 i = 0; i < count; ++i) SearchGhost(&batch, i);
    for (u32 i = numHeld; i-- > 0;) held[i]->lock.Unlock();
}

// Handles the lesson vehicles first, then the general vehicle override, then the ghosts. The ghost
// part leaves early when no race runs, so work needed in other states has to stand above that
// return.
void GameplayData::OnSimOverride(Scope& tickScope, const SimTickRecord& tick, const Track& track) {
    tqPROFILE_ZONE("SimOverride");
    (void)track;  // the vehicles read the track's sector materials through m_track

    // Vehicles a lesson holds in the air stay at the held pose.
    if (m_vehicles && m_tutorialModules.Size()) {
        // The index i stands for three things at once: the lesson module, the player and the Lua
        // vehicle. The Lua vehicle list can be shorter, hence the separate bound.
        for (u32 i = 0; i < m_tutorialModules.Size(); ++i) {
            const LessonModuleHooks* module = m_tutorialModules[i].Get();
            HeldInAir* h = module ? module->GetHeldInAir() : nullptr;
            if (!h || !m_playerSystem || !m_playerSystem->IsActive(int(i))) continue;
            const LuaVehicle* v = i < m_luaVehicles.Size() ? m_luaVehicles[i].Get() : nullptr;
            if (v) h->OnSimOverride(*this, v->Id());
        }
    }

    OnVehicleSimOverride(tick.dt);

    const float t = m_gameplay ? float(tick.simTime - m_gameplay->GetStartTime()) : 0.0f;
    if (!m_gameplay || m_state != GameSceneState::Gameplay || !m_gameplay->m_raceStarted || t < 0.0f ||
        !m_ghostReplay.Data() || !m_vehicles)
        return;
    // More slots than vehicles would walk past the table: refuse the whole step.
    if (!tqVerifyMsg(m_ghostReplay.Size() <= m_vehicles->Capacity(), "m_ghostReplay.Size() <= m_vehicles->Capacity()"))
        return;

    // Where the humans are: the ghosts catch up with the last of them.
    u32 bestPosition = m_playerSystem ? m_playerSystem->NumPlayers() : 1;
    // Best starts at the last place and worst at the first, so the min and max below settle on the
    // humans' range. Humans at places 3 and 6 give best 3 and worst 6.
    u32 worstPosition = 1;
    // With numLaps 0 the minimum would stick at 0, so a large number stands in as the starting
    // value.
    s32 lowestLap = m_raceRules.numLaps ? s32(m_raceRules.numLaps) : 999;
    s32 highestLap = 1;
    if (m_playerSystem && m_checkpointSystem) {
        for (u32 i = 0; i < m_playerSystem->NumPlayers(); ++i) {
            if (!m_playerSystem->HasLocalController(int(i))) continue;
            const GameVehicle* v = m_vehicles->Find(m_playerSystem->GetPlayer(int(i))->vehicle);
            if (!v || !m_checkpointSystem->Find(v->m_checkpoint.Get())) continue;
            const u32 p = m_checkpointSystem->GetRacePosition(v->m_checkpoint.Get());
            const s32 l = m_checkpointSystem->GetCurrentLap(v->m_checkpoint.Get());
            bestPosition = std::min(bestPosition, p);
            worstPosition = std::max(worstPosition, p);
            lowestLap = std::min(lowestLap, l);
            highestLap = std::max(highestLap, l);
        }
    }

    const u32 numSlots = m_ghostReplay.Size();
    // Raw storage with room for a teleport in each slot; an entry is constructed in place only
    // when a vehicle turns out to need it.
    VehicleTeleport* teleports = tickScope.Alloc<VehicleTeleport>(numSlots);
    u32 numTeleports = 0;
    GhostStep* steps = tickScope.New<GhostStep[]>(numSlots);
    u32 numSteps = 0;
    for (u32 k = 0; k < numSlots; ++k) {
        const GameVehicleId id = GameVehicleId::FromIndex(k);
        const GameVehicle* v = m_vehicles->Find(id);
        AiController2* follower = m_ghostReplay[k];
        // A skipped slot leaves no gap in steps, so the index there is not the slot number and the
        // id is stored with the step. The physics result tested here is dereferenced without a
        // test further down.
        if (!v || !v->m_activeVisual || !follower || !m_vehicles->GetPhysicsResult(id)) continue;
        m_vehicles->SetVehicleActive(id, true, true);

        GhostStep& step = steps[numSteps++];
        step.vehicle = id;
        step.follower = follower;
        const CheckpointComponentId cp = v->m_checkpoint.Get();
        const u32 p = m_checkpointSystem ? m_checkpointSystem->GetRacePosition(cp) : 0;
        step.lap = m_checkpointSystem ? m_checkpointSystem->GetCurrentLap(cp) : 0;
        // Catching up takes being behind on both counts. With the humans' highest lap 2 and worst
        // place 6, a ghost on lap 1 in place 7 qualifies, while one on lap 2 in place 7 does not.
        step.catchUp = step.lap < highestLap && worstPosition < p;
        step.ahead = p < bestPosition;
        const PlasmaComponent* plasma = m_plasmaSystem ? m_plasmaSystem->Find(v->m_plasma.Get()) : nullptr;
        step.fullPlasma = step.ahead && plasma && plasma->plasma >= 0.99f;
        int player = -1;
        // Written on each step with either value, so the flag clears again once the ghost loses
        // its lead of at least one lap over the slowest human.
        if (m_playerSystem && m_playerSystem->FindPlayerByVehicle(id, player) && player >= 0 &&
            u32(player) < sizeof(m_aiAheadFlags))
            m_aiAheadFlags[player] = u8(step.ahead && lowestLap < step.lap);
        // A copy of the real state for the search to work on. Below, s is this copy, the pose to
        // reach, and r is the vehicle's real state; their difference drives the corrections.
        step.result = *m_vehicles->GetPhysicsResult(id);
    }
    SearchGhosts(tickScope, steps, numSteps, tick.dt);

    // Back on one thread and in slot order, which the random draws in ApplySearch depend on. A
    // false return leaves the vehicle uncorrected for this step.
    for (u32 g = 0; g < numSteps; ++g) {
        GhostStep& step = steps[g];
        const GameVehicleId id = step.vehicle;
        const bool catchUp = step.catchUp;
        VehiclePhysicsResult& s = step.result;
        VehicleSampleGameplay block;
        if (!step.follower->ApplySearch(step.search, s, block, step.lap, tick.dt, step.fullPlasma)) continue;

        PhysicsDynamicActor* actor = m_vehicles->GetDynamicActor(id);
        // Without a dynamic actor there is nothing to push, so the target pose is queued and
        // placed in one call after the loop.
        if (!actor) {
            VehicleTeleport* tp = new (teleports + numTeleports++) VehicleTeleport();
            tp->vehicle = id;
            tp->transform = s.transform;
            tp->velocity = s.velocity;
            continue;
        }
        const VehiclePhysicsResult& r = *m_vehicles->GetPhysicsResult(id);
        const TVec4<float>& rPos = r.transform[3];
        const TVec4<float>& sPos = s.transform[3];
        const TVec3<float> e = Vec3Sub(RaceXyz(sPos), RaceXyz(rPos));
        const float L = Length(e);
        if (L >= kGhostMaxDistance) continue;
        const TVec3<float> rForward = RaceXyz(r.transform[2]);
        const TVec3<float> sForward = RaceXyz(s.transform[2]);
        // A dot product a rounding step past 1 would make every correction NaN.
        const float Q = std::acos(std::clamp(Dot(rForward, sForward), -1.0f, 1.0f));

        if (Q < kGhostMaxHeading) {
            // The direction of travel, or the forward axis for a ghost that stands still, since
            // normalizing a zero velocity would give NaN.
            const TVec3<float> n =
                LengthSquared(s.velocity) != 0.0f ? Normalize(s.velocity) : NormalizeOr(sForward, sForward);
            // Only the offset across the direction of travel pulls the vehicle; a lag along it is
            // left out. With n = (0, 0, 1) and e = (2, 0, 5), ePerp is (2, 0, 0).
            const TVec3<float> ePerp = Vec3Sub(e, Vec3Scale(n, Dot(e, n)));
            const TVec3<float>& vel = r.velocity;
            // The pull fades with distance, from 1 at 0 through 0.8 at 10 to 0 at
            // kGhostMaxDistance.
            float W = 1.0f - 0.02f * L;
            // Drops the pull when the vehicle already closes in fast enough, which prevents
            // overshoot. With an offset of 2 and a closing speed of 0.3 the dot product is 4 - 6 =
            // -2, so W is 0; at 0.1 it is 4 - 2 = 2 and the pull stays.
            if (Dot(Vec3Sub(ePerp, Vec3Scale(vel, 10.0f)), ePerp) < 0.0f) W = 0.0f;
            // The share of velocity matching grows with the square of the speed: speed 2 gives
            // 0.4, and from about 3.2 it is capped at 1.
            float G = std::min(0.1f * LengthSquared(vel), 1.0f);
            if (t < kGhostNoVelocityTime) G = 0.0f;
            // Applied after the cap, so a ghost catching up can reach a G of 10; scaling earlier
            // would lose the boost.
            if (catchUp) {
                W *= 10.0f;
                G *= 10.0f;
            }
            const TVec3<float> force =
                Vec3Add(Vec3Scale(Vec3Sub(s.velocity, r.velocity), G), Vec3Scale(ePerp, 200.0f * W));
            tqAssertMsg(!RaceHasNan(force), "!isnan(force[0]) && !isnan(force[1]) && !isnan(force[2])");
            actor->AddImpulse(force);
        }

        if (L < kGhostAlignDistance) {
            // Both bounds are strict, so the heading passed to RaceTurnTorque exceeds
            // kGhostMatchHeading and its difference stays positive.
            const bool turning = kGhostMatchHeading < Q && Q < kGhostMaxHeading;
            if (Q < kGhostMatchHeading) {
                TVec3<float> torque = Vec3Scale(Vec3Sub(s.avelocity, r.avelocity), 100.0f);
                if (catchUp) torque = Vec3Scale(torque, 3.0f);
                RaceApplyTorque(*actor, torque);
            } else if (turning) {
                const TVec3<float> axis = Cross(rForward, sForward);
                // The w of 0 makes the inverse transform rotate the axis into the body's frame
                // without adding its translation.
                const TVec3<float> local =
                    RaceXyz(TransformVec4(InverseRigid(r.transform), TVec4<float>{axis.x, axis.y, axis.z, 0.0f}));
                // The body's yaw rate and roll rate.
                const float yawRate = r.localAngularVelocity.y;
                const float rollRate = r.localAngularVelocity.z;
                // Two torques about the same world axis add up: the first is judged by the yaw
                // rate, the second by the roll rate.
                RaceApplyTorque(*actor, RaceTurnTorque(axis, Q, yawRate, local.y, yawRate, catchUp));
                RaceApplyTorque(*actor, RaceTurnTorque(axis, Q, rollRate, local.z, yawRate, catchUp));
            }
        }
    }
    if (numTeleports) m_vehicles->PlaceVehicles(ArrayView<const VehicleTeleport>(teleports, numTeleports));
}

// True once the whole race has a finish time, and before that as soon as the checkpoint system
// counts this vehicle as finished. An unknown vehicle gives false.
bool GameplayData::IsRaceFinished(GameVehicleId vehicle) const {
    // Id 0 names no vehicle: no row to ask.
    if (!tqVerifyMsg(vehicle.IsValid(), "vehicle")) return false;
    if (!m_gameplay) return false;
    if (m_state == GameSceneState::Gameplay && m_gameplay->m_raceFinishTime > 0.0) return true;
    if (!m_checkpointSystem || !m_vehicles) return false;
    const GameVehicle* v = m_vehicles->Find(vehicle);
    return v && m_checkpointSystem->IsFinished(v->m_checkpoint.Get());
}

void GameplayData::StartRace(GameSystems& systems, double startTime) { StartRace(systems.RaceAudio(), startTime); }

void GameplayData::StartRace(RaceAudioHooks* audio, double startTime) {
    m_state = GameSceneState::Gameplay;
    if (m_gameplay) {
        m_gameplay->m_raceStartTime = startTime;
        // A limit of 0 leaves the scheduled finish untouched. A start at 12 with a limit of 180
        // schedules 192.
        if (m_raceRules.timeLimit != 0)
            m_gameplay->m_scheduledRaceFinishTime = startTime + double(m_raceRules.timeLimit);
    }
    // The cameras cut to the start instead of blending.
    if (m_resetSystem)
        for (ResetComponent& c : *m_resetSystem) c.cameraCut = true;
    AnnounceRaceStart(audio, startTime);
}

void GameplayData::AnnounceRaceStart(RaceAudioHooks* audio, double startTime) {
    // Follow is asked first and TakeMusic only if it agrees. Past this line a null audio skips the
    // music but the event is still logged.
    if (!m_raceStartCues.Follow(startTime) || !m_raceStartCues.TakeMusic()) return;
    if (audio) audio->SetMusic(GetThreadRandom()() % 3 == 0 ? "MainTitle" : "Gameplay");
    SessionLogger::LogEvent(m_sceneName.c_str(), "Started", "race", 1);
}

float GameplayData::GetRespawnSpeed(GameVehicleId vehicle, u32 n) const {
    if (!m_resetSystem) return 0.0f;
    const ArrayData<float>& speeds = m_resetSystem->m_resetSpeeds;
    // No good read of the speeds yet: nothing to respawn with.
    if (speeds.Length() == 0) return 0.0f;
    // Neighbouring values of n share an entry: 4 and 5 both read entry 2. Past the end the first
    // entry is used, so with three speeds n = 6 gives speeds[0].
    const u32 i = n / 2;
    float speed = i < speeds.Length() ? speeds[i] : speeds[0];
    if (m_checkpointSystem && m_vehicles) {
        const GameVehicle* v = m_vehicles->Find(vehicle);
        // The checkpoint's top speed caps the result after conversion to m/s: 90 km/h limits it to
        // 25.
        if (const CheckpointComponent* c = v ? m_checkpointSystem->Find(v->m_checkpoint.Get()) : nullptr)
            speed = std::min(speed, c->m_topSpeed * kRaceKmhToMs);
    }
    return speed;
}

void GameplayData::DeveloperDraw(Scope& frameScope, GameSystems& systems, DebugDrawContext* draw, ImGuiLock* lock,
                                 float dt) {
    tqPROFILE_ZONE("DeveloperDraw");
    (void)frameScope;
    // No scene object until the scene has loaded.
    if (systems.m_lua && !m_luaScene.Empty() && m_sceneHasDeveloperDraw)
        ScriptDeveloperDraw(*systems.m_lua, m_luaScene, draw, lock, 0.0f);
    DrawDeveloperViews(draw, lock, dt);
}

void GameplayData::DrawDeveloperViews(DebugDrawContext* draw, const ImGuiLock* lock, float dt) {
    for (const Ptr<LessonModuleHooks>& module : m_tutorialModules)
        if (module) module->DrawDebug(draw, lock);
    if (!m_vehicles) return;
    for (GameVehicle& v : *m_vehicles)
        if (v.m_devWindow) v.m_devWindow->Draw(draw, lock, dt);
    if (!draw) return;
    // Bounded by both sizes, because the ghost table may hold more slots than there are vehicles.
    for (u32 k = 0; k < m_ghostReplay.Size() && k < m_vehicles->Capacity(); ++k)
        if (m_ghostReplay[k] && m_vehicles->Find(GameVehicleId::FromIndex(k))) m_ghostReplay[k]->DebugDraw(*draw);
}

// Tests the time StartRace sets, whereas IsRaceStarted tests a flag that StartRace does not touch,
// so the two can disagree.
bool GameplayData::HasRaceStartTime() const {
    return m_gameplay && m_state == GameSceneState::Gameplay && m_gameplay->m_raceStartTime > 0.0;
}

bool GameplayData::IsRaceStarted() const {
    return m_gameplay && m_state == GameSceneState::Gameplay && m_gameplay->m_raceStarted;
}

bool GameplayData::HasRaceEnded() const {
    return m_gameplay && m_state == GameSceneState::Gameplay && m_gameplay->m_raceFinishTime > 0.0;
}

bool GameplayData::IsTeamSelectEnabled() const {
    const GameRules w = m_raceRules.winCondition;
    return (w == GameRules::TeamRace || w == GameRules::TeamSectorsCaptured) && m_raceRules.inGameTeamSelect;
}

}  // namespace tavik
