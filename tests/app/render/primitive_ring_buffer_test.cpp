// GPU rings written frame after frame, and the primitive ring buffer layer
// that turns each frame's batches into draw items.
#include <cstring>
#include <string>
#include <vector>

#include "app/render/staged_device_fixture.h"
#include "render/primitive_ring_buffer.h"
#include "render/ring_buffer.h"
#include "support/harness.h"
#include "tavik/core/hash.h"

namespace tavik {
namespace {

// --- Ring ----------------------------------------------------------------------

constexpr s64 kFails = -1;

// One call of Alloc and its outcome. An align of 0 asks for no alignment, and asserts tells
// requests that are refused as invalid from those that merely find no room.
struct Request {
    u32 required, align;
    // Signed and wider than the ring's 32-bit offsets, so -1 can never be mistaken for a real one;
    // 0 is a valid offset after a wrap.
    s64 offset;  // kFails: no memory
    bool asserts = false;
};
struct RingCase {
    const char* name;
    u32 size;
    std::vector<std::vector<Request>> frames;  // one list of requests per frame
};

class RingBufferTest : public test::GxFixture {
protected:
    void SetUp() override {
        GxFixture::SetUp();
        m_device = MakeDevice();
        ASSERT_NE(m_device, nullptr);
    }
    gx::GpuContext& Context() { return *m_device->GetImmediateContext(); }
};

// An allocation must end before the ring's last position: from 61 in a ring of 100, 38 bytes reach
// 99 and stay, while 39 reach 100 and go to 0. After a wrap it must also stop short of the oldest
// of the last three frames.
TEST_F(RingBufferTest, AllocationsFollowTheCursorAndNeverReachProtectedFrames) {
    // In the second case frame 3 is refused because a wrap would run into frame 0 at 1. In frame 4
    // the oldest protected start is 51, so 20 bytes fit at 0 and 31 at 20, filling 0 to 50, and
    // one more byte fails.
    const RingCase cases[] = {
        {"the first frame starts at 1; an empty frame leaves the next start where it was",
         100,
         {{{10, 0, 1}}, {}, {{5, 0, 11}}}},
        {"what does not fit before the end restarts at 0 once the oldest frame has moved on",
         100,
         {{{50, 0, 1}}, {{30, 0, 51}}, {{10, 0, 81}}, {{20, 0, kFails}}, {{20, 0, 0}, {31, 0, 20}, {1, 0, kFails}}}},
        {"an allocation that would end exactly at the end wraps instead",
         100,
         {{{60, 0, 1}}, {}, {}, {}, {{39, 0, 0}}}},
        {"one byte short of the end stays in place", 100, {{{60, 0, 1}}, {}, {}, {}, {{38, 0, 61}}}},
        {"three frames are protected: the wrap stops at the oldest one's start",
         100,
         {{{30, 0, 1}},
          {{30, 0, 31}},
          {{30, 0, 61}},
          {{5, 0, 91}, {5, 0, kFails}},
          {{31, 0, 0}, {1, 0, kFails}},
          {{30, 0, 31}, {1, 0, kFails}}}},
        {"a frame starting where the oldest protected frame begins finds the ring full",
         100,
         {{{50, 0, 1}}, {}, {{40, 0, 51}}, {{8, 0, 91}}, {{51, 0, 0}}, {{1, 0, kFails}}}},
        {"alignment moves the cursor up first: 32, 2 and a non-power of two",
         256,
         {{{10, 32, 32}, {10, 32, 64}, {3, 2, 74}, {1, 2, 78}, {5, 24, 96}, {1, 24, 120}, {1, 0, 121}}}},
        {"a request of the ring's size or more fails after its assertion",
         100,
         {{{100, 0, kFails, true}, {150, 0, kFails, true}, {1, 100, kFails, true}, {99, 0, kFails}, {10, 0, 1}}}},
    };
    // In the alignment case the cursor goes from 79 to 96, the next multiple of 24, which rounding
    // with a bit mask would not find. In the last case 99 raises no assertion but still fails from
    // 1, and the cursor stays put, so the 10 bytes land at 1.
    for (const RingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new ring for each case, since the cursor and the protected ranges carry over from
        // frame to frame.
        RingBuffer ring(*m_device, {"ring test"}, c.size, RingBuffer::kVertexKind);
        ASSERT_TRUE(ring.Buffer().IsValid());
        for (size_t f = 0; f < c.frames.size(); ++f) {
            ring.BeginFrame(Context());
            for (size_t r = 0; r < c.frames[f].size(); ++r) {
                const Request& q = c.frames[f][r];
                SCOPED_TRACE("frame " + std::to_string(f) + " request " + std::to_string(r));
                // Lives for one request, so the count below belongs to that request alone.
                test::ExpectAssertions expect;
                const RingBuffer::Allocation a = ring.Alloc(q.required, q.align);
                EXPECT_EQ(expect.Count(), q.asserts ? 1 : 0);
                if (q.offset == kFails) {
                    EXPECT_EQ(a.data, nullptr);
                    // A refused allocation has offset 0 and size 0. Since 0 is also a good offset,
                    // callers have to test the data pointer.
                    EXPECT_EQ(a.offset + a.size, 0u);
                    continue;
                }
                ASSERT_NE(a.data, nullptr);
                EXPECT_EQ(a.offset, u32(q.offset));
                EXPECT_EQ(a.size, q.required);
                EXPECT_EQ(a.data, static_cast<u8*>(ring.m_lock.data) + a.offset);
                std::memset(a.data, 0xAB, a.size);  // the mapping holds it
            }
            ring.EndFrame(Context());
        }
        ring.Release(*m_device);
    }
}

TEST_F(RingBufferTest, EndFrameShiftsTheThreeRanges) {
    RingBuffer ring(*m_device, {"ring test"}, 64, RingBuffer::kIndexKind);
    const u32 sizes[] = {8, 0, 4, 2};
    for (u32 size : sizes) {
        ring.BeginFrame(Context());
        // An empty frame makes no request at all. The alignment of 2 moves the first one from 1 to
        // 2, so its 8 bytes fill 2 to 9.
        if (size) ring.Alloc(size, 2);
        ring.EndFrame(Context());
    }
    // Frames at 1..9 (the padding counts), empty at 10, 10..13 and 14..15;
    // the oldest is forgotten.
    EXPECT_EQ(ring.m_frameRanges[0].begin, 10u);
    EXPECT_EQ(ring.m_frameRanges[0].end, 9u);
    EXPECT_EQ(ring.m_frameRanges[1].begin, 10u);
    EXPECT_EQ(ring.m_frameRanges[1].end, 13u);
    EXPECT_EQ(ring.m_frameRanges[2].begin, 14u);
    EXPECT_EQ(ring.m_frameRanges[2].end, 15u);
    // The mapping ends with the frame, so pointers from Alloc must not be used after EndFrame.
    EXPECT_EQ(ring.m_lock.data, nullptr);
    ring.Release(*m_device);
}

TEST_F(RingBufferTest, FramesOpenAndCloseOnOneContext) {
    RingBuffer ring(*m_device, {"ring test"}, 64, RingBuffer::kVertexKind);
    test::ExpectAssertions expect;
    ring.Alloc(4, 0);  // outside a frame: nothing is mapped
    EXPECT_TRUE(expect.Saw("m_lock.Valid()"));
    ring.BeginFrame(Context());
    // The second call is reported because the first frame is still open; the single EndFrame below
    // is enough to close it.
    ring.BeginFrame(Context());
    EXPECT_TRUE(expect.Saw("!m_dbgBegun"));
    ring.EndFrame(Context());
    EXPECT_EQ(ring.m_dbgBegun, nullptr);
    ring.Release(*m_device);
}

// --- Primitive ring buffer --------------------------------------------------------

// A pack whose technique "batch" draws position-only vertices in shader
// passes 0 and 1.
content::ShaderPackSource BatchPack() {
    content::ShaderPackSource p;
    p.name = "batch.fxp";
    p.programs[0] = {{}};
    p.programs[1] = {{{{"POSITION", 0, d3d11shim::ComponentType::Float, 3}}, "", false}};
    content::ShaderBindingSource flat;
    flat.name = "flat";
    // The fixture finds the stream format by the hash of this same name, so the two strings have
    // to change together.
    flat.vertexFormat = "pos3";
    flat.stages[0].program = 0;
    flat.stages[1].program = 0;
    p.graphicsPrograms.push_back(flat);
    content::TechniqueSource technique;
    technique.name = "batch";
    // Bits 0 and 1, one for each of the two passes below.
    technique.layerMask = 3;
    technique.passes = {{"main", {{0, 0}}}, {"second", {{0, 0}}}};
    // Refers to the technique by its own name, so that the state group merged in Material carries
    // the technique along with the render states.
    technique.state.technique = content::TechniqueRefSource{"", "batch", 0, false};
    p.graphicsTechniques.push_back(technique);
    return p;
}

// Bits, so a test can drop one part: 7 & ~2 = 5 keeps blend and depth-stencil and leaves out the
// raster state.
enum StateParts : u32 { kBlend = 1, kRaster = 2, kDepth = 4, kAllParts = 7 };

// Builds the pack, a complete material and four stages, but leaves Initialize to the tests,
// because some want small rings and one uses the layer before it has any.
class PrimitiveRingBufferTest : public test::StagedDeviceFixture {
protected:
    void SetUp() override {
        StagedDeviceFixture::SetUp();
        if (HasFatalFailure()) return;
        m_packSlot = AcquireBuiltPack(BatchPack(), "batch.fxp");
        ASSERT_GE(m_packSlot, 0);
        m_info = m_device->GetShaderPackPool().Info(m_packSlot);
        // Comes after the pack lookup, because Material reads the technique's state from m_info.
        m_material = Material(kAllParts);
        m_streamFormat = m_device->FindStreamFormat(Fnv32a("pos3"));
        // Stages of shader passes 0, 1, 0 and 3 (which no batch names).
        SetStages({0, 1, 0, 3});
    }
    void TearDown() override {
        // Tests that never initialized the layer have nothing to dispose. One that disposes it
        // itself must clear m_vertices, or the layer would be disposed twice.
        if (m_layer.m_vertices) m_layer.DisposeGraphics(*m_device);
        StagedDeviceFixture::TearDown();
    }
    void Initialize(u32 vertexRing = PrimitiveRingBuffer::kVertexRingSize,
                    u32 indexRing = PrimitiveRingBuffer::kIndexRingSize) {
        // The sizes have to be in place before Initialize, which creates the rings from them.
        m_layer.m_vertexRingSize = vertexRing;
        m_layer.m_indexRingSize = indexRing;
        m_layer.Initialize(GetScope(), *m_device);
    }
    // The technique with the states parts names.
    const gx::StateGroup* Material(u32 parts) {
        gx::StateGroupWriter w;
        w.Begin(*m_device, &GetScope());
        if (parts & kBlend) w.SetBlend(gx::BlendDesc());
        if (parts & kRaster) w.SetRaster(gx::RasterDesc());
        if (parts & kDepth) w.SetDepthStencil(gx::DepthStencilDesc());
        // Parts not asked for stay absent from the merged group, which is what the test of
        // incomplete materials relies on.
        const gx::StateGroup* groups[2] = {w.End(), m_info->GraphicsTechniqueState(0)};
        return gx::CompileMergedStateGroup(*m_device, &GetScope(), 2, groups);
    }
    gx::GpuContext& Context() { return *m_device->GetImmediateContext(); }
    // A batch of vertices and triangles (indices 0, 1, 2 repeated).
    PrimitiveRingBuffer::WriteResult Write(u32 vertices, u32 triangles, u32 stageMask, u8 viewMask = 1,
                                           const gx::StateGroup* group = nullptr) {
        // Bit n of stageMask stands for shader pass n, not for stage n: with the stages set above,
        // bit 0 reaches stages 0 and 2, and bit 1 reaches stage 1.
        PrimitiveRingBuffer::WriteResult r = m_layer.WriteBatch(vertices, triangles * 3, group ? group : m_material,
                                                                stageMask, m_streamFormat, viewMask);
        // A refused batch returns null pointers, so both fills are skipped and tests can look at
        // the result themselves.
        if (r.vertices) std::memset(r.vertices, 0, r.vertexBytes);
        for (u32 i = 0; r.indices && i < triangles * 3; ++i) static_cast<u16*>(r.indices)[i] = u16(i % 3);
        return r;
    }
    void Cache(gx::StageMask dirty = 0) { m_layer.CacheDrawItems(*m_device, m_pipe, dirty); }

    const gx::ShaderPackInfo* m_info = nullptr;
    const gx::StateGroup* m_material = nullptr;
    u32 m_streamFormat = 0;
    PrimitiveRingBuffer m_layer;
};

TEST_F(PrimitiveRingBufferTest, BatchesLandInTheirStagesAndInCamerasSharingTheirViewBits) {
    Initialize();
    m_layer.BeginFrame(Context());
    Write(3, 1, 0b01, 0b01);   // pass 0, camera view bit 0
    Write(4, 2, 0b10, 0b10);   // pass 1, view bit 1
    Write(6, 3, 0b11, 0b11);   // both
    Write(3, 1, 0b100, 0b11);  // pass 2: no stage draws it
    m_layer.EndFrame(Context());
    Cache();

    ASSERT_EQ(m_layer.m_cache.size(), 4u);
    // Stage 0 and stage 2 both draw pass 0 and hold batches 0 and 2. Stage 1 draws pass 1 and
    // holds batches 1 and 2. Stage 3 draws a pass that no batch names.
    EXPECT_EQ(m_layer.m_cache[0].size(), 2u);
    EXPECT_EQ(m_layer.m_cache[1].size(), 2u);
    EXPECT_EQ(m_layer.m_cache[2].size(), 2u);
    EXPECT_EQ(m_layer.m_cache[3].size(), 0u);
    EXPECT_EQ(m_layer.Bounds().stageMask, 0b0111u);
    // The third batch: 6 vertices after 3 + 4, 9 indices after 3 + 6.
    const gx::DrawItem* third = m_layer.m_cache[1][1].item;
    EXPECT_STREQ(third->name, "batch");
    EXPECT_EQ(third->Indexed().linear.VbOffset(), m_layer.m_batches[2].baseVertex);
    EXPECT_EQ(third->Indexed().ibOffset, m_layer.m_batches[2].startIndex);
    EXPECT_EQ(third->Indexed().linear.Count(), 9u);
    // Compared as differences, because the first batch does not start at 0: position 0 is skipped
    // by a new ring and alignment moves the start further.
    EXPECT_EQ(m_layer.m_batches[2].baseVertex - m_layer.m_batches[0].baseVertex, 7u);
    EXPECT_EQ(m_layer.m_batches[2].startIndex - m_layer.m_batches[0].startIndex, 9u);

    // Camera 0 sees view bit 0 in every stage; camera 1 sees bit 1 but
    // renders stages 0 and 2 only, so stage 1's items are not its stage 2's.
    EXPECT_EQ(Collect(m_layer, {{0b0111, 0b01}, {0b0101, 0b10}}), 5u + 2u);
    const auto& c = m_layer.m_cache;
    using Items = std::vector<const gx::DrawItem*>;
    EXPECT_EQ(Collected(0, 0), (Items{c[0][0].item, c[0][1].item}));
    EXPECT_EQ(Collected(0, 1), (Items{c[1][1].item}));
    EXPECT_EQ(Collected(0, 2), (Items{c[2][0].item, c[2][1].item}));
    EXPECT_EQ(Collected(1, 0), (Items{c[0][1].item}));
    EXPECT_EQ(Collected(1, 2), (Items{c[2][1].item}));
    EXPECT_EQ(m_queues[0][0][1].key, gx::DrawItemSortKey(*c[0][1].item));
}

TEST_F(PrimitiveRingBufferTest, DrawItemsAreRebuiltAfterEveryEndedFrameOnly) {
    Initialize();
    m_layer.BeginFrame(Context());
    Write(3, 1, 1);
    m_layer.EndFrame(Context());
    Cache();
    ASSERT_EQ(m_layer.m_cache[0].size(), 1u);
    const u32 firstStart = m_layer.m_cache[0][0].item->Indexed().ibOffset;
    EXPECT_FALSE(m_layer.m_dirty);

    // Nothing ended since: the items stay.
    const gx::DrawItem* kept = m_layer.m_cache[0][0].item;
    Cache();
    // The same pointer proves that the second call built nothing, so items may be held until
    // another frame has ended.
    EXPECT_EQ(m_layer.m_cache[0][0].item, kept);

    m_layer.BeginFrame(Context());
    Write(3, 1, 1);
    m_layer.EndFrame(Context());
    EXPECT_TRUE(m_layer.m_dirty);
    Cache();
    ASSERT_EQ(m_layer.m_cache[0].size(), 1u);
    // The new batch follows the first frame's three indices in the ring, so an item kept from that
    // frame would draw from the old place.
    EXPECT_EQ(m_layer.m_cache[0][0].item->Indexed().ibOffset, firstStart + 3);

    // A frame without batches leaves nothing to draw.
    m_layer.BeginFrame(Context());
    // Ending a frame marks the cache dirty even without batches; otherwise the previous frame's
    // items would go on being drawn.
    m_layer.EndFrame(Context());
    Cache();
    EXPECT_EQ(m_layer.m_cache[0].size(), 0u);
    EXPECT_EQ(m_layer.Bounds().stageMask, 0u);
    EXPECT_EQ(Collect(m_layer, {{0b1111, 0xFF}}), 0u);
}

TEST_F(PrimitiveRingBufferTest, AMaterialWithoutBlendRasterOrDepthStencilIsReported) {
    Initialize();
    for (u32 missing : {kBlend, kRaster, kDepth}) {
        SCOPED_TRACE(missing);
        const gx::StateGroup* material = Material(kAllParts & ~missing);
        m_layer.BeginFrame(Context());
        // Pass 1 is drawn by one stage only, so one item is built and exactly one assertion is
        // expected. Pass 0 would reach two stages.
        Write(3, 1, 0b10, 1, material);
        m_layer.EndFrame(Context());
        test::ExpectAssertions expect;
        Cache();
        EXPECT_EQ(expect.Count(), 1);
        EXPECT_TRUE(expect.Saw("output.header.Blend() && output.header.Raster() && output.header.DepthStencil()"));
    }
}

TEST_F(PrimitiveRingBufferTest, CollectedKeysAreSubmittedAsAStridedList) {
    Initialize();
    m_layer.BeginFrame(Context());
    Write(3, 1, 1);
    Write(5, 2, 1);
    m_layer.EndFrame(Context());
    Cache();
    ASSERT_EQ(Collect(m_layer, {{0b0001, 1}}), 2u);
    // The list built below points into this vector, so the vector must not grow or go away before
    // Submit has run.
    rde::vector<gx::DrawItemKey>& keys = m_queues[0][0];

    const gx::DrawList list = SubmissionList(keys);
    EXPECT_EQ(list.count, 2u);
    EXPECT_EQ(list.stride, sizeof(gx::DrawItemKey));
    // The list steps over whole keys and reads the item pointer in each, so it starts at the first
    // key's item member and not at the key itself.
    EXPECT_EQ(list.entries, &keys[0].item);
    d3d11shim::ClearDrawJournal();
    Context().Submit(*m_pipe.stages[0].pass, list);
    const std::vector<d3d11shim::DrawRecord> draws = d3d11shim::DrawJournal();
    ASSERT_EQ(draws.size(), 2u);
    for (u32 i = 0; i < 2; ++i) {
        EXPECT_EQ(draws[i].call, "DrawIndexed");
        // The batches have one and two triangles, hence 3 and 6 indices; the differing counts also
        // show that they are drawn in the order written.
        EXPECT_EQ(draws[i].args[0], (i + 1) * 3);                      // index count
        EXPECT_EQ(draws[i].args[1], m_layer.m_batches[i].startIndex);  // start index
        EXPECT_EQ(draws[i].args[2], m_layer.m_batches[i].baseVertex);  // base vertex
    }

    const rde::vector<gx::DrawItemKey> none;
    const gx::DrawList empty = SubmissionList(none);
    EXPECT_EQ(empty.count, 0u);
    // An empty vector has no keys[0] to point at, so the list must carry a null pointer.
    EXPECT_EQ(empty.entries, nullptr);
}

TEST_F(PrimitiveRingBufferTest, BatchesTheRingsCannotHoldComeBackEmpty) {
    // 1 KiB of vertices (32 of them), 64 bytes of indices.
    Initialize(1024, 64);
    m_layer.BeginFrame(Context());
    const PrimitiveRingBuffer::WriteResult first = Write(4, 2, 1);
    ASSERT_NE(first.vertices, nullptr);
    EXPECT_EQ(first.vertexBytes, 4u * 32u);
    EXPECT_EQ(first.indexBytes, 6u * 2u);
    // The indices do not fit: the batch is refused, its vertices stay taken.
    const PrimitiveRingBuffer::WriteResult refused = Write(4, 10, 1);
    EXPECT_EQ(refused.vertices, nullptr);
    EXPECT_EQ(refused.indices, nullptr);
    EXPECT_EQ(refused.vertexBytes + refused.indexBytes, 0u);
    Write(1, 1, 1);
    // The refused batch is not recorded, so the batch after it becomes entry 1.
    ASSERT_EQ(m_layer.m_batches.size(), 2u);
    EXPECT_EQ(m_layer.m_batches[0].baseVertex, 1u);  // the first frame starts at 1: aligned to 32
    // In bytes: 32 for the first batch, 160 for the refused one and 288 for this one, and 288 / 32
    // = 9.
    EXPECT_EQ(m_layer.m_batches[1].baseVertex, 1u + 4u + 4u);
    EXPECT_EQ(m_layer.m_batches[1].startIndex, m_layer.m_batches[0].startIndex + 6u);

    // More vertices than 16-bit indices address: empty, one line for all.
    test::LogCapture log;
    // 16-bit indices reach vertices 0 to 65535, so 65536 is the largest count and this is the
    // first one past it.
    EXPECT_EQ(m_layer.WriteBatch(65537, 3, m_material, 1, m_streamFormat, 1).vertices, nullptr);
    EXPECT_EQ(m_layer.WriteBatch(70000, 3, m_material, 1, m_streamFormat, 1).vertices, nullptr);
    EXPECT_EQ(log.Count("more than 16-bit indices address"), 1);
    // Sizes past 32 bits stay requests the ring cannot hold.
    {
        test::ExpectAssertions expect;
        // 0x80000001 indices of 2 bytes are 0x100000002 bytes. Cut to 32 bits that would be 2,
        // which would fit, so the size must not wrap on its way to the ring's assertion.
        EXPECT_EQ(m_layer.WriteBatch(3, 0x80000001u, m_material, 1, m_streamFormat, 1).vertices, nullptr);
        EXPECT_TRUE(expect.Saw("required < m_size && align < m_size"));
    }
    EXPECT_EQ(m_layer.m_batches.size(), 2u);
    m_layer.EndFrame(Context());
}

TEST_F(PrimitiveRingBufferTest, DisposingReleasesBothRingsAndEveryItem) {
    const u32 liveBefore = m_device->NumLiveIds();
    Initialize();
    // One live id for the vertex ring and one for the index ring.
    EXPECT_EQ(m_device->NumLiveIds(), liveBefore + 2);
    m_layer.BeginFrame(Context());
    Write(3, 1, 1);
    m_layer.EndFrame(Context());
    // Builds an item first, so that disposing has more than the two rings to release.
    Cache();
    m_layer.DisposeGraphics(*m_device);
    EXPECT_EQ(m_device->NumLiveIds(), liveBefore);
    EXPECT_EQ(m_layer.m_cache[0].size(), 0u);
    EXPECT_EQ(m_layer.Bounds().stageMask, 0u);
    m_layer.m_vertices = nullptr;  // already disposed
}

TEST_F(PrimitiveRingBufferTest, UsedOutOfOrderItReportsAndStaysSafe) {
    test::ExpectAssertions expect;
    m_layer.BeginFrame(Context());
    EXPECT_EQ(m_layer.WriteBatch(3, 3, m_material, 1, m_streamFormat, 1).vertices, nullptr);
    m_layer.DisposeGraphics(*m_device);
    // Beginning a frame, writing a batch and disposing all come before Initialize, and together
    // they must report at least three times without touching a ring.
    EXPECT_GE(expect.Count(), 3);
    Initialize();
    Initialize();
    EXPECT_TRUE(expect.Saw("!m_vertices && !m_indices"));
    m_layer.SetLayerId(3u << 21);
    m_layer.SetLayerId(4u << 21);
    // The first id stays; the second call does not replace it.
    EXPECT_EQ(m_layer.Id(), 3u << 21);
}

}  // namespace
}  // namespace tavik
