/*
 * Builds a chain of full-screen passes that read one colour texture plus motion and write the
 * other, then hands back whichever was written last. ResolveShaders must have found the technique
 * before Submit draws anything. Submit uploads one constant block shared by its passes, creates
 * the passes, then submits them in order, each reading what the one before wrote. The editor
 * changes the same parameters that Submit reads, so an edit shows at the next Submit.
 */
#include "render/motion_blur_stage.h"

#include <imgui.h>

#include "render/oit_stage.h"
#include "tavik/core/memory_tags.h"

namespace tavik {

namespace {

// Indexed by the quality value, in the order NumPasses counts: entry 0 draws one pass, entry 2
// draws three.
constexpr const char* kMotionBlurQualities[] = {"Low", "Normal", "High"};

// Binds colour at slot 0 and motion at slot 1. The group is built in the given scope, so it must
// not be kept longer than that scope.
const gx::StateGroup* MotionBlurInputs(Scope& scope, gx::GpuDevice& device, TextureId colour, TextureId motion,
                                       ConstantBufferId constants, bool debugView) {
    gx::StateGroupWriter w;
    w.Begin(device, &scope);
    w.SetResourceList(0, colour);
    w.SetResourceList(1, motion);
    w.SetConstantBuffer(0, constants);
    if (debugView) w.SetShaderOptions(1, 1);
    return w.End();
}

}  // namespace

MotionBlurStage::MotionBlurStage(gx::GpuDevice& device) : m_device(&device) {
    m_constants = device.CreateConstantBuffer({"motion", memory_tags::gpu::kRenderingPipeline}, nullptr,
                                              kConstantBytes,
                                              gx::UsageFlags::GpuRead | gx::UsageFlags::CpuWriteFrequently);
}

// The release goes through m_device, so the device must outlive the stage.
MotionBlurStage::~MotionBlurStage() {
    internal::ReleaseId(m_constants, [this](ConstantBufferId id) { m_device->ReleaseConstantBuffer(id); });
}

// A missing technique is reported and leaves the pointer null, which Submit tests before it
// records anything.
void MotionBlurStage::ResolveShaders(const gx::ShaderPackInfo& pack) {
    const s32 index = pack.GraphicsTechniqueIndex("motion");
    m_stateShader = tqVerifyMsg(index >= 0, "index >= 0") ? pack.GraphicsTechniqueState(u32(index)) : nullptr;
}

// Exposure time over frame time. With shutterTime 120 and a 1/60 s frame the scale is 0.5; with 30
// it is 2, cut to 1 unless extrapolation is allowed. The fixed scale skips this limit.
float MotionBlurStage::BlurScale(const MotionBlurParams& params, float frameTime) {
    if (params.blurScaleMode) return params.blurScale;
    const float t = frameTime == 0.0f ? 1.0f / 60 : frameTime;
    const float scale = 1.0f / (t * params.shutterTime);
    return scale > 1.0f && !params.allowExtrapolate ? 1.0f : scale;
}

u32 MotionBlurStage::NumPasses(const MotionBlurParams& params) {
    const s32 quality = s32(params.quality);
    return quality <= 0 ? 1u : quality >= 2 ? 3u : 2u;
}

TextureId MotionBlurStage::Submit(Scope& scope, gx::GpuContext& context, float frameTime,
                                  const gx::StateGroupRanges& geometry, const gx::StateGroup* postGroup, TextureId a,
                                  TextureId b, TextureId motion, const gx::RenderPassViewport* viewport) {
    if (!tqVerifyMsg(m_stateShader, "m_stateShader")) return a;
    Scope temp(scope, "temp");
    gx::GpuDevice& device = *m_device;
    const gx::StateGroup* readA =
        MotionBlurInputs(temp, device, a, motion, m_constants.Get(), m_params.debugView);
    const gx::StateGroup* readB =
        MotionBlurInputs(temp, device, b, motion, m_constants.Get(), m_params.debugView);

    // Zeroed first because the whole block is uploaded, while only the scale is set.
    float constants[kConstantBytes / 4] = {};
    constants[0] = BlurScale(m_params, frameTime);
    context.Update(m_constants.Get(), constants, sizeof constants);

    struct MotionPass {
        const char* item;
        const gx::StateGroup* reads;
        TextureId writes;
    };
    // Each row reads the texture the row above wrote. One or three passes therefore end in b and
    // two end in a, so the caller must go on with the returned id.
    const MotionPass table[] = {{"Coarse", readA, b}, {"Fine", readB, a}, {"Finer", readA, b}};
    const u32 count = NumPasses(m_params);
    gx::RenderPass* passes[3] = {};
    gx::RenderPassWriter writer;
    writer.Begin(device, temp);
    for (u32 i = 0; i < count; ++i)
        passes[i] = writer.Create("motion", 2 + i, nullptr, table[i].writes, TextureId(), viewport);
    writer.End();
    for (u32 i = 0; i < count; ++i) {
        const MotionPass& p = table[i];
        // A null postGroup is fine here, since OitGroupStack drops null entries.
        if (passes[i])
            internal::SubmitFullscreen(temp, device, context, *passes[i], geometry,
                                       OitGroupStack({geometry.groups[0], p.reads, postGroup, m_stateShader}), p.item);
    }
    return table[count - 1].writes;
}

void MotionBlurStage::DrawEditor() {
    // Returning before PushID keeps the ID stack balanced when the header is closed.
    if (!ImGui::CollapsingHeader("Motion Blur")) return;
    ImGui::PushID("Motion Blur");
    MotionBlurParams& p = m_params;
    ImGui::Checkbox("Enabled", &p.enable);
    ImGui::Checkbox("Debug", &p.debugView);
    ImGui::Checkbox("Blur Scale Mode", &p.blurScaleMode);
    if (p.blurScaleMode) {
        ImGui::SliderFloat("Blur Scale", &p.blurScale, 0.0f, 2.0f, "%.2f");
    } else {
        ImGui::Checkbox("Allow extrapolation", &p.allowExtrapolate);
        // Logarithmic in place of a power-2 curve, which this Dear ImGui refuses.
        ImGui::SliderFloat("1/Exposure Time", &p.shutterTime, 1.0f, 1000.0f, "%.1f", ImGuiSliderFlags_Logarithmic);
    }
    const s32 quality = s32(p.quality);
    // Guards the name lookup against a stored quality outside 0 to 2, which NumPasses would still
    // clamp.
    const char* shown = quality >= 0 && quality < 3 ? kMotionBlurQualities[quality] : "???";
    if (ImGui::BeginCombo("Quality", shown)) {
        for (s32 i = 0; i < 3; ++i)
            if (ImGui::Selectable(kMotionBlurQualities[i], i == quality)) p.quality = decltype(p.quality)(i);
        ImGui::EndCombo();
    }
    ImGui::PopID();
}

}  // namespace tavik
