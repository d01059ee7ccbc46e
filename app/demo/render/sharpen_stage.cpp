/*
 * Sharpens one texture into another with a compute dispatch built afresh for each call.
 * ResolveShaders has to find the technique before Submit can draw. Submit then turns the current
 * settings into constants, points the one-entry target list at the destination and builds the
 * state group, pass and dispatch in a temporary scope. FloatToHalfBits supplies the packed copy of
 * the sharpness that goes into the constants.
 */
#include "render/sharpen_stage.h"

#include <algorithm>
#include <cstring>

#include "render/oit_stage.h"
#include "tavik/core/memory_tags.h"
#include "tavik/gx/dispatch_item.h"

namespace tavik {

u16 FloatToHalfBits(float value) {
    u32 f;
    std::memcpy(&f, &value, 4);
    const u32 sign = (f >> 16) & 0x8000;
    const u32 exponent = (f >> 23) & 0xFF;
    u32 mantissa = f & 0x7FFFFF;
    if (exponent == 0xFF) return u16(sign | 0x7C00 | (mantissa ? 0x200 : 0));  // infinity, quiet NaN
    // Rebias from 127 to 15: 1.0 has exponent 127, so e is 15 and the result 0x3C00. From 65536
    // up, e reaches 31 and the value becomes infinity.
    const s32 e = s32(exponent) - 127 + 15;
    if (e >= 31) return u16(sign | 0x7C00);
    u32 half, rest, halfway;
    if (e <= 0) {
        // Subnormal or zero: the implicit bit joins the shifted mantissa.
        if (e < -10) return u16(sign);
        mantissa |= 0x800000;
        // The shift runs from 14 at e = 0 to 24 at e = -10. There 2^-25 is exactly halfway and
        // ties to 0, while the next float above it rounds up to 1.
        const u32 shift = u32(14 - e);
        half = mantissa >> shift;
        rest = mantissa & ((1u << shift) - 1);
        halfway = 1u << (shift - 1);
    } else {
        half = (u32(e) << 10) | (mantissa >> 13);
        rest = mantissa & 0x1FFF;
        halfway = 0x1000;
    }
    // A carry out of the mantissa rounds up into the exponent, as it should.
    if (rest > halfway || (rest == halfway && (half & 1))) ++half;
    return u16(sign | half);
}

SharpenStage::SharpenStage(gx::GpuDevice& device) : m_device(&device) {
    const GpuMemoryTag tag = memory_tags::gpu::kRenderingPipeline;
    // The member initialisers have already run, so the buffer starts with the constants for 0.85.
    const SharpenConstants initial = Constants(sharpening);
    m_constants = device.CreateConstantBuffer({"sharpen", tag}, &initial, sizeof initial,
                                              gx::UsageFlags::GpuRead | gx::UsageFlags::CpuWriteFrequently);
    m_target = device.CreateResourceList({"sharpenTarget", tag}, 1);
}

SharpenStage::~SharpenStage() {
    gx::GpuDevice& device = *m_device;
    internal::ReleaseId(m_constants, [&](ConstantBufferId id) { device.ReleaseConstantBuffer(id); });
    internal::ReleaseId(m_target, [&](ResourceListId id) { device.ReleaseResourceList(id); });
}

void SharpenStage::ResolveShaders(const gx::ShaderPackInfo& pack) {
    const s32 index = pack.ComputeTechniqueIndex("ffx_cas_compute");
    if (index >= 0) stateShader = pack.ComputeTechniqueState(u32(index));
}

SharpenConstants SharpenStage::Constants(float sharpening) {
    const float s = std::clamp(sharpening, 0.0f, 1.0f);
    SharpenConstants k{};
    k.scale[0] = k.scale[1] = 1.0f;
    // Sharpness 0 gives -1/8 = -0.125, the default 0.85 gives -1/5.45, about -0.183, and 1 gives
    // -1/5 = -0.2. The clamp keeps the divisor between 5 and 8, so it cannot reach zero.
    k.sharp = -1.0f / (8.0f - 3.0f * s);
    k.sharpHalf = FloatToHalfBits(k.sharp);
    k.eight = 8.0f;
    return k;
}

TextureId SharpenStage::Submit(Scope& scope, gx::GpuContext& context, TextureId source, TextureId destination) {
    if (!tqVerifyMsg(stateShader, "stateShader")) return destination;
    Scope temp(scope, "temp");
    gx::GpuDevice& device = *m_device;
    const gx::TextureInfo info = device.GetTextureInfo(destination);

    const SharpenConstants k = Constants(sharpening);
    context.Update(m_constants.Get(), &k, sizeof k);
    const ResourceId target = destination;
    // The list is created without an entry, so it must be filled before the dispatch that writes
    // through it.
    context.Update(m_target.Get(), 1, &target);

    gx::StateGroupWriter w;
    w.Begin(device, &temp);
    w.SetResourceList(0, source);
    w.SetConstantBuffer(0, m_constants.Get());
    w.SetShaderOptions(Options(), kOptionMask);
    const gx::StateGroup* groups[] = {w.End(), stateShader};

    gx::RwTargetList rw{};
    rw.lists[0] = m_target.Get();
    gx::RenderPassWriter passes;
    passes.Begin(device, temp);
    gx::RenderPass* pass = passes.Create("Sharpen", 0, nullptr, 0, nullptr, TextureId(), nullptr, &rw);
    passes.End();
    if (!pass) return destination;

    gx::DispatchItemWriter writer;
    writer.Begin(device, &temp);
    writer.BeginPass(*pass);
    // Rounds up so that partial tiles at the right and bottom edges are covered: 1920 x 1080 needs
    // 120 x 68 groups.
    const gx::DispatchItem* cas = writer.Add(
        "cas", gx::DispatchDesc::Direct((info.width + 15) >> 4, (info.height + 15) >> 4, 1), 2, groups);
    writer.EndPass();
    writer.End();
    if (cas) context.SubmitCompute(*pass, {1, sizeof cas, &cas});
    return destination;
}

}  // namespace tavik
