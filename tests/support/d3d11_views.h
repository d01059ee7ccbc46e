#pragma once
// What the stand-in's draw journal holds as views, read back as the
// resources they view, to compare with GpuDevice::GetNativeTexture.
#include "d3d11/d3d11.h"

namespace tavik::test {

// The resource a view was made of; null for none.
inline const void* ViewedResource(const void* view) {
    if (!view) return nullptr;
    ID3D11Resource* resource = nullptr;
    static_cast<ID3D11View*>(const_cast<void*>(view))->GetResource(&resource);
    if (resource) resource->Release();
    return resource;
}

}  // namespace tavik::test
