// The menu renderer over the stand-in: materials and their merged states,
// the canvas mapping, flat quads and their anchors and distance, quads on a
// plane, curved quads (columns, bands, edge colours, cylinder and cone), and
// what a full ring or a bad index leaves out.
#include "render/menu_renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "app/render/hologram_fixture.h"
#include "tavik/core/hash.h"
#include "tavik/gx/state_group.h"

namespace tavik {
namespace {

using V4 = TVec4<float>;

constexpr float kEps = 1e-5f;
constexpr float kHalfPi = 1.5707963267948966f;

MenuRendererQuad Quad(float x0, float y0, float x1, float y1, u32 colour = 0xAABBCCDDu) {
    // uv equal to the corners: curved vertices then tell their grid point.
    return {x0, y0, x1, y1, x0, y0, x1, y1, colour};
}

// The fields other than quads keep their defaults. The view has to refer to quads that live until
// the call using the placement has run.
MenuRenderer::CurvedPlacement Around(ArrayView<const MenuRendererQuad> quads) {
    MenuRenderer::CurvedPlacement p;
    p.quads = quads;
    return p;
}

// With a half-angle tangent of 1, the visible half height at distance d is d and the visible half
// width is d * aspect, which lets the tests work out expected distances by hand.
CameraData MenuCamera(float aspect, s32 kind = CameraData::kSingle) {
    CameraData c;
    c.fovY = kHalfPi;  // tan(fovY / 2) = 1
    c.aspect = aspect;
    c.kind = kind;
    return c;
}

void ExpectNear(const MenuVertex& v, float x, float y, float z, float eps = kEps) {
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

class MenuRendererTest : public test::HologramFixture {
protected:
    void SetUp() override {
        HologramFixture::SetUp();
        if (HasFatalFailure()) return;
        m_ring = GetScope().New<PrimitiveRingBuffer>();
        // The size has to be set before Initialize to take effect. A derived fixture changes it in
        // its constructor, which runs before SetUp.
        m_ring->m_vertexRingSize = m_vertexRingSize;
        m_ring->Initialize(GetScope(), *m_device);
        m_ring->SetLayerId(1);
        m_menu = GetScope().New<MenuRenderer>(m_ring);
        // The shader pack has to be there before AddMaterial, which looks up techniques in it and
        // gives -1 without it.
        m_menu->Quads().shaders = Pack();
        m_menu->InitializeGraphics(*m_device);

        // The caller's group holds a blend and nothing else, so a raster or depth-stencil state
        // found in the merged group must have come from somewhere else.
        gx::StateGroupWriter w;
        w.Begin(*m_device, &GetScope());
        w.SetBlend(gx::BlendDesc());
        m_blend = w.End();
        m_material = m_menu->AddMaterial(*m_device, TextureId(3), "hologram_menu_solid", m_blend);
        // Indices count up from 0 in the order of adding. The tests rely on this first one being
        // 0, which is also its key in the hologram collection.
        ASSERT_EQ(m_material, 0);
        m_ring->BeginFrame(*m_ctx);
        m_menu->Materials().BeginEdit(*m_ctx);
        m_open = true;
    }
    void TearDown() override {
        // Null when SetUp stopped early; then there is no frame to close and nothing to dispose.
        if (m_menu) {
            // The frame is closed first, then the renderer and the ring release their device
            // objects, and the base counts the live ids last.
            EndFrame();
            m_menu->DisposeGraphics(*m_device);
            m_ring->DisposeGraphics(*m_device);
        }
        HologramFixture::TearDown();
    }
    void EndFrame() {
        // A test may end the frame itself; the flag turns the second call, from TearDown, into
        // nothing.
        if (!m_open) return;
        m_open = false;
        m_menu->FlushMaterials(*m_ctx);
        m_ring->EndFrame(*m_ctx);
    }

    // The vertices of the frame's newest batch.
    std::vector<MenuVertex> Batch() {
        // Nothing added gives an empty vector. When a call is refused after an earlier batch,
        // though, this still returns that earlier batch, so tests of refusal compare the number of
        // batches instead.
        if (m_ring->m_batches.empty()) return {};
        const PrimitiveRingBuffer::Batch& b = m_ring->m_batches.back();
        const auto* v = static_cast<const MenuVertex*>(m_ring->m_vertices->m_lock.data) + b.baseVertex;
        // A quad is two triangles over four vertices, hence two vertices per primitive. The result
        // is a copy, so it can be compared with later batches.
        return std::vector<MenuVertex>(v, v + 2 * b.primitiveCount);
    }
    std::vector<u16> BatchIndices() {
        // Unlike Batch, this needs at least one batch to exist. A quad has six indices, three per
        // primitive.
        const PrimitiveRingBuffer::Batch& b = m_ring->m_batches.back();
        const auto* i = static_cast<const u16*>(m_ring->m_indices->m_lock.data) + b.startIndex;
        return std::vector<u16>(i, i + 3 * b.primitiveCount);
    }
    // The quad is taken by value, so the one-element view over it stays valid during the call. The
    // batch gets the view mask 0x3.
    std::vector<MenuVertex> Flat(const CameraData& camera, MenuRendererQuad q, u32 anchor = 0) {
        m_menu->AddQuad2D(camera, m_material, {&q, 1}, anchor, 0x3);
        return Batch();
    }
    std::vector<MenuVertex> Curved(MenuRendererQuad q, float segment, float inner, float outer,
                                   MenuRenderer::CurvedPlacement p = {}) {
        // Replaces whatever quads the caller's placement had; only its other fields matter.
        p.quads = {&q, 1};
        m_menu->AddQuadsCurved3D(m_material, p, segment, inner, outer);
        return Batch();
    }

    // In bytes, read once when SetUp initializes the ring.
    u32 m_vertexRingSize = PrimitiveRingBuffer::kVertexRingSize;
    PrimitiveRingBuffer* m_ring = nullptr;
    MenuRenderer* m_menu = nullptr;
    const gx::StateGroup* m_blend = nullptr;
    s32 m_material = -1;
    bool m_open = false;
};

TEST_F(MenuRendererTest, AMaterialMergesTheCallersStatesTheMenusAndItsHologramMaterial) {
    const MenuRenderer::QuadData& quads = m_menu->Quads();
    EXPECT_EQ(quads.formatName, Fnv32a("hologramColoredUV2Stream"));
    EXPECT_NE(quads.streamFormat, 0u);
    ASSERT_EQ(quads.materials.size(), 1u);
    const gx::StateGroup* merged = quads.materials[0].stateGroup.Get();
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(quads.materials[0].stageMask, 0b11u) << "the technique's layers: both opaque passes";
    // Slot 1 is the renderer's own constant buffer, shared by its materials, while slot 2 below
    // belongs to the hologram material alone.
    EXPECT_EQ(gx::GetCBuffer(*merged, 1), quads.constantBuffer.Get().Value());
    ASSERT_EQ(m_menu->Materials().Materials(0).Size(), 1u) << "the hologram material under the index";
    const BaseMaterial* hologram = m_menu->Materials().Materials(0)[0]->material.Get();
    EXPECT_STREQ(hologram->Name(), "MenuRenderer");
    EXPECT_EQ(gx::GetCBuffer(*merged, 2), hologram->ConstantBuffers()[0]->Id().Value());
    // The hologram material brings a list of its own for slot 0, so this also shows which of the
    // two wins the merge.
    EXPECT_EQ(gx::GetResList(*merged, 0), gx::AsResourceList(TextureId(3)).Value()) << "the texture over the list";
    EXPECT_EQ(merged->Blend(), m_blend->Blend());
    // The caller's group has neither of these states, so they were filled in by the merge.
    EXPECT_NE(merged->Raster(), 0u);
    EXPECT_NE(merged->DepthStencil(), 0u);

    // The caller's group wins over the menu's depth-stencil; no texture, no list at slot 0.
    gx::StateGroupWriter w;
    w.Begin(*m_device, &GetScope());
    w.SetBlend(gx::BlendDesc());
    // Given explicitly this time, so that it competes with the depth-stencil state the menu would
    // supply.
    w.SetDepthStencil(gx::DepthStencilDesc());
    const gx::StateGroup* depthOn = w.End();
    ASSERT_EQ(m_menu->AddMaterial(*m_device, TextureId(), "hologram_menu_unlit", depthOn), 1);
    const gx::StateGroup* second = m_menu->Quads().materials[1].stateGroup.Get();
    EXPECT_EQ(second->DepthStencil(), depthOn->DepthStencil());
    // Without this check the one above would prove little: the two states could have been the same
    // from the start.
    EXPECT_NE(second->DepthStencil(), merged->DepthStencil());
    EXPECT_EQ(gx::GetResList(*second, 0), 0u);

    // Without a caller's group the menu's own blend is there: the ring
    // buffer's batches need one, and the pack's technique states have none.
    ASSERT_EQ(m_menu->AddMaterial(*m_device, TextureId(), "hologram_menu_unlit"), 2);
    EXPECT_NE(m_menu->Quads().materials[2].stateGroup->Blend(), 0u);
}

TEST_F(MenuRendererTest, MisuseGivesAnInvalidMaterialAndAddsNothing) {
    struct Case {
        const char* what;
        const char* technique;
        const char* assertion;
        void (*prepare)(MenuRenderer&);
    };
    // Each case starts from a renderer that is fully set up and spoils one thing, so the named
    // assertion has a single cause. The lambdas capture nothing, as conversion to a function
    // pointer requires.
    const Case cases[] = {
        {"before the precache", "hologram_menu_solid", "m_quads.shaders",
         [](MenuRenderer& m) { m.Quads().shaders = gx::ShaderPackAsset(); }},
        {"before the graphics", "hologram_menu_solid", "m_quads.formatName != ~0U",
         [](MenuRenderer& m) { m.Quads().formatName = ~0u; }},
        {"an unknown technique", "no_such_technique", "idx >= 0", [](MenuRenderer&) {}},
        {"a technique of other vertices", "standard", "streamFormatOk", [](MenuRenderer&) {}},
        {"no stream format loaded", "hologram_menu_solid", "streamFormatOk",
         [](MenuRenderer& m) { m.Quads().streamFormat = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuRenderer menu(m_ring);
        menu.Quads().shaders = Pack();
        menu.InitializeGraphics(*m_device);
        // Runs after InitializeGraphics, which would otherwise be free to fill in again what the
        // case has cleared.
        c.prepare(menu);
        test::ExpectAssertions expect;
        EXPECT_EQ(menu.AddMaterial(*m_device, TextureId(3), c.technique), -1);
        EXPECT_TRUE(expect.Saw(c.assertion));
        EXPECT_EQ(menu.Quads().materials.size(), 0u);
        // A refused material may not leave a half-added entry: both the quad materials and the
        // hologram collection are checked, since a later index has to mean the same in both.
        EXPECT_EQ(menu.Materials().Materials(0).Size(), 0u);
        // This renderer is local to the loop, so its device objects have to go here or the base
        // TearDown would count them as left behind.
        menu.DisposeGraphics(*m_device);
    }
}

TEST_F(MenuRendererTest, TheCanvasSpansThePlaneWithPixelZeroAtThePositiveCorner) {
    // The default plane is 1.08 high, and its width follows from the 1920 x 1080 canvas: 0.54 *
    // 1920 / 1080 = 0.96.
    EXPECT_NEAR(m_menu->HalfWidth(), 0.96f, kEps);
    EXPECT_NEAR(m_menu->HalfHeight(), 0.54f, kEps);
    // One pixel is 1.08 / 1080 = 0.001, and the sign turns both axes round: pixel x lands at (x -
    // 960) * -0.001, so 0 gives 0.96 and 1920 gives -0.96.
    EXPECT_NEAR(m_menu->ScaleX(), -0.001f, kEps);
    EXPECT_EQ(m_menu->ScaleX(), m_menu->ScaleY());
    const std::vector<MenuVertex> v = Flat(MenuCamera(16.0f / 9.0f), Quad(0, 0, 1920, 1080));
    ASSERT_EQ(v.size(), 4u);
    // (x0, y0), (x0, y1), (x1, y0), (x1, y1) at the distance 0.54.
    ExpectNear(v[0], 0.96f, 0.54f, 0.54f);
    ExpectNear(v[1], 0.96f, -0.54f, 0.54f);
    ExpectNear(v[2], -0.96f, 0.54f, 0.54f);
    ExpectNear(v[3], -0.96f, -0.54f, 0.54f);
    // The two triangles share the diagonal between vertices 1 and 2. The other tests rely on this
    // corner order too.
    EXPECT_EQ(BatchIndices(), (std::vector<u16>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(m_ring->m_batches.back().viewMask, 0x3);

    // Twice the height doubles the scale to -0.002 and the distance to 1.08. The canvas centre
    // (960, 540) stays at 0, and pixel 1920 goes to -1.92.
    m_menu->SetPlaneHeight(2.16f);
    const std::vector<MenuVertex> doubled = Flat(MenuCamera(16.0f / 9.0f), Quad(960, 540, 1920, 1080));
    ExpectNear(doubled[0], 0.0f, 0.0f, 1.08f);
    ExpectNear(doubled[3], -1.92f, -1.08f, 1.08f);
}

TEST_F(MenuRendererTest, AFlatQuadCarriesItsColourUvAndEdges) {
    // On the plane this quad runs from (0.48, 0.27) to (-0.48, -0.27).
    const MenuRendererQuad q{480, 270, 1440, 810, 0.25f, 0.5f, 0.75f, 1.0f, 0x11223344u};
    const std::vector<MenuVertex> v = Flat(MenuCamera(16.0f / 9.0f), q);
    ASSERT_EQ(v.size(), 4u);
    const float height = -0.54f;  // Y1 - Y0 on the plane
    // The third column is the plane x over the signed quad height, here 0.48 / -0.54 = -0.889 on
    // one side and 0.889 on the other. The fourth runs from 0 at y0 to 1 at y1.
    const float expected[4][5] = {{0.25f, 0.5f, 0.48f / height, 0},
                                  {0.25f, 1.0f, 0.48f / height, 1},
                                  {0.75f, 0.5f, -0.48f / height, 0},
                                  {0.75f, 1.0f, -0.48f / height, 1}};
    for (u32 i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(v[i].colour, 0x11223344u);
        EXPECT_EQ(v[i].u, expected[i][0]);
        EXPECT_EQ(v[i].v, expected[i][1]);
        EXPECT_NEAR(v[i].edgeX, expected[i][2], kEps);
        EXPECT_EQ(v[i].edgeY, expected[i][3]);
    }
}

TEST_F(MenuRendererTest, TheCanvasStandsAheadOfTheCameraAtTheDistanceWhereAllOfItFits) {
    // 90 degrees high: the distance is the larger of half width / aspect and half height.
    const struct {
        // At 4:3 the width decides, 0.96 / 1.333 = 0.72. At 21:9 it would need only 0.411, so the
        // half height of 0.54 decides. At 16:9 both give 0.54.
        float aspect, distance;
    } cases[] = {{16.0f / 9.0f, 0.54f}, {4.0f / 3.0f, 0.72f}, {21.0f / 9.0f, 0.54f}, {1.0f, 0.96f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.aspect);
        // A quad without size at the canvas centre: its corners all fall on the camera's axis, so
        // z is the distance itself.
        EXPECT_NEAR(Flat(MenuCamera(c.aspect), Quad(960, 540, 960, 540))[0].z, c.distance, kEps);
    }
    // Turned a quarter about y and moved: the plane's centre lies along the
    // camera's own z axis from its position.
    CameraData turned = MenuCamera(16.0f / 9.0f);
    // The rotation applies first, then the move. The camera's z axis becomes world x, hence 5 +
    // 0.54, and its x axis becomes world -z, so the corner at x = -0.96 ends up at z = 2 + 0.96.
    turned.world = MulMat4(Mat4Translation(V4{5, 1, 2, 1}), Mat4RotationY(kHalfPi));
    const std::vector<MenuVertex> v = Flat(turned, Quad(960, 540, 1920, 1080));
    ExpectNear(v[0], 5.54f, 1, 2);
    ExpectNear(v[3], 5.54f, 1 - 0.54f, 2 + 0.96f);
}

TEST_F(MenuRendererTest, AnchorsKeepQuadsAtTheirScreenSide) {
    // The canvas half width. It scales the shift on both axes, the vertical one included.
    const float h = 0.96f;
    // The aspect over 16:9, minus 1: (4/3) / (16/9) - 1 = -0.25, and for 21:9 it is 21/16 - 1 =
    // 0.3125. Zero at 16:9, which is why no anchor shifts anything there.
    const float narrow = -0.25f;   // 4:3 against 16:9
    const float wide = 0.3125f;    // 21:9 against 16:9
    const struct {
        const char* what;
        CameraData camera;
        u32 anchor;
        // The expected shift from the unanchored place. In these cases a narrower view shifts y
        // alone and a wider one x alone, so an anchor that moves a quad at one aspect may leave it
        // in place at another. A headset view and anchors above 8 shift nothing.
        float dx, dy;
    } cases[] = {
        {"16:9 never", MenuCamera(16.0f / 9.0f), 4, 0, 0},
        {"4:3 anchor 0", MenuCamera(4.0f / 3.0f), 0, 0, 0},
        {"4:3 anchor 1: the y = 0 side", MenuCamera(4.0f / 3.0f), 1, 0, -narrow * h},
        {"4:3 anchor 4", MenuCamera(4.0f / 3.0f), 4, 0, -narrow * h},
        {"4:3 anchor 7", MenuCamera(4.0f / 3.0f), 7, 0, -narrow * h},
        {"4:3 anchor 2: the y = 1080 side", MenuCamera(4.0f / 3.0f), 2, 0, narrow * h},
        {"4:3 anchor 8", MenuCamera(4.0f / 3.0f), 8, 0, narrow * h},
        {"4:3 anchor 3: middle", MenuCamera(4.0f / 3.0f), 3, 0, 0},
        {"21:9 anchor 3: the x = 0 side", MenuCamera(21.0f / 9.0f), 3, wide * h, 0},
        {"21:9 anchor 5", MenuCamera(21.0f / 9.0f), 5, wide * h, 0},
        {"21:9 anchor 6: the x = 1920 side", MenuCamera(21.0f / 9.0f), 6, -wide * h, 0},
        {"21:9 anchor 1: centre", MenuCamera(21.0f / 9.0f), 1, 0, 0},
        {"headset view", MenuCamera(4.0f / 3.0f, CameraData::kHeadset), 1, 0, 0},
        {"anchor 9", MenuCamera(4.0f / 3.0f), 9, 0, 0},
        {"anchor ~0", MenuCamera(21.0f / 9.0f), ~0u, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<MenuVertex> v = Flat(c.camera, Quad(0, 0, 1920, 1080), c.anchor);
        ASSERT_EQ(v.size(), 4u);
        // At 21:9 with anchor 3 the corner goes from 0.96 to 0.96 + 0.3125 * 0.96 = 1.26, which is
        // the edge of the view at the distance 0.54: 0.54 * 21 / 9.
        EXPECT_NEAR(v[0].x, h + c.dx, kEps);
        EXPECT_NEAR(v[0].y, 0.54f + c.dy, kEps);
        EXPECT_NEAR(v[3].x, -h + c.dx, kEps);
    }
}

TEST_F(MenuRendererTest, PlaneQuadsUseUpCrossForwardUnscaledAndZeroDepthPastTheDepths) {
    const MenuRendererQuad quads[2] = {Quad(1, 2, 3, 4), Quad(1, 2, 3, 4)};
    // One depth for two quads on purpose: the second quad has none to read and has to fall back to
    // z 0.
    const MenuRendererDepth depths[1] = {{0.5f, 0.25f}};
    MenuRenderer::Placement3D p;
    p.quads = quads;
    p.depths = depths;
    p.origin = {10, 20, 30, 1};
    p.forward = {1, 0, 0, 0};
    // The length of 2 is kept, so both the x and y axes are stretched by 2. Were the axes
    // normalized, the first corner would be at y = 22 rather than 24.
    p.up = {0, 2, 0, 0};  // x axis = up x forward = (0, 0, -2)
    m_menu->AddQuad3D(m_material, p, 0x1);
    const std::vector<MenuVertex> v = Batch();
    ASSERT_EQ(v.size(), 8u);
    // Origin + 1 * (0, 0, -2) + 2 * (0, 2, 0) + 0.5 * (1, 0, 0) = (10.5, 24, 28). The quad's
    // numbers are used as they are, without the pixel scale or centring of the flat canvas.
    ExpectNear(v[0], 10.5f, 24, 28);     // (1, 2) at z0 0.5
    ExpectNear(v[1], 10.5f, 28, 28);     // (1, 4) at z0
    ExpectNear(v[2], 10.25f, 24, 24);    // (3, 2) at z1 0.25
    ExpectNear(v[3], 10.25f, 28, 24);
    ExpectNear(v[4], 10, 24, 28);  // no depth: z 0
    ExpectNear(v[7], 10, 28, 24);
    // From the quad's own numbers, x / (y1 - y0) = 1 / 2; the length of up plays no part.
    EXPECT_NEAR(v[0].edgeX, 0.5f, kEps);
    EXPECT_NEAR(v[2].edgeX, 1.5f, kEps);
    EXPECT_EQ(BatchIndices(), (std::vector<u16>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
}

TEST_F(MenuRendererTest, CurvedQuadsSplitIntoColumnsNoWiderThanTheSegment) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The count is the width over the segment with the fraction dropped, and at least 1: 3.5 / 1
    // gives 3 columns of about 1.167, and 0.5 / 1 gives 1. A zero, negative, NaN or infinite
    // segment gives one column as well.
    const struct {
        float segment, width;
        u32 columns;
    } cases[] = {
        {1.0f, 0.5f, 1}, {1.0f, 3.5f, 3}, {0.25f, 1.0f, 4}, {0.0f, 3.0f, 1}, {-1.0f, 3.0f, 1},
        {nan, 3.0f, 1},  {inf, 3.0f, 1},  {1e-30f, 1.0f, 0},  // the last: past a batch, refused
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.segment);
        // Counted beforehand because, after a refusal, Curved returns the vertices of the previous
        // case's batch.
        const size_t before = m_ring->m_batches.size();
        const std::vector<MenuVertex> v = Curved(Quad(0, 0, c.width, 1), c.segment, 0, 0);
        if (c.columns == 0) {
            EXPECT_EQ(m_ring->m_batches.size(), before);
            continue;
        }
        ASSERT_EQ(v.size(), 4u * c.columns);
        // The curved call takes no view mask; its batches carry 0xFF.
        EXPECT_EQ(m_ring->m_batches.back().viewMask, 0xFF);
        for (u32 i = 0; i < c.columns; ++i) {
            // Vertex 4 * i is the start corner of column i and 4 * i + 3 the opposite one. As uv
            // equals the position, u shows where the column was cut: for width 3.5, column 1 runs
            // from 1.167 to 2.333.
            EXPECT_NEAR(v[4 * i].u, c.width * float(i) / float(c.columns), kEps);
            EXPECT_NEAR(v[4 * i + 3].u, c.width * float(i + 1) / float(c.columns), kEps);
            EXPECT_EQ(v[4 * i + 3].v, 1.0f);
        }
    }
}

// The distinct grid lines of a curved batch along u and v.
std::vector<float> Lines(const std::vector<MenuVertex>& v, bool alongU) {
    // Neighbouring cells have their own vertices on a shared line, and these may differ by
    // rounding. Values within kEps therefore count as one line, with the first one found kept.
    std::vector<float> out;
    for (const MenuVertex& x : v) {
        const float value = alongU ? x.u : x.v;
        bool seen = false;
        for (float o : out) seen |= std::fabs(o - value) < kEps;
        if (!seen) out.push_back(value);
    }
    std::sort(out.begin(), out.end());
    return out;
}

void ExpectLines(const std::vector<float>& got, const std::vector<float>& expected) {
    // Guards the indexing below. A fatal failure here leaves just this helper, and the calling
    // test goes on.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], kEps) << i;
}

TEST_F(MenuRendererTest, CurvedBandsAreLimitedToAThirdAndTheOuterOnesLieOutside) {
    // Inner bevel 2 on a 3 x 1.5 quad: bands of 1 and 0.5; the segment becomes
    // 2, so one middle column: 3 x 3 cells.
    std::vector<MenuVertex> v = Curved(Quad(0, 0, 3, 1.5f), 0.5f, 2, 0);
    ASSERT_EQ(v.size(), 4u * 9);
    ExpectLines(Lines(v, true), {0, 1, 2, 3});
    ExpectLines(Lines(v, false), {0, 0.5f, 1, 1.5f});

    // Outer bevel only: 3 rows, the middle one spanning the whole quad; 2
    // middle columns plus the two outer ones.
    v = Curved(Quad(0, 0, 2, 1), 1, 0, 0.25f);
    // Three rows of four cells. The limit of a third is for inner bands; outer ones add to the
    // quad's size instead, here from 2 x 1 to 2.5 x 1.5.
    ASSERT_EQ(v.size(), 4u * 3 * 4);
    ExpectLines(Lines(v, true), {-0.25f, 0, 1, 2, 2.25f});
    ExpectLines(Lines(v, false), {-0.25f, 0, 1, 1.25f});
    // Cells are stored row by row, so with four columns cell 4 opens row 1. Its vertices 0 and 1
    // share x and differ in y.
    EXPECT_NEAR(v[4 * 4 + 1].v - v[4 * 4].v, 1.0f, kEps) << "row 1 is the whole quad";

    // Both: 5 rows of outer, inner, middle, inner, outer; the 3 middle
    // columns split the inner span.
    v = Curved(Quad(0, 0, 3, 3), 1, 0.5f, 0.25f);
    // Three middle columns plus an inner and an outer one on both sides make 7. The count comes
    // from the full width, 3 / 1, not from the span of 2 left between the inner bands, so a middle
    // column is 2/3 wide.
    ASSERT_EQ(v.size(), 4u * 5 * 7);
    ExpectLines(Lines(v, false), {-0.25f, 0, 0.5f, 2.5f, 3, 3.25f});
    ExpectLines(Lines(v, true), {-0.25f, 0, 0.5f, 0.5f + 2.0f / 3, 0.5f + 4.0f / 3, 2.5f, 3, 3.25f});
}

TEST_F(MenuRendererTest, CurvedEdgeColoursClearAByteOnTheBorderAndTheOuterEdge) {
    const u32 c = 0xAABBCCDDu;
    // 5 rows x 5 columns (one middle column): cell (row, column) = index row * 5 + column.
    const std::vector<MenuVertex> v = Curved(Quad(0, 0, 1, 1, c), 1, 0.25f, 0.25f);
    ASSERT_EQ(v.size(), 4u * 25);
    const auto cell = [&](u32 row, u32 col) {
        const MenuVertex* q = &v[4 * (row * 5 + col)];
        return std::vector<u32>{q[0].colour, q[1].colour, q[2].colour, q[3].colour};
    };
    // Corners (xa, ya), (xa, yb), (xb, ya), (xb, yb).
    EXPECT_EQ(cell(0, 0), (std::vector<u32>{c & 0xFFFF00FF, c & 0xFFFF0000, c & 0xFFFF0000, c & 0xFFFFFF00}));
    EXPECT_EQ(cell(1, 1), (std::vector<u32>{c & 0xFFFFFF00, c & 0xFFFFFF00, c & 0xFFFFFF00, c}));
    EXPECT_EQ(cell(2, 2), (std::vector<u32>{c, c, c, c})) << "the middle cell";
    EXPECT_EQ(cell(2, 0), (std::vector<u32>{c & 0xFFFF00FF, c & 0xFFFF00FF, c & 0xFFFFFF00, c & 0xFFFFFF00}));
    // The bottom outer row under the right inner band: x is 0.75 and 1, y is 1 and 1.25. Its last
    // corner (1, 1.25) is on the border in x and on the outer edge in y, so both bytes go.
    EXPECT_EQ(cell(4, 3), (std::vector<u32>{c & 0xFFFFFF00, c & 0xFFFF00FF, c & 0xFFFFFF00, c & 0xFFFF0000}));
    EXPECT_EQ(cell(4, 4), (std::vector<u32>{c & 0xFFFFFF00, c & 0xFFFF0000, c & 0xFFFF0000, c & 0xFFFF00FF}));
}

TEST_F(MenuRendererTest, CurvedPointsWrapAroundTheAxisAsACylinderOrACone) {
    MenuRenderer::CurvedPlacement p;
    p.radiusBase = 2;
    p.radiusSecondary = 2;
    // Divided by the base radius and negated: -1 / 2. The quad's y is used as the height along the
    // axis.
    const float x = 1.0f;  // arc length: an angle of -0.5
    std::vector<MenuVertex> v = Curved(Quad(0, 0, x, 1), 1, 0, 0, p);
    ASSERT_EQ(v.size(), 4u);
    ExpectNear(v[0], 0, 0, 2);  // x = 0 straight ahead
    ExpectNear(v[3], 2 * std::sin(-0.5f), 1, 2 * std::cos(-0.5f));
    EXPECT_NEAR(v[3].edgeX, x / 1.0f, kEps);
    EXPECT_EQ(v[3].edgeY, 1.0f);

    // A cone: radius 2 at height 0, 4 at height 2.
    p.radiusSecondary = 4;
    p.heightSecondary = 2;
    v = Curved(Quad(0, 0, x, 1), 1, 0, 0, p);
    // At height 1, halfway to the secondary height, the radius is 2 + (4 - 2) * 1 / 2 = 3.
    ExpectNear(v[1], 0, 1, 3);
    // Still -0.5: the angle comes from the base radius of 2, not from the radius of 3 at this
    // height, so the columns of a cone run straight towards its tip.
    ExpectNear(v[3], 3 * std::sin(-0.5f), 1, 3 * std::cos(-0.5f));

    // Up along z and moved: local z goes to world x cross up = (0, -1, 0),
    // local x to up x that = (1, 0, 0); turned a quarter first, local z
    // becomes local x.
    p.heightSecondary = 0;
    p.up = {0, 0, 1, 0};
    p.circlePosition = {10, 0, 0, 1};
    v = Curved(Quad(0, 0, x, 1), 1, 0, 0, p);
    // The base radius of 2 along (0, -1, 0), added to the circle's position at x = 10.
    ExpectNear(v[0], 10, -2, 0);
    // The secondary radius is still 4, but with a secondary height of 0 it has no effect: at
    // height 1 the point stays 2 away from the axis.
    ExpectNear(v[1], 10, -2, 1);  // height along up
    p.rotation = kHalfPi;
    v = Curved(Quad(0, 0, x, 1), 1, 0, 0, p);
    // The quarter turn takes the starting direction from world -y to world x: 10 + 2.
    ExpectNear(v[0], 12, 0, 0);
    ExpectNear(v[1], 12, 0, 1);
}

TEST_F(MenuRendererTest, ABadMaterialOrAnEmptyListDrawsNothing) {
    const MenuRendererQuad q = Quad(0, 0, 10, 10);
    MenuRenderer::Placement3D p;
    p.quads = {&q, 1};
    p.forward = {0, 0, 1, 0};
    p.up = {0, 1, 0, 0};
    // With one material added, 1 is the first index past the end. A negative index has to fail the
    // same check as one that is too large.
    for (s32 bad : {-1, 1, 1000}) {
        SCOPED_TRACE(bad);
        test::ExpectAssertions expect;
        m_menu->AddQuad2D(MenuCamera(1), bad, {&q, 1}, 0, 0xFF);
        m_menu->AddQuad3D(bad, p, 0xFF);
        m_menu->AddQuadsCurved3D(bad, Around({&q, 1}), 1, 0, 0);
        // One assertion for each of the three calls, which then return without touching the ring.
        EXPECT_EQ(expect.Count(), 3);
        EXPECT_TRUE(expect.Saw("materialIndex < m_quads.materials.size()"));
    }
    // The index is valid here and the list is empty: this may not leave a batch without
    // primitives. The check after it covers the refused calls above as well.
    m_menu->AddQuad2D(MenuCamera(1), m_material, {}, 0, 0xFF);
    EXPECT_TRUE(m_ring->m_batches.empty());
}

TEST_F(MenuRendererTest, TheMenuBatchesCompileIntoDrawItems) {
    const MenuRendererQuad q = Quad(0, 0, 100, 100);
    m_menu->AddQuad2D(MenuCamera(1), m_material, {&q, 1}, 0, 0xFF);
    m_menu->AddQuadsCurved3D(m_material, Around({&q, 1}), 10, 1, 1);
    // Has to come while the edit is open. Key 0 is the index of the material both batches use.
    m_menu->Materials().SetReveal(0, 0.5f);
    // Closes the frame before the batches are compiled and flushes the reveal value that is read
    // at the end. TearDown's own call then does nothing.
    EndFrame();
    gx::RenderPass pass{};
    pass.name = "menu";
    pass.format = {1, gx::RenderPass::kNoDepthFormat, {gx::Format::RGBA8}};
    gx::PipelineStages pipe;
    // One stage with one pass, hence bit 0 in both masks below. It is among the stages of the
    // material, whose mask is 0b11.
    pipe.stages.push_back({0, &pass, 0});
    pipe.stageMask = 1;
    pipe.passMask = 1;
    test::ExpectAssertions none;
    m_ring->CacheDrawItems(*m_device, pipe, 0);
    EXPECT_EQ(none.Count(), 0);
    ASSERT_EQ(m_ring->m_cache.size(), 1u);
    // One draw item for each batch, the flat and the curved one.
    EXPECT_EQ(m_ring->m_cache[0].size(), 2u);
    const HologramMaterial* h = static_cast<const HologramMaterial*>(m_menu->Materials().Materials(0)[0]->material.Get());
    EXPECT_EQ(Floats(h->ConstantBuffers()[0]->Id(), 0, 1), (std::vector<float>{0.5f})) << "flushed";
}

class SmallRingMenuTest : public MenuRendererTest {
protected:
    // Set in the constructor because SetUp already builds the ring with it. A vertex takes 32
    // bytes, so 1024 bytes hold 32.
    SmallRingMenuTest() { m_vertexRingSize = 1024; }  // 32 vertices
};

TEST_F(SmallRingMenuTest, AFullRingWritesNothing) {
    const MenuRendererQuad quads[5] = {Quad(0, 0, 1, 1), Quad(0, 0, 1, 1), Quad(0, 0, 1, 1), Quad(0, 0, 1, 1),
                                       Quad(0, 0, 1, 1)};
    // Five quads take 20 of the 32 vertices, which leaves 12.
    m_menu->AddQuad2D(MenuCamera(1), m_material, quads, 0, 0xFF);
    ASSERT_EQ(m_ring->m_batches.size(), 1u);
    m_menu->AddQuad2D(MenuCamera(1), m_material, quads, 0, 0xFF);
    // One column per quad, so this needs 20 vertices too. Three quads would still fit in the
    // remaining 12, but a call is refused as a whole rather than drawn in part.
    m_menu->AddQuadsCurved3D(m_material, Around(quads), 1, 0, 0);
    EXPECT_EQ(m_ring->m_batches.size(), 1u);
}

}  // namespace
}  // namespace tavik
