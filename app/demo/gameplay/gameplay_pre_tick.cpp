// The gameplay's half of a fixed tick before the vehicles' and physics step.
// The systems never call each other within a tick: each returns its
// requests, and this hook pays and applies them in a fixed order.
#include <algorithm>
#include <cmath>

#include "vehicle/physics_helper.h"
#include "gameplay/area_of_effect_system.h"
#include "gameplay/booster_system.h"
#include "gameplay/checkpoint_system.h"
#include "gameplay/deathzone_system.h"
#include "gameplay/energy_system.h"
#include "gameplay/fusion_system.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/glider_system.h"
#include "gameplay/kers_system.h"
#include "gameplay/plasma_system.h"
#include "gameplay/player_system.h"
#include "gameplay/race_audio_hooks.h"
#include "gameplay/race_camera_hooks.h"
#include "gameplay/reset_system.h"
#include "gameplay/sector_cells_system.h"
#include "gameplay/sector_upgrade_system.h"
#include "gameplay/tick_list.h"
#include "gameplay/track_ability_system.h"
#include "gameplay/track_effect_system.h"
#include "gameplay/wind_system.h"
#include "config/game_systems.h"
#include "online/expo_competition.h"
#include "gameplay/gameplay_hooks.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/profile.h"
#include "tavik/phys/physics_actor.h"
#include "tavik/phys/physx_scene.h"
#include "tavik/web/session_logger.h"
#include "gameplay/tutorial_callbacks.h"
#include "gameplay/lesson_module_hooks.h"
#include "vehicle/game_vehicle.h"
#include "vehicle/vehicle_commands.h"
#include "vehicle/vehicle_driver_widgets.h"

namespace tavik {

namespace {

// The view borrows the vector's storage without owning it, so it must be used before the vector
// next grows or is destroyed.
template <class T>
ArrayView<const T> PreTickView(const rde::vector<T>& v) {
    return ArrayView<const T>(v.data(), u32(v.size()));
}

// A paid share of a request: applied / requested, or 0 for a request of 0
// or a share that is not finite (such a force is dropped).
float PreTickPaidShare(float applied, float requested) {
    // A zero request leaves before the division. The finite test below also turns an overflowing
    // quotient or a NaN into 0. Both values carry the same sign when a request is partly paid, so
    // the share comes out positive: a request of -0.5 paid at -0.125 gives 0.25.
    if (requested == 0.0f) return 0.0f;
    const float scale = applied / requested;
    return std::isfinite(scale) ? scale : 0.0f;
}

// Takes the force by value, so the entry in the request list keeps its full size. All four
// components are scaled, w included.
VehicleForce PreTickScaled(VehicleForce f, float scale) {
    f.force = {f.force.x * scale, f.force.y * scale, f.force.z * scale, f.force.w * scale};
    return f;
}

}  // namespace

// Gathers the services out of the systems and runs the same tick body as the overload below.
void GameplayData::OnPreTick(Scope& tickScope, GameSystems& systems, const FrameTimeSample& time,
                             const TickScene& scene, bool isReprediction) {
    OnPreTick(tickScope, ServicesOf(systems), time, scene, isReprediction);
}

// Collects requests from the systems first, applies them to plasma and energy, and turns the paid
// part into forces that reach the vehicles at the end. A repredicted tick runs the same simulation
// steps, while sounds, logs, replay writes, tag fading and HUD output are held back so they don't
// happen twice for one real tick.
void GameplayData::OnPreTick(Scope& tickScope, const Services& services, const FrameTimeSample& time,
                             const TickScene& scene, bool isReprediction) {
    tqPROFILE_ZONE("PreTick");
    LuaState* lua = services.lua;
    // Zero without vehicles, which makes the reserve calls below ask for nothing.
    const u32 capacity = m_vehicles ? m_vehicles->Capacity() : 0;

    // The cameras' transform history is cleared once per real tick only.
    if (!isReprediction && m_cameraSystem) m_cameraSystem->ClearPoseHistory(time.time);

    // Lesson modules.
    if (m_tutorialModules.Data()) {
        const TutorialCallbacks callbacks(services.audio);
        // Scratch memory of the modules goes back when this block ends, before the other systems
        // start allocating from the tick's scope.
        Scope child(tickScope, "module pre update");
        for (u32 j = 0; j < m_tutorialModules.Size(); ++j) {
            LessonModuleHooks* module = m_tutorialModules[j].Get();
            // The index j names both the module and its player, so the two lists must keep the
            // same order. A finished module, or one whose player is not active, gets no update.
            if (!module || !m_playerSystem || !m_playerSystem->IsActive(int(j)) || module->IsFinished()) continue;
            module->FixedUpdatePre(child, *this, services.systems, time, scene.inputs, callbacks);
        }
    }

    // Driver tags fade once a real tick: they are not part of the state a
    // repredicted tick starts from.
    if (m_vehicles && !isReprediction)
        for (GameVehicle& vehicle : *m_vehicles)
            if (VehicleDriverWidgets* widgets = vehicle.m_driverWidgets.Get()) widgets->tags.Decay(time.dt);

    // The scene script.
    if (lua && !m_luaScene.Empty()) {
        tqPROFILE_ZONE("PreTick");
        ScriptPreTick(*lua, m_luaScene, tickScope, time.dt);
    }

    // The checkpoint bonuses and the sector energy of this tick. They outlive
    // the checkpoint step's scope, so they are members whose storage stays.
    m_checkpointBonus.clear();
    m_sectorEnergy.clear();
    // Stays an empty view when there is no wind system, so the energy step can apply it without a
    // test.
    ArrayView<const EnergyRequest> windRequests;
    if (m_energySystem) {
        // Both resets come before this tick's energy requests are applied further down, so they
        // must stay ahead of that step.
        m_energySystem->ResetKersFlags();
        m_energySystem->ResetGain();
    }

    // Wind: its impulses act at once.
    if (m_windSystem) {
        tqPROFILE_ZONE("Wind");
        // The result is allocated from the tick's scope and not from a child, because its requests
        // are still read at the energy step long after this block has closed.
        const WindSystem::PreTickResult wind = m_windSystem->PreTick(tickScope, time);
        windRequests = wind.requests;
        // Impulses go straight to the physics actors and bypass the force lists. An entry without
        // an actor is skipped.
        for (const WindSystem::Impulse& i : wind.impulses)
            if (i.actor) i.actor->AddImpulse({i.impulse.x, i.impulse.y, i.impulse.z});
    }

    // Copters: their list keeps its storage from tick to tick.
    m_tickForces2.clear();
    // The copters have a force list of their own, emptied before and after use, so their forces
    // are handed over here and never mix with those gathered in m_tickForces.
    OnCopterPreTick(time.dt);
    if (m_vehicles && !m_tickForces2.empty()) m_vehicles->AddForces(time.dt, PreTickView(m_tickForces2));
    m_tickForces2.clear();

    // The tick's forces and wings.
    m_tickForces.clear();
    m_tickWings.clear();
    // Room for one entry per vehicle slot is set aside up front. It is a starting size and no
    // limit: one car can add several drag, wing, fusion and boost forces, and push_back then grows
    // the list.
    m_tickForces.reserve(capacity);
    m_tickWings.reserve(capacity);
    m_checkpointBonus.reserve(capacity);
    m_sectorEnergy.reserve(capacity);

    // Gliders and aerodynamics.
    if (m_gliderSystem && m_vehicles) {
        tqPROFILE_ZONE("Glider");
        // The aerodynamic results live only in this child scope. That is enough, because the loops
        // below turn them into forces and wings held by member lists before the scope closes.
        Scope child(tickScope, "glider results");
        const ArrayView<GliderAeroResult> aero = m_gliderSystem->PreTick(child, time, *m_vehicles);
        tqPROFILE_ZONE("Aerodynamics");
        m_aeroForces.clear();
        m_aeroWings.clear();
        for (const GliderAeroResult& r : aero) {
            // Drag and wings are worked out from the body's physics state, so a vehicle without
            // one loses all its effects for this tick.
            const VehiclePhysicsResult* body = m_vehicles->GetPhysicsResult(r.vehicle);
            if (!body) continue;
            for (const DragEffect& d : r.effects.drag) {
                const float cd[3] = {d.Cd.x, d.Cd.y, d.Cd.z};
                const float size[3] = {d.size.x, d.size.y, d.size.z};
                PhysicsHelper::ApplyBoxDrag(*body, cd, d.pos, size, &m_aeroForces);
            }
            // A wing writes to both lists: its forces join the tick's forces, and its wing records
            // are assigned to the vehicles separately at the end.
            for (const WingEffect& w : r.effects.wings)
                PhysicsHelper::ApplyWing(*body, w.Cl, w.Cd, w.input, w.pos, w.width, w.height,
                                         {w.normal.x, w.normal.y, w.normal.z},
                                         {w.forward.x, w.forward.y, w.forward.z}, w.reverseEfficiency,
                                         w.maxSpeedCutoff, &m_aeroForces, &m_aeroWings);
        }
        for (const VehicleForce& f : m_aeroForces) m_tickForces.push_back(f);
        for (const VehicleWing& w : m_aeroWings) m_tickWings.push_back(w);
    }

    // Recovery and track systems.
    ArrayView<const EnergyRequest> kersRequests;
    // Only gathers the requests. They stay in the tick's scope and are applied first of all in the
    // energy step.
    if (m_kersSystem && m_vehicles) {
        tqPROFILE_ZONE("Kers");
        kersRequests = m_kersSystem->PreTick(tickScope, time, *m_vehicles);
    }
    // The areas are evaluated before the track effects, which take this list as input. It stays
    // empty when there is no area system.
    ArrayView<AoeResult> aoe;
    if (m_areaOfEffectSystem && m_vehicles) aoe = m_areaOfEffectSystem->PreTick(tickScope, *m_vehicles);
    // Collects energy, transfers, plasma and forces from the track effects. Each kind is applied
    // at its own place further down, so the struct has to live until the end of the tick.
    TrackEffectResults effects;
    const TrackSpatial* spatial = m_track ? m_track->GetTrackSpatial() : nullptr;
    if (m_trackEffectSystem && m_areaOfEffectSystem && m_vehicles && m_trackIconBillboards)
        m_trackEffectSystem->PreTick(effects, tickScope, time, aoe, *m_areaOfEffectSystem, *m_vehicles,
                                     *m_trackIconBillboards, spatial);
    // Runs after the effect system's own step and works on the same effect, area and billboard
    // objects.
    if (m_trackAbilitySystem && m_trackEffectSystem && m_areaOfEffectSystem && m_trackIconBillboards)
        m_trackAbilitySystem->PreTick(*m_trackEffectSystem, *m_areaOfEffectSystem, *m_trackIconBillboards);

    // Resets and respawns.
    if (m_checkpointSystem && m_vehicles) PreTickRespawns(tickScope, time);

    // Checkpoints.
    if (IsRaceStarted() && !HasRaceEnded() && m_checkpointSystem && m_vehicles) {
        tqPROFILE_ZONE("Checkpoint");
        // The checkpoint and sector results vanish with this scope, while their energy is applied
        // much later. That is why the loops below copy it into m_checkpointBonus and
        // m_sectorEnergy.
        Scope child(tickScope, "checkpoint results");
        const CheckpointSystem::TickOutputs out = m_checkpointSystem->PreTick(child, time, *m_vehicles, spatial);
        if (m_energySystem) {
            for (const CheckpointSystem::EnergyOutput& e : out.energy) {
                // The rules give bonuses in whole hundredths: a lap bonus of 25 becomes an energy
                // request of 0.25. A completed lap takes the lap value in place of the checkpoint
                // value, not on top of it.
                const u32 bonus = e.lap ? u32(m_raceRules.energyBonus.lap) : u32(m_raceRules.energyBonus.checkpoint);
                m_checkpointBonus.push_back({e.energy, 0.01f * float(bonus)});
            }
        }
        PreTickSectorTimes(services, time, out.sectorTimes, isReprediction);
        if (m_sectorUpgradeSystem) {
            const SectorUpgradeSystem::SectorTimesResult st =
                m_sectorUpgradeSystem->NewSectorTimes(child, time, *m_vehicles, out.sectorTimes);
            if (m_energySystem) {
                for (const SectorUpgradeSystem::SectorEnergyOutput& e : st.energy)
                    m_sectorEnergy.push_back({e.energy, e.amount});
            }
            // Stages are used here at once, while the child scope still holds them, so unlike the
            // energy they need no copy.
            if (m_sectorCellsSystem) m_sectorCellsSystem->ApplySectorStages(st.stages);
        }
    }

    // Fusion: sounds, track abilities, plasma, then the paid pushes.
    FusionResults fusion;
    // Stays null when the fusion step is skipped. The plasma list is then empty as well, and the
    // code below tests its size before it touches this pointer.
    float* fusionApplied = nullptr;
    if (m_fusionSystem && m_plasmaSystem && m_vehicles && IsRaceStarted()) {
        tqPROFILE_ZONE("Fusion");
        fusion = m_fusionSystem->PreTick(tickScope, time, *m_vehicles, *m_plasmaSystem, m_trackAbilitySystem);
        // One slot per plasma request, in the same order. ApplyRequests is handed these slots and
        // the loop after it reads from them how much of each request was paid.
        fusionApplied = tickScope.New<float[]>(fusion.plasma.Size());
        if (services.audio && !isReprediction) {
            for (const FusionResults::Audio& a : fusion.audio) {
                // An event sounds only with a script that isn't empty, a second value that is
                // present and false, and an event name. Anything missing leaves it silent.
                const auto script = m_vehicles->GetScript(a.vehicle);
                if (script.first && !script.first->Empty() && script.second && !*script.second && a.event)
                    services.audio->OnVehicleEvent(*script.first, a.event);
            }
        }
        // Track abilities go off before the plasma is applied, so they don't depend on the paid
        // shares worked out below.
        if (fusion.activations.Size() && m_trackAbilitySystem && m_trackEffectSystem && m_areaOfEffectSystem &&
            m_trackIconBillboards)
            ActivateTrackAbilities(tickScope, time.time, fusion.activations);
    }
    if (m_plasmaSystem && fusion.plasma.Size())
        m_plasmaSystem->ApplyRequests(fusion.plasma, ArrayView<float>(fusionApplied, fusion.plasma.Size()));
    if (m_plasmaSystem && IsRaceStarted() && fusion.plasma.Size()) {
        tqPROFILE_ZONE("FusionApply");
        tqAssertMsg(fusion.plasma.Size() == fusion.forces.Size(),
                    "fusionResults.plasma.Size() == fusionResults.forces.Size()");
        // Request i and force i belong together, so the lists must be of equal length. The shorter
        // one bounds the loop, which keeps the reads in range even if the assert doesn't stop a
        // mismatch.
        const u32 n = std::min(fusion.plasma.Size(), fusion.forces.Size());
        for (u32 i = 0; i < n; ++i) {
            // A request of 0.5 that was paid only 0.25 gives a share of 0.5, and the vehicle gets
            // half the push. A share of 0 adds no force.
            const float scale = PreTickPaidShare(fusionApplied[i], fusion.plasma[i].plasmaAdd);
            tqAssertMsg(scale >= 0.0f && scale <= 1.0f, "scale >= 0 && scale <= 1.f");
            if (scale > 0.0f) m_tickForces.push_back(PreTickScaled(fusion.forces[i], scale));
        }
    }

    // Boost: its burn is paid with the rest of the energy below.
    BoosterResults boost;
    float* boostApplied = nullptr;
    if (m_boosterSystem && m_vehicles && IsRaceStarted() && m_energySystem) {
        tqPROFILE_ZONE("Boost");
        // Reads the energy system before any of this tick's energy has been applied, so the
        // request is based on the balance at this point, while payment happens after the gains
        // below.
        boost = m_boosterSystem->PreTick(tickScope, time, *m_vehicles, *m_energySystem, m_fusionSystem);
        boostApplied = tickScope.New<float[]>(boost.energy.Size());
    }

    // Energy and plasma in their fixed order, then the paid boost.
    if (m_energySystem) {
        // The order decides the outcome. Recovery, wind, checkpoint, sector and track energy come
        // in first, then transfers between vehicles, and the boost spends last, so it can burn
        // energy gained in this same tick.
        m_energySystem->ApplyKersRequests(kersRequests);
        m_energySystem->ApplyRequests(windRequests);
        m_energySystem->ApplyRequests(PreTickView(m_checkpointBonus));
        m_energySystem->ApplySectorRequests(PreTickView(m_sectorEnergy));
        m_energySystem->ApplyRequests(ArrayView<const EnergyRequest>(effects.energy, effects.numEnergy));
        m_energySystem->ApplyTransfers(ArrayView<const EnergyTransfer>(effects.eXfers, effects.numEXfers));
        // Writes the paid part of each burn into boostApplied. When the boost step was skipped
        // this passes an empty list with a null view of size 0.
        m_energySystem->ApplySpendRequests(boost.energy, ArrayView<float>(boostApplied, boost.energy.Size()));
    }
    // Plasma from track effects arrives after fusion has been paid above, so it can pay for fusion
    // from the next tick on and not in this one.
    if (m_plasmaSystem) m_plasmaSystem->ApplyGains(ArrayView<const PlasmaRequest>(effects.plasma, effects.numPlasma));
    if (m_boosterSystem && IsRaceStarted() && boost.energy.Size()) {
        tqPROFILE_ZONE("BoostApply");
        tqAssertMsg(boost.energy.Size() == boost.forces.Size(),
                    "boostResults.energy.Size() == boostResults.forces.Size()");
        const u32 n = std::min(boost.energy.Size(), boost.forces.Size());
        for (u32 i = 0; i < n; ++i) {
            const float scale = PreTickPaidShare(boostApplied[i], boost.energy[i].energyAdd);
            tqAssertMsg(scale >= 0.0f && scale <= 1.0f, "scale >= 0 && scale <= 1.f");
            // The clamp keeps a force from exceeding the one requested even if the assert above
            // lets a stray share through: 1.2 would push with the full force and no more.
            if (scale != 0.0f) m_tickForces.push_back(PreTickScaled(boost.forces[i], std::clamp(scale, 0.0f, 1.0f)));
        }
    }

    // The race state, and the race's end.
    if (m_gameplay) PreTickRace(tickScope, services, time, scene, isReprediction);

    // Replays of drivers that finished, written once.
    if (IsRaceStarted() && m_checkpointSystem && !isReprediction && m_replayRecorders.Data() && m_vehicles) {
        // Read after the race step above, so a race that ends in this tick already has its replays
        // saved in this tick.
        const bool ended = HasRaceEnded();
        // Subtracts in double and narrows afterwards, so the race time stays precise even when the
        // clock itself has grown large.
        const float t = float(time.time - m_gameplay->m_raceStartTime);
        for (u32 j = 0; j < m_vehicles->Capacity(); ++j) {
            VehicleReplay* replay = m_replayRecorders[j];
            const GameVehicleId id = m_vehicles->GetVisibleVehicle(j);
            if (!replay || !id.IsValid()) continue;
            const GameVehicle* v = m_vehicles->Find(id);
            // A driver who has finished is saved while others still race, and the end of the race
            // saves the rest. The condition stays true on later ticks and nothing here notes an
            // earlier call, so writing only once depends on Save.
            if (ended || m_checkpointSystem->IsFinished(v->m_checkpoint.Get()))
                replay->Save(t, m_suppressReplaySave != 0, services.competition, id, services.background);
        }
    }

    // The profile keeps the sector upgrades' zone, empty since their work moved.
    if (m_sectorUpgradeSystem && m_vehicles) {
        tqPROFILE_ZONE("SectorUpgrade");
    }

    // Every force of the tick to the vehicles.
    if (m_vehicles) {
        tqPROFILE_ZONE("Vehicles");
        // The vehicles' own step comes before the wings and forces gathered over this tick are
        // handed to them.
        m_vehicles->PreTick(time.dt);
        if (!m_tickWings.empty()) m_vehicles->AssignWings(PreTickView(m_tickWings));
        if (!m_tickForces.empty()) m_vehicles->AddForces(time.dt, PreTickView(m_tickForces));
        // Track-effect forces never pass through m_tickForces. They are given straight from their
        // results, as an empty view when there were none.
        m_vehicles->AddForces(time.dt, ArrayView<const VehicleForce>(effects.forces, effects.numForces));
    }
    // Clearing drops the entries so that the next tick can't apply them a second time.
    m_tickForces.clear();
    m_tickWings.clear();
}

// Decides for each visible vehicle whether it must be put back on the track, then places them all
// in one call. The caller has to make sure that the checkpoint system and the vehicles exist.
void GameplayData::PreTickRespawns(Scope& tickScope, const FrameTimeSample& time) {
    tqPROFILE_ZONE("CheckpointReset");
    Scope child(tickScope, "checkpoint/reset results");
    // Each slot adds at most one entry, either a camera teleport or a respawn input, so the slot
    // count is enough room for each list.
    const u32 worstCase = m_vehicles->Capacity();
    TickList<CheckpointSystem::RespawnInput> inputs(child, worstCase);
    TickList<VehicleTeleport> teleports(child, worstCase);

    // Both systems update first, so the loop reads reset presses and zone hits of this tick and
    // not of the one before.
    if (m_resetSystem) m_resetSystem->PreTick(time);
    if (m_deathzoneSystem) m_deathzoneSystem->PreTick(*m_vehicles);

    const bool cameraToggle = m_cameraSystem && m_cameraSystem->IsFreeCameraOn();
    for (u32 j = 0; j < worstCase; ++j) {
        const GameVehicleId id = m_vehicles->GetVisibleVehicle(j);
        if (!id.IsValid()) continue;
        const GameVehicle& v = *m_vehicles->Find(id);
        const DeathzoneComponentId dz = v.m_deathzone.Get();
        const CheckpointComponentId cp = v.m_checkpoint.Get();
        const ResetComponentId rs = v.m_reset.Get();
        // A vehicle takes part only with all three components. One that lacks any of them is
        // neither respawned nor has its reset state written.
        if (!dz.IsValid() || !cp.IsValid() || !rs.IsValid()) continue;
        const DeathzoneComponent* zone = m_deathzoneSystem ? m_deathzoneSystem->Find(dz) : nullptr;
        const ResetComponent* reset = m_resetSystem ? m_resetSystem->Find(rs) : nullptr;
        const bool inZone = zone && zone->hitDeathzone;
        const bool outOfBounds = zone && zone->despawn;
        const bool resetPressed = reset && reset->resetJustRequested;
        // With the free camera on, leaving the bounds no longer respawns a car, so it can be taken
        // anywhere. A deathzone hit or a reset press still does.
        const bool respawn = inZone || resetPressed || (outOfBounds && !cameraToggle);
        // Written every tick, also with false, so a reset state set in one tick is taken back in
        // the next when no reason remains.
        if (m_resetSystem) m_resetSystem->SetReset(rs, respawn, respawn);
        if (!respawn) continue;
        if (cameraToggle && j == 0) {
            // The developer's free camera takes the first vehicle along.
            const VehiclePhysicsResult* body = m_vehicles->GetPhysicsResult(id);
            VehicleTeleport t;
            t.vehicle = id;
            // The car keeps its present orientation and only its position row is replaced below.
            // Without a body it is set upright with the identity.
            t.transform = body ? body->transform : Mat4Identity();
            const TVec3<float> at = m_cameraSystem->CameraPosition();
            t.transform[3] = {at.x, at.y, at.z, 1.0f};
            t.velocity = {0.0f, 0.0f, 0.0f};
            teleports.Push(t);
        } else {
            CheckpointSystem::RespawnInput in;
            in.id = cp;
            // A requested rollback makes the respawn restart the lap. An ordinary respawn passes
            // 0.
            in.restartLap = m_resetSystem && m_resetSystem->IsRollbackRequested(rs) ? 1 : 0;
            inputs.Push(in);
        }
    }

    const ArrayView<CheckpointSystem::RespawnOutput> out =
        m_checkpointSystem->Respawn(child, inputs.View(), time.time);
    for (const CheckpointSystem::RespawnOutput& r : out) {
        // A negative zone is raised to 0 before the unsigned cast, which would otherwise turn it
        // into a huge number.
        const float speed = GetRespawnSpeed(r.vehicle, u32(std::max(0, r.zone)));
        VehicleTeleport t;
        t.vehicle = r.vehicle;
        t.transform = r.transform;
        // The car leaves along the third row of its transform: a speed of 20 with the row (0, 0,
        // 1) gives a velocity of (0, 0, 20).
        t.velocity = {r.transform[2].x * speed, r.transform[2].y * speed, r.transform[2].z * speed};
        teleports.Push(t);
    }
    if (teleports.size) m_vehicles->PlaceVehicles(teleports.View());
}

// Passes each new sector time to the session log, the replay and the race state. A repredicted
// tick still reports finishes and closes plasma and energy, but writes no log or replay and plays
// no sound.
void GameplayData::PreTickSectorTimes(const Services& services, const FrameTimeSample& time,
                                      ArrayView<const SectorTimeOutput> sectorTimes, bool isReprediction) {
    // Allows one checkpoint sound per call however many local drivers cross at once. A winner also
    // clears it, so no checkpoint sound follows the finish line's.
    bool soundPending = true;
    for (const SectorTimeOutput& s : sectorTimes) {
        if (!s.vehicle.IsValid()) continue;
        if (s.vehicle.Value() == 1 && !isReprediction)
            SessionLogger::LogCheckpoint(m_sceneName.c_str(), s.lap, s.sector, s.time);
        int player = -1;
        if (!m_playerSystem || !m_playerSystem->FindPlayerByVehicle(s.vehicle, player)) continue;
        const u32 slot = s.vehicle.Index();
        // Null when no recorders exist or the index lies past the vehicle slots. The replay is
        // then skipped and the rest still runs.
        VehicleReplay* replay = m_replayRecorders.Data() && slot < m_vehicles->Capacity() ? m_replayRecorders[slot] : nullptr;
        if (replay && !isReprediction)
            replay->FinishLap(float(time.time - m_gameplay->m_raceStartTime), s.lap);
        // The finish is sector 3 of the last lap: with three laps, lap 3 sector 3 counts, while
        // lap 2 sector 3 is an ordinary checkpoint.
        if (s.lap == s32(m_raceRules.numLaps) && s.sector == 3) {
            const bool won =
                m_gameplay->OnVehicleFinished(s.vehicle, m_playerSystem->HasLocalController(player), time.time);
            const GameVehicle* v = m_vehicles->Find(s.vehicle);
            // Plasma and energy are closed for whoever crosses the finish, winner or not. A driver
            // who didn't win goes on to the ordinary checkpoint sound below.
            if (v && m_plasmaSystem) m_plasmaSystem->Finish(v->m_plasma.Get());
            if (v && m_energySystem) m_energySystem->Finish(v->m_energy.Get());
            if (won) {
                soundPending = false;
                if (services.audio && !isReprediction) services.audio->OnEvent("finishline");
                continue;
            }
        }
        if (soundPending && m_playerSystem->IsLocalDriver(player)) {
            soundPending = false;
            if (services.audio && !isReprediction) services.audio->OnEvent("checkpoint");
        }
    }
}

// Completes the activations and passes them on. Fusion uses it in the tick and upgrade purchases
// use it in the pre-update. It reads the vehicles, effects, areas and billboards without testing
// them, so each caller tests them first.
void GameplayData::ActivateTrackAbilities(Scope& tickScope, double now,
                                          ArrayView<TrackAbilityActivation> activations) {
    u32 teamMasks[TrackAbilitySystem::kTeams] = {};
    if (m_sectorUpgradeSystem) {
        const SectorUpgradeSystem::TeamSectorKeyMasks best = m_sectorUpgradeSystem->GetBestSectorLevels();
        for (u32 t = 0; t < TrackAbilitySystem::kTeams; ++t) teamMasks[t] = best.teamSectorKeyMask[t];
    }
    // Only complete requests go on: Activate needs the vehicle's state.
    TrackAbilityActivation* ready = tickScope.New<TrackAbilityActivation[]>(activations.Size());
    // Complete entries are packed to the front of the ready array, so a dropped one leaves no gap:
    // with the second of three dropped, entries 0 and 2 become 0 and 1.
    u32 numReady = 0;
    for (TrackAbilityActivation& e : activations) {
        tqAssertMsg(e.vehicle.IsValid(), "e.vehicle");
        const VehiclePhysicsResult* v = m_vehicles->GetPhysicsResult(e.vehicle);
        // Activate reads the vehicle's state: without one the activation is dropped.
        if (!tqVerifyMsg(v, "v")) continue;
        // The mask keeps the team in 0 to 7 before it is narrowed to a byte.
        e.vehicleTeam = u8(m_vehicles->GetTeamId(e.vehicle) & 7);
        // Keeps a pointer to the physics result and not a copy, so that result must stay in place
        // until Activate below has returned.
        e.vehicleState = v;
        e.sectorKeyMask = v->surfaceMask;
        ready[numReady++] = e;
    }
    TrackAbilityServices services;
    services.effects = m_trackEffectSystem;
    services.areas = m_areaOfEffectSystem;
    services.billboards = m_trackIconBillboards;
    services.spatial = m_track ? m_track->GetTrackSpatial() : nullptr;
    services.physics = m_physicsScene;
    services.colours = ArrayView<const TVec4<float>>(m_sectorHudColours, 10);
    m_trackAbilitySystem->Activate(now, ArrayView<const TrackAbilityActivation>(ready, numReady), services,
                                   teamMasks);
}

void GameplayData::PreTickRace(Scope& tickScope, const Services& services, const FrameTimeSample& time,
                               const TickScene& scene, bool isReprediction) {
    // The HUD pointer is withheld from a repredicted tick, so that tick can't write to it.
    m_gameplay->PreTick(time, isReprediction ? nullptr : scene.hud, m_sectorHudColours,
                        ArrayView<const rde::string>(m_teamColourNames.View()));
    // Everything below belongs to the end of the race. While UpdateResult returns false, the call
    // stops here.
    if (!m_gameplay->UpdateResult(time.time)) return;

    if (m_vehicles) {
        // Closes plasma and energy for all vehicles, including those that never crossed the finish
        // line.
        for (const GameVehicle& v : *m_vehicles) {
            if (m_plasmaSystem) m_plasmaSystem->Finish(v.m_plasma.Get());
            if (m_energySystem) m_energySystem->Finish(v.m_energy.Get());
        }
    }
    if (!services.competition || !m_playerSystem) return;
    GameVehicleId winner;
    s32 team = 0, reason = 0;
    m_gameplay->GetResult(winner, team, reason);
    const u32 slots = m_playerSystem->Capacity();
    ExpoWinnerData* winners = tickScope.New<ExpoWinnerData[]>(slots);
    u32 filled = 0;
    // Local drivers are packed from the front: with player 0 remote and players 1 and 2 local,
    // they take entries 0 and 1. The slot count guards the array even if there were more players
    // than capacity.
    for (u32 i = 0; i < m_playerSystem->NumPlayers() && filled < slots; ++i) {
        if (!m_playerSystem->IsLocalDriver(int(i))) continue;
        const GameVehicleId id = m_playerSystem->GetVehicle(int(i));
        const GameVehicle* v = m_vehicles ? m_vehicles->Find(id) : nullptr;
        ExpoWinnerData& w = winners[filled++];
        w.vehicle = id.Value();
        w.team = m_vehicles ? m_vehicles->GetTeamId(id) : 0;
        // Position and time need the vehicle and the checkpoint system. Without them the entry
        // keeps the values it was created with.
        if (v && m_checkpointSystem) {
            w.racePosition = s32(m_checkpointSystem->GetRacePosition(v->m_checkpoint.Get()));
            w.raceTime = m_checkpointSystem->GetRaceTime(v->m_checkpoint.Get());
        }
    }
    services.competition->SubmitRaceResult(winner.Value(), team, ArrayView<const ExpoWinnerData>(winners, slots));
}

}  // namespace tavik
