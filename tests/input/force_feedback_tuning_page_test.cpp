#include "tavik/input/force_feedback_tuning_page.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <cstring>

#include "support/imgui_headless.h"

namespace tavik {
namespace {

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
    for (float k : {-5.0f, -2.0f, 0.0f, 0.5f, 3.0f})
        EXPECT_FLOAT_EQ(ForceFeedbackCurveFromGamma(ForceFeedbackGammaFromCurve(k)), k) << "round trip " << k;
}

// The page in a window of a headless developer GUI.
class ForceFeedbackPage : public ::testing::Test {
protected:
    // One frame; remembers where the page's first widget sits.
    void Frame(ForceFeedbackTuning& tuning) {
        gui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1000, 1900));
            ImGui::Begin("page");
            first = ImGui::GetCursorScreenPos();
            DrawForceFeedbackTuning(tuning);
            ImGui::End();
        });
    }

    test::ImGuiHeadless gui{1280, 2000};
    ImVec2 first;
};

TEST_F(ForceFeedbackPage, SetToDefaultsRestoresTheDefaultRecordExactly) {
    ForceFeedbackTuning tuning;
    tuning.power = 0.25f;
    tuning.algorithm = 7;
    tuning.advanced_gamma = 3.0f;
    tuning.airborneEffect = 0.0f;
    const ForceFeedbackTuning edited = tuning;

    Frame(tuning);
    EXPECT_EQ(memcmp(&tuning, &edited, sizeof tuning), 0) << "drawing alone changes nothing";
    gui.MouseAt(int(first.x) + 5, int(first.y) + 5);
    gui.MouseButton(true);
    Frame(tuning);
    gui.MouseButton(false);
    Frame(tuning);
    const ForceFeedbackTuning defaults;
    EXPECT_EQ(memcmp(&tuning, &defaults, sizeof tuning), 0);
    EXPECT_EQ(tuning.algorithm, 1);
}

TEST(PercentSlider, ShowsAHundredTimesTheValue) {
    test::ImGuiHeadless gui;
    // A click at the middle of the slider's track: 50 %.
    float value = 0.9f;
    ImVec2 min, max;
    auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 200));
        ImGui::Begin("slider");
        ImGui::SetNextItemWidth(300);
        PercentSlider("##p", &value);
        min = ImGui::GetItemRectMin();
        max = ImGui::GetItemRectMax();
        ImGui::End();
    };
    gui.Frame(draw);
    gui.MouseAt(int((min.x + max.x) * 0.5f), int((min.y + max.y) * 0.5f));
    gui.MouseButton(true);
    gui.Frame(draw);
    gui.MouseButton(false);
    gui.Frame(draw);
    EXPECT_NEAR(value, 0.5f, 0.01f);
}

}  // namespace
}  // namespace tavik
