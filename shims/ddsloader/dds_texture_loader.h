#pragma once
// Our stand-in for the DDS texture loader the device calls: reads DDS data
// (the legacy header and the DX10 extension) and creates the texture and its
// shader-resource view through the Direct3D 11 stand-in. Names and shapes
// are the loader's; the code is ours, written from the file format.
//
// Every size is checked in 64 bits against the data before anything is
// read: data too short is ERROR_HANDLE_EOF, a format or layout the loader
// does not take is ERROR_NOT_SUPPORTED, a damaged header is E_FAIL or
// ERROR_INVALID_DATA. With maxsize, leading mips larger than it are skipped.
#include <cstddef>
#include <cstdint>

#include "d3d11/d3d11.h"

#define HRESULT_FROM_WIN32(code) ((HRESULT)(((code)&0x0000FFFFL) | 0x80070000L))
#define ERROR_INVALID_DATA 13L
#define ERROR_HANDLE_EOF 38L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_ARITHMETIC_OVERFLOW 534L

namespace DirectX {

constexpr std::uint32_t DDS_MAGIC = 0x20534444;  // "DDS "

// Pixel-format flags.
constexpr std::uint32_t DDS_ALPHAPIXELS = 0x1;
constexpr std::uint32_t DDS_ALPHA = 0x2;
constexpr std::uint32_t DDS_FOURCC = 0x4;
constexpr std::uint32_t DDS_RGB = 0x40;
constexpr std::uint32_t DDS_LUMINANCE = 0x20000;
constexpr std::uint32_t DDS_BUMPDUDV = 0x80000;
// Header flags and capabilities.
constexpr std::uint32_t DDS_HEADER_FLAGS_VOLUME = 0x800000;  // depth is valid
constexpr std::uint32_t DDS_HEIGHT = 0x2;
constexpr std::uint32_t DDS_CUBEMAP = 0x200;
constexpr std::uint32_t DDS_CUBEMAP_ALLFACES = 0xFC00;
constexpr std::uint32_t DDS_FLAGS_VOLUME = 0x200000;
// DX10 extension: misc flag of a cube.
constexpr std::uint32_t DDS_RESOURCE_MISC_TEXTURECUBE = 0x4;

constexpr std::uint32_t MakeFourCC(char a, char b, char c, char d) {
    return std::uint32_t(std::uint8_t(a)) | (std::uint32_t(std::uint8_t(b)) << 8) |
           (std::uint32_t(std::uint8_t(c)) << 16) | (std::uint32_t(std::uint8_t(d)) << 24);
}

struct DDS_PIXELFORMAT {
    std::uint32_t size;  // 32
    std::uint32_t flags;
    std::uint32_t fourCC;
    std::uint32_t RGBBitCount;
    std::uint32_t RBitMask;
    std::uint32_t GBitMask;
    std::uint32_t BBitMask;
    std::uint32_t ABitMask;
};

struct DDS_HEADER {
    std::uint32_t size;  // 124
    std::uint32_t flags;
    std::uint32_t height;
    std::uint32_t width;
    std::uint32_t pitchOrLinearSize;
    std::uint32_t depth;
    std::uint32_t mipMapCount;
    std::uint32_t reserved1[11];
    DDS_PIXELFORMAT ddspf;
    std::uint32_t caps;
    std::uint32_t caps2;
    std::uint32_t caps3;
    std::uint32_t caps4;
    std::uint32_t reserved2;
};

struct DDS_HEADER_DXT10 {
    DXGI_FORMAT dxgiFormat;
    std::uint32_t resourceDimension;  // D3D11_RESOURCE_DIMENSION
    std::uint32_t miscFlag;
    std::uint32_t arraySize;
    std::uint32_t miscFlags2;
};

static_assert(sizeof(DDS_PIXELFORMAT) == 32 && sizeof(DDS_HEADER) == 124 && sizeof(DDS_HEADER_DXT10) == 20);

enum DDS_ALPHA_MODE : std::uint32_t {
    DDS_ALPHA_MODE_UNKNOWN = 0,
    DDS_ALPHA_MODE_STRAIGHT = 1,
    DDS_ALPHA_MODE_PREMULTIPLIED = 2,
    DDS_ALPHA_MODE_OPAQUE = 3,
    DDS_ALPHA_MODE_CUSTOM = 4,
};

// Creates from the header and the texel data that follows it (after the
// DX10 extension when there is one); header must point into memory that
// holds the extension too when its four-CC says "DX10".
HRESULT CreateTextureFromDDS(ID3D11Device* device, const DDS_HEADER* header, const std::uint8_t* bitData,
                             std::size_t bitSize, std::size_t maxsize, D3D11_USAGE usage, unsigned bindFlags,
                             unsigned cpuAccessFlags, unsigned miscFlags, bool forceSRGB, ID3D11Resource** texture,
                             ID3D11ShaderResourceView** textureView);

// A whole DDS file in memory.
HRESULT CreateDDSTextureFromMemoryEx(ID3D11Device* device, const std::uint8_t* ddsData, std::size_t ddsDataSize,
                                     std::size_t maxsize, D3D11_USAGE usage, unsigned bindFlags,
                                     unsigned cpuAccessFlags, unsigned miscFlags, bool forceSRGB,
                                     ID3D11Resource** texture, ID3D11ShaderResourceView** textureView,
                                     DDS_ALPHA_MODE* alphaMode = nullptr);
HRESULT CreateDDSTextureFromMemory(ID3D11Device* device, const std::uint8_t* ddsData, std::size_t ddsDataSize,
                                   ID3D11Resource** texture, ID3D11ShaderResourceView** textureView,
                                   std::size_t maxsize = 0, DDS_ALPHA_MODE* alphaMode = nullptr);

}  // namespace DirectX
