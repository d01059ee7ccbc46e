#pragma once
// The scene's cameras: a fixed number of slots, the start camera the race
// rules may fix, and the values the gameplay's set-up and reload hand over.
#include "camera/camera_config.h"
#include "tavik/core/array.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/ptr.h"
#include "tavik/core/types.h"
#include "tavik/phys/interpolated_transform_pool.h"

namespace tavik {

class GameSystems;
class GameVehicleSystem;
class LuaState;
class PlayerSystem;
class Scope;
class VrSystem;
class CheckpointSystem;
class GameplayData;
class GliderSystem;
class PhysXCollisionGroup;
class ResetSystem;
struct FrameTimeSample;

// What the post-tick hands the cameras' step.
struct CameraTickArgs {
    const ResetSystem* resets = nullptr;
    const CheckpointSystem* checkpoints = nullptr;
    const GliderSystem* gliders = nullptr;
    const PhysXCollisionGroup* trackGroup = nullptr;
    const void* scene = nullptr;
    u8 option = 0;           // the tick context's option byte
    bool menuScene = false;  // the main menu's cameras
    u64 sceneValue = 0;
};
struct FrameTimeSample;
struct GameVisual;
struct UserInputs;

// A camera fixed by the race rules: where it stands, where it looks, its
// vertical field of view in degrees.
struct StartCamera {
    TVec3<float> from;
    TVec3<float> to;
    float fov = 0.0f;
};

class Camera {
public:
    u32 m_index = 0;
};

class CameraSystem {
public:
    // startCamera: copied; null for none. systems may be null (tools, tests).
    CameraSystem(Scope& scope, u32 numCameras, GameSystems* systems, GameVehicleSystem* vehicles,
                 PlayerSystem* players, const StartCamera* startCamera, VrSystem* vr);

    // Reads the script's "GetCameraConfig" again; false when the script has
    // none.
    bool ReloadLua(LuaState& lua) { return GetCameraConfig(lua); }
    // Replaces the whole record with the script's "GetCameraConfig" result and
    // clears its reload flag. A missing function, a script error or a result
    // of the wrong type leaves the record all zero and returns false.
    bool GetCameraConfig(LuaState& lua);
    void SetSeaLevel(float seaLevel) { m_seaLevel = seaLevel; }
    float GetSeaLevel() const { return m_seaLevel; }
    bool HasStartCamera() const { return m_hasStartCamera; }
    const StartCamera& GetStartCamera() const { return m_startCamera; }

    // --- The frame hooks' calls ---
    // The cameras' per-frame input step: reloads the tuning when asked; the
    // camera inputs land with the camera modes.
    void OnPreUpdate(const UserInputs& inputs, GameVisual& visual, VrSystem* vr, LuaState* lua);
    // Writes the frame's camera views; leaves the visual's as they are until
    // the camera modes land.
    void OnPostUpdate(Scope& frameScope, GameVisual& visual, const FrameTimeSample& frameTime) {
        (void)frameScope, (void)visual, (void)frameTime;
    }

    ArrayView<Ptr<Camera>> m_cameras;  // a null slot is a free camera
    GameVehicleSystem* m_vehicles = nullptr;
    PlayerSystem* m_players = nullptr;
    VrSystem* m_vr = nullptr;
    StartCamera m_startCamera;
    bool m_hasStartCamera = false;
    bool m_cameraToggle = false;
    float m_seaLevel = 0.0f;
    u32 m_configReads = 0;  // successful "GetCameraConfig" reads
    // The motions' tuning, zero until the first load.
    Ptr<CameraConfig> m_config;

    // --- The fixed tick ---
    // The cameras' poses, one slot per camera.
    InterpolatedTransformPool m_transforms;
    // Where the free camera stands; a vehicle reset with the toggle on goes there.
    TVec3<float> m_cameraPosition;
    // The translation of the first camera's current pose.
    TVec3<float> FirstCameraPosition() const;
    // Moves the cameras one tick. Least form: counts the ticks and keeps the
    // menu flag; the camera motions come with the camera unit.
    void OnPostTick(const CameraTickArgs& args, const FrameTimeSample& time, const GameVehicleSystem* vehicles,
                    const GameplayData& data);
    u32 m_postTicks = 0;
    bool m_menuMode = false;
};

}  // namespace tavik
