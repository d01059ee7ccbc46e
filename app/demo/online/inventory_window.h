#pragma once
// Developer window "Inventory": a header line and the "Show Parts" switch.
// Made by the inventory in its own scope, so it lives exactly as long.
#include "tavik/core/ptr.h"
#include "tavik/imgui/imgui_developer_window.h"

namespace tavik {

class Inventory;

class ImGuiInventoryWindow final : public ImGuiDeveloperWindow {
public:
    static constexpr int kAlwaysAutoResize = 64;
    static constexpr float kFirstUseSize = 1030.0f;

    explicit ImGuiInventoryWindow(Inventory& inventory);
    ~ImGuiInventoryWindow() override { Unregister(); }

    const char* GetCategory(int level) const override { return level == 0 ? "Game" : nullptr; }
    int GetWindowFlags() const override { return kAlwaysAutoResize; }
    void Draw() override;

    Ptr<Inventory> m_inventory;
    bool m_showParts = false;
};

}  // namespace tavik
