// Render passes: formats, viewports, read-write targets, clones, target
// replacement, pass states, and the packed clear commands.
#include "tavik/gx/render_pass.h"

#include <cstring>
#include <vector>

#include "gx/gx_fixture.h"
#include "support/harness.h"
#include "tavik/core/heap.h"
#include "tavik/gx/state_group.h"

namespace tavik {
namespace {

using gx::ClearMode;
using gx::RenderPass;
using gx::RenderPassViewport;
using gx::TextureFormat;

// Size() counts the 4-byte header as well, so the payload is (Size - 4) / 4 words: a 44-byte
// command yields ten.
std::vector<u32> WordsOf(const gx::ClearCommand& c) {
    return std::vector<u32>(c.Words(), c.Words() + (c.Size() - 4) / 4);
}

// Copies the bits with memcpy because reading a float through a u32 pointer would break the
// aliasing rules. FloatBits(1.0f) is 0x3F800000.
u32 FloatBits(float f) {
    u32 u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Works through the packed layout: a 4-byte header, one word for a cleared depth, one for a
// cleared stencil, then four words for each cleared colour, so 4 + 4 + 4 + 2 * 16 = 44. The header
// bytes are bits, restoreColor, clearColor and flags, in that order.
TEST(ClearCommand, DepthStencilAndTwoColoursMake44Bytes) {
    LocalScope<1024> scope("clear");
    gx::ClearSettingsMrt cs{};
    cs.numTargets = 2;
    cs.color[0].mode = ClearMode::Clear;
    cs.color[0].rgba[0] = 0.25f;
    cs.color[0].rgba[3] = 1.0f;
    cs.color[1].mode = ClearMode::Clear;
    cs.color[1].rgba[1] = 0.5f;
    cs.depthMode = ClearMode::Clear;
    cs.depth = 1.0f;
    cs.stencilMode = ClearMode::Clear;
    cs.stencil = 0;
    cs.flags = 7;
    const gx::ClearCommand* c = gx::MakeClearCommand(scope, cs);
    ASSERT_EQ(c->Size(), 44u);
    const u8* bytes = reinterpret_cast<const u8*>(c);
    // The high nibble counts the stored colours; in the low nibble 1 clears depth, 2 clears
    // stencil, 4 restores depth and 8 restores stencil. Here 2 << 4 | 1 | 2 = 0x23.
    EXPECT_EQ(bytes[0], 0x23);  // 2 colours, clear depth, clear stencil
    // Targets past numTargets count as restored, so the mask is 0xFF without bits 0 and 1.
    EXPECT_EQ(bytes[1], 0xFC);  // targets 0 and 1 do not keep their contents
    EXPECT_EQ(bytes[2], 0x03);
    EXPECT_EQ(bytes[3], 7);
    u32 word;
    std::memcpy(&word, bytes + 4, 4);
    EXPECT_EQ(word, 0x3F800000u);
    // A cleared stencil takes its word even when the value is 0; otherwise the first colour would
    // start here.
    std::memcpy(&word, bytes + 8, 4);
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(WordsOf(*c),
              (std::vector<u32>{0x3F800000, 0, FloatBits(0.25f), 0, 0, FloatBits(1.0f), 0, FloatBits(0.5f), 0, 0}));
}

// With no depth or stencil value the colours begin at word 0. DontCare adds no words and sets no
// bit in either mask, so the colour of target 2 directly follows that of target 0, and a reader
// has to use clearColor to tell which target a colour belongs to.
TEST(ClearCommand, ColoursFollowTargetOrderWhateverTheirMode) {
    LocalScope<1024> scope("clear");
    gx::ClearSettingsMrt cs{};
    cs.numTargets = 3;
    // Just the first two words are set for this colour, yet the command holds 0xFFFFFFFF in the
    // last two as well. A colour in Clear mode, like target 2, keeps its four words as given,
    // zeros included.
    cs.color[0].mode = ClearMode::ClearBits;
    cs.color[0].bits[0] = 0x11223344;
    cs.color[0].bits[1] = 0xFFFFFFFF;
    cs.color[1].mode = ClearMode::DontCare;
    cs.color[2].mode = ClearMode::Clear;
    cs.color[2].bits[0] = 5;
    cs.color[2].bits[3] = 6;
    cs.depthMode = ClearMode::Restore;
    cs.stencilMode = ClearMode::DontCare;
    const gx::ClearCommand* c = gx::MakeClearCommand(scope, cs);
    EXPECT_EQ(c->NumColours(), 2u);
    EXPECT_TRUE(c->RestoreDepth());
    EXPECT_FALSE(c->ClearDepth() || c->ClearStencil() || c->RestoreStencil());
    // Targets 0 to 2 lose their restore bit whatever their mode, which leaves 0xF8. Targets 0 and
    // 2 are cleared: 1 | 4 = 0x05.
    EXPECT_EQ(c->restoreColor, 0xF8);
    EXPECT_EQ(c->clearColor, 0x05);
    EXPECT_EQ(WordsOf(*c), (std::vector<u32>{0x11223344, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 5, 0, 0, 6}));
}

// The single-colour settings carry no target count, so the colour mode fills a whole mask, 0xFF or
// 0, and at most one colour is stored for the eight targets.
TEST(ClearCommand, OneColourForAllTargets) {
    struct Case {
        const char* what;
        ClearMode colour, depth, stencil;
        u32 size;
        u8 bits, restore, clear;
    };
    // Sizes are the 4-byte header plus 16 for a colour and 4 each for depth and stencil: "clear
    // all" is 4 + 16 + 4 + 4 = 28. Restore and DontCare add no words and differ only in the
    // restore bits, which is why "keep everything" has 0x0C and 0xFF where "drop everything" has
    // zeros.
    const Case cases[] = {
        {"keep everything", ClearMode::Restore, ClearMode::Restore, ClearMode::Restore, 4, 0x0C, 0xFF, 0},
        {"drop everything", ClearMode::DontCare, ClearMode::DontCare, ClearMode::DontCare, 4, 0, 0, 0},
        {"clear colour", ClearMode::Clear, ClearMode::DontCare, ClearMode::Restore, 20, 0x18, 0, 0xFF},
        {"clear all", ClearMode::ClearBits, ClearMode::Clear, ClearMode::Clear, 28, 0x13, 0, 0xFF},
        {"depth only", ClearMode::Restore, ClearMode::Clear, ClearMode::DontCare, 8, 0x01, 0xFF, 0},
    };
    for (const Case& k : cases) {
        LocalScope<256> scope("clear");
        gx::ClearSettings cs{};
        cs.colorMode = k.colour;
        cs.color.bits[0] = 9;
        cs.color.bits[1] = 0xFFFFFFFF;
        cs.depthMode = k.depth;
        cs.depth = 0.0f;
        cs.stencilMode = k.stencil;
        cs.stencil = 0x80;
        const gx::ClearCommand* c = gx::MakeClearCommand(scope, cs);
        EXPECT_EQ(c->Size(), k.size) << k.what;
        EXPECT_EQ(c->bits, k.bits) << k.what;
        EXPECT_EQ(c->restoreColor, k.restore) << k.what;
        EXPECT_EQ(c->clearColor, k.clear) << k.what;
        // The stencil word comes after the depth word if there is one. In this table "clear all"
        // is the case that reaches the check, and there the stencil is word 1.
        if (c->ClearStencil()) {
            EXPECT_EQ(c->Words()[c->ClearDepth() ? 1 : 0], 0x80u) << k.what;
        }
    }
}

TEST(ClearCommand, MoreThanEightTargetsAreCutToEight) {
    LocalScope<1024> scope("clear");
    gx::ClearSettingsMrt cs{};
    // The mode is set on the array's own elements, so the excess lies in the count alone. It is
    // reported by one assertion and cut, and the command is still made: eight colours, one bit for
    // each in clearColor.
    cs.numTargets = 200;
    for (auto& t : cs.color) t.mode = ClearMode::Clear;
    test::ExpectAssertions expect;
    const gx::ClearCommand* c = gx::MakeClearCommand(scope, cs);
    EXPECT_EQ(expect.Count(), 1);
    EXPECT_EQ(c->NumColours(), 8u);
    EXPECT_EQ(c->clearColor, 0xFF);
}

// ---------------------------------------------------------------------------
// Passes

class RenderPasses : public test::GxFixture {
protected:
    // The order matters: the textures need the device, and the writer needs both the device and
    // the scope its passes are placed in. A failed device check leaves SetUp early, so the writer
    // is then not begun.
    void SetUp() override {
        GxFixture::SetUp();
        m_device = MakeDevice();
        ASSERT_NE(m_device, nullptr);
        m_depth = Make(gx::TextureFlags::GpuRead, TextureFormat::D24S8);
        m_colour[0] = Make(gx::TextureFlags::RenderTarget, TextureFormat::RGBA8);
        m_colour[1] = Make(gx::TextureFlags::RenderTarget, TextureFormat::RGBA16F);
        m_writer.Begin(*m_device, GetScope());
    }
    // Some tests end the writer themselves, hence the check on m_gpu. After a failed device check
    // m_made is still empty, so the loop does not touch the null device. The base fixture goes
    // last because the releases need its device.
    void TearDown() override {
        if (m_writer.m_gpu) m_writer.End();
        for (TextureId id : m_made) m_device->ReleaseTexture(id);
        GxFixture::TearDown();
    }
    // Notes each id in m_made so that TearDown releases it; a test may make more textures without
    // cleaning up. The EXPECT does not stop the test, so an invalid id would be noted as well.
    TextureId Make(u32 flags, TextureFormat format) {
        const TextureId id = m_device->CreateTexture(nullptr, {"target"}, flags, 64, 32, 1, 1, format);
        EXPECT_TRUE(id.IsValid());
        m_made.push_back(id);
        return id;
    }

    TextureId m_depth;
    TextureId m_colour[2];
    std::vector<TextureId> m_made;
    gx::RenderPassWriter m_writer;
};

// An empty colour id means no target, not one empty target, so the count stays 0. The depth format
// is read from the texture; the caller does not pass it.
TEST_F(RenderPasses, ADepthOnlyPassHasADepthFormatAndNoTargets) {
    const RenderPass* pass = m_writer.Create("shadow", 3, nullptr, TextureId(), m_depth);
    ASSERT_NE(pass, nullptr);
    EXPECT_STREQ(pass->name, "shadow");
    EXPECT_EQ(pass->shaderPassIdx, 3);
    EXPECT_EQ(pass->numTargets, 0);
    EXPECT_EQ(pass->format.numRenderTargets, 0);
    EXPECT_EQ(pass->format.depth, u8(TextureFormat::D24S8));
    EXPECT_EQ(pass->depth, m_depth);
    EXPECT_FALSE(pass->hasViewport);
    EXPECT_FALSE(pass->hasRwTargets);
}

// Lists are given by slot but stored without gaps. Slots 1 and 4 give the mask 1 << 1 | 1 << 4 =
// 0x12, and the lists move to places 0 and 1. To find a slot's list, count the mask bits below it:
// slot 4 has one, so its list is at place 1.
TEST_F(RenderPasses, TargetsKeepTheirFormatsAndReadWriteListsArePacked) {
    gx::RwTargetList rw{};
    rw.lists[1] = ResourceListId(7);
    rw.lists[4] = ResourceListId(9);
    rw.resetCounters = 1;
    const RenderPass* pass = m_writer.Create("gbuffer", 0, nullptr, 2, m_colour, TextureId(), nullptr, &rw);
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass->format.numRenderTargets, 2);
    EXPECT_EQ(pass->format.renderTargets[0], u8(TextureFormat::RGBA8));
    EXPECT_EQ(pass->format.renderTargets[1], u8(TextureFormat::RGBA16F));
    EXPECT_EQ(pass->format.depth, RenderPass::kNoDepthFormat);
    EXPECT_TRUE(pass->hasRwTargets);
    EXPECT_EQ(pass->rwTargets.rwResListMask, 0x12);
    EXPECT_EQ(pass->rwTargets.rwResListCount, 2);
    EXPECT_EQ(pass->rwTargets.lists[0], ResourceListId(7));
    EXPECT_EQ(pass->rwTargets.lists[1], ResourceListId(9));
    EXPECT_EQ(pass->rwTargets.resetCounters, 1);
}

TEST_F(RenderPasses, AViewportWithoutADepthRangeGetsZeroToOne) {
    struct Case {
        float minDepth, maxDepth, expectedMax;
    };
    // A range of 0 to 0 becomes 0 to 1, so a viewport that leaves its depths zero is usable. The
    // 0.25 pair stays as it is: equal ends alone do not trigger the default.
    for (const Case c : {Case{0.0f, 0.0f, 1.0f}, Case{0.0f, 0.5f, 0.5f}, Case{0.25f, 0.25f, 0.25f}}) {
        const RenderPassViewport vp{10, 20, 30, 40, c.minDepth, c.maxDepth};
        RenderPass* pass = m_writer.Create("vp", 0, nullptr, m_colour[0], TextureId(), &vp);
        ASSERT_TRUE(pass->hasViewport);
        EXPECT_EQ(pass->viewport.x, 10);
        EXPECT_EQ(pass->viewport.height, 40);
        EXPECT_EQ(pass->viewport.minDepth, c.minDepth);
        EXPECT_EQ(pass->viewport.maxDepth, c.expectedMax);
        pass->SetViewport(nullptr);
        EXPECT_FALSE(pass->hasViewport);
        // Setting a viewport later applies the same depth default as creating the pass with one.
        pass->SetViewport(&vp);
        EXPECT_TRUE(pass->hasViewport);
        EXPECT_EQ(pass->viewport.maxDepth, c.expectedMax);
    }
}

// A clone takes its read-write targets on the word of hasRwTargets, not of the bytes in rwTargets,
// and leaves them zero when the flag is off. Given a scope it lives there; given null it is on the
// heap and the caller frees it with AlignedFree.
TEST_F(RenderPasses, ClonesCarryReadWriteTargetsOnlyWhenThePassHasThem) {
    RenderPass* pass = m_writer.Create("plain", 1, nullptr, 2, m_colour, m_depth);
    pass->rwTargets.rwResListMask = 0xFF;  // stale bytes a clone must not carry
    const RenderPass* inScope = gx::RenderPass_Clone(*pass, &GetScope());
    EXPECT_FALSE(inScope->hasRwTargets);
    EXPECT_EQ(inScope->rwTargets.rwResListMask, 0);
    EXPECT_EQ(inScope->targets[1], m_colour[1]);
    EXPECT_EQ(inScope->format.depth, u8(TextureFormat::D24S8));

    gx::RwTargetList rw{};
    rw.lists[0] = ResourceListId(3);
    // A pass may have neither colour targets nor depth; the read-write lists are then its only
    // outputs.
    const RenderPass* compute = m_writer.Create("compute", 0, nullptr, 0, nullptr, TextureId(), nullptr, &rw);
    RenderPass* onHeap = gx::RenderPass_Clone(*compute, nullptr);
    EXPECT_EQ(onHeap->rwTargets.rwResListCount, 1);
    EXPECT_EQ(onHeap->rwTargets.lists[0], ResourceListId(3));
    AlignedFree(onHeap);
}

TEST_F(RenderPasses, ReplacingTargetsKeepsTheCountAndRefusesAnother) {
    RenderPass* pass = m_writer.Create("resized", 0, nullptr, 2, m_colour, m_depth);
    // The first two match the formats of the pass in order. The third is there for the call with a
    // count of 3.
    const TextureId next[3] = {Make(gx::TextureFlags::RenderTarget, TextureFormat::RGBA8),
                               Make(gx::TextureFlags::RenderTarget, TextureFormat::RGBA16F),
                               Make(gx::TextureFlags::RenderTarget, TextureFormat::RGBA8)};
    const TextureId nextDepth = Make(gx::TextureFlags::GpuRead, TextureFormat::D24S8);
    pass->ReplaceTargets(*m_device, 2, next, nextDepth);
    EXPECT_EQ(pass->targets[0], next[0]);
    EXPECT_EQ(pass->targets[1], next[1]);
    EXPECT_EQ(pass->depth, nextDepth);

    // A refused call reports once and changes nothing, the depth included. The array holds three
    // ids, so with 9 the count has to be refused before the ids are read.
    for (u32 count : {1u, 3u, 9u}) {
        test::ExpectAssertions expect;
        pass->ReplaceTargets(*m_device, count, next, m_depth);
        EXPECT_EQ(expect.Count(), 1) << count;
        EXPECT_EQ(pass->targets[0], next[0]) << count;
        EXPECT_EQ(pass->depth, nextDepth) << count;
        EXPECT_EQ(pass->numTargets, 2) << count;
    }
    // A count of 0 is the exception to the equal-count rule: the colour targets stay and the depth
    // is replaced.
    pass->ReplaceTargets(*m_device, 0, nullptr, m_depth);  // depth alone
    EXPECT_EQ(pass->depth, m_depth);
    EXPECT_EQ(pass->targets[1], next[1]);
    {
        test::ExpectAssertions expect;  // a format the pass was not made for
        const TextureId swapped[2] = {next[1], next[0]};
        pass->ReplaceTargets(*m_device, 2, swapped, m_depth);
        // One report for each target: RGBA16F where the pass has RGBA8, and the reverse. The depth
        // has the right format and adds none.
        EXPECT_EQ(expect.Count(), 2);
    }
}

TEST_F(RenderPasses, MoreThanEightTargetsOrAWriterNotBegunMakeNoPass) {
    const TextureId nine[9] = {};
    {
        test::ExpectAssertions expect;
        // The nine ids are empty, so it is their number that is refused.
        EXPECT_EQ(m_writer.Create("nine", 0, nullptr, 9, nine, TextureId()), nullptr);
        EXPECT_EQ(expect.Count(), 1);
    }
    m_writer.End();
    test::ExpectAssertions expect;
    EXPECT_EQ(m_writer.Create("late", 0, nullptr, m_colour[0], TextureId()), nullptr);
    EXPECT_EQ(m_writer.CreatePassState(nullptr, nullptr), nullptr);
    EXPECT_EQ(expect.Count(), 2);
}

TEST_F(RenderPasses, AWriterWithoutAScopeMakesHeapPasses) {
    m_writer.End();
    // Set before Begin, the flag survives it and is copied to the passes made afterwards.
    m_writer.m_ignorePassState = true;
    m_writer.Begin(*m_device);
    RenderPass* pass = m_writer.Create("heap", 0, nullptr, m_colour[0], m_depth);
    EXPECT_TRUE(pass->ignorePassState);
    EXPECT_EQ(pass->numTargets, 1);
    AlignedFree(pass);
}

// Makes a heap group that the caller frees with AlignedFree. Zero means absent for blend, raster
// and cbuffer, so their flags stay off. Group(9, 4, 1, 50) sets all three flags, the mask 1 << 1 =
// 2 and cbuffers[1] = 50.
gx::StateGroup* Group(u32 blend, u32 raster, u16 cbufferSlot = 0, u16 cbuffer = 0) {
    gx::StateGroupDescriptor d;
    d.blend = blend;
    d.raster = raster;
    d.flags = (blend ? u32(d.Blend) : 0u) | (raster ? u32(d.Raster) : 0u);
    if (cbuffer) {
        d.flags |= d.Resources;
        d.resources.cbufferMask = u16(1u << cbufferSlot);
        d.resources.cbuffers[cbufferSlot] = cbuffer;
    }
    return gx::BuildStateGroup(nullptr, d);
}

TEST_F(RenderPasses, PassStatesMergeDrawGroupsWithTheDeviceDefault) {
    // The fallback and the material both fill slot 1, with 50 and 60, and both set a blend, so the
    // merge has conflicts to settle. Raster is set in the fallback alone.
    gx::StateGroup* fallback = Group(9, 4, 1, 50);
    // Both device pointers are kept and put back at the end, before the fallback is freed;
    // otherwise the device would be left pointing at freed memory.
    const gx::StateGroup* deviceGroup = D11().m_defaultStateGroup;
    const gx::PassState* devicePass = D11().m_defaultPassState;
    D11().m_defaultStateGroup = fallback;
    gx::StateGroup* material = Group(3, 0, 1, 60);
    gx::StateGroup* compute[2] = {Group(0, 0, 2, 70), Group(0, 0, 3, 80)};

    const gx::PassState* one = m_writer.CreatePassState(material, compute[0]);
    ASSERT_NE(one->draw, nullptr);
    EXPECT_EQ(one->draw->Blend(), 3u);
    EXPECT_EQ(one->draw->Raster(), 4u);
    gx::StateGroupResources r;
    one->draw->GetResources(&r);
    EXPECT_EQ(r.cbuffers[1], 60);  // the pass's own group wins over the default
    ASSERT_NE(one->compute, nullptr);
    EXPECT_NE(one->compute, compute[0]);  // a copy in the writer's scope
    EXPECT_EQ(one->compute->Size(), compute[0]->Size());
    // Equal bytes also show that the default group is merged into draw state only: its raster and
    // slot 1 would have changed the compute copy.
    EXPECT_EQ(std::memcmp(one->compute, compute[0], compute[0]->Size()), 0);

    const gx::StateGroup* draws[] = {material};
    const gx::PassState* two = m_writer.CreatePassState(ArrayView<const gx::StateGroup* const>(draws),
                                                        ArrayView<const gx::StateGroup* const>(compute, 2));
    two->compute->GetResources(&r);
    // Slots 2 and 3 come from two groups: 1 << 2 | 1 << 3 = 0xC.
    EXPECT_EQ(r.cbufferMask, 0xC);

    // Without groups of its own the state stays empty, even though the device has a default group
    // at this point.
    const gx::PassState* none = m_writer.CreatePassState(nullptr, nullptr);
    EXPECT_EQ(none->draw, nullptr);
    EXPECT_EQ(none->compute, nullptr);

    // A pass made without a pass state takes the device's.
    D11().m_defaultPassState = one;
    EXPECT_EQ(m_writer.Create("default", 0, nullptr, m_colour[0], TextureId())->passState, one);
    EXPECT_EQ(m_writer.Create("own", 0, two, m_colour[0], TextureId())->passState, two);
    D11().m_defaultPassState = devicePass;
    D11().m_defaultStateGroup = deviceGroup;
    for (gx::StateGroup* g : {fallback, material, compute[0], compute[1]}) AlignedFree(g);
}

}  // namespace
}  // namespace tavik
