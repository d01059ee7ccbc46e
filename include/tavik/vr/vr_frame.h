#pragma once
// The headset's frame, as the renderer drives it: begin, the eyes'
// rectangles and views, end (the eyes submitted and shown on the monitor).
// Served by the device's runtime: the Oculus runtime and the fake headset (a
// fixed head at the origin, 110 degrees of view); OpenVR's frame does not
// begin yet.
#include "tavik/core/math/mat4.h"
#include "tavik/core/types.h"

namespace tavik {

class VrDevice;
namespace gx {
class GpuDevice;
}

// One eye's view as the runtime delivers it: the eye transform (head space
// to eye space) and the eye's projection.
struct VrEyeViewData {
    Mat4 eyeTransform;
    Mat4 projection;
};

// An eye's rectangle on its target, in pixels.
struct VrViewport {
    u16 x, width, y, height;
};

// The fake headset's projection angle; its GetFov reports 100 degrees.
inline constexpr float kFakeVrViewFov = 1.9198622f;

// Starts a headset frame; false when it cannot begin. recentre: the seated
// pose becomes the origin.
bool VrBeginFrame(VrDevice& hmd, gx::GpuDevice& device, bool recentre);
// The left and right eye rectangles on the eye targets.
void VrGetViewports(VrDevice& hmd, VrViewport (&eyes)[2]);
// Both eyes for the clip distances the runtime is handed (the renderer
// passes far as near for reversed depth). OpenVR gives identities; a device
// of no known runtime is reported ("false") and gets them too.
void VrGetViewData(VrDevice& hmd, float nearZ, float farZ, VrEyeViewData (&eyes)[2]);
// Shows the eye images on the monitor (the left eye at x 0, the right eye
// beside it when the monitor is wide enough) and presents.
bool VrEndFrame(VrDevice& hmd, gx::GpuDevice& device);

}  // namespace tavik
