// Texture assets: blobs to GPU textures, names of converted textures, and
// the aspect-fit rectangle.
#include "tavik/gx/texture_factory.h"

#include <cmath>

#include "tavik/core/interned_names.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/profile.h"

namespace tavik {

using internal::TakenBlobs;

TextureId TextureAsset::Id() const { return m_asset ? TextureFactory::IdOf(m_asset->Data()) : TextureId(); }

void* TextureFactory::OnAllocate(u32 numBlobs, u32 index, u32 size, BlobLoadContext* context, u32 workerIndex) {
    if (!tqVerifyMsg(context && context->scope && context->handle, "context")) return nullptr;
    // Another shape is outside data: nothing is read and Acquire makes a
    // null texture. Blobs stay with the asset until Acquire takes them, so
    // a load that fails after allocation leaks nothing.
    if (numBlobs == 0 || numBlobs > 2 || index >= numBlobs || size == 0) return kNoBlobBuffer;
    return AllocateForBlob(*context->scope, *context->handle, size, workerIndex);
}

void* TextureFactory::Acquire(u32 numBlobs, void* const* blobs, const u32* sizes, BlobLoadContext* context) {
    tqPROFILE_ZONE("TextureFactory_Acquire");
    const char* name = context && context->name ? context->name : "?";
    gx::GpuDevice& device = *m_device;
    TakenBlobs taken(numBlobs, blobs, context ? context->handle : nullptr);
    // One blob: the whole file. Two: a header, then the data, which this
    // device reads as a whole file.
    const u32 dataIndex = numBlobs == 2 ? 1 : 0;
    void* data = numBlobs >= 1 && numBlobs <= 2 && blobs && sizes ? blobs[dataIndex] : nullptr;
    if (!data) {
        // A failed load, or a file of another shape.
        tqLogError("Asset", "%s: texture not loaded (%u blobs)\n", name, numBlobs);
        taken.Free();
        return DataOf(device.CreateNullTexture());
    }
    const void* header = dataIndex == 1 ? blobs[0] : nullptr;
    const u32 size = sizes[dataIndex];
    const gx::GpuResourceInfo info(name, memory_tags::gpu::kTextureAssets);

    if (!(device.GetCapabilities().flags & gx::GpuCapabilityFlags::multicoreResources)) {
        const TextureId id = device.CreateTexture(nullptr, info, header, data, size, dataIndex == 1, 0);
        taken.Free();
        if (id.IsValid()) return DataOf(id);
        tqLogError("Asset", "%s: texture not made\n", name);
        return DataOf(device.CreateNullTexture());
    }

    // The id is the asset's at once; the texture may be made later, and the
    // asset resolves when it has been.
    const TextureId reserved = device.CreateNullTexture();
    if (!reserved.IsValid()) {
        taken.Free();
        return nullptr;
    }
    m_pending.Add(reserved.Value(), taken.blob[0], taken.blob[1]);
    const gx::TextureCreatedCallback done{&s_OnAsyncCreateComplete, this};
    const TextureId id = device.CreateTexture(nullptr, info, header, data, size, dataIndex == 1, 0, reserved, &done);
    // Refused without a completion: the blobs go here, and the reserved id
    // stays a null texture.
    if (!id.IsValid() && m_pending.Remove(reserved.Value())) tqLogError("Asset", "%s: texture not made\n", name);
    return DataOf(reserved);
}

void TextureFactory::s_OnAsyncCreateComplete(void* factory, const gx::TextureInfo*, TextureId id) {
    // Id 0 is a refusal: Acquire cleans up when the creation returns.
    if (!id.IsValid()) return;
    const bool found = static_cast<TextureFactory*>(factory)->m_pending.Remove(id.Value());
    tqAssertMsg(found, "false");
}

namespace {
bool IsTextureReady(void* factory, void* data) {
    return static_cast<TextureFactory*>(factory)->IsReady(TextureFactory::IdOf(data));
}
void ReleaseTexture(void* factory, void* data) {
    if (data) static_cast<TextureFactory*>(factory)->Device()->ReleaseTexture(TextureFactory::IdOf(data));
}
}  // namespace

TextureAsset TextureFactory::Load(AssetScope& scope, AssetName name) {
    return TextureAsset(internal::LoadGpuAsset(scope, name, this, *m_device, &TextureFactory::OnAllocate,
                                               &BlobFactory<TextureFactory>::OnBlobLoaded, &IsTextureReady,
                                               &ReleaseTexture, TypeName<TextureFactory>::Get()));
}

TextureName::operator AssetName() const {
    if (cut) tqLogError("Asset", "Texture name longer than %u characters: %s...\n", kMaxLength, text);
    const char* kept = InternName(text);
    return AssetName(Fnv32a(kept), kept);
}

std::optional<AspectFitRect> ComputeAspectFitRect(u16 width, u16 height, u32 targetWidth, u32 targetHeight) {
    // A zero size has no aspect (and would divide by zero).
    if (width == 0 || height == 0 || targetWidth == 0 || targetHeight == 0) return std::nullopt;
    const float f = float(width) / float(height);
    const float g = float(targetWidth) / float(targetHeight);
    if (std::fabs(f - g) <= 0.01f) return std::nullopt;
    if (f > g)
        return AspectFitRect{u16(int((1.0f - g / f) * 0.5f * float(width))), u16(int(float(width) * g / f)), 0, height};
    return AspectFitRect{0, width, u16(int((1.0f - f / g) * 0.5f * float(height))), u16(int(float(height) * f / g))};
}

}  // namespace tavik
