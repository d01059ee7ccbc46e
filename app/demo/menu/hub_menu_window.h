#pragma once
// The hub's developer window: the hub menu texture in a viewer.
#include "menu/rml_quad.h"

namespace tavik {

class ImGuiHubMenuWindow final : public ImGuiRMLQuadWindowBase {
public:
    static constexpr int kWindowFlags = 64;  // always auto-resize

    explicit ImGuiHubMenuWindow(const OwnId<TextureId>* menuTexture)
        : ImGuiRMLQuadWindowBase("HubMenu", "HubMenu", "HubMenu details", menuTexture) {}

    // "Game", then "Menu", nothing below.
    const char* GetCategory(int level) const override;
    int GetWindowFlags() const override { return kWindowFlags; }
};

}  // namespace tavik
