#include "vehicle/game_vehicle_model.h"

namespace tavik {

GameVehicleModel::GameVehicleModel(Scope& /*scope*/, bool probeLighting) : m_probeLighting(probeLighting) {}

void GameVehicleModel::AcquireStreamingAssets(StreamingModelPool&, const CarConfig&, VehicleParts*) {}

}  // namespace tavik
