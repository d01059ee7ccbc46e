#pragma once
// Renders the part catalogue's thumbnails while the vehicle editor is open;
// made only when the "thumbgen" option is given.
//
// Threads: Update in the hub's update.
#include "tavik/core/array.h"
#include "tavik/core/types.h"

namespace tavik {

class Scope;
class StreamingModelPool;
struct VehiclePartDef;

// What the render side is asked to draw this frame; empty: nothing.
struct VehicleThumbnailRequest {
    const VehiclePartDef* part = nullptr;
};

class VehicleThumbnailRenderer {
public:
    explicit VehicleThumbnailRenderer(Scope& scope);
    VehicleThumbnailRenderer(const VehicleThumbnailRenderer&) = delete;
    VehicleThumbnailRenderer& operator=(const VehicleThumbnailRenderer&) = delete;

    VehicleThumbnailRequest Update(ArrayView<const VehiclePartDef> parts, StreamingModelPool* streaming);
};

}  // namespace tavik
