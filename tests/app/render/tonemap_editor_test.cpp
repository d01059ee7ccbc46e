// The tonemapper's developer panel on a headless GUI: the touch-ups and
// curve sliders edit the parameters in place, and the plot's samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "post_stage_fixture.h"
#include "render/tonemap_stage.h"
#include "support/harness.h"
#include "support/imgui_headless.h"

namespace tavik::test {
namespace {

// Runs the stage's panel in a headless GUI whose frames return the drawn text, so a test checks
// both what is shown and what an edit writes to the stage's parameters.
class TonemapEditorTest : public PostStageFixture {
protected:
    void TearDown() override {
        // The panel settings are static and outlive each stage, so a log scale or coloured plot
        // left on would carry over into the next test.
        TonemapStage::s_editor = TonemapEditorSettings();
        PostStageFixture::TearDown();
    }
    std::string Frame(TonemapStage& stage) {
        return m_gui.PanelFrame([&] { stage.DrawEditor(); });
    }
    std::string Press(TonemapStage& stage, ImGuiID id) {
        return m_gui.PanelPress(id, [&] { stage.DrawEditor(); });
    }
    // Types text into the slider with that id: its text field, as Ctrl +
    // click opens it.
    void Enter(TonemapStage& stage, ImGuiID id, const char* text) {
        m_gui.Activate(id);
        // The flag goes in before the next frame, which takes up the activation; without it the
        // slider would be activated for tweaking instead of opening its text field.
        GImGui->NavNextActivateFlags = ImGuiActivateFlags_PreferInput;
        Frame(stage);
        m_gui.Type(text);
        Frame(stage);
        Frame(stage);
        // Drops the active field so that a following Enter starts with no item active.
        m_gui.Frame([] { ImGui::ClearActiveID(); });
    }
    // An id depends on the whole path, so "Slope" under one header differs from "Slope" under
    // another.
    ImGuiID Item(const char* header, const char* label) { return m_gui.Id("Pipeline", {header, label}); }

    ImGuiHeadless m_gui{1280, 2000};
};

// The S2 row crosses two labels: "Shoulder" writes s2Curve.slope and "Slope" writes
// s2Curve.shoulder. The two edits use different values, so an edit that lands in the other member
// is noticed.
TEST_F(TonemapEditorTest, LevelsShowBytesAndS2SlidersEditTheSwappedMembers) {
    TonemapStage& stage = Make<TonemapStage>();
    TonemapParams& p = stage.m_params;
    std::string text = Frame(stage);
    EXPECT_NE(text.find("Touchups"), std::string::npos);
    EXPECT_EQ(text.find("Black"), std::string::npos) << "closed until opened";

    text = Press(stage, m_gui.Id("Pipeline", {"Touchups"}));
    EXPECT_NE(text.find("19.000"), std::string::npos) << "inBlack shown x 255: " << text;
    // Levels are stored as 0 to 1 and edited as bytes, so 255 is stored as 255 / 255 = 1.
    Enter(stage, Item("Touchups", "Black"), "255");
    EXPECT_EQ(p.inBlack, 1.0f);
    EXPECT_EQ(p.inWhite, 227.0f / 255.0f) << "untouched sliders keep their values";

    // Type 6 is the curve that reads s2Curve; it is chosen before the header opens so that its
    // sliders are the ones drawn.
    p.curveType = TonemapParams::CurveType(6);
    const S2CurveParams before = p.s2Curve;
    text = Press(stage, m_gui.Id("Pipeline", {"Tonemapper"}));
    for (const char* label : {"Boost", "Shoulder", "Slope", "Bias", "White", "S2"})
        EXPECT_NE(text.find(label), std::string::npos) << label;
    Enter(stage, Item("Tonemapper", "Shoulder"), "4");
    EXPECT_EQ(p.s2Curve.slope, 4.0f);
    EXPECT_EQ(p.s2Curve.shoulder, before.shoulder);
    Enter(stage, Item("Tonemapper", "Slope"), "5");
    EXPECT_EQ(p.s2Curve.shoulder, 5.0f);
    EXPECT_EQ(p.s2Curve.slope, 4.0f);
    EXPECT_EQ(p.sCurve.slope, SCurveParams().slope) << "the S row's own members stay";
}

TEST_F(TonemapEditorTest, PlotSamplesFollowTheScaleAndTheTouchups) {
    TonemapParams p;
    p.curveType = TonemapParams::Linear;
    p.doSaturation = false;
    p.doLevels = false;
    // Linear has no curve constants, so eight zeros are its real input.
    const float c[8] = {};
    TonemapEditorSettings panel;
    panel.logScale = true;
    float out[TonemapStage::kPlotSamples][3];
    TonemapStage::PlotSamples(p, c, 1.0f, panel, out);
    EXPECT_EQ(out[0][0], 0.0f);
    // On the log scale sample i is 2^(10i / 256) - 1: sample 0 gives 0 and sample 255 about 996.
    EXPECT_FLOAT_EQ(out[255][0], std::exp2(255.0f * 10.0f / 256.0f) - 1.0f);
    TonemapStage::PlotSamples(p, c, 2.0f, panel, out);
    EXPECT_FLOAT_EQ(out[255][0], 2.0f * (std::exp2(255.0f * 10.0f / 256.0f) - 1.0f)) << "then the exposure scale";

    panel.logScale = false;
    panel.colour[0] = 1.0f;
    panel.colour[1] = 0.0f;
    panel.colour[2] = 0.0f;
    p.doSaturation = true;
    p.saturation = 0.5f;
    TonemapStage::PlotSamples(p, c, 1.0f, panel, out);
    // On the linear scale sample 128 is 128 * 10 / 256 = 5. Pure red gives (5, 0, 0) with mean
    // 5/3; saturation 0.5 pushes each channel away from the mean, to about 6.67 and -0.83. The
    // negative green is not clamped.
    const float t = 128.0f * 10.0f / 256.0f, m = t / 3.0f;
    EXPECT_FLOAT_EQ(out[128][0], t + 0.5f * (t - m));
    EXPECT_FLOAT_EQ(out[128][1], -0.5f * m);

    p.doSaturation = false;
    p.doLevels = true;
    p.inBlack = 0.0f;
    p.inWhite = 4.0f;
    p.inGrey = 2.0f;
    p.outBlack = 0.25f;
    p.outWhite = 0.75f;
    TonemapStage::PlotSamples(p, c, 0.1f, panel, out);  // t = 0.5 at sample 128
    // Levels map 0.5 to 0.5 / 4 = 0.125, raise it to the inGrey power of 2, then fit it between
    // outBlack and outWhite: 0.25 + 0.5 * 0.015625.
    EXPECT_FLOAT_EQ(out[128][0], 0.25f + 0.5f * (0.125f * 0.125f));
    EXPECT_FLOAT_EQ(out[128][1], 0.25f) << "black stays at out black";
}

TEST_F(TonemapEditorTest, ThePanelDrawsEveryCurveAndTheColouredPlot) {
    TonemapStage& stage = Make<TonemapStage>();
    Frame(stage);
    Press(stage, m_gui.Id("Pipeline", {"Tonemapper"}));
    // Runs one type past the last curve, so the panel also has to cope with an unknown one.
    for (s32 type = 0; type < TonemapStage::kNumCurves + 1; ++type) {
        stage.m_params.curveType = TonemapParams::CurveType(type);
        {
            ExpectAssertions expect;  // an unknown type is reported and plots as Linear
            // No Submit runs in this test, so the constants and the exposure scale it would leave
            // in the stage are set by hand.
            TonemapStage::CurveConstants(stage.m_params, stage.m_curveConstants);
        }
        stage.m_exposureScale = 1.0f;
        // Even types draw the plain plot and odd types the coloured one.
        TonemapStage::s_editor.coloured = type % 2 == 1;
        const std::string text = Frame(stage);
        EXPECT_EQ(text.find("Exposure Bias") != std::string::npos, type < TonemapStage::kNumCurves) << type;
    }
}

}  // namespace
}  // namespace tavik::test
