#include "vehicle/clipping_planes_upload.h"

#include <cstring>

#include "tavik/core/assert.h"
#include "tavik/gx/dma_context.h"

namespace tavik {

void UploadClippingPlanes(gx::GpuContext& context, const CB_ClippingPlanes& planes, ConstantBufferId buffer) {
    if (!tqVerifyMsg(buffer.IsValid(), "buffer")) return;
    gx::ResourceLock lock;
    context.Map(lock, gx::MapMode::WriteDiscard, buffer);
    if (!lock.data) return;
    // A smaller buffer than the record takes what fits; the rest is not the shader's.
    u32 size = sizeof(CB_ClippingPlanes);
    if (!tqVerifyMsg(lock.size >= size, "lock.size >= sizeof(CB_ClippingPlanes)")) size = lock.size;
    std::memcpy(lock.data, &planes, size);
    context.Unmap(lock, buffer);
}

}  // namespace tavik
