/*
 * Fills one camera record from the matrices and lens values handed in, carries over the matrices
 * of the preceding record as history and gives the remaining fields it sets fixed defaults.
 */
#include "render/camera_data.h"

namespace tavik {

// out and previous must be different objects, because view[0] and projection[0] are overwritten
// before previous is read.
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
        // Without history the current matrices stand in, so the two sets show no movement between
        // them.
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

}  // namespace tavik
