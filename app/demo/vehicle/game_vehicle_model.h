#pragma once
// The render model of one car: the models that draw it, streamed through the
// streaming model pool and placed every frame from the car's visual record.
#include "tavik/core/array.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/owner.h"
#include "tavik/core/ptr.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/core/thread/futex.h"
#include "tavik/core/types.h"
#include "tavik/gx/draw_item_scene.h"
#include "tavik/gx/gpu_ids.h"
#include "tavik/gx/model_list.h"
#include "tavik/rde/vector.h"
#include "tavik/rendering/clipping_planes.h"
#include "vehicle/car_config.h"
#include "vehicle/spoiler_rotation.h"
#include "vehicle/vehicle_camera_point.h"
#include "vehicle/vehicle_looks.h"

namespace tavik {

class Scope;
class StreamingModelPool;
class VehicleMaterialCollection;
class VehicleParts;
// The per-frame scene update.
namespace gx {
class GpuContext;
class ModelGroup;
}  // namespace gx
class VehicleProbeHooks;
struct VehicleData;
struct VehicleDisintegrationEffectVisual;
struct VehicleViewpoint;
struct VehicleWing;

// The rig state of one wheel corner: its part models and how they hang.
struct alignas(16) VehicleModelCorner {
    u32 partModelIds[CarConfig::CornerPartModel_NumOf] = {};
    gx::NodeId partRootNodes[CarConfig::CornerPartModel_NumOf];  // 0 until the part's named node is found
    Mat4 partInverseRest[CarConfig::CornerPartModel_NumOf];      // of the part's named node
    gx::NodeId chassisHingeNode;
    gx::NodeId hingeSwingarmNode;
    Mat4 hubRestRotation;  // the hub node's rest, translation cleared
    Mat4 rimFromHub;       // the rim node's rest relative to the hub node
    bool mirror[3] = {};
};

// What the materials last received: compared byte for byte, so no padding.
struct VehicleLightState {
    enum Flag : u32 { Brake, Reverse, Blink, IndicatorPlus, IndicatorMinus, DrivingLamp, Headlight, HighBeam };
    u8 flags[8] = {};
    u8 zero[8] = {};
    TVec4<float> tint{};
    float wheelScale[4] = {};  // rim ratio front, rear; radius ratio front, rear
};
static_assert(sizeof(VehicleLightState) == 48);

class alignas(16) GameVehicleModel {
public:
    static constexpr u32 kNumStreamingIds = 51;

    GameVehicleModel(Scope& scope, bool probeLighting);
    GameVehicleModel(const GameVehicleModel&) = delete;
    GameVehicleModel& operator=(const GameVehicleModel&) = delete;

    // Requests the car's models from pool (parts may be null) unless the
    // configuration's parts hash is the one requested last.
    void AcquireStreamingAssets(StreamingModelPool* pool, const CarConfig& config, VehicleParts* parts);
    // Hands the group back to the pool and forgets model and node ids. The
    // caller holds m_streamingIdLock.
    void _ReleaseStreamingAssets(StreamingModelPool* pool);

    bool m_probeLighting;
    u32 bodyModelIds[CarConfig::BodyPartModel_NumOf] = {};
    u8 m_lastVisibleViews = 0;  // 0: hidden in every view
    bool m_singleColour = false;
    bool m_initialised = false;
    VehicleLightState m_lightState;
    VehicleMaterialCollection* m_materials = nullptr;  // in the owner's scope
    TVec4<float> m_tint{1.0f, 1.0f, 1.0f, 1.0f};      // the body colour
    u32 m_probeSlot = 0;                               // probe slot + 1; 0 = none
    TextureId m_probeTexture;
    // "Vehicle Lighting", bound at resource slot kLightingSlot of every node
    // with the option kProbeLightingOption: the materials that have it read
    // the probe for their light from around.
    OwnId<ResourceListId> m_lightingList;
    static constexpr u32 kLightingSlot = 5;
    static constexpr u32 kProbeLightingOption = 1u << 22;
    VehicleModelCorner m_corners[4];
    gx::NodeId m_rootNode;  // first node of the root model, the probe's anchor
    // Run first by the node initializer, each with its own user value.
    ArrayView<const gx::NodeInitializer> m_nodeCallbacks;
    CB_ClippingPlanes m_clippingPlanes;
    float m_fadeTarget = 0.0f;
    ConstantBufferId m_clippingBuffer;
    // Guards m_streamingIds and the model and node ids that the physics task
    // writes while the render task uses them. Element 0 is also read without
    // it, hence atomics.
    mutable Futex m_streamingIdLock;
    Atomic m_streamingIds[kNumStreamingIds] = {};
    u32 m_requestedPartsHash = 0;
    gx::ModelGroup* m_group = nullptr;  // null while loading

    // ---- Lamps and paint of the applied configuration ----
    // Takes the lamp values and draws the body colour from paints into
    // m_tint (w 1); no gradient or a missed draw keeps the tint. They reach
    // the materials at the next scene update.
    void SetLightsAndPaint(const PaintGradients& paints, const VehicleLightsConfig& lights);
    VehicleLightsConfig m_lights{};

    // ---- Streaming state and the per-frame scene update ----
    // True while the requested group has no model group yet.
    bool IsStreaming(StreamingModelPool* pool) const;
    // Render task: the car's record of the frame into its models. cockpit:
    // bit j when view j looks out of this car's cockpit; disintegration may
    // be null.
    void UpdateScene(gx::GpuContext& context, TextureId target, double time, float timeStep, StreamingModelPool* pool,
                     const VehicleData& vehicle, u8 cockpit, ArrayView<const VehicleViewpoint> viewpoints,
                     const CarConfig& config, VehicleParts* parts, ArrayView<const VehicleWing> wings,
                     const SpoilerRotation& spoilerRotation, VehicleProbeHooks* probes,
                     const VehicleDisintegrationEffectVisual* disintegration,
                     const CB_ClippingPlanes& clippingSettings);

    // The lamp state of a frame's record, m_tint and the record's ratios.
    VehicleLightState LightState(const VehicleData& vehicle, double time) const;
    // Writes state into the materials when it differs from m_lightState.
    void UpdateLamps(gx::GpuContext& context, const VehicleLightState& state);
    // Steps of the scene update, on the loaded group.
    void UpdateDissolve(gx::GpuContext& context, u8 views, bool force, float timeStep, bool given,
                        const CB_ClippingPlanes& settings);
    void UpdateProbe(gx::GpuContext& context, VehicleProbeHooks* probes, u32 rootModel);
    void PoseAero(gx::ModelGroup& group, ArrayView<const VehicleWing> wings, const SpoilerRotation& rotation);
    void PoseWheels(gx::ModelGroup& group, const VehicleData& vehicle);

    // The id of the car's streaming group, read without the lock.
    u32 StreamingGroupId() const { return u32(int(m_streamingIds[0])); }

    // ---- Rig ----
    // The named nodes of the loaded models: canopy, pivots, steering wheels
    // and the corner parts hung on the chassis. Every frame once loaded.
    void ResolveRig(gx::ModelGroup& group);
    // Every body and corner model recompiles its draw items.
    void MarkModelsDirty(gx::ModelGroup& group);
    // The node initializer of every requested model (user data: the model):
    // the extra callbacks, camera points, the lighting list. Hides nothing.
    static u8 InitRigNode(Scope& scope, const gx::ModelAsset* asset, const gx::MdlNode* node,
                          gx::StateGroupWriter* writer, gx::CB_Object* objectConstants, void* model, u32 nodeId);
    gx::NodeInitializer RigNodeInitializer() { return {&InitRigNode, this}; }
    // None until the first camera node, then all three (cockpit, bonnet,
    // bumper). The storage never moves, so a camera may read while a
    // background load fills it.
    ArrayView<const VehilceCameraPoint> CameraPoints() const;

    static constexpr u32 kNumCameraPoints = 3;
    gx::NodeId m_innerPivotNodes[2];  // "aero_pivot_l", "aero_pivot_r" of AeroInner
    Mat4 m_innerPivotRest[2];         // relative to the AeroInner model's first node
    gx::NodeId m_spoilerPivotNode;    // "aero_pivot" of Wings
    Mat4 m_spoilerPivotRest;          // relative to the Wings model's first node
    Ptr<gx::ModelGroup> m_canopyGroup;
    gx::NodeId m_canopyNode;
    gx::NodeId m_interiorSteeringWheel;
    gx::NodeId m_exteriorSteeringWheel;
    VehilceCameraPoint m_cameraPoints[kNumCameraPoints];
    Atomic m_numCameraPoints{0};  // 0 or kNumCameraPoints, published after the storage is ready
};

}  // namespace tavik
