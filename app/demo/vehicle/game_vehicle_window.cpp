#include "vehicle/game_vehicle_window.h"

#include "vehicle/game_vehicle.h"

namespace tavik {

namespace {
constexpr int kUnsavedDocument = 1 << 20;
}

ImGuiGameVehicleWindow::ImGuiGameVehicleWindow(const char* title, GameVehicle& vehicle)
    : ImGuiDeveloperWindow(title), m_vehicle(&vehicle) {}

const char* ImGuiGameVehicleWindow::GetCategory(int level) const {
    if (level == 0) return "Game";
    if (level == 1) return "Vehicle";
    return nullptr;
}

int ImGuiGameVehicleWindow::GetWindowFlags() const {
    return m_vehicle && m_vehicle->m_activeVisual ? kUnsavedDocument : 0;
}

}  // namespace tavik
