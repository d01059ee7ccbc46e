/*
 * Aims a vehicle's three mirrors at fixed targets for the current viewer and builds the reflected
 * cameras that render their images. OnModelNode gathers the calibration and surface nodes, Update
 * turns each mirror in model space, and UpdateNodes writes the result to the scene. CollectViews
 * then works from the vehicle transform that UpdateNodes stored, so it has to run after it. Flags
 * on each mirror record which inputs have arrived, and a mirror without its calibration node is
 * skipped throughout.
 */
#include "render/vehicle_mirrors.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tavik/core/assert.h"
#include "tavik/core/math/vec.h"
#include "tavik/gx/draw_item_scene.h"

namespace tavik {

using V4 = TVec4<float>;

namespace {

// With w = 0 a transform's translation has no effect on the vector; Point sets w = 1 so that it
// does.
V4 Axis(const V4& v) { return {v.x, v.y, v.z, 0.0f}; }
V4 Point(const V4& v) { return {v.x, v.y, v.z, 1.0f}; }
// A vector that cannot be normalised becomes zero instead of NaN.
V4 Unit(const V4& v) { return Axis(NormalizeOr(Axis(v), V4{0.0f, 0.0f, 0.0f, 0.0f})); }
V4 Lerp(const V4& a, const V4& b, float t) { return Vec4Add(Vec4Scale(a, 1.0f - t), Vec4Scale(b, t)); }

gx::DrawLayer* LayerOfNode(gx::DrawItemScene& scene, u32 node) {
    // A node id carries its layer in the masked bits; zero there means no layer.
    const u32 layerId = node & gx::kLayerMaskShifted;
    if (!tqVerifyMsg(layerId != 0, "sceneIdx")) return nullptr;
    return scene.GetLayer(layerId);
}

// Reflects a camera-to-world transform in the plane n.p + d = 0.
Mat4 Reflect(const Mat4& m, const V4& n, float d) {
    Mat4 r = m;
    // Axes are directions, so the plane's offset d matters only for the position below. The normal
    // must have unit length. With n = (0, 0, 1) and d = -2, a camera at z = 5 moves to 5 - 2 * (5
    // - 2) = -1, as far behind the plane as it was in front.
    for (u32 i = 0; i < 3; ++i) r.rows[i] = Vec4Sub(Axis(m.rows[i]), Vec4Scale(n, 2.0f * Dot(n, m.rows[i])));
    const V4 p = Point(m.rows[3]);
    r.rows[3] = Point(Vec4Sub(p, Vec4Scale(n, 2.0f * (Dot(n, p) + d))));
    return r;
}

// Inverse of an orthonormal frame that may be mirrored (the reflection
// flips handedness, which the transpose handles as well).
Mat4 InverseFrame(const Mat4& m) {
    Mat4 r = Mat4Identity();
    for (u32 i = 0; i < 3; ++i) {
        // Transposing inverts the rotation only while the axes have unit length and right angles;
        // a scaled frame would come out wrong.
        r.rows[i] = {m.rows[0][i], m.rows[1][i], m.rows[2][i], 0.0f};
    }
    const V4 p = m.rows[3];
    r.rows[3] = {-Dot(p, m.rows[0]), -Dot(p, m.rows[1]), -Dot(p, m.rows[2]), 1.0f};
    return r;
}

}  // namespace

// Each entry holds the calibration node, the surface node, the target point in the vehicle's model
// space and the mode that selects the sideways offset in UpdateMirror.
const VehicleMirrors::Names VehicleMirrors::kNames[kMirrors] = {
    {"mirror_side_left_callibration", "mirror_side_left", {0.2f, 0.75f, -3.0f}, 2},
    {"mirror_side_right_callibration", "mirror_side_right", {-0.2f, 0.75f, -3.0f}, 1},
    {"mirror_rear_callibration", "mirror_rear", {0.3f, 0.8f, -10.0f}, 0},
};

Mat4 LerpRigid(const Mat4& a, const Mat4& b, float t) {
    Mat4 r;
    // Each axis is normalised again because a straight blend shortens it: halfway between two
    // perpendicular unit axes the length is about 0.71.
    for (u32 i = 0; i < 3; ++i) r.rows[i] = Unit(Lerp(Axis(a.rows[i]), Axis(b.rows[i]), t));
    r.rows[3] = Point(Lerp(a.rows[3], b.rows[3], t));
    return r;
}

// Blends direction and scale apart, so turning does not shrink the axes. Axis lengths of 1 and 3
// at t = 0.5 give 2.
Mat4 LerpTransform(const Mat4& a, const Mat4& b, float t) {
    Mat4 r = LerpRigid(a, b, t);
    for (u32 i = 0; i < 3; ++i) {
        const float length = (1.0f - t) * Length(Axis(a.rows[i])) + t * Length(Axis(b.rows[i]));
        r.rows[i] = Vec4Scale(r.rows[i], length);
    }
    return r;
}

u8 VehicleMirrors::OnModelNode(const char* name, const Mat4& transform, u32 nodeId) {
    if (!name) return 0;
    for (u32 i = 0; i < kMirrors; ++i) {
        VehicleMirror& m = m_mirrors[i];
        if (strcmp(name, kNames[i].calibration) == 0) {
            m.flags |= VehicleMirror::HasCalibration;
            m.calibration = transform;
            // Until the first UpdateMirror the mirror rests in its calibration pose, stripped of
            // scale. Later visits to the node leave the blended pose alone.
            if (!(m.flags & VehicleMirror::Initialised)) {
                m.current = transform;
                for (u32 k = 0; k < 3; ++k) {
                    const V4 unit = Unit(transform.rows[k]);
                    m.current.rows[k] = {unit.x, unit.y, unit.z, transform.rows[k].w};
                }
            }
            // A surface node takes precedence as the node to move, whichever of the two is visited
            // first.
            if (!(m.flags & VehicleMirror::HasSurface)) m.node = nodeId;
        } else if (strcmp(name, kNames[i].surface) == 0) {
            m.flags |= VehicleMirror::HasSurface;
            m.surface = transform;
            m.node = nodeId;
        }
    }
    return 0;
}

void VehicleMirrors::Update(const V4& viewer, float blendTime) {
    for (u32 i = 0; i < kMirrors; ++i) {
        // Targets are set before any mirror is updated, since UpdateMirror refuses one without
        // HasTarget.
        m_mirrors[i].flags |= VehicleMirror::HasTarget;
        m_mirrors[i].target = {kNames[i].target[0], kNames[i].target[1], kNames[i].target[2], 0.0f};
    }
    for (u32 i = 0; i < kMirrors; ++i) UpdateMirror(i, viewer, kNames[i].mode, blendTime);
}

bool VehicleMirrors::UpdateMirror(u32 index, const V4& viewer, u32 mode, float blendTime) {
    if (index >= kMirrors) return false;
    VehicleMirror& m = m_mirrors[index];
    const u32 needed = VehicleMirror::HasCalibration | VehicleMirror::HasTarget;
    if ((m.flags & needed) != needed) return false;
    const V4 c0 = Unit(m.calibration.rows[0]);
    const V4 c2 = Unit(m.calibration.rows[2]);
    const V4 p0 = Point(m.calibration.rows[3]);
    // The mirror turns about its surface node if it has one, while the angles below are still
    // measured from the calibration point.
    const V4 framePosition = (m.flags & VehicleMirror::HasSurface) ? m.surface.rows[3] : p0;
    V4 d = Unit(Vec4Sub(Point(viewer), p0));
    // Tells which side of the calibration's z axis the viewer is on; it also sets the direction of
    // the sideways offset.
    const float s = Dot(c2, d) >= 0.0f ? 1.0f : -1.0f;
    // Uses the row with its scale, so the length of the calibration node's x axis sets how far
    // modes 1 and 2 shift the aiming point.
    const V4 j = Vec4Scale(Axis(m.calibration.rows[0]), s);
    V4 p = p0;
    if (mode == 1) p = Vec4Sub(p0, j);
    if (mode == 2) p = Vec4Add(p0, j);
    // The aiming point has moved, so the direction to the viewer is taken again.
    if (mode == 1 || mode == 2) d = Unit(Vec4Sub(Point(viewer), p));
    const V4 e = Unit(Vec4Sub(Point(m.target), p));
    // A mirror shows the target when its normal halves the angle between viewer and target.
    // Directions (0, 0, 1) and (1, 0, 0) give about (0.71, 0, 0.71).
    V4 normal = Unit(Vec4Add(d, e));
    if (s < 0.0f) normal = Vec4Scale(normal, -1.0f);
    // Two cross products give axes at right angles to the normal, with x kept as close to the
    // calibration's x axis as the normal allows.
    const V4 y = Unit(Cross(normal, c0));
    const V4 x = Unit(Cross(y, normal));
    Mat4 t;
    t.rows[0] = x;
    t.rows[1] = y;
    t.rows[2] = normal;
    t.rows[3] = framePosition;
    m.flags |= VehicleMirror::Initialised;
    // Zero means jump to the new pose; the formula below would give a keep of 1 and never move.
    if (blendTime == 0.0f) {
        m.current = t;
    } else {
        // The share of the old pose halves for every 0.5 of blend time. Shares multiply, so two
        // steps of 0.25 keep as much as one of 0.5. The clamp stops a negative time from
        // overshooting.
        const float keep = std::clamp(std::exp2(-2.0f * blendTime), 0.0f, 1.0f);
        m.current = LerpTransform(m.current, t, 1.0f - keep);
    }
    return true;
}

void VehicleMirrors::UpdateNodes(gx::DrawItemScene& scene, const Mat4& vehicleWorld) {
    // Kept for CollectViews, which needs the same vehicle transform to place the mirror planes.
    m_vehicleWorld = vehicleWorld;
    for (const VehicleMirror& m : m_mirrors) {
        if (!(m.flags & VehicleMirror::HasCalibration) || m.node == 0) continue;
        gx::DrawLayer* layer = LayerOfNode(scene, m.node);
        if (layer) layer->SetNodeWorld(gx::NodeId(m.node), MulMat4(vehicleWorld, m.current), true);
    }
}

// Appends an entry for each mirror in view and returns how many it added; entries already in the
// list stay. A mirror is left out if it has no layer or bounds, lies outside the planes, or lacks
// draw items for either stage.
u32 VehicleMirrors::CollectViews(const CameraData& main, const V4 (&planes)[6], gx::DrawItemScene& scene,
                                 gx::StageIndex ldr, gx::StageIndex ldrOnHdr, rde::vector<MirrorDrawInfo>& out) {
    out.reserve(out.size() + kMirrors);
    u32 count = 0;
    const u32 eyes = main.kind == CameraData::kSingle ? 1u : 2u;
    for (const VehicleMirror& m : m_mirrors) {
        if (!(m.flags & VehicleMirror::HasCalibration)) continue;
        const V4 point = TransformVec4(m_vehicleWorld, Point(m.calibration.rows[3]));
        V4 n = Unit(TransformVec4(m_vehicleWorld, Axis(m.current.rows[2])));
        // Makes n.p + d zero at the mirror's point: with n = (0, 1, 0) and a point at height 2, d
        // is -2.
        float d = -Dot(n, point);
        gx::DrawLayer* layer = m.node ? LayerOfNode(scene, m.node) : nullptr;
        V4 sphere;
        if (!layer || !layer->GetNodeBounds(gx::NodeId(m.node), sphere)) continue;
        bool visible = true;
        // The planes face outwards and sphere.w is the radius. With radius 0.1, a centre 0.05
        // outside a plane still counts as visible and one 0.1 outside does not.
        for (const V4& plane : planes) visible &= Dot(plane, sphere) + plane.w < sphere.w;
        if (!visible) continue;
        out.push_back(MirrorDrawInfo());
        MirrorDrawInfo& info = out.back();
        if (!layer->GetNodeDrawItems(info.ldrItems, 0, gx::NodeId(m.node), ldr) ||
            !layer->GetNodeDrawItems(info.ldrOnHdrItems, 0, gx::NodeId(m.node), ldrOnHdr)) {
            // Takes back the entry pushed above, so the list holds only mirrors with items for
            // both stages.
            out.pop_back();
            continue;
        }
        CameraData& camera = info.camera;
        camera = main;
        camera.kind = eyes == 1 ? CameraData::kSingle : CameraData::kPerEye;
        camera.toneScale = 1.0f;
        camera.toneOffset = 0.0f;
        // Measured with the main camera, because it is the mirror's own place on the main screen.
        camera.clipRect = MirrorScreenRect(main, sphere);
        for (u32 e = 0; e < eyes; ++e) {
            const Mat4 eyeWorld = InverseRigid(main.view[e]);
            camera.view[e] = InverseFrame(Reflect(eyeWorld, n, d));
            camera.projection[e] = main.projection[e];
            // Reflecting the view reverses triangle winding; negating clip x reverses it again, so
            // culling works as in the main view. The image comes out flipped left to right.
            for (V4& row : camera.projection[e].rows) row.x = -row.x;
            if (e == 0) {
                const V4 toEye = Unit(Vec4Sub(Point(eyeWorld.rows[3]), point));
                // Turns the stored plane to face the first eye. Changing the sign of both n and d
                // describes the same plane, and Reflect gives the same result, so the second eye
                // is unaffected.
                if (Dot(n, toEye) < 0.0f) {
                    n = Vec4Scale(n, -1.0f);
                    d = -d;
                }
            }
        }
        info.plane = {n.x, n.y, n.z, d};
        ++count;
    }
    return count;
}

// Bounds a sphere on screen in normalised device coordinates: x and y hold the minimum, z and w
// the maximum, joined over both eyes. With a 90 degree field of view and aspect 1, a sphere of
// radius 1 straight ahead at depth 10 gives about -0.1 to 0.1 on both axes.
V4 MirrorScreenRect(const CameraData& camera, const V4& sphere) {
    // Starts inside out so that the first point sets every side. If no point is usable it stays
    // that way, and MirrorCullProjection treats it as empty.
    V4 rect{1.0f, 1.0f, -1.0f, -1.0f};
    const float u[2] = {1.0f / std::sin(std::atan(std::tan(camera.fovY * 0.5f) * camera.aspect)),
                        1.0f / std::sin(camera.fovY * 0.5f)};
    const V4 centre = Point(sphere);
    const float r = sphere.w;
    const u32 eyes = camera.kind == CameraData::kSingle ? 1u : 2u;
    for (u32 e = 0; e < eyes; ++e) {
        const Mat4 vp = MulMat4(camera.projection[e], camera.view[e]);
        const Mat4 w = InverseRigid(camera.view[e]);
        const V4 p = Point(w.rows[3]);
        const V4 jv = Vec4Sub(centre, p);
        const float jl = Length(jv);
        // An eye at the sphere's centre has no direction to it, and the division below needs one.
        if (jl <= 0.0f) continue;
        const V4 nv = Vec4Scale(jv, 1.0f / jl);
        const V4 f = Axis(w.rows[2]);
        for (u32 axis = 0; axis < 2; ++axis) {
            const V4 a = Axis(w.rows[axis]);
            // Removing the part along this screen axis leaves the offset in the plane of the other
            // axis and the view direction, so each axis is solved on its own.
            const V4 v = Vec4Sub(jv, Vec4Scale(a, Dot(jv, a)));
            const float x0 = Dot(v, f);
            const float vl = Length(v);
            if (vl <= 0.0f || x0 == 0.0f) continue;
            const float cosine = x0 / vl;
            // The max catches a cosine that rounding has pushed slightly past 1, which would make
            // the root NaN.
            const float tangent = std::sqrt(std::max(0.0f, 1.0f - cosine * cosine)) / cosine;
            const float bigU = u[axis] / cosine;
            const float y = u[axis] * r / x0;
            const float k1 = y * y * tangent / ((bigU - y * tangent) * cosine) + y / cosine;
            const float k2 = y / cosine - y * y * tangent / ((bigU + y * tangent) * cosine);
            const V4 base = Vec4Add(p, Vec4Scale(nv, bigU));
            const V4 points[2] = {Point(Vec4Add(base, Vec4Scale(a, k1))), Point(Vec4Sub(base, Vec4Scale(a, k2)))};
            for (const V4& q : points) {
                const V4 clip = TransformVec4(vp, q);
                if (clip.w == 0.0f) continue;
                const float sx = clip.x / clip.w, sy = clip.y / clip.w;
                rect.x = std::min(rect.x, sx);
                rect.y = std::min(rect.y, sy);
                rect.z = std::max(rect.z, sx);
                rect.w = std::max(rect.w, sy);
            }
        }
    }
    // Clamps to the screen. A sphere wholly past the right edge ends with both x bounds at 1, a
    // width of zero.
    rect.x = std::max(rect.x, -1.0f);
    rect.y = std::max(rect.y, -1.0f);
    rect.z = std::min(rect.z, 1.0f);
    rect.w = std::min(rect.w, 1.0f);
    return rect;
}

Mat4 MirrorCullProjection(const CameraData& camera) {
    Mat4 projection = camera.projection[0];
    // CollectViews has already negated x in its cameras, so for those this restores the main
    // camera's orientation, the one clipRect was measured in.
    for (V4& row : projection.rows) row.x = -row.x;
    const V4& c = camera.clipRect;
    const float w = c.z - c.x, h = c.w - c.y;
    // An empty rectangle would divide by zero: it keeps the whole square.
    const float sx = w > 0.0f ? 1.0f / w : 0.5f, sy = h > 0.0f ? 1.0f / h : 0.5f;
    const float ox = w > 0.0f ? c.x : -1.0f, oy = h > 0.0f ? c.y : -1.0f;
    // ndc x' = 2 ((x - x0) sx - 0.5) on clip coordinates: the offset rides
    // on w, which row 3 carries in the row-vector convention.
    Mat4 m = Mat4Identity();
    // Stretches the rectangle over the whole square. For x from 0 to 0.5 the scale is 4 and the
    // offset -1, so 0 maps to -1 and 0.5 to 1. The fallback values give scale 1 and offset 0.
    m.rows[0].x = 2.0f * sx;
    m.rows[1].y = 2.0f * sy;
    m.rows[3].x = -2.0f * ox * sx - 1.0f;
    m.rows[3].y = -2.0f * oy * sy - 1.0f;
    // The crop is the left factor, so it acts on the projection's output.
    return MulMat4(m, projection);
}

}  // namespace tavik
