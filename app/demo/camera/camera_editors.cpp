// The developer window's widgets of the motions; values are edited in place.
#include <imgui.h>

#include "camera/motion_hardpoint.h"
#include "camera/motion_simple.h"
#include "vehicle/game_vehicle.h"

namespace tavik::camera {

namespace motion {

// Returns false and leaves the attachment as it was when there is no vehicle system or no followed
// vehicle.
bool Hardpoint::SetFromDevCamera(const DevCamera& devCamera, const GameVehicleSystem* vehicles) {
    if (!vehicles || m_vehicle == GameVehicleId()) return false;
    const VehiclePhysicsResult* result = vehicles->GetPhysicsResult(m_vehicle);
    // Without a physics result the body counts as identity, so the developer camera's world pose
    // is stored unchanged.
    const Mat4 body = result ? result->transform : Mat4Identity();
    // Stores the pose relative to the body, so body times attachment gives the developer camera's
    // pose again. InverseRigid needs a body transform of rotation and translation only.
    m_attachTransform = MulMat4(InverseRigid(body), DevCameraTransform(devCamera));
    return true;
}

void Hardpoint::DrawEditor(const DevCamera& devCamera, GameVehicleSystem* vehicles) {
    // The order must match the attachment values, because the chosen index is stored directly.
    static const char* const kItems[] = {"Cockpit", "Bonnet", "Bumper", "Custom"};
    int index = m_attachment;
    if (ImGui::Combo("Attachment", &index, kItems, IM_ARRAYSIZE(kItems)) && index >= 0 && index <= Custom)
        m_attachment = index;
    if (m_attachment != Custom) return;
    // Edits x, y and z of the translation row in place, in the vehicle's space.
    ImGui::InputFloat3("Position", &m_attachTransform.rows[3].x, "%.3f");
    if (ImGui::Button("Set from dev camera")) SetFromDevCamera(devCamera, vehicles);
}

void Orbit::DrawEditor(const DevCamera&, GameVehicleSystem*) {
    ImGui::Checkbox("Looking Forward", &m_lookingForward);
    ImGui::InputFloat("Heading", &m_heading, 0.0f, 0.0f, "%.3f");
    // The limits bind dragging; a number typed into the slider can lie outside them.
    ImGui::SliderFloat("Distance", &m_distance, 0.0f, 100.0f, "%.3f");
    ImGui::SliderFloat("Speed", &m_speed, 0.0f, 1.0f, "%.3f");
    ImGui::SliderFloat("Orbit Scale", &m_orbitScale, 0.0f, 1.0f, "%.3f");
}

void TrackSpline::DrawEditor(const DevCamera&, GameVehicleSystem*) {
    ImGui::InputFloat("Timer", &m_time, 0.0f, 0.0f, "%.3f");
}

}  // namespace motion
}  // namespace tavik::camera
