// The AOFX implementation: its tap patterns, option words, layer textures
// and the passes one frame records, with the kernels of the sample pack
// counting their groups.
#include <cmath>
#include <cstring>
#include <utility>

#include "aofx_fixture.h"
#include "gx/gx_fixture.h"
#include "tavik/gx/option_mask.h"

namespace tavik::test {
namespace {

using Taps = std::vector<std::pair<s32, s32>>;

// Only x and y of each four-component record are kept, in storage order, so a comparison through
// this helper never sees components 2 and 3.
Taps PatternTaps(const AofxSamplePatterns& patterns, u32 p) {
    Taps out;
    for (u32 k = 0; k < kAofxTaps; ++k) out.push_back({patterns.taps[p][k][0], patterns.taps[p][k][1]});
    return out;
}

TEST(AofxPatternsTest, TheFirstPatternIsSeededWithTheFirstNoiseValue) {
    static AofxSamplePatterns patterns;
    // The golden list is in storage order, not cell order: its first entry (1, -7) belongs to the
    // cell whose base is (0, -8), in the third row of cells.
    GenerateAofxSamplePatterns(patterns);
    // Worked out independently; the generator seeded with 0.54133165 itself
    // gives (0, -6) first instead.
    const Taps golden = {{1, -7},   {5, -6},   {0, -3},   {4, -2},  {0, 0},   {5, 1},   {1, 4},   {5, 5},
                         {0, -10},  {5, -10},  {9, -6},   {8, -2},  {9, 1},   {9, 5},   {0, 9},   {5, 9},
                         {5, -14},  {9, -11},  {12, -7},  {12, -2}, {13, 1},  {13, 5},  {9, 9},   {5, 13},
                         {0, -15},  {9, -14},  {12, -14}, {12, -10}, {12, 9}, {0, 12},  {8, 12},  {13, 13}};
    EXPECT_EQ(PatternTaps(patterns, 0), golden);
    EXPECT_NE(PatternTaps(patterns, 1), golden) << "each pattern draws from a new seed";

    static AofxSamplePatterns again;
    GenerateAofxSamplePatterns(again);
    // memcmp covers the whole object, any padding included. Both tables are static and so start
    // out zeroed, which lets bytes the generator leaves alone compare equal. The second table is
    // filled after the first in the same process, so state carried over between calls would show
    // here.
    EXPECT_EQ(std::memcmp(&patterns, &again, sizeof patterns), 0) << "no process-wide generator state";
}

TEST(AofxPatternsTest, EveryRecordHoldsItsTapInsideItsCell) {
    static AofxSamplePatterns patterns;
    GenerateAofxSamplePatterns(patterns);
    // Indexed by cell, row by row over 4 columns and 8 rows, this gives the slot in which the
    // cell's tap is stored. Cell 8 maps to slot 0 and cell 0 to slot 24, so a change to the
    // storage order must be matched here.
    constexpr u32 kOrder[kAofxTaps] = {24, 16, 25, 26, 8,  9,  17, 27, 0,  1,  10, 18, 2,  3,  11, 19,
                                       4,  5,  12, 20, 6,  7,  13, 21, 14, 15, 22, 28, 29, 23, 30, 31};
    u32 failures = 0;
    // The limit is tested between patterns only. A pattern that has begun reports all its bad
    // taps, so at most 4 + 32 failures are printed.
    for (u32 p = 0; p < kAofxPatterns && failures < 5; ++p)
        for (u32 i = 0; i < kAofxTaps; ++i) {
            const s32* tap = patterns.taps[p][kOrder[i]];
            // Cells are 4 units wide, with x bases 0 to 12 and y bases -16 to 12. Cell 9 gives bx
            // = 4 and by = 2 * 4 - 16 = -8; its tap in the golden pattern is (5, -6), which uses
            // both the bx + 1 and the by + 2 limit. Components 2 and 3 must be -1, and the pairs
            // table must repeat the same x and y.
            const s32 bx = s32(i % 4) * 4, by = s32(i / 4) * 4 - 16;
            // Truncation towards zero lets a negative base reach base + 2.
            const bool ok = tap[0] >= bx && tap[0] <= bx + 1 && tap[1] >= by && tap[1] <= by + 2 &&
                            (by >= 0 ? tap[1] <= by + 1 : true) && tap[2] == -1 && tap[3] == -1 &&
                            patterns.pairs[p][kOrder[i]][0] == tap[0] && patterns.pairs[p][kOrder[i]][1] == tap[1];
            if (!ok) {
                ++failures;
                ADD_FAILURE() << "pattern " << p << " tap " << i << ": " << tap[0] << ", " << tap[1];
            }
        }
}

class AofxTest : public AofxFixture {};

TEST_F(AofxTest, OptionsAreSetByNameWithinTheirRangeAndNeverOverlap) {
    const gx::Technique* t = m_info->ComputeTechniques(u32(m_info->ComputeTechniqueIndex("amd_deinterleave_compute")));
    // Fatal, because every call below dereferences the technique.
    ASSERT_NE(t, nullptr);
    gx::OptionMask o;
    EXPECT_FALSE(gx::OptionMaskTrySet(o, *t, "NO_SUCH_OPTION", 1));
    EXPECT_EQ(o.mask, 0u);
    // The option occupies bits 1 and 2, so the clamped 3 is stored as 3 << 1 = 6, and its mask is
    // 6 as well.
    EXPECT_TRUE(gx::OptionMaskTrySet(o, *t, "DEINTERLEAVE_FACTOR_SHIFT", 9));  // clamped to 3
    EXPECT_EQ(o.value, 6u);
    EXPECT_EQ(o.mask, 6u);
    EXPECT_FALSE(gx::OptionMaskTrySet(o, *t, "deinterleave_factor_shift", 1)) << "names match exactly";
    {
        ExpectAssertions expect;
        // Setting bits that are already in the mask raises an assertion but still succeeds. The
        // old field is cleared first: 1 << 1 gives 2, where merely or-ing it in would have left 6.
        EXPECT_TRUE(gx::OptionMaskTrySet(o, *t, "DEINTERLEAVE_FACTOR_SHIFT", 1));
        EXPECT_TRUE(expect.Saw("(mask & ~optMask) == mask"));
        EXPECT_EQ(o.value, 2u) << "a second setting replaces the first";
    }
    {
        ExpectAssertions expect;
        // Where the Try variant reports an unknown name by returning false, this one asserts, and
        // it leaves the mask as it was.
        gx::OptionMaskSet(o, *t, "AOFX_TAP_TYPE", 1);  // an option of the occlusion technique only
        EXPECT_TRUE(expect.Saw("ok"));
        EXPECT_EQ(o.mask, 6u);
    }
}

TEST_F(AofxTest, OneStandardLayerWithoutBlurRecordsFourPasses) {
    auto stage = MakeStage();
    ClearJournals();
    Submit(*stage, OnlyLayerZero(AofxLayerProcess::Standard));
    EXPECT_EQ(Passes(), (std::vector<std::string>{"ProcessInput", "AmbientOcclusion", "DilateMultiResAO", "AOFX"}));
    EXPECT_EQ(m_groups["AofxOcclusion"].size(), 1u) << "the Standard technique";
    EXPECT_TRUE(m_groups["AofxOcclusionDeinterleaved"].empty());

    // The options are computed afresh from the shared context, which still holds what the last
    // Submit wrote. The word has two 3-bit fields, the layer mask in bits 0 to 2 and the bilateral
    // mask in bits 3 to 5, hence the full mask 0x3F.
    const gx::OptionMask dilate = Impl().DilateOptions(Ctx());
    EXPECT_EQ(dilate.mask, 0x3Fu);
    EXPECT_EQ(dilate.value, 1u) << "layer mask 1, bilateral mask 0";
    const gx::OptionMask occlusion = Impl().OcclusionOptions(Ctx(), 0);
    EXPECT_EQ(occlusion.mask, 0x0Fu) << "no deinterleave factor on a Standard layer";

    // The defaults ask for bilateral upsampling of layers 1 and 2 although
    // they are off.
    Submit(*stage, AofxParams());
    // Layers 1 and 2 give the bilateral mask 2 + 4 = 6, and 6 << 3 = 48 joins layer 0's bit to
    // make 49. The bilateral field therefore follows the thresholds and not whether the layer
    // runs.
    EXPECT_EQ(Impl().DilateOptions(Ctx()).value, 1u | (6u << 3));
    // The deinterleave factor sits in bits 4 and 5, just above the 0x0F that a Standard layer
    // sets.
    EXPECT_EQ(Impl().OcclusionOptions(Ctx(), 0).value & 0x30, 2u << 4) << "Deinterleave_4";
}

TEST_F(AofxTest, AFullHdDeinterleavedLayerSplitsIntoSixteenSlices) {
    auto stage = MakeStage(1920, 1080);
    AofxParams params;  // layer 0: Deinterleave_4 at scale 1, blurred
    ClearJournals();
    Submit(*stage, params);

    // Factor 4 divides each side by 4, giving 1920 / 4 = 480 and 1080 / 4 = 270, and keeps the 4 *
    // 4 pixel offsets as 16 array slices. Without a normal buffer the format is the single-channel
    // one.
    const gx::TextureInfo input = m_device->GetTextureInfo(Impl().m_inputAO[0]);
    EXPECT_EQ(input.width, 480u);
    EXPECT_EQ(input.height, 270u);
    EXPECT_EQ(input.depth, 16u);
    EXPECT_EQ(input.flags & 0x10407u, 0x10407u);
    EXPECT_EQ(input.format, u32(gx::TextureFormat::R16F));
    // One group covers 8 x 8 texels of a slice: 480 / 8 = 60, and 270 / 8 = 33.75 rounds up to 34.
    // The list has a single entry, so one dispatch writes all sixteen slices.
    EXPECT_EQ(m_groups["AofxDeinterleave"], (Groups{{60, 34, 1}}));
    EXPECT_EQ(m_groups["AofxOcclusionDeinterleaved"], (Groups{{60, 36, 1}}));
    // The blur runs at the layer's full size again, not per slice. The counts fit groups of 128
    // texels along the blur and 2 across it: 1920 / 128 = 15 by 1080 / 2 = 540 here, then 1920 / 2
    // = 960 by 1080 / 128 rounded up to 9 for the vertical pass.
    EXPECT_EQ(m_groups["AofxBlurH"], (Groups{{15, 540, 1}}));
    EXPECT_EQ(m_groups["AofxBlurV"], (Groups{{960, 9, 1}}));
    EXPECT_EQ(Passes(), (std::vector<std::string>{"ProcessInput", "AmbientOcclusion", "BlurAO_H", "BlurAO_V",
                                                  "DilateMultiResAO", "AOFX"}));
}

TEST_F(AofxTest, AnUnchangedSecondFrameUploadsOnlyTheDilateConstants) {
    auto stage = MakeStage();
    const AofxParams params;
    // Cleared after the stage is built, so that uploads made during construction are not counted
    // as the frame's.
    ClearJournals();
    Submit(*stage, params);
    const size_t first = Uploads();
    EXPECT_EQ(first, 4u) << "input, occlusion, blur and dilate constants of layer 0";
    ClearJournals();
    Submit(*stage, params);
    // The layer's input, occlusion and blur constants are compared with cached copies and skipped
    // when equal; the dilate constants go up every frame.
    EXPECT_EQ(Uploads(), 1u);

    m_camera.farZ = 500.0f;
    ClearJournals();
    Submit(*stage, params);
    EXPECT_EQ(Uploads(), 4u) << "the camera feeds every layer constant";
}

TEST_F(AofxTest, BadInputsReturnTheirCodeAndRecordNothing) {
    auto stage = MakeStage();
    // One good frame fills the shared context, so each case below starts from valid inputs and
    // spoils a single one.
    Submit(*stage, AofxParams());
    struct Case {
        const char* what;
        void (*spoil)(AofxContext&);
        s32 code;
    };
    const Case cases[] = {
        {"no recording context", [](AofxContext& c) { c.m_context = nullptr; }, 3},
        {"no output", [](AofxContext& c) { c.m_output = TextureId(); }, 5},
        {"no depth", [](AofxContext& c) { c.m_depth = TextureId(); }, 5},
        {"no width", [](AofxContext& c) { c.m_inputWidth = 0; }, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Spoiling a copy keeps the shared context intact for the next case. The recording context
        // has to be put back in the copy, because the stage resets that member once its frame is
        // done.
        AofxContext copy = Ctx();
        copy.m_context = &Context();
        c.spoil(copy);
        ClearJournals();
        EXPECT_EQ(Impl().Render(copy), c.code);
        // The inputs must be checked before the first pass is recorded, otherwise a refused frame
        // would leave half its work behind.
        EXPECT_TRUE(d3d11shim::DrawJournal().empty());
    }
    // The texture update checks the size on its own and returns the same code as the render call
    // does for a missing width.
    AofxContext empty = Ctx();
    empty.m_inputHeight = 0;
    EXPECT_EQ(Impl().UpdateTextures(empty), 4);
}

TEST_F(AofxTest, TexturesAreRebuiltOnlyForTheLayerThatChanged) {
    auto stage = MakeStage(64, 32);
    AofxParams params;
    params.m_layers[1].layerProcess = AofxLayerProcess::Standard;
    Submit(*stage, params);
    AMD::AOFX_OpaqueDesc& impl = Impl();
    // Taken before any change, to show that a rebuild swaps the texture behind an id and leaves
    // the id itself valid for whoever holds it.
    const TextureId ids[2] = {impl.m_inputAO[0], impl.m_inputAO[1]};
    // Counts only what was created since the journals were last cleared, hence the clearing before
    // every Submit that is measured.
    auto created = [] { return Calls({"CreateTexture2D"}).size(); };

    ClearJournals();
    Submit(*stage, params);
    EXPECT_EQ(created(), 0u) << "nothing changed";

    params.m_layers[0].layerProcess = AofxLayerProcess::Deinterleave_8;
    ClearJournals();
    Submit(*stage, params);
    EXPECT_EQ(created(), 3u) << "layer 0's three textures";
    EXPECT_EQ(impl.m_inputAO[0], ids[0]) << "rebuilt in place";
    EXPECT_EQ(impl.m_inputAO[1], ids[1]);
    // With factor 8 the layer has 8 * 8 = 64 slices of 64 / 8 = 8 by 32 / 8 = 4 texels.
    const gx::TextureInfo input = m_device->GetTextureInfo(impl.m_inputAO[0]);
    EXPECT_EQ(input.depth, 64u);
    EXPECT_EQ(input.width, 8u);
    EXPECT_EQ(input.height, 4u);

    // Scale 0.5 to 0.52 of 64 x 32: only the width changes (32 to 33).
    params.m_layers[1].pixelScale = 0.52f;
    ClearJournals();
    Submit(*stage, params);
    EXPECT_EQ(created(), 3u) << "layer 1's three textures";
    // Scaled sizes are truncated: 64 * 0.52 = 33.28 becomes 33, and 32 * 0.52 = 16.64 stays 16
    // where rounding would give 17. A change in one dimension is enough to rebuild all three
    // textures.
    EXPECT_EQ(m_device->GetTextureInfo(impl.m_resultAO[1]).width, 33u);
    EXPECT_EQ(m_device->GetTextureInfo(impl.m_resultAO[1]).height, 16u);
}

TEST_F(AofxTest, ADisabledLayerBecomesNullTexturesAndUploadsAgainWhenBack) {
    auto stage = MakeStage();
    AofxParams params = OnlyLayerZero(AofxLayerProcess::Standard);
    params.m_layers[1].layerProcess = AofxLayerProcess::Standard;
    Submit(*stage, params);
    const TextureId result = Impl().m_resultAO[1];
    EXPECT_NE(Native(result), nullptr);

    params.m_layers[1].layerProcess = AofxLayerProcess::Disabled;
    Submit(*stage, params);
    EXPECT_EQ(Impl().m_resultAO[1], result) << "the same id";
    EXPECT_EQ(m_device->GetTextureInfo(result).flags, u32(gx::TextureFlags::Recyclable)) << "a null texture";
    // Disabling a layer also zeroes its cached constants. The layer comes back with the parameters
    // it had before, so a cache left in place would match and the upload would be skipped.
    const AofxInputConstants none{};
    EXPECT_EQ(std::memcmp(&Impl().m_cacheAOInputData[1], &none, sizeof none), 0);

    params.m_layers[1].layerProcess = AofxLayerProcess::Standard;
    ClearJournals();
    Submit(*stage, params);
    EXPECT_EQ(m_device->GetTextureInfo(result).flags & 0x10007u, 0x10007u);
    // Layer 0 did not change and adds nothing to the count.
    EXPECT_EQ(Uploads(), 3u) << "layer 1's input and occlusion constants, and the dilate ones";
}

// With the word's pixel bits set on the context (the game keeps 21) the
// input processing and the occlusion are drawn (no kernel of theirs runs)
// in the passes the compute ones take; the blur and the combination stay.
TEST_F(AofxTest, ThePixelImplementationDrawsTheInputAndTheOcclusion) {
    auto stage = MakeStage(64, 32);
    Submit(*stage, OnlyLayerZero(AofxLayerProcess::Standard));
    // Because Submit never writes this word, a value set on the shared context holds for all the
    // frames that follow.
    EXPECT_EQ(Ctx().m_implementation, 21u) << "the stage leaves the word alone";
    Ctx().m_implementation = AofxContext::kPixelImplementation;
    for (AofxLayerProcess::Type process : {AofxLayerProcess::Standard, AofxLayerProcess::Deinterleave_2}) {
        SCOPED_TRACE(process);
        m_groups.clear();
        ClearJournals();
        Submit(*stage, OnlyLayerZero(process));
        EXPECT_EQ(Ctx().m_implementation, 26u);
        EXPECT_EQ(Passes(), (std::vector<std::string>{"ProcessInput", "AmbientOcclusion", "DilateMultiResAO", "AOFX"}));
        // The streamed name is evaluated only if the check fails, so begin() is never dereferenced
        // on an empty map. Looking a kernel up with m_groups[name] would insert an empty entry and
        // break this check. Blurring is off here, since the blur kernels would run and be counted.
        EXPECT_TRUE(m_groups.empty()) << m_groups.begin()->first;
    }
    // A reduced layer whose upsampling is on: the separable blur at its size,
    // the combination upsamples it.
    AofxParams params = OnlyLayerZero(AofxLayerProcess::Standard);
    params.m_layers[0].pixelScale = 0.5f;
    params.m_layers[0].upsampleThreshold = 0.01f;
    params.m_layers[0].bilateralBlurRadius = AofxBlurRadius::Radius_8;
    ClearJournals();
    Submit(*stage, params);
    EXPECT_EQ(Passes(), (std::vector<std::string>{"ProcessInput", "AmbientOcclusion", "BlurAO_H", "BlurAO_V",
                                                  "DilateMultiResAO", "AOFX"}));
    EXPECT_EQ(m_device->GetTextureInfo(Impl().m_AO[0]).width, 32u);
    // Shifting out the three layer bits leaves the bilateral mask, where 1 stands for layer 0.
    EXPECT_EQ(Impl().DilateOptions(Ctx()).value >> 3, 1u) << "bilateral mask: layer 0";
}

// Whatever its radius, a blurred layer takes the separable filter at its own
// size; a reduced layer with its upsampling on is left to the combination.
TEST_F(AofxTest, EveryBlurredLayerTakesTheSeparableFilter) {
    auto stage = MakeStage(64, 32);
    struct Case {
        AofxBlurRadius::Type radius;
        float scale, upsample;
        Groups blurH;
    };
    // At 64 x 32 the horizontal blur needs 1 group by 32 / 2 = 16, and at half scale 16 / 2 = 8.
    // The last two cases differ only in the threshold and expect the same groups, so upsampling
    // does not alter the blur.
    const Case cases[] = {
        {AofxBlurRadius::Radius_2, 1.0f, 0.0f, {{1, 16, 1}}},
        {AofxBlurRadius::Radius_8, 0.5f, 0.01f, {{1, 8, 1}}},
        {AofxBlurRadius::Radius_8, 0.5f, 0.0f, {{1, 8, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.radius << " at " << c.scale << ", upsample " << c.upsample);
        AofxParams params = OnlyLayerZero(AofxLayerProcess::Standard);
        params.m_layers[0].bilateralBlurRadius = c.radius;
        params.m_layers[0].pixelScale = c.scale;
        params.m_layers[0].upsampleThreshold = c.upsample;
        // The kernels append to these lists, so without clearing, the second case would find two
        // dispatches instead of one.
        m_groups.clear();
        ClearJournals();
        Submit(*stage, params);
        EXPECT_EQ(Passes(), (std::vector<std::string>{"ProcessInput", "AmbientOcclusion", "BlurAO_H", "BlurAO_V",
                                                      "DilateMultiResAO", "AOFX"}));
        EXPECT_EQ(m_groups["AofxBlurH"], c.blurH);
        EXPECT_EQ(m_device->GetTextureInfo(Impl().m_AO[0]).width, u32(64 * c.scale)) << "the layer's size";
    }
}

// The stage on the GL back end with the sample pack's programs, over the
// depth of a box standing on a plane: by the compute and by the pixel
// implementation the ground darkens at the box's foot, open ground stays
// within a small tolerance of open (as with the stage off), and the box's
// face keeps its edge.
class AofxGl : public AofxFixture {
protected:
    void SetUp() override {
#ifdef __SANITIZE_THREAD__
        GTEST_SKIP() << "the GL back end does not run under ThreadSanitizer";
#endif
        // The back end is picked when the device is created, so it must be set before the base
        // SetUp. It is put back at once, ahead of the failure check, so that even a failed setup
        // leaves later fixtures on the journal-only one.
        d3d11shim::SetBackEnd(d3d11shim::BackEnd::GL);
        AofxFixture::SetUp();
        d3d11shim::SetBackEnd(d3d11shim::BackEnd::JournalOnly);
        // A fatal assertion inside the base SetUp returns only from that function, so it has to be
        // asked for here before the device is used.
        if (HasFatalFailure()) return;
        ASSERT_EQ(d3d11shim::DeviceBackEnd(D11().m_device), d3d11shim::BackEnd::GL);
        // The programs run, not the kernels that count their groups.
        for (const char* name : kKernels) d3d11shim::RegisterKernel(name, nullptr);
    }
    // A square view of 60 degrees, the ground 20 away at the top row to 5
    // at the bottom (linear in 1 / distance), the box's face 0.8 nearer than
    // the ground at its foot.
    static constexpr u32 kSize = 32, kBoxTop = 10, kBoxBottom = 20, kBoxLeft = 10, kBoxRight = 22;
    // Row 0 gives 1 / 0.05 = 20 and row 31 gives 1 / 0.2 = 5. A plane's inverse distance is linear
    // in screen rows, which keeps the ground flat to the occlusion.
    static float Ground(float row) { return 1.0f / (0.05f + row * (0.15f / (kSize - 1))); }
    TextureId Square(const char* name, u32 flags, gx::TextureFormat format, const void* data = nullptr) {
        const TextureId id = m_device->CreateTexture(nullptr, {name}, flags, kSize, kSize, 1, 1, format, data);
        m_textures.push_back(id);
        return id;
    }
    // Also sets the camera's field of view and aspect, so it must run before the first Submit that
    // reads this depth.
    TextureId BoxDepth() {
        m_camera.fovY = 2.0f * std::atan(0.57735f);
        m_camera.aspect = 1.0f;
        const float n = m_camera.nearZ, f = m_camera.farZ;
        std::vector<float> depth(kSize * kSize);
        for (u32 y = 0; y < kSize; ++y)
            for (u32 x = 0; x < kSize; ++x) {
                const bool box = y >= kBoxTop && y < kBoxBottom && x >= kBoxLeft && x < kBoxRight;
                // The face has one distance for all its rows, so it stands parallel to the screen:
                // the ground at row 20 is about 6.81 away, the face about 6.01.
                const float d = box ? Ground(float(kBoxBottom)) - 0.8f : Ground(float(y));
                // At the near distance this gives 1 and at the far distance 0; the box's face, at
                // about 6.01, gets roughly 0.0165.
                depth[y * kSize + x] = n * f / (f - n) / d + 1.0f - f / (f - n);  // reversed
            }
        return Square("box depth", gx::TextureFlags::GpuRead, gx::TextureFormat::R32F, depth.data());
    }
    // The target's red channel (RGBA16F) per pixel.
    std::vector<float> Occlusion(TextureId target) {
        std::vector<unsigned char> bytes;
        EXPECT_TRUE(d3d11shim::ReadSubresource(static_cast<ID3D11Resource*>(Native(target)), 0, 0, &bytes, nullptr));
        std::vector<float> out(kSize * kSize, 0.0f);
        // Each pixel takes 8 bytes and the rows are read as tightly packed. If the read-back is
        // short, the remaining pixels keep 0, which reads as fully occluded.
        for (u32 p = 0; p < kSize * kSize && p * 8 + 2 <= bytes.size(); ++p) {
            u16 h;
            std::memcpy(&h, bytes.data() + p * 8, 2);
            // Decodes a half float by hand, ignoring the sign bit. For 0x3C00, e is 15 and m is 0,
            // so 1024 * 2^(15 - 25) = 1. A zero exponent marks a subnormal, which has no implicit
            // leading bit.
            const int e = (h >> 10) & 31, m = h & 1023;
            out[p] = e ? std::ldexp(float(m | 1024), e - 25) : std::ldexp(float(m), -24);
        }
        return out;
    }
    // The upper bounds are exclusive, and an empty rectangle would divide by zero.
    static float Mean(const std::vector<float>& ao, u32 x0, u32 x1, u32 y0, u32 y1) {
        float sum = 0;
        for (u32 y = y0; y < y1; ++y)
            for (u32 x = x0; x < x1; ++x) sum += ao[y * kSize + x];
        return sum / float((x1 - x0) * (y1 - y0));
    }
};

TEST_F(AofxGl, TheContactDarkensByEitherImplementationAndOpenGroundStaysOpen) {
    auto stage = MakeStage(kSize, kSize);
    const TextureId depth = BoxDepth();
    const TextureId target =
        Square("AO", gx::TextureFlags::RenderTarget | gx::TextureFlags::GpuRead, gx::TextureFormat::RGBA16F);
    AofxParams params;
    params.m_layers[0].layerProcess = AofxLayerProcess::Deinterleave_2;
    params.m_layers[0].maxRadius = 1.5f;
    params.m_enabled = false;
    stage->Submit(GetScope(), Context(), m_camera, TextureId(), target, depth, params);
    const std::vector<float> off = Occlusion(target);
    // Exact equality is fair here, since 1 has an exact half-float value.
    for (float v : off) ASSERT_EQ(v, 1.0f) << "the stage off leaves the target white";
    params.m_enabled = true;
    for (bool pixel : {false, true}) {
        SCOPED_TRACE(pixel ? "pixel" : "compute");
        Ctx().m_implementation = pixel ? AofxContext::kPixelImplementation : AofxContext::kImplementation;
        stage->Submit(GetScope(), Context(), m_camera, TextureId(), target, depth, params);
        const std::vector<float> ao = Occlusion(target);
        // Averages columns 12 to 19 of rows 20 and 21, the first two ground rows below the box.
        // The two columns cut off at either side keep the box's corners out of the mean.
        const float contact = Mean(ao, kBoxLeft + 2, kBoxRight - 2, kBoxBottom, kBoxBottom + 2);
        EXPECT_LT(contact, 0.8f);
        // Pixels 3 to 6 in both directions are ground well above and to the left of the box, which
        // starts at row and column 10.
        for (u32 y = 3; y < 7; ++y)
            for (u32 x = 3; x < 7; ++x) EXPECT_NEAR(ao[y * kSize + x], off[y * kSize + x], 0.03f) << x << ", " << y;
        // The same columns in rows 18 and 19, the last two of the face. Occlusion bleeding across
        // the depth edge, for instance through the blur, would darken these first.
        const float face = Mean(ao, kBoxLeft + 2, kBoxRight - 2, kBoxBottom - 2, kBoxBottom);
        EXPECT_GT(face, 0.95f) << "no dark halo up the box's face";
        EXPECT_GT(face - contact, 0.15f);
    }
}

}  // namespace
}  // namespace tavik::test
