// The sharpen stage on the stand-in: the 32 constant bytes per sharpness,
// the half float beside the float, the tile count a registered kernel sees
// with its source and destination, and the stage left inert without its
// program.
#include "render/sharpen_stage.h"

#include <array>
#include <cmath>
#include <limits>

#include "gx/gx_fixture.h"
#include "post_stage_fixture.h"

namespace tavik::test {
namespace {

// Checks the sharpen stage from its numbers up to its dispatch: the constants made from a
// sharpness, the float to half conversion they use, and what Submit does with a source and a
// destination. The dispatch tests register a "CasSharpen" kernel that records its group counts,
// and in one test its bindings and constants, before calling Submit. The last test removes the
// program and checks that Submit then leaves the destination alone.
class SharpenStageTest : public PostStageFixture {
protected:
    void TearDown() override {
        d3d11shim::RegisterKernel("CasSharpen", nullptr);  // its lambda holds the test's locals
        PostStageFixture::TearDown();
    }
};

// The expected value is -1 / (8 - 3 * s) with s clamped to 0..1: s = 0 gives -1/8 = -0.125, s = 1
// gives -1/5 = -0.2, and 0.85 gives -1/5.45, about -0.183.
TEST(SharpenConstantsTest, SharpnessIsClampedAndWrittenAsFloatAndHalf) {
    struct Case {
        float sharpening, sharp;
        u16 half;
    };
    const Case cases[] = {
        {0.0f, -0.125f, 0xB000},  // exactly -2^-3
        {1.0f, -0.2f, 0xB266},    // -0.2 rounds to the nearest half
        {2.0f, -0.2f, 0xB266},    // clamped to 1
        {-1.0f, -0.125f, 0xB000}, // clamped to 0
        {0.85f, -1.0f / (8 - 3 * 0.85f), FloatToHalfBits(-1.0f / (8 - 3 * 0.85f))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sharpening);
        const SharpenConstants k = SharpenStage::Constants(c.sharpening);
        EXPECT_FLOAT_EQ(k.sharp, c.sharp);
        // The upper 16 bits must be zero; a sign-extended half would read 0xFFFFB266 instead of
        // 0x0000B266.
        EXPECT_EQ(k.sharpHalf, u32(c.half)) << "low half only";
        EXPECT_EQ(k.scale[0], 1.0f);
        EXPECT_EQ(k.scale[1], 1.0f);
        EXPECT_EQ(k.offset[0], 0.0f);
        EXPECT_EQ(k.offset[1], 0.0f);
        EXPECT_EQ(k.eight, 8.0f);
        EXPECT_EQ(k.zero, 0u);
    }
}

// Ties decide most of these cases. 65520 lies midway between 65504 and 65536, and rounding to even
// carries into the exponent, giving infinity. 1 + 3 * 2^-11 lies midway between 0x3C01 and 0x3C02
// and goes up to the even one.
TEST(SharpenConstantsTest, HalfFloatsRoundToNearestEvenAndKeepTheSpecialValues) {
    const std::pair<float, u16> cases[] = {
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {1.0f, 0x3C00},
        {65504.0f, 0x7BFF},
        {65520.0f, 0x7C00},                                // rounds past the largest half
        {1e9f, 0x7C00},
        {std::numeric_limits<float>::infinity(), 0x7C00},
        {std::ldexp(1.0f, -24), 0x0001},                   // the smallest subnormal
        {std::ldexp(1.0f, -25), 0x0000},                   // halfway: ties to even
        {std::ldexp(3.0f, -25), 0x0002},                   // halfway above 1: up to even
        {1.0f + std::ldexp(1.0f, -11), 0x3C00},            // halfway between 1 and the next: even
        {1.0f + std::ldexp(3.0f, -11), 0x3C02},
        {std::ldexp(1.0f, -14) * (1 - std::ldexp(1.0f, -12)), 0x0400},  // rounds up into the normals
    };
    for (const auto& [value, bits] : cases) EXPECT_EQ(FloatToHalfBits(value), bits) << value;
    // A NaN needs a full exponent and a nonzero mantissa, as a zero mantissa would mean infinity.
    // The payload is left open, so the two parts are masked instead of comparing the whole value.
    EXPECT_EQ(FloatToHalfBits(std::numeric_limits<float>::quiet_NaN()) & 0x7C00, 0x7C00);
    EXPECT_NE(FloatToHalfBits(std::numeric_limits<float>::quiet_NaN()) & 0x3FF, 0);
}

TEST_F(SharpenStageTest, AFullHdDestinationIsDispatchedInSixteenPixelTiles) {
    SharpenStage& stage = Make<SharpenStage>();
    // Without the program Submit dispatches nothing, so the rest of the test would have no result
    // to look at.
    ASSERT_NE(stage.stateShader, nullptr);
    const TextureId destination =
        m_device->CreateTexture(nullptr, {"sharpened"}, gx::TextureFlags::GpuRead | gx::TextureFlags::UnorderedAccess,
                                1920, 1080, 1, 1, gx::TextureFormat::RGBA8);
    ASSERT_TRUE(destination.IsValid());
    m_textures.push_back(destination);

    std::vector<std::array<UINT, 3>> groups;
    const void* seen[2] = {};
    std::vector<u8> constants;
    d3d11shim::RegisterKernel("CasSharpen", [&](const d3d11shim::KernelView& view, UINT x, UINT y, UINT z) {
        groups.push_back({x, y, z});
        seen[0] = Viewed(view.resources[0]);
        seen[1] = Viewed(view.uavs[0]);
        // The bytes are copied while the kernel runs, so the checks after Submit use the constants
        // as they were at dispatch. If no buffer is bound, the vector stays empty.
        if (const void* bytes = d3d11shim::BufferBytes(view.constants[0]))
            constants.assign(static_cast<const u8*>(bytes), static_cast<const u8*>(bytes) + 32);
    });
    stage.sharpening = 1.0f;
    // Clearing here keeps earlier work out of the journals, so the pass list at the end holds just
    // this Submit.
    ClearJournals();
    EXPECT_EQ(stage.Submit(GetScope(), Context(), m_a, destination), destination);

    // One dispatch covers the image: 1920 / 16 = 120 across, and 1080 / 16 = 67.5 rounds up to 68
    // down. Rounding down would leave the last 8 rows unsharpened.
    EXPECT_EQ(groups, (std::vector<std::array<UINT, 3>>{{120, 68, 1}}));
    EXPECT_EQ(seen[0], Native(m_a)) << "the source is read";
    EXPECT_EQ(seen[1], Native(destination)) << "the destination is written";
    EXPECT_FLOAT_EQ(Read<float>(constants, 16), -0.2f);
    EXPECT_EQ(Read<u32>(constants, 20), 0xB266u);
    EXPECT_EQ(Passes(), std::vector<std::string>{"Sharpen"});
}

TEST_F(SharpenStageTest, OddSizesRoundTheTilesUp) {
    SharpenStage& stage = Make<SharpenStage>();
    std::vector<std::array<UINT, 3>> groups;
    d3d11shim::RegisterKernel("CasSharpen", [&](const d3d11shim::KernelView&, UINT x, UINT y, UINT z) {
        groups.push_back({x, y, z});
    });
    // The fixture's targets are 32 x 16; one more pixel each way needs a tile more.
    const TextureId odd =
        m_device->CreateTexture(nullptr, {"odd"}, gx::TextureFlags::GpuRead | gx::TextureFlags::UnorderedAccess,
                                kW + 1, kH + 1, 1, 1, gx::TextureFormat::RGBA8);
    ASSERT_TRUE(odd.IsValid());
    m_textures.push_back(odd);
    stage.Submit(GetScope(), Context(), m_a, m_b);
    stage.Submit(GetScope(), Context(), m_a, odd);
    // The 32 x 16 target fits 2 x 1 tiles exactly, while 33 x 17 needs 3 x 2. Both dispatches land
    // in the same vector, in the order submitted.
    EXPECT_EQ(groups, (std::vector<std::array<UINT, 3>>{{2, 1, 1}, {3, 2, 1}}));
}

TEST_F(SharpenStageTest, WithoutItsProgramTheStageIsInertAndTheDestinationUntouched) {
    // The name is set before Start and the stage is made after it, so the stage looks for its
    // program where it is absent.
    m_without = {"ffx_cas_compute"};
    Start({});
    ExpectAssertions resolve;
    SharpenStage& stage = Make<SharpenStage>();
    EXPECT_EQ(resolve.Count(), 0) << "an optional technique";
    EXPECT_EQ(stage.stateShader, nullptr);

    // Taken before Submit and compared afterwards: an unchanged generation shows that nothing
    // wrote to the destination, which the returned id alone could not tell.
    const u64 before = d3d11shim::WriteGeneration(static_cast<ID3D11Resource*>(Native(m_b)));
    ClearJournals();
    ExpectAssertions expect;
    // The destination comes back even though nothing was dispatched, so a caller gets the same id
    // with or without the program. The missing program is reported here, not when the stage is
    // made.
    EXPECT_EQ(stage.Submit(GetScope(), Context(), m_a, m_b), m_b);
    EXPECT_TRUE(expect.Saw("stateShader"));
    EXPECT_TRUE(d3d11shim::DrawJournal().empty());
    EXPECT_EQ(d3d11shim::WriteGeneration(static_cast<ID3D11Resource*>(Native(m_b))), before);
}

}  // namespace
}  // namespace tavik::test
