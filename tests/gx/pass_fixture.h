/*
 * Each test gets its own device with a pass writer already opened on it and on the test's scope.
 * The helpers build textures, buffers, passes and clear commands through that shared pair, and
 * remember texture and buffer ids so that teardown can release them while the device still exists.
 * Results are read back as raw bytes and compared texel by texel. The base fixture has to be set
 * up first and torn down last.
 */
#pragma once
// A device over the stand-in with textures, passes and clear commands made
// in the test's scope, and read-outs of texture bytes and the call journal.
#include <string>
#include <vector>

#include "d3d9perf/d3d9perf.h"
#include "gx/gx_fixture.h"
#include "tavik/gx/render_pass.h"

namespace tavik::test {

class PassFixture : public GxFixture {
protected:
    void SetUp() override {
        GxFixture::SetUp();
        m_device = MakeDevice();
        ASSERT_NE(m_device, nullptr);
        m_writer.Begin(*m_device, GetScope());
        // Cleared after the device and writer are ready, so a test's counts start from zero.
        d3d11shim::ClearJournal();
        d3d9perf::ClearThread();
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped at its assertion, before Begin; m_gpu tells
        // whether there is anything to end. Both id vectors are empty then, so the null device
        // isn't touched.
        if (m_writer.m_gpu) m_writer.End();
        for (TextureId id : m_textures) m_device->ReleaseTexture(id);
        for (BufferId id : m_buffers) m_device->ReleaseBuffer(id);
        d3d9perf::ClearThread();
        // Tests that look at markers raise the status to 1; it is put back so the next test
        // doesn't inherit it.
        d3d9perf::SetStatus(0);
        GxFixture::TearDown();
    }

    gx::GpuContextD11& Immediate() { return D11().m_immediate; }
    TextureId Texture(u32 flags, gx::TextureFormat format, u32 size = 8, u32 mips = 1, const void* data = nullptr) {
        const TextureId id = m_device->CreateTexture(nullptr, {"pass test"}, flags, size, size, 1, mips, format, data);
        // A failure here doesn't stop the test: the invalid id is returned, but is kept out of the
        // release list.
        EXPECT_TRUE(id.IsValid());
        if (id.IsValid()) m_textures.push_back(id);
        return id;
    }
    BufferId Buffer(u32 bytes, u32 bind, const gx::BufferViewFormat* format = nullptr) {
        const BufferId id = m_device->CreateBuffer({"pass test"}, nullptr, bytes, bind, 0, format);
        EXPECT_TRUE(id.IsValid());
        if (id.IsValid()) m_buffers.push_back(id);
        return id;
    }
    const gx::NativeTextureStore& Record(TextureId id) { return D11().m_textures[id.Value()]; }
    gx::RenderPass* Pass(std::vector<TextureId> targets, TextureId depth = TextureId(),
                         const gx::RenderPassViewport* viewport = nullptr, const gx::RwTargetList* rw = nullptr) {
        return m_writer.Create("pass test", 0, nullptr, u32(targets.size()), targets.data(), depth, viewport, rw);
    }
    // One colour for every target, the way the caller's settings say.
    gx::ClearCommand* Clear(gx::ClearMode mode, u32 r, u32 g, u32 b, u32 a) {
        gx::ClearSettings cs{};
        cs.colorMode = mode;
        // The channels are raw 32-bit patterns, not numbers: 1.0f is passed as 0x3F800000.
        cs.color.bits[0] = r;
        cs.color.bits[1] = g;
        cs.color.bits[2] = b;
        cs.color.bits[3] = a;
        cs.depthMode = gx::ClearMode::Restore;
        cs.stencilMode = gx::ClearMode::Restore;
        return gx::MakeClearCommand(GetScope(), cs);
    }
    gx::ClearCommand* ClearBits(u32 value) { return Clear(gx::ClearMode::ClearBits, value, ~0u, ~0u, ~0u); }
    // Subresource (mip) of a texture as the stand-in holds it.
    std::vector<unsigned char> Bytes(TextureId id, u32 subresource = 0) {
        std::vector<unsigned char> bytes;
        d3d11shim::RegionKind kind;
        EXPECT_TRUE(d3d11shim::ReadSubresource(Record(id).resource, subresource, 0, &bytes, &kind));
        return bytes;
    }
    // Every texel of a subresource equals texel.
    bool AllTexels(TextureId id, const std::vector<unsigned char>& texel, u32 subresource = 0) {
        const std::vector<unsigned char> bytes = Bytes(id, subresource);
        // Without the empty test, a failed read would compare nothing and pass. The remainder test
        // keeps the last compare inside the buffer: 256 bytes and a 4-byte texel give 64 whole
        // steps. The texel itself must not be empty.
        if (bytes.empty() || bytes.size() % texel.size()) return false;
        for (size_t at = 0; at < bytes.size(); at += texel.size())
            if (!std::equal(texel.begin(), texel.end(), bytes.begin() + at)) return false;
        return true;
    }

    gx::RenderPassWriter m_writer;
    std::vector<TextureId> m_textures;
    std::vector<BufferId> m_buffers;
};

}  // namespace tavik::test
