#pragma once
// A vehicle's developer window, listed under "Game" / "Vehicle": live
// read-outs of the car model, the five debug switches of the row, the
// configuration editor, and the row's debug drawing in the 3D view.
#include "vehicle/vd_vehicle.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/ptr.h"
#include "tavik/imgui/imgui_developer_window.h"

namespace tavik {

class DebugDrawContext;
class GameVehicle;
class ImGuiLock;

class ImGuiGameVehicleWindow final : public ImGuiDeveloperWindow {
public:
    static constexpr u32 kContactHistory = 64;

    // title must outlive the window (the scene scope holds it).
    ImGuiGameVehicleWindow(const char* title, GameVehicle& vehicle);
    ~ImGuiGameVehicleWindow() override;

    const char* GetCategory(int level) const override;
    // Unsaved-document flag (a "*" after the title) while the vehicle shows.
    int GetWindowFlags() const override;
    // Only the tuned vehicle's window shows in the minimal GUI.
    bool ShowInMinimalGui() const override;

    // Once a frame: the panel when the window is open (lock may be null:
    // no GUI), then the 3D drawing into debugDraw (may be null) when a draw
    // switch is on. dt 0 records no contacts.
    using ImGuiDeveloperWindow::Draw;
    void Draw(DebugDrawContext* debugDraw, const ImGuiLock* lock, float dt);

    Ptr<GameVehicle> m_vehicle;
    TVec4<float> m_smoothedImpulse;
    TVec4<float> m_smoothedAngularImpulse;
    float m_forceScale = 0.1f;
    float m_torqueScale = 0.1f;
    float m_smoothing = 100.0f;
    WheelContact m_contactHistory[kContactHistory];
    float m_contactRadii[kContactHistory] = {};
    u32 m_historyIndex = 0;
    // The configuration being edited; kept here so its editor keeps its
    // ids (and open nodes) from frame to frame.
    VehicleConfig m_editConfig;
};

}  // namespace tavik
