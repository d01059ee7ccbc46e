// The DDS loader over the Direct3D 11 stand-in: what it makes of good files
// of every kind, and the results damaged ones give.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "d3d11/d3d11.h"
#include "ddsloader/dds_texture_loader.h"
#include "gx/dds_writer.h"
#include "gx/shim_device_fixture.h"

namespace tavik {
namespace {

using test::DdsImage;
using test::WriteDds;

class DdsLoader : public test::ShimDeviceTest {
protected:
    HRESULT Load(const std::vector<u8>& file, size_t maxSize = 0) {
        // Besides releasing the last result, this nulls both pointers, so a failed load can be
        // told by their still being null. A maxSize of 0 sets no limit.
        Clear();
        return DirectX::CreateDDSTextureFromMemory(m_device, file.data(), file.size(), &m_texture, &m_view, maxSize);
    }
    void Clear() {
        if (m_view) m_view->Release();
        if (m_texture) m_texture->Release();
        // Without this a second Clear would release the same objects again.
        m_view = nullptr;
        m_texture = nullptr;
    }

    ID3D11Resource* m_texture = nullptr;
    ID3D11ShaderResourceView* m_view = nullptr;
};

TEST_F(DdsLoader, EveryKindOfTextureGetsItsViewAndItsBytes) {
    struct Case {
        const char* what;
        DdsImage image;
        D3D11_RESOURCE_DIMENSION dimension;
        D3D11_SRV_DIMENSION view;
        u32 subresources;
    };
    // Starts from a default image and lets the lambda change what matters to the row, so each row
    // names only its differences.
    auto image = [](auto&& set) {
        DdsImage i;
        set(i);
        return i;
    };
    // The last number is mips times slices: 3 slices of 3 mips give 9, and 2 cubes of 6 faces give
    // 12. A volume counts its mips only, since its depth slices share one subresource.
    const Case cases[] = {
        {"legacy RGBA8 with mips", image([](DdsImage& i) { i.width = 8, i.height = 4, i.mips = 4; }),
         D3D11_RESOURCE_DIMENSION_TEXTURE2D, D3D11_SRV_DIMENSION_TEXTURE2D, 4},
        {"legacy BC1", image([](DdsImage& i) { i.format = DXGI_FORMAT_BC1_UNORM, i.width = 8, i.height = 8; }),
         D3D11_RESOURCE_DIMENSION_TEXTURE2D, D3D11_SRV_DIMENSION_TEXTURE2D, 1},
        {"legacy cube", image([](DdsImage& i) { i.cube = true; }), D3D11_RESOURCE_DIMENSION_TEXTURE2D,
         D3D11_SRV_DIMENSION_TEXTURECUBE, 6},
        {"cube array of 2", image([](DdsImage& i) { i.cube = true, i.arraySize = 2, i.dx10 = true; }),
         D3D11_RESOURCE_DIMENSION_TEXTURE2D, D3D11_SRV_DIMENSION_TEXTURECUBEARRAY, 12},
        {"array of 3 BC3",
         image([](DdsImage& i) { i.format = DXGI_FORMAT_BC3_UNORM, i.arraySize = 3, i.mips = 3, i.dx10 = true; }),
         D3D11_RESOURCE_DIMENSION_TEXTURE2D, D3D11_SRV_DIMENSION_TEXTURE2DARRAY, 9},
        {"1D", image([](DdsImage& i) { i.oneD = true, i.width = 16, i.height = 1, i.mips = 5; }),
         D3D11_RESOURCE_DIMENSION_TEXTURE1D, D3D11_SRV_DIMENSION_TEXTURE1D, 5},
        {"volume", image([](DdsImage& i) { i.volume = true, i.depth = 4, i.mips = 3; }),
         D3D11_RESOURCE_DIMENSION_TEXTURE3D, D3D11_SRV_DIMENSION_TEXTURE3D, 3},
        {"DX10 R16G16B16A16_FLOAT", image([](DdsImage& i) { i.format = DXGI_FORMAT_R16G16B16A16_FLOAT; }),
         D3D11_RESOURCE_DIMENSION_TEXTURE2D, D3D11_SRV_DIMENSION_TEXTURE2D, 1},
    };
    for (const Case& c : cases) {
        const std::vector<u8> file = WriteDds(c.image);
        ASSERT_EQ(Load(file), S_OK) << c.what;
        D3D11_RESOURCE_DIMENSION dimension{};
        m_texture->GetType(&dimension);
        EXPECT_EQ(dimension, c.dimension) << c.what;
        D3D11_SHADER_RESOURCE_VIEW_DESC view{};
        m_view->GetDesc(&view);
        EXPECT_EQ(view.ViewDimension, c.view) << c.what;
        // Every subresource holds the file's bytes, in the file's order.
        size_t at = file.size() - test::DdsDataBytes(c.image);
        // The texels fill the end of the file, whichever header precedes them. They are stored
        // slice by slice with each slice's mips together, the same order as the subresource
        // numbers, so one running offset is enough.
        for (u32 s = 0; s < c.subresources; ++s) {
            std::vector<unsigned char> bytes;
            d3d11shim::RegionKind kind{};
            ASSERT_TRUE(d3d11shim::ReadSubresource(m_texture, s, 0, &bytes, &kind)) << c.what << s;
            EXPECT_EQ(kind, d3d11shim::RegionKind::Bytes);
            // Has to hold before the comparison below, which would otherwise read past the file.
            ASSERT_LE(at + bytes.size(), file.size()) << c.what << s;
            EXPECT_EQ(std::memcmp(bytes.data(), file.data() + at, bytes.size()), 0) << c.what << s;
            at += bytes.size();
        }
        // Ending exactly at the end of the file shows that no texels were left out, and the
        // refused index below shows that there are no further subresources.
        EXPECT_EQ(at, file.size()) << c.what;
        EXPECT_FALSE(d3d11shim::ReadSubresource(m_texture, c.subresources, 0, nullptr, nullptr)) << c.what;
    }
    Clear();
}

TEST_F(DdsLoader, MipsAboveTheLimitAreLeftOut) {
    DdsImage image;
    image.width = image.height = 64;
    image.mips = 7;
    const std::vector<u8> file = WriteDds(image);
    // Mips of 64 and 32 are over the limit of 16 and are skipped, so the texture starts at the
    // file's third mip.
    ASSERT_EQ(Load(file, 16), S_OK);
    D3D11_TEXTURE2D_DESC desc{};
    static_cast<ID3D11Texture2D*>(m_texture)->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 16u);
    EXPECT_EQ(desc.MipLevels, 5u);  // 16 .. 1
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(d3d11shim::ReadSubresource(m_texture, 0, 0, &bytes, nullptr));
    // The magic and header take 4+124=128 bytes and the two skipped mips (4096+1024)*4=20480, so
    // the first kept texel lies at 20608.
    const size_t mip2 = 128 + (64 * 64 + 32 * 32) * 4;
    EXPECT_EQ(std::memcmp(bytes.data(), file.data() + mip2, bytes.size()), 0);
    // A limit below every mip leaves nothing to make.
    image.mips = 1;
    // The only mip is 64 wide, so it is skipped and none remains.
    EXPECT_EQ(Load(WriteDds(image), 16), E_FAIL);
    Clear();
}

TEST_F(DdsLoader, DamagedFilesGiveTheLoadersResults) {
    const HRESULT eof = HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
    const HRESULT notSupported = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    const HRESULT invalid = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    // Overwrites four bytes in place; the file must reach at least to at+4.
    auto u32At = [](std::vector<u8>& f, size_t at, u32 v) { std::memcpy(f.data() + at, &v, 4); };
    struct Case {
        const char* what;
        DdsImage image;
        std::function<void(std::vector<u8>&)> damage;
        HRESULT expected;
    };
    DdsImage dx10;
    dx10.dx10 = true;
    DdsImage mips;
    mips.width = mips.height = 16, mips.mips = 5;
    // Offsets written as 4+n are fields of the header that follows the magic; those from 128 on
    // belong to the DX10 header, which is 20 bytes long, so 147 is one short. Three mips claimed
    // over data for one run out of texels, while 16 exceed the 15 a texture may have. Dimension 4
    // names a volume, which the header's own flags must confirm. The cube sets five of the six
    // face bits, and partial cubes are not supported.
    const Case cases[] = {
        {"short of the header", {}, [](std::vector<u8>& f) { f.resize(127); }, E_FAIL},
        {"bad magic", {}, [](std::vector<u8>& f) { f[0] = 'X'; }, E_FAIL},
        {"header size", {}, [&](std::vector<u8>& f) { u32At(f, 4, 123); }, E_FAIL},
        {"pixel format size", {}, [&](std::vector<u8>& f) { u32At(f, 4 + 72, 31); }, E_FAIL},
        {"short DX10 header", dx10, [](std::vector<u8>& f) { f.resize(147); }, E_FAIL},
        {"texels cut short", mips, [](std::vector<u8>& f) { f.pop_back(); }, eof},
        {"mip count past the data", {}, [&](std::vector<u8>& f) { u32At(f, 4 + 24, 3); }, eof},
        {"width 0", {}, [&](std::vector<u8>& f) { u32At(f, 4 + 12, 0); }, invalid},
        {"huge width", {}, [&](std::vector<u8>& f) { u32At(f, 4 + 12, 0xFFFFFFFF); }, notSupported},
        {"huge height", {}, [&](std::vector<u8>& f) { u32At(f, 4 + 8, 0x7FFFFFFF); }, notSupported},
        {"16 mips", {}, [&](std::vector<u8>& f) { u32At(f, 4 + 24, 16); }, notSupported},
        {"unknown four-CC",
         {},
         [&](std::vector<u8>& f) { u32At(f, 4 + 76, DirectX::DDS_FOURCC), u32At(f, 4 + 80, 77); },
         notSupported},
        {"unknown DX10 format", dx10, [&](std::vector<u8>& f) { u32At(f, 128, 12345); }, notSupported},
        {"DX10 array size 0", dx10, [&](std::vector<u8>& f) { u32At(f, 128 + 12, 0); }, invalid},
        {"DX10 huge array", dx10, [&](std::vector<u8>& f) { u32At(f, 128 + 12, 0x40000000); }, notSupported},
        {"DX10 dimension", dx10, [&](std::vector<u8>& f) { u32At(f, 128 + 4, 7); }, invalid},
        {"DX10 volume without depth flag", dx10, [&](std::vector<u8>& f) { u32At(f, 128 + 4, 4); }, invalid},
        {"cube with five faces",
         {},
         [&](std::vector<u8>& f) { u32At(f, 4 + 108, DirectX::DDS_CUBEMAP | 0x7C00); },
         notSupported},
        {"more mips than the chain",
         {},
         [&](std::vector<u8>& f) {
             u32At(f, 4 + 24, 4);
             // The added bytes keep the data from running out, which would give the end-of-file
             // result instead; what gets refused is the length of the chain.
             f.resize(f.size() + 64);
         },
         E_INVALIDARG},
    };
    for (const Case& c : cases) {
        std::vector<u8> file = WriteDds(c.image);
        c.damage(file);
        EXPECT_EQ(Load(file), c.expected) << c.what;
        // A failed load must not leave a half-made result behind, whichever stage refused it.
        EXPECT_EQ(m_texture, nullptr) << c.what;
        EXPECT_EQ(m_view, nullptr) << c.what;
    }
    EXPECT_EQ(DirectX::CreateDDSTextureFromMemory(m_device, nullptr, 0, &m_texture, &m_view), E_INVALIDARG);
}

TEST_F(DdsLoader, TheKitsRefusalReachesTheCaller) {
    // Makes the next call of that name fail with the given result, so a sound file reaches the
    // failure. The second round lets the texture succeed and fails at its view.
    d3d11shim::FailNext("CreateTexture2D", E_OUTOFMEMORY);
    EXPECT_EQ(Load(WriteDds({})), E_OUTOFMEMORY);
    d3d11shim::FailNext("CreateShaderResourceView", E_OUTOFMEMORY);
    EXPECT_EQ(Load(WriteDds({})), E_OUTOFMEMORY);
    EXPECT_EQ(m_texture, nullptr);  // the texture made before the view failed is given back
}

}  // namespace
}  // namespace tavik
