// Serialized state groups: unpacking a block's groups into descriptors, a
// vertex binding shared by two groups, and damaged blocks and groups
// refused with an asset error.
#include <cstring>
#include <vector>

#include "gx/gx_fixture.h"
#include "gx/sample_stream_formats.h"
#include "support/harness.h"
#include "tavik/core/hash.h"
#include "tavik/gx/state_group.h"

namespace tavik {
namespace {

using gx::SerializedStateFault;
using gx::StateGroupDescriptor;
using D = StateGroupDescriptor;

// Word-level bytes of a block: the fixture the damaged cases start from.
struct Bytes {
    std::vector<u8> b;

    u32 Pos() const { return u32(b.size()); }
    // Returns the offset of the new word, not a pointer, because later growth may move the
    // vector's storage.
    u32 Put32(u32 v) {
        const u32 at = Pos();
        b.resize(at + 4);
        std::memcpy(&b[at], &v, 4);
        return at;
    }
    void Put16(u16 v) {
        b.resize(b.size() + 2);
        std::memcpy(&b[b.size() - 2], &v, 2);
    }
    void Put8(u8 v) { b.push_back(v); }
    void Align4() { b.resize((b.size() + 3) & ~size_t(3)); }
    // Points the offset field at `field` to `target`.
    void Link(u32 field, u32 target) {
        // Offsets are signed and relative to the field itself. The table field at 8, pointing to
        // the sampler count at 16, stores 8; a target before the field gives a negative value.
        const s32 v = s32(target) - s32(field);
        std::memcpy(&b[field], &v, 4);
    }
    void Set32(u32 at, u32 v) { std::memcpy(&b[at], &v, 4); }
};

// A block with one sampler and one vertex binding of two buffers, and two
// groups sharing that binding.
struct SampleBlock {
    Bytes bytes;
    u32 table = 0, samplers = 0, bindings = 0, binding = 0, groupA = 0, groupB = 0;
    u32 aCBufferIndex = 0, aResListMask = 0, aSamplerIndex = 0;

    SampleBlock() {
        Bytes& b = bytes;
        // Offset fields are written as zero and linked once the position of their target is known.
        // Four words come first, so the table starts at 8 and the sampler count at 16.
        const u32 toTable = b.Put32(0);
        b.Put32(0);
        table = b.Put32(0);
        const u32 toBindings = b.Put32(0);
        b.Link(toTable, table);
        samplers = b.Put32(1);
        b.Link(table, samplers);
        gx::SamplerDesc sampler;
        sampler.addressU = 2;
        b.b.resize(b.b.size() + sizeof(sampler));
        std::memcpy(&b.b[b.Pos() - sizeof(sampler)], &sampler, sizeof(sampler));
        bindings = b.Put32(1);
        b.Link(toBindings, bindings);
        const u32 toBinding = b.Put32(0);
        binding = b.Pos();
        b.Link(toBinding, binding);
        // The binding starts with 8 fixed bytes: format hash at +0, index buffer at +4, buffer
        // count at +6, 32-bit index flag at +7. For two buffers, offsets follow at +8, indices at
        // +16 and strides at +20. The damaged cases patch these positions, so a change of layout
        // must move them too.
        b.Put32(Fnv32a("pos3_uv2"));
        b.Put16(3);  // index buffer: the third id
        b.Put8(2);
        b.Put8(1);
        b.Put32(0);
        b.Put32(64);  // byte offsets
        // Buffer indices count from one into the caller's list: 1, 2 and the index buffer's 3
        // become the ids 21, 22 and 23. A vertex-buffer index of 0 is refused.
        b.Put16(1);
        b.Put16(2);  // buffer indices
        b.Put8(12);
        b.Put8(8);  // strides
        b.Align4();

        // Group A is ten words, 40 bytes: flags, option value and mask, binding number, then for
        // constant buffers, resource lists and samplers a slot mask followed by an index for the
        // bit set in it. The binding number counts from one, these indices from zero.
        groupA = b.Put32(D::ShaderOptions | D::Resources);
        b.Put32(0b01);
        b.Put32(0b11);
        b.Put32(1);  // the vertex binding
        b.Put32(1u << 2);
        // Bit 2 of the mask above takes this index, and entry 1 of the caller's list is 12, so
        // slot 2 ends up with id 12.
        aCBufferIndex = b.Put32(1);
        aResListMask = b.Put32(1u << 7);
        b.Put32(0);
        b.Put32(1u << 1);
        aSamplerIndex = b.Put32(0);

        // With all three masks zero no index words follow, so the group is five words, the 20
        // bytes Unpack reports.
        groupB = b.Put32(D::Resources);
        b.Put32(1);
        b.Put32(0);
        b.Put32(0);
        b.Put32(0);
    }
};

class SerializedStateGroupTest : public test::SampleFormatsFixture {
protected:
    void SetUp() override {
        SampleFormatsFixture::SetUp();
        if (HasFatalFailure()) return;
    }
    void TearDown() override {
        D11().m_streams.Release(0);
        GxFixture::TearDown();
    }

    // Gives the number of bytes the group took, or 0 when it is refused; the block's LastFault
    // then holds the reason.
    u32 Unpack(gx::SerializedStateBlock& block, u32 offset, StateGroupDescriptor& out) {
        return gx::SerializedStateGroup::UnpackToDescriptor(offset, out, m_cbuffers, m_resLists, m_buffers, block,
                                                            *m_device);
    }

    // The lengths of these lists are the limits the index cases test: constant-buffer index 2 is
    // the first one outside two entries. No id equals its index, so an index passed through
    // unresolved would show.
    const u32 m_cbuffers[2] = {11, 12};
    const ResourceListId m_resLists[1] = {ResourceListId(0x4005)};
    const BufferId m_buffers[3] = {BufferId(21), BufferId(22), BufferId(23)};
};

TEST_F(SerializedStateGroupTest, GroupsUnpackThroughTheCallersListsAndTheBlock) {
    SampleBlock s;
    gx::SerializedStateBlock block;
    ASSERT_TRUE(block.Open(s.bytes.b.data(), s.bytes.Pos(), 0, "sample"));
    EXPECT_EQ(block.NumSamplers(), 1u);
    EXPECT_EQ(block.NumVertexBindings(), 1u);

    StateGroupDescriptor a;
    EXPECT_EQ(Unpack(block, s.groupA, a), s.groupB - s.groupA);
    EXPECT_EQ(a.flags, u32(D::ShaderOptions | D::Resources));
    EXPECT_EQ(a.optionValue, 0b01u);
    EXPECT_EQ(a.optionMask, 0b11u);
    EXPECT_EQ(a.resources.cbufferMask, 1u << 2);
    EXPECT_EQ(a.resources.cbuffers[2], 12);
    EXPECT_EQ(a.resources.resourceLists[7], 0x4005);
    EXPECT_NE(a.resources.samplers[1], 0) << "the block's sampler through the device's cache";
    ASSERT_NE(a.resources.vertexStreams, nullptr);
    const gx::StateGroup* ga = gx::BuildStateGroup(&GetScope(), a);

    // The second group names the same binding: the block is never written,
    // so it resolves to the same ids rather than re-reading patched ones.
    const std::vector<u8> before = s.bytes.b;
    StateGroupDescriptor b;
    EXPECT_EQ(Unpack(block, s.groupB, b), 20u);
    EXPECT_EQ(s.bytes.b, before);
    const gx::StateGroup* gb = gx::BuildStateGroup(&GetScope(), b);

    for (const gx::StateGroup* g : {ga, gb}) {
        gx::StateGroupResources r;
        g->GetResources(&r);
        ASSERT_NE(r.vertexStreams, nullptr);
        EXPECT_EQ(r.vertexStreams->streamFormat, m_device->FindStreamFormat(Fnv32a("pos3_uv2")));
        EXPECT_EQ(r.vertexStreams->indexBuffer, 23);
        EXPECT_EQ(r.vertexStreams->numBuffers, 2);
        EXPECT_EQ(r.vertexStreams->index32, 1);
        // The arrays lie directly after the record with no gaps: two 4-byte offsets fill bytes 0
        // to 7, two 2-byte ids 8 to 11, and the one-byte strides stand at 12 and 13.
        const u8* arrays = reinterpret_cast<const u8*>(r.vertexStreams + 1);
        u32 offsets[2];
        u16 ids[2];
        std::memcpy(offsets, arrays, 8);
        std::memcpy(ids, arrays + 8, 4);
        EXPECT_EQ(offsets[1], 64u);
        EXPECT_EQ(ids[0], 21);
        EXPECT_EQ(ids[1], 22);
        EXPECT_EQ(arrays[12], 12);
        EXPECT_EQ(arrays[13], 8);
    }
}

TEST_F(SerializedStateGroupTest, DamagedBlocksAndGroupsAreRefused) {
    struct Case {
        const char* what;
        void (*damage)(SampleBlock&);
        SerializedStateFault fault;
        // True when Open itself finds the damage; otherwise Open succeeds and the fault appears
        // when the group is unpacked.
        bool atOpen;
    };
    // Each case damages a fresh sample. The one with 16 buffers passes the count limit that 17
    // breaks, but needs 8 + 16 * 7 = 120 bytes where only 84 remain from the binding to the end:
    // 24 of the binding, 40 of group A and 20 of group B.
    const Case cases[] = {
        {"table offset past the end", [](SampleBlock& s) { s.bytes.Set32(0, 0x7FFFFFF0); },
         SerializedStateFault::TableOutside, true},
        {"sampler count past the end", [](SampleBlock& s) { s.bytes.Set32(s.samplers, 0x4000000); },
         SerializedStateFault::SamplersOutside, true},
        {"binding count past the end", [](SampleBlock& s) { s.bytes.Set32(s.bindings, 0xFFFFFFFF); },
         SerializedStateFault::BindingsOutside, true},
        {"binding offset backwards out", [](SampleBlock& s) { s.bytes.Set32(s.bindings + 4, u32(-1000)); },
         SerializedStateFault::BindingOutside, true},
        {"17 buffers", [](SampleBlock& s) { s.bytes.b[s.binding + 6] = 17; }, SerializedStateFault::TooManyBuffers,
         true},
        {"16 buffers past the end", [](SampleBlock& s) { s.bytes.b[s.binding + 6] = 16; },
         SerializedStateFault::BindingOutside, true},
        {"unknown flag", [](SampleBlock& s) { s.bytes.Set32(s.groupA, 0x80 | D::Resources); },
         SerializedStateFault::UnknownFlags, false},
        {"binding index 2 of 1", [](SampleBlock& s) { s.bytes.Set32(s.groupA + 12, 2); },
         SerializedStateFault::BindingIndex, false},
        {"constant buffer slot 14", [](SampleBlock& s) { s.bytes.Set32(s.groupA + 16, 1u << 14); },
         SerializedStateFault::CBufferSlots, false},
        {"constant-buffer index 2 of 2", [](SampleBlock& s) { s.bytes.Set32(s.aCBufferIndex, 2); },
         SerializedStateFault::CBufferIndex, false},
        {"resource-list mask of 9 bits", [](SampleBlock& s) { s.bytes.Set32(s.aResListMask, 0x100); },
         SerializedStateFault::ResListSlots, false},
        {"resource-list index 1 of 1", [](SampleBlock& s) { s.bytes.Set32(s.aResListMask + 4, 1); },
         SerializedStateFault::ResListIndex, false},
        {"sampler index 1 of 1", [](SampleBlock& s) { s.bytes.Set32(s.aSamplerIndex, 1); },
         SerializedStateFault::SamplerIndex, false},
        {"vertex-buffer index 0", [](SampleBlock& s) { s.bytes.b[s.binding + 16] = 0; },
         SerializedStateFault::BufferIndex, false},
        {"vertex-buffer index 4 of 3", [](SampleBlock& s) { s.bytes.b[s.binding + 18] = 4; },
         SerializedStateFault::BufferIndex, false},
        {"index-buffer index 4 of 3", [](SampleBlock& s) { s.bytes.b[s.binding + 4] = 4; },
         SerializedStateFault::BufferIndex, false},
        {"unknown stream format", [](SampleBlock& s) { s.bytes.Set32(s.binding, Fnv32a("missing")); },
         SerializedStateFault::UnknownStreamFormat, false},
        {"resource part binding nothing",
         [](SampleBlock& s) {
             // Group B's masks are already zero, so clearing its binding number leaves a Resources
             // flag with nothing behind it. The loop unpacks groupA, hence the redirection.
             s.bytes.Set32(s.groupB + 4, 0);
             s.groupA = s.groupB;
         },
         SerializedStateFault::EmptyResources, false},
        {"group cut short", [](SampleBlock& s) { s.bytes.b.resize(s.aSamplerIndex); },
         SerializedStateFault::GroupOutside, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SampleBlock s;
        c.damage(s);
        test::LogCapture log;
        gx::SerializedStateBlock block;
        const bool opened = block.Open(s.bytes.b.data(), s.bytes.Pos(), 0, "damaged");
        EXPECT_EQ(opened, !c.atOpen);
        StateGroupDescriptor out;
        // Starts with a stale flag, so the check below shows that a refusal clears the descriptor
        // and doesn't merely leave it alone.
        out.flags = D::Blend;
        EXPECT_EQ(Unpack(block, s.groupA, out), 0u);
        EXPECT_EQ(out.flags, 0u) << "a refused group leaves an empty descriptor";
        EXPECT_EQ(out.resources.vertexStreams, nullptr);
        // When Open refuses, it logs the case's fault, but the later Unpack replaces LastFault
        // with NotOpen. The log is where both kinds of case show the original fault.
        EXPECT_EQ(block.LastFault(), c.atOpen ? SerializedStateFault::NotOpen : c.fault);
        EXPECT_TRUE(log.Has(std::string("ERROR : Asset : damaged: damaged serialized state group (") +
                            gx::SerializedStateFaultText(c.fault)));
    }
}

TEST_F(SerializedStateGroupTest, GroupsOutsideTheBlobOrBindingsChangedSinceOpenAreRefused) {
    SampleBlock s;
    gx::SerializedStateBlock block;
    ASSERT_TRUE(block.Open(s.bytes.b.data(), s.bytes.Pos(), 0, "sample"));
    // The first offset leaves no bytes, the second leaves two where the flags word needs four, and
    // the third is so large that adding 16 wraps to zero in 32 bits, which a plain end check could
    // let through.
    for (u32 offset : {s.bytes.Pos(), s.bytes.Pos() - 2, 0xFFFFFFF0u}) {
        StateGroupDescriptor out;
        EXPECT_EQ(Unpack(block, offset, out), 0u);
        EXPECT_EQ(block.LastFault(), SerializedStateFault::GroupOutside);
    }
    // The blob's owner rewrote a binding after Open: it is checked again.
    s.bytes.b[s.binding + 6] = 17;
    StateGroupDescriptor out;
    EXPECT_EQ(Unpack(block, s.groupA, out), 0u);
    EXPECT_EQ(block.LastFault(), SerializedStateFault::TooManyBuffers);

    gx::SerializedStateBlock outside;
    EXPECT_FALSE(outside.Open(s.bytes.b.data(), s.bytes.Pos(), s.bytes.Pos(), "sample"));
    EXPECT_EQ(outside.LastFault(), SerializedStateFault::BlockOutside);
}

}  // namespace
}  // namespace tavik
