// Draw and dispatch submission, read from the stand-in's journals: only
// changed state is bound, list and target faults bind the error texture,
// overruns and missing slots skip their draw with one message, statistics
// follow the topology, dispatches run their kernel.
#include "gx/gpu_submit_d11.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "contentpack/shader_pack_writer.h"
#include "gpuvendor/gpuvendor.h"
#include "gx/gx_fixture.h"
#include "gx/sample_stream_formats.h"
#include "support/harness.h"
#include "tavik/core/hash.h"
#include "tavik/gx/draw_item.h"
#include "tavik/gx/resource_list.h"
#include "tavik/gx/shader_pack.h"

namespace tavik {
namespace {

using gx::BufferBindFlags::IndexBuffer16;
using gx::BufferBindFlags::VertexBuffer;

// Technique "t": by default the pixel stage reads constant buffer 0 and the
// vertex stage constant buffer 1; option "tex" selects a set whose pixel
// stage reads a 4-texture list in slot 0 (registers 0-3). Compute "k" runs
// kernel "twice" and writes read-write list 0.
content::ShaderPackSource SubmitPack() {
    content::ShaderPackSource p;
    p.name = "submit.fxp";
    // The array index is the stage: 0 holds the pixel program, 1 the vertex program with its
    // three-float position and 5 the compute program. "twice" is the name under which the dispatch
    // test registers its kernel.
    p.programs[0] = {{}};
    p.programs[1] = {{{{"POSITION", 0, d3d11shim::ComponentType::Float, 3}}, "", false}};
    p.programs[5] = {{{}, "twice", false}};
    content::ShaderBindingSource cb;
    cb.name = "cb";
    cb.vertexFormat = "pos3";
    // The fourth value is the mask of constant buffers the stage reads. Giving the pixel stage bit
    // 0 and the vertex stage bit 1 lets a test change a buffer that only one of them sees.
    cb.stages[0] = {0, 0, 0, 1u << 0, 0};
    cb.stages[1] = {0, 0, 0, 1u << 1, 0};
    content::ShaderBindingSource tex = cb;
    tex.name = "tex";
    // Differs from "cb" in the pixel stage alone, which now also reads list 0 through registers 0
    // to 3, hence the mask 0xF. The 3 in resListSizes stands for the four textures that the size
    // check asks for.
    tex.stages[0] = {0, 1, 0, 1u << 0, 0xF};
    tex.resListSizes = 3;
    p.graphicsPrograms = {cb, tex};
    content::TechniqueSource t;
    t.name = "t";
    t.passes = {{"main", {{1, 1}, {0, 0}}}};
    t.options = {{"tex", 1, 0, 0, 1}};
    t.state.technique = content::TechniqueRefSource{"", "t", 0, false};
    p.graphicsTechniques.push_back(t);
    content::ComputeBindingSource k;
    k.name = "k";
    k.program = 0;
    k.rwResListMask = 1;
    k.uavMask = 1;
    p.computePrograms.push_back(k);
    return p;
}

// A vertex-stream record with room for one stream. A state group gets only the address of head, so
// the arrays have to follow it directly and in this order.
struct SubmitVertices {
    gx::VertexStreamsRecord head;
    u32 offsets[1];
    u16 buffers[1];
    u8 strides[1];
};

// Gives each test a technique, a pass without targets and small buffers. A test describes its draw
// with Draw, lets Item turn it into a draw item, submits that to a context and reads the outcome
// from the call journal, the draw journal and the log.
class GpuSubmitTest : public test::SampleFormatsFixture {
protected:
    void SetUp() override {
        SampleFormatsFixture::SetUp();
        // A fatal failure in the base SetUp ends only that function, so it has to be looked for
        // here before the device is used.
        if (HasFatalFailure()) return;
        m_slot = AcquireBuiltPack(SubmitPack(), "submit.fxp");
        ASSERT_EQ(m_slot, 0);
        m_technique = m_device->GetShaderPackPool().Info(m_slot)->GraphicsTechniqueState(0);
        ASSERT_NE(m_technique, nullptr);
        m_pass.name = "main";
        m_pass.passState = &m_noPassState;  // items' own states win over the device's defaults
        m_pass.format = {1, gx::RenderPass::kNoDepthFormat, {gx::Format::RGBA8}};
        m_pos3 = m_device->FindStreamFormat(Fnv32a("pos3"));
        // Nine floats are three vertices of 12 bytes each. The overrun test depends on the buffer
        // holding no more than that.
        const float vertices[3 * 3] = {};  // three pos3 vertices
        m_vb = m_device->CreateBuffer({"vb"}, vertices, sizeof(vertices), VertexBuffer, gx::UsageFlags::GpuRead);
        // Six indices make two triangles, the most an indexed draw from the start of the buffer
        // can use.
        const u16 indices[6] = {0, 1, 2, 2, 1, 0};
        m_ib = m_device->CreateBuffer({"ib"}, indices, sizeof(indices), IndexBuffer16, gx::UsageFlags::GpuRead);
        for (auto& cb : m_cb) cb = m_device->CreateConstantBuffer({"cb"}, nullptr, 16, gx::UsageFlags::CpuWriteRarely);
        ASSERT_TRUE(m_vb.IsValid() && m_ib.IsValid() && m_cb[3].IsValid());
        // Comes last on purpose: with the cache empty the first draw has to bind its state, and
        // with the journals empty the calls made during setup are not counted.
        Ctx().ResetCache();
        d3d11shim::ClearJournal();
        d3d11shim::ClearDrawJournal();
    }
    void TearDown() override {
        for (auto cb : m_cb) m_device->ReleaseConstantBuffer(cb);
        m_device->ReleaseBuffer(m_vb);
        m_device->ReleaseBuffer(m_ib);
        // SetUp may have stopped before the pack was acquired, in which case m_slot is still -1
        // and there is nothing to release.
        if (m_slot >= 0) m_device->GetShaderPackPool().Release(m_slot);
        D11().m_streams.Release(0);
        GxFixture::TearDown();
    }
    gx::GpuContextD11& Ctx() { return D11().m_immediate; }

    struct Draw {
        // Pairs of slot number and constant buffer id.
        std::vector<std::pair<u32, u16>> cbuffers;
        u32 offset = 0;
        // The leading 1 counts primitives and not vertices: one triangle of a list draws 3
        // vertices, and two would need 6.
        gx::DrawDesc desc = {1, 0, 0, 0, 0, gx::DrawType::Linear, gx::Primitive::TriangleList};
        const gx::StateGroupScissor* scissor = nullptr;
        u32 options = 0;
        u16 resList = 0;  // slot 0
        bool indexed = false;
        const gx::DepthStencilDesc* depth = nullptr;
    };
    // An item of the technique with one pos3 stream over the vertex buffer.
    const gx::DrawItem* Item(const Draw& d) {
        // Index buffer id 0 stands for a draw without indices. The stride of 12 is the size of one
        // pos3 vertex.
        m_vertices.push_back({{m_pos3, u16(d.indexed ? m_ib.Value() : 0), 1, 0}, {d.offset}, {m_vb.Value()}, {12}});
        gx::StateGroupDescriptor g;
        // The flags say which parts of the descriptor are filled in. Resources are always given,
        // while options and scissor get their flag only when the draw asks for them.
        g.flags |= gx::StateGroupDescriptor::Resources;
        for (auto [slot, id] : d.cbuffers) {
            g.resources.cbufferMask |= u16(1u << slot);
            g.resources.cbuffers[slot] = id;
        }
        if (d.resList) {
            g.resources.resourceListMask = 1;
            g.resources.resourceLists[0] = d.resList;
        }
        g.resources.vertexStreams = &m_vertices.back().head;
        if (d.options) {
            g.flags |= gx::StateGroupDescriptor::ShaderOptions;
            // The mask names the options this group decides and the value says how. Using the same
            // bits for both switches those options on and leaves the others alone.
            g.optionValue = g.optionMask = d.options;
        }
        if (d.scissor) {
            g.flags |= gx::StateGroupDescriptor::Scissor;
            g.scissor = *d.scissor;
        }
        const gx::StateGroup* stack[3] = {m_technique, gx::BuildStateGroup(&GetScope(), g)};
        if (d.depth) {  // first: the top of the stack wins
            gx::StateGroupWriter sw;
            sw.Begin(*m_device, &GetScope());
            sw.SetDepthStencil(*d.depth);
            // The technique moves to the end to free the first place for the depth-stencil group.
            // The stack then has three entries, which is why the count passed to Add depends on
            // d.depth.
            stack[2] = stack[0];
            stack[0] = sw.End();
        }
        gx::DrawItemWriter w;
        // The writer is a local, but the item is built with the fixture's scope, so the returned
        // pointer can be used after this function ends.
        w.Begin(*m_device, &GetScope());
        w.BeginPass(m_pass);
        const gx::DrawItem* item = w.Add("item", d.desc, d.depth ? 3 : 2, stack);
        w.EndPass();
        w.End();
        EXPECT_NE(item, nullptr);
        return item;
    }
    // Calls journalled since the last clear, the draws among them.
    static std::vector<std::string> TakeCalls() {
        // Copies the journal before clearing it, so each call returns just what was recorded since
        // the one before.
        std::vector<std::string> calls = d3d11shim::Journal();
        d3d11shim::ClearJournal();
        return calls;
    }
    // Counting also empties the draw journal. A test that wants to look at the entries has to copy
    // DrawJournal() before it calls this.
    static u32 Draws() {
        const u32 n = u32(d3d11shim::DrawJournal().size());
        d3d11shim::ClearDrawJournal();
        return n;
    }

    s32 m_slot = -1;
    const gx::StateGroup* m_technique = nullptr;
    gx::RenderPass m_pass = {};
    gx::PassState m_noPassState = {nullptr, nullptr};
    u32 m_pos3 = 0;
    BufferId m_vb, m_ib;
    ConstantBufferId m_cb[4];
    std::vector<SubmitVertices> m_vertices;  // reserved by each test: groups point at them
};

using Calls = std::vector<std::string>;

TEST_F(GpuSubmitTest, OnlyTheChangedConstantBufferStageIsBound) {
    m_vertices.reserve(8);
    // Both items use the same buffer in slot 1, which the vertex stage reads, and differ in slot
    // 0, which the pixel stage reads. Going from one to the other must leave the vertex stage's
    // binding alone.
    const gx::DrawItem* a = Item({{{0, m_cb[0].Value()}, {1, m_cb[1].Value()}}});
    const gx::DrawItem* b = Item({{{0, m_cb[2].Value()}, {1, m_cb[1].Value()}}});
    gx::Submit_Draw(Ctx(), *a);
    // The first draw after a cache reset binds everything, and those calls are of no interest
    // here.
    TakeCalls();
    ASSERT_EQ(Draws(), 1u);
    gx::Submit_Draw(Ctx(), *b);
    EXPECT_EQ(TakeCalls(), (Calls{"PSSetConstantBuffers", "Draw"}));
    gx::Submit_Draw(Ctx(), *b);
    EXPECT_EQ(TakeCalls(), (Calls{"Draw"})) << "a repeated item binds nothing";
    const auto draws = d3d11shim::DrawJournal();
    // The Draws() call above emptied the journal after the first item, so these are the two draws
    // of the second one.
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(Ctx().counters.constantsCount, 2u);
}

TEST_F(GpuSubmitTest, StencilReferencesBindInEitherOrder) {
    m_vertices.reserve(8);
    const u16 cbs[2] = {m_cb[0].Value(), m_cb[1].Value()};
    Draw plain{{{0, cbs[0]}, {1, cbs[1]}}};
    Draw withRef = plain;
    withRef.desc.useStencilRef = 1;
    withRef.desc.stencilRef = 7;
    const gx::DrawItem* a = Item(plain);
    const gx::DrawItem* b = Item(withRef);
    gx::Submit_Draw(Ctx(), *a);
    gx::Submit_Draw(Ctx(), *b);
    // The plain item comes back after the one with a reference. The reference is an argument of
    // OMSetDepthStencilState and not part of the state object, so a cache that compared the object
    // alone would leave 7 bound for the third draw.
    gx::Submit_Draw(Ctx(), *a);
    const auto draws = d3d11shim::DrawJournal();
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].stencilRef, 0u);
    EXPECT_EQ(draws[1].stencilRef, 7u) << "the item's reference";
    EXPECT_EQ(draws[2].stencilRef, 0u) << "the state's default again";
    EXPECT_EQ(draws[1].depthStencilState, draws[2].depthStencilState);
}

TEST_F(GpuSubmitTest, ARepeatedScissorItemSetsNoRasterState) {
    m_vertices.reserve(8);
    const gx::StateGroupScissor rect = {1, 2, 30, 40};
    Draw d{{{0, m_cb[0].Value()}, {1, m_cb[1].Value()}}};
    d.scissor = &rect;
    const gx::DrawItem* item = Item(d);
    gx::Submit_Draw(Ctx(), *item);
    const Calls first = TakeCalls();
    EXPECT_EQ(std::count(first.begin(), first.end(), "RSSetScissorRects"), 1);
    // The scissor takes part in choosing the raster state as well as the rectangle. A repeat has
    // to match the cache in both, or this journal would hold more than the draw.
    gx::Submit_Draw(Ctx(), *item);
    EXPECT_EQ(TakeCalls(), (Calls{"Draw"}));
    const auto draws = d3d11shim::DrawJournal();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[1].scissors, 1u);
}

TEST_F(GpuSubmitTest, MissingRequiredSlotsSkipTheDrawWithOneMessage) {
    m_vertices.reserve(8);
    const gx::DrawItem* item = Item({{{0, m_cb[0].Value()}}});  // the vertex stage's slot 1 is not set
    test::LogCapture log;
    for (int frame = 0; frame < 2; ++frame) {
        // Without the reset the second round could rely on what the cache remembers of the first.
        // With it, both rounds check the bindings anew, and a count of 1 shows that the message
        // itself is not repeated.
        Ctx().ResetCache();
        gx::Submit_Draw(Ctx(), *item);
    }
    // Slot 1 is bit 1 of the mask, hence 0x2 in the message.
    EXPECT_EQ(log.Count("Shader requires CB slots 0x2 to be provided, but the draw-call has not set them"), 1);
    EXPECT_EQ(Draws(), 0u);
}

TEST_F(GpuSubmitTest, ListsOfTheWrongSizeBindWhatTheyHave) {
    m_vertices.reserve(8);
    TextureId tex[4];
    for (auto& t : tex)
        t = m_device->CreateTexture(nullptr, {"t"}, gx::TextureFlags::GpuRead, 4, 4, 1, 1, gx::TextureFormat::RGBA8);
    // One texture fewer than the "tex" set reads. The mismatch is reported, but the draw goes
    // ahead with the three textures there are.
    const ResourceId three[] = {tex[0], tex[1], tex[2]};
    const ResourceListId list = m_device->CreateResourceList({"three"}, 3, 3, three);
    Draw d{{{0, m_cb[0].Value()}, {1, m_cb[1].Value()}}};
    // Selects the "tex" set, the one whose pixel stage reads a texture list.
    d.options = 1;
    d.resList = list.Value();
    const gx::DrawItem* item = Item(d);
    test::LogCapture log;
    for (int frame = 0; frame < 2; ++frame) {
        Ctx().ResetCache();
        gx::Submit_Draw(Ctx(), *item);
    }
    EXPECT_EQ(log.Count("TexList three slot 0 expected 4 textures, got 3"), 1);
    const auto draws = d3d11shim::DrawJournal();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[1].resources.size(), 3u);
    m_device->ReleaseResourceList(list);
    for (auto t : tex) m_device->ReleaseTexture(t);
}

TEST_F(GpuSubmitTest, ASampledRenderTargetBecomesTheErrorTexture) {
    m_vertices.reserve(8);
    using namespace gx::TextureFlags;
    TextureId target =
        m_device->CreateTexture(nullptr, {"target"}, RenderTarget | GpuRead, 8, 8, 1, 1, gx::TextureFormat::RGBA8);
    TextureId tex[3];
    for (auto& t : tex) t = m_device->CreateTexture(nullptr, {"t"}, GpuRead, 4, 4, 1, 1, gx::TextureFormat::RGBA8);
    // The render target sits second in the list, so it is due for register 1, the number the
    // message has to name.
    const ResourceId four[] = {tex[0], target, tex[1], tex[2]};
    const ResourceListId list = m_device->CreateResourceList({"four"}, 4, 4, four);
    gx::RenderPass pass = m_pass;
    pass.numTargets = 1;
    pass.targets[0] = target;
    const gx::ClearCommand keep = {};
    // Makes the texture a current render target before the draw. D3D11 does not allow one resource
    // to be bound for writing and reading at once, so the list cannot be bound as it stands.
    gx::Submit_RenderTargets(Ctx(), pass, keep);
    Draw d{{{0, m_cb[0].Value()}, {1, m_cb[1].Value()}}};
    d.options = 1;
    d.resList = list.Value();
    test::LogCapture log;
    gx::Submit_Draw(Ctx(), *Item(d));
    EXPECT_EQ(log.Count("Binding a current render target into register 1"), 1);
    const auto draws = d3d11shim::DrawJournal();
    ASSERT_EQ(draws.size(), 1u);
    // The view of the device's own error texture. Register 1 has to hold it, while its neighbour
    // in register 0 keeps the texture from the list.
    const void* error = D11().m_textures[D11().m_missing.Value()].srv;
    ASSERT_EQ(draws[0].resources.size(), 4u);
    EXPECT_EQ(draws[0].resources[1].object, error);
    EXPECT_EQ(draws[0].resources[0].object, D11().m_textures[tex[0].Value()].srv);
    gx::Submit_Resolve(Ctx());
    m_device->ReleaseResourceList(list);
    for (auto t : tex) m_device->ReleaseTexture(t);
    m_device->ReleaseTexture(target);
}

TEST_F(GpuSubmitTest, OverrunsAreSkippedWithTheirMessage) {
    m_vertices.reserve(16);
    struct Row {
        const char* what;
        u32 count, offset, ibOffset;
        bool indexed;
        const char* message;  // null: drawn
    };
    // The buffers hold 3 vertices and 6 indices. Two triangles need 6 vertices. An offset of 12
    // bytes skips one vertex and leaves 2 for a triangle that needs 3. An indexed triangle that
    // starts at index 4 would read up to index 6, one past the last. The offset 0xFFFFFFFF marks a
    // stream that has no skinned vertices yet.
    const Row rows[] = {
        {"inside", 1, 0, 0, false, nullptr},
        {"six vertices of three", 2, 0, 0, false, "DrawLinear VB overread"},
        {"offset past the end", 1, 12, 0, false, "DrawLinear VB overread"},
        {"not yet skinned", 1, 0xFFFFFFFFu, 0, false, "Did you submit a CPU-skinned object"},
        {"indexed inside", 2, 0, 0, true, nullptr},
        {"indices past the end", 1, 0, 4, true, "DrawIndexed IB overread"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Draw d{{{0, m_cb[0].Value()}, {1, m_cb[1].Value()}}};
        d.desc.count = s32(r.count);
        d.desc.ibOffset = r.ibOffset;
        d.desc.type = r.indexed ? gx::DrawType::Indexed : gx::DrawType::Linear;
        d.indexed = r.indexed;
        d.offset = r.offset;
        const gx::DrawItem* item = Item(d);
        test::LogCapture log;
        // Each item is submitted twice: a bad one must be skipped both times but logged once, and
        // a good one must be drawn both times.
        gx::Submit_Draw(Ctx(), *item);
        gx::Submit_Draw(Ctx(), *item);
        if (r.message) {
            EXPECT_EQ(log.Count(r.message), 1);
            EXPECT_EQ(Draws(), 0u);
        } else {
            EXPECT_EQ(Draws(), 2u);
        }
    }
}

TEST_F(GpuSubmitTest, StatisticsFollowTheTopology) {
    m_vertices.reserve(8);
    struct Row {
        u8 primitive;
        s32 count;
        u32 tris, lines, points, verts;
    };
    // Counts are primitives, and the last column is the vertices they come to: 3 for one triangle,
    // as a list or as a strip, 2 for one line and one for each point. No row needs more than the
    // three vertices in the buffer.
    const Row rows[] = {
        {gx::Primitive::TriangleList, 1, 1, 0, 0, 3},
        {gx::Primitive::TriangleStrip, 1, 1, 0, 0, 3},
        {gx::Primitive::LineList, 1, 0, 1, 0, 2},
        {gx::Primitive::PointList, 3, 0, 0, 3, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(int(r.primitive));
        Draw d{{{0, m_cb[0].Value()}, {1, m_cb[1].Value()}}};
        d.desc.primitive = r.primitive;
        d.desc.count = r.count;
        const gx::DrawItem* item = Item(d);
        // The counters add up over draws, so they are cleared for each row.
        Ctx().counters = {};
        gx::Submit_Draw(Ctx(), *item);
        const gx::GpuContextCounters& c = Ctx().counters;
        EXPECT_EQ(c.drawCount, 1u);
        EXPECT_EQ(c.triCount, r.tris);
        EXPECT_EQ(c.lineCount, r.lines);
        EXPECT_EQ(c.pointCount, r.points);
        EXPECT_EQ(c.vertCount, r.verts);
    }
    EXPECT_EQ(Draws(), 4u);
}

TEST_F(GpuSubmitTest, WritesThroughAReadOnlyDepthViewAreSkipped) {
    m_vertices.reserve(8);
    using namespace gx::TextureFlags;
    const TextureId depth =
        m_device->CreateTexture(nullptr, {"depth"}, ReadOnly | GpuRead, 8, 8, 1, 1, gx::TextureFormat::D24S8);
    ASSERT_TRUE(depth.IsValid());
    gx::RenderPass pass = m_pass;
    pass.depth = depth;
    const gx::ClearCommand keep = {};
    gx::Submit_RenderTargets(Ctx(), pass, keep);
    // Everything below depends on the context having noticed that the bound depth view is
    // read-only.
    ASSERT_TRUE(Ctx().cache.readOnlyDepth);
    // This item brings no depth state, so it takes the default one, which writes depth. The other
    // differs only in a state with depth writes off and is allowed through.
    Draw writes{{{0, m_cb[0].Value()}, {1, m_cb[1].Value()}}};
    gx::DepthStencilDesc readOnly;
    readOnly.depthWrite = 0;
    Draw reads = writes;
    reads.depth = &readOnly;
    test::LogCapture log;
    const gx::DrawItem* writer = Item(writes);
    gx::Submit_Draw(Ctx(), *writer);
    gx::Submit_Draw(Ctx(), *writer);
    EXPECT_EQ(log.Count("Current DSV is read-only, but the draw is attempting to write"), 1);
    EXPECT_EQ(Draws(), 0u);
    gx::Submit_Draw(Ctx(), *Item(reads));
    EXPECT_EQ(Draws(), 1u);
    gx::Submit_Resolve(Ctx());
    m_device->ReleaseTexture(depth);
}

TEST_F(GpuSubmitTest, DepthBoundsGoToTheRecordingContext) {
    m_vertices.reserve(8);
    // The AMD path: the stand-in's call needs only some library context.
    int library = 0;
    D11().m_amd = reinterpret_cast<AGSContext*>(&library);
    // Switches depth bounds on by hand, before the item with the bounds is built and submitted.
    D11().m_caps.flags |= gx::GpuCapabilityFlags::depthBoundsTest;
    gx::DepthStencilDesc bounded;
    bounded.depthBoundsTest = 1;
    bounded.boundsMin = 0.25f;
    bounded.boundsMax = 0.75f;
    Draw d{{{0, m_cb[0].Value()}, {1, m_cb[1].Value()}}};
    d.depth = &bounded;
    const gx::DrawItem* item = Item(d);
    // A deferred context is used so that the record can tell the context being drawn to from the
    // device's immediate one.
    auto* deferred = static_cast<gx::GpuContextD11*>(m_device->AcquireDeferredContext());
    ASSERT_NE(deferred, nullptr);
    // The list of records is not cleared here, so the check counts from its present length.
    const size_t before = gpuvendor::DepthBounds().size();
    gx::Submit_Draw(*deferred, *item);
    gx::Submit_Draw(*deferred, *item);
    const auto records = gpuvendor::DepthBounds();
    ASSERT_EQ(records.size(), before + 1) << "unchanged bounds are not set again";
    EXPECT_EQ(records.back().context, deferred->context);
    EXPECT_TRUE(records.back().enabled);
    EXPECT_EQ(records.back().minDepth, 0.25f);
    m_device->AbortContext(*deferred);
    // The pointer is the address of a local integer, so it must be gone before the device is torn
    // down.
    D11().m_amd = nullptr;
}

TEST_F(GpuSubmitTest, PerDrawMarkersNameTheItem) {
    m_vertices.reserve(8);
    EXPECT_FALSE(gx::PerDrawMarkersEnabled()) << "off at start";
    const gx::DrawItem* item = Item({{{0, m_cb[0].Value()}, {1, m_cb[1].Value()}}});
    // The switch belongs to no device or context, so it is turned off right after the draw and
    // later tests again find it off.
    gx::SetPerDrawMarkersEnabled(true);
    gx::Submit_Draw(Ctx(), *item);
    gx::SetPerDrawMarkersEnabled(false);
    EXPECT_STREQ(Ctx().LastMarker(), "item");
    EXPECT_EQ(Draws(), 1u);
}

TEST_F(GpuSubmitTest, DispatchesRunTheirKernelDirectAndIndirect) {
    using namespace gx::BufferBindFlags;
    const BufferId out = m_device->CreateBuffer({"out"}, nullptr, 16, UnorderedAccess | Raw, 0);
    const u32 args[3] = {2, 3, 1};
    const BufferId indirect = m_device->CreateBuffer({"args"}, args, sizeof(args), IndirectArgs, 0);
    ASSERT_TRUE(out.IsValid() && indirect.IsValid());
    int runs = 0;
    UINT groups[3] = {};
    // The lambda holds references to runs and groups, which live on this test's stack. The kernel
    // therefore has to be unregistered before the test returns.
    d3d11shim::RegisterKernel("twice", [&](const d3d11shim::KernelView&, UINT x, UINT y, UINT z) {
        ++runs;
        groups[0] = x, groups[1] = y, groups[2] = z;
    });
    // Pack slot 0 and compute program 0, which is "k". SetUp has already made sure that the pack
    // is in slot 0.
    const gx::ShaderProgramsId k = tavik::internal::MergeShaderProgramsId(0, 0);
    gx::Submit_ComputeShaderPrograms(Ctx(), k);
    const u32 direct[3] = {4, 5, 1};
    {
        test::LogCapture log;
        // The program writes through read-write list 0, which nobody has set yet. The dispatch has
        // to answer false and must not run the kernel.
        EXPECT_FALSE(gx::Submit_Dispatch(Ctx(), false, direct));
        EXPECT_EQ(log.Count("Shader requires rwResList slots 0x1 to be provided"), 1);
        EXPECT_EQ(runs, 0);
    }
    const ResourceId views[] = {out};
    const ResourceListId list = m_device->CreateResourceList({"rw"}, 1, 1, views);
    gx::RenderPass::RwTargets rw = {};
    rw.rwResListMask = 1;
    rw.rwResListCount = 1;
    rw.lists[0] = list;
    // Puts the list straight into the compute cache, since this test begins no pass that would do
    // it.
    gx::CopyRwTargets(Ctx().cache.compute.rwTargets, rw);
    EXPECT_TRUE(gx::Submit_Dispatch(Ctx(), false, direct));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(groups[0], 4u);
    // The indirect arguments are 6 bytes without padding: the buffer id in the first 2 and the
    // offset in the next 4. They are copied in with memcpy because a u32 at byte 2 is not aligned.
    u8 packed[6];
    const u16 id = indirect.Value();
    const u32 offset = 0;
    std::memcpy(packed, &id, 2);
    std::memcpy(packed + 2, &offset, 4);
    EXPECT_TRUE(gx::Submit_Dispatch(Ctx(), true, packed));
    EXPECT_EQ(runs, 2);
    // 2 and 3 come from the argument buffer, while the direct dispatch before it left 4 and 5, so
    // the sizes were really read from the buffer.
    EXPECT_EQ(groups[0], 2u);
    EXPECT_EQ(groups[1], 3u);
    EXPECT_TRUE(Ctx().cache.computeBindingsActive);
    d3d11shim::RegisterKernel("twice", nullptr);
    m_device->ReleaseResourceList(list);
    m_device->ReleaseBuffer(out);
    m_device->ReleaseBuffer(indirect);
}

}  // namespace
}  // namespace tavik
