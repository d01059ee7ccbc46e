#pragma once
// The ".tex" writer: DDS files, and texture assets made from PNG or TGA
// images. A texture asset is one blob, the whole DDS file; for tests it can
// also be two, blob 0 the file's header and blob 1 the whole file again
// (the device reads the data blob as a complete file).
//
// Derived texture names choose the format: names GetTextureDxt5 builds
// ("...&dxt5.tex") are BC3, every other name RGBA8.
#include <string>
#include <vector>

#include "d3d11/dxgi_format.h"
#include "tavik/core/types.h"

namespace tavik::content {

struct DdsImage {
    DXGI_FORMAT format = DXGI_FORMAT_R8G8B8A8_UNORM;
    u32 width = 4, height = 4, depth = 1;  // depth: volumes only
    u32 mips = 1;
    u32 arraySize = 1;  // cubes: the cube count
    bool cube = false;
    bool volume = false;
    bool oneD = false;  // a 1D texture (DX10 only); height must be 1
    bool dx10 = false;  // always for formats without a legacy form
    u8 seed = 1;        // texels count up from it when none are given
};

// Bytes of one mip of one array item.
u64 DdsMipBytes(const DdsImage& image, u32 mip);
// The texel bytes the file carries, every item's mips in turn.
u64 DdsDataBytes(const DdsImage& image);
// The file: the legacy header for the formats that have a legacy form
// (unless the DX10 extension is asked for), then texels (DdsDataBytes of
// them), or bytes counting up from the seed when texels is null.
std::vector<u8> WriteDds(const DdsImage& image, const std::vector<u8>* texels = nullptr);

// A decoded image, four bytes a pixel, rows top down.
struct RgbaImage {
    u32 width = 0, height = 0;
    std::vector<u8> pixels;
};
// PNG or TGA file bytes; what names the source in errors.
bool DecodeImage(const std::vector<u8>& file, const std::string& what, RgbaImage& out, std::string& error);
// BC3 blocks, row by row; edge pixels fill the blocks past the image.
std::vector<u8> CompressBc3(const RgbaImage& image);

struct TextureSource {
    std::vector<u8> colour;  // PNG or TGA
    std::vector<u8> alpha;   // optional PNG or TGA of the same size: its red channel becomes alpha
    bool dxt5 = false;       // BC3, else RGBA8
    bool twoBlobs = false;   // blob 0 the header, blob 1 the whole file
};
struct TextureBlobs {
    std::vector<std::vector<u8>> blobs;

    std::vector<u8> File() const;  // the blobs back to back
};
// At most 16384 pixels a side, the device's limit; DXT5 a multiple of 4.
bool BuildTexture(const TextureSource& source, TextureBlobs& out, std::string& error);
// Whether the file name (any folder before it ignored) is a DXT5 texture name.
bool IsDxt5TextureName(const std::string& path);

}  // namespace tavik::content
