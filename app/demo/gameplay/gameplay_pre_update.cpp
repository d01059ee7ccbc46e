/*
 * Runs the gameplay's part of a frame as a numbered series of steps, from the scene script and AI
 * drivers to the vehicles' controls. The steps share the frame's input records: AI code writes
 * into them like a device would, later steps read them, and step 18 hands them to the vehicles, so
 * whatever changes an input has to run before it. The scene state picks the larger phases: the
 * intro puts the cars on the grid, and waiting ends in StartRaceAt once everybody is ready. HUD
 * data is built in the caller's scope and given to the visual as views, so that scope must outlive
 * their use. Many systems may be absent, and the helpers at the end rely on tests made by their
 * callers.
 */
#include <algorithm>
#include <cmath>

#include "gameplay/area_of_effect_system.h"
#include "gameplay/booster_system.h"
#include "gameplay/checkpoint_system.h"
#include "gameplay/controller_task.h"
#include "gameplay/energy_system.h"
#include "gameplay/fusion_system.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/gameplay_hooks.h"
#include "gameplay/glider_system.h"
#include "gameplay/plasma_system.h"
#include "gameplay/player_menus.h"
#include "gameplay/player_system.h"
#include "gameplay/race_audio_hooks.h"
#include "gameplay/race_camera_hooks.h"
#include "gameplay/reset_system.h"
#include "gameplay/sector_cells_system.h"
#include "gameplay/sector_upgrade_system.h"
#include "gameplay/track_ability_system.h"
#include "gameplay/track_effect_system.h"
#include "gameplay/tutorial_callbacks.h"
#include "gameplay/upgrades_system.h"
#include "gameplay/wrong_way_system.h"
#include "gameplay/upgrade_menu_hooks.h"
#include "gameplay/vehicle_hud_lua.h"
#include "config/game_systems.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/math/random.h"
#include "tavik/core/profile.h"
#include "gameplay/lesson_module_hooks.h"
#include "vehicle/game_vehicle.h"
#include "vehicle/loadout.h"
#include "vehicle/lua_vehicle.h"
#include "vehicle/vd_vehicle.h"
#include "vehicle/vehicle_commands.h"
#include "vehicle/vehicle_driver_widgets.h"
#include "vehicle/vehicle_script.h"

namespace tavik {

namespace {

// The roles the pre-update reads in a player's input record.
bool PreUpdatePressed(const InputSlot& s) { return s.presses != 0; }
// The drive buttons are returned by reference because the AI step presses and releases them
// through the same helpers that read a human's input.
InputSlot& PreUpdateAccelerateButton(UserInputRecord& r) { return r.vehicle.slot12; }
InputSlot& PreUpdateSecondDriveButton(UserInputRecord& r) { return r.vehicle.slot13; }
InputSlot& PreUpdateIndicatorAxis(UserInputRecord& r) { return r.vehicle.slot19; }
InputSlot& PreUpdateModeButton(UserInputRecord& r) { return r.vehicle.slot21; }
InputSlot& PreUpdateHoldButton(UserInputRecord& r) { return r.vehicle.slot22; }
// The mask wraps the index into the four buttons, so any number is allowed: 5 gives the second
// button, as 1 does.
InputSlot* PreUpdateAbilityButton(UserInputRecord& r, u32 i) {
    InputSlot* buttons[4] = {&r.vehicle.upgrade1, &r.vehicle.upgrade2, &r.vehicle.upgrade3, &r.vehicle.upgrade4};
    return buttons[i & 3];
}
// Join, confirm and the selection buttons come from the menu context.
bool PreUpdateJoin(const UserInputRecord& r) { return PreUpdatePressed(r.menu.ok); }
// A confirm may come from the drive button, the throttle pulled past 0.9 or the menu's own button,
// so a player can confirm without leaving the driving controls.
bool PreUpdateConfirm(UserInputRecord& r) {
    return PreUpdatePressed(PreUpdateAccelerateButton(r)) || r.vehicle.accel.value > 0.9f || PreUpdateJoin(r);
}
// Leaving a lesson: brake held down, reset, hand brake and boost at once.
bool PreUpdateLeaveCombination(const UserInputRecord& r) {
    return r.vehicle.brake.value > 0.9f && PreUpdatePressed(r.vehicle.reset) && r.vehicle.hbrake.value != 0.0f &&
           PreUpdatePressed(r.vehicle.boost);
}

constexpr float kPreUpdateFullThrottleTime = 4.0f;
// Seconds of race time during which a slow car is not counted as stuck, because every car is slow
// just after the start.
constexpr float kPreUpdateStuckGrace = 5.0f;
// Seconds a car has to be slow, less what it has run down in between, before it is reset.
constexpr float kPreUpdateStuckReset = 3.0f;
constexpr float kPreUpdateSplineStuckSpeed = 1.0f;    // m/s
constexpr float kPreUpdateSplineContactSpeed = 5.0f;  // m/s, touching a wall or a car
// Seconds of touching something with no ground contact before an AI driver throws its steering to
// one side.
constexpr float kPreUpdateContactSteer = 1.0f;
constexpr float kPreUpdateDegToRad = 0.017453292f;
// Seconds between everybody being ready and the start of the race.
constexpr double kPreUpdateStartDelay = 7.0;

// An AI driver's stuck time: it counts while the car is slow, and runs down
// twice as fast otherwise. True, and counting from zero again, once the car
// is due its reset.
bool PreUpdateStuckReset(float& stuck, bool slow, float dt) {
    // Time runs down rather than being wiped, so a short burst of speed doesn't hide a car that is
    // stuck: 2 seconds of stuck time need a full second of driving to go away.
    if (!slow) {
        stuck = std::max(stuck - 2.0f * dt, 0.0f);
        return false;
    }
    stuck += dt;
    // The limit has to be exceeded and not just reached. With steps of 0.5 the sixth slow frame
    // makes 3.0 and returns false, and the seventh makes 3.5 and returns true.
    if (stuck <= kPreUpdateStuckReset) return false;
    stuck = 0.0f;
    return true;
}

// Touching a wall or a car just now.
bool PreUpdateInContact(const GameVehicle& v) { return v.m_collisionTimer && v.m_collisionTimer->sinceContact < 0.25f; }

// The player's input record, or null for an index outside the frame's users.
UserInputs::UserInput* PreUpdateUser(UserInputs& inputs, s32 inputIndex) {
    if (inputIndex < 0 || u32(inputIndex) >= inputs.Count()) return nullptr;
    return &inputs.users[inputIndex];
}

u32 PreUpdateRandomIndex(std::mt19937& random, u32 count) {
    // Without this, count - 1 would wrap to the largest unsigned value. The 0 is no valid index
    // into an empty list, so callers test for that first.
    if (count == 0) return 0;
    // Scales the random unit value to the last index and rounds to the nearest: with 4 entries,
    // 0.5 becomes 1.5 and picks index 2.
    return u32(std::lround(RandomUnit(random) * double(count - 1)));
}

// The vehicle's current steering angle in radians; 0 without a physics vehicle.
float PreUpdateSteeringAngle(const GameVehicle& v) {
    if (!v.m_physicsVehicle) return 0.0f;
    // The cast isn't checked at run time, so a physics vehicle that gets here has to be a
    // VdVehicle.
    return static_cast<const VdVehicle&>(*v.m_physicsVehicle).GetSteeringAngles(nullptr, nullptr, nullptr);
}

// A racer without a grid place: its car hidden with the physics off, its
// driver out of the race.
void LeaveOutOfRace(GameVehicleSystem& vehicles, PlayerSystem* players, GameVehicleId vehicle) {
    // The vehicle is switched off even when it has no player. Only then is the driver looked up
    // and marked inactive.
    vehicles.SetVehicleActive(vehicle, false, false);
    int index = -1;
    if (!players || !players->FindPlayerByVehicle(vehicle, index)) return;
    if (Player* p = players->GetPlayer(index)) p->active = false;
}

}  // namespace

// The same frame work for callers with a full set of systems and menus. Its menus are a reference
// and so always present in the overload below.
void GameplayData::OnPreUpdate(Scope& scope, GameSystems& systems, const FrameTimeSample& frameTime,
                               const FrameTimeSample& simTime, s32 value, UserInputs& inputs, GameVisual& visual,
                               PlayerMenus& menus, bool isReprediction) {
    OnPreUpdate(scope, ServicesOf(systems), frameTime, simTime, value, inputs, visual, &menus, isReprediction);
}

// The menus may be null here, in which case no human can change a car or team. A repredicted run
// repeats the simulation steps without sounds, replay input, cameras or the intro.
void GameplayData::OnPreUpdate(Scope& scope, const Services& services, const FrameTimeSample& frameTime,
                               const FrameTimeSample& simTime, s32 value, UserInputs& inputs, GameVisual& visual,
                               PlayerMenus* menus, bool isReprediction) {
    (void)value;
    // A Lua service without an open state counts as no Lua at all, so one null test is enough for
    // the steps below.
    LuaState* lua = services.lua && services.lua->L ? services.lua : nullptr;
    // Null in a repredicted run, which silences each step that takes this local pointer without a
    // test of its own.
    RaceAudioHooks* audio = isReprediction ? nullptr : services.audio;
    const float dt = simTime.dt;
    // Negative while the start still lies ahead: right after StartRaceAt it is about -7 and climbs
    // to 0.
    const float elapsed = m_gameplay ? float(simTime.time - m_gameplay->m_raceStartTime) : 0.0f;
    // Both parts are needed, since a race may be set up with its start time still in the future.
    // AI driving and replay input wait for time 0.
    const bool raceRunning = IsRaceStarted() && elapsed >= 0.0f;
    // The AI timers outlive the frame in this shared object and are indexed by input record, not
    // by vehicle slot.
    GameplayClocks& clocks = g_gameplayClocks;

    // 1. The scene script.
    if (lua && !m_luaScene.Empty()) {
        tqPROFILE_ZONE("LuaPreUpdate");
        ScriptPreUpdate(*lua, m_luaScene, scope, frameTime.dt);
    }

    // 2. AI drivers.
    if (raceRunning && m_ghostReplay.Data() && m_vehicles && m_playerSystem) {
        // The replay followers and the vehicles share their slot index, so the loop stops at the
        // shorter of the two.
        const u32 slots = std::min(m_ghostReplay.Size(), m_vehicles->Capacity());
        for (u32 r = 0; r < slots; ++r) {
            const GameVehicleId id = m_vehicles->GetVisibleVehicle(r);
            int player = -1;
            if (!id.IsValid() || !m_playerSystem->FindPlayerByVehicle(id, player)) continue;
            if (!m_playerSystem->IsRemoteDriver(player)) continue;
            const s32 inputIndex = m_playerSystem->GetPlayer(player)->inputIndex;
            UserInputs::UserInput* user = PreUpdateUser(inputs, inputIndex);
            // Outside the frame's users or the timers' reach the driver has no record to fill.
            if (!user || u32(inputIndex) >= GameplayClocks::kMaxInputs) continue;
            GameVehicle& v = *m_vehicles->Find(id);
            const VehiclePhysicsResult* physics = m_vehicles->GetPhysicsResult(id);
            // An invalid result is treated as none, so the position then comes from the vehicle's
            // transform and the stuck tests are skipped.
            if (physics && !physics->valid) physics = nullptr;
            VehicleUserInput& in = user->vehicle;
            // Reset is a held control, which the frame's edge clearing leaves
            // alone, and no device writes an AI driver's record: it starts
            // each frame let go of, or a press would be held for good, restart
            // the lap after the hold time and block every later reset.
            in.reset.presses = 0;
            // Tells whether the follower supplied this frame's controls. While it is false, the
            // spline controller below may take over.
            bool hasInput = false;
            if (AiController2* follower = m_ghostReplay[r]) {
                TVec3<float> position{0.0f, 0.0f, 0.0f};
                float speed = 0.0f;
                if (physics) {
                    position = {physics->transform[3].x, physics->transform[3].y, physics->transform[3].z};
                    speed = Length(physics->velocity);
                } else {
                    Mat4 pose = Mat4Identity();
                    // Without physics the drawn position has to do, and the speed stays at 0.
                    m_vehicles->GetTransform(id, pose);
                    position = {pose[3].x, pose[3].y, pose[3].z};
                }
                hasInput = follower->ReadInputs(position, in, speed);
                // In the first four seconds the throttle is forced open whatever the follower
                // read, and a reset it asked for is dropped. Setting hasInput also keeps the
                // spline controller from overwriting these controls.
                if (elapsed < kPreUpdateFullThrottleTime) {
                    in.accel.value = 1.0f;
                    PreUpdateAccelerateButton(*user).presses = 1;
                    in.reset.presses = 0;
                    hasInput = true;
                }
                // A driver ahead of the humans holds off.
                if (u32(inputIndex) < sizeof(m_aiAheadFlags) && m_aiAheadFlags[inputIndex]) {
                    // Runs after the forced throttle, so a driver who holds off lets go of both
                    // drive buttons even in the first seconds.
                    PreUpdateAccelerateButton(*user).presses = 0;
                    PreUpdateSecondDriveButton(*user).presses = 0;
                }
                const WrongWayComponent* ww = m_wrongWaySystem ? m_wrongWaySystem->Find(v.m_wrongWay.Get()) : nullptr;
                const bool wrongWay = ww && ww->wrongWay;
                const bool contact = PreUpdateInContact(v);
                const bool grounded = physics && physics->contacts.Size() != 0;

                float& steerTimer = clocks.contactSteer[inputIndex];
                // Touching something while no wheel or body contact is listed points to a car that
                // hangs somewhere. Only that state runs the steering timer up.
                if (contact && !grounded) {
                    steerTimer += dt;
                    if (steerTimer > kPreUpdateContactSteer) {
                        steerTimer = 0.0f;
                        // The low bit of a random number picks full left or full right, so a car
                        // caught again may get the other side.
                        in.steer.value = (m_random() & 1) ? 1.0f : -1.0f;
                    }
                } else {
                    // Runs down at half the speed it builds up: 0.8 falls to 0.3 after one second.
                    // Brief landings therefore delay the steering throw and don't cancel it.
                    steerTimer = std::max(steerTimer - dt * 0.5f, 0.0f);
                }

                if (physics) {
                    const float s = Length(physics->velocity);
                    // Touching something raises the limit from 15 to 30, so a car at 20 counts as
                    // slow along a wall but not on open track. Driving the wrong way counts at any
                    // speed.
                    const bool slow =
                        ((contact && s < 30.0f) || wrongWay || s < 15.0f) && elapsed > kPreUpdateStuckGrace;
                    if (PreUpdateStuckReset(clocks.stuck[inputIndex], slow, dt)) {
                        in.reset.presses = 1;
                        // The follower's timers start over together with the reset press.
                        follower->ResetTimers();
                    } else if (!slow) {
                        // Dividing by five and taking the floor turns the clock into a count that
                        // changes every five seconds. It runs only while the car is not slow, so a
                        // stuck driver uses no abilities.
                        float& clock = clocks.ability[inputIndex];
                        const float before = std::floor(clock * 0.2f);
                        clock += dt;
                        const float after = std::floor(clock * 0.2f);
                        // The count picks the button and starts at 1: the second ability comes at
                        // 5 seconds, the third at 10, the fourth at 15 and the first at 20.
                        if (after != before) PreUpdateAbilityButton(*user, u32(s64(after) & 3))->presses = 1;
                    }
                }
            }
            // The fallback for a slot without a follower and for a follower with nothing to read.
            // It needs valid physics to steer by.
            if (!hasInput && physics && m_aiController) {
                m_aiController->GetInputs(id, *physics, in);
                // The spline steers by direction alone: a car pinned against
                // a wall or another car would sit there for the rest of the
                // race, and one pressed along a wall crawls rather than
                // stands. It gets the followers' reset once it has been slow
                // in contact, or nearly still, for long enough.
                if (!m_ghostReplay[r]) {
                    // Only for slots without a follower. A follower's branch has already run the
                    // same stuck timer this frame, and a second call would count the time twice.
                    const float s = Length(physics->velocity);
                    const bool slow = ((PreUpdateInContact(v) && s < kPreUpdateSplineContactSpeed) ||
                                       s < kPreUpdateSplineStuckSpeed) &&
                                      elapsed > kPreUpdateStuckGrace;
                    if (PreUpdateStuckReset(clocks.stuck[inputIndex], slow, dt)) in.reset.presses = 1;
                }
            }
        }
    }

    // 3. The local drivers' inputs into their replays.
    if (raceRunning && !isReprediction && m_replayRecorders.Data() && m_playerSystem && m_vehicles) {
        for (u32 k = 0; k < m_vehicles->Capacity(); ++k) {  // one recorder slot per vehicle slot
            VehicleReplay* replay = m_replayRecorders[k];
            int player = -1;
            if (!replay || !m_playerSystem->FindPlayerByVehicle(GameVehicleId::FromIndex(k), player)) continue;
            // Null when the player's index lies outside this frame's users. Nothing is recorded
            // for that frame.
            const UserInputs::UserInput* user = PreUpdateUser(inputs, m_playerSystem->GetPlayer(player)->inputIndex);
            if (user) replay->WriteInputs(elapsed, user->vehicle);
        }
    }

    // 4. Lesson players join and leave.
    if (IsLesson() && m_playerSystem && m_vehicles) {
        for (u32 n = 0; n < m_playerSystem->NumPlayers(); ++n) {
            Player& p = *m_playerSystem->GetPlayer(int(n));
            UserInputs::UserInput* user = PreUpdateUser(inputs, p.inputIndex);
            if (!user || !p.vehicle.IsValid()) continue;
            // An inactive player's flags are written every frame, also with false, so the car
            // stays hidden with its physics off until the player joins.
            if (!p.active) {
                const bool join = user->vehicle.accel.value > 0.9f ||
                                  PreUpdatePressed(PreUpdateAccelerateButton(*user)) || PreUpdateJoin(*user);
                p.active = join;
                m_vehicles->SetVehicleActive(p.vehicle, join, join);
            } else if (PreUpdateLeaveCombination(*user)) {
                p.active = false;
                m_vehicles->SetVehicleActive(p.vehicle, false, false);
                // The same index k is used for Lua vehicles, modules and module scopes, so finding
                // the player's vehicle also finds the module to replace.
                for (u32 k = 0; k < m_tutorialModules.Size() && k < m_luaVehicles.Size(); ++k) {
                    if (!m_luaVehicles[k] || m_luaVehicles[k]->Id() != p.vehicle) continue;
                    // The old module is stopped before the new one takes its place below, since
                    // the assignment replaces its pointer.
                    if (LessonModuleHooks* old = m_tutorialModules[k].Get()) old->AbortAll(*this);
                    // Without Lua no new module can be made, and the aborted one stays in its
                    // slot.
                    if (!lua) break;
                    ModuleSetup setup;
                    setup.lessonScope = k < m_moduleScopes.Size() ? &m_moduleScopes[k].Get() : nullptr;
                    setup.vehicle = m_luaVehicles[k].Get();
                    setup.vehicles = m_vehicles;
                    setup.billboards = m_trackIconBillboards;
                    setup.models = m_modelPool;
                    setup.parts = services.parts;
                    // A fresh module from the script means that a player who joins again starts
                    // the lesson from the beginning.
                    m_tutorialModules[k] = ScriptInitModule(*lua, m_luaScene, setup);
                    break;
                }
            }
        }
    }

    // 5. Lesson modules, under the lock the frame's visuals take over.
    if (m_tutorialModules.Data()) {
        // A second run in this frame finds the lock with this frame's view.
        if (!visual.tutorialModules.Holds(m_moduleLock)) m_moduleLock.Lock(true);
        // The flag is cleared before the jump, so the request is used up once. Activity 0 means no
        // jump.
        if (m_startActivityPending) {
            m_startActivityPending = false;
            if (m_startActivity != 0)
                for (Ptr<LessonModuleHooks>& m : m_tutorialModules)
                    if (m) m->JumpToActivity(simTime, *this, services.systems, m_startActivity);
        }
        const TutorialCallbacks callbacks(audio);
        // One scratch scope serves all modules of this frame and is released after the loop.
        LocalScope<1024> local("local");
        for (u32 k = 0; k < m_tutorialModules.Size(); ++k) {
            LessonModuleHooks* m = m_tutorialModules[k].Get();
            // Module k belongs to player k. Finished modules and those of inactive players are
            // passed over.
            if (!m || m->IsFinished() || !m_playerSystem || !m_playerSystem->IsActive(int(k))) continue;
            UserInputs::UserInput* user = PreUpdateUser(inputs, m_playerSystem->GetPlayer(int(k))->inputIndex);
            if (!user) continue;
            m->Update(*user, local.Get(), *this, services.systems, simTime, callbacks);
        }
    }

    // 6. Waiting: car and team choice until everybody has confirmed.
    if (m_state == GameSceneState::Waiting && m_playerSystem) {
        PlayerSystem& players = *m_playerSystem;
        for (u32 k = 0; k < players.NumPlayers(); ++k) {
            Player& p = *players.GetPlayer(int(k));
            if (!m_vehicles || !p.vehicle.IsValid()) continue;
            const bool ai = players.IsRemoteDriver(int(k));
            UserInputs::UserInput* user = PreUpdateUser(inputs, p.inputIndex);
            s32 delta = 0;
            if (ai) {
                // The ready flag also makes sure that an AI driver draws its random car once.
                // Without it the car would be reloaded in every waiting frame.
                if (p.ready) continue;
                p.ready = true;
                if (!m_raceRules.forcedVehicle.empty()) continue;
            } else {
                // A human changes cars only while the selection is open. A frame without a step to
                // either side costs nothing further.
                if (!user || !menus || !menus->IsVehicleSelectOpen(int(k))) continue;
                // Pressing both directions at once cancels out to 0.
                delta = s32(PreUpdatePressed(user->menu.right)) - s32(PreUpdatePressed(user->menu.left));
                if (delta == 0) continue;
            }
            if (!lua) continue;
            CarConfigNames names;
            // A forced set of vehicles wins over the team's list, and the team's list wins over
            // the general one.
            if (!m_raceRules.forcedVehicleSet.empty())
                names = ScriptGetCarConfigs(*lua, m_raceRules.forcedVehicleSet.c_str());
            else if (IsTeamMatch())
                names = ScriptGetTeamCarConfigs(*lua, p.teamId == 1 ? "blue" : "red");
            else
                names = ScriptGetCarConfigs(*lua);
            if (names.empty()) continue;  // nothing to choose from: the car stays
            // This random choice stands for AI drivers. A human's index is replaced below.
            u32 index = PreUpdateRandomIndex(m_random, u32(names.size()));
            if (!ai) {
                const char* current = m_vehicles->GetConfigName(p.vehicle);
                s32 at = -1;
                for (u32 i = 0; i < names.size(); ++i)
                    if (names[i] == current) at = s32(i);
                const s32 count = s32(names.size());
                // Steps through the list and wraps at both ends. The added count is needed because
                // the remainder of a negative number is negative: with 5 cars, one step left of 0
                // gives ((-1) % 5 + 5) % 5 = 4. A car that isn't in the list starts at 0.
                index = at < 0 ? 0u : u32(((at + delta) % count + count) % count);
            }
            m_vehicles->ReloadConfig(p.vehicle, *lua, *this, audio, services.parts, names[index].c_str());
        }

        // Starts out true and is taken back by each player who still has to choose, so a scene
        // without human players goes to the start at once.
        bool everyoneReady = true;
        if (GetNumHumanPlayers() && players.NumPlayers()) {
            for (u32 l = 0; l < players.NumPlayers(); ++l) {
                // Ready players and those without a local controller don't hold up the start.
                if (!players.HasLocalController(int(l)) || players.IsReady(int(l))) continue;
                Player& p = *players.GetPlayer(int(l));
                UserInputs::UserInput* user = PreUpdateUser(inputs, p.inputIndex);
                if (players.m_networked && !players.IsLocalDriver(int(l))) {
                    // Another machine's driver has no menu here: the server
                    // takes its confirm from the inputs its machine sent, a
                    // client waits for the server's word.
                    if (players.LocalClientId() == 0 && user && PreUpdateConfirm(*user))
                        p.ready = true;
                    else
                        everyoneReady = false;
                    continue;
                }
                // A player in a menu blocks the start even if the input record turns out to be
                // missing just below.
                if (menus && menus->IsPlayerInMenu(int(l))) everyoneReady = false;
                // An index outside the frame's users reads nothing.
                if (!tqVerifyMsg(p.inputIndex >= 0, "0 <= controllerIdx") || !user) continue;
                const bool confirm = PreUpdateConfirm(*user);
                if (menus && menus->IsTeamSelectOpen(int(l))) {
                    // Until a confirm comes, the team selection simply stays open.
                    if (!confirm) continue;
                    const s32 team = menus->TakeSelectedTeam(int(l));
                    players.SetTeam(int(l), team);
                    // The team is kept by the player and by the vehicle, so both have to be told.
                    if (m_vehicles) m_vehicles->SetTeamId(*this, p.vehicle, team);
                    menus->SetVehicleSelectActive(int(l), true);
                    tqAssertMsg(IsTeamMatch(), "m_gameplay->IsTeamMatch()");
                    if (!lua || !m_vehicles) continue;
                    const CarConfigNames names = ScriptGetTeamCarConfigs(*lua, team == 1 ? "blue" : "red");
                    const char* current = m_vehicles->GetConfigName(p.vehicle);
                    bool keep = false;
                    // The car is kept if the new team may drive it. Otherwise a random one from
                    // the team's list replaces it, and with an empty list nothing changes.
                    for (const rde::string& n : names) keep = keep || n == current;
                    if (!keep && !names.empty())
                        m_vehicles->ReloadConfig(p.vehicle, *lua, *this, audio, services.parts,
                                                 names[PreUpdateRandomIndex(m_random, u32(names.size()))].c_str());
                } else if (menus && menus->IsVehicleSelectOpen(int(l))) {
                    if (confirm) {
                        // The second confirm closes the selection and makes the player ready. The
                        // first one only chose the team.
                        menus->SetVehicleSelectActive(int(l), false);
                        p.ready = true;
                    } else if (IsTeamSelectEnabled() && PreUpdatePressed(user->menu.customise)) {
                        menus->SetVehicleSelectActive(int(l), false);
                        menus->OpenTeamSelect(int(l));
                    }
                }
            }
        }
        // Per local player in slot order: show says whether its HUD may ask it to wait at all.
        auto markNotReady = [&](bool show) {
            // Counts local players and not player slots, so the entries are packed: with an AI
            // driver in slot 0 and local players in 1 and 2, entries 0 and 1 are filled. The limit
            // of 4 guards the array.
            u32 local = 0;
            for (u32 l = 0; l < players.NumPlayers() && local < 4; ++l) {
                if (!players.HasLocalController(int(l))) continue;
                visual.waiting.waiting[local++] = show && !players.IsReady(int(l));
            }
        };
        if (!everyoneReady && !m_raceRules.HasNoGameType()) {
            // Someone still has a select open: the ready players' HUDs say so.
            const bool show = u32(m_raceRules.winCondition) != 1;
            visual.waiting.othersChoosing = show;
            markNotReady(show);
        }
        if (everyoneReady) {
            visual.waiting.shown = u32(m_raceRules.winCondition) != 1;
            visual.waiting.othersChoosing = false;
            // In a lesson nobody is told to wait for others, so the flags are cleared there.
            markNotReady(!IsLesson());
            if (IsTeamMatch() && lua) BalanceTeamMatch(*lua, services.parts, audio);
            // The start lies in the future, which gives the negative race time that the steps
            // above check for: ready at time 12 means a start at 19.
            StartRaceAt(services, simTime.time + kPreUpdateStartDelay);
        }
    }
    // A client's race starts in the server's state it took.
    if (m_state == GameSceneState::Gameplay && !isReprediction && m_gameplay && !m_raceRules.HasNoGameType() &&
        m_playerSystem && m_playerSystem->m_networked && m_playerSystem->LocalClientId() != 0)
        AnnounceRaceStart(audio, m_gameplay->m_raceStartTime);

    // 7. Intro: the first frame picks the phase and spawns the vehicles.
    if (m_state == GameSceneState::Intro && !isReprediction) {
        m_introSeen[0] = m_introSeen[1] = 1;
        // Leaving the intro state makes this block run once. The waiting step stands above and has
        // already been passed, so a race begins to wait in the next frame.
        m_state = m_raceRules.HasNoGameType() ? GameSceneState::Gameplay : GameSceneState::Waiting;
        // The set-up leaves every car hidden with its physics off; a race shows
        // and starts them all before they are spawned on the grid.
        if (!m_raceRules.HasNoGameType() && m_vehicles) m_vehicles->ActivateAllVehicles();
        if (m_checkpointSystem && m_vehicles) {
            Scope spawn(scope, "spawn in");
            const u32 worstCase = m_vehicles->Capacity();
            // Raw memory for the worst case. Entries are constructed in place as they are counted,
            // so only the first numRequests may be read.
            CheckpointSystem::RespawnInput* requests = spawn.Alloc<CheckpointSystem::RespawnInput>(worstCase);
            u32 numRequests = 0;
            // One grid place each: racers past the track's last place sit the
            // race out, hidden with their physics off, never stacked on a place.
            const u32 places = m_checkpointSystem->m_spawnPoints.Length();
            u32 leftOut = 0;
            for (u32 s = 0; s < worstCase; ++s) {
                const GameVehicleId id = m_vehicles->GetVehicleId(s);
                const GameVehicle* v = m_vehicles->Find(id);
                CheckpointComponent* checkpoint = v ? m_checkpointSystem->Find(v->m_checkpoint.Get()) : nullptr;
                if (!checkpoint) continue;
                // With 8 places and 10 racers, the first 8 slots get a place and the last 2 are
                // left out. A track that lists no places sets no limit here.
                if (places && numRequests == places) {
                    // The checkpoint component has to know as well, since hiding the car alone
                    // leaves its race entry as it was.
                    checkpoint->outOfRace = true;
                    LeaveOutOfRace(*m_vehicles, m_playerSystem, id);
                    ++leftOut;
                    continue;
                }
                new (requests + numRequests++) CheckpointSystem::RespawnInput{v->m_checkpoint.Get(), 0};
            }
            if (leftOut)
                tqLogWarn("Gameplay", "%u racers for a grid of %u places: %u left out", places + leftOut, places,
                          leftOut);
            const ArrayView<CheckpointSystem::RespawnOutput> outputs = m_checkpointSystem->Respawn(
                spawn, ArrayView<const CheckpointSystem::RespawnInput>(requests, numRequests), simTime.time);
            // The buffers below are sized by this bounded count, so more outputs than vehicle
            // slots can't run past them.
            const u32 n = std::min(outputs.Size(), worstCase);
            tqAssertMsg(outputs.Size() <= worstCase, "numTeleports <= worstCase");
            EnergyRequest* energy = spawn.Alloc<EnergyRequest>(n);
            VehicleTeleport* teleports = spawn.Alloc<VehicleTeleport>(n);
            u32 numEnergy = 0;
            // The start bonus grows with the tier and is given in hundredths: tier 1 with a bonus
            // of 20 gives (1 + 1) * 20 * 0.01 = 0.4.
            const float bonus =
                float(s32(m_raceRules.vehicleTier + 1) * s32(m_raceRules.energyBonus.raceStart)) * 0.01f;
            for (u32 i = 0; i < n; ++i) {
                const GameVehicle* v = m_vehicles->Find(outputs[i].vehicle);
                // Energy entries are counted on their own, because a vehicle without an energy
                // component still needs its teleport.
                if (v && m_energySystem && m_energySystem->Find(v->m_energy.Get()))
                    new (energy + numEnergy++) EnergyRequest{v->m_energy.Get(), bonus};
                VehicleTeleport* t = new (teleports + i) VehicleTeleport();
                t->vehicle = outputs[i].vehicle;
                t->transform = outputs[i].transform;
            }
            m_vehicles->PlaceVehicles(ArrayView<const VehicleTeleport>(teleports, n));
            if (m_energySystem) m_energySystem->ApplyRequests(ArrayView<const EnergyRequest>(energy, numEnergy));
        }
    }

    // 8. Cameras.
    if (!isReprediction && m_cameraSystem) m_cameraSystem->OnPreUpdate(inputs, visual, services.vr, lua);

    // 9. Vehicles, and the HUD records of those whose loadout changed.
    if (m_vehicles && lua) {
        const UpgradeTargetSystems upgrades{m_vehicles, m_energySystem, m_kersSystem, m_boosterSystem};
        // The vehicles return those whose loadout changed, and only these get a new HUD record
        // below.
        const Vector<GameVehicleId>& changed = m_vehicles->PreUpdate(scope, *lua, *this, upgrades);
        const u32 n = u32(changed.Size());
        HudAbilities* records = scope.Alloc<HudAbilities>(n);
        for (u32 k = 0; k < n; ++k) {
            // Constructed before the loadout is looked up, so a vehicle without one still leaves a
            // valid empty record in the list of n.
            HudAbilities& h = *new (records + k) HudAbilities();
            // HUD records number vehicles from 1, so index 0 is written as 1.
            h.vehicle = u16(changed[k].Index() + 1);
            const Loadout* loadout = m_vehicles->GetLoadout(changed[k]);
            if (!loadout) continue;
            for (u32 s = 0; s < HudAbilities::kSlots; ++s) {
                const AbilityConfig& a = loadout->slots[s];
                if (a.abilityType == AbilityConfig::None) continue;
                h.names[s] = a.displayName;
                h.icons[s] = a.hudIconTexture;
                // A missing texture name is looked up as an empty string, and a name without an
                // entry gives texture 0.
                auto it = m_abilityIcons.find(rde::string(a.hudIconTexture ? a.hudIconTexture : ""));
                h.iconTextures[s] = it != m_abilityIcons.end() ? it->second : 0u;
            }
            // Borrows the loadout's text instead of copying it, so the record holds only as long
            // as that loadout keeps its strings.
            h.infoRML = loadout->infoRML.c_str();
            h.slotsRML = loadout->slotsRML.c_str();
        }
        visual.hudAbilities = ArrayView<HudAbilities>(records, n);

        // Every vehicle's HUD configuration, every frame, so a render step
        // that skipped frames still finds it.
        const u32 slots = std::min(m_vehicles->Capacity(), kHudConfigSlots);
        SetHudConfig* configs = scope.Alloc<SetHudConfig>(slots);
        u32 numConfigs = 0;
        for (u32 s = 0; s < slots; ++s) {
            const GameVehicleId id = m_vehicles->GetVehicleId(s);
            if (!id.IsValid()) continue;
            const char* name = m_vehicles->GetConfigName(id);
            const u32 hash = Fnv32a(name ? name : "");
            // The script is asked again only when the hash of the name differs from the one stored
            // for this slot. In other frames the cached configuration is reused.
            if (m_hudConfigNames[s] != hash) {
                m_hudConfigs[s] = ScriptGetHudConfig<HudConfig>(*lua, name ? name : "");
                m_hudConfigNames[s] = hash;
            }
            // Points into the member cache, so the configuration outlives this frame, while the
            // list of records itself is scope memory.
            new (configs + numConfigs++) SetHudConfig{u16(id.Index() + 1), &m_hudConfigs[s]};
        }
        visual.hudConfigs = ArrayView<SetHudConfig>(configs, numConfigs);
    }

    // 10.
    if (m_areaOfEffectSystem) m_areaOfEffectSystem->WaitForJob();

    // 11. What the motion outputs read.
    if (!isReprediction && services.systems && services.systems->m_motionOut) {
        const s32 first = m_playerSystem && m_playerSystem->NumPlayers() ? m_playerSystem->GetPlayer(0)->inputIndex : 0;
        // A negative index falls back to the first record, which also serves when there are no
        // players.
        const UserInputs::UserInput* user = PreUpdateUser(inputs, first < 0 ? 0 : first);
        // Points into this frame's inputs and is set anew each time, so it must not be read once
        // those inputs are gone.
        m_motionInput = user ? &user->vehicle : nullptr;
    }

    // 12.
    if (lua) {
        if (m_boosterSystem) {
            tqPROFILE_ZONE("Booster");
            m_boosterSystem->PreUpdate(*lua, m_luaPhysics, inputs);
        }
        if (m_fusionSystem) {
            tqPROFILE_ZONE("Fusion");
            m_fusionSystem->PreUpdate(*lua, m_luaPhysics, inputs);
        }
        if (m_gliderSystem && m_vehicles) {
            tqPROFILE_ZONE("Glider");
            const ArrayView<VehicleForce> hops =
                m_gliderSystem->PreUpdate(scope, simTime, *m_vehicles, *lua, inputs, m_energySystem, IsRaceStarted());
            // Forces from the gliders' pre-update are added to the vehicles at once, with this
            // frame's step.
            if (hops.Size()) m_vehicles->AddForces(dt, ArrayView<const VehicleForce>(hops.Data(), hops.Size()));
        }
    }

    // 13. Copters.
    if (IsRaceStarted()) OnCopterPreUpdate(inputs);

    // 14.
    if (m_checkpointSystem) m_checkpointSystem->ClearLapChanges();

    // 15. Cheats: input records come from network clients too, so only when
    // the race rules allow them.
    if (m_raceRules.cheats && !HasRaceEnded()) ApplyCheats(inputs);

    // 16. Indicator widgets.
    if (m_vehicles && m_playerSystem) UpdateIndicators(inputs, audio);

    // 17. Menus and purchases.
    if (m_sectorUpgradeMenu && m_vehicles) m_sectorUpgradeMenu->OnPreUpdate(inputs, *m_vehicles);
    if (m_abilityUpgradeMenu && m_vehicles && m_playerSystem) ApplyPurchases(scope, simTime, inputs, audio);

    // 18. Inputs into the vehicles.
    if (m_vehicles) {
        tqPROFILE_ZONE("Inputs");
        // A scene without a game type ignores the players' records and gives the vehicles neutral
        // controls.
        if (m_raceRules.HasNoGameType()) {
            m_vehicles->ApplyNeutralInputs(dt);
        } else if (m_playerSystem) {
            const ArrayView<const TVec4<float>> tilts(m_droneTilt.Data(), m_droneTilt.Size());
            for (u32 k = 0; k < m_playerSystem->NumPlayers(); ++k) {
                const Player& p = *m_playerSystem->GetPlayer(int(k));
                UserInputs::UserInput* user = PreUpdateUser(inputs, p.inputIndex);
                const GameVehicle* v = m_vehicles->Find(p.vehicle);
                if (!user || !v) continue;
                // Humans and AI drivers take the same path here, because the AI step has filled
                // its records by now. The driving flag is true only in a started race with driving
                // allowed, and the inputs are passed either way.
                m_vehicles->ApplyUserInputs(p.vehicle, user->vehicle, &v->m_forceFeedback, m_vehicleInputSettings, dt,
                                            IsRaceStarted() && m_drivingAllowed, m_gliderSystem, tilts);
            }
        }
    }

    // 19. Resets, and the sector cells' lock for the frame's visuals.
    if (m_resetSystem && IsRaceStarted()) m_resetSystem->OnPreUpdate(inputs);
    // Locked only if the visual doesn't hold this lock yet. A second run within one frame would
    // otherwise lock it again.
    if (m_sectorCellsSystem && !visual.sectorCellEnergies.Holds(m_sectorCellsSystem->CellsLock()))
        m_sectorCellsSystem->CellsLock().Lock(true);
}

void GameplayData::StartRaceAt(const Services& services, double startTime) {
    // The full systems are used when there are any. Without them the race is started with the
    // audio hooks alone.
    if (services.systems)
        StartRace(*services.systems, startTime);
    else
        StartRace(services.audio, startTime);
}

bool GameplayData::IsLesson() const { return m_raceRules.isTutorial; }

bool GameplayData::IsTeamMatch() const {
    const GameRules w = m_raceRules.winCondition;
    return w == GameRules::TeamRace || w == GameRules::TeamSectorsCaptured;
}

// Obeys the first player's record only. The caller has to check beforehand that the race rules
// allow it.
void GameplayData::ApplyCheats(UserInputs& inputs) {
    tqPROFILE_ZONE("Cheats");
    if (!m_playerSystem || !m_playerSystem->NumPlayers() || !m_vehicles) return;
    const Player& p = *m_playerSystem->GetPlayer(0);
    UserInputs::UserInput* user = PreUpdateUser(inputs, p.inputIndex);
    const GameVehicle* v = m_vehicles->Find(p.vehicle);
    if (!user || !v) return;
    const UpgradeTargetSystems targets{m_vehicles, m_energySystem, m_kersSystem, m_boosterSystem};
    if (PreUpdatePressed(user->dev.addboost)) {
        // Once set, the flag is passed to Save when replays are written in OnPreTick, so that a
        // run with these helps is treated differently.
        m_suppressReplaySave = 1;
        // Gives as much as one checkpoint would: a bonus of 25 adds 0.25.
        if (m_energySystem)
            m_energySystem->AddEnergy(v->m_energy.Get(), float(m_raceRules.energyBonus.checkpoint) * 0.01f);
    }
    if (PreUpdatePressed(user->dev.maxUpgrades)) {
        m_suppressReplaySave = 1;
        if (m_plasmaSystem) m_plasmaSystem->Fill(v->m_plasma.Get());
        if (m_upgradesSystem && m_energySystem) m_upgradesSystem->SetAllUpgradeLevels(3, targets);
        // Energy is filled last, after the upgrades have been applied to the same energy system.
        if (m_energySystem) m_energySystem->FillAll();
    }
    if (PreUpdatePressed(user->dev.minUpgrades)) {
        m_suppressReplaySave = 1;
        // Takes the plasma away and sets the upgrades to 0, yet fills the energy like the case
        // above.
        if (m_plasmaSystem) m_plasmaSystem->Empty(v->m_plasma.Get());
        if (m_upgradesSystem) m_upgradesSystem->SetAllUpgradeLevels(0, targets);
        if (m_energySystem) m_energySystem->FillAll();
    }
}

// Handles each visible vehicle's indicator like the stalk of a road car: a push switches it, a
// real turn arms it, and straightening the wheel switches it off. The caller tests the vehicles
// and players.
void GameplayData::UpdateIndicators(UserInputs& inputs, RaceAudioHooks* audio) {
    for (u32 slot = 0; slot < m_vehicles->Capacity(); ++slot) {
        const GameVehicleId id = m_vehicles->GetVisibleVehicle(slot);
        VehicleDriverWidgets* w = id.IsValid() ? m_vehicles->GetDriverWidgets(id) : nullptr;
        int player = -1;
        if (!w || !m_playerSystem->FindPlayerByVehicle(id, player)) continue;
        UserInputs::UserInput* user = PreUpdateUser(inputs, m_playerSystem->GetPlayer(player)->inputIndex);
        if (!user) continue;

        // Rounds the axis to a direction: 0.4 counts as centred and 0.6 as pushed.
        const s32 s = std::clamp(s32(std::lround(PreUpdateIndicatorAxis(*user).value)), -1, 1);
        // Reacts to a change of direction and not to a held stick, so one push moves one step.
        // From left (-1), a push to the right gives 0, and a second push after letting go gives 1.
        if (s != w->lastIndicatorSign) w->indicator += s;
        w->lastIndicatorSign = s;
        w->indicator = std::clamp(w->indicator, -1, 1);

        w->heldButton = PreUpdateHoldButton(*user).presses;
        const s32 mode = PreUpdateModeButton(*user).presses;
        // Only a new press counts, and the mode goes round 0, 1, 2 and back to 0. Holding the
        // button changes nothing more.
        if (mode && !w->previousModeButton) w->mode = (w->mode + 1) % 3;
        w->previousModeButton = mode;

        if (w->indicator == 0) continue;
        const float angle = PreUpdateSteeringAngle(*m_vehicles->Find(id));
        if (w->armedIndicator == 0) {
            // A positive steering angle belongs to indicator -1 and a negative one to 1.
            const s32 against = angle > 0.0f ? -1 : (angle < 0.0f ? 1 : 0);
            // Arms only past 12 degrees towards the indicated side, so small corrections before
            // the turn don't lead to switching off.
            if (std::fabs(angle) > 12.0f * kPreUpdateDegToRad && against == w->indicator)
                w->armedIndicator = w->indicator;
            continue;
        }
        // Switches off once the wheel is back within 0.05 degrees of straight or has gone past it.
        // For indicator -1, 3 degrees keeps it on, while 0 or -2 ends it.
        const bool off = w->indicator < 0 ? angle < 0.05f * kPreUpdateDegToRad : angle > -0.05f * kPreUpdateDegToRad;
        if (!off) continue;
        w->indicator = 0;
        w->armedIndicator = 0;
        // Only the vehicle in slot 0 is heard, and a repredicted run has no audio here.
        if (slot == 0 && audio) audio->OnEvent("unlatch");
    }
}

// Takes the upgrade requests from the menu, has their costs paid, and applies those that were
// paid. The caller tests the menu, the vehicles and the players.
void GameplayData::ApplyPurchases(Scope& scope, const FrameTimeSample& simTime, UserInputs& inputs,
                                  RaceAudioHooks* audio) {
    const double now = simTime.time;
    const AbilityUpgradeMenuHooks::Systems systems{m_sectorUpgradeSystem, m_upgradesSystem, m_energySystem,
                                                   m_trackAbilitySystem};
    const AbilityUpgradeMenuHooks::Results r = m_abilityUpgradeMenu->OnPreUpdate(
        scope, simTime, inputs, *m_vehicles, *m_playerSystem, systems, IsRaceStarted());
    tqAssertMsg(r.upgradeRequestCosts.Size() == r.upgradeRequests.Size(),
                "results.upgradeRequestCosts.Size() == results.upgradeRequests.Size()");
    // Mismatched lists are walked to the shorter one.
    const u32 n = std::min(r.upgradeRequests.Size(), r.upgradeRequestCosts.Size());
    if (audio && r.menuEvent) audio->OnEvent(r.menuEvent);
    if (!n) return;
    bool* paid = scope.Alloc<bool>(n);
    // Allocated memory has no set values. With false as the start, every purchase counts as failed
    // when there is no energy system to pay it.
    for (u32 i = 0; i < n; ++i) paid[i] = false;
    if (m_energySystem)
        m_energySystem->ApplyPurchases(ArrayView<const EnergyRequest>(r.upgradeRequestCosts.Data(), n),
                                       ArrayView<bool>(paid, n));
    u32 numPaid = 0;
    for (u32 i = 0; i < n; ++i) {
        // Each request plays the event at its own index in the list for its outcome. An index past
        // that list's end is silent.
        const ArrayView<const char*>& events = paid[i] ? r.successEvents : r.failureEvents;
        const char* event = i < events.Size() ? events[i] : nullptr;
        if (audio && event) audio->OnEvent(event);
        // Packs the paid requests to the front of the menu's own list. The write position never
        // passes the read position, so nothing unread is lost: with only the second and third
        // paid, they move to 0 and 1.
        if (paid[i]) r.upgradeRequests[numPaid++] = r.upgradeRequests[i];
    }
    if (!numPaid || !m_upgradesSystem) return;
    // Only the packed front part is passed on, because entries from numPaid on are leftovers of
    // the packing.
    const ArrayView<TrackAbilityActivation> activations = m_upgradesSystem->ApplyUpgrades(
        scope, ArrayView<const UpgradeRequest>(r.upgradeRequests.Data(), numPaid),
        UpgradeTargetSystems{m_vehicles, m_energySystem, m_kersSystem, m_boosterSystem});
    // An upgrade may set off a track ability at once. These tests are needed because
    // ActivateTrackAbilities uses the systems without checking them.
    if (activations.Size() && m_trackAbilitySystem && m_trackEffectSystem && m_areaOfEffectSystem &&
        m_trackIconBillboards && m_vehicles)
        ActivateTrackAbilities(scope, now, activations);
}

}  // namespace tavik
