// State groups: sizes of the block layout, reading parts back, and merging
// a list of groups first-wins.
#include "tavik/gx/state_group.h"

#include <cstring>

#include "gx/gx_fixture.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"

namespace tavik {
namespace {

using gx::StateGroupDescriptor;

// A vertex-streams record with room for its arrays.
struct Streams {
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
    EXPECT_EQ(s->Size(), 16u);
    EXPECT_EQ(s->header, gx::StateGroupHeader::Scissor);
    EXPECT_EQ(s->GetScissor()->r, 30);

    Streams streams{{77, 5, 3, 1}, {0, 16, 32}, {9, 10, 11}, {12, 16, 20}};
    StateGroupDescriptor vertices;
    vertices.flags = StateGroupDescriptor::Resources;
    vertices.resources.vertexStreams = &streams.head;
    const gx::StateGroup* v = gx::BuildStateGroup(&scope.Get(), vertices);
    EXPECT_EQ(gx::VertexStreamsSize(3), 36u);
    EXPECT_EQ(v->Size(), 8u + 4u + 36u);
    gx::StateGroupResources r;
    v->GetResources(&r);
    ASSERT_NE(r.vertexStreams, nullptr);
    EXPECT_EQ(std::memcmp(r.vertexStreams, &streams, sizeof(gx::VertexStreamsRecord) + 7 * 3), 0);
}

TEST(StateGroup, WideIdsAreLeftOutOfTheHeader) {
    StateGroupDescriptor d;
    d.flags = StateGroupDescriptor::Blend | StateGroupDescriptor::Raster;
    d.blend = 128;
    d.raster = 4095;
    test::ExpectAssertions expect;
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
    EXPECT_EQ(m->Size(), 8u + 8u + 8u + 4u + 2u * 4u);
}

}  // namespace
}  // namespace tavik
