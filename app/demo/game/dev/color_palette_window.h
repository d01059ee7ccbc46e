/*
 * Pairs an abstract window interface with its ImGui implementation, which holds the gradient; the
 * Implementation specialization at the end names the class that stands for the interface.
 */
#pragma once
// Developer window "Color Palette Editor": edits a cosine colour gradient.
#include "tavik/core/interface.h"
#include "tavik/imgui/imgui_developer_window.h"
#include "vehicle/cos_gradient.h"

namespace tavik {

class ColorPaletteWindow : public Interface<ColorPaletteWindow> {
protected:
    ColorPaletteWindow() = default;
    // Protected and not virtual: code outside cannot delete a window through this interface.
    ~ColorPaletteWindow() = default;
};

class ImGuiColorPaletteWindow final : public ColorPaletteWindow, public ImGuiDeveloperWindow {
public:
    ImGuiColorPaletteWindow();
    ~ImGuiColorPaletteWindow() override;

    const char* GetCategory(int) const override { return "Graphics"; }

    CosGradient m_gradient;
};

template <>
struct Implementation<ColorPaletteWindow> {
    using Type = ImGuiColorPaletteWindow;
};

}  // namespace tavik
