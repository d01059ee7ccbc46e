#pragma once
// The player vehicle's side and rear-view mirrors: nodes of the vehicle model
// that turn each frame to show a fixed point behind the car, and, for each
// one the main camera sees, an extra view reflected in the mirror's plane.
#include "records/camera_data.h"
#include "tavik/core/math/mat4.h"
#include "tavik/gx/draw_item.h"
#include "tavik/gx/pipeline.h"
#include "tavik/rde/vector.h"

namespace tavik {

namespace gx {
class DrawItemScene;
struct MdlNode;
}  // namespace gx

struct VehicleMirror {
    enum Flags : u32 { HasCalibration = 1, HasSurface = 2, HasTarget = 4, Initialised = 8 };
    u32 flags = 0;
    Mat4 calibration;
    Mat4 surface;
    Mat4 current;
    TVec4<float> target;
    u32 node = 0;
};

struct MirrorDrawInfo {
    TVec4<float> plane;  // world space; the first eye on its positive side
    rde::vector<gx::DrawItemKey> ldrItems;
    rde::vector<gx::DrawItemKey> ldrOnHdrItems;
    CameraData camera;
};

// A frame's mirror views, after its regular views.
struct MirrorList {
    u32 regularViews = 0;
    rde::vector<MirrorDrawInfo> views;
};

class VehicleMirrors {
public:
    static constexpr u32 kMirrors = 3;
    struct Names {
        const char* calibration;
        const char* surface;
        float target[3];
        u32 mode;
    };
    // Left, right, rear.
    static const Names kNames[kMirrors];

    // A node of the vehicle model, by name; always answers "continue" (0).
    u8 OnModelNode(const char* name, const Mat4& modelTransform, u32 nodeId);
    // viewer: the camera position in vehicle space.
    void Update(const TVec4<float>& viewer, float blendTime);
    bool UpdateMirror(u32 index, const TVec4<float>& viewer, u32 mode, float blendTime);
    void UpdateNodes(gx::DrawItemScene& scene, const Mat4& vehicleWorld);
    u32 CollectViews(const CameraData& main, const TVec4<float> (&planes)[6], gx::DrawItemScene& scene,
                     gx::StageIndex ldr, gx::StageIndex ldrOnHdr, rde::vector<MirrorDrawInfo>& out);

    Mat4 m_vehicleWorld = Mat4Identity();
    VehicleMirror m_mirrors[kMirrors];
};

// min x, min y, max x, max y in normalised device coordinates; sphere: centre xyz, radius w.
TVec4<float> MirrorScreenRect(const CameraData& camera, const TVec4<float>& sphere);
Mat4 MirrorCullProjection(const CameraData& camera);
Mat4 LerpRigid(const Mat4& a, const Mat4& b, float t);
Mat4 LerpTransform(const Mat4& a, const Mat4& b, float t);

}  // namespace tavik
