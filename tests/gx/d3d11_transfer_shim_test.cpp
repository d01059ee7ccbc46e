// The stand-in's maps, copies, resolves and structure counts, on the
// immediate context and through deferred command lists.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "d3d11/d3d11.h"
#include "d3d11/d3d11_resources.h"
#include "gx/shim_device_fixture.h"

namespace {

class D3D11TransferShim : public tavik::test::ShimDeviceTest {
protected:
    void SetUp() override {
        // The base step comes first because the next line already needs m_device.
        ShimDeviceTest::SetUp();
        m_device->GetImmediateContext(&m_ctx);
    }
    void TearDown() override {
        // The context is released before the base fixture takes down its own part. The check
        // covers a SetUp that ended without obtaining one.
        if (m_ctx) m_ctx->Release();
        ShimDeviceTest::TearDown();
    }
    // Mind the order: the arguments run usage, CPU access, binds, while the description wants
    // binds before CPU access. Null data creates the buffer without initial contents. The caller
    // releases the result.
    ID3D11Buffer* Buffer(UINT size, D3D11_USAGE usage, UINT cpu, UINT binds, const void* data = nullptr) {
        const D3D11_BUFFER_DESC d = {size, usage, binds, cpu, 0, 0};
        const D3D11_SUBRESOURCE_DATA init = {data, 0, 0};
        ID3D11Buffer* b = nullptr;
        EXPECT_EQ(m_device->CreateBuffer(&d, data ? &init : nullptr, &b), S_OK);
        return b;
    }
    ID3D11Texture2D* Texture(UINT w, UINT h, UINT samples, D3D11_USAGE usage = D3D11_USAGE_DEFAULT, UINT cpu = 0,
                             UINT binds = 0, DXGI_FORMAT format = DXGI_FORMAT_R8G8B8A8_UNORM) {
        const D3D11_TEXTURE2D_DESC d = {w, h, 1, 1, format, {samples, 0}, usage, binds, cpu, 0};
        ID3D11Texture2D* t = nullptr;
        EXPECT_EQ(m_device->CreateTexture2D(&d, nullptr, &t), S_OK);
        return t;
    }
    // Sample `sample` of a texture's first subresource, every texel `texel`.
    static void Fill(ID3D11Texture2D* t, UINT sample, const std::vector<unsigned char>& texel) {
        // Goes straight to the stored samples, which allows a different value for each sample of a
        // multisampled texture.
        auto* s = d3d11shim::detail::Storage(t);
        const std::uint64_t size = s->MipBytes(0);
        unsigned char* bytes = s->At(0, 0, sample).Materialise(size, s->info->blockBytes);
        // The texel's length must not be 0 and must divide the size evenly, or the loop would not
        // advance or would write past the end. A 4x4 RGBA8 texture has 64 bytes and takes sixteen
        // steps of 4.
        for (std::uint64_t at = 0; at < size; at += texel.size()) std::memcpy(bytes + at, texel.data(), texel.size());
    }
    static std::vector<unsigned char> Bytes(ID3D11Resource* r, UINT sub = 0) {
        std::vector<unsigned char> out;
        EXPECT_TRUE(d3d11shim::ReadSubresource(r, sub, 0, &out, nullptr));
        return out;
    }
    // With a buffer pointer and a second argument this overload is chosen as the exact match, so
    // the number is a byte count, not a subresource index. It must not exceed the buffer's size,
    // which is not checked here.
    static std::vector<unsigned char> Bytes(ID3D11Buffer* b, UINT size) {
        const auto* p = static_cast<const unsigned char*>(d3d11shim::BufferBytes(b));
        return std::vector<unsigned char>(p, p + size);
    }
    ID3D11DeviceContext* Deferred() {
        ID3D11DeviceContext* d = nullptr;
        EXPECT_EQ(m_device->CreateDeferredContext(0, &d), S_OK);
        return d;
    }
    // Finishing closes the list, and only executing it on the immediate context applies the
    // recorded work. A failed ASSERT leaves just this helper; the calling test goes on.
    void Execute(ID3D11DeviceContext* deferred) {
        ID3D11CommandList* list = nullptr;
        ASSERT_EQ(deferred->FinishCommandList(0, &list), S_OK);
        m_ctx->ExecuteCommandList(list, 0);
        list->Release();
    }

    ID3D11DeviceContext* m_ctx = nullptr;
};

TEST_F(D3D11TransferShim, MapsFollowTheKitsUsageAndContextRules) {
    constexpr UINT R = D3D11_CPU_ACCESS_READ, W = D3D11_CPU_ACCESS_WRITE;
    struct Case {
        const char* what;
        D3D11_USAGE usage;
        UINT cpu;
        D3D11_MAP type;
        bool deferred;
        HRESULT expected;
    };
    // The usage fixes which map types are possible, and the CPU flags must also allow the
    // direction: staging takes reads and writes but no discard, dynamic takes discard and
    // no-overwrite but no plain write, and default cannot be mapped. A deferred context cannot
    // read, and its first map of a buffer in a list must be a discard, because no-overwrite has
    // nothing in that list to continue.
    const Case cases[] = {
        {"staging read", D3D11_USAGE_STAGING, R, D3D11_MAP_READ, false, S_OK},
        {"read without read access", D3D11_USAGE_STAGING, W, D3D11_MAP_READ, false, E_INVALIDARG},
        {"read on a deferred context", D3D11_USAGE_STAGING, R, D3D11_MAP_READ, true, E_INVALIDARG},
        {"staging read-write", D3D11_USAGE_STAGING, R | W, D3D11_MAP_READ_WRITE, false, S_OK},
        {"dynamic discard", D3D11_USAGE_DYNAMIC, W, D3D11_MAP_WRITE_DISCARD, false, S_OK},
        {"dynamic discard, deferred", D3D11_USAGE_DYNAMIC, W, D3D11_MAP_WRITE_DISCARD, true, S_OK},
        {"discard of a staging buffer", D3D11_USAGE_STAGING, R | W, D3D11_MAP_WRITE_DISCARD, false, E_INVALIDARG},
        {"dynamic plain write", D3D11_USAGE_DYNAMIC, W, D3D11_MAP_WRITE, false, E_INVALIDARG},
        {"default usage", D3D11_USAGE_DEFAULT, 0, D3D11_MAP_WRITE_DISCARD, false, E_INVALIDARG},
        {"no-overwrite before any discard, deferred", D3D11_USAGE_DYNAMIC, W, D3D11_MAP_WRITE_NO_OVERWRITE, true,
         E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Staging resources may not have bind flags, while a dynamic buffer needs at least one.
        const UINT binds = c.usage == D3D11_USAGE_STAGING ? 0u : UINT(D3D11_BIND_VERTEX_BUFFER);
        ID3D11Buffer* b = Buffer(64, c.usage, c.cpu, binds);
        ID3D11DeviceContext* ctx = c.deferred ? Deferred() : m_ctx;
        // Zeroed for each row, so a null pointer afterwards shows that a refused map handed out no
        // memory.
        D3D11_MAPPED_SUBRESOURCE m{};
        EXPECT_EQ(ctx->Map(b, 0, c.type, 0, &m), c.expected);
        EXPECT_EQ(m.pData != nullptr, c.expected == S_OK);
        // Only a map that succeeded may be closed.
        if (c.expected == S_OK) ctx->Unmap(b, 0);
        if (c.deferred) ctx->Release();
        b->Release();
    }
}

TEST_F(D3D11TransferShim, ADiscardHandsOutGarbageAndASecondMapIsRefused) {
    const std::vector<unsigned char> old(16, 7);
    ID3D11Buffer* b = Buffer(16, D3D11_USAGE_DYNAMIC, D3D11_CPU_ACCESS_WRITE, D3D11_BIND_VERTEX_BUFFER, old.data());
    D3D11_MAPPED_SUBRESOURCE m{};
    ASSERT_EQ(m_ctx->Map(b, 0, D3D11_MAP_WRITE_DISCARD, 0, &m), S_OK);
    EXPECT_EQ(Bytes(b, 16), std::vector<unsigned char>(16, 0xCD)) << "nothing of the old contents survives";
    D3D11_MAPPED_SUBRESOURCE again{};
    // The first map is still open, and even no-overwrite cannot open a second. The refusal leaves
    // the first one usable, and the write below goes through its pointer.
    EXPECT_EQ(m_ctx->Map(b, 0, D3D11_MAP_WRITE_NO_OVERWRITE, 0, &again), E_INVALIDARG);
    std::memset(m.pData, 1, 16);
    m_ctx->Unmap(b, 0);
    ASSERT_EQ(m_ctx->Map(b, 0, D3D11_MAP_WRITE_NO_OVERWRITE, 0, &again), S_OK);
    EXPECT_EQ(static_cast<unsigned char*>(again.pData)[15], 1) << "no-overwrite keeps the contents";
    m_ctx->Unmap(b, 0);
    b->Release();
}

TEST_F(D3D11TransferShim, DeferredWritesReachTheBufferWhenTheListExecutes) {
    // Created without data, it reads as zeros, which is what the check before execution expects.
    ID3D11Buffer* b = Buffer(8, D3D11_USAGE_DYNAMIC, D3D11_CPU_ACCESS_WRITE, D3D11_BIND_VERTEX_BUFFER);
    ID3D11DeviceContext* deferred = Deferred();
    D3D11_MAPPED_SUBRESOURCE m{};
    ASSERT_EQ(deferred->Map(b, 0, D3D11_MAP_WRITE_DISCARD, 0, &m), S_OK);
    std::memset(m.pData, 0x11, 4);
    deferred->Unmap(b, 0);
    // Allowed because the same list has discarded this buffer already; it sees the first four
    // bytes written and adds the last four.
    ASSERT_EQ(deferred->Map(b, 0, D3D11_MAP_WRITE_NO_OVERWRITE, 0, &m), S_OK);
    EXPECT_EQ(static_cast<unsigned char*>(m.pData)[0], 0x11) << "continues the list's discard";
    std::memset(static_cast<unsigned char*>(m.pData) + 4, 0x22, 4);
    deferred->Unmap(b, 0);
    EXPECT_EQ(Bytes(b, 8), std::vector<unsigned char>(8, 0)) << "nothing before execution";
    Execute(deferred);
    EXPECT_EQ(Bytes(b, 8), (std::vector<unsigned char>{0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22}));
    deferred->Release();
    b->Release();
}

TEST_F(D3D11TransferShim, CopiesMoveBytesOnlyWhereBothSidesFit) {
    ID3D11Texture2D* src = Texture(4, 4, 1);
    ID3D11Texture2D* dst = Texture(4, 4, 1);
    Fill(src, 0, {1, 2, 3, 4});
    Fill(dst, 0, {9, 9, 9, 9});
    // The fields are left, top, front, right, bottom, back, with the far edges excluded: x 1 and
    // 2, y 1, one layer deep.
    const D3D11_BOX box = {1, 1, 0, 3, 2, 1};  // two texels of row 1
    m_ctx->CopySubresourceRegion(dst, 0, 2, 3, 0, src, 0, &box);
    std::vector<unsigned char> bytes = Bytes(dst);
    const std::size_t row = 16;
    // The copy lands at x 2 and 3 of row 3. Its first byte is 3*16+2*4=56, and the check below
    // takes 3*16+3*4+3=63, the last byte of the texture.
    EXPECT_EQ(bytes[3 * row + 2 * 4], 1);
    EXPECT_EQ(bytes[3 * row + 3 * 4 + 3], 4);
    EXPECT_EQ(bytes[3 * row + 1 * 4], 9) << "left of the region";
    EXPECT_EQ(bytes[2 * row + 2 * 4], 9) << "above the region";

    // A region running past either side copies nothing.
    Fill(dst, 0, {9, 9, 9, 9});
    // The right edge of 5 passes the source's width of 4. The copy is dropped whole, not trimmed
    // to the part that fits.
    const D3D11_BOX tooWide = {0, 0, 0, 5, 1, 1};
    m_ctx->CopySubresourceRegion(dst, 0, 0, 0, 0, src, 0, &tooWide);
    // Here the box fits the source, but two texels placed at x 3 would end at 5 in a target 4
    // wide.
    m_ctx->CopySubresourceRegion(dst, 0, 3, 0, 0, src, 0, &box);
    EXPECT_EQ(Bytes(dst), std::vector<unsigned char>(64, 9));

    // A whole copy between equal shapes; a different shape is refused.
    m_ctx->CopyResource(dst, src);
    EXPECT_EQ(Bytes(dst), Bytes(src));
    ID3D11Texture2D* other = Texture(8, 4, 1);
    Fill(other, 0, {5, 5, 5, 5});
    m_ctx->CopyResource(other, src);
    // The 8x4 target keeps its fives, so nothing was copied from the 4x4 source.
    EXPECT_EQ(Bytes(other)[0], 5);
    other->Release();
    dst->Release();
    src->Release();
}

TEST_F(D3D11TransferShim, AResolveAveragesTheSamples) {
    ID3D11Texture2D* msaa = Texture(2, 2, 4, D3D11_USAGE_DEFAULT, 0, D3D11_BIND_RENDER_TARGET);
    ID3D11Texture2D* single = Texture(2, 2, 1);
    Fill(msaa, 0, {0, 255, 10, 100});
    Fill(msaa, 1, {0, 255, 20, 100});
    Fill(msaa, 2, {255, 255, 30, 100});
    Fill(msaa, 3, {255, 255, 41, 100});
    // Each channel is averaged and rounded to the nearest value: (0+0+255+255)/4=127.5 gives 128,
    // and (10+20+30+41)/4=25.25 gives 25. Channels that are equal in all samples stay as they are.
    m_ctx->ResolveSubresource(single, 0, msaa, 0, DXGI_FORMAT_R8G8B8A8_UNORM);
    const std::vector<unsigned char> bytes = Bytes(single);
    EXPECT_EQ((std::vector<unsigned char>(bytes.begin(), bytes.begin() + 4)),
              (std::vector<unsigned char>{128, 255, 25, 100}));

    // Half floats average as numbers, not as bytes.
    ID3D11Texture2D* msaaF =
        Texture(1, 1, 2, D3D11_USAGE_DEFAULT, 0, D3D11_BIND_RENDER_TARGET, DXGI_FORMAT_R16G16B16A16_FLOAT);
    ID3D11Texture2D* singleF = Texture(1, 1, 1, D3D11_USAGE_DEFAULT, 0, 0, DXGI_FORMAT_R16G16B16A16_FLOAT);
    Fill(msaaF, 0, {0x00, 0x3C, 0x00, 0x3C, 0x00, 0x3C, 0x00, 0x3C});  // 1.0
    Fill(msaaF, 1, {0x00, 0x40, 0x00, 0x40, 0x00, 0x40, 0x00, 0x40});  // 2.0
    m_ctx->ResolveSubresource(singleF, 0, msaaF, 0, DXGI_FORMAT_R16G16B16A16_FLOAT);
    // The mean of 1.0 and 2.0 is 1.5, which is 0x3E00 as a half float. The low byte is stored
    // first, so 0x00 comes before 0x3E.
    EXPECT_EQ(Bytes(singleF)[0], 0x00);
    EXPECT_EQ(Bytes(singleF)[1], 0x3E) << "1.5";

    // Single-sampled sources and shape mismatches resolve nothing.
    Fill(single, 0, {7, 7, 7, 7});
    // The source has one sample, so the sevens must survive the call.
    m_ctx->ResolveSubresource(single, 0, single, 0, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(Bytes(single)[0], 7);
    singleF->Release();
    msaaF->Release();
    single->Release();
    msaa->Release();
}

TEST_F(D3D11TransferShim, TheStructureCountIsTheAppendViewsHiddenCounter) {
    const D3D11_BUFFER_DESC d = {64,
                                 D3D11_USAGE_DEFAULT,
                                 D3D11_BIND_UNORDERED_ACCESS | D3D11_BIND_SHADER_RESOURCE,
                                 0,
                                 D3D11_RESOURCE_MISC_BUFFER_STRUCTURED,
                                 16};
    ID3D11Buffer* structured = nullptr;
    ASSERT_EQ(m_device->CreateBuffer(&d, nullptr, &structured), S_OK);
    D3D11_UNORDERED_ACCESS_VIEW_DESC v{};
    v.Format = DXGI_FORMAT_UNKNOWN;
    v.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
    // First element 0 and four elements, the whole buffer at 64 bytes with a stride of 16. The
    // append flag is what gives the view its counter.
    v.Buffer = {0, 4, D3D11_BUFFER_UAV_FLAG_APPEND};
    ID3D11UnorderedAccessView* uav = nullptr;
    ASSERT_EQ(m_device->CreateUnorderedAccessView(structured, &v, &uav), S_OK);
    const UINT seven = 7;
    // Binding the view with an initial count sets the counter to 7. No shader has to run, and the
    // counter is not limited to the four elements.
    m_ctx->CSSetUnorderedAccessViews(0, 1, &uav, &seven);
    ID3D11Buffer* out = Buffer(16, D3D11_USAGE_DEFAULT, 0, D3D11_BIND_VERTEX_BUFFER);
    m_ctx->CopyStructureCount(out, 4, uav);
    // The count takes four bytes, and 14+4=18 passes the end of 16, so not even the two bytes that
    // would fit are written.
    m_ctx->CopyStructureCount(out, 14, uav);  // past the end: nothing
    EXPECT_EQ(Bytes(out, 16), (std::vector<unsigned char>{0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Unbinds the view from the compute stage before the references are released.
    m_ctx->ClearState();
    out->Release();
    uav->Release();
    structured->Release();
}

}  // namespace
