#include "menu/hub_menu.h"

#include "camera/camera_state.h"
#include "render/camera_data.h"

namespace tavik {

void HubMenu::GetCamera(CameraTarget& out, const TVec4<float>& fallbackLookAt) const {
    const TVec4<float> forward = NormalizeOr(Vec4Sub(fallbackLookAt, m_cameraEye), {0.0f, 0.0f, 1.0f, 0.0f});
    out.m_eye = m_cameraEye;
    out.m_lookAt = Vec4Add(m_cameraEye, Vec4Scale(forward, 5.0f));
    out.m_lookAt.w = m_cameraEye.w;
    out.m_pivot = fallbackLookAt;
    out.m_fov = 50.0f;
    out.m_driftAmplitude = 0.0f;
    out.m_driftAngle = 0.0f;
    out.m_swingAngle = 5.0f;
    out.m_cut = false;
}

void HubMenu::UpdateScene(gx::GpuContext&, const HubMenuVisual&, const CameraData& view, gx::ModelGroup*,
                          MenuRenderer*, const RenderTime& time, StreamingModelPool*) {
    m_sceneUpdates.Note(time, view.viewMask);
}

}  // namespace tavik
