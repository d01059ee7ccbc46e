#pragma once
// Developer window "VehicleParts": the inventory's requests, the assembled
// vehicles as part trees and the spare parts.
#include "tavik/imgui/imgui_developer_window.h"

namespace tavik {

class VehicleParts;

class ImGuiVehiclePartsWindow final : public ImGuiDeveloperWindow {
public:
    static constexpr int kAlwaysAutoResize = 64;
    static constexpr float kFirstUseSize = 1030.0f;

    explicit ImGuiVehiclePartsWindow(VehicleParts& parts);
    ~ImGuiVehiclePartsWindow() override;

    const char* GetCategory(int level) const override;
    int GetWindowFlags() const override { return kAlwaysAutoResize; }
    void Draw() override;

private:
    VehicleParts* m_parts;
};

}  // namespace tavik
