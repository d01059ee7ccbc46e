/*
 * Draws an editor for a cosine gradient and works on the window's own m_gradient. While the window
 * is visible, DrawEditor evaluates the gradient into m_samples, feeds that array to the plot and
 * the colour bar, and then lets the knobs and buttons change the gradient, so an edit shows in the
 * curves on the next frame. The same state goes out as script text through CopyToClipboard.
 */
#include "dev/color_palette_window.h"

#include <imgui.h>

#include <sstream>

#include "tavik/core/math/random.h"
#include "tavik/core/service_life.h"
#include "tavik/imgui/imgui_lock.h"
#include "tavik/imgui/imgui_widgets.h"

namespace tavik {

namespace {

// As a float this rounds to 2^32, and so does the largest 32-bit draw, so the quotient runs from 0
// to 1 with both ends included.
constexpr float kPaletteMaxDraw = 4294967295.0f;  // 2^32 - 1
constexpr float kPalettePi = 3.1415927f;

static_assert(sizeof(TVec3<float>) == 3 * sizeof(float), "samples are handed on as packed RGB");

// data is the channel's first sample: samples are three floats apart.
float PaletteSampleChannel(const void* data, int index) { return static_cast<const float*>(data)[3 * index]; }

u32 PaletteThreadDraw(void*) { return u32(GetThreadRandom()()); }

void PaletteTerm(std::ostringstream& out, const char* name, const TVec3<float>& v) {
    out << '\t' << name << "= { " << v.x << ", " << v.y << ", " << v.z << " },\r\n";
}

bool PaletteEditor(const char* label, TVec3<float>& v, float min, float max) {
    float rgb[3] = {v.x, v.y, v.z};
    // The knobs edit a copy, which is written back only when they report a change.
    if (!ImGui::ColorKnobs(label, rgb, min, max)) return false;
    v = {rgb[0], rgb[1], rgb[2]};
    return true;
}

}  // namespace

ImGuiColorPaletteWindow::ImGuiColorPaletteWindow() : ImGuiDeveloperWindow("Color Palette Editor") {
    internal::ReportServiceLife("ColorPaletteWindow", this, true);
}

ImGuiColorPaletteWindow::~ImGuiColorPaletteWindow() {
    Unregister();
    internal::ReportServiceLife("ColorPaletteWindow", this, false); }

void ImGuiColorPaletteWindow::Sample() {
    // The divisor is kSamples - 1, so i = 255 lands on t = 1 and both ends of the gradient are
    // sampled.
    for (int i = 0; i < kSamples; ++i) m_samples[i] = m_gradient.Evaluate(float(i) * (1.0f / 255.0f));
}

void ImGuiColorPaletteWindow::Clear() {
    m_gradient.offset = {0.5f, 0.5f, 0.5f};
    m_gradient.amp = {0.0f, 0.0f, 0.0f};
    m_gradient.freq = {1.0f, 1.0f, 1.0f};
    m_gradient.phase = {0.0f, 0.0f, 0.0f};
}

// Takes fifteen draws in a fixed order, per channel offset, amp, two for freq, then phase; another
// order would give a different gradient from the same sequence. A null next falls back to the
// thread's generator.
void ImGuiColorPaletteWindow::Randomise(u32 (*next)(void* user), void* user) {
    if (!next) next = &PaletteThreadDraw;
    for (u32 c = 0; c < 3; ++c) {
        m_gradient.offset[c] = float(next(user)) / kPaletteMaxDraw;
        m_gradient.amp[c] = float(next(user)) / kPaletteMaxDraw;
        const float f1 = float(next(user)) / kPaletteMaxDraw;
        const float f2 = float(next(user)) / kPaletteMaxDraw;
        // Multiplying two draws favours low frequencies: the mean is a quarter of pi, where a
        // single draw would give half of pi.
        m_gradient.freq[c] = f1 * f2 * kPalettePi;
        m_gradient.phase[c] = float(next(user)) * (2.0f * kPalettePi) / kPaletteMaxDraw - kPalettePi;
    }
}

// Numbers carry the stream's default six significant digits, so pasted terms may differ slightly
// from the live ones.
std::string ImGuiColorPaletteWindow::ClipboardText(const CosGradient& gradient) {
    std::ostringstream out;
    out << "gradient = {\r\n";
    PaletteTerm(out, "offset ", gradient.offset);
    PaletteTerm(out, "amp    ", gradient.amp);
    PaletteTerm(out, "freq   ", gradient.freq);
    PaletteTerm(out, "phase  ", gradient.phase);
    out << "}\r\n";
    return out.str();
}

void ImGuiColorPaletteWindow::CopyToClipboard() const {
    if (!ImGui::GetCurrentContext()) return;
    ImGuiIO& io = ImGui::GetIO();
    if (!io.SetClipboardTextFn) return;
    const std::string text = ClipboardText(m_gradient);
    io.SetClipboardTextFn(io.ClipboardUserData, text.c_str());
}

void ImGuiColorPaletteWindow::DrawEditor(ImGuiColorPaletteWindow* window, const ImGuiLock* lock) {
    if (!window || !lock || !*lock || !window->IsOpen()) return;
    ImGuiWindow guiWindow(*lock, *window);
    if (!guiWindow.IsVisible()) return;
    window->Sample();
    static const char* const kNames[3] = {"R", "G", "B"};
    static const ImVec4 kColours[3] = {ImVec4(1.0f, 0.0f, 0.0f, 1.0f), ImVec4(0.0f, 1.0f, 0.0f, 1.0f),
                                       ImVec4(0.0f, 0.0f, 1.0f, 1.0f)};
    // Each pointer starts at another component of sample 0, and PaletteSampleChannel steps three
    // floats per index from there: index 2 of G reads m_samples[2].y.
    const void* const datas[3] = {&window->m_samples[0].x, &window->m_samples[0].y, &window->m_samples[0].z};
    ImGui::PlotMultiEx(0, "##gradient", 3, kNames, kColours, &PaletteSampleChannel, datas, ImGui::kPlotSamples, 0.0f,
                       1.0f, ImVec2(500.0f, 100.0f));
    ImGui::ColorGradientBar(&window->m_samples[0].x, kSamples);

    CosGradient& g = window->m_gradient;
    PaletteEditor("Offset", g.offset, 0.0f, 1.0f);
    ImGui::SameLine();
    PaletteEditor("Amp", g.amp, 0.0f, 1.0f);
    ImGui::SameLine();
    PaletteEditor("Freq", g.freq, 0.0f, kPalettePi);
    ImGui::SameLine();
    PaletteEditor("Phase", g.phase, -kPalettePi, kPalettePi);
    ImGui::SameLine();

    ImGui::BeginGroup();
    if (ImGui::Button("Clear")) window->Clear();
    if (ImGui::Button("Randomise")) window->Randomise(&PaletteThreadDraw, nullptr);
    const bool copy = ImGui::Button("Copy to clipboard");
    ImGui::EndGroup();
    // The false turns off key repeat, so holding Ctrl+C copies once.
    if (copy || (ImGui::GetIO().KeyCtrl && ImGui::IsKeyPressed('C', false))) window->CopyToClipboard();
}

}  // namespace tavik
