/*
 * Draws the sky into the six faces of one cube, then filters that cube into each mip of a second
 * one, rougher with each step down. Create has to run first: it fixes the probe count that
 * TargetIndex depends on and makes the views that RenderSky draws into. RenderSky's first loop
 * keeps one inverse matrix per face and its second loop hands the same matrices to the filter, so
 * both agree on which way a texel looks. Release empties the id slots and gives the textures back.
 */
#include "render/env_probes.h"

#include <cmath>

#include "vehicle/wet_flag.h"
#include "tavik/core/memory_tags.h"

namespace tavik {

namespace {

constexpr float kNear = 1.0f;
constexpr float kFar = 10000.0f;
constexpr u32 kLocalBytes = 655360;

// The 512 bytes of camera constants the sky draw reads per face.
struct ProbeCamera {
    // This block goes into the buffer that GameRenderPipe::BuildCameraConstants also fills, so the
    // fields have to keep that layout: matrices at rows 0, 4, 8, 12, 16 and 20, the position at
    // row 24, the sun at rows 27 and 28.
    Mat4 viewProjection;
    Mat4 inverseViewProjection;
    Mat4 previousViewProjection;  // the probe camera does not move
    Mat4 projection;
    Mat4 inverseProjection;
    Mat4 view;
    TVec4<float> position;
    TVec4<float> planes;  // near, far, near - far, near + far
    TVec4<float> zero0;
    TVec4<float> sunDirection;
    TVec4<float> sunColour;
    TVec4<float> ones;
    TVec4<float> zero1[2];
};
static_assert(sizeof(ProbeCamera) == 512);

// The prefilter's constants: which face, how rough, which probe.
struct MipParams {
    Mat4 face;  // inverse view-projection of the face
    float roughness;
    float probe;
    float pad[2];
};
static_assert(sizeof(MipParams) == 80);

// Each Mat4 vector is the image of one world axis, so it gathers that axis' component from right,
// up and forward. Multiplying a direction then yields its dot products with the three.
Mat4 FromColumns(const TVec3<float>& right, const TVec3<float>& up, const TVec3<float>& forward) {
    return Mat4({right.x, up.x, forward.x, 0.0f}, {right.y, up.y, forward.y, 0.0f}, {right.z, up.z, forward.z, 0.0f},
                {0.0f, 0.0f, 0.0f, 1.0f});
}

}  // namespace

// In each case right x up = forward, so every face is a pure rotation without mirroring. For face
// 0 the world direction (1, 0, 0) becomes (0, 0, 1) in view space, straight ahead.
Mat4 LookAtRH(u32 face) {
    const TVec3<float> x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1}, nx{-1, 0, 0}, ny{0, -1, 0}, nz{0, 0, -1};
    switch (face) {
        case 0:
            return FromColumns(nz, y, x);
        case 1:
            return FromColumns(z, y, nx);
        case 2:
            return FromColumns(x, nz, y);
        case 3:
            return FromColumns(x, z, ny);
        case 4:
            return FromColumns(x, y, z);
        case 5:
            return FromColumns(nx, y, nz);
        default:
            tqAssertMsg(false, "false");
            return Mat4Identity();
    }
}

// Depth is z * n / (n - f) + n * f / (f - n), divided by z. With n = 1 and f = 10000, z = 1 gives
// (10000 - 1) / 9999 = 1 and z = 10000 gives 0. Equal planes would divide by zero.
Mat4 PerspectiveReversedLH(float fovY, float aspect, float nearPlane, float farPlane) {
    const float ys = 1.0f / std::tan(fovY * 0.5f);
    const float xs = ys / aspect;
    // Near and far swapped in the usual depth mapping.
    return Mat4({xs, 0, 0, 0}, {0, ys, 0, 0}, {0, 0, nearPlane / (nearPlane - farPlane), 1.0f},
                {0, 0, nearPlane * farPlane / (farPlane - nearPlane), 0});
}

void EnvProbes::Create(gx::GpuDevice& device) {
    // Set before anything else, since TargetIndex multiplies by it: an index worked out under
    // another count would name a different view.
    s_maxProbes = device.GetCapabilities().featureLevel >= u32(gx::GpuFeatureLevel::Model4_1) ? 2 : 1;
    const u32 probes = u32(s_maxProbes);
    using namespace gx::TextureFlags;
    const u32 array = probes > 1 ? Array : 0u;
    const auto format = gx::TextureFormat::RGBA16F;
    const GpuMemoryTag tag = memory_tags::gpu::kRenderingPipeline;
    cube =
        device.CreateTexture(nullptr, {"cube", tag}, RenderTarget | GpuRead | Cube | MipMapped | GenerateMips | array,
                             kFaceSize, kFaceSize, probes, 0, format);
    cube0 = device.CreateTexture(nullptr, {"cube0", tag}, RenderTarget | GpuRead | Cube | array, kFaceSize, kFaceSize,
                                 probes, 1, format);
    // Views are given the source's size: the device shifts it by the mip.
    if (cube0.Get().IsValid())
        for (u32 f = 0; f < kFaces; ++f)
            cube0Faces[f] = device.CreateTextureAlias(nullptr, {"cube0Face", tag}, cube0, f, 0, RenderTarget, kFaceSize,
                                                      kFaceSize, 1, 1, format);
    // With two probes all 132 slots are used: 11 mips x 6 faces x 2. Were the array too small,
    // both cubes would exist but no mip views.
    if (!tqVerifyMsg(kRenderTargets >= s_numMips * kFaces * probes, "renderTargets.Size() >= s_numMips*6*s_maxProbes"))
        return;
    if (!cube.Get().IsValid()) return;
    // Slices run face by face within a probe, so face 2 of probe 1 is slice 2 + 6 * 1 = 8. With
    // two probes its mip 3 goes to entry (2 * 11 + 3) * 2 + 1 = 51.
    for (u32 m = 0; m < s_numMips; ++m)
        for (u32 f = 0; f < kFaces; ++f)
            for (u32 p = 0; p < probes; ++p)
                renderTargets[TargetIndex(m, f, p)] =
                    device.CreateTextureAlias(nullptr, {"cubeFace", tag}, cube, f + kFaces * p, m, RenderTarget,
                                              kFaceSize, kFaceSize, 1, 1, format);
}

void EnvProbes::Release(gx::GpuDevice& device) {
    auto release = [&device](OwnId<TextureId>& slot) {
        const TextureId id = slot;
        slot = TextureId();
        device.ReleaseTexture(id);
    };
    for (OwnId<TextureId>& view : renderTargets) release(view);
    for (OwnId<TextureId>& view : cube0Faces) release(view);
    release(cube0);
    release(cube);
}

TVec3<float> EnvProbes::RenderSky(gx::GpuDevice& device, gx::GpuContext& context, SkyRenderer& sky,
                                  const gx::StateGroupRanges& fullscreen, const gx::StateGroup* cubeMip,
                                  ConstantBufferId camera) {
    const bool noVsync = false;
    // A 90 degree field of view with aspect 1 covers exactly one cube face: both scales come out
    // as 1 / tan(45 degrees) = 1.
    const Mat4 projection = PerspectiveReversedLH(3.14159265f * 0.5f, 1.0f, kNear, kFar);
    const Mat4 inverseProjection = InverseMat4(projection);

    // Every pass record, group and item comes from here; each pass opens a
    // child scope, so the buffer is rewound after it.
    LocalScope<kLocalBytes> local("local");
    gx::ClearSettings cs{};
    cs.colorMode = gx::ClearMode::Clear;
    cs.depthMode = gx::ClearMode::Clear;
    cs.depth = 0.0f;
    cs.stencilMode = gx::ClearMode::Clear;
    cs.stencil = 0;
    const gx::ClearCommand* clear = gx::MakeClearCommand(local, cs);

    // The wet flag goes into the global settings before UpdateCache is given them, and it stays
    // there for later readers.
    g_atmosphere.wet = GlobalWetness();
    const TVec3<float> sunLight = sky.UpdateCache(context, g_atmosphere);
    const AtmosphereParams& settings = g_atmosphere;
    const TVec3<float> sun =
        Normalize(TVec3<float>(settings.sunDirection[0], settings.sunDirection[1], settings.sunDirection[2]));

    // Empty, so "mipQuad"'s own depth and raster states hold (the device's
    // default pass state would overrule them).
    const gx::PassState* passState = nullptr;
    {
        gx::RenderPassWriter writer;
        writer.Begin(device, local);
        passState = writer.CreatePassState(nullptr, nullptr);
        writer.End();
    }

    Mat4 faceMatrix[kFaces];
    for (u32 f = 0; f < kFaces; ++f) {
        const Mat4 view = LookAtRH(f);
        const Mat4 viewProjection = MulMat4(projection, view);
        faceMatrix[f] = InverseMat4(viewProjection);

        Scope pass(local, "clear");
        gx::RenderPassWriter writer;
        writer.Begin(device, pass);
        const gx::RenderPass* target = writer.Create("clear", 0, nullptr, cube0Faces[f], TextureId());
        writer.End();
        if (target) context.SubmitClear(*target, *clear);

        ProbeCamera c{};
        c.viewProjection = viewProjection;
        c.inverseViewProjection = faceMatrix[f];
        c.previousViewProjection = viewProjection;
        c.projection = projection;
        c.inverseProjection = inverseProjection;
        c.view = view;
        c.position = {0.0f, 0.0f, 0.0f, 1.0f};
        c.planes = {kNear, kFar, kNear - kFar, kNear + kFar};
        c.sunDirection = {sun.x, sun.y, sun.z, -0.0f};
        // Scaled by sunHack only in this block. The returned light is unscaled, because
        // BuildCameraConstants multiplies by sunHack itself.
        c.sunColour = {sunLight.x * settings.sunHack, sunLight.y * settings.sunHack, sunLight.z * settings.sunHack,
                       1.0f};
        c.ones = {1.0f, 1.0f, 1.0f, 0.0f};
        // The one buffer is rewritten for each face, so the update has to come before that face's
        // draw. After the loop it holds face 5's camera, and the frame must write its own before
        // drawing its views.
        context.Update(camera, &c, sizeof c);
        sky.RenderBackground(context, cube0Faces[f], TextureId(), nullptr);
    }
    device.Present(&noVsync);

    const ConstantBufferId params = device.CreateConstantBuffer(
        {"params"}, nullptr, sizeof(MipParams), gx::UsageFlags::GpuRead | gx::UsageFlags::CpuWriteFrequently);

    gx::StateGroupWriter w;
    w.Begin(device, &local.Get());
    w.SetResourceList(0, TextureId(cube0));
    w.SetConstantBuffer(1, params);
    w.SetDepthStencil(gx::NoDepthDesc());
    w.SetRaster(gx::CullNoneDesc());
    const gx::StateGroup* filter = w.End();
    tqAssertMsg(filter, "state");

    // Compiled once against the format every "mip" pass shares: one RGBA16F
    // target, no depth, the default shader pass.
    const gx::DrawItem* mipQuad = nullptr;
    const u32 probes = u32(s_maxProbes);
    {
        gx::RenderPassWriter writer;
        // These records come from local itself, not from a child scope, because mipQuad is
        // submitted by each pass of the loop below.
        writer.Begin(device, local);
        const gx::RenderPass* format =
            writer.Create("mip", 0, passState, renderTargets[TargetIndex(0, 0, 0)], TextureId());
        writer.End();
        const gx::StateGroup* stack[3];
        u32 n = 0;
        for (const gx::StateGroup* g : {filter, fullscreen.groups[0], cubeMip})
            if (g) stack[n++] = g;
        mipWriter.Begin(device, &local.Get());
        if (format) {
            mipWriter.BeginPass(*format);
            mipQuad = mipWriter.Add("mipQuad", FullscreenTriangle(), n, stack);
            mipWriter.EndPass();
        }
        mipWriter.End();
    }

    for (u32 m = 0; m < s_numMips; ++m) {
        for (u32 f = 0; f < kFaces; ++f) {
            for (u32 p = 0; p < probes; ++p) {
                Scope pass(local, "mip");
                gx::RenderPassWriter writer;
                writer.Begin(device, pass);
                const gx::RenderPass* target =
                    writer.Create("mip", 0, passState, renderTargets[TargetIndex(m, f, p)], TextureId());
                writer.End();
                // The mip's midpoint, squared: mip 0 gives (0.5 / 11)^2, about 0.002, mip 5 gives
                // 0.25 and mip 10 about 0.91. Midpoints keep the result strictly between 0 and 1.
                const float x = (float(m) + 0.5f) / float(s_numMips);
                MipParams mp{};
                mp.face = faceMatrix[f];
                mp.roughness = x * x;
                tqAssertMsg(mp.roughness >= 0.0f && mp.roughness <= 1.0f, "roughness >= 0 && roughness <= 1");
                mp.probe = float(p);
                if (params.IsValid()) context.Update(params, &mp, sizeof mp);
                if (target && mipQuad) {
                    const gx::DrawItem* items[1] = {mipQuad};
                    context.Submit(*target, gx::DrawList{1, sizeof(items[0]), items});
                }
                // Only the 1024 and 512 texel mips present after each pass, 2 x 6 x 2 = 24 times
                // with two probes. The smaller mips wait for the present at the end.
                if (m < 2) device.Present(&noVsync);
            }
        }
    }
    if (params.IsValid()) device.ReleaseConstantBuffer(params);
    device.Present(&noVsync);
    return sunLight;
}

}  // namespace tavik
