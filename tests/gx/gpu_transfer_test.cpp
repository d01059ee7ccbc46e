// CPU transfers on a context: buffer maps and their per-context state,
// constant-buffer uploads, texture read-back, copies and counters, over the
// stand-in.
#include <cstring>
#include <vector>

#include "gx/gx_fixture.h"
#include "support/harness.h"

namespace tavik {
namespace {

using gx::MapMode;
using gx::ResourceLock;
using gx::BufferBindFlags::VertexBuffer;

class GpuTransferTest : public test::GxFixture {
protected:
    void SetUp() override {
        GxFixture::SetUp();
        m_device = MakeDevice();
        ASSERT_NE(m_device, nullptr);
        m_ctx = m_device->GetImmediateContext();
        // Creating the device makes native calls of its own. They are cleared so that the counts
        // in a test cover only what the test does.
        d3d11shim::ClearJournal();
    }
    TextureId Texture(u32 flags, u32 w, u32 h) {
        return m_device->CreateTexture(nullptr, {"t"}, flags, w, h, 1, 1, gx::TextureFormat::RGBA8);
    }
    // Clears through the native context and not through m_ctx, so the source's content does not
    // depend on the code under test. The texture needs the RenderTarget flag, which gives it the
    // view used here.
    void Clear(TextureId id, const float rgba[4]) {
        D11().m_immediate.context->ClearRenderTargetView(D11().m_textures[id.Value()].rtv, rgba);
    }
    // The texture's texels as read back through the context.
    std::vector<unsigned char> ReadBack(TextureId id) {
        ResourceLock lock;
        void* data = nullptr;
        u32 w = 0, h = 0, pitch = 0;
        m_ctx->Map(lock, id, &data, &w, &h, &pitch);
        // A refused map leaves data null. There is nothing to unmap then, and the empty result is
        // how a caller sees the refusal.
        if (!data) return {};
        const auto* p = static_cast<const unsigned char*>(data);
        // Copies whole rows, padding included, so the size is pitch times height. The copy is made
        // before Unmap, after which the pointer may no longer be used.
        std::vector<unsigned char> out(p, p + u64(pitch) * h);
        m_ctx->Unmap(lock, id);
        return out;
    }

    gx::GpuContext* m_ctx = nullptr;
};

TEST_F(GpuTransferTest, MappingsOfOneBufferOnAContextShareOneNativeMap) {
    const BufferId id = m_device->CreateBuffer({"dyn"}, nullptr, 256, VertexBuffer, gx::UsageFlags::CpuWriteFrequently);
    ASSERT_TRUE(id.IsValid());
    ResourceLock a, b;
    m_ctx->Map(a, MapMode::WriteNoOverwrite, id);
    // Maps 16 bytes of the same buffer. It gets the same pointer as the first lock, and only its
    // size differs: 16 against the whole buffer's 256.
    m_ctx->Map(b, MapMode::WriteNoOverwrite, id, 16);
    EXPECT_EQ(JournalCount("Map"), 1);
    ASSERT_NE(a.data, nullptr);
    EXPECT_EQ(a.data, b.data);
    EXPECT_EQ(a.size, 256u);
    EXPECT_EQ(b.size, 16u);
    // Held by reference, so the checks further down see the state as each Unmap changes it. Slot 0
    // is the one the immediate context uses.
    const gx::BufferContextState& state = D11().m_buffers[id.Value()].ctxState[0];
    EXPECT_EQ(state.mapReferenceCount, 2u);
    {
        test::ExpectAssertions expected;
        ResourceLock c;
        // Mappings that share a native map must agree on the mode, so this one asserts. After its
        // Unmap the count must be 2 again, since unmapping a then leaves 1.
        m_ctx->Map(c, MapMode::WriteDiscard, id);
        EXPECT_TRUE(expected.Saw("ctxState.mapMode == mode"));
        m_ctx->Unmap(c, id);
    }
    m_ctx->Unmap(a, id);
    EXPECT_EQ(state.mapReferenceCount, 1u);
    // The mode stays set for as long as one mapping is left, because the native map is still open
    // in that mode.
    EXPECT_EQ(state.mapMode, s32(MapMode::WriteNoOverwrite));
    m_ctx->Unmap(b, id);
    EXPECT_EQ(state.mapped, nullptr);
    EXPECT_EQ(state.mapMode, -1);
    EXPECT_FALSE(a.mapped || b.mapped);
    // Unmapped natively at the last Unmap: the next map maps again.
    ResourceLock again;
    // A different mode is accepted now, since the last Unmap set the mode back to -1.
    m_ctx->Map(again, MapMode::WriteDiscard, id);
    EXPECT_EQ(JournalCount("Map"), 2);
    m_ctx->Unmap(again, id);
    m_device->ReleaseBuffer(id);
}

TEST_F(GpuTransferTest, AFailedMapLeavesNothingMapped) {
    const BufferId id = m_device->CreateBuffer({"dyn"}, nullptr, 64, VertexBuffer, gx::UsageFlags::CpuWriteFrequently);
    test::LogCapture log;
    // Makes the next native Map fail and only that one, so the second attempt below can succeed.
    d3d11shim::FailNext("Map", E_OUTOFMEMORY);
    ResourceLock lock;
    m_ctx->Map(lock, MapMode::WriteDiscard, id);
    EXPECT_TRUE(log.Has("ERROR : todo : Map failed due to out of memory"));
    EXPECT_EQ(lock.data, nullptr);
    EXPECT_FALSE(lock.mapped) << "nothing for Unmap to undo";
    const gx::BufferContextState& state = D11().m_buffers[id.Value()].ctxState[0];
    // The failed attempt must not leave a reference or a mode behind. Otherwise the next Map would
    // look like a second mapping of a buffer that has no native pointer.
    EXPECT_EQ(state.mapReferenceCount, 0u);
    EXPECT_EQ(state.mapMode, -1);
    m_ctx->Map(lock, MapMode::WriteDiscard, id);
    EXPECT_NE(lock.data, nullptr) << "the next map maps";
    m_ctx->Unmap(lock, id);
    m_device->ReleaseBuffer(id);
}

TEST_F(GpuTransferTest, ConstantBufferBytesReachTheNativeBufferWhole) {
    const ConstantBufferId id = m_device->CreateConstantBuffer({"cb"}, nullptr, 96, 0);
    ASSERT_TRUE(id.IsValid());
    gx::ConstantBufferD11* cb = D11().m_constantBuffers[id.Value()];
    // Reads the native buffer afresh on each call, so the same lambda shows its content before and
    // after an Unmap.
    auto native = [&] {
        const auto* p = static_cast<const unsigned char*>(d3d11shim::BufferBytes(cb->buffer));
        return std::vector<unsigned char>(p, p + 96);
    };
    std::memset(cb->Shadow(), 5, 96);
    const std::vector<unsigned char> data(81, 9);
    // Only 81 of the 96 bytes are given. They go into the shadow copy, which is then uploaded
    // whole, so the native buffer holds 81 nines followed by the 15 fives set above.
    m_ctx->Update(id, data.data(), 81);
    std::vector<unsigned char> expected(96, 5);
    std::fill(expected.begin(), expected.begin() + 81, 9);
    EXPECT_EQ(native(), expected) << "the rest of the copy too, not the discard's garbage";

    ResourceLock lock;
    m_ctx->Map(lock, MapMode::Write, id);
    // Map gives out the shadow copy and not native memory, which is why a write reaches the native
    // buffer only at Unmap.
    ASSERT_EQ(lock.data, cb->Shadow());
    std::memset(lock.data, 3, 96);
    EXPECT_EQ(native(), expected) << "not before Unmap";
    m_ctx->Unmap(lock, id);
    EXPECT_EQ(native(), std::vector<unsigned char>(96, 3));

    d3d11shim::ClearJournal();
    const u32 before = static_cast<gx::GpuContextD11*>(m_ctx)->counters.cbUpdateCount;
    m_ctx->Map(lock, MapMode::Read, id);
    m_ctx->Unmap(lock, id);
    EXPECT_EQ(JournalCount("Map"), 0) << "a read mapping uploads nothing";
    // The counter goes up by one for the read mapping as well, so it cannot be taken as a count of
    // uploads.
    EXPECT_EQ(static_cast<gx::GpuContextD11*>(m_ctx)->counters.cbUpdateCount, before + 1);
    m_device->ReleaseConstantBuffer(id);
}

TEST_F(GpuTransferTest, AClearCopiedToACpuReadTextureReadsBack) {
    using namespace gx::TextureFlags;
    const float red[4] = {1, 0, 0, 1};
    struct Case {
        const char* what;
        u32 sourceFlags;
    };
    // The two sources take different native paths. Direct3D 11 copies a whole resource only
    // between equal sample counts, so the 4x source has to be resolved into the single-sampled
    // destination.
    for (const Case c : {Case{"single-sampled", RenderTarget | GpuRead}, Case{"4x resolved", RenderTarget | Msaa4x}}) {
        SCOPED_TRACE(c.what);
        const TextureId src = Texture(c.sourceFlags, 4, 4);
        const TextureId dst = Texture(CpuRead, 4, 4);
        ASSERT_TRUE(src.IsValid() && dst.IsValid());
        Clear(src, red);
        m_ctx->Copy(ResourceId(dst), ResourceId(src));
        std::vector<unsigned char> expected;
        // 4 x 4 texels of four bytes make 64 bytes. The comparison also needs a row pitch of
        // exactly 16, as padding would make the result longer.
        for (int i = 0; i < 16; ++i) expected.insert(expected.end(), {255, 0, 0, 255});
        EXPECT_EQ(ReadBack(dst), expected);
        m_device->ReleaseTexture(src);
        m_device->ReleaseTexture(dst);
    }
    // Id 0 reads nothing and reports nothing; a live texture without CPU
    // read access reads nothing either.
    test::ExpectAssertions none;
    EXPECT_TRUE(ReadBack(TextureId()).empty());
    const TextureId gpuOnly = Texture(GpuRead, 4, 4);
    EXPECT_TRUE(ReadBack(gpuOnly).empty());
    EXPECT_EQ(none.Count(), 0);
    m_device->ReleaseTexture(gpuOnly);
    NextFrame(m_device);
}

TEST_F(GpuTransferTest, RegionCopiesAreClippedToBothTextures) {
    using namespace gx::TextureFlags;
    const float green[4] = {0, 1, 0, 1};
    struct Case {
        const char* what;
        gx::CopyPoint origin;
        gx::CopyArea area;
        const char* assertion;  // null: none
        u32 copiedTexels;
    };
    // An area runs from its min up to, but not including, its max. The destination is 4 wide: from
    // x = 2 only two columns are left, so the 4 x 1 area shrinks to 2 texels. An origin at x = 9,
    // or a min of 3 above a max of 1, leaves no width and nothing is copied.
    const Case cases[] = {
        {"inside both", {1, 1, 0}, {{0, 0, 0}, {2, 2, 1}}, nullptr, 4},
        {"wider than the destination", {2, 0, 0}, {{0, 0, 0}, {4, 1, 1}}, "srcBoxData.right == srcArea->max.x", 2},
        {"origin past the destination", {9, 0, 0}, {{0, 0, 0}, {2, 2, 1}}, "width && height && depth", 0},
        {"area turned inside out", {0, 0, 0}, {{3, 0, 0}, {1, 1, 1}}, "width && height && depth", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TextureId src = Texture(RenderTarget | GpuRead, 8, 8);
        // New textures for each case, so texels copied by one case cannot be counted in the next.
        const TextureId dst = Texture(CpuRead, 4, 4);
        Clear(src, green);
        {
            test::ExpectAssertions expected;
            m_ctx->Copy(ResourceId(dst), c.origin, ResourceId(src), &c.area);
            if (c.assertion)
                EXPECT_TRUE(expected.Saw(c.assertion));
            else
                EXPECT_EQ(expected.Count(), 0);
        }
        const std::vector<unsigned char> bytes = ReadBack(dst);
        ASSERT_EQ(bytes.size(), 64u);
        // Hides the colour of the same name from here on. The colour was last needed for the Clear
        // above.
        u32 green = 0;
        // Steps one RGBA8 texel at a time and looks at its second byte, green. The count works
        // only because a texel that was not copied does not hold 255 there.
        for (std::size_t i = 0; i < bytes.size(); i += 4) green += bytes[i + 1] == 255;
        EXPECT_EQ(green, c.copiedTexels);
        m_device->ReleaseTexture(src);
        m_device->ReleaseTexture(dst);
    }
    NextFrame(m_device);
}

TEST_F(GpuTransferTest, CopiesOfABufferWithATextureAreRefused) {
    const BufferId buffer = m_device->CreateBuffer({"b"}, nullptr, 64, VertexBuffer, 0);
    const TextureId texture = Texture(gx::TextureFlags::GpuRead, 4, 4);
    test::ExpectAssertions expected;
    test::LogCapture log;
    m_ctx->Copy(ResourceId(texture), ResourceId(buffer));
    m_ctx->Copy(ResourceId(buffer), ResourceId(texture), 0);
    // One assertion for each direction.
    EXPECT_EQ(expected.Count(), 2);
    // Both native copy calls are counted, because a refused copy must not reach the context by
    // either route.
    EXPECT_EQ(JournalCount("CopyResource") + JournalCount("CopySubresourceRegion"), 0);
    m_device->ReleaseBuffer(buffer);
    m_device->ReleaseTexture(texture);
    NextFrame(m_device);
}

}  // namespace
}  // namespace tavik
