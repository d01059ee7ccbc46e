// The SMAA stage's programs on the GL back end: each edge detection, the
// weights through the generated area table and the blending, over an
// aliased diagonal; and the temporal resolve.
#include <vector>

#include "gx/gl_post_fixture.h"
#include "render/smaa_stage.h"

namespace tavik::test {
namespace {

constexpr UINT kEdge = 32;

class SmaaGl : public GlPostPassTest {
protected:
    // The stage's constants as a preset sends them.
    SmaaConstants Constants() const {
        SmaaConstants k{};
        k.maxSearchSteps = 32;
        k.maxSearchStepsDiagonal = 16;
        k.cornerRounding = 25;
        k.velocityWeight = 30;
        k.boxClamping = 1;
        return k;
    }
};

// The staircase takes values in between along its edge and keeps its flat
// regions, whichever input finds the edges: its luma, its colour, or a
// depth that steps where it does.
TEST_F(SmaaGl, EdgesWeightsAndBlendingSoftenAnAliasedDiagonal) {
    const std::vector<unsigned char> texels = Staircase(kEdge);
    const Target colour = MakeTarget(kEdge, kEdge, DXGI_FORMAT_R8G8B8A8_UNORM, texels.data());
    std::vector<float> depths(kEdge * kEdge);
    for (UINT i = 0; i < kEdge * kEdge; ++i) depths[i] = texels[i * 4] ? 0.9f : 0.1f;
    const Target depth = MakeTarget(kEdge, kEdge, DXGI_FORMAT_R32_FLOAT, depths.data());
    const Target area =
        MakeTarget(kSmaaAreaWidth, kSmaaAreaHeight, DXGI_FORMAT_R8G8_UNORM, kSmaaAreaTable);
    const SmaaConstants k = Constants();
    BindConstants(0, &k, sizeof k);
    for (const char* edges : {"PSSmaaLumaEdges", "PSSmaaColorEdges", "PSSmaaDepthEdges"}) {
        SCOPED_TRACE(edges);
        const Target edge = MakeTarget(kEdge, kEdge, DXGI_FORMAT_R8G8_UNORM);
        const Target weights = MakeTarget(kEdge, kEdge, DXGI_FORMAT_R8G8B8A8_UNORM);
        const Target out = MakeTarget(kEdge, kEdge, DXGI_FORMAT_R8G8B8A8_UNORM);
        const Sources inputs = {{0, colour.srv}, {4, depth.srv}};
        Pass(PixelProgram("smaa.hlsl", edges), edge, inputs, Blend::None);
        Pass(PixelProgram("smaa.hlsl", "PSSmaaWeights"), weights, {{6, area.srv}, {8, edge.srv}}, Blend::None);
        Pass(PixelProgram("smaa.hlsl", "PSSmaaBlending"), out, {{0, colour.srv}, {9, weights.srv}}, Blend::None);
        const auto judged = JudgeStaircase(Read(out), texels, kEdge);
        EXPECT_GT(judged.between, int(kEdge) / 2) << "pixels along the edge take values in between";
        EXPECT_EQ(judged.changedFlat, 0);
    }
}

// The temporal resolve of a black frame over a white last one: with box
// clamping the last frame cannot bring in what this frame's neighbourhood
// lacks; without, a still pixel takes half of each, and one that moved
// further than the velocity weight's pixels takes this frame alone.
TEST_F(SmaaGl, ResolveTakesTheLastFrameByMotionAndClamping) {
    std::vector<unsigned char> black(kEdge * kEdge * 4, 0), white(kEdge * kEdge * 4, 255);
    for (std::size_t i = 3; i < black.size(); i += 4) black[i] = 255;
    const Target current = MakeTarget(kEdge, kEdge, DXGI_FORMAT_R8G8B8A8_UNORM, black.data());
    const Target last = MakeTarget(kEdge, kEdge, DXGI_FORMAT_R8G8B8A8_UNORM, white.data());
    ID3D11PixelShader* resolve = PixelProgram("smaa.hlsl", "PSSmaaResolve");
    struct Case {
        const char* what;
        float boxClamping, movedPixels, expected;
    };
    for (const Case& c : {Case{"clamped", 1, 0, 0}, Case{"still", 0, 0, 0.5f}, Case{"moving", 0, 40, 0}}) {
        SCOPED_TRACE(c.what);
        std::vector<float> motion(kEdge * kEdge * 4, 0.0f);
        for (std::size_t i = 0; i < motion.size(); i += 4) motion[i] = c.movedPixels / kEdge;
        const Target velocity = MakeTarget(kEdge, kEdge, DXGI_FORMAT_R32G32B32A32_FLOAT, motion.data());
        SmaaConstants k = Constants();
        k.boxClamping = c.boxClamping;
        BindConstants(0, &k, sizeof k);
        const Target out = MakeTarget(kEdge, kEdge, DXGI_FORMAT_R8G8B8A8_UNORM);
        Pass(resolve, out, {{0, current.srv}, {2, last.srv}, {5, velocity.srv}});
        EXPECT_NEAR(At(Read(out), kEdge, kEdge / 2, kEdge / 2), c.expected, 1.5f / 255);
    }
}

}  // namespace
}  // namespace tavik::test
