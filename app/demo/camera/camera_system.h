#pragma once
// The scene's cameras: one Camera per local viewport, their parameter
// blocks, the split-screen layout, the pose pool that smooths them between
// ticks, and the per-view records rendering reads.
#include "camera/camera.h"
#include "camera/camera_config.h"
#include "gameplay/game_scene_state.h"
#include "gameplay/race_camera_hooks.h"
#include "tavik/core/array.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/ptr.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/core/thread/futex.h"
#include "tavik/core/types.h"
#include "tavik/phys/interpolated_transform_pool.h"

namespace tavik {

class FilePack;
class GameVehicleSystem;
class HubMenu;
class LuaState;
class PauseMenuM;
class PhysicsScene;
class PlayerSystem;
class RaceState;
class Scope;
class VrDevice;
class VrSystem;
class CheckpointSystem;
class GameplayData;
class GliderSystem;
class PhysXCollisionGroup;
class ResetSystem;
struct CameraData;
struct FrameTimeSample;
struct GameVisual;
struct UserInputs;
struct VehicleFadeFlash;

// The facts that decide one viewport's game situation.
struct CameraSituationFacts {
    bool noRace = false;
    bool hubVehicleReady = false;
    bool vehicleStreaming = false;
    bool finished = false;
    bool hasRace = false;
    bool hudPanelOpen = false;
    bool raceStarted = false;
    bool heldInAir = false;
    GameSceneState phase = GameSceneState::Intro;
    double startTime = 0.0;
    double now = 0.0;
};
// UpdateContext::m_state for the facts (0 hub, 1 hub vehicle, 2 HUD panel,
// 3 no race, 4 countdown, 5 racing, 6 held in air, 7 finished); countdown
// gets the time to the start in situation 4.
s32 DecideCameraSituation(const CameraSituationFacts& facts, float& countdown);
// The camera toggle: 0 -> 1 -> 2 -> 3 -> 9 -> 0; any other mode to 0.
s32 NextCameraToggleMode(s32 mode);

// The free camera's mouse movement in pixels (the "3D View" window's drag,
// ViewDrag), added on the developer-tools thread and taken by the camera
// system on another thread. Each word holds a float's bits.
struct FreeCameraMouse {
    Atomic dx;
    Atomic dy;

    void Add(float x, float y);
    // The sums so far; both start again from 0.
    void Take(float& x, float& y);
};
extern constinit FreeCameraMouse g_freeCameraMouse;

// Camera 0's transform and vertical field of view (degrees) of the last
// post-update, for the developer 3D view's ground pick on another thread.
class PublishedCamera {
public:
    struct Value {
        Mat4 transform;
        float fovDegrees = 0.0f;
    };
    void Set(const Mat4& transform, float fovDegrees);
    Value Get() const;

private:
    mutable Futex m_lock;
    Value m_value;
};
extern constinit PublishedCamera g_publishedCamera;

class CameraSystem final : public RaceCameraHooks {
public:
    static constexpr u32 kMaxCameras = 126;

    // Screen rectangle in back-buffer pixels.
    struct Rect {
        float x = 0.0f;
        float width = 0.0f;
        float y = 0.0f;
        float height = 0.0f;
    };

    // capacity: camera slots, at most 126. startCamera: the fixed third-person
    // view, copied; null for the chase camera. scripts (the hero shots' pack),
    // vehicles and players may be null (tools, tests): without players no
    // camera is made.
    CameraSystem(Scope& scope, u32 capacity, FilePack* scripts, GameVehicleSystem* vehicles,
                 PlayerSystem* players, const StartCamera* startCamera, VrSystem* vr, VrDevice* headset = nullptr);

    // Reads the script's "GetCameraConfig" again; false when the script has
    // none.
    bool ReloadLua(LuaState& lua) override { return GetCameraConfig(lua); }
    // Replaces the whole record with the script's "GetCameraConfig" result and
    // clears its reload flag. A missing function, a script error or a result
    // of the wrong type leaves the record all zero and returns false.
    bool GetCameraConfig(LuaState& lua);
    void SetSeaLevel(float seaLevel) override { m_seaLevel = seaLevel; }
    float GetSeaLevel() const { return m_seaLevel; }
    bool HasStartCamera() const { return m_hasStartCamera; }
    const StartCamera& GetStartCamera() const { return m_startCamera; }

    // --- The frame hooks' calls ---
    // Reloads the tuning when asked, then the camera inputs: the developer
    // free camera's toggle, the camera toggle and look-behind per driver.
    void OnPreUpdate(const UserInputs& inputs, GameVisual& visual, VrSystem* vr, LuaState* lua) override;
    // Writes one CameraData and frustum per shown viewport into the visual.
    void OnPostUpdate(Scope& frameScope, GameVisual& visual, const FrameTimeSample& frameTime,
                      const CameraFrameArgs& args) override;
    const VrDevice* Headset() const override { return m_headset; }

    ArrayView<Ptr<Camera>> m_cameras;  // entry j: local viewport j's camera
    u32 m_numCameras = 0;
    GameVehicleSystem* m_vehicles = nullptr;
    PlayerSystem* m_players = nullptr;
    VrSystem* m_vr = nullptr;
    VrDevice* m_headset = nullptr;
    StartCamera m_startCamera;
    bool m_hasStartCamera = false;
    // The developer free camera is on.
    bool m_cameraToggle = false;
    float m_seaLevel = 0.0f;
    // One camera's override (camera index -1: none): a projection kind
    // (-1: the layout's) and a vehicle to follow with a motion index,
    // cleared once sent. Nothing here writes it.
    struct OneCameraOverride {
        s32 camera = -1;
        s32 projection = -1;
        s32 motion = -1;
        GameVehicleId vehicle;
    } m_override;
    u32 m_configReads = 0;  // successful "GetCameraConfig" reads
    // The motions' tuning, zero until the first load.
    Ptr<CameraConfig> m_config;

    // Per camera slot.
    ArrayView<s32> m_cameraPlayers;  // the player row of each camera
    ArrayView<CameraTarget> m_targets;
    ArrayView<CameraData> m_cameraData;  // the last record of each camera
    ArrayView<float> m_presence;         // 0..1 shown; -1 not yet known
    ArrayView<bool> m_present;
    ArrayView<bool> m_lookBehind;
    ArrayView<Rect> m_rects;
    ArrayView<s32> m_transformSlots;  // -1: no camera

    // --- The fixed tick ---
    // The cameras' poses, one slot per camera.
    InterpolatedTransformPool m_transforms;
    // The first camera's eye after each tick while the free camera is off;
    // the free camera's position while it is on. A vehicle reset with the
    // free camera on goes there.
    TVec3<float> m_cameraPosition;
    float m_freeCameraYaw = 0.0f;
    float m_freeCameraPitch = 0.0f;
    float m_tickLength = 1.0f;
    // The spectators' vehicle cycling: one per system, not per process.
    float m_spectatorTimer = 0.0f;
    u32 m_spectatorIndex = 0;
    // The free camera's pose as the motion editors copy it.
    camera::DevCamera m_devCamera;

    // The translation of the first camera's current pose.
    TVec3<float> FirstCameraPosition() const override;
    // Moves the cameras one tick and stores their poses in the pool.
    void OnPostTick(const CameraTickArgs& args, const FrameTimeSample& time, const GameVehicleSystem* vehicles,
                    const GameplayData& data) override;
    void ClearPoseHistory(double time) override { m_transforms.ClearDirty(time); }
    void InterpolatePoses(double weight) override { m_transforms.Interpolate(weight); }
    bool IsFreeCameraOn() const override { return m_cameraToggle; }
    TVec3<float> CameraPosition() const override { return m_cameraPosition; }
    u32 m_postTicks = 0;
    bool m_menuMode = false;

private:
    // One followed viewport's tick.
    void TickCamera(u32 index, const CameraTickArgs& args, const FrameTimeSample& time,
                    const GameVehicleSystem* vehicles);
    void TickSpectator(u32 index, const CameraTickArgs& args, const FrameTimeSample& time,
                       const GameVehicleSystem* vehicles);
    void StorePose(u32 index, const Mat4& transform, bool snap);
    camera::UpdateContext BaseContext(const CameraTickArgs& args, const GameVehicleSystem* vehicles) const;
    // The free camera's step; its transform.
    Mat4 StepFreeCamera(const UserInputs* inputs, s32 player, float dt);
};

// The scene's factory of the race's cameras: a CameraSystem from the
// gameplay's set-up, kept for the scene's own calls (the track's camera
// spots).
class CameraSystemFactory final : public RaceCameraFactory {
public:
    RaceCameraHooks* MakeRaceCameras(Scope& scope, const RaceCameraSetup& setup) override;
    CameraSystem* m_made = nullptr;  // the last one made
};

// --- Layout helpers of the post-update ---

// The rectangles of count viewports (1..4; others clamp) on a width x height
// screen into out; returns how many were written.
u32 CameraLayoutRects(u32 count, s32 width, s32 height, CameraSystem::Rect* out);
// The zero-thickness strip at the screen edge nearest to r.
CameraSystem::Rect CameraEdgeStrip(const CameraSystem::Rect& r, float width, float height);
// The unclaimed layout rectangle for camera index's home quadrant: the
// largest overlap, else the nearest centre; -1 when all are claimed.
s32 ClaimCameraRect(u32 index, ArrayView<const CameraSystem::Rect> layout, ArrayView<const bool> claimed,
                    s32 width, s32 height);
// The full-screen reversed-depth projection with an infinite far plane.
Mat4 CameraFullScreenProjection(float fovY, float aspect);
// The view of a camera transform (rows up x forward, up, forward, eye): its
// inverse with the view-space x axis mirrored. The world is right-handed (a
// car's left wheels sit at +x): the first row points to the viewer's left,
// and the mirror keeps it on the screen's left. Looking along d, the
// screen's right is d x up, so content reads left to right where its text
// runs that way: a quad facing the viewer (its z toward them) along its own
// up x z, a car's HUD along the car's -x.
Mat4 CameraViewMatrix(const Mat4& cameraTransform);

}  // namespace tavik
