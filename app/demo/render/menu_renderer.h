#pragma once
// The textured quads of the hologram menus, HUD widgets and billboards. A
// menu material is a technique of "material.fxp" with the caller's texture
// and a hologram material whose constants the caller animates; each call
// writes its quads as one batch into the primitive ring buffer, which draws
// them. Quads are placed flat in front of a camera on a 1920 x 1080 canvas
// with nine anchors, on a plane in the world, or wrapped around a vertical
// cylinder or cone.
//
// Per frame, between the ring's BeginFrame and EndFrame: open the hologram
// collection's edit, add quads, FlushMaterials.
//
// Threads: the render task of one frame.
#include "records/camera_data.h"
#include "render/hologram_material.h"
#include "render/primitive_ring_buffer.h"
#include "tavik/core/array.h"
#include "tavik/core/owner.h"
#include "tavik/gx/shader_pack.h"
#include "tavik/rde/vector.h"

namespace tavik {

class AssetScope;

struct MenuRendererQuad {
    float x0, y0, x1, y1;  // corners: canvas pixels, plane units, or arc length and height
    float u0, v0, u1, v1;  // texture coordinates at (x0, y0) and (x1, y1)
    u32 colour;            // copied into the vertices byte for byte
};

// The z offsets of a quad's x0 edge and x1 edge.
struct MenuRendererDepth {
    float z0, z1;
};

// The 32-byte vertex of stream format "hologramColoredUV2Stream".
struct MenuVertex {
    float x, y, z;
    u32 colour;
    float u, v;
    float edgeX;  // x over the quad's height
    float edgeY;  // 0 on the y0 edge, 1 on the y1 edge
};
static_assert(sizeof(MenuVertex) == PrimitiveRingBuffer::kVertexSize);

class MenuRenderer {
public:
    static constexpr const char* kStreamFormatName = "hologramColoredUV2Stream";
    static constexpr u32 kConstantBufferSize = 208;

    struct QuadData {
        struct Material {
            u32 stageMask = 0;  // the technique's
            Owner<gx::StateGroup> stateGroup;

            Material() = default;
            Material(Material&& other) noexcept : stageMask(other.stageMask) {
                stateGroup = other.stateGroup.Get();
                other.stateGroup = nullptr;
            }
        };

        u32 formatName = ~0u;  // hash of the stream format's name once graphics are initialised
        u32 streamFormat = 0;
        OwnId<ConstantBufferId> constantBuffer;
        gx::ShaderPackAsset shaders;  // no storage until precached
        rde::vector<Material> materials;
    };

    // A layout on a plane: x along up x forward, y along up, z along forward.
    struct Placement3D {
        ArrayView<const MenuRendererQuad> quads;
        ArrayView<const MenuRendererDepth> depths;  // may be shorter than quads: z 0 for the rest
        TVec4<float> origin;
        TVec4<float> forward;
        TVec4<float> up;
    };

    // A layout wrapped around a vertical axis through circlePosition: x is
    // arc length on the base circle, y height; a non-zero heightSecondary
    // makes the radius change linearly with height (a cone).
    struct CurvedPlacement {
        ArrayView<const MenuRendererQuad> quads;
        TVec4<float> circlePosition;
        TVec4<float> up{0, 1, 0, 0};
        float radiusBase = 1.0f;
        float radiusSecondary = 1.0f;
        float heightSecondary = 0.0f;
        float rotation = 0.0f;  // radians about the layout's own up axis
    };

    explicit MenuRenderer(PrimitiveRingBuffer* ring, float width = 1920.0f, float height = 1080.0f,
                          float planeHeight = 1.08f);
    ~MenuRenderer() = default;
    MenuRenderer(const MenuRenderer&) = delete;
    MenuRenderer& operator=(const MenuRenderer&) = delete;

    // Requests "material.fxp" and the pack of stream formats ("test.sfmt")
    // that holds the menu vertex's format.
    void Precache(gx::GpuDevice& device, AssetScope& assets);
    // The "MenuRenderer" constant buffer and the stream format's id.
    void InitializeGraphics(gx::GpuDevice& device);
    // Releases the materials and the constant buffer.
    void DisposeGraphics(gx::GpuDevice& device);

    // A menu material of the technique over texture (0: none); extra, when
    // given, takes precedence over the menu's states. The new index; -1,
    // after the report, before Precache or InitializeGraphics, for a
    // technique the pack lacks or one the menu's vertices cannot feed.
    s32 AddMaterial(gx::GpuDevice& device, TextureId texture, const char* technique,
                    const gx::StateGroup* extra = nullptr);

    // The canvas spans a plane of this height in world units.
    void SetPlaneHeight(float height);

    // Canvas quads on a plane straight ahead of the camera, far enough for
    // the whole canvas to fit the view. anchor 0..8 keeps quads at a screen
    // side when the view is wider or narrower than the canvas: horizontal
    // group anchor / 3 (0 centre, 1 the x = 0 side, 2 the x = width side),
    // vertical group anchor % 3 (0 middle, 1 the y = 0 side, 2 the y = height side).
    void AddQuad2D(const CameraData& camera, s32 material, ArrayView<const MenuRendererQuad> quads, u32 anchor,
                   u8 viewMask);
    void AddQuad3D(s32 material, const Placement3D& placement, u8 viewMask);
    // Each quad becomes a grid of cells no wider than the segment length,
    // with bevel bands inside (innerBevel) and outside (outerBevel) its
    // border; drawn for every camera.
    void AddQuadsCurved3D(s32 material, const CurvedPlacement& placement, float curveSegmentSize, float innerBevel,
                          float outerBevel);

    // Closes the hologram collection's edit: this frame's constants reach the GPU.
    void FlushMaterials(gx::GpuContext& context);

    HologramMaterialCollection& Materials() { return m_materials; }
    QuadData& Quads() { return m_quads; }
    const QuadData& Quads() const { return m_quads; }

    // The canvas mapping of SetPlaneHeight.
    float HalfWidth() const { return m_halfWidth; }
    float HalfHeight() const { return m_halfHeight; }
    float ScaleX() const { return m_scaleX; }
    float ScaleY() const { return m_scaleY; }
    float OffsetX() const { return m_offsetX; }
    float OffsetY() const { return m_offsetY; }

private:
    // The material at index, null (reported) for one that does not exist.
    const QuadData::Material* FindMaterial(s32 material) const;
    // Room for numQuads quads of the material; empty when it does not exist
    // or the ring refused the batch.
    PrimitiveRingBuffer::WriteResult WriteBatch(s32 material, u64 numQuads, u8 viewMask);
    // One batch of 4 vertices and 6 indices per quad; X = sx x + ox, Y likewise,
    // each corner transformed by placement.
    void WriteQuads(s32 material, ArrayView<const MenuRendererQuad> quads, ArrayView<const MenuRendererDepth> depths,
                    const Mat4& placement, float sx, float sy, float ox, float oy, u8 viewMask);

    PrimitiveRingBuffer* m_ring;
    HologramMaterialCollection m_materials;
    QuadData m_quads;
    float m_width;
    float m_height;
    float m_halfWidth = 0.0f;
    float m_halfHeight = 0.0f;
    float m_scaleX = 0.0f;
    float m_scaleY = 0.0f;
    float m_offsetX = 0.0f;
    float m_offsetY = 0.0f;
};

}  // namespace tavik
