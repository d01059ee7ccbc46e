/*
 * Turns the tonemap parameters, the view and the display mode into one constant block and a set of
 * shader option bits, then draws a full-screen pass with them. ResolveShaders has to find the
 * technique first, because Submit draws nothing without it. Submit goes through Constants, which
 * takes the curve's constants and exposure factor from CurveConstants, and through Options for the
 * bits. It also keeps the curve constants and exposure scale in the stage, where the editor's plot
 * reads them.
 */
#include "render/tonemap_stage.h"

#include "render/oit_stage.h"
#include "tavik/core/memory_tags.h"
#include "tavik/gx/gpu_adapters.h"

namespace tavik {

namespace {

using gx::DisplayFlags;

constexpr u32 kTonePqModes = DisplayFlags::Hdr10_PQ | DisplayFlags::DolbyVision;
constexpr u32 kToneScRgbModes = DisplayFlags::Hdr10_scRGB | DisplayFlags::Freesync2_scRGB;
// SDR-HDR and EDR keep the SDR saturation and output range.
constexpr u32 kToneExtendedSdrModes = DisplayFlags::SdrHdr | DisplayFlags::Edr;

bool ToneCurveKnown(s32 type) { return type >= 0 && type < TonemapStage::kNumCurves; }

// t is the curve's whole input length: a toe up to c1, a straight part up to c7 and a shoulder up
// to c0. With shoulder 1, slope 2 and whiteBoost 0, t is 4, the straight part runs from 1 to 3 and
// its gradient c5 is 2.
void ToneSCurveConstants(const SCurveParams& s, float (&c)[8]) {
    const float t = s.whiteBoost + 2 * s.shoulder + s.slope;
    c[0] = t;
    c[1] = s.shoulder;
    c[2] = s.slope;
    c[3] = 1.0f / ((s.slope / s.shoulder) * (t - 2 * s.shoulder));
    c[4] = 1.0f / s.shoulder;
    c[5] = s.slope / s.shoulder;
    c[6] = t - 2 * s.shoulder;
    c[7] = t - s.shoulder;
}

}  // namespace

TonemapStage::TonemapStage(gx::GpuDevice& device) : m_device(&device) {
    // Created without initial data, since Submit writes the whole block before it draws.
    m_constants = device.CreateConstantBuffer({"tonemap", memory_tags::gpu::kRenderingPipeline}, nullptr,
                                              sizeof(TonemapConstants),
                                              gx::UsageFlags::GpuRead | gx::UsageFlags::CpuWriteFrequently);
}

TonemapStage::~TonemapStage() {
    // The id goes back to the device here, so the device must outlive the stage.
    internal::ReleaseId(m_constants, [this](ConstantBufferId id) { m_device->ReleaseConstantBuffer(id); });
}

void TonemapStage::ResolveShaders(const gx::ShaderPackInfo& pack) {
    const s32 tonemapIndex = pack.GraphicsTechniqueIndex("tonemap");
    // Cleared too: a state from an earlier pack must not outlive it.
    stateShader = tqVerifyMsg(tonemapIndex >= 0, "tonemapIndex >= 0")
                      ? pack.GraphicsTechniqueState(u32(tonemapIndex))
                      : nullptr;
}

float TonemapStage::CurveConstants(const TonemapParams& p, float (&c)[8]) {
    // Cleared first, so slots a curve doesn't use hold zero rather than stale values.
    for (float& v : c) v = 0.0f;
    switch (s32(p.curveType)) {
        case 0:
            break;
        case 1:
            c[0] = p.reinhardCurve.offset;
            return p.reinhardCurve.exposureBias / p.reinhardCurve.white;
        case 2: {
            const FilmicCurveParams& f = p.filmicCurve;
            // The filmic quotient with 1 taken out of it, which leaves a linear numerator over the
            // quadratic denominator. At input 0 it gives c2 / c1 - c3 = (E/F - 1) - (E/F - 1) = 0,
            // so black stays black.
            c[0] = f.B * f.C;
            c[1] = f.D * f.F;
            c[2] = f.D * f.E - f.D * f.F;
            c[3] = (f.E - f.F) / f.F;
            c[5] = f.A;
            c[6] = f.B;
            const float w = f.W;
            const float atW = ((c[0] - c[6]) * w + c[2]) / ((c[5] * w + c[6]) * w + c[1]) - c[3];
            // Scales the curve so that a curve input of W comes out as 1.
            c[4] = 1.0f / atW;
            return f.exposureBias / f.W;
        }
        case 3:
            c[0] = p.logCurve.crush;
            c[1] = p.logCurve.fstops;
            return p.logCurve.exposureBias;
        case 4:
        case 5: {
            const SCurveParams& s = s32(p.curveType) == 4 ? p.sCurve : p.sLogCurve;
            ToneSCurveConstants(s, c);
            // c[0] is the input length t, so this line has to follow the call that fills c. An
            // exposureBias of 2 with t = 4 gives a factor of 0.5.
            return s.exposureBias / c[0];
        }
        case 6: {
            const S2CurveParams& s = p.s2Curve;
            const float t2 = s.shoulder + 2 * s.slope + s.whiteBoost;
            // k is the curve's height before scaling. With slope 1, shoulder 2 and whiteBoost 0,
            // t2 is 4 and k is 2 * 2 / 1 + 2 = 6, so c4 = 1/6 brings the top to 1.
            const float k = (t2 - 2 * s.slope) * s.shoulder / s.slope + 2;
            c[0] = s.slope;
            c[1] = s.shoulder;
            c[2] = s.bias;
            c[3] = t2;
            c[4] = 1.0f / k;
            c[5] = 1.0f / s.slope;
            c[6] = s.shoulder / s.slope;
            c[7] = k;
            return s.exposureBias / s.white;
        }
        case 7:
        case 8: {
            const TwisterCurveParams& t = s32(p.curveType) == 7 ? p.twisterCurve : p.twisterLogCurve;
            c[0] = t.key;
            c[1] = t.slope;
            c[2] = t.bias;
            return t.exposureBias / t.white;
        }
        default:
            tqAssertMsg(false, "false");
            break;
    }
    // Reached by Linear and by an unknown type, both with c all zero.
    return p.linearCurve.exposureBias / p.linearCurve.white;
}

u32 TonemapStage::CurveBits(const TonemapParams& params) {
    const s32 type = s32(params.curveType);
    // An unknown type becomes 0, which matches the Linear fallback of CurveConstants and keeps
    // stray bits out of the other options.
    return ToneCurveKnown(type) ? u32(type) : 0u;
}

// Each bit set here lies inside kOptionMask. Curve 2 with vividness 0.5 and the vignette on, on a
// display with no HDR mode, gives 0x2 | 0x200 | 0x10000 = 0x10202.
u32 TonemapStage::Options(const TonemapParams& p, u32 displayMode) {
    u32 bits = CurveBits(p);
    if (p.vividness == 1.0f)
        bits |= 0x100;
    else if (p.vividness != 0.0f)
        bits |= 0x200;
    if (p.extraOption) bits |= 0x8000;
    if (p.doVignette) bits |= 0x10000;
    if (p.doLevels && !(displayMode & (kTonePqModes | kToneScRgbModes))) bits |= 0x20000;
    if (p.doSaturation) bits |= 0x40000;
    if (displayMode & (kToneExtendedSdrModes | kToneScRgbModes)) bits |= 0x80000;
    if (displayMode & kTonePqModes) bits |= 0x100000;
    return bits;
}

TonemapConstants TonemapStage::Constants(const TonemapParams& p, const CameraData& camera, u32 displayMode) {
    TonemapConstants k{};
    const float factor = CurveConstants(p, k.curve);
    const bool hdr = (displayMode & DisplayFlags::kHdrMask) != 0;
    const bool extendedSdr = (displayMode & kToneExtendedSdrModes) != 0;
    k.vignetteA = p.vignetteA * camera.vignette;
    k.vignetteB = p.vignetteB;
    k.toneScale = camera.toneScale;
    k.toneOffset = camera.toneOffset;
    k.vividness = p.vividness;
    k.exposureScale = p.exposure * factor;
    k.invGamma = 1.0f / p.gamma;
    k.saturation = p.saturation;
    k.levels[0] = p.inBlack;
    k.levels[1] = p.inWhite;
    k.levels[2] = p.inGrey;
    k.levels[3] = p.outBlack;
    k.levels[4] = p.outWhite;
    k.hdrScale = 1.0f;
    k.hdrOffset = 1.0f;
    if (hdr) {
        const float scale = extendedSdr ? p.edrScale : p.hdrScale;
        k.toneScale = camera.toneScale * scale;
        // The camera's offset is scaled along with its scale, while hdrOffset is added unscaled.
        // An offset of 0.1 with scale 2 and hdrOffset 0.05 gives 0.25.
        k.toneOffset = camera.toneOffset * scale + p.hdrOffset;
        k.exposureScale = p.exposure * p.hdrExposure * factor;
        k.invGamma = 1.0f / (extendedSdr ? p.edrGamma : p.hdrGamma);
        if (!extendedSdr) {
            k.saturation = p.hdrSaturation;
            k.hdrScale = 125.0f;
            k.hdrOffset = 0.008f;
        }
    }
    return k;
}

void TonemapStage::Submit(Scope& scope, gx::GpuContext& context, const CameraData& camera,
                          const gx::StateGroupRanges& geometry, const gx::StateGroup* postGroup, TextureId source,
                          TextureId target, const gx::RenderPassViewport* viewport) {
    if (!tqVerifyMsg(stateShader, "stateShader")) return;
    Scope temp(scope, "temp");
    gx::GpuDevice& device = *m_device;
    // Read once, so the constants and the option bits describe the same display mode.
    const u32 mode = device.GetCapabilities().displayMode;

    const TonemapConstants k = Constants(m_params, camera, mode);
    for (u32 i = 0; i < 8; ++i) m_curveConstants[i] = k.curve[i];
    m_exposureScale = k.exposureScale;
    context.Update(m_constants.Get(), &k, sizeof k);

    gx::StateGroupWriter w;
    w.Begin(device, &temp);
    w.SetResourceList(0, source);
    w.SetConstantBuffer(0, m_constants.Get());
    w.SetShaderOptions(Options(m_params, mode), kOptionMask);
    const gx::StateGroup* stage = w.End();

    gx::RenderPassWriter passes;
    passes.Begin(device, temp);
    gx::RenderPass* pass = passes.Create("Tonemap", 0, nullptr, target, TextureId(), viewport);
    passes.End();
    if (!pass) return;
    // The stage group and the pass are built with temp, so the draw is recorded before temp
    // unwinds on return.
    internal::SubmitFullscreen(temp, device, context, *pass, geometry,
                               OitGroupStack({geometry.groups[0], stage, postGroup, stateShader}), "tone quad");
}

}  // namespace tavik
