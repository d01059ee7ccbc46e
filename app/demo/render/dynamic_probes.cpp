// Dynamic probes: the slot pool, the anchors their owners write and the
// probe texture array with a view per slot.
#include "render/dynamic_probes.h"

#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/memory_tags.h"
#include "tavik/gx/gpu_device.h"

namespace tavik {

DynamicProbes::DynamicProbes(Scope& scope) : m_probes(scope, kCapacity) {}

void DynamicProbes::Initialize(Scope& scope, gx::GpuDevice& device) {
    using namespace gx::TextureFlags;
    const GpuMemoryTag tag = memory_tags::gpu::kRenderingPipeline;
    const auto format = gx::TextureFormat::RGBA16F;
    const u32 flags = RenderTarget | GpuRead | MipMapped | GenerateMips;
    m_probeColor = device.CreateTexture(nullptr, {"DynamicProbesC", tag}, flags | Array, kProbeSize, kProbeSize,
                                        kCapacity, kMipCount, format);
    if (!m_colorSlices) m_colorSlices = ArrayPtr<OwnId<TextureId>>(scope.New<OwnId<TextureId>[]>(kCapacity), kCapacity);
    if (!m_probeColor.Get().IsValid()) return;
    for (u32 i = 0; i < kCapacity; ++i)
        m_colorSlices[i] = device.CreateTextureAlias(nullptr, {"DynamicProbesC", tag}, m_probeColor, i, 0, flags,
                                                     kProbeSize, kProbeSize, 1, kMipCount, format);
}

void DynamicProbes::DisposeGraphics(gx::GpuDevice& device) {
    auto release = [&device](OwnId<TextureId>& slot) {
        const TextureId id = slot;
        slot = TextureId();
        if (id.IsValid()) device.ReleaseTexture(id);
    };
    if (m_colorSlices)
        for (u32 i = 0; i < kCapacity; ++i) release(m_colorSlices[i]);
    release(m_probeColor);
}

u32 DynamicProbes::AddProbe(u32 node) {
    Probe* probe = m_probes.Alloc();
    if (!probe) return 0;
    probe->node = node;
    ++m_probesAdded;
    return u32(m_probes.Index(probe)) + 1;
}

void DynamicProbes::RemoveProbe(u32 handle) {
    if (!tqVerifyMsg(IsProbe(handle), "a live probe handle")) return;
    m_probes.Release(&m_probes[handle]);
}

void DynamicProbes::SetAnchor(u32 handle, u32 node, const TVec4<float>& offset) {
    if (!tqVerifyMsg(IsProbe(handle), "a live probe handle")) return;
    Probe& probe = m_probes[handle];
    probe.node = node;
    probe.offset = offset;
}

const DynamicProbes::Probe* DynamicProbes::Find(u32 handle) const {
    if (!IsProbe(handle)) return nullptr;
    return &const_cast<gx::Pool<Probe, 1>&>(m_probes)[handle];
}

TextureId DynamicProbes::ProbeTexture(u32 handle) const {
    if (!IsProbe(handle) || !m_colorSlices) return TextureId();
    return m_colorSlices[handle - 1];
}

void DynamicProbes::ScreenToCloud(Scope&, gx::GpuContext&, u32, TextureId, TextureId, const Mat4&, const Mat4&) {
    if (!tqVerifyMsg(m_scene, "Must call BeginFrame before ScreenToCloud")) return;
}

}  // namespace tavik
