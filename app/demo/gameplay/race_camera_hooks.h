#pragma once
// What the race asks of its cameras: clear and blend their pose history
// around the fixed steps, read their inputs and the script's tuning, move
// them after each tick, write the frame's views, and tell where the first
// camera (or the developer's free camera) stands. The scene's camera system
// answers it, and the scene hands the gameplay a factory that makes it at
// construction; the race holds only this, so it never reaches the cameras'
// own code. Without a factory (tools, tests) a race has no cameras.
//
// Threads: the gameplay's and the fixed stepper's, as the camera system's
// own calls.
#include "gameplay/game_scene_state.h"
#include "tavik/core/array.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"
#include "vehicle/vehicle_physics.h"

namespace tavik {

class CheckpointSystem;
class FilePack;
class GameplayData;
class GameVehicleSystem;
class GliderSystem;
class HubMenu;
class LuaState;
class PauseMenuM;
class PhysicsScene;
class PhysXCollisionGroup;
class PlayerSystem;
class RaceState;
class ResetSystem;
class Scope;
class VrDevice;
class VrSystem;
struct FrameTimeSample;
struct GameVisual;
struct UserInputs;
struct VehicleFadeFlash;

// What the scene answers about one viewport's player; every answer defaults
// to no.
class CameraSceneQueries {
public:
    virtual bool IsRaceFinished(GameVehicleId) const { return false; }
    virtual bool IsHudPanelOpen(s32) const { return false; }
    // hold: the hold transform, identity when the hold has none.
    virtual bool IsHeldInAir(s32, Mat4&) const { return false; }
    virtual bool IsVehicleStreaming(GameVehicleId) const { return false; }

protected:
    ~CameraSceneQueries() = default;
};

// What the post-tick hands the cameras' step.
struct CameraTickArgs {
    const ResetSystem* resets = nullptr;
    const CheckpointSystem* checkpoints = nullptr;
    const GliderSystem* gliders = nullptr;
    const PhysXCollisionGroup* trackGroup = nullptr;
    const void* scene = nullptr;
    u8 option = 0;           // the tick context's option byte
    bool menuScene = false;  // the main menu's cameras: no race runs
    u64 sceneValue = 0;
    PhysicsScene* physics = nullptr;
    u32 collisionFilter = 0;
    bool hubVehicleReady = false;
    const RaceState* race = nullptr;  // null: no race state
    GameSceneState phase = GameSceneState::Intro;
    HubMenu* hub = nullptr;
    TVec4<float> hubLookAt;  // the hub camera's fallback point of interest
    const CameraSceneQueries* queries = nullptr;
};

// What the post-update hands the cameras' output.
struct CameraFrameArgs {
    const VrDevice* headset = nullptr;
    u32 backBufferWidth = 0;
    u32 backBufferHeight = 0;
    bool paused = false;
    bool noRace = false;
    GameSceneState phase = GameSceneState::Intro;
    double raceFinishTime = 0.0;
    const CheckpointSystem* checkpoints = nullptr;
    ArrayView<const VehicleFadeFlash> fadeFlashes;
    const PauseMenuM* pauseMenu = nullptr;  // null: none open
    const UserInputs* inputs = nullptr;     // the free camera's
};

// A camera fixed by the race rules: where it stands, where it looks, its
// vertical field of view in degrees.
struct StartCamera {
    TVec3<float> from;
    TVec3<float> to;
    float fov = 0.0f;
};

class RaceCameraHooks {
public:
    // --- Around the fixed steps ---
    // Once per real tick, before it: the pose history starts again at time.
    virtual void ClearPoseHistory(double time) = 0;
    // After the steps: the shown poses, weight of the way between the last
    // two ticks' poses.
    virtual void InterpolatePoses(double weight) = 0;
    // Moves the cameras one tick.
    virtual void OnPostTick(const CameraTickArgs& args, const FrameTimeSample& time, const GameVehicleSystem* vehicles,
                            const GameplayData& data) = 0;

    // --- The frame ---
    // Reloads the tuning when asked, then reads the camera inputs.
    virtual void OnPreUpdate(const UserInputs& inputs, GameVisual& visual, VrSystem* vr, LuaState* lua) = 0;
    // Writes the frame's views into the visual.
    virtual void OnPostUpdate(Scope& frameScope, GameVisual& visual, const FrameTimeSample& frameTime,
                              const CameraFrameArgs& args) = 0;
    // The headset the views follow; null without one.
    virtual const VrDevice* Headset() const = 0;

    // --- What the race reads of them ---
    // The developer's free camera is on.
    virtual bool IsFreeCameraOn() const = 0;
    // The first camera's eye after the last tick while the free camera is
    // off; the free camera's position while it is on.
    virtual TVec3<float> CameraPosition() const = 0;
    // The translation of the first camera's current pose.
    virtual TVec3<float> FirstCameraPosition() const = 0;

    // --- The script's values ---
    // False when the script has no camera tuning.
    virtual bool ReloadLua(LuaState& lua) = 0;
    virtual void SetSeaLevel(float seaLevel) = 0;

protected:
    ~RaceCameraHooks() = default;
};

// What the gameplay hands the factory when it makes its cameras. Any
// pointer may be null (tools, tests).
struct RaceCameraSetup {
    u32 capacity = 0;              // camera slots
    FilePack* scripts = nullptr;   // the hero shots' pack
    GameVehicleSystem* vehicles = nullptr;
    PlayerSystem* players = nullptr;
    const StartCamera* startCamera = nullptr;  // null: the chase camera
    VrSystem* vr = nullptr;
    VrDevice* headset = nullptr;
};

// Makes the race's cameras in the gameplay's construction scope, at the
// point of construction where they always stood, so that they are freed in
// the same order.
class RaceCameraFactory {
public:
    virtual RaceCameraHooks* MakeRaceCameras(Scope& scope, const RaceCameraSetup& setup) = 0;

protected:
    ~RaceCameraFactory() = default;
};

}  // namespace tavik
