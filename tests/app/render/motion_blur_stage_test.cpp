// The motion blur stage on the stand-in: the blur scale from the shutter
// model, the passes and result per quality with what each reads and writes,
// the debug option's buffer, a missing technique, and its panel under
// headless Dear ImGui.
#include "render/motion_blur_stage.h"

#include <cstring>

#include "gx/gx_fixture.h"
#include "post_stage_fixture.h"
#include "support/imgui_headless.h"

namespace tavik::test {
namespace {

using MotionQuality = MotionBlurParams::Quality;

class MotionBlurStageTest : public PostStageFixture {
protected:
    // The journals are emptied first, so after each call they hold that submit's draws alone. The
    // quality loop below depends on this when it indexes draws from 0.
    TextureId Submit(MotionBlurStage& stage, float frameTime = 1.0f / 60) {
        ClearJournals();
        return stage.Submit(GetScope(), Context(), frameTime, *m_geometry, nullptr, m_a, m_b, m_motion);
    }
};

// In shutter mode the scale is the exposure time over the frame time, (1 / shutterTime) /
// frameTime. It is capped at 1 unless extrapolation is allowed. In fixed mode blurScale is
// returned as given, even at 1.5 or with a frame time of zero.
TEST(MotionBlurScale, TheShutterModelAndItsOverrides) {
    struct Case {
        bool blurScaleMode;
        float blurScale;
        bool allowExtrapolate;
        float frameTime;
        float expected;
    };
    // With the shutter at 100 the exposure is 0.01 s: a 1/60 s frame gives 0.01 * 60 = 0.6, a 1/30
    // s frame 0.3, and a 1/200 s frame 2.
    const Case cases[] = {
        {true, 1.0f, false, 1.0f / 200, 1.0f},  // the initial values: the fixed scale
        {true, 1.5f, false, 0.0f, 1.5f},        {false, 1.0f, false, 1.0f / 60, 0.6f},
        {false, 1.0f, false, 1.0f / 200, 1.0f},                                    // 2, clamped
        {false, 1.0f, true, 1.0f / 200, 2.0f},  {false, 1.0f, false, 0.0f, 0.6f},  // no frame time: 1/60
        {false, 1.0f, false, 1.0f / 30, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.blurScaleMode << " " << c.allowExtrapolate << " t " << c.frameTime);
        MotionBlurParams p;
        // The expected numbers are worked out for a shutter of 100, so a changed starting value
        // shows up here first.
        EXPECT_EQ(p.shutterTime, 100.0f);
        p.blurScaleMode = c.blurScaleMode;
        p.blurScale = c.blurScale;
        p.allowExtrapolate = c.allowExtrapolate;
        EXPECT_FLOAT_EQ(MotionBlurStage::BlurScale(p, c.frameTime), c.expected);
    }
}

// The expected pass names, in order, and whether the last one writes accumulator B (true) or A
// (false).
struct MotionQualityCase {
    s32 quality;
    std::vector<std::string> passes;
    bool resultB;
};

// Each pass swaps source and target, starting from A, so an odd number of passes ends in B and an
// even number in A. The caller has to go on with the id Submit returns, since the quality decides
// where the image is.
TEST_F(MotionBlurStageTest, QualityChoosesThePassesThatPingPongBetweenTheAccumulators) {
    MotionBlurStage& stage = Make<MotionBlurStage>();
    // Without the state shader Submit records nothing and returns A, which would blur the cause of
    // every later failure.
    ASSERT_NE(stage.m_stateShader, nullptr);
    const MotionQualityCase cases[] = {
        {0, {"motion"}, true},
        {1, {"motion", "motion"}, false},
        {2, {"motion", "motion", "motion"}, true},
        {7, {"motion", "motion", "motion"}, true},  // above High: High
        {-3, {"motion"}, true},                     // below Low: Low
    };
    for (const MotionQualityCase& c : cases) {
        SCOPED_TRACE(c.quality);
        // The cast lets 7 and -3 through, values outside the three levels, to show that Submit
        // clamps them.
        stage.m_params.quality = MotionQuality(c.quality);
        EXPECT_EQ(Submit(stage), c.resultB ? m_b : m_a);
        EXPECT_EQ(Passes(), c.passes);
        // Coarse: A -> B; Fine: B -> A; Finer: A -> B; motion read beside each.
        const std::vector<d3d11shim::DrawRecord> draws = d3d11shim::DrawJournal();
        for (size_t i = 0; i < draws.size(); ++i) {
            const bool readsA = i % 2 == 0;
            // Slot 0 takes the colour source and slot 2 the motion texture. For the second draw (i
            // = 1) the source is B and the target A, so no pass reads the texture it writes.
            EXPECT_EQ(ResourceAt(draws[i], 0), Native(readsA ? m_a : m_b)) << i;
            EXPECT_EQ(ResourceAt(draws[i], 2), Native(m_motion)) << i;
            EXPECT_EQ(Viewed(draws[i].renderTargets[0]), Native(readsA ? m_b : m_a)) << i;
            EXPECT_EQ(draws[i].depthStencil, nullptr);
        }
    }
}

TEST_F(MotionBlurStageTest, TheBufferHoldsTheScaleAndZerosWhateverTheDebugView) {
    MotionBlurStage& stage = Make<MotionBlurStage>();
    stage.m_params.blurScaleMode = false;
    stage.m_params.quality = MotionQuality::Low;
    // Both rounds expect identical bytes: the debug option must not reach the constant buffer.
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug);
        stage.m_params.debugView = debug;
        Submit(stage, 1.0f / 60);
        // Low quality gives one pass, and the journal must hold that draw before its constants are
        // read through index 0.
        ASSERT_EQ(d3d11shim::DrawJournal().size(), 1u);
        const std::vector<u8> bytes = ConstantsAt(d3d11shim::DrawJournal()[0], 0);
        // The 144 bytes are one float at offset 0 and 140 bytes of zeros, compared bytewise so
        // that stray data anywhere in the rest fails.
        ASSERT_EQ(bytes.size(), 144u);
        EXPECT_FLOAT_EQ(Read<float>(bytes, 0), 0.6f);
        EXPECT_EQ(std::vector<u8>(bytes.begin() + 4, bytes.end()), std::vector<u8>(140, 0));
    }
}

TEST_F(MotionBlurStageTest, WithoutItsTechniqueNothingIsRecordedAndTheSceneStaysInA) {
    m_without = {"motion"};
    Start({});
    // This has to exist before the stage is made, because the failed technique lookup asserts
    // during Make.
    ExpectAssertions expect;
    MotionBlurStage& stage = Make<MotionBlurStage>();
    EXPECT_TRUE(expect.Saw("index >= 0"));
    EXPECT_EQ(stage.m_stateShader, nullptr);
    // Submit hands back its input rather than an invalid id, so the passes after it still have an
    // image to read.
    EXPECT_EQ(Submit(stage), m_a);
    EXPECT_TRUE(expect.Saw("m_stateShader"));
    EXPECT_TRUE(d3d11shim::DrawJournal().empty());
}

// --- the panel ---

class MotionBlurEditorTest : public MotionBlurStageTest {
protected:
    // One frame of the panel inside the pipeline's window; the text it showed.
    std::string Frame(MotionBlurStage& stage) {
        return m_gui.PanelFrame([&] { stage.DrawEditor(); });
    }
    std::string Press(MotionBlurStage& stage, ImGuiID id) {
        return m_gui.PanelPress(id, [&] { stage.DrawEditor(); });
    }
    // The path mirrors the window, the header and the item label. A label changed in the panel has
    // to change here too, or the press reaches nothing.
    ImGuiID Item(const char* label) { return m_gui.Id("Pipeline", {"Motion Blur", label}); }
    // An entry of the open combo list, whose window this Dear ImGui names.
    ImGuiID ComboEntry(const char* label) {
        // Dear ImGui keeps closed windows in its list, hence the Active test. The entry's id is
        // its label hashed with the list window's id as seed.
        for (::ImGuiWindow* w : m_gui.Context().Windows)
            if (std::strncmp(w->Name, "##Combo", 7) == 0 && w->Active) return ImHashStr(label, 0, w->ID);
        return 0;
    }
    // This is a plain substring search, so a short label also matches inside a longer text.
    static bool Shows(const std::string& text, const char* label) { return text.find(label) != std::string::npos; }

    ImGuiHeadless m_gui;
};

TEST_F(MotionBlurEditorTest, ThePanelEditsTheParametersAndShowsTheSliderOfTheMode) {
    MotionBlurStage& stage = Make<MotionBlurStage>();
    MotionBlurParams& p = stage.m_params;
    std::string text = Frame(stage);
    EXPECT_TRUE(Shows(text, "Motion Blur"));
    EXPECT_FALSE(Shows(text, "Enabled")) << "closed until opened";

    // Pressing the header opens it, and it stays open for the presses that follow. The items can't
    // be pressed before this.
    text = Press(stage, m_gui.Id("Pipeline", {"Motion Blur"}));
    // "High" and "1.00" are the starting quality and blur scale, so the widgets show values as
    // well as names.
    for (const char* label : {"Enabled", "Debug", "Blur Scale Mode", "Quality", "High", "1.00"})
        EXPECT_TRUE(Shows(text, label)) << label << " in " << text;
    EXPECT_FALSE(Shows(text, "1/Exposure Time"));
    EXPECT_FALSE(Shows(text, "Allow extrapolation"));

    Press(stage, Item("Enabled"));
    EXPECT_FALSE(p.enable);
    Press(stage, Item("Debug"));
    EXPECT_TRUE(p.debugView);
    // The item belongs to the shutter mode, so the press must leave the parameter alone. The same
    // press works further down, once the mode is switched.
    Press(stage, Item("Allow extrapolation"));
    EXPECT_FALSE(p.allowExtrapolate) << "not drawn in blur-scale mode";

    text = Press(stage, Item("Blur Scale Mode"));
    EXPECT_FALSE(p.blurScaleMode);
    // The shutter slider draws (logarithmic: a power curve would be refused).
    text = Frame(stage);
    EXPECT_TRUE(Shows(text, "1/Exposure Time")) << text;
    EXPECT_TRUE(Shows(text, "100.0")) << text;
    Press(stage, Item("Allow extrapolation"));
    EXPECT_TRUE(p.allowExtrapolate);
}

TEST_F(MotionBlurEditorTest, TheQualityComboNamesTheThreeLevelsAndSetsOne) {
    MotionBlurStage& stage = Make<MotionBlurStage>();
    MotionBlurParams& p = stage.m_params;
    Frame(stage);
    Press(stage, m_gui.Id("Pipeline", {"Motion Blur"}));
    const std::pair<s32, const char*> shown[] = {{0, "Low"}, {1, "Normal"}, {2, "High"}, {3, "???"}, {-1, "???"}};
    for (const auto& [quality, label] : shown) {
        p.quality = MotionQuality(quality);
        EXPECT_TRUE(Shows(Frame(stage), label)) << quality;
    }
    // Starting from a value with no entry shows that the list still opens and that a choice
    // overwrites it.
    p.quality = MotionQuality(7);
    Press(stage, Item("Quality"));
    // The entry can be looked up only after the combo was pressed, since its id depends on the
    // list window.
    const ImGuiID normal = ComboEntry("Normal");
    ASSERT_NE(normal, 0u) << "the list is open";
    Press(stage, normal);
    EXPECT_EQ(p.quality, MotionQuality::Normal);
}

}  // namespace
}  // namespace tavik::test
