#pragma once
// Texture assets (".tex"): a DDS image in one blob (the whole file) or two
// (a separate header, then the data, which this device reads as a whole DDS
// file), made into a GPU texture by the device this factory holds. The
// blobs are freed as soon as the texture holds the texels.
//
// Threads: loads complete on the GPU thread, whichever worker asks (the
// texture itself may be made on the device's job pool when the device
// creates resources concurrently); see PendingCreations.
#include <optional>

#include "tavik/core/blob/asset_factory.h"
#include "tavik/core/ptr.h"
#include "tavik/core/typeinfo.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/pending_creations.h"
#include "tavik/gx/texture_name.h"

namespace tavik {

// The handle of a texture asset; its data is the TextureId.
class TextureAsset {
public:
    TextureAsset() = default;
    explicit TextureAsset(AssetStorage* asset) : m_asset(asset) {}

    AssetStorage* Storage() const { return m_asset; }
    // 0 until loaded; a null texture after a failed load or creation.
    TextureId Id() const;

private:
    AssetStorage* m_asset = nullptr;
};

class TextureFactory : public BlobFactory<TextureFactory> {
public:
    explicit TextureFactory(gx::GpuDevice* device);
    ~TextureFactory();
    TextureFactory(const TextureFactory&) = delete;
    TextureFactory& operator=(const TextureFactory&) = delete;

    gx::GpuDevice* Device() const { return m_device.Get(); }

    // Requests the texture asset; the name's text is interned.
    TextureAsset Load(AssetScope& scope, AssetName name);

    static void* OnAllocate(u32 numBlobs, u32 index, u32 size, BlobLoadContext* context, u32 workerIndex);
    void* Acquire(u32 numBlobs, void* const* blobs, const u32* sizes, BlobLoadContext* context);
    // A null texture when there is no blob or the device refuses it.
    TextureId Acquire(u32 numBlobs, void* const* blobs, const u32* sizes, const char* name, AssetHandle* handle);
    static void s_OnAsyncCreateComplete(void* factory, const gx::TextureInfo* info, TextureId id);
    // The resolve test: false while the creation of id is pending.
    bool IsReady(TextureId id) const { return !m_pending.IsPending(id.Value()); }
    u32 NumPending() const { return m_pending.Count(); }

    static void* DataOf(TextureId id) { return reinterpret_cast<void*>(uintptr_t(id.Value())); }
    static TextureId IdOf(const void* data) { return TextureId(u16(reinterpret_cast<uintptr_t>(data))); }

private:
    Ptr<gx::GpuDevice> m_device;
    internal::PendingCreations m_pending;
};

// The centred rectangle of the target's aspect inside a width x height
// area: the full height and a narrower width when the area is wider
// (pillarbox), else the full width and a lower height (letterbox). None
// when the two aspects differ by at most 0.01, or when any size is 0.
struct AspectFitRect {
    u16 x, width, y, height;
};
std::optional<AspectFitRect> ComputeAspectFitRect(u16 width, u16 height, u32 targetWidth, u32 targetHeight);

}  // namespace tavik

tqTYPE_NAME(tavik::TextureFactory, "class tavik::TextureFactory");
