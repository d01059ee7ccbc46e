#pragma once
// Writes DDS files for tests: the legacy header for the formats that have a
// legacy form (unless the DX10 extension is asked for), texels counting up
// from a seed so read-back can tell subresources apart.
#include <cstring>
#include <vector>

#include "d3d11/dxgi_format.h"
#include "ddsloader/dds_texture_loader.h"
#include "tavik/core/types.h"

namespace tavik::test {

struct DdsImage {
    DXGI_FORMAT format = DXGI_FORMAT_R8G8B8A8_UNORM;
    u32 width = 4, height = 4, depth = 1;  // depth: volumes only
    u32 mips = 1;
    u32 arraySize = 1;  // cubes: the cube count
    bool cube = false;
    bool volume = false;
    bool oneD = false;  // a 1D texture (DX10 only); height must be 1
    bool dx10 = false;  // always for formats without a legacy form
    u8 seed = 1;
};

// Bytes of one mip of one array item.
inline u64 DdsMipBytes(const DdsImage& image, u32 mip) {
    const d3d11shim::FormatInfo* f = d3d11shim::FindFormat(image.format);
    auto half = [mip](u32 v) { return (v >> mip) ? (v >> mip) : 1u; };
    const u32 w = half(image.width), h = half(image.height), d = image.volume ? half(image.depth) : 1u;
    if (f->flags & d3d11shim::kCompressed) return u64((w + 3) / 4) * f->blockBytes * ((h + 3) / 4) * d;
    return u64(w) * f->bits / 8 * h * d;
}

// The texel bytes the file carries, every item's mips in turn.
inline u64 DdsDataBytes(const DdsImage& image) {
    u64 total = 0;
    for (u32 mip = 0; mip < image.mips; ++mip) total += DdsMipBytes(image, mip);
    return total * image.arraySize * (image.cube ? 6 : 1);
}

inline std::vector<u8> WriteDds(const DdsImage& image) {
    using namespace DirectX;
    DDS_HEADER h{};
    h.size = sizeof(DDS_HEADER);
    h.flags =
        0x1 | 0x2 | 0x4 | 0x1000 | (image.mips > 1 ? 0x20000u : 0u) | (image.volume ? DDS_HEADER_FLAGS_VOLUME : 0u);
    h.width = image.width;
    h.height = image.height;
    h.depth = image.volume ? image.depth : 0;
    h.mipMapCount = image.mips;
    h.ddspf.size = sizeof(DDS_PIXELFORMAT);
    h.caps = 0x1000;
    if (image.cube) h.caps2 = DDS_CUBEMAP | DDS_CUBEMAP_ALLFACES;
    if (image.volume) h.caps2 = DDS_FLAGS_VOLUME;
    bool legacy = !image.dx10 && !image.oneD && image.arraySize == 1;
    DDS_PIXELFORMAT& pf = h.ddspf;
    switch (legacy ? image.format : DXGI_FORMAT_UNKNOWN) {
        case DXGI_FORMAT_R8G8B8A8_UNORM:
            pf.flags = DDS_RGB | DDS_ALPHAPIXELS;
            pf.RGBBitCount = 32;
            pf.RBitMask = 0xFF, pf.GBitMask = 0xFF00, pf.BBitMask = 0xFF0000, pf.ABitMask = 0xFF000000;
            break;
        case DXGI_FORMAT_B8G8R8A8_UNORM:
            pf.flags = DDS_RGB | DDS_ALPHAPIXELS;
            pf.RGBBitCount = 32;
            pf.RBitMask = 0xFF0000, pf.GBitMask = 0xFF00, pf.BBitMask = 0xFF, pf.ABitMask = 0xFF000000;
            break;
        case DXGI_FORMAT_R8_UNORM:
            pf.flags = DDS_LUMINANCE;
            pf.RGBBitCount = 8;
            pf.RBitMask = 0xFF;
            break;
        case DXGI_FORMAT_BC1_UNORM:
            pf.flags = DDS_FOURCC;
            pf.fourCC = MakeFourCC('D', 'X', 'T', '1');
            break;
        case DXGI_FORMAT_BC3_UNORM:
            pf.flags = DDS_FOURCC;
            pf.fourCC = MakeFourCC('D', 'X', 'T', '5');
            break;
        default:
            legacy = false;
            break;
    }
    DDS_HEADER_DXT10 ext{};
    if (!legacy) {
        pf = {};
        pf.size = sizeof(DDS_PIXELFORMAT);
        pf.flags = DDS_FOURCC;
        pf.fourCC = MakeFourCC('D', 'X', '1', '0');
        h.caps2 = 0;
        ext.dxgiFormat = image.format;
        ext.resourceDimension = image.volume ? 4u : image.oneD ? 2u : 3u;
        ext.miscFlag = image.cube ? DDS_RESOURCE_MISC_TEXTURECUBE : 0u;
        ext.arraySize = image.arraySize;
    }
    std::vector<u8> file(4 + sizeof(h) + (legacy ? 0 : sizeof(ext)));
    std::memcpy(file.data(), &DDS_MAGIC, 4);
    std::memcpy(file.data() + 4, &h, sizeof(h));
    if (!legacy) std::memcpy(file.data() + 4 + sizeof(h), &ext, sizeof(ext));
    const u64 bytes = DdsDataBytes(image);
    for (u64 i = 0; i < bytes; ++i) file.push_back(static_cast<u8>(image.seed + i * 7));
    return file;
}

}  // namespace tavik::test
