// The physics scene's five callbacks around the fixed steps, and the scene's
// own work before and after them.
#include <cmath>

#include "gameplay/checkpoint_system.h"
#include "gameplay/player_system.h"
#include "gameplay/race_camera_hooks.h"
#include "gameplay/race_state.h"
#include "gameplay/sector_upgrade_system.h"
#include "tavik/motion/motion_output.h"
#include "vehicle/game_vehicle.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/controller_task.h"
#include "records/frame_time.h"
#include "records/player_name_pos.h"
#include "records/results_menu_input.h"
#include "config/game_systems.h"
#include "scene/game_scene.h"
#include "scene/step_presentation_hooks.h"
#include "tavik/core/assert.h"
#include "tavik/core/profile.h"
#include "tavik/input/controller_feedback.h"
#include "tavik/phys/physx_scene.h"
#include "tavik/phys/vehicle_system.h"

namespace tavik {

namespace {

// The tick here is the frame index, unlike FixedTime::tick, which counts physics steps. The two
// must not be compared.
FrameTimeSample SceneFrameSample(const FrameTime& time) {
    FrameTimeSample s;
    s.time = time.time;
    s.dt = time.delta;
    s.previousTime = time.prevTime;
    s.tick = time.frameIndex;
    return s;
}

// Built anew for each call, so the gameplay sees the present hub and HUD. Either may be null, and
// hubVehicleReady is false without a hub.
GameplayData::TickScene SceneTickView(GameScene& scene) {
    StepPresentationHooks& present = scene.Presentation();
    GameplayData::TickScene view;
    view.inputs = scene.m_userInputs;
    view.hud = present.TickHud();
    view.hub = present.TickHub();
    view.hubVehicleReady = present.IsHubVehicleShown();
    return view;
}

}  // namespace

// Seeds the shared clock from the physics scene and points the context at the caller's objects.
// Nothing is copied, so all of them must live until the run of callbacks is over. Both the live
// frame and Step fill their callbacks this way, each with its own FixedTime.
void GameScene::GetSimTickCallbacks(Scope& frameScope, GameSystems& systems, internal::ThreadId& t,
                                    SimTickCallbacks& out, float stepLength, FixedTime& fixedTime,
                                    const FrameTime& time, GameVisual& visual, ControllerFeedback& feedback,
                                    const bool& repredicting) {
    const PhysXScene* physics = m_gameplay ? m_gameplay->m_physicsScene : nullptr;
    const double simTime = physics ? physics->m_stepper.m_time.simulatedTime : 0.0;
    fixedTime.time = simTime;
    // The clock starts as if the last step had just ended: at 10.0 with a step of 0.01,
    // previousTime is 9.99.
    fixedTime.previousTime = simTime - stepLength;
    fixedTime.dt = stepLength;
    // This is the number of steps already done. PreTick raises it before use, so with 500 done the
    // first step of the run is tick 501.
    fixedTime.tick = physics ? physics->m_stepper.m_time.totalSteps : 0;

    SimTickCallbacks::Context& c = out.context;
    c.scene = this;
    c.frameScope = &frameScope;
    c.systems = &systems;
    c.thread = &t;
    c.fixedTime = &fixedTime;
    c.frameTime = &time;
    c.visual = &visual;
    c.feedback = &feedback;
    // Kept as an address, so the callbacks read the flag's value at the time they run.
    c.repredicting = &repredicting;
}

// Runs once before the steps. Here the clock describes the frame: dt is the frame's delta, not the
// step length. PreTick changes it over to steps.
void SimTickCallbacks::PreUpdate::operator()(double time, float, int count) const {
    FixedTime& fixed = *c->fixedTime;
    fixed.time = time;
    fixed.previousTime = time - c->frameTime->delta;
    fixed.dt = c->frameTime->delta;
    // A paused simulation, a lesson between activities and the hub give
    // the pads no vibration and hold the motion platforms.
    if (!*c->repredicting && (c->visual->hold || !c->visual->tutorialRunning || c->scene->Presentation().InHub())) {
        // Only the live run gets here. A replay goes over ticks already played and must not touch
        // the pads or the platforms.
        c->feedback->paused = 1;
        if (MotionOutput* motion = c->systems->m_motionOut.Get()) motion->Pause(time);
    }
    // The count is raised to zero before the cast, since -1 would become 4294967295 steps. The
    // user inputs must exist, as they are passed on by reference without a test.
    c->scene->OnPreUpdate(*c->frameScope, *c->systems, *c->frameTime, fixed, u32(count < 0 ? 0 : count),
                          *c->scene->m_userInputs, *c->visual, *c->feedback, *c->repredicting);
}

// Starts a fixed step by moving the shared clock to it. SimOverride and PostTick only read that
// clock, so this has to run before them in each step.
void SimTickCallbacks::PreTick::operator()(double time, float step) const {
    FixedTime& fixed = *c->fixedTime;
    fixed.time = time;
    fixed.previousTime = time - step;
    fixed.dt = step;
    ++fixed.tick;
    GameScene& scene = *c->scene;
    GameplayData* game = scene.m_gameplay;
    if (game) game->OnPreTick(*c->frameScope, *c->systems, fixed, SceneTickView(scene), *c->repredicting);
    // The hub follows the gameplay's own pre-tick and is stepped even without gameplay data. There
    // is no test for repredicting, so replayed ticks step the hub as well.
    scene.Presentation().StepHubTick(game ? game->m_vehicles : nullptr, fixed);
}

void SimTickCallbacks::SimOverride::operator()(double time, float step) const {
    const FixedTime& fixed = *c->fixedTime;
    // Exact equality is meant: PreTick stored this same value, so a difference shows that the
    // callbacks of two steps got mixed.
    tqAssertMsg(fixed.time == time, "fixedTime.time == absTime");
    GameplayData* game = c->scene->m_gameplay;
    // Without a track there is nothing to override the simulation with, and the step goes on as it
    // is.
    if (!game || !game->m_track) return;
    SimTickRecord tick;
    tick.simTime = fixed.time;
    tick.tick = fixed.tick;
    tick.dt = step;
    game->OnSimOverride(*c->frameScope, tick, *game->m_track);
}

void SimTickCallbacks::PostTick::operator()(double time, float) const {
    const FixedTime& fixed = *c->fixedTime;
    tqAssertMsg(fixed.time == time, "fixedTime.time == absTime");
    GameScene& scene = *c->scene;
    if (GameplayData* game = scene.m_gameplay)
        game->OnPostTick(*c->frameScope, *c->systems, fixed, SceneTickView(scene), *c->repredicting);
}

// Runs once after the steps, puts the clock back into frame terms, blends the poses for display
// and then hands over to OnPostUpdate. fixed.time is left alone: it holds the last step's time, or
// the pre-update's if no step ran.
void SimTickCallbacks::PostUpdate::operator()(double time, float, int) const {
    FixedTime& fixed = *c->fixedTime;
    fixed.previousTime = time - c->frameTime->delta;
    fixed.dt = c->frameTime->delta;
    // A tolerance of one microsecond, where the step callbacks want equality, because this time
    // need not be the very value that was stored.
    tqAssertMsg(std::fabs(fixed.time - time) < 1.0 / (1000 * 1000),
                "abs(fixedTime.time - absTime) < 1.0 / (1000*1000)");
    GameScene& scene = *c->scene;
    GameplayData* game = scene.m_gameplay;
    PhysXScene* physics = game ? game->m_physicsScene : nullptr;
    // Replayed ticks are not shown, so their poses are not blended.
    if (!*c->repredicting && physics) {
        tqPROFILE_ZONE("Interpolate");
        tqPROFILE_ZONE("InterpolatePhysics");
        const double step = physics->m_stepper.m_time.fixedStep;
        // The displayed state lags the simulated one by this share of a step.
        const double alpha = step > 0.0 ? -(physics->m_stepper.m_time.interpolationOffset / step) : 0.0;
        // The offset is negative when the display lags. With a step of 0.01 and an offset of
        // -0.004, alpha is 0.4. Physics, vehicles and camera must all get the same alpha, or the
        // camera would drift against what it follows.
        physics->m_transforms.Interpolate(alpha);
        if (physics->m_vehicleSystem) internal::VehicleSystemInterpolate(*physics->m_vehicleSystem, float(alpha), physics->Vehicles());
        if (game->m_cameraSystem) game->m_cameraSystem->InterpolatePoses(alpha);
    }
    // Comes after the blending, so the post-update works with the poses that will be shown.
    scene.OnPostUpdate(*c->frameScope, *c->systems, *c->thread, *c->frameTime, fixed, *scene.m_userInputs,
                       *c->visual, *c->feedback, *c->repredicting);
}

// The live frame steps hub, pause menu and race results first, then the gameplay. A replay runs
// only the gameplay part, so menus do not react twice to the same inputs.
void GameScene::OnPreUpdate(Scope& frameScope, GameSystems& systems, const FrameTime& time, FixedTime& fixedTime,
                            u32 steps, UserInputs& inputs, GameVisual& visual, ControllerFeedback&,
                            bool repredicting) {
    tqPROFILE_ZONE("PreUpdate");
    // Set before the gameplay test, so a scene without gameplay data still reports that a switch
    // is loading.
    visual.switchRequested = m_transition && m_transition->IsLoading();
    if (!m_gameplay) return;
    GameplayData& game = *m_gameplay;
    if (!repredicting) {
        StepPresentationHooks& present = Presentation();
        present.StepHubFrame(frameScope, inputs, fixedTime, visual, &systems);
        present.StepPauseMenu(frameScope, inputs, game.GetNumLocalPlayers(), systems.m_audio.Get(),
                              IsPauseMenuBlocked(), game.m_playerSystem, visual);
        UpdateRaceResults(frameScope, systems, time, fixedTime, inputs, visual);
    }
    game.OnPreUpdate(frameScope, systems, SceneFrameSample(time), fixedTime, s32(steps), inputs, visual, *this,
                     repredicting);
}

// A start time of zero or less counts as not started. The state is tested too, so the clock stops
// counting as running when the outro begins, although the start time is still set.
bool GameScene::IsRaceClockRunning() const {
    const RaceState* race = m_gameplay ? m_gameplay->m_gameplay.Get() : nullptr;
    return race && m_gameplay->m_state == GameSceneState::Gameplay && race->GetStartTime() > 0.0;
}

bool GameScene::IsPauseMenuBlocked() const {
    // Open before and during the race: a player may always leave it or pause.
    const RaceState* race = m_gameplay ? m_gameplay->m_gameplay.Get() : nullptr;
    // Without a race, as may be the case in the hub, opening is not blocked.
    return race && (m_gameplay->m_state == GameSceneState::Outro || race->IsRaceFinished());
}

// Steps the results menu of each local player whose vehicle has finished, and marks the results as
// finished once enough players are done. That mark is what IsRaceOver looks at to let the scene
// switch go ahead. The gameplay data must exist; OnPreUpdate tests for it.
void GameScene::UpdateRaceResults(Scope& frameScope, GameSystems& systems, const FrameTime& time,
                                  const FixedTime& fixedTime, UserInputs& inputs, GameVisual& visual) {
    GameplayData& game = *m_gameplay;
    const PlayerSystem* players = game.m_playerSystem;
    RaceState* race = game.m_gameplay.Get();
    if (!game.m_checkpointSystem || !players) return;
    const bool gameplay = game.m_state == GameSceneState::Gameplay;
    // The same condition as in IsRaceOver. Returning here also keeps the finishing time from being
    // set again on later frames.
    const bool over = game.m_state == GameSceneState::Outro ||
                      (gameplay && race && race->m_raceResultsFinishedTime > 0.0);
    if (over) return;
    tqPROFILE_ZONE("CheckpointSystem");
    const bool raceFinished = race && gameplay && race->m_raceFinishTime > 0.0;
    // With no human player nobody could close a menu, so the results would never end by
    // themselves.
    if (raceFinished && players->m_numHumanPlayers == 0) {
        race->SetRaceResultsFinished(fixedTime.time);
        return;
    }
    GameVehicleId winner;
    s32 winnerTeam = 0, winReason = 0;
    // No menu is stepped until the race can name a result, even for a vehicle that is already
    // finished.
    if (!race || !race->GetResult(winner, winnerTeam, winReason)) return;
    int winnerRow = -1;
    // Stays in place when there is no valid winner or no player drives the winning vehicle.
    // Otherwise it points into the player's own string and is only good for this call.
    const char* winnerName = "No one";
    if (winner.IsValid() && players->FindPlayerByVehicle(winner, winnerRow)) {
        if (const Player* p = players->GetPlayer(winnerRow)) winnerName = p->name.c_str();
    }

    StepPresentationHooks& present = Presentation();
    // Only menus stepped after the whole race has finished are counted. With four counted, three
    // must be done (3 + 1 >= 4) and two are not enough. With two, one is enough; with one, that
    // one must be done. With none counted nothing ends, because at least one has to be done.
    u32 counted = 0, done = 0;
    for (u32 row = 0; row < players->NumPlayers(); ++row) {
        const Player* p = players->GetPlayer(int(row));
        const s32 c = LocalController(int(row));
        // Only the first four controllers have results menus.
        if (!p || c < 0 || !present.HasResultsMenu(u32(c)) || !p->vehicle.IsValid()) continue;
        // A player may finish ahead of the others and see the menu while they still drive.
        const bool finished = raceFinished || game.IsRaceFinished(p->vehicle);
        if (!finished) continue;
        ResultsMenuInput in;
        in.frameScope = &frameScope;
        in.lua = systems.m_lua.Get();
        // A negative index fails the capacity test already, since the cast makes it huge. Such a
        // player gets a null user, and the menu is still stepped.
        const UserInputRecord* user = u32(p->inputIndex) < inputs.Capacity() && p->inputIndex >= 0
                                          ? &inputs.users[p->inputIndex]
                                          : nullptr;
        in.menuInput = user;
        in.vehicleInput = user;
        in.time = &time;
        // The menu input only borrows: the gameplay data, the rules, the frame time and the name
        // must stay in place during the step.
        in.raceInfo = &game;
        in.vehicleFinished = finished;
        in.raceFinished = raceFinished;
        in.captureMode = m_config.resultsMode == GameSceneConfig::kCaptureResults;
        in.playerIndex = row;
        in.vehicleId = u16(p->vehicle.Value());
        in.raceOver = raceFinished;
        in.winner = p->vehicle == winner;
        in.winnerName = winnerName;
        in.counters[0] = race->m_winReason;
        in.counters[1] = race->m_winnerTeam;
        const GameVehicle* vehicle = game.m_vehicles ? game.m_vehicles->Find(p->vehicle) : nullptr;
        // Zero stands for no known position: the vehicle is gone or has no valid checkpoint yet.
        in.racePosition = vehicle && vehicle->m_checkpoint.Get().IsValid()
                              ? game.m_checkpointSystem->GetRacePosition(vehicle->m_checkpoint.Get())
                              : 0;
        in.splitScreen = game.GetNumLocalPlayers() > 1;
        in.rules = &game.m_luaGameRules;
        in.gameRules = s32(game.m_raceRules.winCondition);
        // The one rules value without a name has no results screen.
        in.skipResults = in.gameRules == 1;
        // Menus and visuals go by controller, while in.playerIndex is the row among all players.
        // The two differ as soon as a row is not a local player.
        visual.resultsMenu[c] = present.StepResultsMenu(u32(c), in);
        // A menu closed by an early finisher does not count before the race is over, or it could
        // end the results while others still drive.
        if (raceFinished) {
            ++counted;
            if (present.IsResultsMenuDone(u32(c))) ++done;
        }
    }
    // Everyone but one may still look at the results.
    if (done >= 1 && done + 1 >= counted) race->SetRaceResultsFinished(fixedTime.time);
}

void GameScene::OnPostUpdate(Scope& frameScope, GameSystems& systems, internal::ThreadId& t, const FrameTime& time,
                             FixedTime& fixedTime, UserInputs& inputs, GameVisual& visual,
                             ControllerFeedback& feedback, bool repredicting) {
    tqPROFILE_ZONE("PostUpdate");
    if (!m_gameplay) return;
    GameplayData& game = *m_gameplay;
    const PhysXScene* physics = game.m_physicsScene;
    // A copy, so that fixedTime keeps the simulated time. The display runs behind it: at 10.0 with
    // an offset of -0.004 it stands at 9.996, matching the blended poses.
    FixedTime display = fixedTime;
    if (physics)
        display.time = physics->m_stepper.m_time.simulatedTime + physics->m_stepper.m_time.interpolationOffset;
    // On hold no display time passes, though the frame itself still has a delta.
    if (visual.hold) display.dt = 0.0f;
    game.OnPostUpdate(frameScope, systems, &t, SceneFrameSample(time), fixedTime, display, inputs, visual, feedback,
                      repredicting);
    // A replay needs the gameplay's post-update for its state, but nothing after this line, which
    // only builds what is shown.
    if (repredicting) return;
    game.UpdateGui(frameScope, systems, display, inputs, visual);

    StepPresentationHooks& present = Presentation();
    // Set by StepPauseMenu in this frame's pre-update. The race HUD gives way to the menu, while
    // the billboards below are stepped either way.
    if (!visual.pauseMenu) {
        // A scene without a game type shows no selects once its race runs.
        const bool hideSelects = game.m_raceRules.HasNoGameType() && game.IsRaceStarted();
        present.StepRaceHud(frameScope, visual, game.m_playerSystem, hideSelects, inputs);
    }
    // The assertion guards the visual's array; StepSectorBillboards caps the count as well, so a
    // larger number loses billboards but does not write past the end.
    const u32 locals = game.GetNumLocalPlayers();
    tqAssertMsg(locals <= kMaxLocalPlayers,
                "sizeof( ArraySize_( frameData.m_trackSectorBillboardsVisual ).elems ) >= m_game.GetNumLocalPlayers()");
    present.StepSectorBillboards(frameScope, visual, locals);
    if (present.HasNameBillboards())
        present.StepNameBillboards(frameScope, visual, ExportPlayerNames(frameScope, visual));
}

// Collects one entry for each player with a valid vehicle. The array lives in the frame scope and
// the names point into the players' strings, so the view must not be kept past the frame. The
// gameplay data must exist.
ArrayView<PlayerNamePos> GameScene::ExportPlayerNames(Scope& frameScope, const GameVisual& visual) const {
    const PlayerSystem* players = m_gameplay->m_playerSystem;
    const GameVehicleSystem* vehicles = m_gameplay->m_vehicles;
    if (!players || !vehicles || players->NumPlayers() == 0) return {};
    // Room for every player, the most that can be needed; the returned view covers only the
    // entries filled in.
    const u32 capacity = players->NumPlayers();
    PlayerNamePos* out = frameScope.New<PlayerNamePos[]>(capacity);
    if (!out) return {};
    // Counted apart from the row, so skipped players leave no gaps. If row 1 of three has no
    // vehicle, out[0] is player 0 and out[1] is player 2.
    u32 size = 0;
    for (u32 row = 0; row < capacity; ++row) {
        const Player* p = players->GetPlayer(int(row));
        if (!p || !p->vehicle.IsValid()) continue;
        // Vehicle ids start at 1, so id 1 gives index 0. The index serves only to check the id;
        // the lookups below take the id itself.
        const s32 vehicleIdx = s32(p->vehicle.Value()) - 1;
        tqAssertMsg(0 <= vehicleIdx, "0 <= vehicleIdx");
        tqAssertMsg(size < capacity, "Size() < Capacity()");
        if (vehicleIdx < 0 || size >= capacity) continue;
        PlayerNamePos& pos = out[size++];
        pos.name = p->name.c_str();
        pos.imageName = "";  // no vehicle names a tag picture yet
        vehicles->GetTransform(p->vehicle, pos.transform);
        // The mask keeps the team within 0 to 7, so the colour read is entry 1 to 8. Team 8 wraps
        // to 0 and takes entry 1; a team of -1 becomes 7 and takes entry 8.
        const u32 team = u32(vehicles->GetTeamId(p->vehicle)) & 7u;
        // Without sector data the entry keeps the colour it was created with.
        if (visual.sectorData) pos.colour = visual.sectorData->nameHudColours[1 + team];
        pos.player = row;
    }
    return ArrayView<PlayerNamePos>(out, size);
}

}  // namespace tavik
