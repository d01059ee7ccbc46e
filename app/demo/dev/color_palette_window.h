#pragma once
// Developer window "Color Palette Editor": edits a cosine colour gradient.
#include <string>

#include "tavik/core/interface.h"
#include "tavik/imgui/imgui_developer_window.h"
#include "vehicle/cos_gradient.h"

namespace tavik {

class ImGuiLock;

class ColorPaletteWindow : public Interface<ColorPaletteWindow> {
protected:
    ColorPaletteWindow() = default;
    ~ColorPaletteWindow() = default;
};

class ImGuiColorPaletteWindow final : public ColorPaletteWindow, public ImGuiDeveloperWindow {
public:
    ImGuiColorPaletteWindow();
    ~ImGuiColorPaletteWindow() override;

    static constexpr int kSamples = 256;

    const char* GetCategory(int) const override { return "Graphics"; }

    // The plot, the gradient bar, the four editors and the buttons; nothing
    // without a window, a lock, or while the window is closed.
    static void DrawEditor(ImGuiColorPaletteWindow* window, const ImGuiLock* lock);

    // The gradient at t = i / 255 into m_samples.
    void Sample();
    // Offset 0.5, amp 0, freq 1, phase 0 on every channel.
    void Clear();
    // Every channel's terms from five uniform 32-bit draws each.
    void Randomise(u32 (*next)(void* user), void* user);
    // The gradient as a script table, lines ending in "\r\n".
    static std::string ClipboardText(const CosGradient& gradient);
    // Hands the text to the GUI's clipboard callback; nothing without one.
    void CopyToClipboard() const;

    CosGradient m_gradient;
    TVec3<float> m_samples[kSamples];  // kept here: no allocation per frame
};

template <>
struct Implementation<ColorPaletteWindow> {
    using Type = ImGuiColorPaletteWindow;
};

}  // namespace tavik
