#pragma once
// Writes a dissolve record into its GPU constant buffer.
#include "tavik/gx/gpu_ids.h"
#include "tavik/rendering/clipping_planes.h"

namespace tavik {

namespace gx {
class GpuContext;
}

// Maps buffer for writing on context and copies the 192 bytes of planes.
// A buffer id of 0 is reported and nothing is written.
void UploadClippingPlanes(gx::GpuContext& context, const CB_ClippingPlanes& planes, ConstantBufferId buffer);

}  // namespace tavik
