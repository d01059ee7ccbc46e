// The SMAA stage: its jitter sequences, sub-sample indices and constants,
// what a frame binds and draws in each mode, and the lookup tables our
// tool generates.
#include "render/smaa_stage.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "gx/gx_fixture.h"
#include "gx/resource_list_d11.h"
#include "post_stage_fixture.h"

namespace tavik::test {
namespace {

// Each test starts with a fresh stage whose programs are resolved, a quad and an output texture.
// Run submits one frame with fixed inputs, so a test varies only the temporal flag and the
// velocity, and Input then reads back what that frame bound. Tests set the stage's configuration,
// parity and pass directly; state such as the parity carries over from one call to the next, so
// the order of calls within a test matters.
class SmaaStageTest : public PostStageFixture {
protected:
    void SetUp() override {
        PostStageFixture::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so stop here before
        // using a device that may not exist.
        if (HasFatalFailure()) return;
        // The scope owns the stage; m_stage only points at it.
        m_stage = GetScope().New<SmaaStage>(GetScope(), *m_device, nullptr, kW, kH);
        m_stage->ResolveShaders(*m_info);
        m_geo.state = m_geometry->groups[0];
        // The output shares the temporal images' format, as the back buffer does.
        const u32 format = m_device->GetTextureInfo(m_stage->m_temporalImages[0]).format;
        m_output = Texture("output", gx::TextureFlags::RenderTarget | gx::TextureFlags::GpuRead,
                           gx::TextureFormat(format));
    }
    TextureId Run(bool temporal = true, TextureId velocity = TextureId()) {
        return m_stage->Submit(Context(), m_geo, m_output, m_b, m_b, m_a, m_depth, velocity, temporal, nullptr);
    }
    std::vector<ResourceId> Input() {
        const gx::ResourceListImpl* list = D11().m_resourceLists[m_stage->m_input.Value()];
        // A list that does not exist reads as empty, so a test's size check fails instead of the
        // read crashing.
        return list ? std::vector<ResourceId>(list->Items(), list->Items() + list->count) : std::vector<ResourceId>();
    }

    SmaaStage* m_stage = nullptr;
    FullscreenGeo m_geo;
    TextureId m_output;
};

TEST_F(SmaaStageTest, TemporalJitterAlternatesFromTheFirstSubmit) {
    // With accumulation off the jitter has two positions that swap each frame; with it on, a
    // sequence of four applies.
    m_stage->m_config.accumulation = false;
    EXPECT_EQ(m_stage->m_jitter.x, 0.0f);
    EXPECT_EQ(m_stage->m_jitter.y, 0.0f);
    const float expected[4][2] = {{0.25f, -0.25f}, {-0.25f, 0.25f}, {0.25f, -0.25f}, {-0.25f, 0.25f}};
    for (const auto& e : expected) {
        m_stage->GetJitter();
        EXPECT_EQ(m_stage->m_jitter.x, e[0]);
        EXPECT_EQ(m_stage->m_jitter.y, e[1]);
    }
    // The previous jitter trails by one call: after four calls it holds the third one's 0.25 while
    // the current x is -0.25.
    EXPECT_EQ(m_stage->m_prevJitter.x, 0.25f);

    // Changing the mode does not restart the parity. Four calls have brought it round, so the
    // fifth lands on 1 again and takes the 4X offset for that parity.
    m_stage->m_config.mode = SmaaParams::Smaa4X;
    m_stage->GetJitter();  // parity 1
    EXPECT_EQ(m_stage->m_jitter.x, 0.125f);
    EXPECT_EQ(m_stage->m_jitter.y, 0.125f);
    m_stage->m_config.mode = 9;
    {
        // Expects the stage to assert on the unknown mode and lets the test go on to see what it
        // falls back to.
        ExpectAssertions expect;
        m_stage->GetJitter();
        EXPECT_TRUE(expect.Saw("false"));
    }
    // The jitter is reset, not left at the 0.125 of the call before.
    EXPECT_EQ(m_stage->m_jitter.x, 0.0f) << "an unknown mode runs unjittered";
}

TEST_F(SmaaStageTest, AccumulatedJitterRepeatsEveryFourFramesInsideHalfAPixel) {
    std::vector<std::pair<float, float>> seen;
    // Twelve frames are three rounds of the sequence, run with accumulation left at its default.
    for (u32 i = 0; i < 12; ++i) {
        m_stage->GetJitter();
        seen.push_back({m_stage->m_jitter.x, m_stage->m_jitter.y});
        // The slack of 1e-6 is for rounding, since a position may lie on the half-pixel circle
        // itself.
        EXPECT_LE(std::hypot(seen.back().first, seen.back().second), 0.5f + 1e-6f);
    }
    // Frames 4 to 11 are each compared with the one four earlier. The inequalities after the loop
    // rule out a constant jitter, which would repeat just as well.
    for (u32 i = 4; i < seen.size(); ++i) EXPECT_EQ(seen[i], seen[i - 4]) << i;
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[1], seen[2]);
}

TEST_F(SmaaStageTest, SubsampleIndicesFollowModeParityAndPass) {
    struct Case {
        s32 mode;
        u16 parity, pass;
        TVec4<float> indices;
    };
    // T2X follows the parity alone (0 gives 1, 1 gives 2) and S2X the pass alone, so its cases set
    // the parity the opposite way to show it is ignored. 4X uses both: the third value is the pass
    // plus 1, the fourth the parity plus 3.
    const Case cases[] = {
        {SmaaParams::Smaa1X, 1, 0, {0, 0, 0, 0}},  {SmaaParams::SmaaT2X, 0, 0, {1, 1, 1, 0}},
        {SmaaParams::SmaaT2X, 1, 0, {2, 2, 2, 0}}, {SmaaParams::SmaaS2X, 1, 0, {1, 1, 1, 0}},
        {SmaaParams::SmaaS2X, 0, 1, {2, 2, 2, 0}}, {SmaaParams::Smaa4X, 0, 0, {5, 3, 1, 3}},
        {SmaaParams::Smaa4X, 0, 1, {4, 6, 2, 3}},  {SmaaParams::Smaa4X, 1, 0, {3, 5, 1, 4}},
        {SmaaParams::Smaa4X, 1, 1, {6, 4, 2, 4}},
    };
    for (const Case& c : cases) {
        m_stage->m_config.mode = c.mode;
        // Written directly, because GetJitter would advance the parity.
        m_stage->m_parity = c.parity;
        m_stage->m_subsamplePass = c.pass;
        const TVec4<float> got = m_stage->GetSubsampleIndex();
        for (u32 i = 0; i < 4; ++i) EXPECT_EQ(got[i], c.indices[i]) << c.mode << " " << c.parity << c.pass;
    }
}

TEST_F(SmaaStageTest, OnlyTheCustomPresetSendsItsSearchSettings) {
    SmaaParams& c = m_stage->m_config;
    c.threshold = 0.2f;
    c.maxSearchSteps = 8;
    c.maxSearchStepsDiagonal = 4;
    c.cornerRounding = 10.0f;
    // Walks the presets as consecutive numbers from Low to Custom. The configured values stay the
    // same throughout, so only the preset decides whether they are sent.
    for (s32 preset = SmaaParams::Low; preset <= SmaaParams::Custom; ++preset) {
        c.preset = preset;
        const SmaaConstants k = m_stage->Constants();
        const bool custom = preset == SmaaParams::Custom;
        // The other presets send a threshold of 0 and fixed search values of 32, 16 and 25,
        // whatever the configuration holds.
        EXPECT_EQ(k.threshold, custom ? 0.2f : 0.0f) << preset;
        EXPECT_EQ(k.maxSearchSteps, custom ? 8.0f : 32.0f) << preset;
        EXPECT_EQ(k.maxSearchStepsDiagonal, custom ? 4.0f : 16.0f) << preset;
        EXPECT_EQ(k.cornerRounding, custom ? 10.0f : 25.0f) << preset;
        EXPECT_EQ(k.colorWeight, 15.0f);
    }
    // The jitter reaches the shader only while accumulating in T2X.
    m_stage->GetJitter();
    EXPECT_NE(m_stage->Constants().jitterX, 0.0f);
    c.accumulation = false;
    // The stored jitter is still the nonzero one from above; Constants alone holds it back.
    EXPECT_EQ(m_stage->Constants().jitterX, 0.0f);
}

TEST_F(SmaaStageTest, T2XResolvesAgainstAlternatingImagesAndReturnsTheOutput) {
    ClearJournals();
    EXPECT_EQ(Run(), m_output);
    EXPECT_EQ(Passes(), (std::vector<std::string>{"SmaaLumaEdges", "SmaaWeights", "SmaaBlending", "SmaaResolve"}));
    std::vector<ResourceId> input = Input();
    // Checked with an ASSERT because the lines below index up to entry 5.
    ASSERT_EQ(input.size(), 6u);
    EXPECT_EQ(input[5], ResourceId(m_stage->m_null)) << "no velocity: the 1 x 1 null texture";
    EXPECT_EQ(input[0], ResourceId(m_stage->m_temporalImages[1])) << "parity 0 writes image 1";
    // Entry 0 is the image this frame blended into and entry 2 the last frame's. With two images
    // in turn a frame does not read as history the one it has just written.
    EXPECT_EQ(input[2], ResourceId(m_stage->m_temporalImages[0]));

    ASSERT_EQ(Run(true, m_motion), m_output);
    input = Input();
    EXPECT_EQ(input[0], ResourceId(m_stage->m_temporalImages[0])) << "the roles swap each frame";
    EXPECT_EQ(input[5], ResourceId(m_motion));
}

TEST_F(SmaaStageTest, EveryModeDrawsAndReturnsTheOutput) {
    struct Case {
        s32 mode;
        s32 edgeInput;
        std::vector<std::string> passes;
    };
    // The three passes of a single run with luma edges, shared by the cases below.
    const std::vector<std::string> run = {"SmaaLumaEdges", "SmaaWeights", "SmaaBlending"};
    // S2X and 4X run the three passes twice, once per sub-sample; T2X and 4X end with a resolve.
    // Edge input 7 is not a known one: it asserts once and falls back to luma.
    const Case cases[] = {
        {SmaaParams::Smaa1X, SmaaParams::Color, {"SmaaColorEdges", "SmaaWeights", "SmaaBlending"}},
        {SmaaParams::SmaaS2X, SmaaParams::Luma, {run[0], run[1], run[2], run[0], run[1], run[2]}},
        {SmaaParams::Smaa4X, SmaaParams::Depth,
         {"SmaaDepthEdges", run[1], run[2], "SmaaDepthEdges", run[1], run[2], "SmaaResolve"}},
        {SmaaParams::SmaaT2X, 7, {run[0], run[1], run[2], "SmaaResolve"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        m_stage->m_config.mode = c.mode;
        m_stage->m_config.edgeInput = c.edgeInput;
        ExpectAssertions expect;
        ClearJournals();
        EXPECT_EQ(Run(), m_output);
        EXPECT_EQ(Passes(), c.passes);
        // A submit may not leave the configured mode changed, or the next frame would run in the
        // wrong one.
        EXPECT_EQ(m_stage->m_config.mode, c.mode) << "restored";
        EXPECT_EQ(expect.Count(), c.edgeInput == 7 ? 1 : 0);
    }
}

TEST_F(SmaaStageTest, TheSecondSubsampleRunBlendsHalfOverTheFirst) {
    m_stage->m_config.mode = SmaaParams::SmaaS2X;
    ClearJournals();
    Run();
    const std::vector<d3d11shim::DrawRecord> draws = d3d11shim::DrawJournal();
    ASSERT_EQ(draws.size(), 6u);
    // Each run draws edges, weights and blending, so draws 2 and 5 are the two blending passes.
    // They share a target but need different blend states, or the second run would replace the
    // first.
    EXPECT_NE(draws[5].blendState, draws[2].blendState);
    EXPECT_EQ(draws[5].renderTargets[0], draws[2].renderTargets[0]) << "both into the output";
}

TEST_F(SmaaStageTest, WithoutTheTemporalFlagT2XRunsAs1XUnjittered) {
    m_stage->m_config.accumulation = false;
    Run();
    // Bit 2 of the option flags marks programs built for the temporal mode.
    EXPECT_EQ(m_stage->m_optionFlags & 2u, 2u);
    const Mat4 projection = Mat4PerspectiveFov(1.0f, 2.0f, 0.1f, 100.0f);
    const Mat4 jittered = m_stage->JitterProjection(projection, true);
    EXPECT_NE(jittered[2].x, projection[2].x) << "row 2 carries w into the shift";
    const Mat4 plain = m_stage->JitterProjection(projection, false);
    // Without the temporal flag the matrix comes back byte for byte, not merely close.
    EXPECT_EQ(std::memcmp(&plain, &projection, sizeof plain), 0);

    ClearJournals();
    EXPECT_EQ(Run(false), m_output);
    EXPECT_EQ(Passes(), (std::vector<std::string>{"SmaaLumaEdges", "SmaaWeights", "SmaaBlending"}));
    EXPECT_EQ(m_stage->m_optionFlags & 2u, 0u) << "rebuilt without the temporal bit";
    // Only this frame ran as 1X. The configuration keeps T2X, which is why the next submit with
    // the flag rebuilds the temporal programs.
    EXPECT_EQ(m_stage->m_config.mode, SmaaParams::SmaaT2X);
    EXPECT_EQ(Input()[5], ResourceId()) << "1X reads no velocity";
    Run();
    EXPECT_EQ(m_stage->m_optionFlags & 2u, 2u) << "and rebuilt again";
}

TEST_F(SmaaStageTest, WithoutItsTechniqueTheStageDrawsNothing) {
    // The technique is removed before the fixture starts again, and a second stage is made because
    // the one from SetUp has already resolved its shaders.
    m_without = {"smaa"};
    Start({});
    ASSERT_FALSE(HasFatalFailure());
    SmaaStage* stage = GetScope().New<SmaaStage>(GetScope(), *m_device, nullptr, kW, kH);
    {
        ExpectAssertions expect;
        stage->ResolveShaders(*m_info);
        EXPECT_TRUE(expect.Saw("index >= 0"));
    }
    FullscreenGeo geo{m_geometry->groups[0]};
    ExpectAssertions expect;
    ClearJournals();
    // The texture given as the output is returned even though nothing was drawn, so the caller
    // still has a valid id to go on with.
    EXPECT_EQ(stage->Submit(Context(), geo, m_a, m_b, m_b, m_depth, m_depth, TextureId(), true, nullptr), m_a);
    EXPECT_TRUE(expect.Saw("m_stateShader"));
    EXPECT_TRUE(Passes().empty());
}

TEST(SmaaTablesTest, TablesHoldOnlyTheirValuesAndNoEdgeCoversNothing) {
    // The area table is 160 texels wide and 560 high with two bytes each: 160 x 560 x 2 = 179200.
    EXPECT_EQ(sizeof kSmaaAreaTable, 179200u);
    EXPECT_EQ(sizeof kSmaaSearchTable, 1024u);
    std::set<u8> search(std::begin(kSmaaSearchTable), std::end(kSmaaSearchTable));
    EXPECT_EQ(search, (std::set<u8>{0, 127, 254}));
    // The pattern without crossing edges, in every orthogonal offset's tile.
    u32 nonZero = 0;
    // The seven tiles lie 80 rows apart, and in each only the first 16 x 16 block is read. Tile 1
    // starts at byte 80 x 160 x 2 = 25600.
    for (u32 tile = 0; tile < 7; ++tile)
        for (u32 y = 0; y < 16; ++y)
            for (u32 x = 0; x < 16; ++x)
                for (u32 c = 0; c < 2; ++c) nonZero += kSmaaAreaTable[((tile * 80 + y) * 160 + x) * 2 + c] != 0;
    EXPECT_EQ(nonZero, 0u);
    u32 covered = 0;
    for (u8 v : kSmaaAreaTable) covered += v != 0;
    // Without this an all-zero table would pass the check above.
    EXPECT_GT(covered, 1000u) << "edges do cover pixels";
}

TEST(SmaaTablesTest, TheToolWritesTheSameBytesEveryRun) {
    // The process id keeps test runs going on at the same time out of each other's files.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("smaa_tables_" +
                                                                                std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string outputs[2];
    for (u32 i = 0; i < 2; ++i) {
        const std::filesystem::path file = dir / ("run" + std::to_string(i) + ".cpp");
        const std::string command = std::string(TAVIK_SMAATABLES_EXE) + " " + file.string();
        ASSERT_EQ(std::system(command.c_str()), 0);
        // Read in binary so that the comparison sees the bytes exactly as the tool wrote them.
        std::ifstream in(file, std::ios::binary);
        outputs[i].assign(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::remove_all(dir);
    // The source text needs at least one character per table byte. The check also keeps two empty
    // files from counting as equal output.
    EXPECT_GT(outputs[0].size(), 179200u);
    EXPECT_EQ(outputs[0], outputs[1]);
}

}  // namespace
}  // namespace tavik::test
