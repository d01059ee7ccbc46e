#pragma once
// Texture assets: turns texture blobs into GPU textures of the device it holds.
#include "tavik/core/ptr.h"
#include "tavik/gx/gpu_device.h"

namespace tavik {

class TextureFactory {
public:
    explicit TextureFactory(gx::GpuDevice* device);
    ~TextureFactory();
    TextureFactory(const TextureFactory&) = delete;
    TextureFactory& operator=(const TextureFactory&) = delete;

    gx::GpuDevice* Device() const { return m_device.Get(); }

private:
    Ptr<gx::GpuDevice> m_device;
};

}  // namespace tavik
