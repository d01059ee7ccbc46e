// The stand-in's textures of one, two and three dimensions, their views and
// the storage side of clears.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "d3d11/d3d11.h"
#include "gx/shim_device_fixture.h"

namespace {

class D3D11TextureShim : public tavik::test::ShimDeviceTest {
protected:
    // The caller owns the returned texture and must release it. A refused creation is recorded as
    // a failure but does not stop the test, because the fatal ASSERT macros cannot be used in a
    // function that returns a value; the pointer is then null, so callers assert on it before use.
    ID3D11Texture2D* Make2D(UINT w, UINT h, UINT mips, UINT array, DXGI_FORMAT format, UINT binds, UINT misc = 0,
                            UINT samples = 1) {
        const D3D11_TEXTURE2D_DESC d = {w, h, mips, array, format, {samples, 0}, D3D11_USAGE_DEFAULT, binds, 0, misc};
        ID3D11Texture2D* t = nullptr;
        EXPECT_EQ(m_device->CreateTexture2D(&d, nullptr, &t), S_OK);
        return t;
    }
};

TEST_F(D3D11TextureShim, VolumesAndLinesFollowTheRulesThatApply) {
    struct Case {
        const char* what;
        D3D11_TEXTURE3D_DESC desc;
        HRESULT expected;
    };
    // Each refused row breaks one rule. A volume may be at most 2048 deep, cannot be bound as
    // depth and cannot be a cube, even with six slices. The last row shows that depth counts
    // towards the chain: 4x4x32 has levels for 32, 16, 8, 4, 2 and 1, which is six, so seven are
    // too many. The good row passes 0 mips, which asks for the full chain.
    const Case cases[] = {
        {"good", {8, 8, 4, 0, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0}, S_OK},
        {"too deep", {8, 8, 4096, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, 0, 0, 0}, E_INVALIDARG},
        {"depth bind",
         {8, 8, 4, 1, DXGI_FORMAT_D32_FLOAT, D3D11_USAGE_DEFAULT, D3D11_BIND_DEPTH_STENCIL, 0, 0},
         E_INVALIDARG},
        {"cube",
         {8, 8, 6, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, 0, 0, D3D11_RESOURCE_MISC_TEXTURECUBE},
         E_INVALIDARG},
        {"chain past the depth", {4, 4, 32, 7, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, 0, 0, 0}, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        ID3D11Texture3D* t = nullptr;
        EXPECT_EQ(m_device->CreateTexture3D(&c.desc, nullptr, &t), c.expected) << c.what;
        // Refused rows end here; the checks below are written for the 8x8x4 volume alone.
        if (!t) continue;
        D3D11_TEXTURE3D_DESC back{};
        t->GetDesc(&back);
        EXPECT_EQ(back.MipLevels, 4u) << c.what;  // the full chain of 8
        // Each level halves all three sizes and stops at 1, at 4 bytes a texel: 1024 for 8x8x4,
        // 128 for 4x4x2, 16 for 2x2x1 and 4 for 1x1x1, so 1172 in all. Depth reaches 1 a level
        // before width and height do.
        EXPECT_EQ(d3d11shim::ResourceBytes(t), 8u * 8 * 4 * 4 + 4 * 4 * 2 * 4 + 2 * 2 * 1 * 4 + 4) << c.what;
        t->Release();
    }
    const D3D11_TEXTURE1D_DESC bc = {16, 1, 1, DXGI_FORMAT_BC1_UNORM, D3D11_USAGE_DEFAULT, 0, 0, 0};
    EXPECT_EQ(m_device->CreateTexture1D(&bc, nullptr, nullptr), E_INVALIDARG);  // no blocks in a line
    // An array of three lines with a full chain, since 0 mips is accepted for lines too.
    const D3D11_TEXTURE1D_DESC line = {16, 0, 3, DXGI_FORMAT_R16_FLOAT, D3D11_USAGE_DEFAULT, 0, 0, 0};
    EXPECT_EQ(m_device->CreateTexture1D(&line, nullptr, nullptr), S_FALSE);
}

TEST_F(D3D11TextureShim, VolumeSlicesArriveWithTheirPitches) {
    // 2x2x2, rows padded to 16 bytes and slices to 64.
    unsigned char src[128] = {};
    // Values count through the texels as if there were no padding: z=1, y=1, b=7 gives 16+8+7=31
    // but lies at offset 64+16+7=87. The padding stays 0, so a copy that ignored either pitch
    // would bring zeros into the result, first at byte 8.
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 2; ++y)
            for (int b = 0; b < 8; ++b) src[z * 64 + y * 16 + b] = static_cast<unsigned char>(z * 16 + y * 8 + b);
    const D3D11_TEXTURE3D_DESC d = {
        2, 2, 2, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_IMMUTABLE, D3D11_BIND_SHADER_RESOURCE, 0, 0};
    const D3D11_SUBRESOURCE_DATA init = {src, 16, 64};
    ID3D11Texture3D* t = nullptr;
    ASSERT_EQ(m_device->CreateTexture3D(&d, &init, &t), S_OK);
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(d3d11shim::ReadSubresource(t, 0, 0, &bytes, nullptr));
    // Eight texels of 4 bytes: what is read back is tightly packed, without the source's padding.
    ASSERT_EQ(bytes.size(), 32u);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(bytes[i], i) << i;
    // Two rows at a pitch of 16 need 32 bytes, so a slice pitch of 16 would make the slices
    // overlap.
    const D3D11_SUBRESOURCE_DATA shortSlices = {src, 16, 16};
    EXPECT_EQ(m_device->CreateTexture3D(&d, &shortSlices, nullptr), E_INVALIDARG);
    t->Release();
}

TEST_F(D3D11TextureShim, ViewsCheckDimensionRangeFamilyAndBind) {
    // Three mips, four slices and no concrete type, so every view below has to name a format of
    // the family and stay within mips 0 to 2 and slices 0 to 3.
    ID3D11Texture2D* array =
        Make2D(16, 16, 3, 4, DXGI_FORMAT_R8G8B8A8_TYPELESS,
               D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET | D3D11_BIND_UNORDERED_ACCESS);
    // Twelve slices make two cubes of six faces.
    ID3D11Texture2D* cubes = Make2D(8, 8, 1, 12, DXGI_FORMAT_R16G16B16A16_FLOAT, D3D11_BIND_SHADER_RESOURCE,
                                    D3D11_RESOURCE_MISC_TEXTURECUBE);
    ID3D11Texture2D* depth =
        Make2D(8, 8, 1, 1, DXGI_FORMAT_R24G8_TYPELESS, D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_DEPTH_STENCIL);
    // Only the render target bind is given, which is what the "no shader bind" row depends on.
    ID3D11Texture2D* msaa = Make2D(8, 8, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET, 0, 4);
    ASSERT_TRUE(array && cubes && depth && msaa);

    // The view description holds a union, and the array member is the widest one needed here. Its
    // first two fields, first mip and mip count, line up with those of the plain 2D and cube
    // members; for cube arrays the last two are read as first face and number of cubes.
    auto srv = [](DXGI_FORMAT f, D3D11_SRV_DIMENSION d, UINT a, UINT b, UINT c, UINT e) {
        D3D11_SHADER_RESOURCE_VIEW_DESC v{};
        v.Format = f;
        v.ViewDimension = d;
        v.Texture2DArray = {a, b, c, e};
        return v;
    };
    struct SrvCase {
        const char* what;
        ID3D11Texture2D* texture;
        D3D11_SHADER_RESOURCE_VIEW_DESC desc;
        HRESULT expected;
    };
    // All bits set as a mip count means every mip from the first one named to the end.
    const UINT all = ~0u;
    // Ranges are judged by first plus count. Slices 2+3=5 pass the end of 4, and mips 2+2=4 pass
    // the end of 3. "two cubes" views one cube starting at face 6, and 6+6=12 just fits, while
    // three cubes need 18 faces. DXGI_FORMAT_UNKNOWN takes over the texture's own format, which
    // works for the typed textures only. A depth texture is read through its R24 member, not
    // through the depth format itself.
    const SrvCase srvs[] = {
        {"array slice range", array, srv(DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_SRV_DIMENSION_TEXTURE2DARRAY, 1, 2, 1, 3),
         S_OK},
        {"slices past the end", array, srv(DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_SRV_DIMENSION_TEXTURE2DARRAY, 0, 1, 2, 3),
         E_INVALIDARG},
        {"every mip from 1", array, srv(DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, D3D11_SRV_DIMENSION_TEXTURE2D, 1, all, 0, 0),
         S_OK},
        {"mips past the end", array, srv(DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_SRV_DIMENSION_TEXTURE2D, 2, 2, 0, 0),
         E_INVALIDARG},
        {"another family", array, srv(DXGI_FORMAT_R16G16_FLOAT, D3D11_SRV_DIMENSION_TEXTURE2D, 0, 1, 0, 0),
         E_INVALIDARG},
        {"typeless view", array, srv(DXGI_FORMAT_R8G8B8A8_TYPELESS, D3D11_SRV_DIMENSION_TEXTURE2D, 0, 1, 0, 0),
         E_INVALIDARG},
        {"cube of a non-cube", array, srv(DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_SRV_DIMENSION_TEXTURECUBE, 0, 1, 0, 0),
         E_INVALIDARG},
        {"two cubes", cubes, srv(DXGI_FORMAT_UNKNOWN, D3D11_SRV_DIMENSION_TEXTURECUBEARRAY, 0, 1, 6, 1), S_OK},
        {"three cubes of two", cubes, srv(DXGI_FORMAT_UNKNOWN, D3D11_SRV_DIMENSION_TEXTURECUBEARRAY, 0, 1, 0, 3),
         E_INVALIDARG},
        {"depth read as R24", depth, srv(DXGI_FORMAT_R24_UNORM_X8_TYPELESS, D3D11_SRV_DIMENSION_TEXTURE2D, 0, 1, 0, 0),
         S_OK},
        {"depth read as depth", depth, srv(DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_SRV_DIMENSION_TEXTURE2D, 0, 1, 0, 0),
         E_INVALIDARG},
        {"no shader bind", msaa, srv(DXGI_FORMAT_UNKNOWN, D3D11_SRV_DIMENSION_TEXTURE2DMS, 0, 0, 0, 0), E_INVALIDARG},
    };
    for (const SrvCase& c : srvs) {
        // Starts null for every row, so a refused creation leaves nothing to look into or release.
        ID3D11ShaderResourceView* view = nullptr;
        EXPECT_EQ(m_device->CreateShaderResourceView(c.texture, &c.desc, &view), c.expected) << c.what;
        if (view) {
            ID3D11Resource* viewed = nullptr;
            view->GetResource(&viewed);
            EXPECT_EQ(viewed, c.texture) << c.what;
            // GetResource hands out a reference of its own, which has to be given back besides the
            // view's.
            viewed->Release();
            view->Release();
        }
    }

    // Targets: one mip, the family's typed member, multisampled dimensions
    // only for multisampled textures.
    D3D11_RENDER_TARGET_VIEW_DESC rtv{};
    rtv.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    rtv.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
    // The fields are mip, first slice and slice count: the last mip of the last slice, the
    // outermost range that still fits.
    rtv.Texture2DArray = {2, 3, 1};
    ID3D11RenderTargetView* target = nullptr;
    EXPECT_EQ(m_device->CreateRenderTargetView(array, &rtv, &target), S_OK);
    // With three mips the highest index is 2, so mip 3 is refused although its slices are in
    // range.
    rtv.Texture2DArray = {3, 0, 1};
    EXPECT_EQ(m_device->CreateRenderTargetView(array, &rtv, nullptr), E_INVALIDARG);
    EXPECT_EQ(m_device->CreateRenderTargetView(array, nullptr, nullptr), E_INVALIDARG);  // typeless: say the type
    // The same description is refused for the single-sampled array and accepted for the
    // four-sample texture, so the sample count decides.
    rtv.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DMS;
    EXPECT_EQ(m_device->CreateRenderTargetView(array, &rtv, nullptr), E_INVALIDARG);
    EXPECT_EQ(m_device->CreateRenderTargetView(msaa, &rtv, nullptr), S_FALSE);

    D3D11_DEPTH_STENCIL_VIEW_DESC dsv{};
    dsv.Format = DXGI_FORMAT_D24_UNORM_S8_UINT;
    dsv.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
    // Both read-only flags are allowed together here because the format has a depth and a stencil
    // part.
    dsv.Flags = D3D11_DSV_READ_ONLY_DEPTH | D3D11_DSV_READ_ONLY_STENCIL;
    ID3D11DepthStencilView* depthView = nullptr;
    EXPECT_EQ(m_device->CreateDepthStencilView(depth, &dsv, &depthView), S_OK);
    // The member that shaders read is not a depth format, so the same texture refuses it here.
    dsv.Format = DXGI_FORMAT_R24_UNORM_X8_TYPELESS;
    EXPECT_EQ(m_device->CreateDepthStencilView(depth, &dsv, nullptr), E_INVALIDARG);
    // Without a description the view would take the texture's format, which is typeless and no
    // depth format, and the texture lacks the depth bind as well.
    EXPECT_EQ(m_device->CreateDepthStencilView(array, nullptr, nullptr), E_INVALIDARG);

    D3D11_UNORDERED_ACCESS_VIEW_DESC uav{};
    uav.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    uav.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE2DARRAY;
    // Mip 1 of all four slices; the next description asks for a fifth slice and is refused.
    uav.Texture2DArray = {1, 0, 4};
    EXPECT_EQ(m_device->CreateUnorderedAccessView(array, &uav, nullptr), S_FALSE);
    uav.Texture2DArray = {1, 0, 5};
    EXPECT_EQ(m_device->CreateUnorderedAccessView(array, &uav, nullptr), E_INVALIDARG);

    // Views keep their texture alive.
    array->Release();
    depth->Release();
    D3D11_RESOURCE_DIMENSION dimension{};
    ID3D11Resource* held = nullptr;
    // The test's own reference to the array is gone by now, so the texture is reached through the
    // one that target holds.
    target->GetResource(&held);
    held->GetType(&dimension);
    EXPECT_EQ(dimension, D3D11_RESOURCE_DIMENSION_TEXTURE2D);
    held->Release();
    target->Release();
    depthView->Release();
    cubes->Release();
    msaa->Release();
}

TEST_F(D3D11TextureShim, ClearsFillWhatTheViewCovers) {
    ID3D11Texture2D* t = Make2D(4, 4, 2, 3, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
    ASSERT_NE(t, nullptr);
    D3D11_RENDER_TARGET_VIEW_DESC d{};
    d.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    d.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
    d.Texture2DArray = {1, 1, 2};  // mip 1 of slices 1 and 2
    ID3D11RenderTargetView* view = nullptr;
    ASSERT_EQ(m_device->CreateRenderTargetView(t, &d, &view), S_OK);
    const float red[4] = {1, 0, 0, 1};
    // Sixteen bytes are enough for the widest texel; the formats encoded below fill only the first
    // four.
    unsigned char texel[16];
    ASSERT_TRUE(d3d11shim::EncodeColour(DXGI_FORMAT_R8G8B8A8_UNORM, red, texel));
    EXPECT_EQ(texel[0], 255);
    EXPECT_EQ(texel[3], 255);
    EXPECT_FALSE(d3d11shim::ClearView(view, texel, 2));  // short of a texel
    ASSERT_TRUE(d3d11shim::ClearView(view, texel, 4));
    for (UINT slice = 0; slice < 3; ++slice) {
        for (UINT mip = 0; mip < 2; ++mip) {
            d3d11shim::RegionKind kind{};
            std::vector<unsigned char> bytes;
            // Subresources are numbered mip + slice * mip count. With two mips, the cleared ones
            // are 3 (slice 1) and 5 (slice 2).
            ASSERT_TRUE(d3d11shim::ReadSubresource(t, mip + slice * 2, 0, &bytes, &kind));
            const bool covered = mip == 1 && slice >= 1;
            // A subresource nobody has written reports Undefined, yet its bytes read as 0, so both
            // the kind and the value tell whether the clear strayed.
            EXPECT_EQ(kind, covered ? d3d11shim::RegionKind::Cleared : d3d11shim::RegionKind::Undefined)
                << mip << " " << slice;
            EXPECT_EQ(bytes[0], covered ? 255 : 0);
        }
    }
    // The pointer is used again for the volume's view, so the first view has to be released before
    // it is overwritten.
    view->Release();

    // A W range of a volume keeps the other slices.
    const D3D11_TEXTURE3D_DESC vd = {2, 2, 4, 1, DXGI_FORMAT_R32_FLOAT, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET,
                                     0, 0};
    ID3D11Texture3D* volume = nullptr;
    ASSERT_EQ(m_device->CreateTexture3D(&vd, nullptr, &volume), S_OK);
    D3D11_RENDER_TARGET_VIEW_DESC wd{};
    wd.Format = DXGI_FORMAT_R32_FLOAT;
    wd.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE3D;
    // Mip 0, first slice 1, two slices: z 1 and 2 are covered, z 0 and 3 are not.
    wd.Texture3D = {0, 1, 2};
    ASSERT_EQ(m_device->CreateRenderTargetView(volume, &wd, &view), S_OK);
    const float half[4] = {0.5f, 0, 0, 0};
    ASSERT_TRUE(d3d11shim::EncodeColour(DXGI_FORMAT_R32_FLOAT, half, texel));
    ASSERT_TRUE(d3d11shim::ClearView(view, texel, 4));
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(d3d11shim::ReadSubresource(volume, 0, 0, &bytes, nullptr));
    ASSERT_EQ(bytes.size(), 64u);
    for (UINT z = 0; z < 4; ++z) {
        float v;
        // A slice is 2x2 floats, 16 bytes, so this takes the first texel of slice z. The copy
        // avoids reading a float through a byte pointer.
        std::memcpy(&v, bytes.data() + z * 16, 4);
        EXPECT_EQ(v, z == 1 || z == 2 ? 0.5f : 0.f) << z;
    }
    view->Release();
    volume->Release();
    t->Release();

    unsigned char depth[16];
    // Depth 1.0 becomes 24 set bits in the three low bytes, and the stencil value takes the
    // fourth.
    ASSERT_TRUE(d3d11shim::EncodeDepthStencil(DXGI_FORMAT_D24_UNORM_S8_UINT, 1.f, 7, depth));
    EXPECT_EQ(depth[0], 0xFF);
    EXPECT_EQ(depth[3], 7);
    EXPECT_FALSE(d3d11shim::EncodeDepthStencil(DXGI_FORMAT_R8G8B8A8_UNORM, 1.f, 0, depth));
    // A block format stores 4x4 texels together, so there is no single texel to encode.
    EXPECT_FALSE(d3d11shim::EncodeColour(DXGI_FORMAT_BC1_UNORM, red, texel));
}

}  // namespace
