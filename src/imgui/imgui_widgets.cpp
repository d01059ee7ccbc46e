#include "tavik/imgui/imgui_widgets.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <cmath>

#include <cstdio>
#include <cstring>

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

void CopyableText(int fontSlot, const char* text) {
    if (!text) text = "";
    ImFont* font = tavik::ImGuiFontSlot(fontSlot);
    if (font) ImGui::PushFont(font);
    ImGui::TextUnformatted(text);
    if (font) ImGui::PopFont();
    // The text may hold "###", which would reset a string id: scoped by address.
    ImGui::PushID(static_cast<const void*>(text));
    if (ImGui::BeginPopupContextItem("##copy")) {
        if (ImGui::MenuItem("Copy")) ImGui::SetClipboardText(text);
        ImGui::EndPopup();
    }
    ImGui::PopID();
}

namespace {

ImU32 PlotSeriesColour(int series) {
    static const ImU32 kFirst[3] = {IM_COL32(255, 64, 64, 255), IM_COL32(64, 255, 64, 255),
                                    IM_COL32(96, 96, 255, 255)};
    if (series >= 0 && series < 3) return kFirst[series];
    float r, g, b;
    ImGui::ColorConvertHSVtoRGB(std::fmod(0.15f * float(series), 1.0f), 0.8f, 1.0f, r, g, b);
    return ImGui::ColorConvertFloat4ToU32(ImVec4(r, g, b, 1.0f));
}

}  // namespace

void PlotMultiEx(const char* label, int numSeries, const char* const* names,
                 float (*getter)(const void* data, int series, int index), const void* data, int count,
                 float scaleMin, float scaleMax, const ImVec2& size, const unsigned* colours) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (!window || window->SkipItems || !getter) return;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 frameSize(size.x != 0.0f ? size.x : ImGui::CalcItemWidth(),
                           size.y != 0.0f ? size.y : 100.0f);
    // Spelled out: a unity batch may have included imgui.h without its vector operators.
    const ImVec2 at = window->DC.CursorPos;
    const ImRect frame(at, ImVec2(at.x + frameSize.x, at.y + frameSize.y));
    const ImRect inner(ImVec2(frame.Min.x + style.FramePadding.x, frame.Min.y + style.FramePadding.y),
                       ImVec2(frame.Max.x - style.FramePadding.x, frame.Max.y - style.FramePadding.y));
    ImGui::ItemSize(frame, style.FramePadding.y);
    const ImGuiID id = window->GetID(label ? label : "##plot");
    if (!ImGui::ItemAdd(frame, id)) return;
    ImGui::RenderFrame(frame.Min, frame.Max, ImGui::GetColorU32(ImGuiCol_FrameBg), true, style.FrameRounding);

    if (scaleMin == FLT_MAX || scaleMax == FLT_MAX) {
        float low = FLT_MAX, high = -FLT_MAX;
        for (int s = 0; s < numSeries; ++s)
            for (int i = 0; i < count; ++i) {
                const float v = getter(data, s, i);
                if (!(v == v)) continue;  // NaN has no place on the scale
                low = ImMin(low, v);
                high = ImMax(high, v);
            }
        if (scaleMin == FLT_MAX) scaleMin = low;
        if (scaleMax == FLT_MAX) scaleMax = high;
    }
    const float range = scaleMax - scaleMin;
    if (count >= 2 && range > 0.0f && numSeries > 0) {
        ImDrawList* draw = window->DrawList;
        const float stepX = (inner.Max.x - inner.Min.x) / float(count - 1);
        auto pointY = [&](float v) {
            const float t = ImClamp((v - scaleMin) / range, 0.0f, 1.0f);
            return inner.Max.y - t * (inner.Max.y - inner.Min.y);
        };
        for (int s = 0; s < numSeries; ++s) {
            const ImU32 colour = colours ? colours[s] : PlotSeriesColour(s);
            ImVec2 previous(inner.Min.x, pointY(getter(data, s, 0)));
            for (int i = 1; i < count; ++i) {
                const ImVec2 next(inner.Min.x + stepX * float(i), pointY(getter(data, s, i)));
                draw->AddLine(previous, next, colour);
                previous = next;
            }
        }
        if (ImGui::IsItemHovered()) {
            const float t = ImClamp((ImGui::GetIO().MousePos.x - inner.Min.x) / (inner.Max.x - inner.Min.x), 0.0f,
                                    0.9999f);
            const int index = int(t * float(count - 1) + 0.5f);
            ImGui::BeginTooltip();
            ImGui::Text("%d", index);
            for (int s = 0; s < numSeries; ++s)
                ImGui::Text("%s: %.3f", names && names[s] ? names[s] : "", getter(data, s, index));
            ImGui::EndTooltip();
        }
    }
    // The legend, on one line below the frame.
    for (int s = 0; s < numSeries && names; ++s) {
        if (s > 0) ImGui::SameLine();
        ImGui::PushStyleColor(ImGuiCol_Text, colours ? colours[s] : PlotSeriesColour(s));
        ImGui::TextUnformatted(names[s] ? names[s] : "");
        ImGui::PopStyleColor();
    }
}

void ColorGradientBar(const float* rgb, int count, float height) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (!window || window->SkipItems) return;
    constexpr float kWidth = 500.0f;
    const ImVec2 at = window->DC.CursorPos;
    const ImRect bar(at, ImVec2(at.x + kWidth, at.y + height));
    ImGui::ItemSize(bar);
    if (!ImGui::ItemAdd(bar, 0) || !rgb || count <= 0) return;
    auto colour = [&](int i) {
        const float* c = rgb + 3 * i;
        return ImGui::ColorConvertFloat4ToU32(
            ImVec4(ImSaturate(c[0]), ImSaturate(c[1]), ImSaturate(c[2]), 1.0f));
    };
    if (count == 1) {
        window->DrawList->AddRectFilled(bar.Min, bar.Max, colour(0));
        return;
    }
    const float step = kWidth / float(count - 1);
    for (int i = 0; i + 1 < count; ++i) {
        const ImVec2 a(bar.Min.x + step * float(i), bar.Min.y);
        const ImVec2 b(bar.Min.x + step * float(i + 1), bar.Max.y);
        const ImU32 left = colour(i), right = colour(i + 1);
        window->DrawList->AddRectFilledMultiColor(a, b, left, right, right, left);
    }
}

bool ColorChannelsEditor(const char* label, float (&rgb)[3], float min, float max) {
    static constexpr const char* kChannels[3] = {"R", "G", "B"};
    constexpr float kSliderWidth = 40.0f;
    const ImVec2 sliderSize(kSliderWidth, 100.0f);
    bool changed = false;
    ImGui::PushID(label ? label : "");
    ImGui::BeginGroup();
    ImGui::TextUnformatted(label ? label : "");
    for (int c = 0; c < 3; ++c) {
        if (c > 0) ImGui::SameLine();
        ImGui::BeginGroup();
        ImGui::PushID(c);
        ImGui::PushItemWidth(kSliderWidth);
        changed |= ImGui::InputFloat("##value", &rgb[c], 0.0f, 0.0f, "%.3f");
        ImGui::PopItemWidth();
        changed |= ImGui::VSliderFloat(kChannels[c], sliderSize, &rgb[c], min, max, "");
        ImGui::PopID();
        ImGui::EndGroup();
    }
    // "All" moves the largest channel; the others keep their share of it.
    ImGui::SameLine();
    ImGui::BeginGroup();
    float all = ImMax(rgb[0], ImMax(rgb[1], rgb[2]));
    const float before = all;
    ImGui::PushItemWidth(kSliderWidth);
    ImGui::InputFloat("##all", &all, 0.0f, 0.0f, "%.3f");
    ImGui::PopItemWidth();
    ImGui::VSliderFloat("All", sliderSize, &all, min, max, "");
    if (all != before) {
        for (float& v : rgb) v = before != 0.0f ? v * (all / before) : all;
        changed = true;
    }
    ImGui::EndGroup();
    ImGui::EndGroup();
    ImGui::PopID();
    return changed;
}

}  // namespace ImGui
