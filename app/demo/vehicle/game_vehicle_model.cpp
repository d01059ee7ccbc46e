#include "vehicle/game_vehicle_model.h"

namespace tavik {

GameVehicleModel::GameVehicleModel(Scope& /*scope*/, bool probeLighting) : m_probeLighting(probeLighting) {}

void GameVehicleModel::SetLightsAndPaint(const PaintGradients& paints, const VehicleLightsConfig& lights) {
    m_lights = lights;
    VehiclePaintConfig paint;
    paint.cosGradients = paints;
    DrawVehiclePaint(paint, m_tint);
}

void GameVehicleModel::AcquireStreamingAssets(StreamingModelPool*, const CarConfig&, VehicleParts*) {}

bool GameVehicleModel::IsStreaming(const StreamingModelPool*) const { return false; }

void GameVehicleModel::UpdateScene(gx::GpuContext&, TextureId, double, float, StreamingModelPool*, const VehicleData&,
                                   u8, ArrayView<const VehicleViewpoint>, const CarConfig&, VehicleParts*,
                                   const rde::vector<VehicleWing>&, const SpoilerRotation&, DynamicProbes*,
                                   const VehicleDisintegrationEffectVisual*, const CB_ClippingPlanes&) {}

}  // namespace tavik
