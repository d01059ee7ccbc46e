#pragma once
// The render model of one car: the models that draw it, streamed through the
// streaming model pool and placed every frame from the car's visual record.
#include "tavik/core/array.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"
#include "tavik/gx/gpu_ids.h"
#include "tavik/rde/vector.h"
#include "tavik/rendering/clipping_planes.h"
#include "vehicle/car_config.h"
#include "vehicle/spoiler_rotation.h"
#include "vehicle/vehicle_looks.h"

namespace tavik {

class Scope;
class StreamingModelPool;
class VehicleParts;
// The per-frame scene update.
namespace gx {
class GpuContext;
}
class DynamicProbes;
struct VehicleData;
struct VehicleDisintegrationEffectVisual;
struct VehicleViewpoint;
struct VehicleWing;

class alignas(16) GameVehicleModel {
public:
    GameVehicleModel(Scope& scope, bool probeLighting);
    GameVehicleModel(const GameVehicleModel&) = delete;
    GameVehicleModel& operator=(const GameVehicleModel&) = delete;

    // Requests the car's models from pool (parts may be null). The render
    // model's streaming fills this in; until then nothing is requested.
    void AcquireStreamingAssets(StreamingModelPool* pool, const CarConfig& config, VehicleParts* parts);

    bool m_probeLighting;
    u32 bodyModelIds[CarConfig::BodyPartModel_NumOf] = {};
    u8 m_lastVisibleViews = 0;  // 0: hidden in every view
    bool m_singleColour = false;
    bool m_initialised = false;
    TVec4<float> m_tint{1.0f, 1.0f, 1.0f, 1.0f};  // the body colour
    u32 m_probeSlot = 0;                        // probe slot + 1; 0 = none
    CB_ClippingPlanes m_clippingPlanes;
    float m_fadeTarget = 0.0f;
    u32 m_requestedPartsHash = 0;

    // ---- Lamps and paint of the applied configuration ----
    // Takes the lamp values and draws the body colour from paints into
    // m_tint (w 1); no gradient or a missed draw keeps the tint. They reach
    // the materials at the next scene update.
    void SetLightsAndPaint(const PaintGradients& paints, const VehicleLightsConfig& lights);
    VehicleLightsConfig m_lights{};

    // ---- Streaming state and the per-frame scene update ----
    // True while the requested models have not loaded; nothing is requested
    // yet, so never.
    bool IsStreaming(const StreamingModelPool* pool) const;
    // Render task: the car's record of the frame into its models. cockpit:
    // bit j when view j looks out of this car's cockpit; disintegration may
    // be null. The models are not placed yet.
    void UpdateScene(gx::GpuContext& context, TextureId target, double time, float timeStep, StreamingModelPool* pool,
                     const VehicleData& vehicle, u8 cockpit, ArrayView<const VehicleViewpoint> viewpoints,
                     const CarConfig& config, VehicleParts* parts, const rde::vector<VehicleWing>& wings,
                     const SpoilerRotation& spoilerRotation, DynamicProbes* probes,
                     const VehicleDisintegrationEffectVisual* disintegration,
                     const CB_ClippingPlanes& clippingSettings);
};

}  // namespace tavik
