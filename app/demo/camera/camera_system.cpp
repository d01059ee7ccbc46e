/*
 * Runs the cameras of the local viewports from input to render records. OnPreUpdate reads toggles
 * and look-behind, OnPostTick moves every camera that follows a vehicle or spectates and stores
 * its pose in m_transforms, and OnPostUpdate turns the stored poses into CameraData, frustums and
 * split-screen rectangles. The per-camera arrays share one index, the local viewport number, which
 * m_cameraPlayers maps to a player row. OnPostUpdate derives velocity from the last two tick
 * poses, so it depends on the ticks and on m_tickLength. Two globals exchange data with the
 * developer view's thread: mouse movement comes in, camera 0's pose goes out.
 */
#include "camera/camera_system.h"

#include <bit>
#include <cmath>

#include "camera/motion_hero.h"
#include "gameplay/controller_task.h"
#include "scene/gameframedata.h"
#include "gameplay/checkpoint_system.h"
#include "gameplay/player_system.h"
#include "gameplay/race_state.h"
#include "gameplay/reset_system.h"
#include "hud/pause_menu_model.h"
#include "menu/hub_menu.h"
#include "records/camera_data.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/math/frustum.h"
#include "tavik/core/profile.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/lua/lua_call.h"
#include "tavik/lua/lua_glue.h"
#include "tavik/vr/vr_system.h"
#include "vehicle/car_config.h"
#include "vehicle/game_vehicle.h"

namespace tavik {

constinit FreeCameraMouse g_freeCameraMouse;
constinit PublishedCamera g_publishedCamera;

namespace {
// Adds to a float kept as the bits of an int. The exchange succeeds only if the word still holds
// the bits read at the top, so a change by another thread in between causes a retry instead of a
// lost delta. The comparison is on the integer bits, not on float values.
void CameraMouseAdd(Atomic& word, float delta) {
    for (;;) {
        const int old = word;
        const int sum = std::bit_cast<int>(std::bit_cast<float>(old) + delta);
        if (word.SetIfEqual(sum, old)) return;
    }
}
}  // namespace

void FreeCameraMouse::Add(float x, float y) {
    CameraMouseAdd(dx, x);
    CameraMouseAdd(dy, y);
}

// Reads and clears each axis in a single swap, so no movement falls between the two; integer 0 is
// also the bit pattern of 0.0f. The axes are swapped one after the other: an Add running in
// between may deliver its x now and its y with the next Take.
void FreeCameraMouse::Take(float& x, float& y) {
    x = std::bit_cast<float>(dx.Swap(0));
    y = std::bit_cast<float>(dy.Swap(0));
}

// Set and Get hold the same lock, so a reader on another thread gets a transform and a field of
// view from the same Set. Get returns a copy, which stays valid after the lock is released.
void PublishedCamera::Set(const Mat4& transform, float fovDegrees) {
    FutexLock lock(m_lock);
    m_value.transform = transform;
    m_value.fovDegrees = fovDegrees;
}

PublishedCamera::Value PublishedCamera::Get() const {
    FutexLock lock(m_lock);
    return m_value;
}

// The system is allocated in the given scope and m_made is a plain pointer to it, so m_made must
// not be used once that scope is gone. A second call replaces the pointer.
RaceCameraHooks* CameraSystemFactory::MakeRaceCameras(Scope& scope, const RaceCameraSetup& setup) {
    m_made = scope.New<CameraSystem>(scope, setup.capacity, setup.scripts, setup.vehicles, setup.players,
                                     setup.startCamera, setup.vr, setup.headset);
    return m_made;
}

namespace {

constexpr float kCameraRadToDeg = 57.29577951308232f;
constexpr float kSpectatorBlack = 1.0f / 255.0f;

// Some callers read elements before writing them: flash is summed into and claimed is tested
// first. They depend on new elements starting at zero.
template <class T>
ArrayView<T> NewCameraArray(Scope& scope, u32 count) {
    return ArrayView<T>(scope.New<T[]>(count), count);
}

bool CameraPlayerIsLocal(const PlayerSystem* players, u32 row) { return players && players->IsLocal(int(row)); }

// Null stands for no players or a negative row as well as for a user that is not found, so callers
// test a single pointer.
const UserInputs::UserInput* CameraPlayerInput(const UserInputs& inputs, const PlayerSystem* players, s32 row) {
    if (!players || row < 0) return nullptr;
    return inputs.FindUser(players->GetInputIndex(row));
}

// Packs the result in Rect's member order (x, width, y, height), not the usual x, y, width,
// height. CameraRectFrom unpacks the same order, so the two must change together. t = 0 gives a, t
// = 1 gives b.
TVec4<float> CameraRectLerp(const CameraSystem::Rect& a, const CameraSystem::Rect& b, float t) {
    return {a.x + (b.x - a.x) * t, a.width + (b.width - a.width) * t, a.y + (b.y - a.y) * t,
            a.height + (b.height - a.height) * t};
}
CameraSystem::Rect CameraRectFrom(const TVec4<float>& v) { return {v.x, v.y, v.z, v.w}; }

// The shared area in square pixels. Rectangles that touch or lie apart have a width or height of
// zero or less and give 0; without that test two negative sides would multiply to a positive area.
float CameraOverlap(const CameraSystem::Rect& a, const CameraSystem::Rect& b) {
    const float w = std::fmin(a.x + a.width, b.x + b.width) - std::fmax(a.x, b.x);
    const float h = std::fmin(a.y + a.height, b.y + b.height) - std::fmax(a.y, b.y);
    return w > 0.0f && h > 0.0f ? w * h : 0.0f;
}

// Returns the vehicle of the first enabled entry in finishing position 1, or an invalid id while
// nobody has finished. Callers pass that invalid id on as a target, so it is a normal result.
GameVehicleId CameraRaceWinner(const CheckpointSystem* checkpoints) {
    if (!checkpoints) return GameVehicleId();
    for (u32 i = 0; i < checkpoints->Capacity(); ++i)
        if (checkpoints->Enabled(i) && checkpoints->At(i)->finishRacePos == 1) return checkpoints->At(i)->vehicle;
    return GameVehicleId();
}

}  // namespace

// The tests run in order of priority: a scene without a race is settled before finished is looked
// at, and finished wins over the countdown and racing. countdown is cleared first, so every return
// except the last leaves it at 0.
s32 DecideCameraSituation(const CameraSituationFacts& f, float& countdown) {
    countdown = 0.0f;
    if (f.noRace) return f.hubVehicleReady && !f.vehicleStreaming ? 1 : 0;
    if (f.finished) return 7;
    const s32 idle = f.hudPanelOpen ? 2 : 3;
    if (!f.hasRace) return idle;
    if (f.phase == GameSceneState::Gameplay && f.raceStarted) return f.heldInAir ? 6 : camera::kSituationRacing;
    // A start time of 0 or less means no start is set yet, so the viewport stays idle instead of
    // counting down.
    if (f.phase != GameSceneState::Gameplay || f.startTime <= 0.0) return idle;
    // With startTime 12.5 and now 10.0 the countdown is 2.5. It is not clamped: it goes negative
    // if the start time passes before raceStarted is set.
    countdown = float(f.startTime - f.now);
    return camera::kSituationCountdown;
}

s32 NextCameraToggleMode(s32 mode) {
    switch (mode) {
        case Camera::Mode_Cockpit:
            return Camera::Mode_ThirdPerson;
        case Camera::Mode_ThirdPerson:
            return Camera::Mode_Bonnet;
        case Camera::Mode_Bonnet:
            return Camera::Mode_Bumper;
        case Camera::Mode_Bumper:
            return Camera::Mode_ReplayMixer;
        default:
            return Camera::Mode_Cockpit;
    }
}

// out needs room for up to four rectangles. At 1920 x 1080, two views become x 0 and x 961, both
// 959 wide, leaving a gap of 2 pixels. With three or four the rows start at 0 and 557 and are 523
// high, a gap of 34. Halves come from integer division, so an odd size loses its last pixel.
u32 CameraLayoutRects(u32 count, s32 width, s32 height, CameraSystem::Rect* out) {
    const u32 n = count < 1 ? 1 : count > 4 ? 4 : count;
    const float w = float(width), h = float(height), hw = float(width / 2), hh = float(height / 2);
    if (n == 1) {
        out[0] = {0.0f, w, 0.0f, h};
    } else if (n == 2) {
        out[0] = {0.0f, hw - 1.0f, 0.0f, h};
        out[1] = {hw + 1.0f, hw - 1.0f, 0.0f, h};
    } else {
        for (u32 i = 0; i < n; ++i) {
            out[i] = {(i & 1) ? hw + 1.0f : 0.0f, hw - 1.0f, i >= 2 ? hh + 17.0f : 0.0f, hh - 17.0f};
        }
        // The third of three views has the bottom row to itself and takes the full width.
        if (n == 3) out[2].width = w;
    }
    return n;
}

// Compares the rectangle's share of the screen's width with its share of the height, and collapses
// it along the smaller share. On 1920 x 1080 the right half (959 x 1080) has shares 0.50 and 1.0,
// so it becomes a vertical strip at x = 1920. A quadrant of 959 x 523 has 0.499 against 0.484 and
// becomes a horizontal strip at the top or bottom. Equal shares take the left or right edge, and a
// centred rectangle goes left.
CameraSystem::Rect CameraEdgeStrip(const CameraSystem::Rect& r, float width, float height) {
    if (r.width / width > r.height / height) {
        const bool lower = r.y + 0.5f * r.height > 0.5f * height;
        return {r.x, r.width, lower ? height : 0.0f, 0.0f};
    }
    const bool right = r.x + 0.5f * r.width > 0.5f * width;
    return {right ? width : 0.0f, 0.0f, r.y, r.height};
}

s32 ClaimCameraRect(u32 index, ArrayView<const CameraSystem::Rect> layout, ArrayView<const bool> claimed, s32 width,
                    s32 height) {
    const float hw = float(width / 2), hh = float(height / 2);
    // The home quadrant comes from the index alone: odd indices are on the right, indices from 2
    // up are at the bottom. A player therefore tends to keep the same side when others join or
    // leave.
    const CameraSystem::Rect home{(index & 1) ? hw : 0.0f, hw, index >= 2 ? hh : 0.0f, hh};
    s32 best = -1;
    float bestArea = 0.0f;
    for (u32 i = 0; i < layout.Size(); ++i) {
        // A claimed rectangle counts as no overlap, and the strict comparison below keeps the
        // lower index on a tie. Entries past the end of claimed count as free.
        const float area = i < claimed.Size() && claimed[i] ? 0.0f : CameraOverlap(layout[i], home);
        if (area > bestArea) best = s32(i), bestArea = area;
    }
    // No free rectangle touches the home quadrant. This happens with cameras 0 and 2 on a screen
    // split in two: camera 0 has the left half, and at 1920 wide the right half starts at 961
    // while camera 2's home ends at 960. The search by centre distance then gives camera 2 the
    // right half.
    if (best >= 0) return best;
    const float cx = home.x + 0.5f * home.width, cy = home.y + 0.5f * home.height;
    float bestDistance = 0.0f;
    for (u32 i = 0; i < layout.Size(); ++i) {
        if (i < claimed.Size() && claimed[i]) continue;
        const float dx = layout[i].x + 0.5f * layout[i].width - cx, dy = layout[i].y + 0.5f * layout[i].height - cy;
        const float d = dx * dx + dy * dy;
        if (best < 0 || d < bestDistance) best = s32(i), bestDistance = d;
    }
    return best;
}

// fovY is in radians. Depth comes out as 0.1000002 / z - 0.0000020000041: z = 0.1 gives 1 and z =
// 50000 gives about 0, the same near and far distances that OnPostUpdate uses elsewhere. Nearer
// points have the larger depth.
Mat4 CameraFullScreenProjection(float fovY, float aspect) {
    const float t = std::tan(0.5f * fovY);
    return Mat4({1.0f / (t * aspect), 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f / t, 0.0f, 0.0f},
                {0.0f, 0.0f, -0.0000020000041f, 1.0f}, {0.0f, 0.0f, 0.1000002f, 0.0f});
}

// The rigid inverse holds only for a transform made of rotation and translation, without scale.
// The mirror is applied after the inverse, in view space.
Mat4 CameraViewMatrix(const Mat4& cameraTransform) {
    return MulMat4(Mat4Scale({-1.0f, 1.0f, 1.0f}), InverseRigid(cameraTransform));
}

CameraSystem::CameraSystem(Scope& scope, u32 capacity, FilePack* scripts, GameVehicleSystem* vehicles,
                           PlayerSystem* players, const StartCamera* startCamera, VrSystem* vr, VrDevice* headset)
    : m_vehicles(vehicles),
      m_players(players),
      m_vr(vr),
      m_headset(headset),
      m_config(scope.New<CameraConfig>()),
      m_transforms(scope, capacity < kMaxCameras ? capacity : kMaxCameras) {
    if (startCamera) {
        m_startCamera = *startCamera;
        m_hasStartCamera = true;
    }
    const u32 slots = m_transforms.m_capacity < kMaxCameras ? m_transforms.m_capacity : kMaxCameras;
    // All per-camera arrays get this one size, so an index valid for one is valid for the others.
    // A capacity of 200 ends up as 126.
    const u32 size = capacity < slots ? capacity : slots;
    m_cameras = NewCameraArray<Ptr<Camera>>(scope, size);
    m_cameraPlayers = NewCameraArray<s32>(scope, size);
    m_targets = NewCameraArray<CameraTarget>(scope, size);
    m_cameraData = NewCameraArray<CameraData>(scope, size);
    m_presence = NewCameraArray<float>(scope, size);
    m_present = NewCameraArray<bool>(scope, size);
    m_lookBehind = NewCameraArray<bool>(scope, size);
    m_rects = NewCameraArray<Rect>(scope, size);
    m_transformSlots = NewCameraArray<s32>(scope, size);
    // Without players m_numCameras stays 0, which makes the camera loops and OnPostUpdate do
    // nothing.
    if (!players) return;

    u32 local = 0;
    for (u32 i = 0; i < players->NumPlayers(); ++i) local += CameraPlayerIsLocal(players, i);
    // A scene without local viewports (a server, a scene of AI drivers only)
    // is legitimate here: it keeps one pool slot and makes no camera.
    tqAssertMsg(local <= size, "capacity >= numLocalViewports");
    const u32 used = local < 1 ? 1 : local;
    for (u32 j = 0; j < size; ++j) {
        // Slots past the viewports in use are marked -1, and StorePose ignores those.
        m_transformSlots[j] = j < used ? s32(j) : -1;
        if (j < used && !m_transforms.m_frozen) m_transforms.ResetTransform(j, Mat4Identity());
    }

    // One list of hero shots is loaded and handed to all the cameras.
    const camera::motion::HeroShotList* heroShots = camera::motion::LoadHeroCams(
        scope, scripts, m_headset != nullptr);
    CameraTarget fixedView;
    if (startCamera) {
        fixedView.m_eye = TVec4FromVec3(startCamera->from, 1.0f);
        fixedView.m_lookAt = fixedView.m_pivot = TVec4FromVec3(startCamera->to, 1.0f);
        fixedView.m_fov = startCamera->fov;
    }
    // j counts viewports and k counts player rows, and they drift apart when a player is not
    // local. With rows 0 and 2 local and row 1 remote, cameras 0 and 1 get m_cameraPlayers 0 and
    // 2.
    u32 j = 0;
    for (u32 k = 0; k < players->NumPlayers(); ++k) {
        if (!CameraPlayerIsLocal(players, k)) continue;
        // Viewports past the slots get no camera.
        if (j >= size) break;
        const GameVehicleId v = players->GetVehicle(int(k));
        // An id the vehicle system does not know is dropped here. TickCamera looks for a visible
        // vehicle when a camera has no valid target.
        const GameVehicleId target = vehicles && vehicles->Find(v) ? v : GameVehicleId();
        if (startCamera) m_targets[j] = fixedView;
        m_present[j] = false;
        // Negative means not yet known, so the first OnPostUpdate takes the presence directly and
        // does not fade the view in.
        m_presence[j] = -1.0f;
        m_rects[j] = Rect();
        m_cameraPlayers[j] = s32(k);
        // The camera receives the address of its m_targets entry. Later writes to that entry reach
        // it without another call, so the array must stay where it is.
        m_cameras[j] = scope.New<Camera>(scope, heroShots, target, &m_targets[j], startCamera != nullptr, m_headset);
        ++j;
    }
    m_numCameras = j;
}

namespace {
struct LoadedCameraConfig {
    CameraConfig config;
    bool read = false;
};
}  // namespace

bool CameraSystem::GetCameraConfig(LuaState& lua) {
    // A table fills a zero record member by member (a missing member is
    // reported and stays 0); a CameraConfig object is copied whole.
    const LoadedCameraConfig loaded = LuaPCallResult<0>(
        lua, LuaGlobalKey("GetCameraConfig"), 1, LoadedCameraConfig(),
        [](lua_State* L, int first, LoadedCameraConfig& out, LuaErrorSink sink) {
            // The sink may already hold failures from earlier work, so only an increase during
            // this fetch counts. With 2 before and 3 after, read stays false and the caller resets
            // the record to its default.
            const u32 failures = sink ? sink->failures : 0;
            FetchLuaRecord(L, first, lua_type(L, first), out.config, nullptr, sink);
            out.read = !sink || sink->failures == failures;
        });
    // The reload flag is not the script's: a load always clears it.
    *m_config = loaded.read ? loaded.config : CameraConfig();
    // If the flag stayed set, OnPreUpdate would call the script again on every update, even after
    // a failed load.
    m_config->reloadRequested = false;
    if (loaded.read) ++m_configReads;
    return loaded.read;
}

void CameraSystem::OnPreUpdate(const UserInputs& inputs, GameVisual& visual, VrSystem*, LuaState* lua) {
    if (lua && (!m_config || m_config->reloadRequested)) GetCameraConfig(*lua);

    // The developer keys are read from the controller of player row 0; without players, or with a
    // negative index, controller 0 is used.
    const s32 devIndex = m_players && m_players->NumPlayers() ? m_players->GetInputIndex(0) : 0;
    if (const UserInputs::UserInput* dev = inputs.FindUser(devIndex < 0 ? 0 : devIndex)) {
        if (dev->dev.dbgCamToggle.presses) m_cameraToggle = !m_cameraToggle;
        visual.hmdRecenter = dev->vehicle.hmdReset.presses != 0;
    }
    visual.freeCamera = m_cameraToggle;

    for (u32 j = 0; j < m_numCameras; ++j) {
        tqPROFILE_ZONE("CameraSystem");
        const s32 row = m_cameraPlayers[j];
        Camera* camera = m_cameras[j].Get();
        // Remote players, AI drivers and spectating viewports have no driver input here, so their
        // mode and look-behind stay unchanged.
        if (!camera || !m_players || !m_players->IsLocalDriver(row)) continue;
        const s32 controller = m_players->GetInputIndex(row);
        if (!tqVerifyMsg(0 <= controller, "0 <= controllerIdx")) continue;
        const UserInputs::UserInput* user = inputs.FindUser(controller);
        if (!user) continue;
        if (user->vehicle.toggleCamera.presses) camera->m_mode = NextCameraToggleMode(camera->m_mode);
        m_lookBehind[j] = user->vehicle.reverseCam.presses != 0;
    }
}

// Takes the pose of the latest tick in slot 0, not the interpolated one. A pool without slots has
// no pose to read, so the stored position stands in.
TVec3<float> CameraSystem::FirstCameraPosition() const {
    if (m_transforms.m_capacity == 0) return m_cameraPosition;
    const Mat4& m = m_transforms.m_transforms[m_transforms.m_current][0];
    return {m[3].x, m[3].y, m[3].z};
}

camera::UpdateContext CameraSystem::BaseContext(const CameraTickArgs& args, const GameVehicleSystem* vehicles) const {
    camera::UpdateContext context;
    context.m_physicsScene = args.physics;
    context.m_vehicleSystem = vehicles;
    context.m_gliderSystem = args.gliders;
    context.m_collisionFilter = args.collisionFilter;
    context.m_seaLevel = m_seaLevel;
    context.m_heldTransform = Mat4Identity();
    return context;
}

// A snap resets the slot instead of adding a new pose, so that a cut is not smoothed into a sweep
// from the old place to the new one. A frozen pool or a slot of -1 drops the pose.
void CameraSystem::StorePose(u32 index, const Mat4& transform, bool snap) {
    const s32 slot = m_transformSlots[index];
    if (slot < 0 || m_transforms.m_frozen) return;
    if (snap)
        m_transforms.ResetTransform(u32(slot), transform);
    else
        m_transforms.SetTransform(u32(slot), transform);
}

// Works in a fixed order: find the target, fill the context, decide the situation, then update the
// camera and store its pose. The situation must be known before Update, because it travels in the
// context.
void CameraSystem::TickCamera(u32 index, const CameraTickArgs& args, const FrameTimeSample& time,
                              const GameVehicleSystem* vehicles) {
    tqPROFILE_ZONE("CameraSystem");
    tqPROFILE_ZONE("SetTransform");
    Camera& camera = *m_cameras[index];
    const s32 row = m_cameraPlayers[index];
    bool continuity = true;
    GameVehicleId h = camera.m_target;
    // A camera without a target adopts the vehicle currently visible for its player. The result
    // can still be invalid, in which case the tick goes on without vehicle data.
    if (!h.IsValid() && vehicles) {
        h = vehicles->GetVisibleVehicle(m_players->GetVehicleIndex(row));
        camera.SetTarget(h, 0, -1);
    }
    const GameVehicle* vehicle = vehicles && h.IsValid() ? vehicles->Find(h) : nullptr;
    bool cut = false;
    if (args.resets && vehicle)
        if (const ResetComponent* reset = args.resets->Find(vehicle->m_reset.Get())) cut = reset->cameraCut;

    camera::UpdateContext context = BaseContext(args, vehicles);
    context.m_lookBehind = m_lookBehind[index];
    if (vehicle) {
        context.m_cameraPoints = vehicle->m_model.CameraPoints();
        if (const CarConfig* config = vehicles->GetConfig(h)) context.m_cockpitFov = config->cockpitFov;
    }

    CameraSituationFacts facts;
    facts.noRace = args.menuScene;
    facts.hubVehicleReady = args.hubVehicleReady;
    facts.vehicleStreaming = h.IsValid() && args.queries && args.queries->IsVehicleStreaming(h);
    facts.finished = h.IsValid() && args.queries && args.queries->IsRaceFinished(h);
    facts.hasRace = args.race != nullptr;
    facts.hudPanelOpen = args.queries && args.queries->IsHudPanelOpen(row);
    facts.raceStarted = args.race && args.race->m_raceStarted;
    facts.phase = args.phase;
    facts.startTime = args.race ? args.race->GetStartTime() : 0.0;
    facts.now = time.time;
    // The query also fills m_heldTransform, which keeps the identity from BaseContext if the race
    // has not started.
    if (args.queries && facts.raceStarted) facts.heldInAir = args.queries->IsHeldInAir(row, context.m_heldTransform);
    context.m_state = DecideCameraSituation(facts, context.m_countdown);
    if (context.m_state == camera::kSituationCountdown) context.m_countdownLength = 3.0f;
    // In the hub situation the hub writes straight into the target block this camera points to, so
    // it has to run before Update.
    if (context.m_state == 0 && args.hub) args.hub->GetCamera(m_targets[index], args.hubLookAt);

    Mat4 transform;
    camera.Update(transform, time.dt, context, cut, *m_config, continuity);
    SanitizeCamera(transform);
    // Snaps either when a vehicle reset asks for a cut or when the camera itself reports through
    // continuity that its motion jumped.
    StorePose(index, transform, cut || !continuity);
    // While the free camera is on, m_cameraPosition belongs to it; writing here would pull the
    // flight back to the followed vehicle each tick.
    if (index == 0 && !m_cameraToggle) m_cameraPosition = {transform[3].x, transform[3].y, transform[3].z};
}

void CameraSystem::TickSpectator(u32 index, const CameraTickArgs& args, const FrameTimeSample& time,
                                 const GameVehicleSystem* vehicles) {
    Camera& camera = *m_cameras[index];
    camera::UpdateContext context = BaseContext(args, vehicles);
    context.m_state = 7;
    if (vehicles && m_spectatorIndex < vehicles->Capacity()) {
        const GameVehicleId id = GameVehicleId::FromIndex(m_spectatorIndex);
        // The target changes only if the slot's visible vehicle is the one with that very index.
        // Otherwise the camera keeps its previous target until the index moves on.
        if (vehicles->GetVisibleVehicle(m_spectatorIndex) == id) camera.SetTarget(id, 0, -1);
    }
    bool continuity = true;
    Mat4 transform;
    camera.Update(transform, time.dt, context, false, *m_config, continuity);
    SanitizeCamera(transform);
    StorePose(index, transform, !continuity);
    // Another vehicle only while the view is black, so the switch is unseen.
    if (m_spectatorTimer > 1.0f && camera.m_blackout < kSpectatorBlack) {
        m_spectatorTimer = 0.0f;
        const u32 size = vehicles ? vehicles->Capacity() : 0;
        // Steps to the next slot and wraps at the end: with a capacity of 8, index 7 goes to 0.
        // The new index takes effect at the next spectator tick, when SetTarget is called.
        m_spectatorIndex = size && m_spectatorIndex + 1 < size ? m_spectatorIndex + 1 : 0;
    }
}

void CameraSystem::OnPostTick(const CameraTickArgs& args, const FrameTimeSample& time,
                              const GameVehicleSystem* vehicles, const GameplayData&) {
    ++m_postTicks;
    m_menuMode = args.menuScene;
    m_tickLength = time.dt;
    if (!m_players) return;
    for (u32 j = 0; j < m_numCameras; ++j)
        if (m_cameras[j] && m_players->GetVehicle(m_cameraPlayers[j]).IsValid()) TickCamera(j, args, time, vehicles);

    // Advances once per tick, outside the loop, so several spectating viewports do not speed up
    // the cycling.
    m_spectatorTimer += time.dt;
    for (u32 j = 0; j < m_numCameras; ++j) {
        const s32 row = m_cameraPlayers[j];
        if (m_cameras[j] && !m_players->IsLocalDriver(row) && !m_players->GetVehicle(row).IsValid())
            TickSpectator(j, args, time, vehicles);
    }
}

Mat4 CameraSystem::StepFreeCamera(const UserInputs* inputs, s32 player, float dt) {
    const UserInputs::UserInput* user = inputs ? CameraPlayerInput(*inputs, m_players, player) : nullptr;
    float mouseX, mouseY;
    // Taken even when there is no user, so a drag made meanwhile is discarded rather than applied
    // as one large jump later.
    g_freeCameraMouse.Take(mouseX, mouseY);
    if (user) {
        // Mouse pixels are scaled to the stick's range: a drag of 100 pixels adds 1.0. Vertical
        // movement is subtracted.
        const float rx = user->dev.rx.value + mouseX * 0.01f;
        const float ry = user->dev.ry.value - mouseY * 0.01f;
        m_freeCameraYaw += rx;
        m_freeCameraPitch += ry;
    }
    m_devCamera.m_yaw = m_freeCameraYaw;
    m_devCamera.m_pitch = m_freeCameraPitch;
    Mat4 r = camera::DevCameraTransform(m_devCamera);
    if (user) {
        // fast wins when both keys are down. At the normal speed of 20, full deflection for 0.05
        // seconds moves the camera by 1 unit.
        const float speed = user->dev.fast.presses ? 400.0f : user->dev.slow.presses ? 4.0f : 20.0f;
        // x is negated because the transform's first row points to the viewer's left.
        const float sx = -speed * user->dev.x.value * dt, sy = speed * user->dev.y.value * dt,
                    sz = speed * user->dev.z.value * dt;
        m_cameraPosition = Vec3Add(m_cameraPosition, Vec3Scale(Vec3FromVec4(r[0]), sx));
        m_cameraPosition = Vec3Add(m_cameraPosition, Vec3Scale(Vec3FromVec4(r[1]), sy));
        m_cameraPosition = Vec3Add(m_cameraPosition, Vec3Scale(Vec3FromVec4(r[2]), sz));
    }
    m_devCamera.m_position = TVec4FromVec3(m_cameraPosition, 1.0f);
    // r was built before the move, so its translation must be replaced with the new position.
    r[3] = m_devCamera.m_position;
    return r;
}

void CameraSystem::OnPostUpdate(Scope& frameScope, GameVisual& visual, const FrameTimeSample& frameTime,
                                const CameraFrameArgs& args) {
    tqPROFILE_ZONE("CameraSystem_OnPostUpdate");
    const u32 cameras = m_numCameras;
    // Returns before the visual is touched, so its camera and frustum arrays stay as they were.
    if (cameras == 0) return;

    // 1. Fade and flash per camera: the record of vehicle v acts on camera v - 1.
    ArrayView<float> multiplier = NewCameraArray<float>(frameScope, cameras);
    ArrayView<float> flash = NewCameraArray<float>(frameScope, cameras);
    for (u32 i = 0; i < cameras; ++i) multiplier[i] = 1.0f;
    for (const VehicleFadeFlash& f : args.fadeFlashes) {
        tqAssertMsg(f.vehicle.IsValid(), "i->vehicle");
        if (!f.vehicle.IsValid() || f.vehicle.Index() >= cameras) continue;
        // Several records for one vehicle combine: two fades of 0.5 leave 0.25, while flashes of
        // 0.2 and 0.3 add up to 0.5. Vehicles with an index past the cameras are ignored.
        multiplier[f.vehicle.Index()] *= f.fade;
        flash[f.vehicle.Index()] += f.flash;
    }

    // 2. Screen size; an empty back buffer counts as one pixel.
    const s32 width = args.backBufferWidth ? s32(args.backBufferWidth) : 1;
    const s32 height = args.backBufferHeight ? s32(args.backBufferHeight) : 1;
    const float screenAspect = float(width) / float(height);

    // 3-5. Layout mode, winner and the number of shown cameras.
    s32 q = args.noRace ? 0 : s32(args.phase);
    // Once a finish time exists, mode 2 becomes mode 3: a single full-screen view aimed at the
    // winner.
    if (q == 2 && args.raceFinishTime > 0.0) q = 3;
    const GameVehicleId winner = CameraRaceWinner(args.checkpoints);
    const bool pauseOpen = args.pauseMenu && args.pauseMenu->IsOpen();
    u32 n = 1;
    if (q == 1 || q == 2) {
        // The pause menu and the free camera use one view. For the free camera this also keeps
        // StepFreeCamera to one call per update, so it does not move several times.
        n = pauseOpen || m_cameraToggle ? 1 : cameras;
        for (u32 i = 0; i < n; ++i)
            if (m_cameras[i])
                for (camera::Motion* m : m_cameras[i]->Motions())
                    if (m) m->SetSecondaryTarget(winner);
        tqAssertMsg(n != 0, "numCameras");
    } else {
        if (q != 0 && q != 3) {
            tqAssertMsg(false, "false");
            q = 0;
        }
        if (m_cameras[0]) m_cameras[0]->SetTarget(winner, 0, -1);
    }

    // 6. Output arrays.
    ArrayView<FrustumPlanes> frustums = NewCameraArray<FrustumPlanes>(frameScope, n);
    ArrayView<CameraData> records = NewCameraArray<CameraData>(frameScope, n);

    // 7. Presence.
    const float dt = frameTime.dt != 0.0f ? frameTime.dt : 0.016666668f;
    // The remaining distance halves every 0.25 seconds whatever the frame rate: a dt of 0.25 gives
    // a = 0.5. k is the share covered in this update and also drives the rectangles, so size and
    // presence move at the same pace.
    float a = std::exp2(-4.0f * dt);
    a = a < 0.0f ? 0.0f : a > 1.0f ? 1.0f : a;
    const float k = 1.0f - a;
    u32 present = 0;
    bool transition = false;
    for (u32 i = 0; i < n; ++i) {
        m_present[i] = m_players && m_players->IsActive(m_cameraPlayers[i]);
        const float x = m_present[i] ? 1.0f : 0.0f;
        m_presence[i] = m_presence[i] >= 0.0f ? (1.0f - a) * x + a * m_presence[i] : x;
        present += m_present[i];
        // transition tells whether viewports are needed: while a view comes or goes, and, with the
        // line after the loop, whenever more than one is shown.
        transition = transition || (m_presence[i] > 0.0f && m_presence[i] < 1.0f);
    }
    const u32 shown = present < 1 ? 1 : present;
    transition = transition || shown > 1;

    // 8-9. Layout rectangles and claiming.
    Rect layout[4];
    // The count is clamped to 4, which matches the size of layout. A fifth present camera finds
    // everything claimed.
    const u32 numLayout = CameraLayoutRects(shown, width, height, layout);
    ArrayView<bool> claimed = NewCameraArray<bool>(frameScope, numLayout);
    for (u32 i = 0; i < n; ++i) {
        Rect& r = m_rects[i];
        if (m_present[i]) {
            const s32 pick = ClaimCameraRect(i, ArrayView<const Rect>(layout, numLayout), claimed, width, height);
            tqAssertMsg(pick >= 0, "i >= 0");
            // A camera that finds no rectangle keeps its own.
            if (pick < 0) continue;
            tqAssertMsg(!claimed[u32(pick)], "!claimed[i]");
            claimed[u32(pick)] = true;
            const Rect& chosen = layout[pick];
            // An empty rectangle starts as a strip at the screen edge, so a joining view slides in
            // from its own side. For the right half at 1920 wide and k = 0.5, the first step gives
            // x = 1440.5 and width 479.5, with the right edge still at 1920.
            if (r.width == 0.0f || r.height == 0.0f) r = CameraEdgeStrip(chosen, float(width), float(height));
            r = CameraRectFrom(CameraRectLerp(r, chosen, k));
        } else if (m_presence[i] > 0.0f) {
            const Rect strip = CameraEdgeStrip(r, float(width), float(height));
            // A leaving view shrinks toward its nearest edge. The result is stored and shrunk
            // again on the next update, so it closes faster than the presence falls.
            r = CameraRectFrom(CameraRectLerp(strip, r, m_presence[i]));
        } else {
            // Emptied so that a returning view starts from the edge strip again.
            r = Rect();
        }
    }

    // 10. One record per shown camera.
    u32 out = 0;
    for (u32 m = 0; m < n; ++m) {
        // Skipped cameras leave no hole: out counts records and m counts cameras. If cameras 0 and
        // 2 are shown, they become records 0 and 1.
        if (!(m_presence[m] > 0.0f) || !m_cameras[m]) continue;
        tqPROFILE_ZONE("CameraSystem");
        tqPROFILE_ZONE("Camera");
        const Camera& camera = *m_cameras[m];
        const s32 player = m_cameraPlayers[m];
        const bool following = camera.m_target.IsValid();
        float mult = multiplier[m], flashValue = flash[m];
        Mat4 transform;
        TVec4<float> velocity;
        float fovDegrees = camera.m_fov;
        if (m_cameraToggle) {
            transform = StepFreeCamera(args.inputs, player, dt);
            fovDegrees = 45.0f;
        } else {
            const s32 slot = m_transformSlots[m];
            const u32 s = slot < 0 ? 0 : u32(slot);
            // Entry 2 is the pose that gets drawn; the entries at m_current and 1 - m_current are
            // the two tick poses used for the velocity.
            transform = m_transforms.m_transforms[2][s];
            SanitizeCamera(transform);
            const TVec4<float>& now = m_transforms.m_transforms[m_transforms.m_current][s][3];
            const TVec4<float>& before = m_transforms.m_transforms[1 - m_transforms.m_current][s][3];
            // Distance over one tick divided by its length: 0.5 units in a tick of 0.01 seconds
            // gives 50 units per second. A tick length of 0 skips the division.
            if (m_tickLength > 0.0f) velocity = Vec4Scale(Vec4Sub(now, before), 1.0f / m_tickLength);
            velocity.w = 0.0f;
            // A pose with w below 1 is shown black, since mult scales the blackout factor and 0
            // means fully dark.
            if (transform[3].w < 1.0f) mult = 0.0f;
        }
        // Comes after both camera branches so that it overrides either one: the menu gets a fixed
        // view, with no fade or flash from the race.
        if (pauseOpen && args.pauseMenu->Top() == 0) {
            transform = Mat4Identity();
            fovDegrees = 70.0f;
            mult = 1.0f;
            flashValue = 0.0f;
        }
        float blackout = 1.0f;
        if (args.phase != GameSceneState::Intro) {
            blackout = mult * camera.m_blackout;
        } else {
            flashValue = 0.0f;
        }
        if (args.headset) {
            // The headset's angle replaces the earlier choices, including those of the free camera
            // and the menu. It arrives in radians and is turned into degrees because the published
            // camera uses them.
            const float headsetFov = args.headset->GetFov();
            if (headsetFov > 0.0f) fovDegrees = headsetFov * kCameraRadToDeg;
        }
        // The developer 3D view picks the ground through the first camera.
        if (m == 0) g_publishedCamera.Set(transform, fovDegrees);
        const float fov = DegToRad(fovDegrees);

        // The one-camera override: its projection kind, and a vehicle to
        // follow once.
        s32 kind = q;
        if (m_override.camera == s32(m)) {
            if (m_override.projection >= 0) kind = m_override.projection;
            const GameVehicleId vehicle = m_override.vehicle;
            // The vehicle is kept in the override until the system knows it, then sent once and
            // cleared. following was read earlier, so a camera that had no target still counts as
            // having none in this update.
            if (vehicle.IsValid() && m_vehicles && m_vehicles->Find(vehicle)) {
                m_cameras[m]->SetTarget(vehicle, 0, m_override.motion);
                m_override.vehicle = GameVehicleId();
            }
        }

        CameraData record;
        float aspect = screenAspect;
        Mat4 projection = Mat4Identity();
        bool placeholder = false;
        gx::RenderPassViewport viewport{};
        // Only an override brings a kind outside 0..3: its record stays default.
        const bool defaultRecord = kind < 0 || kind > 3;
        if (kind == 0 || kind == 3) {
            projection = CameraFullScreenProjection(fov, aspect);
        } else if (defaultRecord) {
        } else if (following) {
            if (transition) {
                const Rect& r = m_rects[m];
                // The conversion to u16 drops fractions: 1440.5 becomes 1440. The aspect is then
                // taken from these whole numbers so that the image matches its viewport, and a
                // height of 0 falls back to the screen's aspect.
                viewport = {u16(r.x), u16(r.width), u16(r.y), u16(r.height), 0.0f, 1.0f};
                aspect = viewport.height ? float(viewport.width) / float(viewport.height) : screenAspect;
            }
            projection = Mat4PerspectiveFov(fov, aspect, 50000.0f, 0.1f);
        } else {
            placeholder = true;
        }

        if (defaultRecord) {
            ExtractFrustumPlanes(frustums[out].planes, Mat4Identity());
        } else if (placeholder) {
            const Mat4 identity = Mat4Identity();
            CameraData::Setup(record, identity, identity, identity, 1.0f, 2.0f, 0.0f, 0.0f, 1.0f, 1.0f, {}, nullptr);
            ExtractFrustumPlanes(frustums[out].planes, identity);
        } else {
            const Mat4 view = CameraViewMatrix(transform);
            ExtractFrustumPlanes(frustums[out].planes, MulMat4(projection, view));
            // A stored record with toneScale at 0 does not count as a predecessor, so Setup gets
            // null instead of empty data.
            const CameraData* previous = m_cameraData[m].toneScale > 0.0f ? &m_cameraData[m] : nullptr;
            CameraData::Setup(record, transform, view, projection, 0.1f, 50000.0f, blackout, flashValue, fov, aspect,
                              velocity, previous);
        }
        record.vignette = camera.m_edgeFade;
        record.player = player;
        // Keeps the camera index, which the record's own position no longer tells once a camera
        // has been skipped.
        record.reserved0 = s32(m);
        if (following) {
            const std::pair<bool, s32> point = camera.GetCameraPoint();
            record.inside = point.first;
            record.viewMode = point.second;
            const CarConfig* config = m_vehicles ? m_vehicles->GetConfig(camera.m_target) : nullptr;
            // The HUD offset applies only when the camera point is inside the vehicle and its
            // configuration is found; otherwise it is 0.
            record.hudFactor = point.first && config ? config->firstPersonHudOffset : 0.0f;
            record.team = m_vehicles ? m_vehicles->GetTeamId(camera.m_target) : 0;
            if (transition && (kind == 1 || kind == 2)) {
                record.viewport = viewport;
                record.hasViewport = true;
            }
        }
        // A paused frame shows the last records, unless the free camera looks around.
        if (!args.paused || m_cameraToggle) {
            // The stored copy serves twice: as the previous record for the next Setup and as the
            // picture for paused frames. Pausing leaves it untouched, so the view resumes from the
            // last live record.
            m_cameraData[m] = record;
            records[out] = record;
        } else {
            records[out] = m_cameraData[m];
        }
        ++out;
    }
    tqAssertMsg(out <= records.Size(), "outIdx <= frameData.cameraData.Size()");
    // Both arrays were sized for n and are cut to the records written, with frustum i belonging to
    // record i. The memory comes from frameScope, so the visual must not use it beyond that scope.
    visual.frustums = ArrayView<FrustumPlanes>(frustums.Data(), out);
    visual.cameraData = ArrayView<CameraData>(records.Data(), out);
}

}  // namespace tavik
