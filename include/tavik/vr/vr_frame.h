#pragma once
// The headset's frame, as the renderer drives it: begin, the eyes'
// rectangles and views, end (the eyes submitted and shown on the monitor).
// Served by the device's runtime: OpenVR, the Oculus runtime and the fake
// headset (a fixed head at the origin, 110 degrees of view).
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
// passes far as near for reversed depth). A device of no known runtime is
// reported ("false") and gets identities.
void VrGetViewData(VrDevice& hmd, float nearZ, float farZ, VrEyeViewData (&eyes)[2]);
// Submits the eyes (OpenVR: to its compositor, then the left eye centred on
// the monitor), shows them on the monitor and presents; false when nothing
// was shown.
bool VrEndFrame(VrDevice& hmd, gx::GpuDevice& device);

}  // namespace tavik
