// The tonemap stage on the stand-in: its option bits over display modes and
// vividness, the 92 constant bytes the draw sees per curve and display, and
// what a missing technique or an unknown curve leaves behind.
#include "render/tonemap_stage.h"

#include <cmath>

#include "gx/gx_fixture.h"
#include "post_stage_fixture.h"

namespace tavik::test {
namespace {

using gx::DisplayFlags;
using ToneCurve = TonemapParams::CurveType;

// Each test sets the parameters or the camera, draws once through Draw, and reads the constants
// back from the recorded draw by byte offset.
class TonemapStageTest : public PostStageFixture {
protected:
    // One Submit from A into B on a display in mode; the draw it made.
    d3d11shim::DrawRecord Draw(TonemapStage& stage, u32 mode = DisplayFlags::Sdr) {
        // The mode stays on the device after the draw, so each call sets it anew and Sdr is the
        // default.
        D11().m_caps.displayMode = mode;
        ClearJournals();
        stage.Submit(GetScope(), Context(), m_camera, *m_geometry, nullptr, m_a, m_b);
        const std::vector<d3d11shim::DrawRecord> draws = d3d11shim::DrawJournal();
        // A fatal assertion cannot be used in a function that returns a value, so an empty journal
        // fails here and yields a blank record below instead of reading back() of an empty vector.
        EXPECT_EQ(draws.size(), 1u);
        return draws.empty() ? d3d11shim::DrawRecord() : draws.back();
    }
    static float At(const d3d11shim::DrawRecord& r, u32 offset) { return Read<float>(ConstantsAt(r, 0), offset); }

    CameraData m_camera;
};

struct ToneOptionCase {
    u32 mode;
    float vividness;
    u32 expected;  // beyond the curve bits (3) and the defaults' vignette and saturation
};

// The levels bit 0x20000 appears in the Sdr, SdrHdr and Edr modes but not in the HDR10, Dolby
// Vision or FreeSync ones. Vividness adds nothing at 0, 0x200 at 0.5 and 0x100 at 1. Edr at
// vividness 1 thus gives 0xF0103 in all.
TEST(TonemapOptions, DisplayModesAndVividnessChooseTheBits) {
    constexpr u32 kDefaults = 3 | 0x10000 | 0x40000;
    const ToneOptionCase cases[] = {
        {DisplayFlags::Sdr, 0.0f, 0x20000},
        {DisplayFlags::Sdr, 0.5f, 0x20000 | 0x200},
        {DisplayFlags::Sdr, 1.0f, 0x20000 | 0x100},
        {DisplayFlags::SdrHdr, 0.0f, 0x20000 | 0x80000},
        {DisplayFlags::Edr, 1.0f, 0x20000 | 0x80000 | 0x100},
        {DisplayFlags::Hdr10_PQ, 0.0f, 0x100000},
        {DisplayFlags::DolbyVision, 0.5f, 0x100000 | 0x200},
        {DisplayFlags::Hdr10_scRGB, 0.0f, 0x80000},
        {DisplayFlags::Freesync2_scRGB, 1.0f, 0x80000 | 0x100},
    };
    for (const ToneOptionCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.mode << " vividness " << c.vividness);
        TonemapParams p;
        p.vividness = c.vividness;
        const u32 bits = TonemapStage::Options(p, c.mode);
        EXPECT_EQ(bits, kDefaults | c.expected);
        EXPECT_EQ(bits & ~TonemapStage::kOptionMask, 0u);
    }
    TonemapParams p;
    p.doVignette = p.doSaturation = p.doLevels = false;
    // Vividness must be 0 here, or its own bit would join the two expected.
    p.vividness = 0;
    p.extraOption = 1;
    EXPECT_EQ(TonemapStage::Options(p, DisplayFlags::Sdr), 3u | 0x8000u) << "the byte after doVignette";
}

TEST(TonemapOptions, CurveTypesOutsideTheNineGetLinearConstantsAndNoCurveBits) {
    // The last value is the smallest s32, written as a subtraction because 2147483648 does not fit
    // an int literal.
    for (s32 type : {9, -1, 100, -2147483647 - 1}) {
        SCOPED_TRACE(type);
        TonemapParams p;
        p.curveType = ToneCurve(type);
        p.linearCurve = {40, 2};
        // Left uninitialised: the zeros checked below must have been written by CurveConstants,
        // also for an unknown type.
        float c[8];
        ExpectAssertions expect;
        // The linear factor is exposure bias over white, here 2 / 40 = 0.05.
        EXPECT_FLOAT_EQ(TonemapStage::CurveConstants(p, c), 2.0f / 40);
        EXPECT_TRUE(expect.Saw("false"));
        for (float v : c) EXPECT_EQ(v, 0.0f);
        // The type is not simply masked into the low bits: 9 would leave 0b1001 and -1 all four.
        EXPECT_EQ(TonemapStage::Options(p, DisplayFlags::Sdr) & 0xF, 0u);
    }
}

TEST_F(TonemapStageTest, TheDefaultsDrawLogSmoothFromTheSourceIntoTheTarget) {
    TonemapStage& stage = Make<TonemapStage>();
    ASSERT_NE(stage.stateShader, nullptr);
    const TonemapParams& p = stage.m_params;
    m_camera.vignette = 0.5f;
    m_camera.toneScale = 3;
    m_camera.toneOffset = 0.25f;
    const d3d11shim::DrawRecord r = Draw(stage);

    EXPECT_EQ(Passes(), std::vector<std::string>{"Tonemap"});
    EXPECT_EQ(Viewed(r.renderTargets[0]), Native(m_b));
    EXPECT_EQ(r.depthStencil, nullptr);
    EXPECT_EQ(ResourceAt(r, 0), Native(m_a));
    // Eight curve floats and fifteen others make 23 * 4 = 92 bytes; constant buffers are sized in
    // steps of 16, hence 96.
    ASSERT_EQ(ConstantsAt(r, 0).size(), 96u) << "92 bytes, rounded up by the device";

    EXPECT_EQ(At(r, 0), p.logCurve.crush);
    EXPECT_EQ(At(r, 4), p.logCurve.fstops);
    for (u32 i = 2; i < 8; ++i) EXPECT_EQ(At(r, 4 * i), 0.0f) << i;
    // Byte offset and value of what follows the 32 bytes of curve constants. Gamma is stored as
    // its reciprocal, and the camera's vignette scales only vignetteA.
    const float offsets[][2] = {
        {32, p.vignetteA * 0.5f}, {36, p.vignetteB}, {40, 3}, {44, 0.25f}, {48, p.vividness},
        {52, p.exposure * p.logCurve.exposureBias}, {56, 1 / p.gamma}, {60, p.saturation}, {64, p.inBlack},
        {68, p.inWhite}, {72, p.inGrey}, {76, p.outBlack}, {80, p.outWhite}, {84, 1}, {88, 1},
    };
    for (const auto& [offset, value] : offsets) EXPECT_FLOAT_EQ(At(r, u32(offset)), value) << offset;
    EXPECT_FLOAT_EQ(stage.m_exposureScale, p.exposure * p.logCurve.exposureBias);
    EXPECT_EQ(stage.m_curveConstants[0], p.logCurve.crush);
}

struct ToneHdrCase {
    u32 mode;
    float toneScale, toneOffset, exposure, invGamma, saturation, at84, at88;
};

// Tone scale and offset are both multiplied by the display's scale, then hdrOffset is added to the
// offset. With camera values 3 and 1, Edr gives 3 * 2 = 6 and 1 * 2 + 0.5 = 2.5, while HDR10 gives
// 30 and 10.5. Only the HDR10 modes take hdrSaturation; the EDR ones keep the ordinary saturation.
TEST_F(TonemapStageTest, HdrDisplaysScaleTheToneAndChooseGammaAndSaturation) {
    TonemapStage& stage = Make<TonemapStage>();
    TonemapParams& p = stage.m_params;
    p.hdrScale = 10;
    p.edrScale = 2;
    p.hdrOffset = 0.5f;
    p.hdrExposure = 4;
    p.hdrSaturation = 0.3f;
    p.edrGamma = 0.5f;
    p.hdrGamma = 0.25f;
    m_camera.toneScale = 3;
    m_camera.toneOffset = 1;
    const float e = p.exposure * p.logCurve.exposureBias;
    const ToneHdrCase cases[] = {
        {DisplayFlags::Sdr, 3, 1, e, 1 / p.gamma, p.saturation, 1, 1},
        {DisplayFlags::SdrHdr, 6, 2.5f, 4 * e, 2, p.saturation, 1, 1},
        {DisplayFlags::Edr, 6, 2.5f, 4 * e, 2, p.saturation, 1, 1},
        {DisplayFlags::Hdr10_PQ, 30, 10.5f, 4 * e, 4, 0.3f, 125, 0.008f},
        {DisplayFlags::Hdr10_scRGB, 30, 10.5f, 4 * e, 4, 0.3f, 125, 0.008f},
    };
    for (const ToneHdrCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.mode);
        const d3d11shim::DrawRecord r = Draw(stage, c.mode);
        EXPECT_FLOAT_EQ(At(r, 40), c.toneScale);
        EXPECT_FLOAT_EQ(At(r, 44), c.toneOffset);
        EXPECT_FLOAT_EQ(At(r, 52), c.exposure);
        EXPECT_FLOAT_EQ(At(r, 56), c.invGamma);
        EXPECT_FLOAT_EQ(At(r, 60), c.saturation);
        EXPECT_FLOAT_EQ(At(r, 84), c.at84);
        EXPECT_FLOAT_EQ(At(r, 88), c.at88);
        EXPECT_FLOAT_EQ(stage.m_exposureScale, c.exposure);
    }
}

// Type 3, the default Log, is left to the defaults test. The member values mostly differ, so a
// constant taken from the wrong member shows up.
TEST_F(TonemapStageTest, EachCurveWritesItsConstantsAndExposureFactor) {
    TonemapStage& stage = Make<TonemapStage>();
    TonemapParams& p = stage.m_params;
    p.exposure = 2;
    p.reinhardCurve = {40, 0.5f, 3};
    p.filmicCurve = {0.15f, 0.5f, 0.1f, 0.2f, 0.02f, 0.3f, 11.2f, 2};
    p.sCurve = {2, 3, 1.5f, 2};
    p.sLogCurve = {1, 2, 4, 3};
    p.s2Curve = {1, 2, 4, 9, 50, 5};
    p.twisterCurve = {0.1f, 0.4f, 0.9f, 80, 4};
    p.twisterLogCurve = {0.2f, 0.3f, 0.8f, 20, 1};

    const auto& f = p.filmicCurve;
    // The filmic curve worked out independently of the stage; the reciprocal of its value at
    // white, 11.2, is the fifth constant and scales white to 1.
    const auto hable = [&](float x) {
        return (x * (f.A * x + f.C * f.B) + f.D * f.E) / (x * (f.A * x + f.B) + f.D * f.F) - f.E / f.F;
    };
    // Terms that several constants and factors share: t4 = 9.5, t5 = 9, t6 = 11 and k6 = 3.5.
    // Types 4 and 5 divide their exposure bias by t4 and t5, while type 6 divides by its own
    // white, 50.
    const float t4 = 2 + 6 + 1.5f, t5 = 1 + 4 + 4;
    const float t6 = 2 + 8 + 1, k6 = (t6 - 8) * 2 / 4 + 2;
    struct ToneCurveCase {
        s32 type;
        std::vector<float> c;
        float factor;
    };
    // Type, the eight constants, and the exposure factor. Type 0 relies on the default
    // linearCurve, which is not set above.
    const ToneCurveCase cases[] = {
        {0, {0, 0, 0, 0, 0, 0, 0, 0}, 1.0f / 50},
        {1, {0.5f, 0, 0, 0, 0, 0, 0, 0}, 3.0f / 40},
        {2, {0.05f, 0.06f, 0.004f - 0.06f, (0.02f - 0.3f) / 0.3f, 1 / hable(11.2f), 0.15f, 0.5f, 0}, 2 / 11.2f},
        {4, {t4, 3, 1.5f, 1 / (0.5f * (t4 - 6)), 1.0f / 3, 0.5f, t4 - 6, t4 - 3}, 2 / t4},
        {5, {t5, 2, 4, 1 / (2 * (t5 - 4)), 0.5f, 2, t5 - 4, t5 - 2}, 3 / t5},
        {6, {4, 2, 9, t6, 1 / k6, 0.25f, 0.5f, k6}, 5.0f / 50},
        {7, {0.1f, 0.4f, 0.9f, 0, 0, 0, 0, 0}, 4.0f / 80},
        {8, {0.2f, 0.3f, 0.8f, 0, 0, 0, 0, 0}, 1.0f / 20},
    };
    for (const ToneCurveCase& c : cases) {
        SCOPED_TRACE(c.type);
        p.curveType = ToneCurve(c.type);
        const d3d11shim::DrawRecord r = Draw(stage);
        for (u32 i = 0; i < 8; ++i) {
            // The tolerance is relative for constants above 1 and absolute below, so zeros can be
            // compared too.
            EXPECT_NEAR(At(r, 4 * i), c.c[i], 1e-5f * std::max(1.0f, std::fabs(c.c[i]))) << "c" << i;
            // Compared exactly: the stage keeps the very values it uploaded.
            EXPECT_EQ(stage.m_curveConstants[i], At(r, 4 * i));
        }
        // The exposure was set to 2, so the draw carries twice the curve's factor.
        EXPECT_FLOAT_EQ(At(r, 52), 2 * c.factor);
    }
}

// A pack whose tonemap pass switches to a program with another pixel
// shader when the PQ bit or curve bit 3 is set: the draw shows which bits
// its item carried.
TEST_F(TonemapStageTest, TheOptionBitsReachTheDrawsProgramChoice) {
    content::ShaderPackSource source = PipelinePack();
    source.name = "tonemap_bits.fxp";
    u32 flagged = 0;
    for (const content::ShaderBindingSource& program : source.graphicsPrograms)
        if (program.name == "tone_quad") {
            // A copy, not a reference: push_back may move the vector's elements, which is also why
            // the loop breaks straight after it.
            content::ShaderBindingSource other = program;
            other.name = "tone_quad_flagged";
            other.stages[0].program = 1;
            flagged = u32(source.graphicsPrograms.size());
            source.graphicsPrograms.push_back(other);
            break;
        }
    // The copy is appended after tone_quad, so its index is at least 1 and 0 can only mean that
    // the program was not found.
    ASSERT_NE(flagged, 0u);
    for (content::TechniqueSource& t : source.graphicsTechniques)
        if (t.name == "tonemap") {
            auto& permutations = t.passes[0].permutations;
            // Either bit alone selects the flagged program: 0x100000 for the PQ modes, 0x8 for
            // curve type 8.
            permutations.insert(permutations.begin(), {{0x100000, flagged}, {0x8, flagged}});
        }
    content::ShaderPackBlobs blobs;
    std::string error;
    ASSERT_TRUE(content::BuildShaderPack(source, blobs, error)) << error;
    void* data[2] = {blobs.reflection.data(), blobs.code.data()};
    const u32 sizes[2] = {u32(blobs.reflection.size()), u32(blobs.code.size())};
    const s32 slot = m_device->GetShaderPackPool().Acquire(2, data, sizes, "tonemap_bits.fxp");
    ASSERT_GE(slot, 0);
    TonemapStage& stage = Make<TonemapStage>();
    // Points the stage at this pack; until then it uses the technique found when it was made.
    stage.ResolveShaders(*m_device->GetShaderPackPool().Info(slot));

    struct BitsCase {
        u32 mode;
        s32 type;
        bool flagged;
    };
    const BitsCase cases[] = {
        {DisplayFlags::Sdr, 3, false},
        {DisplayFlags::Hdr10_PQ, 3, true},
        {DisplayFlags::DolbyVision, 3, true},
        {DisplayFlags::Edr, 3, false},
        {DisplayFlags::Sdr, 8, true},
        {DisplayFlags::Sdr, 9, false},   // 0b1001 would carry bit 3
        {DisplayFlags::Sdr, -1, false},  // all four curve bits
    };
    stage.m_params.curveType = ToneCurve::Log;
    // The baseline has neither bit set, so a different pixel shader in a later draw means that one
    // of them arrived.
    const void* standard = Draw(stage).shaders[u32(d3d11shim::Stage::Pixel)];
    for (const BitsCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.mode << std::dec << " type " << c.type);
        stage.m_params.curveType = ToneCurve(c.type);
        ExpectAssertions unknownCurve;
        const d3d11shim::DrawRecord r = Draw(stage, c.mode);
        EXPECT_EQ(r.shaders[u32(d3d11shim::Stage::Pixel)] != standard, c.flagged);
        // Checked both ways: an unknown type must be reported, and a known one must not be.
        EXPECT_EQ(unknownCurve.Saw("false"), c.type > 8 || c.type < 0);
    }
    m_device->GetShaderPackPool().Release(slot);
}

TEST_F(TonemapStageTest, AnUnknownCurveDrawsWithLinearConstants) {
    TonemapStage& stage = Make<TonemapStage>();
    for (s32 type : {9, -1}) {
        SCOPED_TRACE(type);
        stage.m_params.curveType = ToneCurve(type);
        ExpectAssertions expect;
        const d3d11shim::DrawRecord r = Draw(stage);
        EXPECT_TRUE(expect.Saw("false"));
        for (u32 i = 0; i < 8; ++i) EXPECT_EQ(At(r, 4 * i), 0.0f);
        // The default linear exposure bias is 1, so the factor comes down to one over white.
        EXPECT_FLOAT_EQ(At(r, 52), stage.m_params.exposure / stage.m_params.linearCurve.white);
    }
}

TEST_F(TonemapStageTest, WithoutItsTechniqueNothingIsRecorded) {
    m_without = {"tonemap"};
    // Restarts with a pack that lacks the technique; this has to come before Make, since the stage
    // looks its technique up when it is made.
    Start({});
    ExpectAssertions expect;
    TonemapStage& stage = Make<TonemapStage>();
    EXPECT_TRUE(expect.Saw("tonemapIndex >= 0"));
    EXPECT_EQ(stage.stateShader, nullptr);
    ClearJournals();
    // The missing technique is reported a second time here, and Submit returns before it writes
    // constants or draws.
    stage.Submit(GetScope(), Context(), m_camera, *m_geometry, nullptr, m_a, m_b);
    EXPECT_TRUE(expect.Saw("stateShader"));
    EXPECT_TRUE(d3d11shim::DrawJournal().empty());
    EXPECT_EQ(stage.m_exposureScale, 0.0f) << "nothing was written";
}

}  // namespace
}  // namespace tavik::test
