// The gameplay's half of a fixed tick after the vehicles' step and the
// simulation override: it reads the fresh physics state.
#include <algorithm>

#include "gameplay/controller_task.h"
#include "vehicle/vd_vehicle.h"
#include "vehicle/vehicle_physics.h"
#include "gameplay/booster_system.h"
#include "gameplay/checkpoint_system.h"
#include "gameplay/energy_system.h"
#include "gameplay/fusion_system.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/glider_system.h"
#include "gameplay/plasma_system.h"
#include "gameplay/player_system.h"
#include "gameplay/race_camera_hooks.h"
#include "gameplay/sector_cells_system.h"
#include "gameplay/sector_pad_system.h"
#include "gameplay/sector_upgrade_system.h"
#include "gameplay/tick_list.h"
#include "gameplay/upgrades_system.h"
#include "config/game_systems.h"
#include "gameplay/gameplay_hooks.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/profile.h"
#include "tavik/motion/motion_output.h"
#include "tavik/phys/physx_scene.h"
#include "gameplay/tutorial_callbacks.h"
#include "gameplay/lesson_module_hooks.h"
#include "vehicle/game_vehicle.h"

namespace tavik {

namespace {

// The installed level of the first slot of that type; 0 when none.
s32 PostTickUpgradeLevel(const UpgradesComponent* u, AbilityConfig::AbilityType type) {
    if (!u) return 0;
    // The first matching slot wins: with slots {Boost 2, Engine 1, Boost 3}, asking for the boost
    // gives 2 and the last slot is not reached.
    for (const VehicleUpgrade& slot : u->installedUpgrades)
        if (slot.type == type) return s32(slot.upgradeLevel);
    return 0;
}

}  // namespace

// Builds the gameplay part of one replay sample. An unknown vehicle gives the default record, and
// a missing system or component leaves its field at the default, so a caller cannot tell a missing
// component from one that holds the default value.
VehicleSampleGameplay GameplayData::GetVehicleSampleGameplay(GameVehicleId vehicle) const {
    VehicleSampleGameplay e;
    const GameVehicle* v = m_vehicles ? m_vehicles->Find(vehicle) : nullptr;
    if (!v) return e;
    const UpgradesComponent* u = m_upgradesSystem ? m_upgradesSystem->Find(v->m_upgrades.Get()) : nullptr;
    e.boostLevel = PostTickUpgradeLevel(u, AbilityConfig::VehicleBoost);
    e.engineLevel = PostTickUpgradeLevel(u, AbilityConfig::VehicleEngine);
    e.wheelsLevel = PostTickUpgradeLevel(u, AbilityConfig::VehicleWheels);
    e.capacitorLevel = PostTickUpgradeLevel(u, AbilityConfig::VehicleCapacitor);
    if (const EnergyComponent* c = m_energySystem ? m_energySystem->Find(v->m_energy.Get()) : nullptr)
        e.energystore = c->energystore;
    if (const PlasmaComponent* c = m_plasmaSystem ? m_plasmaSystem->Find(v->m_plasma.Get()) : nullptr)
        e.plasma = c->plasma;
    if (const GliderComponent* c = m_gliderSystem ? m_gliderSystem->Find(v->m_glider.Get()) : nullptr)
        e.isAirmode = c->isAirmode;
    if (const BoosterComponent* c = m_boosterSystem ? m_boosterSystem->Find(v->m_booster.Get()) : nullptr)
        e.isBoosting = c->isBoosting;
    return e;
}

namespace {
// What the cameras ask the gameplay about a viewport.
class GameplayCameraQueries final : public CameraSceneQueries {
public:
    // Keeps a reference, so the object must not outlive the GameplayData it was made from.
    // OnPostTick creates it on the stack for a single camera call.
    explicit GameplayCameraQueries(const GameplayData& data) : m_data(data) {}
    bool IsRaceFinished(GameVehicleId vehicle) const override { return m_data.IsRaceFinished(vehicle); }

private:
    const GameplayData& m_data;
};
}  // namespace

void GameplayData::OnPostTick(Scope& tickScope, GameSystems& systems, const FrameTimeSample& time,
                              const TickScene& scene, bool isReprediction) {
    OnPostTick(tickScope, ServicesOf(systems), time, scene, isReprediction);
}

// The order matters. Replay samples are written before the sectors pay out, so a keyframe shows
// the energy and plasma from before this tick's sector requests. During a reprediction the replay,
// camera and motion steps are skipped, while the script, lessons, bumps, sectors and ramps run
// again.
void GameplayData::OnPostTick(Scope& tickScope, const Services& services, const FrameTimeSample& time,
                              const TickScene& scene, bool isReprediction) {
    tqPROFILE_ZONE("PostTick");
    LuaState* lua = services.lua;

    // Replay keyframes, once per real tick of a running race.
    if (m_state == GameSceneState::Gameplay && !isReprediction && m_gameplay && m_gameplay->m_raceStarted)
        PostTickReplaySamples(time);

    // The scene script.
    if (lua && !m_luaScene.Empty()) {
        tqPROFILE_ZONE("LuaPostTick");
        ScriptPostTick(*lua, m_luaScene, tickScope, time.dt);
    }

    // Lesson modules judge their objectives.
    if (m_tutorialModules.Data()) {
        const TutorialCallbacks callbacks(services.audio);
        // The index serves twice: module i belongs to player i, so the two lists must keep the
        // same order. A module whose player is inactive, or which has finished, is not ticked.
        for (u32 i = 0; i < m_tutorialModules.Size(); ++i) {
            LessonModuleHooks* module = m_tutorialModules[i].Get();
            if (!module || !m_playerSystem || !m_playerSystem->IsActive(int(i)) || module->IsFinished()) continue;
            module->FixedUpdatePost(tickScope, *this, services.systems, time, callbacks);
        }
    }

    // A bumped vehicle loses its running fusion.
    if (m_vehicles && lua) {
        // ProcessBumps is called even when there is no fusion system, and is skipped when there is
        // no Lua state. An id whose component is gone is passed over.
        const ArrayView<FusionComponentId> bumped = m_vehicles->ProcessBumps(tickScope, *lua);
        if (m_fusionSystem)
            for (FusionComponentId id : bumped)
                if (FusionComponent* f = m_fusionSystem->Find(id)) f->isFusionOn = false;
    }

    // Sector passes and their energy.
    if (m_energySystem) PostTickSectors(tickScope, time);

    // Cameras.
    if (!isReprediction && m_cameraSystem) {
        CameraTickArgs args;
        args.resets = m_resetSystem;
        args.checkpoints = m_checkpointSystem;
        args.gliders = m_gliderSystem;
        args.trackGroup = m_trackCollisionGroup;
        args.scene = &scene;
        args.option = scene.cameraOption;
        args.menuScene = m_raceRules.winCondition == GameRules::MainMenu;
        args.sceneValue = scene.sceneValue;
        args.physics = m_physicsScene;
        args.race = m_gameplay.Get();
        args.phase = m_state;
        // The hub's cameras look at the first spawn point when they have no target of their own.
        args.hub = scene.hub;
        args.hubVehicleReady = scene.hubVehicleReady;
        if (m_checkpointSystem && m_checkpointSystem->m_spawnPoints.Length())
            args.hubLookAt = m_checkpointSystem->m_spawnPoints[0][3];
        const GameplayCameraQueries queries(*this);
        args.queries = &queries;
        m_cameraSystem->OnPostTick(args, time, m_vehicles, *this);
    }

    // Motion platform and telemetry.
    if (services.motion && !isReprediction) {
        tqPROFILE_ZONE("motionsimulatorsystem");
        PostTickMotion(services, time, scene);
    }

    // A ramp holds only through ticks in which its kind of energy arrived.
    if (m_energySystem) {
        // The two ramps clear independently: with kers false and gain nonzero, recentKersGain
        // drops to 0 and recentSectorGain stays. This has to follow PostTickSectors, because that
        // call applies the tick's sector requests and an earlier check would judge the gain
        // without them.
        for (EnergyComponent& e : *m_energySystem) {
            if (!e.kers) e.recentKersGain = 0.0f;
            if (e.gain == 0) e.recentSectorGain = 0.0f;
        }
    }
}

// Writes one keyframe for each visible vehicle that has both a recorder and a physics result.
// Recorders are indexed by vehicle slot. m_gameplay is dereferenced unchecked, so callers must
// test it first, as OnPostTick does.
void GameplayData::PostTickReplaySamples(const FrameTimeSample& time) {
    if (!m_replayRecorders.Data() || !m_vehicles) return;
    // Subtracting first and narrowing afterwards gives race-relative time: at clock 100.5 with a
    // start at 90.0 the sample is stamped 10.5.
    const float t = float(time.time - m_gameplay->m_raceStartTime);
    for (u32 i = 0; i < m_vehicles->Capacity(); ++i) {
        VehicleReplay* replay = m_replayRecorders[i];
        const GameVehicleId id = m_vehicles->GetVisibleVehicle(i);
        const VehiclePhysicsResult* body = id.IsValid() ? m_vehicles->GetPhysicsResult(id) : nullptr;
        if (!replay || !body) continue;
        replay->WriteSample(t, *body, GetVehicleSampleGameplay(id));
    }
}

// Collects the tick's sector energy and plasma as requests and applies them together at the end.
// m_energySystem must not be null here: the last steps use it unchecked, and OnPostTick tests it
// before the call.
void GameplayData::PostTickSectors(Scope& tickScope, const FrameTimeSample& time) {
    const u32 capacity = m_vehicles ? m_vehicles->Capacity() : 0;
    // Steals: taking i and gain i belong to the same steal.
    TickList<EnergyRequest> plain(tickScope, capacity);
    TickList<EnergyRequest> takings(tickScope, capacity);
    TickList<EnergyRequest> gains(tickScope, capacity);
    TickList<PlasmaRequest> plasma(tickScope, SectorUpgradeSystem::s_numSectors);

    if (m_sectorUpgradeSystem && m_vehicles && m_track) {
        const SectorUpgradeSystem::TickResult r = m_sectorUpgradeSystem->PostTick(tickScope, m_track, time, *m_vehicles);
        for (const SectorUpgradeSystem::SectorEnergyOutput& e : r.energy) {
            // A request is a steal when the amount is negative and a valid second component is
            // named. An amount of +5, or of -5 with no valid otherEnergy, goes to the plain list.
            if (e.amount >= 0.0f || !e.otherEnergy.IsValid()) {
                plain.Push({e.energy, e.amount});
            } else if (!takings.Full() && !gains.Full()) {
                // Room is tested in both lists before either push. Otherwise one could take an
                // entry the other has no room for, and the later pairing by index would slip; a
                // steal that finds no room is dropped whole.
                takings.Push({e.energy, e.amount});
                // The gain is stored as the negated efficiency for now and becomes an amount once
                // the taking is known. With an efficiency of 0.5 it starts as -0.5, and a taken
                // value of -10 turns it into +5.
                gains.Push({e.otherEnergy, -e.transferEfficiency});
            }
        }
        if (m_plasmaSystem)
            for (const SectorUpgradeSystem::SectorPlasmaOutput& p : r.plasma) {
                PlasmaRequest req;
                req.plasmaComponent = p.plasma;
                req.plasmaAdd = p.amount;
                plasma.Push(req);
            }
    }

    if (m_sectorCellsSystem || m_sectorPadSystem) {
        // Without an upgrade system the sectors stay at owner -1 and stage 0. The braces list four
        // owners; if s_numSectors grew, the language would fill the added ones with 0, not -1, and
        // the levels list below would need more entries too.
        s32 owners[SectorUpgradeSystem::s_numSectors] = {-1, -1, -1, -1};
        u32 stages[SectorUpgradeSystem::s_numSectors][4] = {};
        if (m_sectorUpgradeSystem) {
            // These are read after the upgrade system's PostTick above, so an owner or stage
            // changed by that call reaches the cells and pads in the same tick.
            for (u32 s = 0; s < SectorUpgradeSystem::s_numSectors; ++s) {
                owners[s] = m_sectorUpgradeSystem->m_bestSectorTimes[s].ownerTeam;
                std::copy(std::begin(m_sectorUpgradeSystem->m_bestSectorTimes[s].stage),
                          std::end(m_sectorUpgradeSystem->m_bestSectorTimes[s].stage), stages[s]);
            }
        }
        if (m_sectorCellsSystem && m_vehicles) {
            // Cells get just the first stage entry of each sector, while the pads below get the
            // whole table.
            const u32 levels[SectorUpgradeSystem::s_numSectors] = {stages[0][0], stages[1][0], stages[2][0],
                                                                   stages[3][0]};
            for (const SectorCellsSystem::SectorCellOutput& c :
                 m_sectorCellsSystem->PostTick(tickScope, time, *m_vehicles, owners, levels))
                if (c.energy.IsValid()) plain.Push({c.energy, c.amount});
        }
        if (m_sectorPadSystem && m_vehicles) {
            const u32 players = m_playerSystem ? m_playerSystem->NumPlayers() : 1;
            for (const SectorPadSystem::SectorPadOutput& p :
                 m_sectorPadSystem->PostTick(tickScope, *m_vehicles, owners, stages, players))
                if (p.energy.IsValid()) plain.Push({p.energy, p.amount});
        }
    }

    // Plain requests go first, then takings, then gains. A vehicle that steals and is stolen from
    // in one tick is therefore drained before it receives, and its plain energy counts before
    // either.
    m_energySystem->ApplyRequestsOfKind(plain.View(), EnergySystem::Sector);
    // One result per taking; index i matches gains.data[i] because both lists were pushed
    // together.
    float* taken = tickScope.New<float[]>(takings.size);
    m_energySystem->ApplyRequestsOfKind(takings.View(), EnergySystem::Sector, ArrayView<float>(taken, takings.size));
    // The receiver gets what was really taken, times the efficiency.
    for (u32 i = 0; i < gains.size; ++i) gains.data[i].energyAdd *= taken[i];
    m_energySystem->ApplyRequestsOfKind(gains.View(), EnergySystem::Sector);
    if (m_plasmaSystem) m_plasmaSystem->ApplyGains(plasma.View());
}

namespace {

// The model's saved and internal records as the telemetry reads them.
void CopyMotionRecords(const CarState& state, const CarStateInternal& internal, MotionDrivetrain& drive,
                       MotionWheelInternals& wheels) {
    drive.wDiff = state.wDiff;
    drive.wDiffF = state.wDiffF;
    drive.wDiffR = state.wDiffR;
    drive.accel = state.accel;
    drive.clutch = state.clutch;
    drive.wEngine = state.wEngine;
    drive.steer_ang = state.steer_ang;
    drive.load = state.load;
    drive.turbo_pressure = state.turboPressure;
    // The count is clamped because it bounds the loop over the wheel arrays: -1 becomes 0, and
    // anything above kMaxWheels becomes kMaxWheels.
    drive.wheelCount = u32(std::clamp(state.num_wheels, 0, s32(MotionDrivetrain::kMaxWheels)));
    for (u32 i = 0; i < drive.wheelCount; ++i) {
        const WheelState& w = state.wheels[i];
        // This list is positional, so its order must follow the member order of the wheel record;
        // swapping two floats would still compile and mislabel the telemetry.
        drive.wheels[i] = {w.loadedRadius, w.cur_spring_len, w.damper_speed,     w.brake_tor,
                           w.w,            w.roll_angle,     w.roll_tyre_angle,  w.trans_Torque,
                           w.longtitude_force, w.secondForce, w.normalizedLongSlip, w.normalizedLatSlip};
        const CarSimTelemetry::Wheel& t = internal.wheels[i];
        MotionWheelInternals::Wheel& o = wheels.wheels[i];
        o.w0 = t.groundAngularVelocity;
        o.wa = t.measuredAngularAcceleration;
        o.groundDisplacement = t.sinkAmount;
        o.groundDiggable = t.sinkDepth;
        o.angularAcceleration = t.drivetrainAngularAcceleration;
        o.align_mom = t.aligningSum;
        o.camber = t.camberSlipSum;
        o.esp = t.espActivity;
        o.pressure = t.effectivePressure;
        // The two arrays pair by position: longitudinal, lateral, then normal force, which goes
        // out as vert_force. Reorder both or neither.
        const VdVec3* forces[3] = {&t.longitudinalForceSum, &t.lateralForceSum, &t.normalForceSum};
        float* outs[3] = {o.long_force, o.lat_force, o.vert_force};
        for (int f = 0; f < 3; ++f) {
            outs[f][0] = forces[f]->x;
            outs[f][1] = forces[f]->y;
            outs[f][2] = forces[f]->z;
        }
        o.staticMode = t.lowSpeedMode != 0;
    }
    wheels.tc = internal.tcFuelRestriction;
    wheels.torque = internal.engineTorque;
    wheels.blowoff = internal.turboDeficit;
    wheels.fDiffM = internal.centerViscousTorque;
    wheels.fDiffF = internal.frontViscousTorque;
    wheels.fDiffR = internal.rearViscousTorque;
    wheels.torqueEngine = internal.smoothEngineTorque;
    wheels.torqueEngine2 = internal.smoothClutchEngineTorque;
    wheels.torqueGearbox = internal.smoothClutchWheelTorque;
    wheels.torqueDiff = internal.smoothTorqueDifference;
    wheels.torqueClutchLimit = internal.smoothClutchCapacity;
    wheels.torqueClutchSlip = internal.smoothClutchSlip;
}

}  // namespace

// Sends the vehicle in slot 0 to the motion output. services.motion must be set, which OnPostTick
// checks. The race and readout records built here are locals that data points to, so they have to
// live until Push returns.
void GameplayData::PostTickMotion(const Services& services, const FrameTimeSample& time, const TickScene& scene) {
    MotionOutput& motion = *services.motion;
    const GameVehicleId id = m_vehicles ? m_vehicles->GetVisibleVehicle(0) : GameVehicleId();
    PhysicsVehicle* physics = id.IsValid() ? m_vehicles->GetPhysicsVehicle(id) : nullptr;
    if (m_raceRules.winCondition == GameRules::MainMenu || !physics || !m_cameraSystem) {
        motion.Pause(time.time);
        return;
    }

    // The lookup is dereferenced unchecked because the physics vehicle was just found for the same
    // id.
    const GameVehicle& v = *m_vehicles->Find(id);
    MotionOutputRaceData race;
    const CheckpointComponent* cp = m_checkpointSystem ? m_checkpointSystem->Find(v.m_checkpoint.Get()) : nullptr;
    const bool lapStarted = cp && !cp->checkpoints_crossed.empty();
    if (lapStarted) {
        const s32 lap = cp->checkpoints_crossed.back().pos.lap;
        // Laps are counted from 0 internally and shown from 1: a last crossing with lap 2 is
        // reported as lap 3.
        race.lap = 1 + lap;
        race.laps = s32(m_raceRules.numLaps);
        race.position = 1;
        race.competitors = 1;
        race.currentLapTime = float(time.time - m_checkpointSystem->GetLapStartTime(cp->checkpoints_crossed, lap));
        // A negative bestLap means no best lap yet and gives 0, so GetLapTime is not asked for it.
        race.bestLapTime = cp->bestLap >= 0 ? m_checkpointSystem->GetLapTime(cp->checkpoints_crossed, cp->bestLap) : 0.0f;
        race.lastLapTime = m_checkpointSystem->GetLapTime(cp->checkpoints_crossed, lap - 1);
        // The run resumes at each spawn.
        race.time = cp->spawnTime;
    }

    MotionOutputVehicleData data;
    data.vehicle = physics;
    data.physics = m_vehicles->GetPhysicsResult(id);
    data.race = lapStarted ? &race : nullptr;
    data.viewport = scene.firstViewport;
    int player = -1;
    if (scene.inputs && m_playerSystem && m_playerSystem->FindPlayerByVehicle(id, player)) {
        const UserInputs::UserInput* user = scene.inputs->FindUser(m_playerSystem->GetInputIndex(player));
        data.input = user ? &user->vehicle : nullptr;
    }
    const BoosterComponent* booster = m_boosterSystem ? m_boosterSystem->Find(v.m_booster.Get()) : nullptr;
    const FusionComponent* fusion = m_fusionSystem ? m_fusionSystem->Find(v.m_fusion.Get()) : nullptr;
    const GliderComponent* glider = m_gliderSystem ? m_gliderSystem->Find(v.m_glider.Get()) : nullptr;
    // The conditional operator binds more loosely than || and &&, so the whole test picks the
    // value: either an active booster or a running fusion gives 1.
    data.boost = (booster && booster->isBoosting) || (fusion && fusion->isFusionOn) ? 1.0f : 0.0f;
    data.air = glider && glider->isDrsActive ? 1.0f : 0.0f;
    data.airMode = glider && glider->isAirmode;

    // The engine reads the vehicle through a copy of the values it needs.
    const VdVehicle& vd = *static_cast<const VdVehicle*>(physics);
    data.feedback = &vd.feedback;
    MotionVehicleReadout readout;
    MotionDrivetrain drivetrain;
    MotionWheelInternals internals;
    if (const VehiclePhysicsResult* result = data.physics) {
        readout.pose = result->transform;
        readout.linearVelocity = TVec4FromVec3(result->velocity, 0.0f);
        readout.angularVelocity = TVec4FromVec3(result->avelocity, 0.0f);
        readout.centerOfMass = TVec4FromVec3(result->localCenterOfMass, 0.0f);
        // Both records are needed: the wheel states come from one and the tyre forces from the
        // other, so with either missing the two pointers keep their defaults.
        if (result->stateBackup && result->stateInternal) {
            CopyMotionRecords(*result->stateBackup, *result->stateInternal, drivetrain, internals);
            readout.drivetrain = &drivetrain;
            readout.internals = &internals;
        }
    }
    readout.speed = vd.speed;
    readout.rpm = vd.rpm;
    readout.maxRpm = vd.revLimiterRPM;
    readout.abs = vd.absActiveWheels;
    readout.traction = vd.tractionControlOn ? 0.0f : 1.0f;
    readout.gear = vd.gear;
    float maxSteer = 0.0f;
    readout.steerAngle = vd.GetSteeringAngles(&maxSteer, nullptr, &readout.steerInput);
    // Converts radians to degrees: a limit of 0.5 becomes about 28.65.
    readout.maxSteerDegrees = maxSteer * 57.29577951308232f;
    readout.clutch = vd.clutch;
    if (data.input) {
        readout.throttle = data.input->accel.value;
        readout.brake = data.input->brake.value;
    }
    const TVec4<float>* wheelTops = m_vehicles->GetWheelTopPositions(id);
    for (u32 i = 0; i < 4; ++i) {
        readout.slip[i][0] = vd.wheelSkid[i][0];
        readout.slip[i][1] = vd.wheelSkid[i][1];
        readout.surface[i] = s32(vd.wheelContacts[i].effect);
        if (wheelTops) readout.wheelPosition[i] = wheelTops[i];
    }
    data.readout = &readout;

    const TVec3<float> camera = m_cameraSystem->FirstCameraPosition();
    motion.Push(data, camera, time.time);
    MotionOutputWeb* web = motion.GetWebOutput();
    if (!web) return;

    // A client's configuration, taken once; applied outside the web lock.
    rde::string text;
    if (!web->TakePendingConfig(text)) return;
    // The effect of a configuration can show from a later tick at the earliest, since this tick's
    // readout has already been pushed.
    const bool accepted = m_vehicles->ApplyConfigText(id, services.lua, text.c_str());
    web->PostMessage(accepted ? "Config accepted" : "Config rejected");
}

}  // namespace tavik
