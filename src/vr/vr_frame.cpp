/*
 * Runs a headset's frame: begin, viewports, view data, end. A call goes to the OpenVR device if
 * there is one, else to the Oculus device, and only then to the fake one, whose work is done in
 * this code. The fake has no compositor: its eye targets, set by VrDevice::Attach, are copied side
 * by side to the monitor target and presented.
 */
#include "tavik/vr/vr_frame.h"

#include <algorithm>
#include <cmath>

#include "tavik/core/assert.h"
#include "tavik/core/profile.h"
#include "tavik/gx/dma_context.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/vr/vr_system.h"
#include "vr/oculus_device.h"
#include "vr/openvr_device.h"

namespace tavik {

namespace {

// The fake runtime; null (reported) for a device of no known runtime.
FakeVrDevice* FakeRuntime(VrDevice& hmd) {
    // Both the kind and the pointer must agree, so a half-set device counts as no runtime and
    // callers take their null path.
    VrDeviceImpl& d = DeviceImpl(hmd);
    return tqVerifyMsg(d.m_kind == VrBackEnd::FakeVr && d.m_fake, "false") ? d.m_fake : nullptr;
}

}  // namespace

bool VrBeginFrame(VrDevice& hmd, gx::GpuDevice& device, bool recentre) {
    if (OpenVrDeviceImpl* openVr = DeviceImpl(hmd).m_openVr) return openVr->BeginFrame(recentre);
    if (OculusDeviceImpl* oculus = DeviceImpl(hmd).m_oculus) return oculus->GetOvrState(device, recentre);
    // The fake has no pose to fetch or recentre; the frame may begin as soon as the device is
    // known to be a fake.
    return FakeRuntime(hmd) != nullptr;
}

void VrGetViewports(VrDevice& hmd, VrViewport (&eyes)[2]) {
    if (OpenVrDeviceImpl* openVr = DeviceImpl(hmd).m_openVr) return openVr->GetViewports(eyes);
    if (OculusDeviceImpl* oculus = DeviceImpl(hmd).m_oculus) return oculus->GetViewports(eyes);
    FakeVrDevice* fake = FakeRuntime(hmd);
    if (!fake) {
        eyes[0] = eyes[1] = {};
        return;
    }
    FutexLock lock(fake->m_lock);
    // Each eye has a target of its own, so both viewports start at 0 and cover the full size.
    for (VrViewport& eye : eyes) eye = {0, u16(fake->m_width), 0, u16(fake->m_height)};
}

void VrGetViewData(VrDevice& hmd, float nearZ, float farZ, VrEyeViewData (&eyes)[2]) {
    if (OpenVrDeviceImpl* openVr = DeviceImpl(hmd).m_openVr) return openVr->GetViewData(nearZ, farZ, eyes);
    if (OculusDeviceImpl* oculus = DeviceImpl(hmd).m_oculus) return oculus->GetViewData(nearZ, farZ, eyes);
    FakeVrDevice* fake = FakeRuntime(hmd);
    if (!fake) {
        eyes[0] = eyes[1] = {Mat4Identity(), Mat4Identity()};
        return;
    }
    FutexLock lock(fake->m_lock);
    tqPROFILE_ZONE("GetViewData");
    const float t = std::tan(kFakeVrViewFov * 0.5f);
    const float depth = farZ - nearZ;
    const Mat4 head = Mat4Identity();  // the fake head never moves
    for (u32 i = 0; i < 2; ++i) {
        Mat4 projection;
        // The field of view is vertical; x is narrowed by height / width. A width of 0 divides by
        // 1 instead.
        projection.rows[0].x = (1.0f / t) * float(fake->m_height) / float(fake->m_width ? fake->m_width : 1);
        projection.rows[1].y = 1.0f / t;
        // Maps view z to depth 0..1 after the divide by w = z: nearZ gives 0, farZ gives farZ /
        // farZ = 1. The two must differ, or depth is 0.
        projection.rows[2].z = farZ / depth;
        projection.rows[2].w = 1.0f;
        projection.rows[3].z = -nearZ * farZ / depth;
        // Eye 0 sits at x = -0.03 and eye 1 at +0.03. The view needs the inverse, which moves the
        // world the other way.
        const Mat4 eye = MulMat4(head, Mat4Translation(TVec3<float>{0.06f * float(i) - 0.03f, 0.0f, 0.0f}));
        eyes[i].eyeTransform = InverseMat4(eye);
        eyes[i].projection = projection;
    }
}

bool VrEndFrame(VrDevice& hmd, gx::GpuDevice& device) {
    if (OpenVrDeviceImpl* openVr = DeviceImpl(hmd).m_openVr) return openVr->SubmitToCompositor();
    if (OculusDeviceImpl* oculus = DeviceImpl(hmd).m_oculus) return oculus->SubmitFrame(device);
    FakeVrDevice* fake = FakeRuntime(hmd);
    if (!fake) return false;
    tqPROFILE_ZONE("SubmitToMonitor");
    const TextureId left(fake->m_leftTarget), right(fake->m_rightTarget), monitor(fake->m_monitorTarget);
    gx::GpuContext* context = device.GetImmediateContext();
    if (context && left.IsValid() && monitor.IsValid()) {
        const gx::TextureInfo eye = device.GetTextureInfo(left);
        const gx::TextureInfo screen = device.GetTextureInfo(monitor);
        // Copies crop and never scale. With eyes of 1000×1200 and a monitor of 1600×900, h is 900,
        // the left eye fills columns 0 to 999 and the right eye's first 600 columns fill the rest.
        // A monitor no wider than one eye shows the left eye alone.
        const u32 h = std::min(eye.height, screen.height);
        const gx::CopyArea leftArea{{0, 0, 0}, {std::min(eye.width, screen.width), h, 1}};
        if (leftArea.max.x && h) context->Copy(ResourceId(monitor), gx::CopyPoint{0, 0, 0}, ResourceId(left), &leftArea);
        if (eye.width < screen.width && right.IsValid() && h) {
            const gx::CopyArea rightArea{{0, 0, 0}, {std::min(eye.width, screen.width - eye.width), h, 1}};
            context->Copy(ResourceId(monitor), gx::CopyPoint{eye.width, 0, 0}, ResourceId(right), &rightArea);
        }
    }
    // Presents even if nothing was copied, so a missing target does not stop the frame.
    device.Present();
    return true;
}

}  // namespace tavik
