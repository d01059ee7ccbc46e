#pragma once
// The render model of one car: the models that draw it, streamed through the
// streaming model pool and placed every frame from the car's visual record.
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"
#include "tavik/rendering/clipping_planes.h"
#include "vehicle/car_config.h"
#include "vehicle/vehicle_looks.h"

namespace tavik {

class Scope;
class StreamingModelPool;
class VehicleParts;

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
};

}  // namespace tavik
