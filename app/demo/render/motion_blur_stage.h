#pragma once
// Motion blur: the HDR scene colour is blurred along the per-pixel motion
// vectors in one to three full-screen passes that ping-pong between the
// pipeline's two colour accumulators. Its strength follows a camera shutter
// open 1/shutterTime seconds against the frame time, or a fixed scale.
//
// Threads: resolved and submitted on the window (GPU) thread; its panel
// edits the parameters there too.
#include "render/pipeline_params.h"
#include "tavik/core/owner.h"
#include "tavik/core/ptr.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/render_pass.h"
#include "tavik/gx/shader_pack.h"
#include "tavik/gx/state_group.h"

namespace tavik {

class MotionBlurStage {
public:
    static constexpr u32 kConstantBytes = 144;  // the scale at 0, two matrices at 16 and 80 left zero

    explicit MotionBlurStage(gx::GpuDevice& device);
    ~MotionBlurStage();
    MotionBlurStage(const MotionBlurStage&) = delete;
    MotionBlurStage& operator=(const MotionBlurStage&) = delete;

    void ResolveShaders(const gx::ShaderPackInfo& pack);
    // Blurs a (the current accumulator) along motion, through b; the
    // texture holding the result. Records nothing and returns a while the
    // technique is missing. frameTime in seconds; 0 counts as 1/60.
    TextureId Submit(Scope& scope, gx::GpuContext& context, float frameTime, const gx::StateGroupRanges& geometry,
                     const gx::StateGroup* postGroup, TextureId a, TextureId b, TextureId motion,
                     const gx::RenderPassViewport* viewport = nullptr);
    // The panel inside the pipeline window.
    void DrawEditor();

    static float BlurScale(const MotionBlurParams& params, float frameTime);
    // 1 to 3; a quality above High draws as High, one below Low as Low.
    static u32 NumPasses(const MotionBlurParams& params);

    Ptr<gx::GpuDevice> m_device;
    const gx::StateGroup* m_stateShader = nullptr;  // "motion"
    OwnId<ConstantBufferId> m_constants;            // "motion"
    MotionBlurParams m_params;
};

}  // namespace tavik
