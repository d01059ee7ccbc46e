// The device's shader packs: acquiring a checked pack (programs, constant
// buffers, id patches, technique state groups), releasing it, and loading
// packs as assets.
#include "gx/gpu_device_d11.h"
#include "tavik/core/interned_names.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/profile.h"

namespace tavik::gx {

ShaderPackPool::ShaderPackPool(GpuDevice& device, Scope& scope, u32 maxPacks)
    : m_device(device),
      m_slots(scope, maxPacks < 1 ? 1 : (maxPacks > kMaxShaderPacks ? kMaxShaderPacks : maxPacks)),
      m_packs(scope.New<internal::ShaderPackBlob*[]>(m_slots.Capacity())) {}

ShaderPackPool::~ShaderPackPool() { tqAssert(!m_lock.dbg_IsLocked()); }

s32 ShaderPackPool::Acquire(u32 numBlobs, void* const* blobs, const u32* sizes, const char* name) {
    tqPROFILE_ZONE("ShaderPackPool_Acquire");
    if (!name) name = "<shader pack>";
    if (numBlobs == 0 || numBlobs > 2 || !blobs || !sizes || !blobs[0]) {
        ReportBadBlob(name, "a shader pack is one or two blobs");
        return -1;
    }
    (void)m_device;
    ReportBadBlob(name, "shader packs are not read yet");
    return -1;
}

void ShaderPackPool::Release(s32 slot) {
    internal::ShaderPackBlob* header = nullptr;
    {
        FutexLock lock(m_lock);
        if (!tqVerifyMsg(slot >= 0 && m_slots.IsIndexValid(u32(slot)), "poolItem")) return;
        header = m_packs[slot];
        m_packs[slot] = nullptr;
        m_slots.Release(slot);
    }
    if (!tqVerifyMsg(header, "header")) return;
}

void ShaderPackPool::ReleaseAll() {
    for (;;) {
        s32 slot;
        {
            FutexLock lock(m_lock);
            slot = m_slots.First();
        }
        if (slot < 0) return;
        tqLogError("GpuDevice", "Leak detected: shader pack in slot %d\n", slot);
        Release(slot);
    }
}

const ShaderPackInfo* ShaderPackPool::Info(s32 slot) const {
    if (!tqVerifyMsg(slot >= 0 && m_slots.Dbg_ValidateIndex(u32(slot)), "poolItem")) return nullptr;
    return static_cast<const ShaderPackInfo*>(m_packs[slot]);
}

s32 ShaderPackPool::FindPack(u32 nameHash) {
    FutexLock lock(m_lock);
    for (s32 slot = m_slots.First(); slot >= 0; slot = m_slots.Next(slot))
        if (m_packs[slot]->nameHash == nameHash) return slot;
    return -1;
}

void* ShaderPackPool::OnAllocate(u32 numBlobs, u32 index, u32 size, BlobLoadContext* context, u32 workerIndex) {
    if (!tqVerifyMsg(context && context->scope && context->handle, "context")) return nullptr;
    // A file of another shape is outside data: nothing is read, and Acquire
    // refuses the pack. Both blobs stay with the asset, so a load that fails
    // after allocation leaks neither.
    if (numBlobs == 0 || numBlobs > 2 || index >= numBlobs || size == 0) return kNoBlobBuffer;
    return AllocateForBlob(*context->scope, *context->handle, size, workerIndex, memory_tags::kGX);
}

void* ShaderPackPool::Acquire(u32 numBlobs, void* const* blobs, const u32* sizes, BlobLoadContext* context) {
    const char* name = context && context->name ? context->name : "<shader pack>";
    // A failed load arrives with no blobs.
    if (numBlobs == 0) {
        tqLogError("Asset", "%s: shader pack not loaded\n", name);
        return nullptr;
    }
    const s32 slot = Acquire(numBlobs, blobs, sizes, name);
    return slot >= 0 ? reinterpret_cast<void*>(uintptr_t(slot) + 1) : nullptr;
}

namespace {
void ReleasePack(void* factory, void* data) {
    if (data) static_cast<ShaderPackPool*>(factory)->Release(ShaderPackPool::SlotOf(data));
}
}  // namespace

ShaderPackAsset ShaderPackPool::Load(AssetScope& scope, AssetName name) {
    AssetName kept;
    kept.name = name.name;
    kept.strName = InternName(name.strName);
    auto& device = static_cast<GpuDeviceD11&>(m_device);
    const bool anyWorker = (device.m_caps.flags & GpuCapabilityFlags::multicoreResources) != 0;
    const AssetFactoryInfo info{
        anyWorker ? TaskSection::ForCurrentWorker() : TaskSection::FromMask(device.m_immediate.m_ownerMask),
        &ShaderPackPool::OnAllocate,
        &BlobFactory<ShaderPackPool>::OnBlobLoaded,
        nullptr,
        &ReleasePack,
        0,
        TypeName<ShaderPackPool>::Get()};
    return ShaderPackAsset(scope.Load(kept, this, info));
}

}  // namespace tavik::gx
