#pragma once
// A vehicle's developer window, listed under "Game" / "Vehicle".
#include "tavik/core/math/vec.h"
#include "tavik/core/ptr.h"
#include "tavik/imgui/imgui_developer_window.h"

namespace tavik {

class GameVehicle;

class ImGuiGameVehicleWindow final : public ImGuiDeveloperWindow {
public:
    // title must outlive the window (the scene scope holds it).
    ImGuiGameVehicleWindow(const char* title, GameVehicle& vehicle);

    const char* GetCategory(int level) const override;
    // Unsaved-document flag (a "*" after the title) while the vehicle shows.
    int GetWindowFlags() const override;

    Ptr<GameVehicle> m_vehicle;
    TVec4<float> m_smoothedImpulse;
    TVec4<float> m_smoothedAngularImpulse;
    float m_forceScale = 0.1f;
    float m_torqueScale = 0.1f;
    float m_smoothing = 100.0f;
};

}  // namespace tavik
