#pragma once
// One view of a frame: where the camera is, its view and projection per eye
// with the previous frame's, its clip distances, field of view and aspect,
// its post-processing factors and how vehicle and HUD code treat it.
#include "tavik/core/math/mat4.h"
#include "tavik/gx/render_pass.h"

namespace tavik {

class VrDevice;

// The six planes of a view's frustum (ExtractFrustumPlanes of view x projection).
struct FrustumPlanes {
    TVec4<float> planes[6];
};

struct alignas(16) CameraData {
    // kind: a single view (eye slot 0), per-eye views still lacking the eye
    // offsets, or views already converted for a headset.
    enum Kind : s32 { kSingle = 0, kPerEye = 1, kHeadset = 2 };

    s32 kind = kSingle;
    Mat4 world = Mat4Identity();  // row 3: the camera position
    Mat4 view[2] = {Mat4Identity(), Mat4()};
    Mat4 headView;
    Mat4 projection[2] = {Mat4Identity(), Mat4()};
    Mat4 previousView[2] = {Mat4Identity(), Mat4()};
    Mat4 previousExtra;
    Mat4 previousProjection[2] = {Mat4Identity(), Mat4()};
    float nearZ = 1.0f;
    float farZ = 2.0f;
    float toneScale = 0.0f;
    float toneOffset = 0.0f;
    float fovY = 1.0f;    // vertical, radians
    float aspect = 1.0f;  // horizontal over vertical
    s32 reserved0 = 0;  // the camera index
    s32 player = 0;
    s32 team = 0;
    u32 reserved1[3];  // the camera system's; left as they are
    TVec4<float> velocity;
    gx::RenderPassViewport viewport{};
    TVec4<float> clipRect;  // normalised device coordinates: min x, min y, max x, max y
    bool hasViewport = false;
    bool inside = false;
    s32 viewMode = 0x7FFFFFFF;
    float vignette = 1.0f;
    float hudFactor = 0.0f;
    u8 viewMask = 0xFF;  // bit k: shows what is drawn for viewport k

    // A single view: the matrices, scalars and velocity; the previous view
    // and projection from previous (both eyes of a headset record), else the
    // current ones; no viewport, no view index, edge fade 1.
    static void Setup(CameraData& out, const Mat4& transform, const Mat4& viewMatrix, const Mat4& projectionMatrix,
                      float nearPlane, float farPlane, float blackout, float flash, float fov, float aspectRatio,
                      const TVec4<float>& velocityOfCamera, const CameraData* previous);

    // World position, w 1: from eye 0's view, or the head view once the
    // record is no single view.
    TVec4<float> GetPosition() const;
    // Turns the record into the headset's two eye views (kind becomes
    // kHeadset); a converted record is left as it is.
    void ConvertToHmd(VrDevice& hmd);
};

}  // namespace tavik
