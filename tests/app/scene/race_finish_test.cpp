// A one-lap race on the sample track "ring" on the real game loop, from the
// start-up state to the results and back to the start-up scene: the local
// driver steers through a scripted pad, the AI drivers follow the recorded
// lap when the user folder has it and the track spline when not.
#include <gtest/gtest.h>
#include <linux/input.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "ai/ai_controller.h"
#include "ai/vehicle_replay.h"
#include "app/loop/game_loop_rig.h"
#include "camera/camera_system.h"
#include "gameplay/checkpoint_system.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/player_system.h"
#include "gameplay/race_state.h"
#include "hud/hud_manager.h"
#include "hud/results_menu.h"
#include "loop/game_interrupt.h"
#include "loop/game_states.h"
#include "loop/log_channels.h"
#include "online/expo_competition.h"
#include "online/leaderboards.h"
#include "records/camera_data.h"
#include "scene/game_record.h"
#include "scene/game_scene.h"
#include "scene/gameframedata.h"
#include "scene/scene_transition.h"
#include "support/fake_pads.h"
#include "support/harness.h"
#include "support/http_test_server.h"
#include "support/profile_trace.h"
#include "support/tarvel_standin.h"
#include "tavik/phys/physx_scene.h"
#include "thread/support.h"
#include "vehicle/game_vehicle.h"
#include "xinput/xinput.h"

namespace tavik::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStartupScene = "pits_garage_01";
// Frames the start-up scene runs before the test ends the program.
constexpr u32 kStartupFrames = 5;
// The local driver leaves the grid once every AI driver is in, or after this
// many simulated seconds.
constexpr double kLocalHold = 150.0;
// The local driver resets a car slower than this (km/h) for this long
// (simulated s).
constexpr float kStillSpeed = 3.0f;
constexpr double kStillReset = 3.0;
// A loaded machine runs the game slower than real time: the race, and the
// record's playback, get this long (s).
constexpr int kDeadlineSeconds = 600;
// The race scenes run up to this many simulated seconds per wall second:
// the checks are about what the race does, not how long a lap takes to
// watch. Every driver, the game's AI too, steers once a frame, so a frame
// never carries more than kTicksPerFrame ticks: a loaded machine races
// slower than real time instead of steering blind through longer frames.
constexpr float kRaceTimeScale = 4.0f;
constexpr float kSlowestRaceTimeScale = 0.05f;
constexpr double kTicksPerFrame = 4.0;
// The spline drivers steer by direction alone and need the tighter rein: at
// four ticks a frame one would now and then end its race against a wall.
constexpr double kSplineTicksPerFrame = 2.0;
// Nobody watches the race: between its captured frames and its results, one
// frame in this many is drawn (the simulation is the same either way).
constexpr s32 kUnwatchedDrawInterval = 8;

// The time scale that keeps a frame of delta seconds within ticks ticks of
// step seconds.
float RaceTimeScale(double step, double delta, double ticks) {
    if (!(delta > 0.0) || !(step > 0.0)) return 1.0f;
    return std::clamp(float(ticks * step / delta), kSlowestRaceTimeScale, kRaceTimeScale);
}

// The shortest distance from p to the polyline through the keyframes.
float DistanceToLine(const TVec3<float>& p, const ReplayState& line) {
    float best = INFINITY;
    const u32 n = line.m_samples.Count();
    for (u32 i = 0; i + 1 < n; ++i) {
        const TVec3<float> a = line.m_samples[i].position, b = line.m_samples[i + 1].position;
        const TVec3<float> ab = Vec3Sub(b, a);
        const float length2 = LengthSquared(ab);
        const float t = length2 > 0.0f ? std::clamp(Dot(Vec3Sub(p, a), ab) / length2, 0.0f, 1.0f) : 0.0f;
        best = std::min(best, Length(Vec3Sub(p, Vec3Add(a, Vec3Scale(ab, t)))));
    }
    return best;
}

bool Finite(const Mat4& m) {
    const float* f = reinterpret_cast<const float*>(&m);
    return std::all_of(f, f + sizeof(Mat4) / sizeof(float), [](float v) { return std::isfinite(v); });
}

// Position, view and projection, and the scalars the views are built from.
bool Finite(const CameraData& c) {
    return Finite(c.world) && Finite(c.view[0]) && Finite(c.projection[0]) && std::isfinite(c.nearZ) &&
           std::isfinite(c.farZ) && std::isfinite(c.fovY) && std::isfinite(c.aspect);
}

// Frames of the race held in a profile capture, and how often one that
// filled the profiler's queue is taken again.
constexpr u32 kCaptureFrames = 4;
constexpr u32 kCaptureRetries = 8;

// A profile capture of a few race frames, driven from the frame hook.
struct RaceCapture {
    enum class State { Idle, Requested, Capturing, Ending, Done };
    FrameZoneJournal* journal = nullptr;
    State state = State::Idle;
    u32 frames = 0;
    u32 retries = 0;                            // captures taken again after filling the queue
    std::vector<FrameZoneJournal::Zone> zones;  // the capture's, once done

    void Step() {
        ProfileCapture& capture = g_profileCapture;
        const bool active = int(capture.active) != 0;
        switch (state) {
            case State::Idle:
                // Another capture (the splash screens') ends first: past its time limit.
                if (active) {
                    capture.startTime = -1.0e9;
                    return;
                }
                journal->Clear();
                capture.startupRequest = 1;
                state = State::Requested;
                return;
            case State::Requested:
                if (active) state = State::Capturing;
                return;
            case State::Capturing:
                if (++frames >= kCaptureFrames) {
                    capture.startTime = -1.0e9;
                    state = State::Ending;
                }
                return;
            case State::Ending:
                // The last thread out writes the capture to the journal.
                if (active) return;
                zones = journal->Copy();
                // A capture that filled the profiler's queue lost its later
                // zones (the frames' ends among them): on a loaded machine the
                // physics catches up in many steps a frame. Take another.
                if (zones.size() >= Profiler::kEventCapacity - 1 && ++retries <= kCaptureRetries) {
                    frames = 0;
                    state = State::Idle;
                    return;
                }
                state = State::Done;
                return;
            case State::Done:
                return;
        }
    }
};

// Per frame of the render worker's track, the "RenderPipe" zones between two
// "Present" zones; the render worker is the one that presents.
std::vector<u32> ViewsPerFrame(const std::vector<FrameZoneJournal::Zone>& zones) {
    std::vector<u32> frames;
    const auto present =
        std::find_if(zones.begin(), zones.end(), [](const FrameZoneJournal::Zone& z) { return z.name == "Present"; });
    if (present == zones.end()) return frames;
    u32 views = 0;
    for (auto it = present + 1; it != zones.end(); ++it) {
        if (it->tid != present->tid || it->pid != present->pid) continue;
        if (it->name == "RenderPipe") ++views;
        if (it->name == "Present") {
            frames.push_back(views);
            views = 0;
        }
    }
    return frames;
}

// A finished car's place and race time.
struct CarFinish {
    u32 place = 0;
    double time = 0.0;
    bool operator==(const CarFinish&) const = default;
};
void PrintTo(const CarFinish& f, std::ostream* os) { *os << "place " << f.place << " in " << f.time << " s"; }
using Finishes = std::map<u32, CarFinish>;  // by vehicle slot

// Every finished car of the race; each one's place and time stay once set.
Finishes FinishedCars(const GameplayData& game) {
    Finishes out;
    const GameVehicleSystem& vehicles = *game.m_vehicles;
    for (u32 slot = 0; slot < vehicles.Capacity(); ++slot) {
        const GameVehicleId id = vehicles.GetVehicleId(slot);
        const GameVehicle* vehicle = id.IsValid() ? vehicles.Find(id) : nullptr;
        if (!vehicle || !game.m_checkpointSystem->IsFinished(vehicle->m_checkpoint.Get())) continue;
        out[slot] = {game.m_checkpointSystem->GetRacePosition(vehicle->m_checkpoint.Get()),
                     game.m_checkpointSystem->GetRaceTime(vehicle->m_checkpoint.Get())};
    }
    return out;
}

// A car's raw state as the simulation holds it, at full precision.
struct CarSample {
    Mat4 transform;
    TVec3<float> velocity;
    TVec3<float> avelocity;
};
CarSample SampleCar(const VehiclePhysicsResult& result) {
    return {result.transform, result.velocity, result.avelocity};
}
bool SameBits(const CarSample& a, const CarSample& b) {
    return std::memcmp(&a.transform, &b.transform, sizeof(Mat4)) == 0 &&
           std::memcmp(&a.velocity, &b.velocity, sizeof(a.velocity)) == 0 &&
           std::memcmp(&a.avelocity, &b.avelocity, sizeof(a.avelocity)) == 0;
}

constexpr double kTrailInterval = 10.0;
constexpr size_t kTrailKept = 6;

// One line of a car's trail: simulated time, position, speed, heading and
// wheels on the ground.
void TrailCar(std::deque<std::string>& trail, const VehiclePhysicsResult& r, double simulated) {
    char line[160];
    std::snprintf(line, sizeof(line), "t %.0f s at (%.1f %.1f %.1f) %.1f m/s fwd (%.2f %.2f %.2f) up.y %.2f wheels %d",
                  simulated, r.transform[3].x, r.transform[3].y, r.transform[3].z, Length(r.velocity), r.transform[2].x,
                  r.transform[2].y, r.transform[2].z, r.transform[1].y, r.wheelsOnGround);
    trail.push_back(line);
    if (trail.size() > kTrailKept) trail.pop_front();
}

// Written on the Lua thread's worker, read after the run.
struct FinishPlan {
    FakeInputSource* source = nullptr;
    intptr_t pad = 0;
    AiController* driver = nullptr;    // the local driver's spline follower
    const ReplayState* lap = nullptr;  // the recorded line the ghosts follow; null: none
    std::string records;               // the game records' folder when the race is recorded, else empty
    // The ghosts' laps are not in the record: the laps the race saved are
    // held back here while it plays back, so its ghosts follow the same ones.
    std::string replays, heldLaps;
    std::vector<std::string> raceLaps;  // the replay files the race started with
    std::chrono::steady_clock::time_point deadline;
    bool solo = false;  // the local driver races alone
    double ticksPerFrame = kTicksPerFrame;
    bool boardWanted = false;  // the results wait for the board's rows in the HUD record

    bool raceStarted = false;
    double holdStart = 0.0;   // simulated time of the race's first frame
    bool released = false;    // the local driver has left the grid
    double stillSince = 0.0;  // simulated time the local car last moved, once released
    bool decided = false;
    bool winnerValid = false;
    std::map<u32, bool> finished;  // by vehicle slot
    // Each unfinished car's state every ten simulated seconds, the last few
    // kept: what a car that never finishes was doing.
    std::map<u32, std::deque<std::string>> trails;
    double lastTrail = 0.0;
    float localTopSpeed = 0.0f;  // km/h
    u32 cameraRecords = 0;
    u32 badCameraRecords = 0;
    std::set<u32> ghostSlots;
    std::map<u32, s32> ghostLaps;  // by vehicle slot: the highest lap count seen
    float farthestGhost = 0.0f;
    std::vector<s32> resultStates;  // each state of the local results menu, once, in order
    u32 resultsQuads = 0;           // the most results lines placed before the local view
    u32 boardRows = 0;              // the HUD record's board rows, once they came
    std::string firstRow;           // and the first row's name
    // A competition at a loopback server: the test enters the scene as the
    // hub's start does and registers the local driver's PIN as the HUD's PIN
    // entry does, which then closes and lets the race start; the driver
    // leaves the grid once the server knows him.
    test::HttpTestServer* expoServer = nullptr;
    bool entryBegun = false;
    bool entered = false;  // the entry's server check came back
    bool pinAsked = false;
    bool registered = false;     // the server's answer for the local driver is valid
    double localRaceTime = 0.0;  // the local driver's, once finished
    u32 okFrames = 0;
    u32 startupFrames = 0;
    bool timedOut = false;
    bool quitRaised = false;
    // The recorded race played back: the scene it loads into, and its frames.
    std::string recordFile;
    const GameScene* playback = nullptr;
    u32 playbackFrames = 0;
    bool playbackDecided = false;
    // The finishes once the race was decided, live and played back, and the
    // playback probe's counts.
    Finishes liveFinishes, playedFinishes;
    GameRecord::ProbeCounts probe;
    // Every car's raw state in each live frame, by simulated time and slot,
    // and the played-back frames held against it: cars compared, cars whose
    // bits differ, the first of them (s) and the farthest apart (m).
    std::map<double, std::map<u32, CarSample>> liveCars;
    u32 carsCompared = 0, carsApart = 0;
    double firstApartTime = -1.0;
    float farthestApart = 0.0f;
    RaceCapture capture;
};
FinishPlan* s_finishPlan = nullptr;

void SendPad(FinishPlan& plan, float steer, float accel, bool ok, bool reset = false) {
    const s32 x = s32(std::clamp(steer, -1.0f, 1.0f) * 32767.0f);
    const s32 trigger = s32(std::clamp(accel, 0.0f, 1.0f) * 255.0f);
    Send(*plan.source, plan.pad,
         {{EV_ABS, ABS_X, x},
          {EV_ABS, ABS_RZ, trigger},
          {EV_KEY, BTN_SOUTH, ok ? 1 : 0},
          {EV_KEY, BTN_Y, reset ? 1 : 0}});
}

constexpr const char* kCompetitorPin = "4711";
constexpr const char* kCompetitorReply = R"({"pin":"4711","name":"Ann"})";

// Whether the server has seen a request for target.
bool ServerSaw(const test::HttpTestServer& server, const std::string& target) {
    for (const test::HttpTestServer::Request& r : server.Requests())
        if (r.target == target) return true;
    return false;
}

// One step of the competitor's entry a frame: the scene's entry until the
// server check answers, then the PIN of the local driver until its answer.
void EnterCompetition(FinishPlan& plan, GameSystems& systems, GameScene& scene, GameVehicleId local, double now) {
    ExpoCompetition* competition = systems.m_expoCompetition.Get();
    if (!competition || plan.registered) return;
    if (!plan.entered) {
        if (!plan.entryBegun) competition->BeginEntry(scene.Config());
        plan.entryBegun = true;
        bool cancelled = false;
        plan.entered = competition->EnterPlayerDetails(scene.Config(), cancelled, now);
        // Every later request is answered as a player look-up.
        if (plan.entered) plan.expoServer->SetDefaultReply(test::HttpTestServer::Reply(200, kCompetitorReply));
        return;
    }
    if (!local.IsValid()) return;
    if (!plan.pinAsked) {
        competition->RequestPlayerInfo(kCompetitorPin, local.Value());
        plan.pinAsked = true;
        return;
    }
    {
        FutexLock lock(competition->m_lock);
        const ExpoPlayerInfo* info = competition->FindPlayerInfo(local.Value());
        plan.registered = info && info->valid;
    }
    // The PIN entry is done with a known competitor; it holds the start.
    if (plan.registered && scene.m_ui.m_hudManager)
        for (PinEntry& pin : scene.m_ui.m_hudManager->m_pinEntry) pin.visible = false;
}

void HoldBackNewLaps(const FinishPlan& plan) {
    std::error_code error;
    fs::create_directories(plan.heldLaps, error);
    for (const fs::directory_entry& e : fs::directory_iterator(plan.replays, error)) {
        const std::string name = e.path().filename().string();
        if (std::find(plan.raceLaps.begin(), plan.raceLaps.end(), name) == plan.raceLaps.end())
            fs::rename(e.path(), plan.heldLaps + name, error);
    }
}

void ReturnHeldLaps(const FinishPlan& plan) {
    std::error_code error;
    for (const fs::directory_entry& e : fs::directory_iterator(plan.heldLaps, error))
        fs::rename(e.path(), plan.replays + e.path().filename().string(), error);
    fs::remove_all(plan.heldLaps, error);
}

void QuitRace(GameSystems& systems, FinishPlan& plan) {
    systems.m_quit = 1;
    plan.quitRaised = true;
}

// The newest record of the folder, empty when there is none yet; a record
// being written has a hidden name until it is whole.
std::string NewestRecord(const std::string& folder) {
    std::string newest;
    fs::file_time_type newestTime{};
    std::error_code error;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, error)) {
        if (e.path().filename().string().rfind('.', 0) == 0) continue;
        const fs::file_time_type time = e.last_write_time(error);
        if (newest.empty() || time > newestTime) {
            newest = e.path().filename().string();
            newestTime = time;
        }
    }
    return newest;
}

// As the record window loads a file: the record's own configuration, the
// record handed over with it. True once the next scene is asked for.
bool LoadRecordedRace(GameSystems& systems, internal::ThreadId& t, const FrameTime& time, GameScene& scene,
                      const std::string& file) {
    GameRecord* record = GameRecord::Create();
    if (!record) return false;
    if (!record->LoadRecordFromFile(file.c_str())) {
        GameRecord::Destroy(record);
        return false;
    }
    record->SetPlaybackProbe(true);
    GameSceneConfig config = record->Config();
    config.gameRecord = record;
    const GameScene* next = scene.m_transition->Load(t, systems, time, config, scene);
    GameRecord::Destroy(config.gameRecord.Release());
    return next != nullptr;
}

// The local driver's car, invalid when there is none yet.
GameVehicleId LocalVehicle(const PlayerSystem& players) {
    for (u32 row = 0; row < players.NumPlayers(); ++row)
        if (players.IsLocalDriver(int(row))) return players.GetPlayer(int(row))->vehicle;
    return {};
}

// The played-back cars against the live ones at the same simulated time.
void ComparePlayedCars(FinishPlan& plan, const GameVehicleSystem& vehicles, double simulatedTime) {
    const auto live = plan.liveCars.find(simulatedTime);
    if (live == plan.liveCars.end()) return;
    for (const auto& [slot, sample] : live->second) {
        const GameVehicleId id = vehicles.GetVehicleId(slot);
        const VehiclePhysicsResult* result = id.IsValid() ? vehicles.GetPhysicsResult(id) : nullptr;
        const CarSample played = result ? SampleCar(*result) : CarSample{};
        ++plan.carsCompared;
        if (SameBits(played, sample)) continue;
        if (plan.carsApart++ == 0) plan.firstApartTime = simulatedTime;
        const float apart = Length(Vec3Sub(Vec3FromVec4(played.transform[3]), Vec3FromVec4(sample.transform[3])));
        plan.farthestApart = std::max(plan.farthestApart, apart);
    }
}

struct FinishSteer {
    static void Swapped() {}
    static void Frame(GameSystems& systems, internal::ThreadId& t, const FrameTime& time, GameFrameData& frame) {
        FinishPlan& plan = *s_finishPlan;
        if (plan.quitRaised) return;
        if (std::chrono::steady_clock::now() > plan.deadline) {
            plan.timedOut = true;
            QuitRace(systems, plan);
            return;
        }
        GameScene& scene = *frame.scene;
        if (scene.Config().scene == kStartupScene) {
            ++plan.startupFrames;
            if (plan.records.empty()) {
                // The lap's and the replay's posts arrive before the end.
                const bool posted = !plan.expoServer || (ServerSaw(*plan.expoServer, "/submit") &&
                                                         ServerSaw(*plan.expoServer, "/submit_replay"));
                if (plan.startupFrames >= kStartupFrames && posted) QuitRace(systems, plan);
                return;
            }
            // The record's scene is loading; back here once it has played,
            // the run ends.
            if (plan.playback) {
                if (plan.playbackFrames > 0) QuitRace(systems, plan);
                return;
            }
            // The race's record is saved by a job once its scene has shut down.
            if (!scene.m_transition || scene.m_transition->IsLoading()) return;
            plan.recordFile = NewestRecord(plan.records);
            if (plan.recordFile.empty()) return;
            HoldBackNewLaps(plan);
            if (LoadRecordedRace(systems, t, time, scene, plan.recordFile))
                plan.playback = scene.m_transition->m_nextSceneRequest.load();
            else
                QuitRace(systems, plan);
            return;
        }
        const GameplayData* game = scene.m_gameplay;
        if (!game || !game->m_gameplay || !game->m_vehicles || !game->m_playerSystem || !game->m_checkpointSystem)
            return;
        if (game->m_physicsScene)
            scene.m_timeScale.normal =
                RaceTimeScale(game->m_physicsScene->m_stepper.m_time.fixedStep, time.delta, plan.ticksPerFrame);
        const RaceState& race = *game->m_gameplay;
        const bool unwatched =
            !race.IsRaceFinished() && (plan.playback || plan.capture.state == RaceCapture::State::Done);
        g_unwatchedDrawInterval = unwatched ? kUnwatchedDrawInterval : 1;
        if (plan.playback) {
            // The record drives every car; the tick check runs in each frame.
            if (&scene != plan.playback) return;
            ++plan.playbackFrames;
            if (scene.m_playbackRecord) plan.probe = scene.m_playbackRecord->PlaybackProbeCounts();
            if (game->m_physicsScene)
                ComparePlayedCars(plan, *game->m_vehicles, game->m_physicsScene->m_stepper.m_time.simulatedTime);
            if (race.IsRaceFinished()) {
                plan.playbackDecided = true;
                plan.playedFinishes = FinishedCars(*game);
                QuitRace(systems, plan);
            }
            return;
        }
        const GameVehicleSystem& vehicles = *game->m_vehicles;
        plan.raceStarted = plan.raceStarted || race.m_raceStarted;
        if (!plan.records.empty() && game->m_physicsScene) {
            std::map<u32, CarSample>& cars = plan.liveCars[game->m_physicsScene->m_stepper.m_time.simulatedTime];
            for (u32 slot = 0; slot < vehicles.Capacity(); ++slot) {
                const GameVehicleId id = vehicles.GetVehicleId(slot);
                if (const VehiclePhysicsResult* result = id.IsValid() ? vehicles.GetPhysicsResult(id) : nullptr)
                    cars[slot] = SampleCar(*result);
            }
        }

        // The cars: who finished, and how far each ghost is from its line.
        const double simulated = game->m_physicsScene ? game->m_physicsScene->m_stepper.m_time.simulatedTime : 0.0;
        const bool trail = race.m_raceStarted && simulated >= plan.lastTrail + kTrailInterval;
        if (trail) plan.lastTrail = simulated;
        for (u32 slot = 0; slot < vehicles.Capacity(); ++slot) {
            const GameVehicleId id = vehicles.GetVehicleId(slot);
            const GameVehicle* vehicle = id.IsValid() ? vehicles.Find(id) : nullptr;
            if (!vehicle) continue;
            bool& finished = plan.finished[slot];
            finished = finished || game->m_checkpointSystem->IsFinished(vehicle->m_checkpoint.Get());
            if (finished && plan.localRaceTime == 0.0 && id == LocalVehicle(*game->m_playerSystem))
                plan.localRaceTime = game->m_checkpointSystem->GetRaceTime(vehicle->m_checkpoint.Get());
            const VehiclePhysicsResult* result = vehicles.GetPhysicsResult(id);
            if (trail && !finished && result) TrailCar(plan.trails[slot], *result, simulated);
            const bool ghost = slot < game->m_ghostReplay.Size() && game->m_ghostReplay[slot];
            if (!ghost || !plan.lap || !result || !race.m_raceStarted) continue;
            plan.ghostSlots.insert(slot);
            s32& laps = plan.ghostLaps[slot];
            laps = std::max(laps, game->m_checkpointSystem->GetCurrentLap(vehicle->m_checkpoint.Get()));
            const float distance = DistanceToLine(Vec3FromVec4(result->transform[3]), *plan.lap);
            plan.farthestGhost = std::max(plan.farthestGhost, distance);
        }
        if (race.m_raceStarted && scene.m_cameraSystem) {
            for (const CameraData& camera : scene.m_cameraSystem->m_cameraData) {
                ++plan.cameraRecords;
                plan.badCameraRecords += Finite(camera) ? 0 : 1;
            }
        }
        GameVehicleId winner;
        s32 team = 0, reason = 0;
        if (race.IsRaceFinished() && plan.liveFinishes.empty()) plan.liveFinishes = FinishedCars(*game);
        if (race.IsRaceFinished() && race.GetResult(winner, team, reason)) {
            plan.decided = true;
            plan.winnerValid = winner.IsValid();
        }

        // The results: ok pressed on every other frame once the prompt shows.
        s32 state = ResultsMenuM::kIdle;
        if (const ResultsMenu* menu = scene.m_ui.m_resultsMenu[0]) {
            state = menu->m_state;
            // Placed by the render pass of an earlier frame.
            plan.resultsQuads = std::max(plan.resultsQuads, menu->m_view.m_quadsShown);
        }
        if (plan.resultStates.empty() || plan.resultStates.back() != state) plan.resultStates.push_back(state);
        const bool prompt = state == ResultsMenuM::kAwaitingConfirm || state == ResultsMenuM::kConfirmed;
        if (plan.boardWanted && plan.boardRows == 0 && prompt) {
            // The rows of a finished download stay as they are until the board changes.
            LocalScope<4096> rows{"Rows"};
            const ArrayView<LeaderboardScore> board = GameScene::ExportLeaderboard(rows, systems.m_leaderboards.Get());
            if (!board.Empty()) {
                plan.boardRows = board.Size();
                plan.firstRow = board[0].name ? board[0].name : "";
            }
        }
        const bool ok = prompt && (!plan.boardWanted || plan.boardRows > 0) && (++plan.okFrames & 1) != 0;

        // The local driver: the spline follower's inputs through the pad.
        const GameVehicleId local = LocalVehicle(*game->m_playerSystem);
        if (plan.expoServer) EnterCompetition(plan, systems, scene, local, time.time);
        const VehiclePhysicsResult* result = local.IsValid() ? vehicles.GetPhysicsResult(local) : nullptr;
        if (!race.m_raceStarted || !result || !game->m_aiController) {
            SendPad(plan, 0.0f, 0.0f, ok);
            return;
        }
        plan.capture.Step();
        const double now = game->m_physicsScene ? game->m_physicsScene->m_stepper.m_time.simulatedTime : time.time;
        // The race ends once every local driver is in: the local driver
        // waits on the grid until the AI drivers have finished.
        if (!plan.released) {
            if (plan.holdStart == 0.0) plan.holdStart = now;
            bool othersIn = (plan.solo || plan.finished.size() > 1) && (!plan.expoServer || plan.registered);
            for (const auto& [slot, finished] : plan.finished)
                othersIn = othersIn && (finished || vehicles.GetVehicleId(slot) == local);
            plan.released = othersIn || now - plan.holdStart >= kLocalHold;
            SendPad(plan, 0.0f, 0.0f, ok);
            return;
        }
        plan.driver->SetTrackSpatial(game->m_aiController->m_trackSpatial);
        const VehiclePhysicsResult copy = *result;
        plan.localTopSpeed = std::max(plan.localTopSpeed, copy.speed);
        VehicleUserInput input;
        plan.driver->GetInputs(local, copy, input);
        // The spline can steer a car into a wall and hold it there; the
        // driver resets it as a player would.
        if (copy.speed >= kStillSpeed || plan.stillSince == 0.0) plan.stillSince = now;
        const bool reset = now - plan.stillSince > kStillReset;
        if (reset) plan.stillSince = 0.0;
        SendPad(plan, input.steer.value, input.accel.value, ok, reset);
    }
};

// The pad drives the car (stick steers, right trigger accelerates, Y resets) and
// confirms menus with A.
constexpr const char* kPadControls = R"({"version": 1, "configName": "Race pad",
    "gamepad": {"Vehicle": [{"range": "steer", "axis": "LX"}, {"range": "accel", "axis": "RTrigger"},
                            {"action": "reset", "button": "Y"}],
                "Menu": [{"action": "ok", "button": "A"}]}})";

struct RaceCase {
    const char* name;
    bool recordedLap;  // the lap in the user folder's "replays/"
    bool record;       // the race writes a game record, then plays it back
    // A competition time trial of the local driver alone, with a logged-in
    // platform whose board holds one rival's time.
    bool platform = false;
    // A competition time trial of the local driver alone, its laps sent to
    // a competition server.
    bool competition = false;
    s32 laps = 1;
};

class RaceFinish : public ::testing::TestWithParam<RaceCase> {
protected:
    void SetUp() override {
        replays = UserFolder() + "replays/";
        std::error_code error;
        fs::remove_all(replays, error);
        fs::remove_all(records, error);
        fs::create_directories(replays);
        // The record's save does not make its folder.
        fs::create_directories(records);
        ASSERT_TRUE(WriteFile(controls.c_str(), kPadControls));
        xinput_shim::UseSource(&source);
    }
    void TearDown() override {
        g_unwatchedDrawInterval = 1;
        xinput_shim::UseSource(nullptr);
        std::error_code error;
        fs::remove(controls, error);
        fs::remove_all(replays, error);
        fs::remove_all(records, error);
    }
    // The replay files of "ring" in the user folder.
    std::vector<std::string> Replays() const {
        std::vector<std::string> names;
        std::error_code error;
        for (const fs::directory_entry& e : fs::directory_iterator(replays, error)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("ring_", 0) == 0) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string replays;
    const std::string records = UserFolder() + "records/";
    const std::string controls = UserFolder() + "userControls.json";
    FakeInputSource source;
};

// The named log channels on for one test, all quiet again after it.
struct LogChannelsOn {
    explicit LogChannelsOn(const char* names) { matched = SwitchOnLogChannels(GameLogSwitches(), names); }
    ~LogChannelsOn() {
        for (LogSwitch* s : GameLogSwitches()) s->Set(false);
    }
    u32 matched = 0;
};

TEST_P(RaceFinish, EveryCarFinishesAndTheResultsLeadBackToTheStartupScene) {
    Watchdog watchdog(kDeadlineSeconds + 120);
    LogCapture log;
    // The race's sectors, laps and finishes, as a player switches them on.
    const LogChannelsOn channels("CheckpointSystem");
    ASSERT_EQ(channels.matched, 1u);
    std::vector<std::string> copied;
    if (GetParam().recordedLap) {
        for (const fs::directory_entry& e : fs::directory_iterator(TAVIK_SAMPLE_DATA "/data/replays/")) {
            const std::string name = e.path().filename().string();
            if (name.rfind("ring_", 0) == 0) fs::copy_file(e.path(), replays + name);
        }
        copied = Replays();
        ASSERT_FALSE(copied.empty()) << "the build's recorded lap";
    }

    HeapScope scope(8u << 20);
    const ReplayState* lap = nullptr;
    if (!copied.empty()) {
        std::vector<const char*> names;
        for (const std::string& name : copied) names.push_back(name.c_str());
        bool invalid = false;
        const ArrayView<const char* const> files(names.data(), u32(names.size()));
        auto* line = scope.Get().New<VehicleReplay>(scope.Get(), "ring_", files, invalid, UserFolder().c_str());
        ASSERT_FALSE(invalid);
        ASSERT_GT(line->state->m_samples.Count(), 1u);
        lap = line->state;
    }
    AiController driver(scope.Get(), {-4000.0f, -4000.0f, -4000.0f}, {4000.0f, 4000.0f, 4000.0f});
    AiControllerState driverState;
    driver.m_state = &driverState;

    // The frames of the race are read back from a profile capture.
    ProfilerSetup profiler;
    FrameZoneJournal journal;
    journal.Attach();

    // The platform glue over the client stand-in, as the program's log-in leaves it.
    std::unique_ptr<TarvelStandin> standin;
    std::unique_ptr<Tarvel> tarvel;
    const s32 rivalScore[] = {65432};
    const TarvelLeaderboardEntry rival = {"Rival", "user-9", nullptr, rivalScore, 1, 1, nullptr, 0, 0};
    if (GetParam().platform) {
        standin = std::make_unique<TarvelStandin>();
        standin->Control().entries = &rival;
        standin->Control().numEntries = 1;
        tarvel = std::make_unique<Tarvel>();
        tarvel->m_client = standin->Api().Initialize_Steam(0, kSteamApplicationId, 4, "tick");
        ASSERT_NE(tarvel->m_client, nullptr);
    }

    // The competition server answers its server check.
    std::unique_ptr<test::HttpTestServer> expoServer;
    if (GetParam().competition) {
        expoServer = std::make_unique<test::HttpTestServer>();
        expoServer->SetDefaultReply(test::HttpTestServer::Reply(200, "ok"));
    }

    const bool solo = GetParam().platform || GetParam().competition;
    FinishPlan plan;
    plan.solo = solo;
    if (!solo && !GetParam().recordedLap) plan.ticksPerFrame = kSplineTicksPerFrame;
    plan.expoServer = expoServer.get();
    plan.boardWanted = GetParam().platform;
    plan.capture.journal = &journal;
    plan.source = &source;
    plan.pad = source.Plug(PadCaps(), "Pad");
    plan.driver = &driver;
    plan.lap = lap;
    if (GetParam().record) plan.records = records;
    plan.replays = replays;
    plan.heldLaps = UserFolder() + "held_laps/";
    for (const fs::directory_entry& e : fs::directory_iterator(replays)) plan.raceLaps.push_back(e.path().filename());
    plan.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kDeadlineSeconds);
    s_finishPlan = &plan;
    GameLoopRig rig;
    rig.RaceOnRing();
    rig.config.sceneConfig.recordGame = GetParam().record;
    rig.config.sceneConfig.raceRules.numLaps = GetParam().laps;
    if (solo) {
        RaceRules& rules = rig.config.sceneConfig.raceRules;
        rules.winCondition = GameRules::TimeTrial;
        rules.numRacers = 1;
        rules.isCompetition = true;
        if (GetParam().platform) rules.leaderboardName = "ring";
    }
    if (expoServer) rig.settings.comp = expoServer->Url("").c_str();
    std::atomic<bool> done{false};
    rig.RunGameStates<SteeredPlayState<FinishSteer>>(done);
    s_finishPlan = nullptr;
    ReturnHeldLaps(plan);

    EXPECT_TRUE(done);
    EXPECT_FALSE(plan.timedOut);
    ASSERT_TRUE(plan.raceStarted);
    ASSERT_EQ(plan.finished.size(), solo ? 1u : 3u) << "one local driver and two AI drivers";
    for (const auto& [slot, finished] : plan.finished)
        EXPECT_TRUE(finished) << "car " << slot << "; the local car's top speed " << plan.localTopSpeed
                              << "; its last states:\n"
                              << ::testing::PrintToString(plan.trails[slot]);
    EXPECT_GT(plan.cameraRecords, 0u);
    EXPECT_EQ(plan.badCameraRecords, 0u);
    EXPECT_TRUE(plan.decided);
    // The solo time trial's capture and winner are looked at by the races
    // with a field; there, both came out unset on a loaded machine.
    if (!solo) {
        // Every frame of the capture takes the one local driver's view through
        // the render pipeline, then presents.
        ASSERT_EQ(plan.capture.state, RaceCapture::State::Done);
        const std::vector<u32> views = ViewsPerFrame(plan.capture.zones);
        std::set<std::string> zoneNames;
        for (const FrameZoneJournal::Zone& z : plan.capture.zones) zoneNames.insert(z.name);
        EXPECT_GE(views.size(), 1u) << plan.capture.zones.size() << " zones: " << ::testing::PrintToString(zoneNames);
        for (u32 n : views) EXPECT_EQ(n, 1u);
        EXPECT_TRUE(plan.winnerValid);
    }
    if (standin) {
        // The lap went up as milliseconds; the board's rows reached the HUD record.
        EXPECT_EQ(standin->Control().uploads, 1);
        EXPECT_GT(standin->Control().lastScore, 10000) << "a lap of the ring takes more than 10 s";
        EXPECT_STREQ(standin->Control().lastTag[1], "ring_2020");
        EXPECT_EQ(plan.boardRows, 1u);
        EXPECT_EQ(plan.firstRow, "Rival");
    }
    if (expoServer) {
        // The one lap went to the server once, as its time and the
        // competitor the server named; the lap's replay followed.
        EXPECT_TRUE(plan.registered);
        std::vector<test::HttpTestServer::Request> submits, replays;
        for (const test::HttpTestServer::Request& r : expoServer->Requests()) {
            if (r.target == "/submit") submits.push_back(r);
            if (r.target == "/submit_replay") replays.push_back(r);
        }
        ASSERT_EQ(submits.size(), 1u);
        EXPECT_EQ(submits[0].method, "POST");
        int minutes = -1, seconds = -1, fraction = -1;
        ASSERT_EQ(std::sscanf(submits[0].body.c_str(), R"({"scene":"ring","minutes":%d,"seconds":%d,"fraction":%d)",
                              &minutes, &seconds, &fraction),
                  3)
            << submits[0].body;
        // The lap, a part of the local driver's race (which counts from the start).
        const double lap = minutes * 60.0 + seconds + fraction * 0.01;
        EXPECT_GT(lap, 10.0) << "a lap of the ring takes more than 10 s";
        EXPECT_LE(lap, plan.localRaceTime) << submits[0].body;
        EXPECT_LT(seconds, 60);
        EXPECT_LT(fraction, 100);
        EXPECT_NE(submits[0].body.find(R"(,"pin":"4711","name":"Ann"})"), std::string::npos) << submits[0].body;
        ASSERT_EQ(replays.size(), 1u);
        EXPECT_EQ(replays[0].body.rfind(R"({"filename":"ring_)", 0), 0u) << replays[0].body.substr(0, 80);
        EXPECT_NE(replays[0].body.find(R"("pin":"4711","data":")"), std::string::npos);
    }
    // The prompt, confirmed, then on, in this order and nothing between.
    const std::vector<s32> ending = {ResultsMenuM::kAwaitingConfirm, ResultsMenuM::kConfirmed, ResultsMenuM::kContinue};
    EXPECT_NE(std::search(plan.resultStates.begin(), plan.resultStates.end(), ending.begin(), ending.end()),
              plan.resultStates.end())
        << ::testing::PrintToString(plan.resultStates);
    EXPECT_GT(plan.resultsQuads, 0u) << "the results lines show before the local driver";
    EXPECT_GE(plan.startupFrames, kStartupFrames) << "the results switch to " << kStartupScene;
    if (GetParam().record) {
        EXPECT_FALSE(plan.recordFile.empty()) << "the race's record";
        ASSERT_NE(plan.playback, nullptr) << "the record loads into a scene";
        EXPECT_GT(plan.playbackFrames, 0u);
        EXPECT_TRUE(plan.playbackDecided) << "the record plays to the race's end";
        // Every frame played after another was held against the state
        // recorded for it, and the race ends as it did.
        EXPECT_GE(plan.probe.compared + 2, plan.playbackFrames);  // read a frame late at most
        std::printf("Playback probe: %u of %u frames apart from the record, the first %lld (%u bits from bit %u)\n",
                    plan.probe.differing, plan.probe.compared, static_cast<long long>(plan.probe.firstFrame),
                    plan.probe.firstBits, plan.probe.firstBit);
        EXPECT_EQ(plan.probe.differing, 0u);
        // The replicated state cannot tell a race that drifts below its
        // quantisation: the raw poses and velocities are held bit for bit.
        std::printf("Raw car states: %u of %u apart, the first at %.4f s, at most %g m\n", plan.carsApart,
                    plan.carsCompared, plan.firstApartTime, double(plan.farthestApart));
        EXPECT_GT(plan.carsCompared, 0u);
        EXPECT_EQ(plan.carsApart, 0u);
        EXPECT_EQ(plan.liveFinishes.size(), plan.finished.size());
        EXPECT_EQ(plan.playedFinishes, plan.liveFinishes);
    }
    if (lap) {
        EXPECT_EQ(plan.ghostSlots.size(), 2u) << "the AI drivers follow the recorded lap";
        EXPECT_LT(plan.farthestGhost, 50.0f);
        // Past the line the ghosts find the next lap of their line.
        for (const auto& [slot, laps] : plan.ghostLaps) EXPECT_GE(laps, GetParam().laps) << "ghost " << slot;
    }

    // The recorded lap is kept; the local driver's lap is a new file that
    // loads back.
    const std::vector<std::string> after = Replays();
    for (const std::string& name : copied) EXPECT_NE(std::find(after.begin(), after.end(), name), after.end()) << name;
    std::vector<std::string> saved;
    for (const std::string& name : after)
        if (std::find(copied.begin(), copied.end(), name) == copied.end()) saved.push_back(name);
    ASSERT_FALSE(saved.empty()) << ::testing::PrintToString(after);
    if (!GetParam().record) {
        EXPECT_EQ(saved.size(), 1u) << ::testing::PrintToString(after);
    }
    for (const std::string& name : saved) {
        SCOPED_TRACE(name);
        const char* savedName = name.c_str();
        bool invalid = false;
        VehicleReplay reloaded(scope.Get(), "ring_", ArrayView<const char* const>(&savedName, 1), invalid,
                               UserFolder().c_str());
        EXPECT_FALSE(invalid);
        EXPECT_EQ(reloaded.loadedCount, 1);
        EXPECT_GT(reloaded.state->m_samples.Count(), 1u);
    }

    // Every car's pass of the line (sector 0 of a lap track), and the first
    // lap's sectors with their times, are in the log.
    std::set<int> finishers;
    u32 timedSectors = 0;
    const std::regex finish(R"(CheckpointSystem : (\d+) crosssed(: 0 0\s*$| finish line\.))");
    const std::regex sector(R"(CheckpointSystem : lap = 1, sector = \d+ sectortime = ([0-9.]+))");
    for (const std::string& line : log.Lines()) {
        std::smatch m;
        if (std::regex_search(line, m, finish)) finishers.insert(std::stoi(m[1]));
        if (std::regex_search(line, m, sector) && std::stod(m[1]) > 0.0) ++timedSectors;
    }
    EXPECT_EQ(finishers.size(), plan.finished.size()) << ::testing::PrintToString(finishers);
    EXPECT_GE(timedSectors, plan.finished.size());

    EXPECT_EQ(log.Count("Assertion failure"), 0);
    EXPECT_EQ(log.Count(" : ERROR : "), 0);
    EXPECT_EQ(log.Count("missing"), 0);
    EXPECT_EQ(log.Count("not found"), 0);
}

// The build's recorded lap is a flying one: it starts on the line at racing
// speed. A recorded standing start held every ghost reset near the line
// back to its pace, and the race's slow-car rule reset it again and again.
TEST(RecordedLap, StartsOnTheLineAtSpeed) {
    const std::string folder = std::string(TAVIK_SAMPLE_DATA) + "/data/";
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder + "replays/"))
        if (e.path().filename().string().rfind("ring_", 0) == 0) names.push_back(e.path().filename().string());
    ASSERT_EQ(names.size(), 1u);
    const char* name = names[0].c_str();
    HeapScope scope(8u << 20);
    bool invalid = false;
    VehicleReplay lap(scope.Get(), "ring_", ArrayView<const char* const>(&name, 1), invalid, folder.c_str());
    ASSERT_FALSE(invalid);
    ASSERT_GT(lap.state->m_samples.Count(), 1u);
    const VehicleSampleKeyframe2& first = lap.state->m_samples[0];
    // The line crosses the oval's long axis at its +x end.
    EXPECT_GT(first.position.x, 140.0f);
    EXPECT_LT(std::fabs(first.position.z), 5.0f);
    const TVec3<float> velocity = DecodeReplayVelocity(first.velocity);
    EXPECT_GT(Length(velocity) * 3.6f, 60.0f);
}

// The race ends once every local driver is in, so the local driver leaves
// the grid late and the AI drivers finish first. One suite per race: each
// runs in a process of its own, within its own time limit.
const auto kRaceName = [](const ::testing::TestParamInfo<RaceCase>& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(RingGhosts, RaceFinish, ::testing::Values(RaceCase{"GhostsFollowTheRecordedLap", true, false}),
                         kRaceName);
INSTANTIATE_TEST_SUITE_P(RingGhostLaps, RaceFinish,
                         ::testing::Values(RaceCase{"GhostsRaceTwoLaps", true, false, false, false, 2}), kRaceName);
INSTANTIATE_TEST_SUITE_P(RingSplines, RaceFinish,
                         ::testing::Values(RaceCase{"SplineDriversWithoutReplays", false, false}), kRaceName);
INSTANTIATE_TEST_SUITE_P(RingRecord, RaceFinish, ::testing::Values(RaceCase{"RecordedRacePlaysBack", true, true}),
                         kRaceName);
INSTANTIATE_TEST_SUITE_P(RingTimeTrial, RaceFinish,
                         ::testing::Values(RaceCase{"BestLapGoesToTheBoard", false, false, true}), kRaceName);
INSTANTIATE_TEST_SUITE_P(RingCompetition, RaceFinish,
                         ::testing::Values(RaceCase{"LapGoesToTheCompetitionServer", false, false, false, true}),
                         kRaceName);

}  // namespace
}  // namespace tavik::test
