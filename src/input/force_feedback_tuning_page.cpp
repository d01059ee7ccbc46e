/*
 * Draws the force feedback settings as one immediate-mode page: each frame the widgets read their
 * values from the caller's ForceFeedbackTuning and write user edits straight back, so the page
 * keeps no state of its own. Two constant tables pair a label and tooltip with a pointer to a
 * tuning member, and one loop turns such a table into percent sliders. The response curve is the
 * exception, since its stored gamma is converted to a curve value and then to a slider position,
 * and back again after an edit.
 */
#include "tavik/input/force_feedback_tuning_page.h"

#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <iterator>

#include "tavik/imgui/imgui_widgets.h"

namespace tavik {

namespace {

struct PercentRow {
    const char* label;
    // A pointer to member, not to a value, so the constant table can serve whichever tuning object
    // the page is given.
    float ForceFeedbackTuning::*value;
    const char* tooltip;
};

constexpr PercentRow kSteering[] = {
    {"Steering Pull", &ForceFeedbackTuning::steerEffect, "Main force feedback from wheels"},
    {"Minimum Force", &ForceFeedbackTuning::minimumForce, "Filters out weak forces"},
    {"Smoothing", &ForceFeedbackTuning::steerSmoothing, "Filters out short-duration forces"},
    {"Anti-Oscillate Deadzone", &ForceFeedbackTuning::antiOscillateDeadzone,
     "Enable Anti-Oscillate when steering below this value"},
    {"Anti-Oscillate Strength", &ForceFeedbackTuning::antiOscillateStrength,
     "Amount to reduce steering pull when in the Anti-Oscillate Deadzone"},
};

constexpr PercentRow kEffects[] = {
    {"Low Speed Damping", &ForceFeedbackTuning::lowSpeedDamping, "Adds resistance to steering (when stopped/slow)"},
    {"Constant Damping", &ForceFeedbackTuning::damping, "Adds resistance to steering (when driving)"},
    {"Wheel Weight", &ForceFeedbackTuning::heavyWheelEffect, "Aligns steering with wheels"},
    {"Vibration", &ForceFeedbackTuning::vibrationEffect, "Vibration from engine"},
    {"Skid", &ForceFeedbackTuning::skidEffect, "Vibration when tires are skidding"},
    {"ABS", &ForceFeedbackTuning::absEffect, "Vibration when brakes are shuddering"},
    {"Sand", &ForceFeedbackTuning::sandEffect, "Adds resistance when tires get dug into the ground"},
    {"Road", &ForceFeedbackTuning::roadEffect, "Adds vibration from smooth ground"},
    {"Dirt", &ForceFeedbackTuning::dirtEffect, "Adds vibration from rough ground"},
    {"Rumble Strip", &ForceFeedbackTuning::rumbleStripEffect, "Adds vibration from rippled ground"},
    {"Water", &ForceFeedbackTuning::wetEffect, "Simulates loss of grip on water"},
    {"Slip", &ForceFeedbackTuning::slipEffect, "Simulates loss of grip when skidding"},
    {"Self Center (when paused)", &ForceFeedbackTuning::selfCenterEffect, "Straightens the wheel when paused"},
    {"Airborne", &ForceFeedbackTuning::airborneEffect, "Simulates loss of grip when jumping off the ground"},
};

struct Algorithm {
    const char* name;
    const char* tooltip;
};
// The position in this array is the number stored in the tuning's algorithm field, so reordering
// the rows would change the meaning of stored settings.
constexpr Algorithm kAlgorithms[] = {
    {"Arcade", "Self centering when moving"},
    {"Realistic", "Based on tire grip levels and forces at the contact patch"},
    {"Hybrid", "Arcade at low speeds, Realistic at high speeds"},
};

constexpr float kCurveRange = 5.0f;
constexpr const char* kScaleTooltip = "Steering Pull multiplier";

// Must directly follow the widget it explains, because ImGui's hover test refers to the last item
// submitted. The text goes through "%s" so that a percent sign in it is not taken as a format.
void HoverTooltip(const char* text) {
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

void Heading(const char* text) {
    ImGui::Separator();
    ImGui::CopyableText(text);
}

// Draws all rows even after one has changed: |= does not short-circuit, whereas || would skip the
// sliders after the first edited one for that frame.
bool PercentRows(ForceFeedbackTuning& tuning, const PercentRow* rows, size_t count) {
    bool changed = false;
    for (size_t i = 0; i < count; ++i) {
        changed |= PercentSlider(rows[i].label, &(tuning.*rows[i].value));
        HoverTooltip(rows[i].tooltip);
    }
    return changed;
}

// Debian's Dear ImGui asserts on a slider power other than 1, so the curve
// slider moves a position p in -1..1 and shows k = 5 * sqrt(|p|) with p's
// sign: the travel of a power-0.5 slider, coarse near 0 and fine near the
// ends, with k kept to the one decimal the slider shows.
float CurvePosition(float k) {
    // For k = 2.5, t is 0.5 and the position 0.25; CurveFromPosition turns 0.25 back into 5 * 0.5
    // = 2.5. Values beyond 5 stop at the end of the slider.
    const float t = std::fmin(std::fabs(k) / kCurveRange, 1.0f);
    return std::copysign(t * t, k);
}
float CurveFromPosition(float p) {
    const float k = std::copysign(kCurveRange * std::sqrt(std::fmin(std::fabs(p), 1.0f)), p);
    // Position 0.3 gives about 2.739, which is kept as 2.7.
    return std::round(k * 10.0f) / 10.0f;
}

void CurveSlider(float& gamma) {
    const float k = ForceFeedbackCurveFromGamma(gamma);
    float position = CurvePosition(k);
    char shown[32];
    snprintf(shown, sizeof shown, "%.1f", k);
    // The shown text holds no '%', so the slider prints it as it is.
    if (ImGui::SliderFloat("Curve", &position, -1.0f, 1.0f, shown))
        gamma = ForceFeedbackGammaFromCurve(CurveFromPosition(position));
    HoverTooltip("Negative values emphasise small forces.\n Positive values emphasise large forces.");
}

void AlgorithmCombo(s32& algorithm) {
    // A number other than 0 or 1 previews as the third entry, but the field itself keeps its value
    // until the user picks an entry.
    const char* preview = algorithm == 0 ? kAlgorithms[0].name : algorithm == 1 ? kAlgorithms[1].name
                                                                                : kAlgorithms[2].name;
    // EndCombo may be called only after BeginCombo returned true, hence the early return.
    if (!ImGui::BeginCombo("Algorithm", preview)) return;
    for (s32 i = 0; i < 3; ++i) {
        const bool selected = algorithm == i;
        if (ImGui::Selectable(kAlgorithms[i].name, selected)) algorithm = i;
        HoverTooltip(kAlgorithms[i].tooltip);
        if (selected) ImGui::SetItemDefaultFocus();
    }
    ImGui::EndCombo();
}

}  // namespace

bool PercentSlider(const char* label, float* value) {
    // The value is stored as a fraction and edited as a percentage: 0.25 shows as 25%. It is
    // written back only on an edit, so merely drawing the slider cannot alter it by rounding.
    float shown = *value * 100.0f;
    if (!ImGui::SliderFloat(label, &shown, 0.0f, 100.0f, "%.0f%%")) return false;
    *value = shown / 100.0f;
    return true;
}

void DrawForceFeedbackTuning(ForceFeedbackTuning& tuning) {
    // Runs before the sliders, so they already show the defaults in the frame of the click.
    if (ImGui::Button("Set to defaults")) tuning = ForceFeedbackTuning();
    ImGui::Separator();
    PercentSlider("Overall strength", &tuning.power);
    HoverTooltip("Reduces power of all effects");

    Heading("Steering");
    PercentRows(tuning, kSteering, std::size(kSteering));
    AlgorithmCombo(tuning.algorithm);
    // Tested after the combo has run, so a new choice shows or hides the header in the same frame.
    // For algorithm 0 the header is not submitted at all.
    if ((tuning.algorithm == 1 || tuning.algorithm == 2) && ImGui::CollapsingHeader("Advanced")) {
        ImGui::SliderFloat("Pre-curve Scale", &tuning.advanced_scalePre, 0.0001f, 10.0f, "%.3f");
        HoverTooltip(kScaleTooltip);
        ImGui::SliderFloat("Post-curve Scale", &tuning.advanced_scalePost, 0.0001f, 10.0f, "%.3f");
        HoverTooltip(kScaleTooltip);
        CurveSlider(tuning.advanced_gamma);
    }

    Heading("Effects");
    PercentRows(tuning, kEffects, std::size(kEffects));
}

}  // namespace tavik
