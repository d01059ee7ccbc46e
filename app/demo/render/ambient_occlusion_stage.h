#pragma once
// The pipeline's ambient-occlusion stage: a thin front over the one
// process-wide AOFX context. The first stage creates the context, the last
// one releases it; every Submit copies the frame's parameters in, runs the
// AOFX passes, or clears the target to white when occlusion is off.
//
// Threads: constructed and destroyed on the pipeline's set-up and teardown
// path, submitted on the render task, one Submit at a time. Only the count
// of live stages is atomic.
#include "render/aofx/aofx_context.h"
#include "render/aofx.h"
#include "records/camera_data.h"
#include "tavik/core/alloc/scope.h"

namespace tavik {

class AmbientOcclusionStage {
public:
    AmbientOcclusionStage(Scope& scope, gx::GpuDevice& device, u32 width, u32 height, gx::ShaderPackAsset shaders);
    ~AmbientOcclusionStage();
    AmbientOcclusionStage(const AmbientOcclusionStage&) = delete;
    AmbientOcclusionStage& operator=(const AmbientOcclusionStage&) = delete;

    void Submit(Scope& frame, gx::GpuContext& context, const CameraData& camera, TextureId normals, TextureId target,
                TextureId depth, const AofxParams& params);

    // The shared context (null while no stage lives) and the live count.
    static AofxContext* SharedContext();
    static int LiveStages();

    // Writes all four channels with blending off.
    static const gx::BlendDesc kOutputBlend;

private:
    // A stage made below feature level 5.0 never counted itself, so its
    // destruction must not count down either.
    gx::GpuDevice* m_device;
    bool m_counted = false;
};

}  // namespace tavik
