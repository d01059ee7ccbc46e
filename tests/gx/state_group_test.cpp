// State groups: sizes of the block layout, reading parts back, the writer,
// merging stacks first-wins, and the groups the device makes.
#include "tavik/gx/state_group.h"

#include <cstring>

#include "gx/gx_fixture.h"
#include "gx/sample_stream_formats.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/hash.h"
#include "tavik/gx/render_pass.h"

namespace tavik {
namespace {

using gx::StateGroupDescriptor;

// A vertex-streams record with room for its arrays.
struct Streams {
    // The arrays after head mirror those of a three-buffer group, 12 + 6 + 3 bytes without gaps,
    // so the whole can be compared bytewise with a built one.
    gx::VertexStreamsRecord head;
    u32 offsets[3];
    u16 ids[3];
    u8 strides[3];
};

TEST(StateGroup, SizesFollowTheParts) {
    LocalScope<4096> scope("groups");
    StateGroupDescriptor scissor;
    scissor.flags = StateGroupDescriptor::Scissor;
    scissor.scissor = {1, 2, 30, 40};
    const gx::StateGroup* s = gx::BuildStateGroup(&scope.Get(), scissor);
    // A group is an 8-byte header plus its parts; the scissor rectangle adds 8.
    EXPECT_EQ(s->Size(), 16u);
    EXPECT_EQ(s->header, gx::StateGroupHeader::Scissor);
    EXPECT_EQ(s->GetScissor()->r, 30);

    Streams streams{{77, 5, 3, 1}, {0, 16, 32}, {9, 10, 11}, {12, 16, 20}};
    StateGroupDescriptor vertices;
    vertices.flags = StateGroupDescriptor::Resources;
    vertices.resources.vertexStreams = &streams.head;
    const gx::StateGroup* v = gx::BuildStateGroup(&scope.Get(), vertices);
    // Each buffer takes 4 + 2 + 1 = 7 bytes, 21 for three; the record and padding make up the rest
    // of the 36.
    EXPECT_EQ(gx::VertexStreamsSize(3), 36u);
    // After the header come 4 fixed bytes of the resources part, present though no slot is bound,
    // then the vertex streams.
    EXPECT_EQ(v->Size(), 8u + 4u + 36u);
    gx::StateGroupResources r;
    v->GetResources(&r);
    ASSERT_NE(r.vertexStreams, nullptr);
    // Only the record and the 21 array bytes are compared, since padding at the end of Streams has
    // no defined value.
    EXPECT_EQ(std::memcmp(r.vertexStreams, &streams, sizeof(gx::VertexStreamsRecord) + 7 * 3), 0);
}

TEST(StateGroup, WideIdsAreLeftOutOfTheHeader) {
    StateGroupDescriptor d;
    d.flags = StateGroupDescriptor::Blend | StateGroupDescriptor::Raster;
    // 128 is the first value that needs eight bits and is refused for blend, while raster's 4095
    // fills twelve bits and is kept. The refusal costs one assertion and that state alone; the
    // group is still built.
    d.blend = 128;
    d.raster = 4095;
    test::ExpectAssertions expect;
    // Without a scope the group is allocated on its own and belongs to the caller, hence the
    // AlignedFree at the end.
    gx::StateGroup* g = gx::BuildStateGroup(nullptr, d);
    EXPECT_EQ(expect.Count(), 1);
    EXPECT_EQ(g->Blend(), 0u);
    EXPECT_EQ(g->Raster(), 4095u);
    EXPECT_EQ(g->DepthStencil(), 0u);
    AlignedFree(g);
}

using StateGroupMerge = test::GxFixture;

TEST_F(StateGroupMerge, TakesTheFirstSetterOfEachStateAndSlot) {
    gx::GpuDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    LocalScope<4096> scope("groups");
    StateGroupDescriptor a;
    a.flags = StateGroupDescriptor::Blend | StateGroupDescriptor::ShaderOptions | StateGroupDescriptor::Resources |
              StateGroupDescriptor::Technique;
    a.blend = 3;
    a.technique = 0x80000005;  // compute
    a.optionValue = 0b01;
    a.optionMask = 0b11;
    a.resources.cbufferMask = 1u << 2;
    a.resources.cbuffers[2] = 100;
    StateGroupDescriptor b;
    b.flags = StateGroupDescriptor::Blend | StateGroupDescriptor::DepthStencil | StateGroupDescriptor::ShaderOptions |
              StateGroupDescriptor::Resources | StateGroupDescriptor::Scissor;
    b.blend = 5;
    b.depthStencil = 6;
    b.optionValue = 0b110;
    b.optionMask = 0b110;
    b.scissor = {0, 0, 8, 8};
    b.resources.cbufferMask = (1u << 2) | (1u << 13);
    b.resources.cbuffers[2] = 200;
    b.resources.cbuffers[13] = 213;
    b.resources.resourceListMask = 0x80;
    b.resources.resourceLists[7] = 0x4003;
    b.resources.samplerMask = 1;
    b.resources.samplers[0] = 4;
    // The null entry in the middle must be skipped without ending the merge, or nothing of b would
    // arrive.
    const gx::StateGroup* groups[] = {gx::BuildStateGroup(&scope.Get(), a), nullptr,
                                      gx::BuildStateGroup(&scope.Get(), b)};
    EXPECT_TRUE(groups[0]->header & gx::StateGroupHeader::Compute);

    const gx::StateGroup* m = gx::CompileMergedStateGroup(*device, &scope.Get(), 3, groups);
    EXPECT_EQ(m->Blend(), 3u);
    EXPECT_EQ(m->DepthStencil(), 6u);
    EXPECT_EQ(m->Technique(), 5u);
    EXPECT_FALSE(m->header & gx::StateGroupHeader::Compute);
    ASSERT_NE(m->GetScissor(), nullptr);
    u32 value = 0, mask = 0;
    ASSERT_TRUE(m->GetOptions(&value, &mask));
    // Group a decides bits 0 and 1 as 01. Of b's bits 1 and 2 only bit 2 is still open, and b sets
    // it, which gives 101 under the mask 111.
    EXPECT_EQ(value, 0b101u);
    EXPECT_EQ(mask, 0b111u);
    gx::StateGroupResources r;
    m->GetResources(&r);
    EXPECT_EQ(r.cbufferMask, (1u << 2) | (1u << 13));
    EXPECT_EQ(r.cbuffers[2], 100);
    EXPECT_EQ(r.cbuffers[13], 213);
    EXPECT_EQ(r.resourceLists[7], 0x4003);
    EXPECT_EQ(r.samplers[0], 4);
    EXPECT_EQ(m->NumCBuffers(), 2u);
    EXPECT_EQ(m->NumResLists(), 1u);
    EXPECT_EQ(m->NumSamplers(), 1u);
    // Header 8, options 8, scissor 8 and resources 4, then a 2-byte id for each of the four bound
    // slots (two constant buffers, one list, one sampler): 36 bytes in all.
    EXPECT_EQ(m->Size(), 8u + 8u + 8u + 4u + 2u * 4u);
}

// A group of the given states (0: none) and constant buffers {slot, id}.
gx::StateGroup* Group(Scope& scope, u32 blend, u32 depth, u32 raster,
                      std::initializer_list<std::pair<u32, u16>> cbuffers = {}, u32 technique = 0) {
    // Zero stands for a state that isn't set: its flag stays off, so a merge looks for it in later
    // groups. Any constant buffer turns on the Resources flag.
    StateGroupDescriptor d;
    d.blend = blend;
    d.depthStencil = depth;
    d.raster = raster;
    d.technique = technique;
    if (blend) d.flags |= StateGroupDescriptor::Blend;
    if (depth) d.flags |= StateGroupDescriptor::DepthStencil;
    if (raster) d.flags |= StateGroupDescriptor::Raster;
    if (technique) d.flags |= StateGroupDescriptor::Technique;
    for (auto [slot, id] : cbuffers) {
        d.flags |= StateGroupDescriptor::Resources;
        d.resources.cbufferMask |= u16(1u << slot);
        d.resources.cbuffers[slot] = id;
    }
    return gx::BuildStateGroup(&scope, d);
}

TEST_F(StateGroupMerge, StacksMergeFirstWinsAfterThePassGroup) {
    m_device = MakeDevice();
    ASSERT_NE(m_device, nullptr);
    Scope& scope = GetScope();
    // No id repeats across these four groups, so a merged value tells which group it came from:
    // blend 3 is the material's, 5 the object's, 7 the pass's and 9 the fallback's.
    const gx::StateGroup* material = Group(scope, 3, 0, 0);
    const gx::StateGroup* object = Group(scope, 5, 4, 0);
    const gx::StateGroup* pass = Group(scope, 7, 0, 0);
    const gx::StateGroup* fallback = Group(scope, 9, 8, 6);
    const gx::StateGroup* stack[] = {material, nullptr, object};
    struct Row {
        const char* what;
        const gx::StateGroup* pass;
        const gx::StateGroup* fallback;
        u32 blend, depth, raster;
    };
    // The order is pass, stack, fallback. In the first row blend 3 comes from the material, depth
    // 4 from the object because the material has none, and raster 6 from the fallback because
    // nothing before it has one.
    const Row rows[] = {
        {"material before object", nullptr, fallback, 3, 4, 6},
        {"the pass group first", pass, fallback, 7, 4, 6},
        {"the device's default when none is given", nullptr, nullptr, 3, 4, D11().m_defaultStateGroup->Raster()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        gx::FlattenedDrawState out;
        const gx::IntermediateDrawState h = gx::MergeStates(*m_device, 0, 3, stack, row.pass, row.fallback, out);
        EXPECT_EQ(h.header, out.header.header);
        EXPECT_EQ(h.Blend(), row.blend);
        EXPECT_EQ(h.DepthStencil(), row.depth);
        EXPECT_EQ(h.Raster(), row.raster);
        EXPECT_EQ(h.Programs(), 0u) << "no technique: no program";
        EXPECT_EQ(out.resources.cbufferMask, 0) << "no program reads anything";
    }
}

TEST_F(StateGroupMerge, OptionBitsAreDecidedByTheFirstMaskCoveringThem) {
    m_device = MakeDevice();
    ASSERT_NE(m_device, nullptr);
    StateGroupDescriptor a, b;
    // Bit 1 of a is clear but covered by a's mask, so it counts as decided to be 0, and b's
    // request to set it comes too late. A merge that combined the values alone would give 11.
    a.flags = b.flags = StateGroupDescriptor::ShaderOptions;
    a.optionValue = 0b01;
    a.optionMask = 0b11;
    b.optionValue = 0b10;
    b.optionMask = 0b10;
    const gx::StateGroup* groups[] = {gx::BuildStateGroup(&GetScope(), a), gx::BuildStateGroup(&GetScope(), b)};
    u32 value = 0, mask = 0;
    ASSERT_TRUE(gx::CompileMergedStateGroup(*m_device, &GetScope(), 2, groups)->GetOptions(&value, &mask));
    EXPECT_EQ(value, 0b01u);
    EXPECT_EQ(mask, 0b11u);
}

TEST_F(StateGroupMerge, OnlyRequiredUnsetSlotsAreTaken) {
    LocalScope<4096> scope("groups");
    const gx::StateGroup* earlier = Group(scope.Get(), 0, 0, 0, {{2, 20}, {5, 50}});
    const gx::StateGroup* later = Group(scope.Get(), 0, 0, 0, {{0, 1}, {2, 21}, {13, 130}});
    // Starts with no slot bound and collects across the calls, so the order of the calls is the
    // priority. The first call takes slot 2 and passes over 5; the second adds 0 and 13 but finds
    // 2 taken, leaving the mask 1 + 4 + 8192 = 0x2005.
    gx::StateGroupResources merged;
    const u32 required = (1u << 0) | (1u << 2) | (1u << 13);  // slot 5 is not read
    gx::MergeResourceBindings(merged, *earlier, required, 0xFF, 0xFF);
    gx::MergeResourceBindings(merged, *later, required, 0xFF, 0xFF);
    EXPECT_EQ(merged.cbufferMask, required);
    EXPECT_EQ(merged.cbuffers[2], 20) << "the earlier group's";
    EXPECT_EQ(merged.cbuffers[0], 1);
    EXPECT_EQ(merged.cbuffers[13], 130);
    EXPECT_EQ(merged.cbuffers[5], 0) << "an unread slot is dropped";
}

TEST_F(StateGroupMerge, SixteenGroupsOrAComputeTechniqueInADrawAreRefused) {
    m_device = MakeDevice();
    ASSERT_NE(m_device, nullptr);
    const gx::StateGroup* one = Group(GetScope(), 3, 0, 0);
    const gx::StateGroup* sixteen[16];
    for (auto& g : sixteen) g = one;
    gx::FlattenedDrawState out;
    // Fifteen is the largest count accepted; the same array with all 16 entries is refused below
    // with an empty header.
    EXPECT_EQ(gx::MergeStates(*m_device, 0, 15, sixteen, nullptr, nullptr, out).Blend(), 3u);
    {
        test::ExpectAssertions expect;
        EXPECT_EQ(gx::MergeStates(*m_device, 0, 16, sixteen, nullptr, nullptr, out).header, 0u);
        EXPECT_TRUE(expect.Saw("count < 16"));
    }
    const gx::StateGroup* compute[] = {Group(GetScope(), 3, 0, 0, {}, 0x80000002)};
    test::LogCapture log;
    test::ExpectAssertions expect;
    // The compute technique isn't taken as a draw's program: the merge asserts, logs an error and
    // leaves the program at 0.
    EXPECT_EQ(gx::MergeStates(*m_device, 0, 1, compute, nullptr, nullptr, out).Programs(), 0u);
    EXPECT_TRUE(expect.Saw("!isCompute"));
    EXPECT_TRUE(log.Has("A compute shader was selected for a draw-item!"));
}

class StateGroupWriterTest : public test::GxFixture {
protected:
    void SetUp() override {
        GxFixture::SetUp();
        m_device = MakeDevice();
        ASSERT_NE(m_device, nullptr);
        m_writer.Begin(*m_device, &GetScope());
    }
    void TearDown() override {
        // A test stopped early by a fatal assertion hasn't called End, so the writer is closed
        // here, before the base fixture tears down.
        if (m_open) m_writer.End();
        GxFixture::TearDown();
    }
    gx::StateGroup* End() {
        // Cleared so that TearDown doesn't end the writer a second time.
        m_open = false;
        return m_writer.End();
    }
    gx::StateGroupWriter m_writer;
    bool m_open = true;
};

TEST_F(StateGroupWriterTest, SecondCallsOfFourSettersAreReportedAndTheLaterWins) {
    gx::BlendDesc off, additive;
    additive.blendEnable = true;
    additive.dest = 1;
    gx::RasterDesc back, front;
    front.cull = gx::CullMode::Front;
    gx::VertexStreamsDesc v1, v2;
    v1.streamFormat = 1;
    v2.streamFormat = 2;
    test::LogCapture log;
    m_writer.SetBlend(off);
    m_writer.SetBlend(additive);
    m_writer.SetRaster(back);
    m_writer.SetRaster(front);
    m_writer.SetScissor({0, 0, 4, 4});
    m_writer.SetScissor({1, 1, 8, 8});
    m_writer.SetVertices(v1);
    m_writer.SetVertices(v2);
    gx::DepthStencilDesc ds;
    m_writer.SetDepthStencil(ds);
    ds.depthWrite = 0;
    m_writer.SetDepthStencil(ds);
    m_writer.SetConstantBuffer(3, ConstantBufferId(7));
    m_writer.SetConstantBuffer(3, ConstantBufferId(8));
    for (const char* call : {"SetBlend", "SetRaster", "SetScissor", "SetVertices"})
        EXPECT_EQ(log.Count(std::string("ERROR : StateGroupWriter : Calling ") + call + " twice"), 1) << call;
    EXPECT_EQ(log.Lines().size(), 4u) << "depth-stencil and slots replace silently";

    const gx::StateGroup* g = End();
    gx::RasterDesc expectRaster = front;
    // Equal descriptions share one id in the state cache, so asking again for additive yields the
    // id the writer stored.
    EXPECT_EQ(g->Blend(), gx::StateDb::GetStateId(*m_device, additive));
    EXPECT_EQ(g->Raster(), gx::StateDb::GetRasterId(*m_device, expectRaster));
    EXPECT_EQ(g->GetScissor()->r, 8);
    gx::StateGroupResources r;
    g->GetResources(&r);
    EXPECT_EQ(r.vertexStreams->streamFormat, 2u);
    EXPECT_EQ(gx::GetCBuffer(*g, 3), 8);
    D3D11_DEPTH_STENCIL_DESC native;
    D11().GetDepthStencil(g->DepthStencil())->state->GetDesc(&native);
    EXPECT_EQ(native.DepthWriteMask, D3D11_DEPTH_WRITE_MASK_ZERO);
}

TEST_F(StateGroupWriterTest, SlotsOptionsAndSingleResources) {
    // The calls add up: the first decides bit 0 as 1, the second covers no bit, and the third
    // decides bit 1 as 0 and bit 2 as 1. Together that is value 101 under mask 111.
    m_writer.SetShaderOptions(0b01, 0b01);
    m_writer.SetShaderOptions(0, 0);
    m_writer.SetShaderOptions(0b100, 0b110);
    m_writer.SetConstantBuffer(0, ConstantBufferId(4));
    m_writer.SetConstantBuffer(13, ConstantBufferId(9));
    // A slot can take a single resource instead of a list. The upper two bits of the stored id
    // tell them apart: texture 5 becomes 0x4005, a buffer gets 0xC000, and a real list stays plain
    // 12.
    m_writer.SetResourceList(1, TextureId(5));
    m_writer.SetResourceList(2, ResourceId(BufferId(6)));
    m_writer.SetResourceList(3, ResourceListId(12));
    {
        test::ExpectAssertions expect;
        // 14 and 8 are the first slots past the end. The refused calls leave no trace: slot 14
        // reads 0 below, and three resource lists are counted.
        m_writer.SetConstantBuffer(14, ConstantBufferId(1));
        m_writer.SetResourceList(8, ResourceListId(1));
        EXPECT_TRUE(expect.Saw("slot < 14"));
        EXPECT_TRUE(expect.Saw("slot < 8"));
    }
    const gx::StateGroup* g = End();
    u32 value = 0, mask = 0;
    ASSERT_TRUE(g->GetOptions(&value, &mask));
    EXPECT_EQ(value, 0b101u);
    EXPECT_EQ(mask, 0b111u);
    EXPECT_EQ(gx::GetCBuffer(*g, 0), 4);
    EXPECT_EQ(gx::GetCBuffer(*g, 13), 9);
    // Slots 1 and 12 lie between the bound ones, 14 and 200 past the last slot; both kinds read as
    // 0, so an out-of-range slot looks like an unbound one.
    for (u32 unbound : {1u, 12u, 14u, 200u}) EXPECT_EQ(gx::GetCBuffer(*g, unbound), 0) << unbound;
    gx::StateGroupResources r;
    g->GetResources(&r);
    EXPECT_EQ(r.resourceLists[1], 0x4005);
    EXPECT_EQ(r.resourceLists[2], ResourceId(BufferId(6)).Value() | 0xC000);
    EXPECT_EQ(r.resourceLists[3], 12);
    EXPECT_EQ(g->NumResLists(), 3u);
}

TEST_F(StateGroupWriterTest, DepthStencilConvertsToTheKitsNumbering) {
    gx::DepthStencilDesc ds;
    ds.depthFunc = 1;  // less
    ds.stencilTest = 1;
    ds.stencilRef = 9;
    ds.stencilReadMask = 0x0F;
    // The three operations differ from one another, so two of them swapped in the conversion would
    // show.
    ds.front = {2, 2, 1, 7};  // equal; replace, zero, decrement
    ds.back = {0, 0, 0, 0};   // not separate: the front face is copied
    ds.depthBoundsTest = 1;
    ds.boundsMin = 0.25f;
    ds.boundsMax = 0.75f;
    {
        test::ExpectAssertions expect;
        m_writer.SetDepthStencil(ds);
        EXPECT_TRUE(expect.Saw("m_gpu->GetCapabilities().depthBoundsTest"));
    }
    const gx::StateGroup* g = End();
    const gx::NativeDepthStencil* n = D11().GetDepthStencil(g->DepthStencil());
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->stencilRef, 9u);
    EXPECT_EQ(n->depthBoundsMin, 0.0f) << "a device without the test keeps the whole range";
    EXPECT_EQ(n->depthBoundsMax, 1.0f);
    D3D11_DEPTH_STENCIL_DESC d;
    n->state->GetDesc(&d);
    // For the values checked here D3D11's number is one above the kit's: less goes from 1 to 2,
    // equal from 2 to 3, decrement from 7 to 8.
    EXPECT_EQ(d.DepthFunc, D3D11_COMPARISON_LESS);
    EXPECT_EQ(d.StencilReadMask, 0x0F);
    for (const D3D11_DEPTH_STENCILOP_DESC& face : {d.FrontFace, d.BackFace}) {
        EXPECT_EQ(face.StencilFunc, D3D11_COMPARISON_EQUAL);
        EXPECT_EQ(face.StencilPassOp, D3D11_STENCIL_OP_REPLACE);
        EXPECT_EQ(face.StencilFailOp, D3D11_STENCIL_OP_ZERO);
        EXPECT_EQ(face.StencilDepthFailOp, D3D11_STENCIL_OP_DECR);
    }
}

TEST_F(StateGroupWriterTest, AFullStateCacheLeavesTheStateOut) {
    // The device's default group holds one depth-stencil description.
    gx::DepthStencilDesc ds;
    ds.stencilTest = 1;
    // Each ref makes a new description: the 126 here and the default group's one come to 127
    // entries. Ref 200 lies outside 0 to 125, so it needs another entry and finds none.
    for (u32 ref = 0; ref < 126; ++ref) {
        ds.stencilRef = u8(ref);
        m_writer.SetDepthStencil(ds);
        ASSERT_NE(m_writer.End()->DepthStencil(), 0u);
        m_writer.Begin(*m_device, &GetScope());
    }
    ds.stencilRef = 200;
    test::LogCapture log;
    test::ExpectAssertions expect;
    m_writer.SetDepthStencil(ds);
    const gx::StateGroup* g = End();
    EXPECT_TRUE(log.Has("Hash table filled up!!!"));
    EXPECT_EQ(g->DepthStencil(), 0u);
    // State ids sit in the header, so a group with no other part is 8 bytes.
    EXPECT_EQ(g->Size(), 8u);
}

TEST_F(StateGroupWriterTest, TheDevicesDefaultsAndTheNullVerticesGroup) {
    const gx::StateGroup* fallback = D11().m_defaultStateGroup;
    ASSERT_NE(fallback, nullptr);
    // The product is nonzero only if all three ids are, so one check covers them.
    EXPECT_NE(fallback->Blend() * fallback->DepthStencil() * fallback->Raster(), 0u);
    ASSERT_NE(D11().m_defaultPassState, nullptr);
    ASSERT_NE(D11().m_defaultPassState->draw, nullptr);
    EXPECT_EQ(D11().m_defaultPassState->draw->Raster(), fallback->Raster());

    {
        test::LogCapture log;
        EXPECT_EQ(gx::CreateNullVerticesStateGroup(&GetScope(), *m_device), nullptr) << "no pack has \"null\"";
        EXPECT_TRUE(log.Has("No loaded stream format"));
    }
    std::vector<u8> formats;
    const s32 slot = test::AcquireSampleStreamFormats(D11(), formats);
    ASSERT_EQ(slot, 0);
    const gx::StateGroupRanges* holder = gx::CreateNullVerticesStateGroup(&GetScope(), *m_device);
    ASSERT_NE(holder, nullptr);
    // One group serves both entries, so the checks on groups[0] hold for groups[1] as well.
    EXPECT_EQ(holder->groups[0], holder->groups[1]);
    EXPECT_EQ(holder->ranges[0].begin, 0u);
    EXPECT_EQ(holder->ranges[1].end, 2u);
    gx::StateGroupResources r;
    holder->groups[0]->GetResources(&r);
    ASSERT_NE(r.vertexStreams, nullptr);
    EXPECT_EQ(r.vertexStreams->streamFormat, m_device->FindStreamFormat(Fnv32a("null")));
    EXPECT_EQ(r.vertexStreams->numBuffers, 0);
    gx::RasterDesc none;
    none.cull = gx::CullMode::None;
    EXPECT_EQ(holder->groups[0]->Raster(), gx::StateDb::GetRasterId(*m_device, none));
    // Released by hand, since this fixture's TearDown, unlike that of the serialized tests, has no
    // release of its own. The bytes in formats are still alive at this point.
    D11().m_streams.Release(slot);
}

}  // namespace
}  // namespace tavik
