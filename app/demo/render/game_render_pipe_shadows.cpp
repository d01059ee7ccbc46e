// Cascaded sun shadows and the bloom chain: the two steps of a view's frame
// that carry their own numerics.
#include <cmath>

#include "render/game_render_pipe.h"
#include "render/oit_stage.h"
#include "tavik/core/log.h"
#include "tavik/core/profiler.h"
#include "tavik/gx/gpu_marker.h"
#include "tavik/rendering/debug_draw.h"

namespace tavik {

namespace {

// The camera frame the shadows were last fitted to; kept while "Freeze" is
// on so the debug view shows the frozen frustum. Render thread only.
struct ShadowCameraFrame {
    Mat4 world;
    TVec4<float> nearCorners[4];
    TVec4<float> farCorners[4];
};
ShadowCameraFrame s_shadowCameraFrame;

// Indexed by cascade: red, green, blue, then black for the fourth. Four rows are enough because
// RenderCascadedShadows caps its cascade count at 4.
constexpr float kShadowCascadeColours[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};

float ShadowClampUnit(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Sets w to 1 instead of blending it, so the result is a point and picks up translation in
// TransformVec4.
TVec4<float> ShadowLerp(const TVec4<float>& a, const TVec4<float>& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, 1.0f};
}

// Twelve edges of a box given as near quad 0-3 and far quad 4-7 (same order).
void DrawShadowBox(DebugDrawContext& dd, const TVec4<float> (&c)[8], const float (&colour)[3]) {
    // Within a quad, corners 1 and 2 are diagonal opposites, so the outline has to run 0-1-3-2.
    // The last four edges join each near corner to the far corner four places on.
    static constexpr u8 kEdges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                         {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& e : kEdges) {
        const float from[3] = {c[e[0]].x, c[e[0]].y, c[e[0]].z};
        const float to[3] = {c[e[1]].x, c[e[1]].y, c[e[1]].z};
        dd.Line(from, to, colour);
    }
}

// Fills four consecutive rows, so callers space their start rows four apart and keep row + 3
// inside out.rows.
void PutShadowRows(CameraConstants& out, u32 row, const Mat4& m) {
    for (u32 r = 0; r < 4; ++r) {
        out.rows[row + r][0] = m.rows[r].x;
        out.rows[row + r][1] = m.rows[r].y;
        out.rows[row + r][2] = m.rows[r].z;
        out.rows[row + r][3] = m.rows[r].w;
    }
}

}  // namespace

// Returns both ends of cascade u as fractions of the way from the camera's near plane to its far
// plane. A border is computed the same way from either side, so the far end of cascade u equals
// the near end of cascade u + 1. n must be at least 1.
CascadeSplit ComputeCascadeSplit(const CascadeSettings& settings, u32 u, u32 n, float frustumDepth) {
    const bool first = u == 0, last = u + 1 >= n;
    const float R = frustumDepth > 0.0f ? frustumDepth : 1.0f;
    float nearF = 0.0f, farF = 1.0f;
    bool clamp = true;
    switch (settings.splitType) {
        case CascadeSettings::ExponentialReverse:
        case CascadeSettings::Linear: {
            if (settings.splitType == CascadeSettings::Linear) {
                nearF = float(u) / float(n);
                farF = float(u + 1) / float(n);
            } else {
                // Powers of 1/exponentNear, counted back from the far end. With exponentNear 2 and
                // n = 4, j is 0.5 and the borders are 0, 0.125, 0.25, 0.5 and 1. The first is
                // forced to 0, since j to the power 4 would leave a gap up to 0.0625.
                const float j = 1.0f / settings.exponentNear;
                nearF = first ? 0.0f : std::pow(j, float(n - u));
                farF = last ? 1.0f : std::pow(j, float(n - u - 1));
            }
            // A positive maxDistance rescales the borders to cover that distance: with 200 over a
            // depth of 1000, linear cascade 1 of 4 goes from 0.25-0.5 to 0.05-0.1. Otherwise the
            // cascades span the whole frustum.
            clamp = settings.maxDistance > 0.0f;
            if (clamp) {
                nearF = settings.maxDistance * nearF / R;
                farF = settings.maxDistance * farF / R;
            }
            break;
        }
        case CascadeSettings::ManualFractions:
        case CascadeSettings::ManualMeters: {
            tqAssertMsg(n < 4, "numCascades < 4");
            const bool meters = settings.splitType == CascadeSettings::ManualMeters;
            const float Z = meters ? settings.maxDistance : 1.0f;
            // Entry k is the border between cascades k and k + 1. The test of first comes before u
            // - 1 is used as an index, because that unsigned value wraps for u = 0.
            const float* splits = meters ? settings.distances : settings.fractions;
            // Three inner splits: anything past them ends at the far plane.
            nearF = first ? 0.0f : (u - 1 < 3 ? splits[u - 1] / Z : 1.0f);
            farF = last ? 1.0f : (u < 3 ? splits[u] / Z : 1.0f);
            break;
        }
        default: {
            // The base itself slides from exponentNear to exponentFar across the cascades, and K
            // scales the last border to 1. With both at 2 and n = 4, K is 16 and the borders are
            // 0, 1/15, 3/15, 7/15 and 1.
            const float s0 = float(u) / float(n), s1 = float(u + 1) / float(n);
            const float e0 = settings.exponentNear + (settings.exponentFar - settings.exponentNear) * s0;
            const float e1 = settings.exponentNear + (settings.exponentFar - settings.exponentNear) * s1;
            const float K = std::pow(settings.exponentFar, float(n));
            nearF = first ? 0.0f : (std::pow(e0, float(u)) - 1.0f) / (K - 1.0f);
            farF = last ? 1.0f : (std::pow(e1, float(u + 1)) - 1.0f) / (K - 1.0f);
            if (settings.maxDistance > 0.0f) {
                nearF *= settings.maxDistance / R;
                farF *= settings.maxDistance / R;
            }
            // The offset is a distance, hence the division by R: 10 over a depth of 1000 moves the
            // inner borders by 0.01. The two outer ends stay put.
            if (settings.offset != 0.0f) {
                if (!first) nearF += settings.offset / R;
                if (!last) farF += settings.offset / R;
            }
            break;
        }
    }
    if (clamp) {
        nearF = ShadowClampUnit(nearF);
        farF = ShadowClampUnit(farF);
    }
    return {nearF, farF};
}

BloomConstants BloomConstants::From(const BloomConfig& config) {
    // Slots not written below stay zero. RenderBloom uploads the block whole, so each index is a
    // position in the GPU buffer.
    BloomConstants c = {};
    c.values[0] = config.blurryFlares;
    c.values[1] = config.blurryRing;
    c.values[2] = config.sharpRing;
    c.values[3] = config.layerFull.alpha;
    c.values[4] = config.flaresIntensity;
    c.values[5] = config.layerHalf.alpha;
    c.values[26] = 1.0f;
    c.values[27] = -1.0f;
    return c;
}

// Fits an orthographic light box around each depth slice of the camera frustum, draws shadowItems
// into that cascade's shadow slice, then uploads the matrices and biases together. An early return
// leaves m_shadowBuffer as it was.
void GameRenderPipe::RenderCascadedShadows(const ShadowInputs& in, Scope& frame, gx::GpuContext& context,
                                           gx::DrawList shadowItems) {
    if (shadowItems.count == 0 || !in.settings || !m_shadowPass) return;
    gx::GpuMarkerScope marker(context, "Shadows");
    tqPROFILE_ZONE("Shadows");
    gx::GpuDevice& device = *m_device;
    CascadeSettings& settings = *in.settings;
    const ImGuiGameRenderPipeWindow* window = m_window;
    const bool freeze = window && window->m_freeze;
    // Both switches require in.debugDraw, which is why it can be dereferenced below wherever one
    // of them is true.
    const bool drawSplits = in.debugDraw && window && window->m_drawSplits;
    const bool drawFrustra = in.debugDraw && window && window->m_drawFrustra;

    ShadowCameraFrame& cam = s_shadowCameraFrame;
    // While frozen, the kept corners and axes also drive the real fitting, so the shadows stop
    // following the camera, not just the debug lines. The sun direction is still read on each
    // call.
    if (!freeze) {
        cam.world = InverseRigid(in.view);
        // MulMat4 applies its right argument first, so this inverts view followed by projection
        // and takes clip-space corners back to world space once they are divided by w.
        const Mat4 inverse = InverseMat4(MulMat4(in.projection, in.view));
        static constexpr float kXY[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        for (u32 i = 0; i < 4; ++i) {
            // Reversed depth: clip depth 1 is the near plane.
            for (u32 plane = 0; plane < 2; ++plane) {
                TVec4<float> p = TransformVec4(inverse, {kXY[i][0], kXY[i][1], plane == 0 ? 1.0f : 0.0f, 1.0f});
                const float w = p.w != 0.0f ? p.w : 1.0f;
                p = {p.x / w, p.y / w, p.z / w, 1.0f};
                (plane == 0 ? cam.nearCorners : cam.farCorners)[i] = p;
            }
        }
    }
    TVec4<float> nearMean{0, 0, 0, 0}, farMean{0, 0, 0, 0};
    for (u32 i = 0; i < 4; ++i) {
        nearMean = {nearMean.x + cam.nearCorners[i].x * 0.25f, nearMean.y + cam.nearCorners[i].y * 0.25f,
                    nearMean.z + cam.nearCorners[i].z * 0.25f, 0.0f};
        farMean = {farMean.x + cam.farCorners[i].x * 0.25f, farMean.y + cam.farCorners[i].y * 0.25f,
                   farMean.z + cam.farCorners[i].z * 0.25f, 0.0f};
    }
    // The length that split fractions are measured over. It starts at the near plane, not at the
    // eye.
    const float R = Length(TVec4<float>{farMean.x - nearMean.x, farMean.y - nearMean.y, farMean.z - nearMean.z, 0});

    // Light basis from the sun direction and the camera's axes.
    const AtmosphereParams& sky = g_atmosphere;
    const TVec4<float> s =
        NormalizeOr(TVec4<float>{sky.sunDirection[0], sky.sunDirection[1], sky.sunDirection[2], 0.0f},
                    TVec4<float>{0.0f, 1.0f, 0.0f, 0.0f});
    const TVec4<float> axis0 = cam.world.rows[0], axis1 = cam.world.rows[1], axis2 = cam.world.rows[2];
    const float d0 = std::fabs(Dot(axis0, s)), d1 = std::fabs(Dot(axis1, s)), d2 = std::fabs(Dot(axis2, s));
    // Crossing the sun with a nearly parallel axis would give a vector too short to normalise
    // reliably. axis0 serves unless it is the one closest to the sun line, so with unit axes the
    // chosen one is at least 45 degrees away from it.
    const TVec4<float> reference = (d0 > d1 && d0 > d2) ? axis1 : axis0;
    const TVec4<float> ly = NormalizeOr(Cross(reference, s), TVec4<float>{0.0f, 0.0f, 1.0f, 0.0f});
    const TVec4<float> lx = NormalizeOr(Cross(s, ly), TVec4<float>{1.0f, 0.0f, 0.0f, 0.0f});
    // World to light rotation: the basis as columns.
    const Mat4 toLight({lx.x, ly.x, s.x, 0.0f}, {lx.y, ly.y, s.y, 0.0f}, {lx.z, ly.z, s.z, 0.0f}, {0, 0, 0, 1});
    // The basis is orthonormal, so its transpose is its inverse.
    const Mat4 fromLight = Transpose(toLight);
    const u32 shadowWidth = device.GetTextureInfo(m_shadow).width;

    const u32 n = in.cascadeCount < 4 ? in.cascadeCount : 4;
    for (u32 u = 0; u < n; ++u) {
        const CascadeSplit split = ComputeCascadeSplit(settings, u, n, R);
        TVec4<float> slice[8];
        for (u32 i = 0; i < 4; ++i) {
            slice[i] = ShadowLerp(cam.nearCorners[i], cam.farCorners[i], split.nearFraction);
            slice[4 + i] = ShadowLerp(cam.nearCorners[i], cam.farCorners[i], split.farFraction);
        }
        if (drawSplits) DrawShadowBox(*in.debugDraw, slice, kShadowCascadeColours[u]);

        // Inverted start values let the first corner set both ends. fmin and fmax pass over a NaN
        // operand, so if all corners are NaN, lo stays above hi in x and y and the size test
        // rejects the box.
        TVec4<float> lo{1e30f, 1e30f, 1e30f, 0}, hi{-1e30f, -1e30f, -1e30f, 0};
        for (const TVec4<float>& corner : slice) {
            const TVec4<float> p = TransformVec4(toLight, corner);
            lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z), 0};
            hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z), 0};
        }
        // Casters between the sun and the slice stay inside the box.
        lo.z = std::fmin(lo.z, kLightDistance);
        hi.z = std::fmax(hi.z, kLightDistance);
        const float ex = hi.x - lo.x, ey = hi.y - lo.y, ez = hi.z - lo.z;
        if (!(std::isfinite(ex) && std::isfinite(ey) && std::isfinite(ez) && ex > 0.0f && ey > 0.0f && ez > 0.0f)) {
            // A degenerate box would publish infinities: the cascade keeps its last matrix and bias.
            if (!m_reportedBadLightBox)
                tqLogError("GameRenderPipe", "Shadow cascade %u has an empty light box; keeping the last one\n", u);
            m_reportedBadLightBox = true;
            // Skipping the depth pass too keeps this cascade's matrix and its depth slice as they
            // were, together.
            continue;
        }
        const TVec4<float> centre{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f, 1.0f};
        Mat4 lightView = toLight;
        // The translation acts after the rotation, so it uses the centre in light space, not world
        // space.
        lightView.rows[3] = {-centre.x, -centre.y, -centre.z, 1.0f};
        const Mat4 ortho({2.0f / ex, 0, 0, 0}, {0, 2.0f / ey, 0, 0}, {0, 0, 2.0f / ez, 0}, {0, 0, 0, 1});
        // Moves z from -1..1 to 0..1 with the sunward end at 1, in line with reversed depth. For
        // lo.z = -100 and hi.z = 300 the centre is 100 and ez is 400, so z = 300 gives 1 and z =
        // -100 gives 0.
        const Mat4 bias({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0.5f, 0}, {0, 0, 0.5f, 1});
        const Mat4 projection = MulMat4(bias, ortho);
        const Mat4 cascade = MulMat4(projection, lightView);

        if (drawFrustra) {
            TVec4<float> box[8];
            for (u32 i = 0; i < 8; ++i) {
                const TVec4<float> p{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? lo.z : hi.z, 1.0f};
                box[i] = TransformVec4(fromLight, p);
            }
            DrawShadowBox(*in.debugDraw, box, kShadowCascadeColours[u]);
        }
        // World size of one shadow texel along the wider side: 100 units over 2048 texels gives
        // about 0.049. This overwrites the bias in the caller's own settings, including a value
        // set by hand.
        if (settings.autoBias && shadowWidth) settings.bias[u] = (ex > ey ? ex : ey) / float(shadowWidth);
        m_shadowConstants.cascades[u] = cascade;
        m_shadowConstants.bias[u] = settings.bias[u];

        // The frame constants are refilled with the light in the camera's place, before each
        // cascade's submit. After the loop m_frameConstants still holds the last light filled in,
        // so a camera pass that follows needs its own upload.
        CameraConstants light = {};
        PutShadowRows(light, 0, cascade);
        PutShadowRows(light, 4, InverseMat4(cascade));
        PutShadowRows(light, 8, cascade);
        PutShadowRows(light, 12, projection);
        PutShadowRows(light, 16, InverseMat4(projection));
        PutShadowRows(light, 20, lightView);
        const float sunColour[3] = {m_sunColour.x * sky.sunHack, m_sunColour.y * sky.sunHack,
                                    m_sunColour.z * sky.sunHack};
        const float rows[5][4] = {{s.x * kLightDistance, s.y * kLightDistance, s.z * kLightDistance, 1.0f},
                                  {0, 0, 0, 0},
                                  {0, 0, 0, 0},
                                  {s.x, s.y, s.z, 0.0f},
                                  {sunColour[0], sunColour[1], sunColour[2], 1.0f}};
        for (u32 r = 0; r < 5; ++r)
            for (u32 c = 0; c < 4; ++c) light.rows[24 + r][c] = rows[r][c];
        light.rows[29][0] = 1.0f;
        light.rows[29][1] = 1.0f;
        light.rows[29][2] = float(in.time);
        context.Update(m_frameConstants, &light, sizeof light);

        // Each cascade needs a different depth target, so a clone in the frame scope is retargeted
        // and the shared m_shadowPass stays unchanged.
        gx::RenderPass* pass = gx::RenderPass_Clone(*m_shadowPass, &frame);
        if (!pass) continue;
        pass->ReplaceTargets(device, 0, nullptr, m_shadowSlices[u]);
        gx::ClearSettings clear = {};
        clear.colorMode = gx::ClearMode::Restore;
        clear.depthMode = gx::ClearMode::Clear;
        // With reversed depth, 0 is the end farthest from the sun, so casters inside the box land
        // in front of the cleared value.
        clear.depth = 0.0f;
        clear.stencilMode = gx::ClearMode::Restore;
        context.Submit(*pass, shadowItems, gx::MakeClearCommand(frame, clear));
    }
    context.Update(m_shadowBuffer, &m_shadowConstants, sizeof m_shadowConstants);
}

void GameRenderPipe::RenderBloom(Scope& frame, gx::GpuContext& context, TextureId scene) {
    if (!bloom || !m_bloomPasses[0] || !m_fullscreen) return;
    gx::GpuMarkerScope marker(context, "Bloom");
    tqPROFILE_ZONE("Bloom");
    gx::GpuDevice& device = *m_device;
    const BloomConstants constants = BloomConstants::From(m_bloom);
    context.Update(m_bloomBuffer, &constants, sizeof constants);
    // The scene is both the input of pass 0 and the colour target of the last pass. Its id arrives
    // with the call, so the target is set again each time.
    m_bloomPasses[kBloomPasses - 1]->ReplaceTargets(device, 1, &scene, TextureId());

    gx::StateGroupWriter writer;
    writer.Begin(device, &frame);
    writer.SetResourceList(0, scene);
    writer.SetResourceList(1, scene);
    const gx::StateGroup* sceneGroup = writer.End();
    // Half resolution, except the quarter-resolution blur and the full-size composite.
    static constexpr u8 kPostGroup[kBloomPasses] = {1, 1, 1, 2, 2, 2, 1, 1, 1, 1, 0};
    // Passes run in index order, and kPostGroup must follow that order: 0 is full size, 1 half, 2
    // quarter. A pass added without a table entry would get 0, the full-size group.
    for (u32 i = 0; i < kBloomPasses; ++i) {
        if (!m_bloomPasses[i]) continue;
        const OitGroupStack stack({i == 0 ? sceneGroup : nullptr, m_fullscreen->groups[0], m_bloomGroups[i],
                                   m_postGroups[kPostGroup[i]], m_bloomProgram});
        internal::SubmitFullscreen(frame, device, context, *m_bloomPasses[i], *m_fullscreen, stack, "bloom quad");
    }
}

}  // namespace tavik
