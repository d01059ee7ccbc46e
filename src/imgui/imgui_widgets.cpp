#include "tavik/imgui/imgui_widgets.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <cmath>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "tavik/core/assert.h"

namespace tavik {

ImFont* ImGuiFontSlot(int slot) {
    if (!ImGui::GetCurrentContext()) return nullptr;
    if (slot < 1 || slot > 5) slot = 1;
    const ImVector<ImFont*>& fonts = ImGui::GetIO().Fonts->Fonts;
    if (fonts.Size == 0) return nullptr;
    // The renderer's atlas order: Pirulen 14, Pirulen 28, Roboto, Cousine, Digital.
    constexpr int kAtlasIndex[ImGuiFont::COUNT] = {0, 2, 3, 4, 0, 1};
    const int index = kAtlasIndex[slot];
    return fonts[index < fonts.Size ? index : 0];
}

}  // namespace tavik

namespace ImGui {

bool RenamableText(const char*& text, char (&buffer)[256], const char* defaultFormat, int index, const char* label,
                   bool* popupOpen) {
    bool confirmed = false;
    ImGui::PushID(index);
    if (ImGui::Button(label ? label : tavik::ImGuiIcon::kRename)) {
        // Names come from devices and files: copied, never formatted.
        if (text && text[0])
            std::snprintf(buffer, sizeof buffer, "%s", text);
        else if (defaultFormat)
            std::snprintf(buffer, sizeof buffer, defaultFormat, index);
        else
            buffer[0] = 0;
        ImGui::OpenPopup("Rename");
    }
    const bool open = ImGui::BeginPopup("Rename");
    if (open) {
        if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
        bool enter = ImGui::InputText("##name", buffer, sizeof buffer, ImGuiInputTextFlags_EnterReturnsTrue);
        if (ImGui::Button("Rename") || enter) {
            text = buffer;
            confirmed = true;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    ImGui::PopID();
    if (popupOpen) *popupOpen = open && !confirmed;
    return confirmed;
}

void UnderlineLastItem(float thickness) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (!window) return;
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    window->DrawList->AddLine(ImVec2(min.x, max.y), max, ImGui::GetColorU32(ImGuiCol_Text), thickness);
}

void CopyableText(const char* text) {
    if (!text) text = "";
    ImFont* font = tavik::ImGuiFontSlot(tavik::ImGuiFont::Pirulen28);
    if (font) ImGui::PushFont(font);
    ImGui::TextUnformatted(text);
    if (font) ImGui::PopFont();
    UnderlineLastItem(2.0f);
    // The text may hold "###", which would reset a string id: scoped by address.
    ImGui::PushID(static_cast<const void*>(text));
    if (ImGui::BeginPopupContextItem("##copy")) {
        if (ImGui::MenuItem("Copy")) ImGui::SetClipboardText(text);
        ImGui::EndPopup();
    }
    ImGui::PopID();
}

bool ClickableText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    ImGui::TextV(format, args);
    va_end(args);
    if (!ImGui::IsItemHovered()) return false;
    UnderlineLastItem(1.0f);
    return ImGui::IsMouseClicked(ImGuiMouseButton_Left);
}

void HoverTooltip(const char* format, ...) {
    if (!ImGui::IsItemHovered()) return;
    va_list args;
    va_start(args, format);
    ImGui::SetTooltipV(format, args);
    va_end(args);
}

void FullWidthSeparator() {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (!window || window->SkipItems) return;
    const ImVec2 at = window->DC.CursorPos;
    window->DrawList->AddLine(ImVec2(at.x - 9999.0f, at.y), ImVec2(at.x + 9999.0f, at.y),
                              ImGui::GetColorU32(ImGuiCol_Border), 1.0f);
    const bool emptyLine = window->DC.CurrLineSize.y <= 0.0f && window->DC.CursorPos.x <= window->DC.CursorStartPos.x;
    ImGui::ItemSize(ImVec2(0.0f, emptyLine ? ImGui::GetFontSize() : 0.0f));
}

namespace {

// Where a value sits in [min, max]; an empty range puts every value at 0
// rather than dividing by zero.
float PlotFraction(float v, float min, float max) {
    return max != min ? ImSaturate((v - min) / (max - min)) : 0.0f;
}

}  // namespace

void PlotMultiEx(int, const char* label, int numSeries, const char* const* names, const ImVec4* colours,
                 float (*getter)(const void* data, int index), const void* const* datas, int count, float scaleMin,
                 float scaleMax, const ImVec2& size) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (!window || window->SkipItems) return;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 graph(size.x != 0.0f ? size.x : ImGui::CalcItemWidth(),
                       size.y != 0.0f ? size.y : ImGui::GetFontSize() + 2.0f * style.FramePadding.y);
    // Spelled out: a unity batch may have included imgui.h without its vector operators.
    const ImVec2 at = window->DC.CursorPos;
    const ImRect frame(at, ImVec2(at.x + graph.x, at.y + graph.y));
    const ImRect inner(ImVec2(frame.Min.x + style.FramePadding.x, frame.Min.y + style.FramePadding.y),
                       ImVec2(frame.Max.x - style.FramePadding.x, frame.Max.y - style.FramePadding.y));
    const ImGuiID id = window->GetID(label ? label : "");
    ImGui::ItemSize(frame, style.FramePadding.y);
    if (!ImGui::ItemAdd(frame, 0, &frame)) return;
    const bool hovered = ImGui::ItemHoverable(frame, id);
    // Every series has 255 samples, whatever the caller says it has.
    (void)count;
    constexpr int kCount = kPlotSamples;
    if (!getter || !datas || numSeries < 0) numSeries = 0;

    if (scaleMin == FLT_MAX || scaleMax == FLT_MAX) {
        float low = FLT_MAX, high = -FLT_MAX;
        for (int s = 0; s < numSeries; ++s)
            for (int i = 0; i < kCount; ++i) {
                const float v = getter(datas[s], i);
                if (!(v == v)) continue;  // NaN has no place on the scale
                low = ImMin(low, v);
                high = ImMax(high, v);
            }
        if (scaleMin == FLT_MAX) scaleMin = low;
        if (scaleMax == FLT_MAX) scaleMax = high;
    }
    ImGui::RenderFrame(frame.Min, frame.Max, ImGui::GetColorU32(ImGuiCol_FrameBg), true, style.FrameRounding);

    const int res = ImMin(int(graph.x), kCount) - 1;
    auto seriesColour = [&](int s) { return colours ? colours[s] : ImVec4(1.0f, 1.0f, 1.0f, 1.0f); };
    int hoveredIndex = -1;
    if (hovered && inner.Max.x > inner.Min.x) {
        const float t = ImClamp((ImGui::GetIO().MousePos.x - inner.Min.x) / (inner.Max.x - inner.Min.x), 0.0f, 0.9999f);
        const int v = int(t * float(kCount - 1));
        tqAssertMsg(v >= 0 && v < kCount, "v_idx >= 0 && v_idx < values_count");
        hoveredIndex = v;
        ImGui::BeginTooltip();
        ImGui::Text("%8d %8d | Name", v, v + 1);
        for (int s = 0; s < numSeries; ++s)
            ImGui::TextColored(seriesColour(s), "%8.4g %8.4g | %s", getter(datas[s], v % kCount),
                               getter(datas[s], (v + 1) % kCount), names && names[s] ? names[s] : "");
        ImGui::EndTooltip();
    }
    for (int s = 0; s < numSeries; ++s) {
        const ImVec4 c = seriesColour(s);
        const ImU32 colour = ImGui::GetColorU32(c);
        const ImU32 inverse =
            ImGui::ColorConvertFloat4ToU32(ImVec4(1.0f - c.x, 1.0f - c.y, 1.0f - c.z, c.w * style.Alpha));
        float y0 = 1.0f - PlotFraction(getter(datas[s], 0), scaleMin, scaleMax);
        for (int n = 0; n < res; ++n) {
            const float t0 = float(n) / float(res);
            const float t1 = t0 + 1.0f / float(res);
            const int i = int(t0 * float(kCount - 1) + 0.5f);
            tqAssertMsg(i >= 0 && i < kCount, "v1_idx >= 0 && v1_idx < values_count");
            const float y1 = 1.0f - PlotFraction(getter(datas[s], (i + 1) % kCount), scaleMin, scaleMax);
            const ImVec2 p0(ImLerp(inner.Min.x, inner.Max.x, t0), ImLerp(inner.Min.y, inner.Max.y, y0));
            const ImVec2 p1(ImLerp(inner.Min.x, inner.Max.x, t1), ImLerp(inner.Min.y, inner.Max.y, y1));
            window->DrawList->AddLine(p0, p1, i == hoveredIndex ? inverse : colour, 1.0f);
            y0 = y1;
        }
    }
}

bool ChannelToggles(bool* r, bool* g, bool* b, bool* a) {
    bool* const channels[4] = {r, g, b, a};
    static constexpr const char* kLabels[4] = {"R", "G", "B", "A"};
    bool changed = false;
    for (int c = 0; c < 4; ++c) {
        if (!channels[c]) continue;
        if (c > 0) ImGui::SameLine();
        changed |= ImGui::Checkbox(kLabels[c], channels[c]);
        if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
            const bool previous = *channels[c];
            *channels[c] = !previous;
            for (int o = 0; o < 4; ++o)
                if (o != c && channels[o]) *channels[o] = previous;
            changed = true;
        }
    }
    if (r && g && b && a && !*r && !*g && !*b && !*a) {
        *a = true;
        changed = true;
    }
    return changed;
}

bool Knob(const char* label, float* value, float min, float max) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (!window || window->SkipItems || !value) return false;
    const ImGuiStyle& style = ImGui::GetStyle();
    constexpr float kRadius = 20.0f;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const ImVec2 centre(start.x + kRadius, start.y + kRadius);
    ImGui::InvisibleButton(label, ImVec2(2.0f * kRadius, 2.0f * kRadius + style.ItemInnerSpacing.y));
    const bool active = ImGui::IsItemActive();
    bool changed = false;
    const float dx = ImGui::GetIO().MouseDelta.x;
    if (active && dx != 0.0f) {
        *value = ImClamp(*value + (max - min) * 0.005f * dx, min, max);
        changed = true;
    }
    const float t = max != min ? (*value - min) / (max - min) : 0.0f;
    const float angle = IM_PI * 0.75f + t * IM_PI * 1.5f;
    const float cs = ImCos(angle), sn = ImSin(angle);
    ImDrawList* draw = window->DrawList;
    draw->AddCircleFilled(centre, kRadius, ImGui::GetColorU32(ImGuiCol_FrameBg), 16);
    draw->AddLine(ImVec2(centre.x + cs * 8.0f, centre.y + sn * 8.0f), ImVec2(centre.x + cs * 18.0f, centre.y + sn * 18.0f),
                  ImGui::GetColorU32(ImGuiCol_SliderGrabActive), 2.0f);
    draw->AddCircleFilled(centre, 8.0f, ImGui::GetColorU32(active ? ImGuiCol_FrameBgActive : ImGuiCol_FrameBg), 16);
    if (active) {
        ImGui::SetNextWindowPos(ImVec2(start.x - style.WindowPadding.x,
                                       start.y - style.ItemInnerSpacing.y - style.WindowPadding.y));
        ImGui::BeginTooltip();
        ImGui::Text("%.3f", *value);
        ImGui::EndTooltip();
    }
    return changed;
}

bool ColorKnobs(const char* label, float (&rgb)[3], float min, float max) {
    static constexpr const char* kFields[3] = {"R", "G", "B"};
    static constexpr const char* kKnobs[3] = {"r", "g", "b"};
    bool changed = false;
    ImGui::PushID(label ? label : "");
    ImGui::BeginGroup();
    ImGui::PushItemWidth(50.0f);
    ImGui::TextUnformatted(label ? label : "");
    for (int c = 0; c < 3; ++c) {
        if (c > 0) ImGui::SameLine();
        ImGui::BeginGroup();
        changed |= ImGui::InputScalar(kFields[c], ImGuiDataType_Float, &rgb[c], nullptr, nullptr, "%.3f",
                                      ImGuiInputTextFlags_CharsScientific);
        changed |= Knob(kKnobs[c], &rgb[c], min, max);
        ImGui::EndGroup();
    }
    ImGui::SameLine();
    ImGui::BeginGroup();
    const float before = (rgb[0] + rgb[1] + rgb[2]) / 3.0f;
    float all = before;
    bool moved = ImGui::InputScalar("##All", ImGuiDataType_Float, &all, nullptr, nullptr, "%.3f",
                                    ImGuiInputTextFlags_CharsScientific);
    moved |= Knob("All", &all, min, max);
    if (moved && all != before) {
        // From black there is nothing to scale: the channels move together.
        for (float& v : rgb) v = before == 0.0f ? v + all : v * (all / before);
        changed = true;
    }
    ImGui::EndGroup();
    ImGui::PopItemWidth();
    ImGui::EndGroup();
    ImGui::PopID();
    return changed;
}

void ColorGradientBar(const float* rgb, int count) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (!window || window->SkipItems) return;
    constexpr float kWidth = 500.0f, kHeight = 20.0f;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton("##gradient", ImVec2(kWidth, ImGui::GetStyle().ItemInnerSpacing.y + kHeight));
    if (!rgb || count < 2) return;
    auto colour = [&](int i) {
        const float* c = rgb + 3 * i;
        return ImGui::ColorConvertFloat4ToU32(ImVec4(c[0], c[1], c[2], 1.0f));
    };
    const float step = kWidth / float(count - 1);
    for (int i = 0; i + 1 < count; ++i) {
        const ImVec2 a(at.x + step * float(i), at.y);
        const ImVec2 b(at.x + step * float(i + 1), at.y + kHeight);
        const ImU32 left = colour(i), right = colour(i + 1);
        window->DrawList->AddRectFilledMultiColor(a, b, left, right, right, left);
    }
}

}  // namespace ImGui
