// The SMAA stage's programs on the GL back end, as its option sets build
// them: the presets' edge thresholds and predication, the weights through
// the generated area and search tables and the blending over aliased
// edges, and the temporal resolve's filters.
#include <cmath>
#include <string>
#include <vector>

#include "gx/gl_post_fixture.h"
#include "render/smaa_stage.h"

namespace tavik::test {
namespace {

constexpr UINT kEdge = 32;

// The programs' defines for a preset (0 Low to 4 Custom).
std::vector<std::string> Preset(int preset, bool predication = false) {
    std::vector<std::string> d = {"SMAA_PRESET=" + std::to_string(preset)};
    if (predication) d.push_back("SMAA_PREDICATION");
    return d;
}

class SmaaGl : public GlPostPassTest {
protected:
    // The stage's constants as a preset other than Custom sends them.
    SmaaConstants Constants() const {
        SmaaConstants k{};
        k.maxSearchSteps = 32;
        k.maxSearchStepsDiagonal = 16;
        k.cornerRounding = 25;
        k.velocityWeight = 30;
        k.boxClamping = 1;
        k.predicationStrength = 0.4f;
        return k;
    }
    // Grey RGBA bytes: level where inside(x, y), else base.
    template <class Inside>
    std::vector<unsigned char> Grey(UINT w, UINT h, unsigned char base, unsigned char level, Inside inside) {
        std::vector<unsigned char> texels(std::size_t(w) * h * 4, 255);
        for (UINT y = 0; y < h; ++y)
            for (UINT x = 0; x < w; ++x)
                for (UINT c = 0; c < 3; ++c) texels[(std::size_t(y) * w + x) * 4 + c] = inside(x, y) ? level : base;
        return texels;
    }
    // The marked left borders (r) of the edge pass's output.
    static int MarkedLeftBorders(const std::vector<float>& edges) {
        int n = 0;
        for (std::size_t i = 0; i < edges.size(); i += 4) n += edges[i] > 0.5f;
        return n;
    }
    // Edges, weights and blending of the picture with the programs of a
    // preset; the blended picture.
    std::vector<float> Antialiased(const Target& colour, UINT w, UINT h, int preset) {
        const Target area = MakeTarget(kSmaaAreaWidth, kSmaaAreaHeight, DXGI_FORMAT_R8G8_UNORM, kSmaaAreaTable);
        const Target search =
            MakeTarget(kSmaaSearchWidth, kSmaaSearchHeight, DXGI_FORMAT_R8_UNORM, kSmaaSearchTable);
        const Target edge = MakeTarget(w, h, DXGI_FORMAT_R8G8_UNORM);
        const Target weights = MakeTarget(w, h, DXGI_FORMAT_R8G8B8A8_UNORM);
        const Target out = MakeTarget(w, h, DXGI_FORMAT_R8G8B8A8_UNORM);
        const SmaaConstants k = Constants();
        BindConstants(0, &k, sizeof k);
        Pass(PixelProgram("smaa.hlsl", "PSSmaaLumaEdges", Preset(preset)), edge, {{0, colour.srv}});
        Pass(PixelProgram("smaa.hlsl", "PSSmaaWeights", Preset(preset)), weights,
             {{6, area.srv}, {7, search.srv}, {8, edge.srv}});
        Pass(PixelProgram("smaa.hlsl", "PSSmaaBlending"), out, {{0, colour.srv}, {9, weights.srv}});
        return Read(out);
    }
};

// A luma step of 31/255 (just over 0.12) between the halves of the
// picture: an edge where the preset's threshold is below it (High 0.1,
// Ultra 0.05, Custom's own), none on Low (0.15); predication doubles the
// threshold within one depth and takes the predication strength off it
// across a depth step where the colour steps.
TEST_F(SmaaGl, ThePresetsThresholdAndPredicationDecideWhichStepsAreEdges) {
    const std::vector<unsigned char> texels = Grey(kEdge, kEdge, 100, 131, [](UINT x, UINT) { return x >= 16; });
    const Target colour = MakeTarget(kEdge, kEdge, DXGI_FORMAT_R8G8B8A8_UNORM, texels.data());
    auto depthOf = [&](bool stepped) {
        std::vector<float> d(kEdge * kEdge, 0.5f);
        for (UINT i = 0; i < kEdge * kEdge; ++i)
            if (stepped && i % kEdge >= 16) d[i] = 0.1f;
        return MakeTarget(kEdge, kEdge, DXGI_FORMAT_R32_FLOAT, d.data());
    };
    const Target flat = depthOf(false), stepped = depthOf(true);
    struct Case {
        const char* what;
        int preset;
        bool predication, depthSteps;
        float customThreshold;
        bool edge;
    };
    const Case cases[] = {
        {"Low", 0, false, false, 0, false},
        {"Medium", 1, false, false, 0, true},
        {"High", 2, false, false, 0, true},
        {"Ultra", 3, false, false, 0, true},
        {"Custom over the step", 4, false, false, 0.2f, false},
        {"Custom under it", 4, false, false, 0.1f, true},
        {"High predicated, one depth", 2, true, false, 0, false},
        {"High predicated, a depth step", 2, true, true, 0, true},
        {"Low predicated, a depth step", 0, true, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmaaConstants k = Constants();
        k.threshold = c.customThreshold;
        BindConstants(0, &k, sizeof k);
        for (const char* entry : {"PSSmaaLumaEdges", "PSSmaaColorEdges"}) {
            SCOPED_TRACE(entry);
            const Target edges = MakeTarget(kEdge, kEdge, DXGI_FORMAT_R8G8_UNORM);
            Pass(PixelProgram("smaa.hlsl", entry, Preset(c.preset, c.predication)), edges,
                 {{0, colour.srv}, {4, (c.depthSteps ? stepped : flat).srv}});
            const int marked = MarkedLeftBorders(Read(edges));
            if (c.edge)
                EXPECT_EQ(marked, int(kEdge)) << "the step's column, every row";
            else
                EXPECT_EQ(marked, 0);
        }
    }
}

// The staircase takes values in between along its edge and keeps its flat
// regions, whichever input finds the edges (its luma, its colour, or a
// depth that steps where it does) and whichever preset searches them.
TEST_F(SmaaGl, EdgesWeightsAndBlendingSoftenAnAliasedDiagonal) {
    const std::vector<unsigned char> texels = Staircase(kEdge);
    const Target colour = MakeTarget(kEdge, kEdge, DXGI_FORMAT_R8G8B8A8_UNORM, texels.data());
    std::vector<float> depths(kEdge * kEdge);
    for (UINT i = 0; i < kEdge * kEdge; ++i) depths[i] = texels[i * 4] ? 0.9f : 0.1f;
    const Target depth = MakeTarget(kEdge, kEdge, DXGI_FORMAT_R32_FLOAT, depths.data());
    const Target area = MakeTarget(kSmaaAreaWidth, kSmaaAreaHeight, DXGI_FORMAT_R8G8_UNORM, kSmaaAreaTable);
    const Target search = MakeTarget(kSmaaSearchWidth, kSmaaSearchHeight, DXGI_FORMAT_R8_UNORM, kSmaaSearchTable);
    const SmaaConstants k = Constants();
    BindConstants(0, &k, sizeof k);
    for (int preset : {0, 1, 2, 3}) {
        for (const char* edges : {"PSSmaaLumaEdges", "PSSmaaColorEdges", "PSSmaaDepthEdges"}) {
            SCOPED_TRACE(std::string(edges) + " preset " + std::to_string(preset));
            const Target edge = MakeTarget(kEdge, kEdge, DXGI_FORMAT_R8G8_UNORM);
            const Target weights = MakeTarget(kEdge, kEdge, DXGI_FORMAT_R8G8B8A8_UNORM);
            const Target out = MakeTarget(kEdge, kEdge, DXGI_FORMAT_R8G8B8A8_UNORM);
            Pass(PixelProgram("smaa.hlsl", edges, Preset(preset)), edge, {{0, colour.srv}, {4, depth.srv}});
            Pass(PixelProgram("smaa.hlsl", "PSSmaaWeights", Preset(preset)), weights,
                 {{6, area.srv}, {7, search.srv}, {8, edge.srv}});
            Pass(PixelProgram("smaa.hlsl", "PSSmaaBlending"), out, {{0, colour.srv}, {9, weights.srv}});
            const auto judged = JudgeStaircase(Read(out), texels, kEdge);
            EXPECT_GT(judged.between, int(kEdge) / 2) << "pixels along the edge take values in between";
            EXPECT_EQ(judged.changedFlat, 0);
        }
    }
}

// A nearly horizontal line, white below black, that steps down one row at
// the middle: the search follows each half to its ends through the search
// table, so the pixels by the step blend most, those a few pixels along
// less, evenly on both sides of the step, and rows away from the line not
// at all.
TEST_F(SmaaGl, ALongEdgeBlendsMostAtItsStepAndEvenlyEitherSide) {
    constexpr UINT kWide = 24, kHigh = 16;
    const std::vector<unsigned char> texels =
        Grey(kWide, kHigh, 0, 255, [](UINT x, UINT y) { return y >= (x < kWide / 2 ? 8u : 9u); });
    const Target colour = MakeTarget(kWide, kHigh, DXGI_FORMAT_R8G8B8A8_UNORM, texels.data());
    for (int preset : {1, 2}) {
        SCOPED_TRACE(preset);
        const std::vector<float> out = Antialiased(colour, kWide, kHigh, preset);
        // How far a pixel on the row the step changes moved from what it was.
        auto moved = [&](UINT x) { return std::fabs(At(out, kWide, int(x), 8) - texels[(8 * kWide + x) * 4] / 255.0f); };
        const UINT left = kWide / 2 - 1, right = kWide / 2;
        EXPECT_GT(moved(left), 0.1f);
        EXPECT_NEAR(moved(left), moved(right), 0.05f);
        EXPECT_LT(moved(left - 4), moved(left));
        EXPECT_NEAR(moved(left - 4), moved(right + 4), 0.05f);
        for (UINT x = 0; x < kWide; ++x) {
            EXPECT_EQ(At(out, kWide, int(x), 2), 0.0f) << x << ": the black above";
            EXPECT_EQ(At(out, kWide, int(x), 13), 1.0f) << x << ": the white below";
        }
    }
}

// The temporal resolve of a black frame over a white last one: with box
// clamping (RGB or YCoCg) the last frame cannot bring in what this frame's
// neighbourhood lacks; without, or with velocity only, a still pixel takes
// half of each, or the accumulation strength's share with accumulation on;
// one that moved further than the velocity weight's pixels takes this
// frame alone; and by the colour weight the last frame counts less the
// further it lies outside the neighbourhood.
TEST_F(SmaaGl, ResolveTakesTheLastFrameByMotionClampingAndColour) {
    std::vector<unsigned char> black(kEdge * kEdge * 4, 0), white(kEdge * kEdge * 4, 255);
    for (std::size_t i = 3; i < black.size(); i += 4) black[i] = 255;
    const Target current = MakeTarget(kEdge, kEdge, DXGI_FORMAT_R8G8B8A8_UNORM, black.data());
    const Target last = MakeTarget(kEdge, kEdge, DXGI_FORMAT_R8G8B8A8_UNORM, white.data());
    struct Case {
        const char* what;
        std::vector<std::string> defines;
        float boxClamping, movedPixels, colorWeight, expected;
    };
    const std::vector<std::string> rgb = {"SMAA_FILTER=1"}, ycocg = {"SMAA_FILTER=2"},
                                   velocityOnly = {"SMAA_FILTER=0"},
                                   accumulated = {"SMAA_FILTER=0", "SMAA_ACCUMULATION"};
    const Case cases[] = {
        {"RGB box", rgb, 1, 0, 0, 0},
        {"YCoCg box", ycocg, 1, 0, 0, 0},
        {"box off", rgb, 0, 0, 0, 0.5f},
        {"velocity only", velocityOnly, 1, 0, 0, 0.5f},
        {"accumulated", accumulated, 1, 0, 0, 0.64f},
        {"moving", velocityOnly, 1, 40, 0, 0},
        {"half the velocity weight", velocityOnly, 1, 15, 0, 0.25f},
        {"outside the colours", velocityOnly, 1, 0, 15, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> motion(kEdge * kEdge * 4, 0.0f);
        for (std::size_t i = 0; i < motion.size(); i += 4) motion[i] = c.movedPixels / kEdge;
        const Target velocity = MakeTarget(kEdge, kEdge, DXGI_FORMAT_R32G32B32A32_FLOAT, motion.data());
        SmaaConstants k = Constants();
        k.boxClamping = c.boxClamping;
        k.colorWeight = c.colorWeight;
        k.accumulationStrength = 0.64f;
        BindConstants(0, &k, sizeof k);
        const Target out = MakeTarget(kEdge, kEdge, DXGI_FORMAT_R8G8B8A8_UNORM);
        Pass(PixelProgram("smaa.hlsl", "PSSmaaResolve", c.defines), out,
             {{0, current.srv}, {2, last.srv}, {5, velocity.srv}});
        EXPECT_NEAR(At(Read(out), kEdge, kEdge / 2, kEdge / 2), c.expected, 1.5f / 255);
    }
}

// With accumulation the frame was drawn moved by its jitter: the jitter
// row takes it back. A one-pixel white column of a frame drawn half a
// pixel to the right comes back half a pixel to the left, half on its own
// pixel and half on the one before; without jitter it stays whole.
TEST_F(SmaaGl, ResolveTakesTheFrameBackFromItsJitter) {
    const std::vector<unsigned char> column = Grey(kEdge, kEdge, 0, 255, [](UINT x, UINT) { return x == 16; });
    const Target current = MakeTarget(kEdge, kEdge, DXGI_FORMAT_R8G8B8A8_UNORM, column.data());
    const Target velocity = MakeTarget(kEdge, kEdge, DXGI_FORMAT_R32G32B32A32_FLOAT);
    for (const float jitter : {0.0f, 0.5f}) {
        SCOPED_TRACE(jitter);
        SmaaConstants k = Constants();
        k.boxClamping = 0;
        k.accumulationStrength = 0;  // this frame alone
        k.jitterX = -jitter / kEdge;
        BindConstants(0, &k, sizeof k);
        const Target out = MakeTarget(kEdge, kEdge, DXGI_FORMAT_R8G8B8A8_UNORM);
        Pass(PixelProgram("smaa.hlsl", "PSSmaaResolve", {"SMAA_FILTER=0", "SMAA_ACCUMULATION"}), out,
             {{0, current.srv}, {2, current.srv}, {5, velocity.srv}});
        const std::vector<float> p = Read(out);
        const float own = jitter == 0 ? 1.0f : 0.5f;
        EXPECT_NEAR(At(p, kEdge, 16, 8), own, 2.0f / 255);
        EXPECT_NEAR(At(p, kEdge, 15, 8), 1.0f - own, 2.0f / 255);
        EXPECT_NEAR(At(p, kEdge, 17, 8), 0.0f, 2.0f / 255);
    }
}

}  // namespace
}  // namespace tavik::test
