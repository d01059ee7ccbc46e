/*
 * Checks the conversion between the curve shown to the user and the stored gamma, then drives the
 * tuning page and the percent slider through real Dear ImGui frames without a renderer. The widget
 * tests draw one frame to learn where a widget sits, then place the mouse there and press and
 * release over the following frames. Results are read from the tuning record or the value that was
 * passed in, not from the drawn output.
 */
#include "tavik/input/force_feedback_tuning_page.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <cstring>

namespace tavik {
namespace {

// From 0 up the gamma is 1 + curve, so 5 gives 6. Below 0 it is -1 / curve held to at most 1, so
// -4 gives 0.25 and -0.5 gives 1 instead of 2.
TEST(ForceFeedbackCurve, NegativeCurvesEmphasiseSmallForcesAndNeverStoreAGammaAboveOne) {
    struct Case {
        float curve, gamma;
    };
    const Case cases[] = {
        {0.0f, 1.0f}, {-1.0f, 1.0f}, {1.0f, 2.0f}, {-4.0f, 0.25f}, {5.0f, 6.0f}, {-5.0f, 0.2f},
        {-0.5f, 1.0f},   // -1/k would give 2, a gamma that emphasises large forces
        {-0.01f, 1.0f},  // and near 0 grow without bound
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(ForceFeedbackGammaFromCurve(c.curve), c.gamma) << c.curve;
    EXPECT_FLOAT_EQ(ForceFeedbackGammaFromCurve(NAN), 1.0f);

    EXPECT_FLOAT_EQ(ForceFeedbackCurveFromGamma(0.5f), -2.0f);
    EXPECT_FLOAT_EQ(ForceFeedbackCurveFromGamma(1.0f), 0.0f);
    EXPECT_FLOAT_EQ(ForceFeedbackCurveFromGamma(2.0f), 1.0f);
    // Curves between -1 and 0 are left out because they all give gamma 1, which reads back as
    // curve 0.
    for (float k : {-5.0f, -2.0f, 0.0f, 0.5f, 3.0f})
        EXPECT_FLOAT_EQ(ForceFeedbackCurveFromGamma(ForceFeedbackGammaFromCurve(k)), k) << "round trip " << k;
}

// The page under a Dear ImGui context with no renderer.
class ForceFeedbackPage : public ::testing::Test {
protected:
    ForceFeedbackPage() : m_context(ImGui::CreateContext()) {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1024, 2000);
        io.DeltaTime = 1.0f / 60;
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        // Fetching the pixels builds the font atlas, which NewFrame needs and a renderer would
        // normally request. The null IniFilename above keeps window settings from being read from
        // or written to disk.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    ~ForceFeedbackPage() override { ImGui::DestroyContext(m_context); }

    // One frame; returns where the page's first widget sits.
    ImVec2 Frame(ForceFeedbackTuning& tuning) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1000, 1900));
        ImGui::Begin("page");
        const ImVec2 first = ImGui::GetCursorScreenPos();
        DrawForceFeedbackTuning(tuning);
        ImGui::End();
        ImGui::Render();
        return first;
    }

    ImGuiContext* m_context;
};

TEST_F(ForceFeedbackPage, SetToDefaultsRestoresTheDefaultRecordExactly) {
    ForceFeedbackTuning tuning;
    tuning.power = 0.25f;
    tuning.algorithm = 7;
    tuning.advanced_gamma = 3.0f;
    tuning.airborneEffect = 0.0f;
    const ForceFeedbackTuning edited = tuning;

    ImGuiIO& io = ImGui::GetIO();
    // The first frame only finds the button. An ImGui button fires on release, so the click takes
    // one frame with the mouse down and another with it up.
    const ImVec2 button = Frame(tuning);
    EXPECT_EQ(memcmp(&tuning, &edited, sizeof tuning), 0) << "drawing alone changes nothing";
    io.MousePos = ImVec2(button.x + 5, button.y + 5);
    io.MouseDown[0] = true;
    Frame(tuning);
    io.MouseDown[0] = false;
    Frame(tuning);
    const ForceFeedbackTuning defaults;
    EXPECT_EQ(memcmp(&tuning, &defaults, sizeof tuning), 0);
    // The literal 1 pins the default itself, which comparing with a default-built record cannot
    // do.
    EXPECT_EQ(tuning.algorithm, 1);
}

TEST(PercentSlider, ShowsAHundredTimesTheValue) {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(800, 600);
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    // A click at the middle of the slider's track: 50 %.
    float value = 0.9f;
    ImVec2 min, max;
    // Frame 0 measures the slider, frame 1 presses at its middle and frame 2 releases. The
    // position set at the end of a frame takes effect in the next. The stored value stays a
    // fraction, 0.5 and not 50.
    for (int frame = 0; frame < 3; ++frame) {
        io.MouseDown[0] = frame == 1;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 200));
        ImGui::Begin("slider");
        ImGui::SetNextItemWidth(300);
        PercentSlider("##p", &value);
        min = ImGui::GetItemRectMin();
        max = ImGui::GetItemRectMax();
        ImGui::End();
        ImGui::Render();
        io.MousePos = ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
    }
    EXPECT_NEAR(value, 0.5f, 0.01f);
    ImGui::DestroyContext(context);
}

}  // namespace
}  // namespace tavik
