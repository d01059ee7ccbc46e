// The post chain's stages on the GL back end, each on a synthetic picture
// that shows what the stage is for.
#include <algorithm>
#include <cmath>
#include <vector>

#include "gl_post_fixture.h"

namespace gl_post_passes {

using tavik::test::At;

constexpr UINT kSize = 64;

class GlPostPasses : public tavik::test::GlPostPassTest {
protected:
    // A black float picture with squares of the given value.
    struct Spot {
        int x, y, size;
        float value;
    };
    Target Scene(const std::vector<Spot>& spots) {
        std::vector<float> texels(std::size_t(kSize) * kSize * 4, 0.0f);
        for (std::size_t i = 3; i < texels.size(); i += 4) texels[i] = 1;
        for (const Spot& s : spots)
            for (int y = s.y; y < s.y + s.size; ++y)
                for (int x = s.x; x < s.x + s.size; ++x)
                    for (int c = 0; c < 3; ++c) texels[(std::size_t(y) * kSize + x) * 4 + c] = s.value;
        return MakeTarget(kSize, kSize, DXGI_FORMAT_R32G32B32A32_FLOAT, texels.data());
    }

    // The eleven bloom passes in the pipeline's order over the scene, with
    // the "bloom" constants of the glow's and the flares' shares.
    void Bloom(const Target& scene, float glowAlpha, float flares, float dirt = 0.5f) {
        const DXGI_FORMAT f = DXGI_FORMAT_R32G32B32A32_FLOAT;
        const Target half[3] = {MakeTarget(kSize / 2, kSize / 2, f), MakeTarget(kSize / 2, kSize / 2, f),
                                MakeTarget(kSize / 2, kSize / 2, f)};
        const Target quarter[2] = {MakeTarget(kSize / 4, kSize / 4, f), MakeTarget(kSize / 4, kSize / 4, f)};
        const unsigned char d = static_cast<unsigned char>(dirt * 255);
        const std::vector<unsigned char> lensTexels(16 * 4, d);
        const Target lens = MakeTarget(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, lensTexels.data());
        float constants[28] = {};
        constants[0] = flares;  // blurry flares
        constants[3] = glowAlpha;
        constants[4] = flares > 0 ? 1.0f : 0.0f;
        constants[5] = 0.3f;  // the quarter blur's share
        constants[26] = 1;
        constants[27] = -1;
        BindConstants(1, constants, sizeof constants);
        ID3D11PixelShader* down = PixelProgram("bloom.hlsl", "PSBloomDown");
        ID3D11PixelShader* blurH = PixelProgram("bloom.hlsl", "PSBloomBlurH");
        ID3D11PixelShader* blurV = PixelProgram("bloom.hlsl", "PSBloomBlurV");
        ID3D11PixelShader* up = PixelProgram("bloom.hlsl", "PSBloomUp");
        ID3D11PixelShader* flare = PixelProgram("bloom.hlsl", "PSBloomFlare");
        ID3D11PixelShader* composite = PixelProgram("bloom.hlsl", "PSBloomComposite");
        struct Step {
            ID3D11PixelShader* program;
            const Target& out;
            const Target& in;
            Blend blend;
        };
        const Step steps[] = {{down, half[1], scene, Blend::None},          {blurH, half[0], half[1], Blend::None},
                              {blurV, half[1], half[0], Blend::None},       {down, quarter[0], half[1], Blend::None},
                              {blurH, quarter[1], quarter[0], Blend::None}, {blurV, quarter[0], quarter[1], Blend::None},
                              {up, half[1], quarter[0], Blend::Alpha},      {flare, half[2], half[1], Blend::None},
                              {blurH, half[0], half[2], Blend::None},       {blurV, half[2], half[0], Blend::None}};
        for (const Step& s : steps) Pass(s.program, s.out, {{0, s.in.srv}}, s.blend);
        Pass(composite, scene, {{0, half[1].srv}, {2, half[2].srv}, {4, lens.srv}}, Blend::Premultiplied);
    }
};

// One bright texel spreads into a glow that falls off with distance; a
// lit grey (under the threshold) and what is out of the glow's reach stay
// as they were (to a thousandth of a unit: the kernels' tails); a dirtier
// lens makes the glow brighter.
TEST_F(GlPostPasses, BloomSpreadsABrightTexelIntoAGlowThatFallsOff) {
    const int x = 14, y = 16;
    const Spot bright{x, y, 1, 100.0f}, grey{40, 40, 24, 0.5f};
    const Target scene = Scene({bright, grey});
    Bloom(scene, 0.2f, 0);
    const std::vector<float> p = Read(scene);
    EXPECT_GE(At(p, kSize, x, y), 100.0f);
    float last = At(p, kSize, x, y);
    for (int d : {2, 4, 8, 14}) {
        SCOPED_TRACE(d);
        const float right = At(p, kSize, x + d, y), below = At(p, kSize, x, y + d);
        EXPECT_GT(right, 0.0f);
        EXPECT_LT(right, last);
        EXPECT_NEAR(right, below, 0.25f * right) << "the glow is round";
        last = right;
    }
    for (int yy = 48; yy < int(kSize); ++yy)
        for (int xx = 48; xx < int(kSize); ++xx) ASSERT_NEAR(At(p, kSize, xx, yy), 0.5f, 1e-3f) << xx << ", " << yy;
    EXPECT_LT(At(p, kSize, 2, 60), 1e-3f);

    const Target dirty = Scene({bright, grey});
    Bloom(dirty, 0.2f, 0, 1.0f);
    EXPECT_GT(At(Read(dirty), kSize, x + 4, y), 1.1f * At(p, kSize, x + 4, y)) << "the dirty lens";
}

// A light brighter than the threshold puts a ghost mirrored through the
// centre; elsewhere and for a dim light there is none.
TEST_F(GlPostPasses, BloomFlareMirrorsABrightLightThroughTheCentre) {
    const Target bright = Scene({{10, 10, 4, 1000.0f}});
    Bloom(bright, 0, 1);
    const std::vector<float> p = Read(bright);
    const float ghost = At(p, kSize, kSize - 12, kSize - 12);
    EXPECT_GT(ghost, 0.01f);
    EXPECT_LT(At(p, kSize, kSize - 12, 12), 0.1f * ghost) << "off the mirror line";

    const Target dim = Scene({{10, 10, 4, 0.5f}});
    Bloom(dim, 0, 1);
    EXPECT_EQ(At(Read(dim), kSize, kSize - 12, kSize - 12), 0.0f);
}

// The sharp ring over a frame twice as wide as high, of light over the
// threshold everywhere: as bright a number of pixels right of the centre
// as that number below it (a ring measured in uv would stretch across),
// and brighter near its radius than near the centre.
TEST_F(GlPostPasses, BloomRingIsRoundInPixelsOnAWideFrame) {
    constexpr UINT kWide = 64, kHigh = 32;
    const std::vector<float> light(std::size_t(kWide) * kHigh * 4, 1000.0f);
    const Target source = MakeTarget(kWide, kHigh, DXGI_FORMAT_R32G32B32A32_FLOAT, light.data());
    const Target black = MakeTarget(kWide, kHigh, DXGI_FORMAT_R32G32B32A32_FLOAT);
    const Target out = MakeTarget(kWide, kHigh, DXGI_FORMAT_R32G32B32A32_FLOAT);
    float constants[28] = {};
    constants[2] = 1;  // sharp ring
    constants[4] = 1;  // flares' intensity
    BindConstants(1, constants, sizeof constants);
    Pass(PixelProgram("bloom.hlsl", "PSBloomComposite"), out, {{0, source.srv}, {2, black.srv}, {4, black.srv}});
    const std::vector<float> p = Read(out);
    const int cx = kWide / 2, cy = kHigh / 2;
    for (int r : {3, 6, 9, 12}) {
        SCOPED_TRACE(r);
        const float across = At(p, kWide, cx + r, cy), down = At(p, kWide, cx, cy + r);
        EXPECT_GT(across, 0.0f);
        EXPECT_NEAR(across, down, 0.03f * across);
    }
    EXPECT_GT(At(p, kWide, cx + 12, cy), 1.5f * At(p, kWide, cx + 3, cy)) << "the ring lies out at its radius";
}

// A staircase edge gets values in between along it; away from it the
// picture is as it was.
TEST_F(GlPostPasses, FxaaSoftensAnAliasedDiagonalAndLeavesFlatRegions) {
    constexpr UINT kEdge = 32;
    const std::vector<unsigned char> texels = tavik::test::Staircase(kEdge);
    const Target source = MakeTarget(kEdge, kEdge, DXGI_FORMAT_R8G8B8A8_UNORM, texels.data());
    const Target out = MakeTarget(kEdge, kEdge, DXGI_FORMAT_R8G8B8A8_UNORM);
    Pass(PixelProgram("fxaa.hlsl", "PSFxaa"), out, {{0, source.srv}});
    const auto judged = tavik::test::JudgeStaircase(Read(out), texels, kEdge);
    EXPECT_GT(judged.between, int(kEdge) / 2) << "pixels along the edge take values in between";
    EXPECT_EQ(judged.changedFlat, 0);
}

// A white square on black, the whole picture moving right (a camera pan):
// the three passes smear it along the motion, to about the motion's length
// on either side, evenly; above and below it stays black, and so does
// everything for a still picture.
TEST_F(GlPostPasses, MotionBlurSmearsAlongTheMotionAndNotAcross) {
    const int x0 = 24, y0 = 28, side = 8;
    const float shift = 16;  // pixels over the frame
    struct Case {
        const char* what;
        float scale;
    };
    for (const Case c : {Case{"moving", 1.0f}, Case{"still", 0.0f}}) {
        SCOPED_TRACE(c.what);
        const Target a = Scene({{x0, y0, side, 1.0f}});
        const Target b = Scene({});
        std::vector<float> velocity(std::size_t(kSize) * kSize * 4, 0.0f);
        for (std::size_t i = 0; i < velocity.size(); i += 4) velocity[i] = shift / kSize;
        const Target motion = MakeTarget(kSize, kSize, DXGI_FORMAT_R32G32B32A32_FLOAT, velocity.data());
        const float constants[36] = {c.scale};
        BindConstants(0, constants, sizeof constants);
        Pass(PixelProgram("motion.hlsl", "PSMotionCoarse"), b, {{0, a.srv}, {2, motion.srv}});
        Pass(PixelProgram("motion.hlsl", "PSMotionFine"), a, {{0, b.srv}, {2, motion.srv}});
        Pass(PixelProgram("motion.hlsl", "PSMotionFiner"), b, {{0, a.srv}, {2, motion.srv}});
        const std::vector<float> p = Read(b);
        const int row = y0 + side / 2;
        if (c.scale == 0) {
            EXPECT_EQ(At(p, kSize, x0 - 2, row), 0.0f);
            EXPECT_EQ(At(p, kSize, x0 + side / 2, row), 1.0f);
            continue;
        }
        EXPECT_LT(At(p, kSize, x0 + side / 2, row), 0.75f) << "the square's centre takes the black around it";
        EXPECT_GT(At(p, kSize, x0 - 5, row), 0.05f) << "smeared to the left";
        EXPECT_GT(At(p, kSize, x0 + side + 4, row), 0.05f) << "smeared to the right";
        EXPECT_NEAR(At(p, kSize, x0 - 3, row), At(p, kSize, x0 + side + 2, row), 0.05f) << "evenly";
        EXPECT_EQ(At(p, kSize, x0 - 16, row), 0.0f) << "no further than the motion";
        for (int x = x0 - 8; x < x0 + side + 8; ++x) {
            EXPECT_EQ(At(p, kSize, x, y0 - 2), 0.0f) << "above, column " << x;
            EXPECT_EQ(At(p, kSize, x, y0 + side + 1), 0.0f) << "below, column " << x;
        }
    }
}

// A card of two-pixel stripes, near the camera down to row 40 (so the
// view's centre, and with it the focus, is near) and far below: the depth
// of field keeps the near part exactly as it was and blurs the far part, its
// contrast between neighbouring pixels falling by more than half.
TEST_F(GlPostPasses, DepthOfFieldBlursTheFarPartAndKeepsTheFocusedPartSharp) {
    constexpr int kNearRows = 40;
    const float n = 0.1f, f = 1000.0f;
    auto depthOf = [&](float z) { return (n * f / z - n) / (f - n); };  // reversed depth
    std::vector<float> stripes(std::size_t(kSize) * kSize * 4, 1.0f);
    std::vector<float> depths(std::size_t(kSize) * kSize);
    for (UINT y = 0; y < kSize; ++y)
        for (UINT x = 0; x < kSize; ++x) {
            for (int c = 0; c < 3; ++c) stripes[(y * kSize + x) * 4 + c] = float((x / 2) % 2);
            depths[y * kSize + x] = depthOf(int(y) < kNearRows ? 2.0f : 50.0f);
        }
    const Target scene = MakeTarget(kSize, kSize, DXGI_FORMAT_R32G32B32A32_FLOAT, stripes.data());
    const Target depth = MakeTarget(kSize, kSize, DXGI_FORMAT_R32_FLOAT, depths.data());
    const DXGI_FORMAT half = DXGI_FORMAT_R32G32B32A32_FLOAT;
    const Target h0 = MakeTarget(kSize / 2, kSize / 2, half), h1 = MakeTarget(kSize / 2, kSize / 2, half),
                 h2 = MakeTarget(kSize / 2, kSize / 2, half);
    float camera[128] = {};
    const float depthParams[4] = {n, n * f, n - f, (f + 1) * n};
    std::copy(depthParams, depthParams + 4, camera + 100);
    BindConstants(0, camera, sizeof camera);
    Pass(PixelProgram("hexblur.hlsl", "PSHexCircle"), h0, {{0, scene.srv}, {3, depth.srv}});
    Pass(PixelProgram("hexblur.hlsl", "PSHexBlur0"), std::vector<const Target*>{&h1, &h2}, {{1, h0.srv}});
    Pass(PixelProgram("hexblur.hlsl", "PSHexBlur1"), h0, {{1, h1.srv}, {2, h2.srv}});
    Pass(PixelProgram("hexblur.hlsl", "PSHexBlur2"), h1, {{1, h0.srv}});
    Pass(PixelProgram("hexblur.hlsl", "PSHexComposite"), scene, {{0, h1.srv}, {3, depth.srv}}, Blend::Alpha);

    const std::vector<float> p = Read(scene);
    auto contrast = [&](int y0, int y1) {
        double sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x + 1 < int(kSize); ++x) sum += std::abs(At(p, kSize, x + 1, y) - At(p, kSize, x, y));
        return sum / ((y1 - y0) * (int(kSize) - 1));
    };
    for (int y = 0; y < kNearRows; ++y)
        for (int x = 0; x < int(kSize); ++x) ASSERT_EQ(At(p, kSize, x, y), float((x / 2) % 2)) << x << ", " << y;
    EXPECT_LT(contrast(kNearRows + 8, int(kSize)), 0.25) << "the stripes' own contrast is 0.5";
}

// A soft edge between two greys across the columns: sharpened, its dark
// shoulder gets darker and its bright shoulder brighter, while the flat
// greys either side keep their values; as the stage runs it, a compute
// program writing its target through an unordered view.
TEST_F(GlPostPasses, SharpenRaisesContrastOnASoftEdgeAndLeavesFlatRegions) {
    constexpr UINT kWide = 32;
    auto grey = [](int x) { return std::lround(255 * std::clamp(0.3 + 0.05 * (x - 11), 0.3, 0.7)); };
    std::vector<unsigned char> texels(kWide * kWide * 4, 255);
    for (UINT y = 0; y < kWide; ++y)
        for (UINT x = 0; x < kWide; ++x)
            for (int c = 0; c < 3; ++c) texels[(y * kWide + x) * 4 + c] = static_cast<unsigned char>(grey(int(x)));
    const Target source = MakeTarget(kWide, kWide, DXGI_FORMAT_R8G8B8A8_UNORM, texels.data());
    D3D11_TEXTURE2D_DESC d{};
    d.Width = d.Height = kWide;
    d.MipLevels = d.ArraySize = 1;
    d.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    d.SampleDesc = {1, 0};
    d.BindFlags = D3D11_BIND_UNORDERED_ACCESS | D3D11_BIND_SHADER_RESOURCE;
    Target out;
    out.width = out.height = kWide;
    out.format = d.Format;
    ASSERT_EQ(m_device->CreateTexture2D(&d, nullptr, &out.texture), S_OK);
    Keep(out.texture);
    ID3D11UnorderedAccessView* uav = nullptr;
    ASSERT_EQ(m_device->CreateUnorderedAccessView(out.texture, nullptr, &uav), S_OK);
    Keep(uav);
    const auto cs = SampleCode("cas.hlsl", "CSCasSharpen", d3d11shim::ShaderType::Compute);
    ID3D11ComputeShader* program = nullptr;
    ASSERT_EQ(m_device->CreateComputeShader(cs.data(), cs.size(), nullptr, &program), S_OK);
    // The stage's constants at full sharpness.
    const float constants[8] = {1, 1, 0, 0, -1.0f / 5, 0, 8, 0};
    ID3D11Buffer* b = ConstantBuffer(constants, sizeof constants);
    m_context->CSSetShader(Keep(program), nullptr, 0);
    m_context->CSSetConstantBuffers(0, 1, &b);
    m_context->CSSetShaderResources(0, 1, &source.srv);
    m_context->CSSetUnorderedAccessViews(0, 1, &uav, nullptr);
    m_context->Dispatch((kWide + 15) / 16, (kWide + 15) / 16, 1);
    ID3D11UnorderedAccessView* none = nullptr;
    m_context->CSSetUnorderedAccessViews(0, 1, &none, nullptr);

    const std::vector<float> p = Read(out);
    const int row = kWide / 2;
    auto in = [&](int x) { return float(grey(x)) / 255.0f; };
    EXPECT_LT(At(p, kWide, 11, row), in(11) - 0.01f) << "the dark shoulder";
    EXPECT_GT(At(p, kWide, 19, row), in(19) + 0.01f) << "the bright shoulder";
    for (int x : {0, 4, 8, 23, 27, 31}) EXPECT_NEAR(At(p, kWide, x, row), in(x), 0.5f / 255) << "flat, column " << x;
}

// The final image onto a back buffer of another size: a step between two
// levels, four times larger, keeps both levels away from the step and
// passes between them across it; at the same size the image is unchanged.
TEST_F(GlPostPasses, RescaleKeepsLevelsAndInterpolatesBetweenThem) {
    constexpr UINT kSmall = 8;
    std::vector<float> texels(kSmall * kSmall * 4, 1.0f);
    for (UINT y = 0; y < kSmall; ++y)
        for (UINT x = 0; x < kSmall; ++x)
            for (int c = 0; c < 3; ++c) texels[(y * kSmall + x) * 4 + c] = x < kSmall / 2 ? 0.2f : 0.8f;
    const Target source = MakeTarget(kSmall, kSmall, DXGI_FORMAT_R32G32B32A32_FLOAT, texels.data());
    ID3D11PixelShader* rescale = PixelProgram("rescale.hlsl", "PSRescale");
    const Target same = MakeTarget(kSmall, kSmall, DXGI_FORMAT_R32G32B32A32_FLOAT);
    Pass(rescale, same, {{0, source.srv}});
    const std::vector<float> p = Read(same);
    for (std::size_t i = 0; i < p.size(); ++i) ASSERT_NEAR(p[i], texels[i], 1e-5f) << i;

    const UINT large = 4 * kSmall;
    const Target big = MakeTarget(large, large, DXGI_FORMAT_R32G32B32A32_FLOAT);
    Pass(rescale, big, {{0, source.srv}});
    const std::vector<float> q = Read(big);
    const int row = int(large) / 2;
    for (int x : {0, 4, 8}) EXPECT_NEAR(At(q, large, x, row), 0.2f, 1e-4f) << x;
    for (int x : {23, 27, 31}) EXPECT_NEAR(At(q, large, x, row), 0.8f, 1e-4f) << x;
    float last = 0;
    for (int x = 13; x <= 18; ++x) {
        const float v = At(q, large, x, row);
        EXPECT_GT(v, last) << "rising across the step, column " << x;
        last = v;
    }
    EXPECT_GT(At(q, large, 15, row), 0.3f);
    EXPECT_LT(At(q, large, 15, row), 0.7f);
}

// The headset's GUI on its quad in front of the eye, premultiplied over
// the image: an opaque texel replaces it, a half-covered one mixes with it,
// a clear one and everything off the quad leave it as it was.
TEST_F(GlPostPasses, HeadsetGuiQuadIsDrawnPremultipliedWhereItsConstantsPlaceIt) {
    const auto vs = SampleCode("vrgui.hlsl", "VSVrGui", d3d11shim::ShaderType::Vertex);
    ID3D11VertexShader* v = nullptr;
    ASSERT_EQ(m_device->CreateVertexShader(vs.data(), vs.size(), nullptr, &v), S_OK);
    m_context->VSSetShader(Keep(v), nullptr, 0);
    // Clip space (x, y, z / 4, z): the quad two ahead spans the middle half.
    float camera[128] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.25f, 1, 0, 0, 0, 0};
    ID3D11Buffer* frame = ConstantBuffer(camera, sizeof camera);
    m_context->VSSetConstantBuffers(0, 1, &frame);
    const float quad[16] = {0, 0, 0, 1, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 2, 0};
    ID3D11Buffer* placed = ConstantBuffer(quad, sizeof quad);
    m_context->VSSetConstantBuffers(1, 1, &placed);
    // Four quadrants of 2 x 2 texels, so the linear sampler meets one colour
    // at each quadrant's middle.
    const unsigned char quadrants[4][4] = {{255, 0, 0, 255}, {0, 128, 0, 128}, {0, 0, 0, 0}, {0, 0, 255, 255}};
    std::vector<unsigned char> texels(4 * 4 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            std::copy(quadrants[(y / 2) * 2 + x / 2], quadrants[(y / 2) * 2 + x / 2] + 4, &texels[(y * 4 + x) * 4]);
    const Target gui = MakeTarget(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, texels.data());
    const std::vector<unsigned char> grey(std::size_t(kSize) * kSize * 4, 128);
    const Target eye = MakeTarget(kSize, kSize, DXGI_FORMAT_R8G8B8A8_UNORM, grey.data());
    Pass(PixelProgram("vrgui.hlsl", "PSVrGui"), eye, {{0, gui.srv}}, Blend::Premultiplied, 4);

    const std::vector<float> p = Read(eye);
    struct Case {
        const char* what;
        int x, y;
        float rgb[3];
    };
    const float g = 128 / 255.0f;
    for (const Case& c : {Case{"opaque red", 28, 28, {1, 0, 0}}, Case{"half green", 36, 28, {g / 2, g + g / 2, g / 2}},
                          Case{"clear", 28, 36, {g, g, g}}, Case{"opaque blue", 36, 36, {0, 0, 1}},
                          Case{"off the quad", 10, 10, {g, g, g}}, Case{"off the quad", 50, 30, {g, g, g}}}) {
        SCOPED_TRACE(c.what);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(At(p, kSize, c.x, c.y, k), c.rgb[k], 2.5f / 255) << k;
    }
}

}  // namespace gl_post_passes
