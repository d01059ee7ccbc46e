/*
 * Turns the state left by the simulation into the frame's GameVisual record, and on the way
 * handles force feedback, race-start cues and lap submissions. OnPostUpdate runs its steps in a
 * fixed order and, outside reprediction, calls ExportFrameVisuals to fill the arrays for vehicles,
 * players and lesson modules. UpdateGui is a second entry: BeginGuiFrames takes the GUI lock and
 * opens the contexts, the HUD draws, and ExportGuiTargets hands over what was drawn. Arrays made
 * here come from the frame's Scope, while locked views move into GameVisual so that their locks
 * stay held after the call.
 */
#include <algorithm>
#include <cmath>

#include "gameplay/controller_task.h"
#include "vehicle/vd_vehicle.h"
#include "gameplay/billboard_quads.h"
#include "gameplay/area_of_effect_system.h"
#include "gameplay/booster_system.h"
#include "gameplay/checkpoint_system.h"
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
#include "gameplay/track_effect_system.h"
#include "gameplay/upgrades_system.h"
#include "gameplay/vehicle_data.h"
#include "gameplay/wind_system.h"
#include "gameplay/wrong_way_system.h"
#include "gameplay/upgrade_menu_hooks.h"
#include "gameplay/race_hud_hooks.h"
#include "config/game_systems.h"
#include "online/leaderboards.h"
#include "online/expo_competition.h"
#include "records/camera_data.h"
#include "gameplay/gameplay_hooks.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/profile.h"
#include "tavik/core/string.h"
#include "tavik/core/thread/thread.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/imgui/imgui_lock.h"
#include "tavik/ui/gui_context.h"
#include "track/track.h"
#include "track/track_spatial.h"
#include "gameplay/heldinair.h"
#include "gameplay/lesson_module_hooks.h"
#include "vehicle/game_vehicle.h"
#include "vehicle/vehicle_export.h"

namespace tavik {

namespace {

// Stores a new locked view in the frame's slot. When the slot already holds
// the same lock (a second run of the hooks in one frame), the new view takes
// that lock over; a slot holding any other lock releases it first.
template <class T>
void PostUpdateHandOver(LockedView<T>& slot, const T& view, Futex& lock) {
    // If the slot already holds this lock, assigning over it would release the lock that the new
    // view is about to own; Disown makes the old view forget it first.
    if (slot.Holds(lock)) slot.Disown();
    slot = LockedView<T>(view, lock);
}

// The array lives in the given Scope and is not freed here. Callers skip entries, such as lesson
// modules without an active player, and count on New giving those a default value.
template <class T>
ArrayView<T> PostUpdateZeroed(Scope& scope, u32 n) {
    return ArrayView<T>(scope.New<T[]>(n), n);
}

// The visual holds frame-scope copies, so the frame's record owns no strings.
ArrayView<const char* const> TeamNameCopies(Scope& scope, ArrayView<const rde::string> names) {
    const u32 n = names.Size();
    const char** copies = n ? scope.Alloc<const char*>(n) : nullptr;
    if (!copies) return {};
    for (u32 i = 0; i < n; ++i) copies[i] = ScopeStrDup(scope, names[i].c_str());
    return ArrayView<const char* const>(copies, n);
}

}  // namespace

void GameplayData::OnPostUpdate(Scope& scope, GameSystems& systems, internal::ThreadId* worker,
                                const FrameTimeSample& frameTime, const FrameTimeSample& simTime,
                                const FrameTimeSample& visualTime, UserInputs& inputs, GameVisual& visual,
                                ControllerFeedback& feedback, bool isReprediction) {
    OnPostUpdate(scope, ServicesOf(systems), worker, frameTime, simTime, visualTime, inputs, visual, feedback,
                 isReprediction);
}

// When isReprediction is set, feedback, race start, cameras and the visual exports are skipped,
// while the scripts, track effects, checkpoints and wrong-way check still run, as do the lock
// handovers.
void GameplayData::OnPostUpdate(Scope& scope, const Services& services, internal::ThreadId* worker,
                                const FrameTimeSample& frameTime, const FrameTimeSample& simTime,
                                const FrameTimeSample& visualTime, UserInputs& inputs, GameVisual& visual,
                                ControllerFeedback& feedback, bool isReprediction) {
    // 1.
    LuaState* lua = services.lua && services.lua->L ? services.lua : nullptr;
    RaceState* race = m_gameplay.Get();

    // 2. The lesson modules, under the lock the pre-update took.
    if (m_tutorialModules.Data()) PostUpdateHandOver(visual.tutorialModules, m_tutorialModules, m_moduleLock);

    // 3-4. The scene script.
    if (lua) {
        // Optional: a script without it gets no ambient-occlusion settings.
        if (m_sceneHasGetAofx) visual.aofx = ScriptGetAofx(*lua, &scope);
        if (!m_luaScene.Empty()) {
            tqPROFILE_ZONE("LuaPostUpdate");
            visual.materialChanges = ScriptPostUpdate(*lua, m_luaScene, scope, simTime.dt);
        }
    }

    // 5. Force feedback of the local drivers still racing.
    if (race && m_state == GameSceneState::Gameplay && race->m_raceStarted && !(race->m_raceFinishTime > 0.0) &&
        !isReprediction && m_playerSystem && m_vehicles) {
        tqPROFILE_ZONE("ForceFeedback");
        for (u32 i = 0; i < m_playerSystem->NumPlayers(); ++i) {
            if (!m_playerSystem->IsLocalDriver(int(i))) continue;
            const Player& p = *m_playerSystem->GetPlayer(int(i));
            // The feedback has kEntries slots: another index would write past them.
            if (p.inputIndex < 0 || u32(p.inputIndex) >= ControllerFeedback::kEntries) continue;
            if (!p.vehicle.IsValid() || IsRaceFinished(p.vehicle)) continue;
            const GameVehicle* v = m_vehicles->Find(p.vehicle);
            if (!v) continue;
            // The slot follows the input index, not the player number: player 1 on input 0 writes
            // effects[0].
            VehicleFeedbackEffects& slot = feedback.effects[p.inputIndex];
            if (v->m_physicsVehicle) slot = static_cast<const VdVehicle&>(*v->m_physicsVehicle).feedback;
            // The tuning is set after the copy above, which replaces the whole slot and would
            // otherwise overwrite it.
            slot.tuning = v->m_forceFeedback;
        }
    }

    // 6. The race start and its countdown.
    if (race && m_raceRules.winCondition != GameRules::MainMenu && m_state == GameSceneState::Gameplay &&
        !isReprediction) {
        tqPROFILE_ZONE("RaceStarted");
        RaceAudioHooks* audio = services.audio;
        // The flag is replicated: a correction may clear it again, or bring it
        // set from the server's state before this machine's own frames
        // reached the start (a slow client whose clock jumped). What the
        // start plays goes through the race's own cues, once, whichever.
        RaceStartCues& cues = m_raceStartCues;
        // A start time of 0 means none is set. Once the time is reached the flag is written again
        // on each such run, so a cleared flag comes back, while the cues keep the sound and HUD
        // from repeating.
        if (race->m_raceStartTime > 0.0 && race->m_raceStartTime <= simTime.time) {
            race->m_raceStarted = true;
            if (cues.Follow(race->m_raceStartTime) && cues.TakeStart()) {
                if (m_hudManager) m_hudManager->ShowRaceHuds();
                if (audio) audio->OnEvent("racestarted");
                // One recorder slot per vehicle slot.
                const u32 slots = m_replayRecorders.Data() && m_vehicles ? m_vehicles->Capacity() : 0;
                for (u32 k = 0; k < slots; ++k)
                    if (m_replayRecorders[k]) m_replayRecorders[k]->Begin();
            }
        } else if (!race->m_raceStarted && HasRaceStartTime()) {
            // Rounds up, so 2.3 seconds left counts as 3 and exactly 2.0 as 2. With the start
            // still ahead the result is at least 1.
            const s32 secs = s32(std::ceil(race->m_raceStartTime - simTime.time));
            // audio is tested last, so the countdown cue is taken even when there is no audio to
            // play it.
            if (cues.Follow(race->m_raceStartTime) && cues.TakeCountdown(secs) && audio) audio->OnEvent("countdown");
        }
    }

    // 7.
    if (m_trackEffectSystem && m_vehicles && m_trackIconBillboards)
        m_trackEffectSystem->ExportVisualData(*m_trackIconBillboards, *m_vehicles,
                                              m_track ? m_track->GetTrackSpatial() : nullptr);

    // 8. Checkpoints: lap submissions and fade flashes.
    ArrayView<VehicleFadeFlash> flashes;
    // Runs before the cameras because the flashes it returns are handed to them below. Without
    // services.systems the submission keeps its default targets.
    if (m_checkpointSystem && m_vehicles && m_state == GameSceneState::Gameplay) {
        CheckpointSystem::LapSubmission submit;
        if (services.systems) {
            submit.leaderboards = services.systems->m_leaderboards.Get();
            submit.competition = services.systems->m_expoCompetition.Get();
        }
        flashes = m_checkpointSystem->PostUpdate(scope, submit, frameTime.dt, simTime, *m_vehicles,
                                                 race && race->m_raceStarted, race && race->m_raceFinishTime > 0.0,
                                                 m_raceRules.winCondition != GameRules::MainMenu, m_suppressReplaySave != 0,
                                                 m_raceRules);
    }

    // 9.
    if (!isReprediction && m_cameraSystem) {
        CameraFrameArgs cameraArgs;
        if (services.gpu) {
            cameraArgs.backBufferWidth = services.gpu->GetBackBufferWidth();
            cameraArgs.backBufferHeight = services.gpu->GetBackBufferHeight();
        }
        cameraArgs.headset = m_cameraSystem->Headset();
        cameraArgs.paused = visual.hold;
        cameraArgs.noRace = m_raceRules.winCondition == GameRules::MainMenu;
        cameraArgs.phase = m_state;
        cameraArgs.raceFinishTime = race ? race->m_raceFinishTime : 0.0;
        cameraArgs.checkpoints = m_checkpointSystem;
        cameraArgs.fadeFlashes = flashes;
        cameraArgs.inputs = &inputs;
        m_cameraSystem->OnPostUpdate(scope, visual, frameTime, cameraArgs);
    }

    // 10.
    tqAssertMsg(visual.visualDt >= 0.0f, "frameData.visualDt >= 0");
    // A NaN fails the comparison above as well, since NaN >= 0 is false; this second assert names
    // the cause.
    tqAssertMsg(!std::isnan(visual.visualDt), "!isnan(frameData.visualDt)");

    // 11. Phase values.
    visual.m_state = m_state;
    // When the race is null or the run is a reprediction, these fields keep what the record
    // already holds.
    if ((m_state == GameSceneState::Waiting || m_state == GameSceneState::Gameplay) && race && !isReprediction) {
        visual.raceStarted = race->m_raceStarted;
        visual.raceStartTime = race->m_raceStartTime;
        visual.scheduledRaceFinishTime = race->m_scheduledRaceFinishTime;
        visual.raceFinishingTime = race->m_raceFinishingTime;
        visual.raceFinishTime = race->m_raceFinishTime;
        visual.teamColourNames = TeamNameCopies(scope, m_teamColourNames.View());
    } else if (m_state == GameSceneState::Outro) {
        visual.outroTime = m_outroTime;
    }

    // 12.
    if (m_wrongWaySystem && m_track && m_track->m_pathData.points && race && m_state == GameSceneState::Gameplay &&
        race->m_raceStarted)
        m_wrongWaySystem->PostUpdate(m_track->m_pathData);

    // 13-17. What the presentation side sees of the simulation.
    if (!isReprediction) {
        tqPROFILE_ZONE("SimOutput");
        ExportFrameVisuals(scope, simTime, visualTime, inputs, visual);

        {
            tqPROFILE_ZONE("Developerdraw");
            if (services.systems) {
                // The lock lasts to the end of this block. When it was not obtained, or there is
                // no worker, DeveloperDraw still runs and gets null for that argument.
                ImGuiLock imgui;
                DebugDrawContext* draw =
                    worker ? services.systems->GetDebugDrawContext(*worker, frameTime.tick) : nullptr;
                DeveloperDraw(scope, *services.systems, draw, imgui ? &imgui : nullptr, frameTime.dt);
            }
        }
    }

    // 18-19 run while re-predicting too: the locks the pre-update took must
    // reach this frame's record, which releases them.
    if (m_sectorCellsSystem)
        PostUpdateHandOver(visual.sectorCellEnergies, m_sectorCellsSystem->EnergyCells(),
                           m_sectorCellsSystem->CellsLock());
    // This differs from PostUpdateHandOver: PostUpdate takes the render lock itself, so a lock
    // this slot still holds must really be released before the call. Disowning it would leave it
    // taken with nobody to free it.
    if (m_areaOfEffectSystem) {
        // A second run in one frame: painting locks again, so this frame's
        // earlier view lets go first.
        if (visual.areaOfEffect.Holds(m_areaOfEffectSystem->RenderLock())) visual.areaOfEffect.Release();
        LockedView<AreaOfEffectVisual*> view = m_areaOfEffectSystem->PostUpdate(scope);
        visual.areaOfEffect = std::move(view);
    }
}

// Fills the record part by part, and the order carries data: the vehicle records come from
// m_vehicles->PostUpdate, later systems write into them, and the sector upgrades are given the
// energies exported before them.
void GameplayData::ExportFrameVisuals(Scope& scope, const FrameTimeSample& simTime, const FrameTimeSample& visualTime,
                                      const UserInputs& inputs, GameVisual& visual) {
    if (m_trackIconBillboards) visual.trackIconBillboards = m_trackIconBillboards->ExportVisualData(scope);

    // 14.2 The lesson modules' own records.
    if (m_tutorialModules.Data()) {
        const u32 n = m_tutorialModules.Size();
        ArrayView<TutorialModuleVisual*> records = PostUpdateZeroed<TutorialModuleVisual*>(scope, n);
        // Records keep the module index, which is also the player index; a missing module or
        // inactive player leaves a null entry, so readers must test it.
        for (u32 j = 0; j < n; ++j)
            if (m_tutorialModules[j] && m_playerSystem && m_playerSystem->IsActive(int(j)))
                records[j] = m_tutorialModules[j]->ExportVisualData(scope);
        visual.tutorialVisuals = records;
    }

    // 14.3 Sectors, with the gameplay's colour tables.
    SectorData* sectors = m_sectorUpgradeSystem ? m_sectorUpgradeSystem->GetSectorData(scope) : nullptr;
    // Without a sector system, or when it gives no data, a default record is made so that the
    // colour tables below have a place to go.
    if (!sectors) sectors = scope.New<SectorData>();
    std::copy(m_barrierColours, m_barrierColours + SectorData::kColours, sectors->barrierColours);
    std::copy(m_sectorHudColours, m_sectorHudColours + SectorData::kColours, sectors->hudColours);
    std::copy(m_nameHudColours, m_nameHudColours + SectorData::kColours, sectors->nameHudColours);
    std::copy(m_trackColours, m_trackColours + SectorData::kColours, sectors->trackColours);
    visual.sectorData = sectors;

    // 14.4 The vehicles' records, which the systems below fill.
    ArrayView<VehicleData> vehicles;
    // Without vehicles, or when PostUpdate gives null, the view stays empty and the exports below
    // get zero records. The eight team colours are entries 1 to 8, so m_sectorHudColours needs at
    // least nine.
    if (m_vehicles) {
        // Entry 1 + team colours a team.
        const ArrayView<const TVec4<float>> teams(m_sectorHudColours + 1, 8);
        VehicleVisuals* v =
            m_vehicles->PostUpdate(scope, visualTime, *this, teams, m_resetSystem, !m_raceRules.isTutorial);
        visual.vehicleVisual = v;
        if (v) vehicles = v->vehicles;
    }

    // 14.5 Lesson vehicles held in the air.
    if (m_tutorialModules.Data()) {
        const u32 n = m_tutorialModules.Size();
        ArrayView<VehicleData> lesson = PostUpdateZeroed<VehicleData>(scope, n);
        for (u32 j = 0; j < n; ++j) {
            const LessonModuleHooks* m = m_tutorialModules[j].Get();
            if (HeldInAir* held = m ? m->GetHeldInAir() : nullptr) held->Export(lesson[j]);
        }
        visual.lessonVehicles = lesson;
    }

    // 14.6 Time values.
    visual.vrMenuHeight = m_vrMenuElevation;
    visual.visualTime = visualTime;
    // The copied time keeps its clock but gets its own step: a visualDt of 0.016 is passed on as
    // 0.016 while running and as 0 while held.
    visual.visualTime.dt = visual.hold ? 0.0f : visual.visualDt;
    // This is a pointer to the member, not a copy, so readers see later changes and need this
    // object to stay alive.
    visual.raceRules = &m_raceRules;

    // 14.7 Per-vehicle exports, in this order.
    const u32 slots = m_vehicles ? m_vehicles->Capacity() : 0;
    if (m_checkpointSystem) {
        visual.checkpoints = PostUpdateZeroed<CheckpointData>(scope, slots);
        m_checkpointSystem->ExportVisualData(simTime.time, visual.checkpoints);
    }
    if (m_windSystem) m_windSystem->ExportVisualData(vehicles);
    if (m_wrongWaySystem) m_wrongWaySystem->ExportVisualData(vehicles);
    if (m_gliderSystem) m_gliderSystem->ExportVisualData(vehicles);
    if (m_boosterSystem) m_boosterSystem->ExportVisualData(vehicles);
    if (m_fusionSystem) m_fusionSystem->ExportVisualData(vehicles);
    if (m_energySystem) {
        visual.energies = PostUpdateZeroed<EnergyData>(scope, slots);
        m_energySystem->ExportVisualData(visual.energies);
    }
    if (m_plasmaSystem) {
        visual.plasmas = PostUpdateZeroed<PlasmaData>(scope, slots);
        m_plasmaSystem->ExportVisualData(visual.plasmas);
    }
    if (m_kersSystem) m_kersSystem->ExportVisualData(vehicles);
    // Needs the energy system too, because the export is given the energies filled above; without
    // it that array would not have been made in this run.
    if (m_sectorUpgradeSystem && m_energySystem) {
        visual.sectorUpgrades = PostUpdateZeroed<SectorUpgradeData>(scope, slots);
        m_sectorUpgradeSystem->ExportVisualData(visual.sectorUpgrades, visual.energies);
    }
    if (m_upgradesSystem) visual.upgrades = m_upgradesSystem->ExportVisualData(scope, m_energySystem);

    // 14.8 The viewport of each driven vehicle.
    if (m_playerSystem) {
        // The index is the vehicle slot, turned back into an id to find its player. A vehicle
        // without a player keeps the viewport its record came with.
        for (u32 b = 0; b < vehicles.Size(); ++b) {
            int player = -1;
            if (!m_playerSystem->FindPlayerByVehicle(GameVehicleId::FromIndex(b), player)) continue;
            tqAssertMsg(m_playerSystem->GetPlayer(player)->inputIndex >= 0, "0 <= controllerIdx");
            vehicles[b].viewport = m_playerSystem->GetViewportIndex(player);
        }
    }

    // 14.9 Menus.
    if (m_sectorUpgradeMenu)
        m_sectorUpgradeMenu->ExportVisualData(vehicles);
    else
        for (VehicleData& d : vehicles) d.sectorMenu = -1;
    // Either missing part gives -1 in every record, so readers find the same value whichever of
    // the two is absent.
    if (m_abilityUpgradeMenu && m_playerSystem)
        m_abilityUpgradeMenu->ExportVisualData(vehicles, *m_playerSystem);
    else
        for (VehicleData& d : vehicles) d.abilityMenu = -1;

    // 14.10
    if (m_resetSystem) {
        visual.resets = PostUpdateZeroed<ResetData>(scope, m_resetSystem->Capacity());
        m_resetSystem->ExportVisualData(visual.resets);
    }
    if (m_playerSystem) visual.players = m_playerSystem->ExportVisual(scope, inputs);

    // 14.11 The frame takes the node movements queued since the last frame.
    m_nodeMovementRequests.swap(visual.nodeMovements);
}

void GameplayData::UpdateGui(Scope& scope, GameSystems& systems, const FrameTimeSample& visualTime,
                             const UserInputs& inputs, GameVisual& visual) {
    GuiScreen screen;
    if (gx::GpuDevice* gpu = systems.m_gpuDevice.Get()) {
        const gx::TextureInfo back = gpu->GetTextureInfo(systems.m_backBuffer.Get());
        screen.width = back.width;
        screen.height = back.height;
        const gx::TextureInfo headset = gpu->GetTextureInfo(systems.m_hmdTarget[0].Get());
        screen.headsetWidth = headset.width;
        screen.headsetHeight = headset.height;
    }
    screen.vr = systems.m_vr.Get() != nullptr;
    HudServices hud;
    hud.joysticks = systems.m_joystickDatabase.Get();
    hud.competition = systems.m_expoCompetition.Get();
    UpdateGui(scope, systems.m_lua.Get(), screen, visualTime, inputs, visual, hud);
}

void GameplayData::UpdateGui(Scope& scope, LuaState* lua, const GuiScreen& screen, const FrameTimeSample& visualTime,
                             const UserInputs& inputs, GameVisual& visual, const HudServices& hud) {
    // BeginGuiFrames returns with m_guiLock held, so ExportGuiTargets has to follow on each path,
    // even when no HUD manager or script draws; it either passes the lock on or frees it. begun
    // tells it which contexts were opened.
    const u32 begun = BeginGuiFrames(screen, visual);
    // 5.
    if (m_hudManager && lua)
        m_hudManager->UpdateGui(scope, *lua, m_guiContexts, visualTime, visual, m_raceRules.numLaps, inputs,
                                hud.joysticks, hud.competition, m_playerSystem, visual.leaderboard);
    ExportGuiTargets(begun, visual);
}

u32 GameplayData::BeginGuiFrames(const GuiScreen& screen, GameVisual& visual) {
    // 1. Taken again while this frame's view holds it would never come free.
    if (!visual.gui.Holds(m_guiLock)) m_guiLock.Lock(true);
    // The lists are cleared under the lock because the views that ExportGuiTargets stores point
    // straight into them, and a reader may use an earlier frame's view until that view lets the
    // lock go.
    m_scriptGuiDrawLists[0].clear();
    m_scriptGuiDrawLists[1].clear();
    m_guiTargets.clear();

    // 2. Viewport contexts follow their cameras; a split screen's last is full screen.
    const u32 n = m_guiContexts.Size();
    // With 3 contexts, 2 are viewports and the last covers the full screen; a single context is
    // itself a viewport, and 0 stays 0.
    const u32 viewports = n > 1 ? n - 1 : n;
    const u32 visible = std::min(viewports, visual.cameraData.Size());

    // 3-4. Contexts past 32 (none are made) would not fit the mask.
    u32 begun = 0;
    // Shifting a 32-bit value by 32 or more is undefined, which is why the loop also stops at 32.
    for (u32 i = 0; i < n && i < 32; ++i) {
        GuiContext* context = m_guiContexts[i].Get();
        if (!context) continue;
        // Starts from the full back buffer. A camera viewport replaces it, and failing that the
        // first context takes the headset size in VR.
        s32 x = 0, y = 0;
        u32 w = screen.width, h = screen.height;
        if (i < visible && visual.cameraData[i].hasViewport) {
            const gx::RenderPassViewport& r = visual.cameraData[i].viewport;
            x = r.x, y = r.y, w = r.width, h = r.height;
        } else if (i == 0 && screen.vr && screen.headsetWidth && screen.headsetHeight) {
            w = screen.headsetWidth, h = screen.headsetHeight;
        }
        // A back buffer of height 0 has no aspect: the context sits the frame out.
        if (h == 0) continue;
        // The virtual height is fixed and the width follows the aspect: a 2000 by 1000 area gets
        // twice kVirtualHeight.
        const float virtualWidth = std::round(float(w) / float(h) * GuiContext::kVirtualHeight);
        context->BeginFrame(x, y, s32(w), s32(h), virtualWidth);
        begun |= 1u << i;
    }
    return begun;
}

void GameplayData::ExportGuiTargets(u32 begun, GameVisual& visual) {
    // These counts repeat those of BeginGuiFrames and must stay the same, or a target could name a
    // camera other than the one its context was placed by.
    const u32 n = m_guiContexts.Size();
    const u32 viewports = n > 1 ? n - 1 : n;
    const u32 visible = std::min(viewports, visual.cameraData.Size());
    // 6. The contexts that drew.
    for (u32 i = 0; i < n && i < 32; ++i) {
        GuiContext* context = m_guiContexts[i].Get();
        if (!context || !(begun & (1u << i)) || !context->WasDrawn()) continue;
        if (m_guiTargets.empty()) m_guiTargets.reserve(16);
        GuiScreenTarget t;
        t.context = context;
        // With 3 contexts and 2 cameras, contexts 0 and 1 get cameras 0 and 1, and the full-screen
        // one gets -1.
        t.camera = i < visible ? s32(i) : -1;
        t.draw = true;
        m_guiTargets.push_back(t);
    }

    // 7.
    if (m_guiTargets.empty() && m_scriptGuiDrawLists[0].empty()) {
        // There is nothing to show, so the lock is given up here, once: an earlier view that holds
        // it releases it when replaced, otherwise it is unlocked directly. Doing both would unlock
        // twice.
        if (visual.gui.Holds(m_guiLock))
            visual.gui = LockedView<GuiData>();
        else
            m_guiLock.Unlock();
        return;
    }
    // The record points into the member vectors instead of copying them, so they must not change
    // until visual.gui lets the lock go.
    GuiData data;
    data.drawRecords =
        ArrayView<const GuiTarget>(m_scriptGuiDrawLists[0].data(), u32(m_scriptGuiDrawLists[0].size()));
    data.targets = ArrayView<GuiScreenTarget>(m_guiTargets.data(), u32(m_guiTargets.size()));
    // BeginGuiFrames skips locking when this frame's view already holds m_guiLock; the handover
    // then moves that one lock to the new data.
    PostUpdateHandOver(visual.gui, data, m_guiLock);
}

}  // namespace tavik
