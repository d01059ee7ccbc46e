#pragma once
// Tone mapping: the HDR scene colour becomes the output colour in one
// full-screen pass (exposure, one of nine curves, vividness, saturation,
// levels, vignette, gamma and, on HDR displays, their encoding).
//
// Threads: resolved and submitted on the window (GPU) thread; the editor
// edits the parameters in place on the same thread.
#include <cstddef>

#include "records/camera_data.h"
#include "render/pipeline_params.h"
#include "tavik/core/owner.h"
#include "tavik/core/ptr.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/render_pass.h"
#include "tavik/gx/shader_pack.h"
#include "tavik/gx/state_group.h"

namespace tavik {

// The "tonemap" buffer as the technique reads it.
struct TonemapConstants {
    float curve[8];
    float vignetteA;  // × the view's vignette factor
    float vignetteB;
    float toneScale;
    float toneOffset;
    float vividness;
    float exposureScale;
    float invGamma;
    float saturation;
    float levels[5];  // inBlack, inWhite, inGrey, outBlack, outWhite
    float hdrScale;   // 125 on the HDR displays that are neither SDR-HDR nor EDR
    float hdrOffset;  // 0.008 there
};
static_assert(sizeof(TonemapConstants) == 92 && offsetof(TonemapConstants, vignetteA) == 32 &&
              offsetof(TonemapConstants, exposureScale) == 52 && offsetof(TonemapConstants, levels) == 64 &&
              offsetof(TonemapConstants, hdrScale) == 84);

// The tonemapper editor's panel settings: process-wide, not saved.
struct TonemapEditorSettings {
    float scale = 10.0f;  // "Visualization Scale": the plot's input range
    bool logScale = false;
    bool coloured = false;  // plot the three channels of colour
    float colour[3] = {1.0f, 1.0f, 1.0f};
};

class TonemapStage {
public:
    static constexpr s32 kPlotSamples = 256;

    static constexpr u32 kOptionMask = 0x1F830F;
    static constexpr s32 kNumCurves = 9;

    explicit TonemapStage(gx::GpuDevice& device);
    ~TonemapStage();
    TonemapStage(const TonemapStage&) = delete;
    TonemapStage& operator=(const TonemapStage&) = delete;

    void ResolveShaders(const gx::ShaderPackInfo& pack);
    // Writes the constants and draws the pass "Tonemap" from source into
    // target; postGroup is the pipeline's full-resolution post group.
    // Records nothing while the technique is missing.
    void Submit(Scope& scope, gx::GpuContext& context, const CameraData& camera, const gx::StateGroupRanges& geometry,
                const gx::StateGroup* postGroup, TextureId source, TextureId target,
                const gx::RenderPassViewport* viewport = nullptr);

    // c0..c7 of params' curve and its exposure factor. A type outside 0..8 is
    // reported ("false") and gets the Linear constants.
    static float CurveConstants(const TonemapParams& params, float (&c)[8]);
    // The curve's option bits 0-3: 0 for a type outside 0..8.
    static u32 CurveBits(const TonemapParams& params);
    // The option bits for params on a display in mode (a DisplayFlags bit).
    static u32 Options(const TonemapParams& params, u32 displayMode);
    // The 92 bytes for params, the view and the display mode.
    static TonemapConstants Constants(const TonemapParams& params, const CameraData& camera, u32 displayMode);

    // The editor panel, on the window thread: edits m_params in place and
    // plots the curve of the last Submit.
    void DrawEditor();
    // The plot's samples (r, g, b per sample) for params, the kept curve
    // constants and exposure scale.
    static void PlotSamples(const TonemapParams& params, const float (&c)[8], float exposureScale,
                            const TonemapEditorSettings& settings, float (&out)[kPlotSamples][3]);
    static TonemapEditorSettings s_editor;

    Ptr<gx::GpuDevice> m_device;
    const gx::StateGroup* stateShader = nullptr;  // "tonemap"
    OwnId<ConstantBufferId> m_constants;          // "tonemap", rewritten by every Submit
    TonemapParams m_params;
    float m_curveConstants[8] = {};  // as last written, for the editor's plot
    float m_exposureScale = 0.0f;
};

}  // namespace tavik
