#include "fuzz/dds_fuzz_driver.h"

#include <cstring>
#include <memory>
#include <vector>

#include "d3d11/d3d11.h"
#include "ddsloader/dds_texture_loader.h"
#include "fuzz/shim_device.h"

namespace tavik::fuzz {

namespace {

// Each array slice has its own mip chain, so 3 mips over 6 slices make 18. A volume's depth slices
// share their mip's subresource and are not multiplied in. An unknown dimension gives 0, which
// LoadOnce rejects.
u32 Subresources(ID3D11Resource* texture) {
    D3D11_RESOURCE_DIMENSION dimension{};
    texture->GetType(&dimension);
    switch (dimension) {
        case D3D11_RESOURCE_DIMENSION_TEXTURE1D: {
            D3D11_TEXTURE1D_DESC d{};
            static_cast<ID3D11Texture1D*>(texture)->GetDesc(&d);
            return d.MipLevels * d.ArraySize;
        }
        case D3D11_RESOURCE_DIMENSION_TEXTURE2D: {
            D3D11_TEXTURE2D_DESC d{};
            static_cast<ID3D11Texture2D*>(texture)->GetDesc(&d);
            return d.MipLevels * d.ArraySize;
        }
        case D3D11_RESOURCE_DIMENSION_TEXTURE3D: {
            D3D11_TEXTURE3D_DESC d{};
            static_cast<ID3D11Texture3D*>(texture)->GetDesc(&d);
            return d.MipLevels;
        }
        default:
            return 0;
    }
}

bool LoadOnce(const u8* file, size_t size, size_t maxSize) {
    ID3D11Resource* texture = nullptr;
    ID3D11ShaderResourceView* view = nullptr;
    const HRESULT hr = DirectX::CreateDDSTextureFromMemory(StandInDevice(), file, size, &texture, &view, maxSize);
    if (FAILED(hr)) return !texture && !view;
    bool ok = texture && view;
    if (ok) {
        ID3D11Resource* viewed = nullptr;
        view->GetResource(&viewed);
        ok = viewed == texture;
        // GetResource adds a reference, which is given back here apart from the one texture holds.
        if (viewed) viewed->Release();
        const u32 count = Subresources(texture);
        std::vector<unsigned char> bytes;
        for (u32 s = 0; ok && s < count; ++s) ok = d3d11shim::ReadSubresource(texture, s, 0, &bytes, nullptr);
        // Valid indices run from 0 to count - 1, so reading at count itself must fail. A count of
        // 0 would skip the loop, hence the separate test.
        ok = ok && count != 0 && !d3d11shim::ReadSubresource(texture, count, 0, nullptr, nullptr);
    }
    if (view) view->Release();
    if (texture) texture->Release();
    return ok;
}

}  // namespace

bool RunDdsInput(const u8* data, size_t size) {
    if (!StandInDevice()) return false;
    // An exact-size copy, so a read one byte past the end is caught.
    std::unique_ptr<u8[]> copy(new u8[size ? size : 1]);
    if (size) std::memcpy(copy.get(), data, size);
    return LoadOnce(copy.get(), size, 0) && LoadOnce(copy.get(), size, 8);
}

}  // namespace tavik::fuzz
