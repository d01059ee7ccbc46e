#pragma once
// The environment cube maps of the game pipeline: the sky drawn into the six
// faces of a one-mip cube, then prefiltered by roughness into every mip of a
// second cube, one full-screen pass per mip, face and probe.
//
// Threads: Create with the pipeline's GPU resources; RenderSky on the GPU
// thread with the immediate context.
#include "render/sky_renderer.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/gx/state_group.h"

namespace tavik {

struct EnvProbes {
    static constexpr u32 s_numMips = 11;  // 1024 down to 1
    static constexpr u32 kFaceSize = 1024;
    static constexpr u32 kFaces = 6;
    static constexpr u32 kRenderTargets = 132;
    // Probes: 2 before Create; Create makes it 2 where cube arrays exist
    // (feature level 10.1 and up), else 1.
    static inline Atomic s_maxProbes{2};

    // Entry of renderTargets for one mip, face and probe.
    static u32 TargetIndex(u32 mip, u32 face, u32 probe) { return (face * s_numMips + mip) * u32(s_maxProbes) + probe; }

    // Sets s_maxProbes and makes both cubes and their views.
    void Create(gx::GpuDevice& device);
    // Draws the sky (brought up to date with the global settings and the
    // wet flag) into cube0 and prefilters it into every mip of cube.
    // fullscreen: the pipeline's full-screen geometry; cubeMip: its prefilter
    // technique; camera: its 512-byte camera constants, overwritten per
    // face. Returns the sun light, which the pipeline keeps as its sun colour.
    TVec3<float> RenderSky(gx::GpuDevice& device, gx::GpuContext& context, SkyRenderer& sky,
                           const gx::StateGroupRanges& fullscreen, const gx::StateGroup* cubeMip,
                           ConstantBufferId camera);
    // The pipeline's shutdown: every texture and view.
    void Release(gx::GpuDevice& device);

    OwnId<TextureId> cube;   // prefiltered, every mip
    OwnId<TextureId> cube0;  // the raw sky, one mip
    OwnId<TextureId> renderTargets[kRenderTargets];
    OwnId<TextureId> cube0Faces[kFaces];
    // Kept between calls so compiling "mipQuad" reuses the writer's lookup
    // table instead of taking a new one from the heap each time.
    gx::DrawItemWriter mipWriter;
};

// The probe camera's view for cube face 0..5 (+X, -X, +Y, -Y, +Z, -Z): the
// rotation whose columns are the face's right, up and forward axes.
Mat4 LookAtRH(u32 face);
// Left-handed perspective with reversed depth (1 at near, 0 at far).
Mat4 PerspectiveReversedLH(float fovY, float aspect, float nearPlane, float farPlane);

}  // namespace tavik
