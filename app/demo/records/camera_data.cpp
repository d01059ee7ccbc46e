/*
 * Fills a camera record for one view and can turn it into two headset eye views. Setup writes eye
 * slot 0 and takes the last frame's matrices from the previous record; ConvertToHmd then replaces
 * projections and offsets views per eye, using kind to choose the route. GetPosition works before
 * and after the conversion.
 */
#include "records/camera_data.h"

#include "tavik/vr/vr_frame.h"

namespace tavik {

// Leaves kind, headView and the player fields untouched, so they keep what out already held.
void CameraData::Setup(CameraData& out, const Mat4& transform, const Mat4& viewMatrix, const Mat4& projectionMatrix,
                       float nearPlane, float farPlane, float blackout, float flash, float fov, float aspectRatio,
                       const TVec4<float>& velocityOfCamera, const CameraData* previous) {
    out.world = transform;
    out.view[0] = viewMatrix;
    out.projection[0] = projectionMatrix;
    if (previous && previous->kind == kHeadset) {
        for (u32 eye = 0; eye < 2; ++eye) {
            out.previousView[eye] = previous->view[eye];
            out.previousProjection[eye] = previous->projection[eye];
        }
    } else if (previous) {
        out.previousView[0] = previous->view[0];
        out.previousProjection[0] = previous->projection[0];
    } else {
        // With no earlier frame the current matrices stand in, so the view shows no change since
        // the last frame.
        out.previousView[0] = viewMatrix;
        out.previousProjection[0] = projectionMatrix;
    }
    out.nearZ = nearPlane;
    out.farZ = farPlane;
    out.toneScale = blackout;
    out.toneOffset = flash;
    out.fovY = fov;
    out.aspect = aspectRatio;
    out.velocity = velocityOfCamera;
    out.viewport = {};
    out.hasViewport = false;
    out.viewMode = 0x7FFFFFFF;
    out.vignette = 1.0f;
    out.viewMask = 0xFF;
}

TVec4<float> CameraData::GetPosition() const {
    // The inverse of a view matrix places the camera in the world, with the position in row 3. An
    // unrotated view with row 3 at (0, 0, -5) gives (0, 0, 5).
    const Mat4 world = InverseRigid(kind == kSingle ? view[0] : headView);
    return {world.rows[3].x, world.rows[3].y, world.rows[3].z, 1.0f};
}

void CameraData::ConvertToHmd(VrDevice& hmd) {
    // A second pass would apply the eye offsets twice.
    if (kind == kHeadset) return;
    VrEyeViewData eyes[2] = {};
    // Far as near: the eye projections map the far plane to depth 0.
    VrGetViewData(hmd, farZ, nearZ, eyes);
    switch (kind) {
        case kSingle: {
            headView = view[0];
            // Copied first because the pass for eye 0 overwrites previousView[0], which eye 1
            // still needs.
            const Mat4 previous = previousView[0];
            for (u32 e = 0; e < 2; ++e) {
                projection[e] = previousProjection[e] = eyes[e].projection;
                view[e] = MulMat4(eyes[e].eyeTransform, headView);
                previousView[e] = MulMat4(eyes[e].eyeTransform, previous);
            }
            break;
        }
        case kPerEye:
            // Each eye starts from its own view here. headView is not written on this route, yet
            // GetPosition reads it, so it must be filled beforehand.
            for (u32 e = 0; e < 2; ++e) {
                projection[e] = previousProjection[e] = eyes[e].projection;
                view[e] = MulMat4(eyes[e].eyeTransform, view[e]);
                previousView[e] = MulMat4(eyes[e].eyeTransform, previousView[e]);
            }
            break;
        default:
            tqAssertMsg(false, "false");
            break;
    }
    kind = kHeadset;
}

}  // namespace tavik
