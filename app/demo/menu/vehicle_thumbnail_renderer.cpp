#include "menu/vehicle_thumbnail_renderer.h"

namespace tavik {

VehicleThumbnailRenderer::VehicleThumbnailRenderer(Scope&) {}

VehicleThumbnailRequest VehicleThumbnailRenderer::Update(ArrayView<const VehiclePartDef>, StreamingModelPool*) {
    return VehicleThumbnailRequest();
}

}  // namespace tavik
