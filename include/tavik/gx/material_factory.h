#pragma once
// Material packs: materials whose textures and buffers come through the texture
// and buffer factories.
#include "tavik/core/ptr.h"
#include "tavik/gx/buffer_factory.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/texture_factory.h"

namespace tavik {

class MaterialPackFactory {
public:
    MaterialPackFactory(gx::GpuDevice* device, TextureFactory* textures, BufferFactory* buffers);
    ~MaterialPackFactory();
    MaterialPackFactory(const MaterialPackFactory&) = delete;
    MaterialPackFactory& operator=(const MaterialPackFactory&) = delete;

    gx::GpuDevice* Device() const { return m_device.Get(); }
    TextureFactory* Textures() const { return m_textures.Get(); }
    BufferFactory* Buffers() const { return m_buffers.Get(); }

private:
    Ptr<gx::GpuDevice> m_device;
    Ptr<TextureFactory> m_textures;
    Ptr<BufferFactory> m_buffers;
};

}  // namespace tavik
