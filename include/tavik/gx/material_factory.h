#pragma once
// Material packs (".mat"): materials whose textures and buffers come through
// the texture and buffer factories and whose shaders come from the device's
// shader packs (material_pack.h).
#include "tavik/core/blob/asset_factory.h"
#include "tavik/core/ptr.h"
#include "tavik/core/typeinfo.h"
#include "tavik/gx/buffer_factory.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/material_pack.h"
#include "tavik/gx/texture_factory.h"

namespace tavik {

class MaterialPackFactory : public BlobFactory<MaterialPackFactory> {
public:
    static constexpr u32 kResolvePass = 2;

    MaterialPackFactory(gx::GpuDevice* device, TextureFactory* textures, BufferFactory* buffers);
    ~MaterialPackFactory();
    MaterialPackFactory(const MaterialPackFactory&) = delete;
    MaterialPackFactory& operator=(const MaterialPackFactory&) = delete;

    gx::GpuDevice* Device() const { return m_device.Get(); }
    TextureFactory* Textures() const { return m_textures.Get(); }
    BufferFactory* Buffers() const { return m_buffers.Get(); }

    // The shared pack of a failed or damaged load: no materials.
    static const gx::MaterialPackBlob& EmptyPack();

    // Requests a pack and the shader packs (and textures, buffers) it links,
    // in the same scope.
    const gx::MaterialPackAsset* Load(AssetScope& scope, AssetName name);

    static void* OnAllocate(u32 numBlobs, u32 index, u32 size, BlobLoadContext* context, u32 workerIndex);
    void* Acquire(u32 numBlobs, void* const* blobs, const u32* sizes, BlobLoadContext* context);
    // Checks the parts read here, then turns the links into asset pointers.
    // The blob, or the empty pack for a damaged one (logged).
    void* Acquire(u32 numBlobs, void* const* blobs, const u32* sizes, AssetScope* scope, const char* name);
    static bool Resolve(void* factory, void* data);
    static void Release(void* factory, void* data);

private:
    Ptr<gx::GpuDevice> m_device;
    Ptr<TextureFactory> m_textures;
    Ptr<BufferFactory> m_buffers;
};

}  // namespace tavik
