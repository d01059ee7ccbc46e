// The menu renderer: materials, the canvas mapping, and the flat, planar and
// curved quads written into the primitive ring buffer.
#include "render/menu_renderer.h"

#include <algorithm>
#include <cmath>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert_log.h"
#include "tavik/core/hash.h"
#include "tavik/core/heap.h"
#include "tavik/core/profile.h"
#include "tavik/gx/gpu_loading.h"
#include "tavik/gx/state_group.h"
#include "tavik/rendering/pipeline_assets.h"

namespace tavik {

namespace {

using V4 = TVec4<float>;

// Two triangles that share the edge between vertices 1 and 2.
constexpr u32 kIndicesPerQuad = 6;
constexpr u32 kVerticesPerQuad = 4;

// Whether the stream format can feed the vertex programs of every
// permutation of the technique.
bool StreamFormatFeeds(gx::GpuDevice& device, s32 packSlot, const gx::Technique& technique, u32 streamFormat) {
    if (!streamFormat || packSlot < 0) return false;
    // Stays false for a technique without permutations, which is therefore refused instead of
    // passing for lack of a failure.
    bool any = false;
    for (u32 p = 0; p < technique.NumPasses(); ++p) {
        const gx::ShaderPass* pass = technique.Passes(p);
        if (!pass) return false;
        const auto* permutations = pass->permutations.Get();
        for (u32 i = 0; i < permutations->count; ++i) {
            // The pack stores program indices of its own; joined with the pack's slot they form
            // the id the device looks up.
            const gx::ShaderProgramsId programs =
                internal::MergeShaderProgramsId(u32(packSlot), permutations->Items()[i].programsIdx);
            const gx::ShaderBinding* binding = device.GetShaderBinding(programs);
            if (!binding || !device.FindInputAssemblerLayout(streamFormat, binding->vertexFormatName, programs))
                return false;
            any = true;
        }
    }
    return any;
}

// Four vertices and six indices of one cell: corners (xa, ya), (xa, yb),
// (xb, ya), (xb, yb) in that order.
void WriteQuadIndices(u16* indices, u32 j) {
    // The vertex numbers count from the start of the batch. Quad 2 has base 8 and gives 8, 9, 10,
    // 10, 9, 11. The last quad that fits 16 bits is 16383, whose fourth vertex is 65535.
    const u16 base = u16(kVerticesPerQuad * j);
    indices[0] = base;
    indices[1] = u16(base + 1);
    indices[2] = u16(base + 2);
    indices[3] = u16(base + 2);
    indices[4] = u16(base + 1);
    indices[5] = u16(base + 3);
}

V4 Transform(const Mat4& m, float x, float y, float z) { return TransformVec4(m, V4{x, y, z, 1.0f}); }

// These masks are ANDed into the vertex colour. The first clears bits 0 to 7, the second bits 8 to
// 15. A corner combines its row's and its column's mask, so one on an outer edge in one axis and
// on the border in the other keeps 0xFFFF0000.
constexpr u32 kBorderMask = 0xFFFFFF00u;     // the quad's own border, in a band cell
constexpr u32 kOuterEdgeMask = 0xFFFF00FFu;  // the outer band's outer edge

// One axis of a curved quad's grid: outer band, inner band, the middle
// cells, inner band, outer band, absent bands left out.
struct GridAxis {
    float lo, hi;        // the quad's own edges
    float inner, outer;  // band widths, inside and outside the quad
    bool hasInner, hasOuter;
    u32 middle;  // cells splitting the inner span

    // With both kinds of band and 5 middle cells there are 9 cells: 0 outer, 1 inner, 2 to 6
    // middle, 7 inner, 8 outer.
    u32 Count() const { return middle + 2 * (u32(hasInner) + u32(hasOuter)); }

    // Cell c's two edges and the colour mask of each.
    void Cell(u32 c, float* a, float* b, u32* maskA, u32* maskB) const {
        *maskA = *maskB = 0xFFFFFFFFu;
        if (hasOuter && c == 0) {
            *a = lo - outer, *b = lo, *maskA = kOuterEdgeMask, *maskB = kBorderMask;
            return;
        }
        // The index is reduced by the bands already passed, so each test below counts from its own
        // first cell. c must be less than Count(), because whatever is left at the end is taken as
        // the far outer band.
        c -= u32(hasOuter);
        if (hasInner && c == 0) {
            *a = lo, *b = lo + inner, *maskA = kBorderMask;
            return;
        }
        c -= u32(hasInner);
        if (c < middle) {
            // Both edges come from the same formula, at c and c + 1, so a cell's far edge equals
            // the next cell's near edge exactly and no crack opens between them.
            const float from = hasInner ? lo + inner : lo, to = hasInner ? hi - inner : hi;
            *a = from + (to - from) * (float(c) / float(middle));
            *b = from + (to - from) * (float(c + 1) / float(middle));
            return;
        }
        c -= middle;
        if (hasInner && c == 0) {
            *a = hi - inner, *b = hi, *maskB = kBorderMask;
            return;
        }
        *a = hi, *b = hi + outer, *maskA = kBorderMask, *maskB = kOuterEdgeMask;
    }
};

// Middle columns of a curved quad of width w: cells no wider than the
// segment length m, at least one. A length of 0 or one not finite gives one
// (w / m would not convert); more than a batch can draw is capped, as the
// ring refuses such a batch anyway.
u32 MiddleColumns(float w, float m) {
    constexpr float kCap = float(PrimitiveRingBuffer::kMaxBatchVertices / kVerticesPerQuad + 1);
    const float q = w / m;
    // The quotient is taken first because a float division by zero gives infinity or NaN instead
    // of trapping, and both are caught here. Writing the first test as a negation also catches a
    // NaN length.
    if (!(m > 0.0f) || !std::isfinite(m) || !std::isfinite(q)) return 1;
    // A width of 10 with a length of 3 gives 3 columns; a width of 2 would round down to 0 and is
    // raised to 1.
    return u32(std::clamp(std::floor(q), 1.0f, kCap));
}

}  // namespace

MenuRenderer::MenuRenderer(PrimitiveRingBuffer* ring, float width, float height, float planeHeight)
    : m_ring(ring), m_width(width), m_height(height) {
    // Divides by the canvas width's and height's partner values, so m_width and m_height must be
    // set first, as the initializer list does.
    SetPlaneHeight(planeHeight);
}

// Must come before AddMaterial, which returns -1 while the shader pack isn't loaded.
void MenuRenderer::Precache(gx::GpuDevice& device, AssetScope& assets) {
    m_quads.shaders = device.GetShaderPackPool().Load(assets, kMaterialEffectAsset);
    gx::LoadStreamFormats(device, assets, kTestShaderFormatAsset);
}

void MenuRenderer::InitializeGraphics(gx::GpuDevice& device) {
    // Three identity matrices, then 9000 and 0; the owner rewrites it per frame.
    float contents[kConstantBufferSize / sizeof(float)] = {};
    // Matrix m starts at float 16 * m and its diagonal entries lie 5 apart: 0, 5, 10, 15 for the
    // first and 16, 21, 26, 31 for the second. Index 48 below is the first float after the three
    // matrices.
    for (u32 m = 0; m < 3; ++m)
        for (u32 i = 0; i < 4; ++i) contents[16 * m + 5 * i] = 1.0f;
    contents[48] = 9000.0f;
    m_quads.constantBuffer =
        device.CreateConstantBuffer({"MenuRenderer"}, contents, kConstantBufferSize, gx::UsageFlags::GpuRead);
    // The name hash doubles as the sign that this method has run: AddMaterial refuses to work
    // while it is still ~0u.
    m_quads.formatName = Fnv32a(kStreamFormatName);
    m_quads.streamFormat = device.FindStreamFormat(m_quads.formatName);
}

void MenuRenderer::DisposeGraphics(gx::GpuDevice& device) {
    m_materials.DisposeGraphics(device);
    for (QuadData::Material& material : m_quads.materials) {
        // AddMaterial compiles these groups without a scope, so they belong to the renderer and
        // are freed by hand. The reference is cleared before the free so that it never points at
        // released memory. The constant buffer they bind is released after them.
        gx::StateGroup* group = material.stateGroup.Get();
        material.stateGroup = nullptr;
        AlignedFree(group);
    }
    m_quads.materials.clear();
    device.ReleaseConstantBuffer(m_quads.constantBuffer);
    m_quads.constantBuffer = ConstantBufferId();
}

// Returns the index that the quad methods take as material, or -1. The checks all come before the
// list grows, so a failed call leaves the existing materials and their indices unchanged.
s32 MenuRenderer::AddMaterial(gx::GpuDevice& device, TextureId texture, const char* technique,
                              const gx::StateGroup* extra) {
    if (!tqVerifyMsgBreakLog(m_quads.shaders.Storage(), "m_quads.shaders", "Precache hasn't been called yet"))
        return -1;
    if (!tqVerifyMsgBreakLog(m_quads.formatName != ~0u, "m_quads.formatName != ~0U",
                             "InitializeGraphics hasn't been called yet"))
        return -1;
    const s32 slot = m_quads.shaders.Slot();
    const gx::ShaderPackInfo* info = slot >= 0 ? m_quads.shaders.Reflect(device) : nullptr;
    // A bad slot, a pack without reflection, a null technique name and an unknown name all end as
    // -1 here, so the one check below covers them.
    const s32 idx = info && technique ? info->GraphicsTechniqueIndex(technique) : -1;
    if (!tqVerifyMsgBreakLog(idx >= 0, "idx >= 0", "MenuRenderer::AddMaterial couldn't find the requested shader %s",
                             technique ? technique : "(null)"))
        return -1;
    const gx::Technique* found = info->GraphicsTechniques(u32(idx));
    const gx::StateGroup* techniqueState = info->GraphicsTechniqueState(u32(idx));
    if (!found) return -1;
    const bool streamFormatOk = StreamFormatFeeds(device, slot, *found, m_quads.streamFormat);
    if (!tqVerifyMsgBreakLog(streamFormatOk, "streamFormatOk",
                             "todo - MenuRenderer::AddMaterial needs to be compatible with more stream formats"))
        return -1;

    // Taken before the emplace_back below, so it is the position the new material will have.
    const u32 index = m_quads.materials.size();
    // Scratch memory for the uncompiled menu group. That group has to be merged before this
    // function returns, because it ends with the scope.
    LocalScope<1024> local("local");
    gx::StateGroupWriter writer;
    writer.Begin(device, &local.Get());
    gx::RasterDesc raster;
    // Both faces are drawn, so the winding of a quad, which changes when its corners are swapped,
    // doesn't matter.
    raster.cull = gx::CullMode::None;
    writer.SetRaster(raster);
    gx::DepthStencilDesc depth;
    depth.depthTest = 0;
    depth.depthWrite = 0;
    writer.SetDepthStencil(depth);
    // The ring buffer's batches need a blend of their own (the pack's
    // technique states carry none): the menus' alpha over the scene.
    gx::BlendDesc blend;
    blend.blendEnable = true;
    blend.src = gx::blend_factor::kSrcAlpha;
    blend.dest = gx::blend_factor::kInvSrcAlpha;
    writer.SetBlend(blend);
    writer.SetConstantBuffer(1, m_quads.constantBuffer);
    m_materials.RegisterOther(device, m_quads.shaders, "MenuRenderer", *found, index, &writer, techniqueState);
    if (texture.IsValid()) writer.SetResourceList(0, texture);
    const gx::StateGroup* menu = writer.End();

    const gx::StateGroup* withExtra[3] = {extra, menu, techniqueState};
    // Without extra the list starts one entry later and holds two groups, so no null group reaches
    // the merge.
    const gx::StateGroup* const* groups = extra ? withExtra : withExtra + 1;
    QuadData::Material& material = m_quads.materials.emplace_back();
    // The technique's reserved0 serves as the stage mask that WriteBatch passes to the ring.
    material.stageMask = found->reserved0;
    material.stateGroup = gx::CompileMergedStateGroup(device, nullptr, extra ? 3 : 2, groups);
    return s32(index);
}

// Maps the canvas to a plane centred on the origin, with both axes reversed. A 1920 x 1080 canvas
// at height 2 gets a scale of -2/1080 and offsets of 1.78 and 1: canvas (0, 0) lands on (1.78, 1),
// (960, 540) on (0, 0) and (1920, 1080) on (-1.78, -1).
void MenuRenderer::SetPlaneHeight(float height) {
    m_halfHeight = height * 0.5f;
    m_halfWidth = (m_width / m_height) * height * 0.5f;
    m_scaleX = m_scaleY = -height / m_height;
    m_offsetX = m_halfWidth;
    m_offsetY = m_halfHeight;
}

// The pointer leads into the material list, so it should not be kept across AddMaterial, which may
// move the entries.
const MenuRenderer::QuadData::Material* MenuRenderer::FindMaterial(s32 material) const {
    if (!tqVerifyMsg(material >= 0 && u32(material) < m_quads.materials.size(),
                     "materialIndex < m_quads.materials.size()"))
        return nullptr;
    return &m_quads.materials[u32(material)];
}

// Gives an empty result for a bad material, no quads, no ring or a refused batch. A result with
// just one of the two pointers is also turned into the empty one, which is why callers test
// vertices alone.
PrimitiveRingBuffer::WriteResult MenuRenderer::WriteBatch(s32 material, u64 numQuads, u8 viewMask) {
    const QuadData::Material* m = FindMaterial(material);
    if (!m || !numQuads || !tqVerifyMsg(m_ring, "m_ring")) return {};
    // Past 16-bit indices anyway: the ring refuses such a batch.
    const u64 vertexCount = std::min<u64>(numQuads * kVerticesPerQuad, 0xFFFFFFFFu);
    // The limits keep the casts to 32 bits from wrapping: 2^30 quads need 2^32 vertices, which
    // would otherwise become 0 and look like a tiny batch.
    const u64 indexCount = std::min<u64>(numQuads * kIndicesPerQuad, 0xFFFFFFFFu);
    const PrimitiveRingBuffer::WriteResult out = m_ring->WriteBatch(
        u32(vertexCount), u32(indexCount), m->stateGroup.Get(), m->stageMask, m_quads.streamFormat, viewMask);
    return out.vertices && out.indices ? out : PrimitiveRingBuffer::WriteResult{};
}

// Corners are scaled and offset in the quads' own plane first, then moved by placement. AddQuad2D
// uses the canvas mapping for the first step, while AddQuad3D leaves it at identity.
void MenuRenderer::WriteQuads(s32 material, ArrayView<const MenuRendererQuad> quads,
                              ArrayView<const MenuRendererDepth> depths, const Mat4& placement, float sx, float sy,
                              float ox, float oy, u8 viewMask) {
    const PrimitiveRingBuffer::WriteResult out = WriteBatch(material, quads.Size(), viewMask);
    if (!out.vertices) return;
    auto* vertices = static_cast<MenuVertex*>(out.vertices);
    auto* indices = static_cast<u16*>(out.indices);
    for (u32 i = 0; i < quads.Size(); ++i) {
        const MenuRendererQuad& q = quads[i];
        const float x0 = sx * q.x0 + ox, y0 = sy * q.y0 + oy;
        const float x1 = sx * q.x1 + ox, y1 = sy * q.y1 + oy;
        // depths may be shorter than quads, or empty as for 2D; the remaining quads lie flat at z
        // 0.
        const MenuRendererDepth depth = i < depths.Size() ? depths[i] : MenuRendererDepth{0.0f, 0.0f};
        // The signed height is the unit of the horizontal edge coordinate, so y0 and y1 must
        // differ. In 3D a quad from x 300 to 500 with height 100 gets 3 and 5, two units across
        // for one unit down, whatever its size.
        const float height = y1 - y0;
        // The order must match WriteQuadIndices. z0 belongs to the x0 side and z1 to the x1 side,
        // so a quad can be slanted in depth from one side to the other.
        const struct {
            float x, y, z, u, v, edgeY;
        } corners[4] = {{x0, y0, depth.z0, q.u0, q.v0, 0.0f},
                        {x0, y1, depth.z0, q.u0, q.v1, 1.0f},
                        {x1, y0, depth.z1, q.u1, q.v0, 0.0f},
                        {x1, y1, depth.z1, q.u1, q.v1, 1.0f}};
        MenuVertex* v = vertices + kVerticesPerQuad * i;
        for (const auto& c : corners) {
            const V4 p = Transform(placement, c.x, c.y, c.z);
            *v++ = {p.x, p.y, p.z, q.colour, c.u, c.v, c.x / height, c.edgeY};
        }
        WriteQuadIndices(indices + kIndicesPerQuad * i, i);
    }
}

void MenuRenderer::AddQuad2D(const CameraData& camera, s32 material, ArrayView<const MenuRendererQuad> quads,
                             u32 anchor, u8 viewMask) {
    float dx = 0.0f, dy = 0.0f;
    if (anchor != 0 && anchor <= 8 && camera.kind != CameraData::kHeadset) {
        // How much wider the camera's view is than the canvas, as a fraction: a 21:9 view of a
        // 16:9 canvas gives 0.3125, a narrower view a negative value. The sign decides which axis
        // has spare room, so at most one of dx and dy is set.
        const float a = camera.aspect / (m_width / m_height) - 1.0f;
        const float h = m_halfWidth;
        // Horizontal group anchor / 3, vertical group anchor % 3: centre, the
        // canvas's 0 side, its far side.
        static constexpr float kSide[3] = {0.0f, 1.0f, -1.0f};
        // Anchor 5 splits into 5 / 3 = 1 and 5 % 3 = 2, the 0 side horizontally and the far side
        // vertically.
        const float hx = kSide[anchor / 3] * h;
        // The minus sign cancels that of a, which is negative whenever hy is used.
        const float hy = -kSide[anchor % 3] * h;
        // In a wider view the height sets the distance, so the visible half width is m_halfWidth *
        // (1 + a). A shift of a * m_halfWidth therefore brings the canvas edge exactly to the edge
        // of the view.
        if (a > 0.0f) dx = a * hx;
        if (a < 0.0f) dy = a * hy;
    }
    const float t = std::tan(camera.fovY * 0.5f);
    // The larger of the distances at which the width and the height just fit, so the whole canvas
    // stays in view. With half sizes 1.78 and 1, a 90 degree field of view and a 4:3 camera they
    // are 1.33 and 1, and 1.33 is used.
    const float distance = std::max((m_halfWidth / camera.aspect) / t, m_halfHeight / t);
    const Mat4 placement = MulMat4(camera.world, Mat4Translation(V4{0.0f, 0.0f, distance, 1.0f}));
    WriteQuads(material, quads, {}, placement, m_scaleX, m_scaleY, m_offsetX + dx, m_offsetY + dy, viewMask);
}

void MenuRenderer::AddQuad3D(s32 material, const Placement3D& placement, u8 viewMask) {
    // The quads keep their size and right angles only if up and forward are perpendicular unit
    // vectors, since nothing is normalized here.
    const V4 x = Cross(placement.up, placement.forward);
    const Mat4 m({x.x, x.y, x.z, 0.0f}, {placement.up.x, placement.up.y, placement.up.z, 0.0f},
                 {placement.forward.x, placement.forward.y, placement.forward.z, 0.0f},
                 {placement.origin.x, placement.origin.y, placement.origin.z, 1.0f});
    WriteQuads(material, placement.quads, placement.depths, m, 1.0f, 1.0f, 0.0f, 0.0f, viewMask);
}

// Works in two passes over the quads: the first counts grid cells, because the ring needs the
// batch size up front, and the second writes them, bending x around a cylinder or cone.
void MenuRenderer::AddQuadsCurved3D(s32 material, const CurvedPlacement& placement, float curveSegmentSize,
                                    float innerBevel, float outerBevel) {
    tqPROFILE_ZONE("MenuRenderer_AddQuadsCurved3D");
    const V4 up = placement.up;
    // With up along world y this is world z, and c becomes world x, so the frame is unrotated. An
    // up along world x would make it zero and collapse the frame.
    const V4 a{0.0f, -up.z, up.y, 0.0f};  // world x cross up
    const V4 c = Cross(up, a);
    const Mat4 frame({c.x, c.y, c.z, 0.0f}, {up.x, up.y, up.z, 0.0f}, {a.x, a.y, a.z, 0.0f},
                     {placement.circlePosition.x, placement.circlePosition.y, placement.circlePosition.z, 1.0f});
    // The rotation turns the layout about its own up axis before the frame places it.
    const Mat4 m = MulMat4(frame, Mat4RotationY(placement.rotation));

    const float segment = std::max({curveSegmentSize, innerBevel, outerBevel});
    const bool hasInner = innerBevel != 0.0f, hasOuter = outerBevel != 0.0f;
    // Both passes build their grids here, so their cell counts agree. Bands are limited to a third
    // of the quad: a width of 9 with an inner bevel of 4 gives bands of 3 and leaves 3 for the
    // middle. Rows need one middle cell, as the surface is straight along y.
    const auto axes = [&](const MenuRendererQuad& q, GridAxis* columns, GridAxis* rows) {
        const float w = std::fabs(q.x1 - q.x0), h = std::fabs(q.y1 - q.y0);
        *columns = {q.x0,     q.x1,     std::min(w / 3.0f, innerBevel), std::min(w / 3.0f, outerBevel),
                    hasInner, hasOuter, MiddleColumns(w, segment)};
        *rows = {q.y0, q.y1, std::min(h / 3.0f, innerBevel), std::min(h / 3.0f, outerBevel), hasInner, hasOuter, 1};
    };
    u64 numQuads = 0;
    for (const MenuRendererQuad& q : placement.quads) {
        GridAxis columns, rows;
        axes(q, &columns, &rows);
        // Summed in 64 bits so that a huge layout reaches WriteBatch as a large number, to be
        // refused there, instead of wrapping to a small one.
        numQuads += u64(columns.Count()) * rows.Count();
    }
    const PrimitiveRingBuffer::WriteResult out = WriteBatch(material, numQuads, 0xFF);
    if (!out.vertices) return;

    const float radius = placement.radiusBase;
    // Radius at height y: a cone when heightSecondary is set.
    const auto radiusAt = [&](float y) {
        // Base radius 10, secondary radius 6 and secondary height 4 give 8 at y 2.
        return placement.heightSecondary != 0.0f
                   ? radius + (placement.radiusSecondary - radius) * y / placement.heightSecondary
                   : radius;
    };
    auto* vertex = static_cast<MenuVertex*>(out.vertices);
    auto* indices = static_cast<u16*>(out.indices);
    // Runs on across all quads, since the vertex numbers count from the start of the batch, not of
    // the quad.
    u64 j = 0;
    for (const MenuRendererQuad& q : placement.quads) {
        GridAxis columns, rows;
        axes(q, &columns, &rows);
        const float h = std::fabs(q.y1 - q.y0);
        for (u32 row = 0; row < rows.Count(); ++row) {
            float ys[2];
            u32 rowMasks[2];
            rows.Cell(row, &ys[0], &ys[1], &rowMasks[0], &rowMasks[1]);
            for (u32 col = 0; col < columns.Count() && j < numQuads; ++col) {
                float xs[2];
                u32 colMasks[2];
                columns.Cell(col, &xs[0], &xs[1], &colMasks[0], &colMasks[1]);
                for (u32 corner = 0; corner < kVerticesPerQuad; ++corner) {
                    // The two bits of corner pick the x and the y edge, giving the corner order
                    // that WriteQuadIndices expects.
                    const u32 ix = corner >> 1, iy = corner & 1;
                    const float x = xs[ix], y = ys[iy];
                    // x is a length along the arc at the base radius, which must not be 0. With
                    // radius 10, x 5 turns by -0.5 radians and lands at x -4.79, z 8.78. The angle
                    // ignores r, so on a cone points with equal x stay in line at every height.
                    const float r = radiusAt(y), angle = -x / radius;
                    const V4 p = Transform(m, r * std::sin(angle), y, r * std::cos(angle));
                    // Interpolated inside the quad, extrapolated over the outer bands.
                    const float u = q.u0 + (q.u1 - q.u0) * ((x - q.x0) / (q.x1 - q.x0));
                    // As with u above, the quad's two edges must differ, or this divides by zero.
                    const float v = q.v0 + (q.v1 - q.v0) * ((y - q.y0) / (q.y1 - q.y0));
                    *vertex++ = {p.x, p.y, p.z,   q.colour & rowMasks[iy] & colMasks[ix],
                                 u,   v,   x / h, (v - q.v0) / (q.v1 - q.v0)};
                }
                WriteQuadIndices(indices + kIndicesPerQuad * j, u32(j));
                ++j;
            }
        }
    }
    // Confirms that the batch reserved by the counting pass has been filled completely.
    tqAssertMsg(j == numQuads, "j == numQuads");
}

// Ends the edit on the collection in which AddMaterial registers its materials.
void MenuRenderer::FlushMaterials(gx::GpuContext& context) { m_materials.EndEdit(context); }

}  // namespace tavik
