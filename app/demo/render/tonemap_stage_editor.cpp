// The tonemapper's developer panel: touch-ups, curve choice and the curve's
// sliders, and a plot of the curve as the last Submit applied it.
#include <imgui.h>

#include <cfloat>
#include <cmath>

#include "render/tonemap_stage.h"
#include "tavik/imgui/imgui_widgets.h"

namespace tavik {

TonemapEditorSettings TonemapStage::s_editor;

namespace {

// In the order of the curve type's values 0 to 8, because the combo's index is cast straight to
// CurveType.
constexpr const char* kToneEditorCurves[TonemapStage::kNumCurves] = {
    "Linear", "Reinhard", "Filmic", "Log Smooth", "S", "Log S", "S2", "Twister", "Log Twister"};

float ToneSat(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

float ToneSmoothstep(float a, float b, float v) {
    // Equal edges turn into a hard step at that value instead of a division by zero.
    const float s = b != a ? ToneSat((v - a) / (b - a)) : (v >= b ? 1.0f : 0.0f);
    return s * s * (3.0f - 2.0f * s);
}

// The S curve's shape, without its c3 factor.
float ToneSShape(const float (&c)[8], float v) {
    // Inputs past c0 stay at the curve's top. With shoulder 1, slope 2 and t = 4, an input of 0.5
    // gives 0.25 in the toe, 2 gives 3 on the straight part, and 3 gives 5 by either formula, so
    // the pieces meet without a jump.
    if (v > c[0]) v = c[0];
    // fabs keeps the base non-negative, since pow of a negative base with a fractional exponent is
    // NaN.
    if (v < c[1]) return std::pow(std::fabs(v * c[4]), c[2]);
    if (v <= c[7]) return (v - c[1]) * c[5] + 1.0f;
    return (c[6] * c[5] + 2.0f) - std::pow(std::fabs((c[0] - v) * c[4]), c[2]);
}

float ToneS2(const float (&c)[8], float v) {
    // The input is clamped to 0..1, bent by the bias root and stretched to the curve's length c3;
    // the last line applies the bias power to the result. With c0 = 1, c1 = 2, c3 = 4, k = 6 and
    // bias 1, an input of 0.5 gives w = 2, u = 3 and a result of 0.5.
    const float w = std::pow(ToneSat(v), 1.0f / c[2]) * c[3];
    float u;
    if (w < c[0]) {
        u = std::pow(std::fabs(w * c[5]), c[1]);
    } else if (w < c[3] - c[0]) {
        u = (w - c[0]) * c[6] + 1.0f;
    } else {
        u = c[7] - std::pow(std::fabs((c[3] - w) * c[5]), c[1]);
    }
    return std::pow(u * c[4], c[2]);
}

float ToneTwister(const float (&c)[8], float v) {
    const float p = std::pow(ToneSat(v), c[2]);
    // Slope 0 gives e = 1, which leaves p unchanged, and slope 0.5 gives e = 3. With key 0.5 and e
    // = 3, p = 0.25 falls to 0.0625 and p = 0.75 rises to 0.9375. Both branches return the key
    // itself at p = key, so they join there.
    const float e = 2.0f / (1.0f - c[1]) - 1.0f;
    if (p <= c[0]) return std::pow(p, e) * std::pow(c[0], 1.0f - e);
    return 1.0f - std::pow(1.0f - p, e) * std::pow(1.0f - c[0], 1.0f - e);
}

// The scalar curve g of a type (Log Smooth and Linear are handled apart).
float ToneScalar(s32 type, const float (&c)[8], float v) {
    switch (type) {
        case 1:
            return v / (v + c[0]);
        case 2:
            return (((c[0] - c[6]) * v + c[2]) / ((c[5] * v + c[6]) * v + c[1]) - c[3]) * c[4];
        case 4:
            return ToneSShape(c, v) * c[3];
        case 5:
            // The log variants feed the curve log2(v + 1), which keeps 0 at 0 and turns 3 into 2.
            return ToneSShape(c, std::log2(v + 1.0f));
        case 6:
            return ToneS2(c, v);
        case 7:
            return ToneTwister(c, v);
        case 8:
            return ToneTwister(c, std::log2(v + 1.0f));
        default:
            return v;
    }
}

// Computes the curve twice, on each channel alone and on the luminance, and blends the two by
// vividness. Reinhard with offset 1 takes a red of 3 (the rest 0) to 0.75 per channel and to about
// 1.58 by luminance, so vividness 0.5 gives about 1.17.
void ToneApplyCurve(s32 type, const float (&c)[8], float vividness, float (&x)[3]) {
    if (type <= 0 || type >= TonemapStage::kNumCurves) return;  // Linear leaves the colour
    const float l = 0.2989f * x[0] + 0.587f * x[1] + 0.114f * x[2];
    float channel[3], luminance[3];
    for (int i = 0; i < 3; ++i) {
        if (type == 3) {
            channel[i] = ToneSmoothstep(c[0], c[1], std::log2(x[i] + 1.0f));
            luminance[i] = l != 0.0f ? ToneSmoothstep(c[0], c[1], x[i] * std::log2(l + 1.0f) / l) : channel[i];
        } else {
            channel[i] = ToneScalar(type, c, x[i]);
            // Scaling by g(l) / l keeps the ratios between the channels. Zero luminance can't be
            // divided by, so it yields 0 here, while Log Smooth falls back to the per-channel
            // value.
            luminance[i] = l != 0.0f ? x[i] * ToneScalar(type, c, l) / l : 0.0f;
        }
    }
    for (int i = 0; i < 3; ++i) x[i] = (1.0f - vividness) * channel[i] + vividness * luminance[i];
}

// data is the series' first sample inside the [sample][channel] table.
float ToneEditorPlotValue(const void* data, int index) { return static_cast<const float*>(data)[3 * index]; }

bool ToneSlider(const char* label, float* v, float min, float max) {
    return ImGui::SliderFloat(label, v, min, max, "%.3f");
}

// Shows the chosen curve's own parameter block, so the values of the other curves survive a switch
// and are back when that curve is chosen again.
void ToneCurveSliders(TonemapParams& p) {
    switch (s32(p.curveType)) {
        case 0:
            ToneSlider("Exposure Bias", &p.linearCurve.exposureBias, 0.0f, 10.0f);
            ToneSlider("White", &p.linearCurve.white, 0.0f, 100.0f);
            break;
        case 1:
            ToneSlider("Exposure Bias", &p.reinhardCurve.exposureBias, 0.0f, 10.0f);
            ToneSlider("White", &p.reinhardCurve.white, 0.0f, 100.0f);
            ToneSlider("Offset", &p.reinhardCurve.offset, 0.0f, 10.0f);
            break;
        // The filmic shape constants A to F have no sliders; just the bias and the white point can
        // be changed here.
        case 2:
            ToneSlider("Exposure Bias", &p.filmicCurve.exposureBias, 0.0f, 10.0f);
            ToneSlider("W", &p.filmicCurve.W, 0.0f, 100.0f);
            break;
        case 3:
            ToneSlider("Exposure Bias", &p.logCurve.exposureBias, 0.0f, 10.0f);
            ToneSlider("Crush", &p.logCurve.crush, 0.0f, 1.0f);
            ToneSlider("F-Stops", &p.logCurve.fstops, 1.0f, 12.0f);
            break;
        case 4:
        case 5: {
            SCurveParams& s = p.curveType == 4 ? p.sCurve : p.sLogCurve;
            ToneSlider("Exposure Bias", &s.exposureBias, 0.0f, 10.0f);
            ToneSlider("Boost", &s.whiteBoost, 0.0f, 10.0f);
            ToneSlider("Shoulder", &s.shoulder, 0.0f, 10.0f);
            ToneSlider("Slope", &s.slope, 0.0f, 10.0f);
            break;
        }
        case 6: {
            // The S2 curve's slope is its toe and shoulder length, its
            // shoulder the exponent: the labels follow what they change.
            S2CurveParams& s = p.s2Curve;
            ToneSlider("Exposure Bias", &s.exposureBias, 0.0f, 10.0f);
            ToneSlider("Boost", &s.whiteBoost, 0.0f, 10.0f);
            ToneSlider("Shoulder", &s.slope, 0.0f, 10.0f);
            ToneSlider("Slope", &s.shoulder, 0.0f, 10.0f);
            ToneSlider("Bias", &s.bias, 1.0f, 10.0f);
            ToneSlider("White", &s.white, 0.0f, 100.0f);
            break;
        }
        case 7:
        case 8: {
            TwisterCurveParams& t = p.curveType == 7 ? p.twisterCurve : p.twisterLogCurve;
            ToneSlider("Exposure Bias", &t.exposureBias, 0.0f, 10.0f);
            ToneSlider("White", &t.white, 0.0f, 100.0f);
            ToneSlider("Key", &t.key, 0.0f, 1.0f);
            ToneSlider("Slope", &t.slope, -1.0f, 1.0f);
            ToneSlider("Bias", &t.bias, 0.0f, 3.0f);
            break;
        }
        default:
            break;
    }
}

// Shown x 255, stored back only when moved so untouched values keep their bits.
void ToneByteSlider(const char* label, float* v) {
    float shown = *v * 255.0f;
    if (ToneSlider(label, &shown, 0.0f, 255.0f)) *v = shown / 255.0f;
}

}  // namespace

// Runs a ramp through the curve, saturation and levels, in that order. The curve constants and
// exposure scale are the caller's, while vividness, saturation and levels come straight from p.
// Vignette, gamma and the camera's tone scale aren't plotted.
void TonemapStage::PlotSamples(const TonemapParams& p, const float (&c)[8], float exposureScale,
                               const TonemapEditorSettings& settings, float (&out)[kPlotSamples][3]) {
    const s32 type = s32(p.curveType);
    for (s32 j = 0; j < kPlotSamples; ++j) {
        // The ramp starts at 0 and stops one step short of scale. With scale 10, sample 128 sits
        // at 5, or at 2^5 - 1 = 31 on the log scale, before exposure.
        float t = float(j) * settings.scale / float(kPlotSamples);
        if (settings.logScale) t = std::exp2(t) - 1.0f;
        t *= exposureScale;
        float x[3] = {settings.colour[0] * t, settings.colour[1] * t, settings.colour[2] * t};
        ToneApplyCurve(type, c, p.vividness, x);
        if (p.doSaturation) {
            const float m = (x[0] + x[1] + x[2]) / 3.0f;
            // Moves each channel away from the mean: 0 changes nothing and -1 gives grey. A factor
            // of 1 turns (1, 0.5, 0) into (1.5, 0.5, -0.5), which stays unclamped unless levels
            // are on.
            for (float& v : x) v = v + p.saturation * (v - m);
        }
        if (p.doLevels) {
            const float range = p.inWhite - p.inBlack;
            for (float& v : x) {
                // Equal black and white points make a step at inBlack rather than a division by
                // zero.
                const float s = range != 0.0f ? ToneSat((v - p.inBlack) / range) : (v >= p.inBlack ? 1.0f : 0.0f);
                // inGrey is the exponent, so values above 1 darken the middle. An input halfway
                // between black and white with inGrey 2 becomes 0.25 of the output range.
                v = p.outBlack + (p.outWhite - p.outBlack) * std::pow(s, p.inGrey);
            }
        }
        for (int i = 0; i < 3; ++i) out[j][i] = x[i];
    }
}

void TonemapStage::DrawEditor() {
    TonemapParams& p = m_params;
    if (ImGui::CollapsingHeader("Touchups")) {
        // The two sections need ID scopes of their own, because both can show a slider labelled
        // "White" and ImGui builds a widget's ID from its label and the ID stack.
        ImGui::PushID("Touchups");
        ImGui::Checkbox("Levels", &p.doLevels);
        if (p.doLevels) {
            ImGui::Columns(3);
            ToneByteSlider("Black", &p.inBlack);
            ImGui::NextColumn();
            ToneByteSlider("White", &p.inWhite);
            ImGui::NextColumn();
            ToneSlider("Grey", &p.inGrey, 0.0f, 2.0f);
            // Ends the three-column row before the two-column one begins.
            ImGui::Columns(1);
            ImGui::Columns(2);
            ToneSlider("Out Black", &p.outBlack, 0.0f, 1.0f);
            ImGui::NextColumn();
            ToneSlider("Out White", &p.outWhite, 0.0f, 1.0f);
            ImGui::Columns(1);
        }
        ImGui::Separator();
        ImGui::Checkbox("Saturation", &p.doSaturation);
        if (p.doSaturation) ToneSlider("Saturation Factor", &p.saturation, -1.0f, 1.0f);
        ImGui::Separator();
        ImGui::Checkbox("Vignette", &p.doVignette);
        if (p.doVignette) {
            ImGui::Columns(2);
            ToneSlider("A", &p.vignetteA, 0.0f, 4.0f);
            ImGui::NextColumn();
            ToneSlider("B", &p.vignetteB, 0.0f, 4.0f);
            ImGui::Columns(1);
        }
        ImGui::PopID();
    }
    ImGui::Separator();
    // Returns before the PushID below, so the ID stack stays balanced when the section is closed.
    if (!ImGui::CollapsingHeader("Tonemapper")) return;
    ImGui::PushID("Tonemapper");
    ToneSlider("Exposure", &p.exposure, 0.0f, 10.0f);
    ToneSlider("Gamma", &p.gamma, 1.0f, 3.0f);
    ImGui::Columns(4);
    ToneSlider("HDR Gain", &p.hdrExposure, 0.0f, 10.0f);
    ImGui::NextColumn();
    ToneSlider("HDR Gamma", &p.hdrGamma, 0.0f, 3.0f);
    ImGui::NextColumn();
    ToneSlider("HDR Scale", &p.hdrScale, 0.0f, 12.5f);
    ImGui::NextColumn();
    ToneSlider("HDR Offset", &p.hdrOffset, 0.0f, 1.0f);
    ImGui::Columns(1);
    ImGui::Columns(2);
    // Combo works on an int, so the type goes through a local and is written back only when a
    // choice is made.
    int curve = int(p.curveType);
    if (ImGui::Combo("Curve", &curve, kToneEditorCurves, kNumCurves)) p.curveType = TonemapParams::CurveType(curve);
    ImGui::NextColumn();
    ToneSlider("Vividness", &p.vividness, 0.0f, 1.0f);
    ImGui::Columns(1);
    ToneCurveSliders(p);

    TonemapEditorSettings& panel = s_editor;
    ImGui::Columns(4);
    ToneSlider("Visualization Scale", &panel.scale, 0.0f, 100.0f);
    ImGui::NextColumn();
    ImGui::Checkbox("Log Scale", &panel.logScale);
    ImGui::NextColumn();
    ImGui::Checkbox("Colored", &panel.coloured);
    ImGui::NextColumn();
    if (panel.coloured) ImGui::ColorEdit3("Color", panel.colour);
    ImGui::Columns(1);

    float samples[kPlotSamples][3];
    // Takes what the last Submit kept, so a moved exposure or curve slider reaches the plot after
    // the next Submit.
    PlotSamples(p, m_curveConstants, m_exposureScale, panel, samples);
    static const char* const kColouredNames[3] = {"R", "G", "B"};
    static const char* const kWhiteName[1] = {""};
    static const ImVec4 kColoured[3] = {ImVec4(1.0f, 0.25f, 0.25f, 1.0f), ImVec4(0.25f, 1.0f, 0.25f, 1.0f),
                                        ImVec4(0.375f, 0.375f, 1.0f, 1.0f)};
    static const ImVec4 kWhite[1] = {ImVec4(1.0f, 1.0f, 1.0f, 1.0f)};
    // Each series starts at its own channel of sample 0, and the getter steps three floats at a
    // time, so index 2 of the second series reads samples[2][1].
    const void* const datas[3] = {&samples[0][0], &samples[0][1], &samples[0][2]};
    // The series count has to agree with the name and colour arrays picked beside it, as the white
    // ones hold a single entry. Without colour, just the first channel is drawn.
    ImGui::PlotMultiEx(0, "##curve", panel.coloured ? 3 : 1, panel.coloured ? kColouredNames : kWhiteName,
                       panel.coloured ? kColoured : kWhite, &ToneEditorPlotValue, datas, ImGui::kPlotSamples,
                       FLT_MAX, FLT_MAX, ImVec2(500.0f, 100.0f));
    ImGui::PopID();
}

}  // namespace tavik
