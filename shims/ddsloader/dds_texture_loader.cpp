/*
 * Turns a DDS image in memory into a Direct3D 11 texture, a shader resource view of it, or both.
 * The memory entry points check the magic number and header sizes, find where the pixel bytes
 * start and hand over to CreateTextureFromDDS. There ReadShape reduces the legacy or extended
 * header to one checked Shape, a walk over all slices and mips measures them against the data, and
 * the texture is created before its view. Pixel bytes are pointed at, not copied, so the caller's
 * buffer must live until the call returns. Nothing is remembered between calls.
 */
#include "ddsloader/dds_texture_loader.h"

#include <cstring>
#include <memory>
#include <new>

namespace DirectX {
namespace {

constexpr std::size_t kMagicSize = 4;
constexpr std::size_t kHeaderEnd = kMagicSize + sizeof(DDS_HEADER);          // 128
constexpr std::size_t kExtendedEnd = kHeaderEnd + sizeof(DDS_HEADER_DXT10);  // 148
// Enough for a full chain at the largest 2D size: 16384 is 2 to the 14th, so halving down to 1
// gives 15 levels.
constexpr std::uint32_t kMaxMips = 15;
constexpr std::uint32_t kMax1D = 16384;
constexpr std::uint32_t kMax2D = 16384;
constexpr std::uint32_t kMax3D = 2048;
constexpr std::uint32_t kMaxArray = 2048;

// kEof means the pixel data ends before the headers say it should, kNotSupported a format or size
// not taken here, kInvalidData headers that contradict themselves or give a zero size.
const HRESULT kEof = HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
const HRESULT kNotSupported = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
const HRESULT kInvalidData = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);

// All four masks must be equal, so layouts that differ in alpha alone stay apart: B8G8R8A8 and
// B8G8R8X8 below are told apart only by the last mask.
bool Masks(const DDS_PIXELFORMAT& pf, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return pf.RBitMask == r && pf.GBitMask == g && pf.BBitMask == b && pf.ABitMask == a;
}

// The format of a legacy header's pixel format; UNKNOWN for those the loader
// does not take.
DXGI_FORMAT LegacyFormat(const DDS_PIXELFORMAT& pf) {
    // A four-CC decides alone: an unknown one returns UNKNOWN without a look at the bit masks.
    if (pf.flags & DDS_FOURCC) {
        switch (pf.fourCC) {
            case MakeFourCC('D', 'X', 'T', '1'):
                return DXGI_FORMAT_BC1_UNORM;
            // DXT2 and DXT4 store the same blocks as DXT3 and DXT5 but with premultiplied colour.
            // That difference is lost here, and alphaMode stays UNKNOWN for these files.
            case MakeFourCC('D', 'X', 'T', '2'):
            case MakeFourCC('D', 'X', 'T', '3'):
                return DXGI_FORMAT_BC2_UNORM;
            case MakeFourCC('D', 'X', 'T', '4'):
            case MakeFourCC('D', 'X', 'T', '5'):
                return DXGI_FORMAT_BC3_UNORM;
            case MakeFourCC('A', 'T', 'I', '1'):
            case MakeFourCC('B', 'C', '4', 'U'):
                return DXGI_FORMAT_BC4_UNORM;
            case MakeFourCC('B', 'C', '4', 'S'):
                return DXGI_FORMAT_BC4_SNORM;
            case MakeFourCC('A', 'T', 'I', '2'):
            case MakeFourCC('B', 'C', '5', 'U'):
                return DXGI_FORMAT_BC5_UNORM;
            case MakeFourCC('B', 'C', '5', 'S'):
                return DXGI_FORMAT_BC5_SNORM;
            // Older writers put the kit's format numbers of these in the four-CC.
            case 36:
                return DXGI_FORMAT_R16G16B16A16_UNORM;
            case 110:
                return DXGI_FORMAT_R16G16B16A16_SNORM;
            case 111:
                return DXGI_FORMAT_R16_FLOAT;
            case 112:
                return DXGI_FORMAT_R16G16_FLOAT;
            case 113:
                return DXGI_FORMAT_R16G16B16A16_FLOAT;
            case 114:
                return DXGI_FORMAT_R32_FLOAT;
            case 115:
                return DXGI_FORMAT_R32G32_FLOAT;
            case 116:
                return DXGI_FORMAT_R32G32B32A32_FLOAT;
            default:
                return DXGI_FORMAT_UNKNOWN;
        }
    }
    if (pf.flags & DDS_RGB) {
        switch (pf.RGBBitCount) {
            case 32:
                if (Masks(pf, 0xFF, 0xFF00, 0xFF0000, 0xFF000000)) return DXGI_FORMAT_R8G8B8A8_UNORM;
                if (Masks(pf, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)) return DXGI_FORMAT_B8G8R8A8_UNORM;
                if (Masks(pf, 0xFF0000, 0xFF00, 0xFF, 0)) return DXGI_FORMAT_B8G8R8X8_UNORM;
                if (Masks(pf, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000)) return DXGI_FORMAT_R10G10B10A2_UNORM;
                if (Masks(pf, 0xFFFF, 0xFFFF0000, 0, 0)) return DXGI_FORMAT_R16G16_UNORM;
                // One channel over all 32 bits is read as a float, not as an integer.
                if (Masks(pf, 0xFFFFFFFF, 0, 0, 0)) return DXGI_FORMAT_R32_FLOAT;
                return DXGI_FORMAT_UNKNOWN;
            case 16:
                if (Masks(pf, 0xF800, 0x7E0, 0x1F, 0)) return DXGI_FORMAT_B5G6R5_UNORM;
                if (Masks(pf, 0x7C00, 0x3E0, 0x1F, 0x8000)) return DXGI_FORMAT_B5G5R5A1_UNORM;
                if (Masks(pf, 0xF00, 0xF0, 0xF, 0xF000)) return DXGI_FORMAT_B4G4R4A4_UNORM;
                return DXGI_FORMAT_UNKNOWN;
            // 24-bit RGB ends here, as DXGI has no format with three-byte pixels.
            default:
                return DXGI_FORMAT_UNKNOWN;
        }
    }
    // Luminance lands in red only, so a shader has to spread it itself. At 16 bits the masks
    // separate one wide channel (0xFFFF) from luminance plus alpha (0xFF and 0xFF00); in the
    // latter, alpha lands in green.
    if (pf.flags & DDS_LUMINANCE) {
        if (pf.RGBBitCount == 8 && Masks(pf, 0xFF, 0, 0, 0)) return DXGI_FORMAT_R8_UNORM;
        if (pf.RGBBitCount == 16 && Masks(pf, 0xFFFF, 0, 0, 0)) return DXGI_FORMAT_R16_UNORM;
        if (pf.RGBBitCount == 16 && Masks(pf, 0xFF, 0, 0, 0xFF00)) return DXGI_FORMAT_R8G8_UNORM;
        return DXGI_FORMAT_UNKNOWN;
    }
    if ((pf.flags & DDS_ALPHA) && pf.RGBBitCount == 8) return DXGI_FORMAT_A8_UNORM;
    return DXGI_FORMAT_UNKNOWN;
}

// Formats not listed come back unchanged, so forceSRGB has no effect on, say, BC5 or float
// textures and raises no error.
DXGI_FORMAT ToSrgb(DXGI_FORMAT f) {
    switch (f) {
        case DXGI_FORMAT_R8G8B8A8_UNORM:
            return DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
        case DXGI_FORMAT_BC1_UNORM:
            return DXGI_FORMAT_BC1_UNORM_SRGB;
        case DXGI_FORMAT_BC2_UNORM:
            return DXGI_FORMAT_BC2_UNORM_SRGB;
        case DXGI_FORMAT_BC3_UNORM:
            return DXGI_FORMAT_BC3_UNORM_SRGB;
        case DXGI_FORMAT_B8G8R8A8_UNORM:
            return DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
        case DXGI_FORMAT_B8G8R8X8_UNORM:
            return DXGI_FORMAT_B8G8R8X8_UNORM_SRGB;
        case DXGI_FORMAT_BC7_UNORM:
            return DXGI_FORMAT_BC7_UNORM_SRGB;
        default:
            return f;
    }
}

// What the header says the texture is, checked.
struct Shape {
    // arraySize counts faces, not cubes: an array of three cubes has 18. mips is the file's count,
    // before maxsize drops any.
    D3D11_RESOURCE_DIMENSION dimension;
    DXGI_FORMAT format;
    std::uint32_t width, height, depth, arraySize, mips;
    bool cube;
};

// Both header kinds fill the same Shape, and the limits at the end apply to either. On failure the
// Shape is only partly filled and must not be used.
HRESULT ReadShape(const DDS_HEADER& h, const DDS_HEADER_DXT10* ext, Shape* s) {
    s->width = h.width;
    s->height = h.height;
    s->depth = (h.flags & DDS_HEADER_FLAGS_VOLUME) ? h.depth : 1;
    // A count of zero means the file holds just the top level.
    s->mips = h.mipMapCount ? h.mipMapCount : 1;
    s->arraySize = 1;
    s->cube = false;
    if (ext) {
        s->arraySize = ext->arraySize;
        if (s->arraySize == 0) return kInvalidData;
        s->format = ext->dxgiFormat;
        const d3d11shim::FormatInfo* f = d3d11shim::FindFormat(s->format);
        // A format with zero bits is refused as well, since RowLayout could not work out its row
        // size.
        if (!f || f->bits == 0) return kNotSupported;
        switch (ext->resourceDimension) {
            case D3D11_RESOURCE_DIMENSION_TEXTURE1D:
                // The height counts only if the header flags it as present; either way a 1D
                // texture goes on with height 1.
                if ((h.flags & DDS_HEIGHT) && s->height != 1) return kInvalidData;
                s->height = s->depth = 1;
                break;
            case D3D11_RESOURCE_DIMENSION_TEXTURE2D:
                if (ext->miscFlag & DDS_RESOURCE_MISC_TEXTURECUBE) {
                    // Compared before multiplying, so the product cannot overflow: 2048 / 6 is
                    // 341, and 341 cubes give 2046 faces, while 342 are refused.
                    if (s->arraySize > kMaxArray / 6) return kNotSupported;
                    s->arraySize *= 6;
                    s->cube = true;
                }
                s->depth = 1;
                break;
            case D3D11_RESOURCE_DIMENSION_TEXTURE3D:
                // Without this flag the depth was set to 1 above, which would hide the real size
                // of the volume.
                if (!(h.flags & DDS_HEADER_FLAGS_VOLUME)) return kInvalidData;
                // Direct3D 11 has no arrays of volume textures.
                if (s->arraySize > 1) return kNotSupported;
                break;
            default:
                return kInvalidData;
        }
        s->dimension = D3D11_RESOURCE_DIMENSION(ext->resourceDimension);
    } else {
        s->format = LegacyFormat(h.ddspf);
        if (s->format == DXGI_FORMAT_UNKNOWN) return kNotSupported;
        if (h.caps2 & DDS_FLAGS_VOLUME) {
            s->dimension = D3D11_RESOURCE_DIMENSION_TEXTURE3D;
        } else {
            if (h.caps2 & DDS_CUBEMAP) {
                // Cubes with missing faces are not taken.
                if ((h.caps2 & DDS_CUBEMAP_ALLFACES) != DDS_CUBEMAP_ALLFACES) return kNotSupported;
                // A legacy header can describe a single cube only; arrays of cubes need the
                // extended header.
                s->arraySize = 6;
                s->cube = true;
            }
            s->depth = 1;
            s->dimension = D3D11_RESOURCE_DIMENSION_TEXTURE2D;
        }
    }
    if (s->mips > kMaxMips) return kNotSupported;
    // Zero sizes stop here, so each mip measured later has at least one row and one byte.
    if (s->width == 0 || s->height == 0 || s->depth == 0) return kInvalidData;
    switch (s->dimension) {
        case D3D11_RESOURCE_DIMENSION_TEXTURE1D:
            if (s->arraySize > kMaxArray || s->width > kMax1D) return kNotSupported;
            break;
        case D3D11_RESOURCE_DIMENSION_TEXTURE2D:
            if (s->arraySize > kMaxArray || s->width > kMax2D || s->height > kMax2D) return kNotSupported;
            break;
        default:
            if (s->width > kMax3D || s->height > kMax3D || s->depth > kMax3D) return kNotSupported;
            break;
    }
    return S_OK;
}

// The rows of a mip: bytes per row (of 4x4 blocks when compressed) and the row count.
void RowLayout(const d3d11shim::FormatInfo& f, std::uint32_t w, std::uint32_t h, std::uint64_t* rowBytes,
               std::uint64_t* rows) {
    // Compressed sizes round up to whole blocks: a 5x5 BC1 mip is 2 blocks wide and 2 high, so 2
    // rows of 16 bytes, and even a 1x1 mip takes a full block. Other formats round each row up to
    // whole bytes.
    if (f.flags & d3d11shim::kCompressed) {
        *rowBytes = std::uint64_t((w + 3) / 4) * f.blockBytes;
        *rows = (h + 3) / 4;
    } else {
        *rowBytes = (std::uint64_t(w) * f.bits + 7) / 8;
        *rows = h;
    }
}

// Stops at 1, so the shorter side of a mip chain waits for the longer: 8x2, 4x1, 2x1, 1x1.
std::uint32_t Half(std::uint32_t v) { return v > 1 ? v >> 1 : 1; }

// format and mips are passed apart from the Shape because the texture may differ from the file:
// forceSRGB can change the format, and maxsize can leave fewer mips.
D3D11_SHADER_RESOURCE_VIEW_DESC ViewOf(const Shape& s, DXGI_FORMAT format, std::uint32_t mips) {
    D3D11_SHADER_RESOURCE_VIEW_DESC d{};
    d.Format = format;
    switch (s.dimension) {
        case D3D11_RESOURCE_DIMENSION_TEXTURE1D:
            if (s.arraySize > 1) {
                d.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE1DARRAY;
                d.Texture1DArray = {0, mips, 0, s.arraySize};
            } else {
                d.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE1D;
                d.Texture1D = {0, mips};
            }
            break;
        case D3D11_RESOURCE_DIMENSION_TEXTURE2D:
            // Cubes are tested before plain arrays, since a single cube already has six slices.
            // Cube array views count whole cubes, so 18 faces become 3.
            if (s.cube && s.arraySize > 6) {
                d.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBEARRAY;
                d.TextureCubeArray = {0, mips, 0, s.arraySize / 6};
            } else if (s.cube) {
                d.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBE;
                d.TextureCube = {0, mips};
            } else if (s.arraySize > 1) {
                d.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
                d.Texture2DArray = {0, mips, 0, s.arraySize};
            } else {
                d.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
                d.Texture2D = {0, mips};
            }
            break;
        default:
            d.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE3D;
            d.Texture3D = {0, mips};
            break;
    }
    return d;
}

}  // namespace

// If the header's four-CC is DX10, the extended header must follow it directly in memory; its
// bytes are read without a size check, as bitSize covers only bitData. Each output that is asked
// for receives a reference the caller must release.
HRESULT CreateTextureFromDDS(ID3D11Device* device, const DDS_HEADER* headerIn, const std::uint8_t* bitData,
                             std::size_t bitSize, std::size_t maxsize, D3D11_USAGE usage, unsigned bindFlags,
                             unsigned cpuAccessFlags, unsigned miscFlags, bool forceSRGB, ID3D11Resource** texture,
                             ID3D11ShaderResourceView** textureView) {
    // Cleared before anything is checked, so an early failure leaves no stale pointers with the
    // caller.
    if (texture) *texture = nullptr;
    if (textureView) *textureView = nullptr;
    if (!device || !headerIn || !bitData || (!texture && !textureView)) return E_INVALIDARG;
    // The header may lie anywhere in the caller's bytes: copied out, never cast in place.
    DDS_HEADER h;
    std::memcpy(&h, headerIn, sizeof(h));
    DDS_HEADER_DXT10 extension;
    const DDS_HEADER_DXT10* ext = nullptr;
    if ((h.ddspf.flags & DDS_FOURCC) && h.ddspf.fourCC == MakeFourCC('D', 'X', '1', '0')) {
        std::memcpy(&extension, reinterpret_cast<const std::uint8_t*>(headerIn) + sizeof(DDS_HEADER),
                    sizeof(extension));
        ext = &extension;
    }
    Shape s{};
    HRESULT hr = ReadShape(h, ext, &s);
    if (FAILED(hr)) return hr;
    const d3d11shim::FormatInfo* f = d3d11shim::FindFormat(s.format);
    // ReadShape looks up the format only for extended headers; for legacy ones this is the first
    // lookup.
    if (!f) return kNotSupported;

    // Every subresource, checked against the data in 64 bits, leading mips
    // above maxsize left out.
    const std::uint64_t count = std::uint64_t(s.mips) * s.arraySize;
    // At most 15 mips times 2048 slices, 30720 entries, because ReadShape limits both. The nothrow
    // form turns a failed allocation into an error code instead of an exception.
    std::unique_ptr<D3D11_SUBRESOURCE_DATA[]> init(new (std::nothrow) D3D11_SUBRESOURCE_DATA[count]);
    if (!init) return E_OUTOFMEMORY;
    std::uint64_t offset = 0;
    std::uint32_t kept = 0;
    std::uint32_t top[3] = {};
    std::uint64_t filled = 0;
    // DDS stores each slice with its whole mip chain before the next slice. Direct3D numbers
    // subresources the same way, so init can be filled front to back.
    for (std::uint32_t slice = 0; slice < s.arraySize; ++slice) {
        std::uint32_t w = s.width, hgt = s.height, d = s.depth;
        for (std::uint32_t mip = 0; mip < s.mips; ++mip) {
            std::uint64_t rowBytes, rows;
            RowLayout(*f, w, hgt, &rowBytes, &rows);
            const std::uint64_t sliceBytes = rowBytes * rows;
            const std::uint64_t bytes = sliceBytes * d;
            // Written so that nothing wraps: bytes is known to be at most bitSize before the
            // subtraction. With 100 bytes of data, offset 90 and a mip of 20, 90 > 80 gives kEof.
            // Mips that maxsize leaves out are checked too.
            if (bytes > bitSize || offset > bitSize - bytes) return kEof;
            // A maxsize of 0 means no limit. With 512, a 2048-wide square texture skips its 2048
            // and 1024 mips and starts at 512; nothing is scaled.
            const bool fits = maxsize == 0 || (w <= maxsize && hgt <= maxsize && d <= maxsize);
            if (fits) {
                // The first mip kept becomes the texture's top level. Slices share the same sizes,
                // so the first slice alone sets top and kept.
                if (slice == 0 && kept == 0) {
                    top[0] = w;
                    top[1] = hgt;
                    top[2] = d;
                }
                if (slice == 0) ++kept;
                // Direct3D takes both pitches as 32-bit values. A 16384x16384 mip at 16 bytes per
                // pixel is exactly 2 to the 32nd bytes, one too many.
                if (rowBytes > 0xFFFFFFFFu || sliceBytes > 0xFFFFFFFFu)
                    return HRESULT_FROM_WIN32(ERROR_ARITHMETIC_OVERFLOW);
                init[filled++] = {bitData + offset, std::uint32_t(rowBytes), std::uint32_t(sliceBytes)};
            }
            // Moves on for skipped mips as well, or the kept ones would point at the wrong bytes.
            offset += bytes;
            w = Half(w);
            hgt = Half(hgt);
            d = Half(d);
        }
    }
    // Reached with kept at 0 when even the file's smallest mip exceeds maxsize.
    if (kept == 0 || filled != std::uint64_t(kept) * s.arraySize) return E_FAIL;

    // Only the format label changes; the pixel bytes go to the device as they are.
    const DXGI_FORMAT format = forceSRGB ? ToSrgb(s.format) : s.format;
    // Direct3D allows a cube view only on a texture created with this flag, so it is added to the
    // caller's flags.
    if (s.cube) miscFlags |= D3D11_RESOURCE_MISC_TEXTURECUBE;
    ID3D11Resource* resource = nullptr;
    switch (s.dimension) {
        case D3D11_RESOURCE_DIMENSION_TEXTURE1D: {
            const D3D11_TEXTURE1D_DESC desc = {top[0], kept,      s.arraySize,    format,
                                               usage,  bindFlags, cpuAccessFlags, miscFlags};
            ID3D11Texture1D* t = nullptr;
            hr = device->CreateTexture1D(&desc, init.get(), &t);
            resource = t;
            break;
        }
        case D3D11_RESOURCE_DIMENSION_TEXTURE2D: {
            D3D11_TEXTURE2D_DESC desc = {top[0], top[1], kept,      s.arraySize,    format,
                                         {1, 0}, usage,  bindFlags, cpuAccessFlags, miscFlags};
            ID3D11Texture2D* t = nullptr;
            hr = device->CreateTexture2D(&desc, init.get(), &t);
            resource = t;
            break;
        }
        default: {
            const D3D11_TEXTURE3D_DESC desc = {top[0], top[1],    top[2],         kept,     format,
                                               usage,  bindFlags, cpuAccessFlags, miscFlags};
            ID3D11Texture3D* t = nullptr;
            hr = device->CreateTexture3D(&desc, init.get(), &t);
            resource = t;
            break;
        }
    }
    if (FAILED(hr)) return hr;
    if (textureView) {
        const D3D11_SHADER_RESOURCE_VIEW_DESC view = ViewOf(s, format, kept);
        hr = device->CreateShaderResourceView(resource, &view, textureView);
        // The texture is released here, and as *texture is assigned only at the very end, the
        // caller still sees null there.
        if (FAILED(hr)) {
            resource->Release();
            return hr;
        }
    }
    // If only the view was asked for, the local reference is dropped; the view holds its own on
    // the texture and keeps it alive.
    if (texture)
        *texture = resource;
    else
        resource->Release();
    return S_OK;
}

// Adds the checks that need the whole file's size, which CreateTextureFromDDS is not given.
// alphaMode is written before the texture is made, so it may hold a value even when the call then
// fails.
HRESULT CreateDDSTextureFromMemoryEx(ID3D11Device* device, const std::uint8_t* ddsData, std::size_t ddsDataSize,
                                     std::size_t maxsize, D3D11_USAGE usage, unsigned bindFlags,
                                     unsigned cpuAccessFlags, unsigned miscFlags, bool forceSRGB,
                                     ID3D11Resource** texture, ID3D11ShaderResourceView** textureView,
                                     DDS_ALPHA_MODE* alphaMode) {
    if (texture) *texture = nullptr;
    if (textureView) *textureView = nullptr;
    if (alphaMode) *alphaMode = DDS_ALPHA_MODE_UNKNOWN;
    if (!device || !ddsData || (!texture && !textureView)) return E_INVALIDARG;
    // Makes sure the magic number and the header can be copied; a file of exactly this size passes
    // here but fails later with kEof, having no pixels.
    if (ddsDataSize < kHeaderEnd) return E_FAIL;
    std::uint32_t magic;
    std::memcpy(&magic, ddsData, sizeof(magic));
    if (magic != DDS_MAGIC) return E_FAIL;
    DDS_HEADER h;
    std::memcpy(&h, ddsData + kMagicSize, sizeof(h));
    // Both structures carry their own size, and a mismatch means the fields cannot be trusted to
    // lie where they are read.
    if (h.size != sizeof(DDS_HEADER) || h.ddspf.size != sizeof(DDS_PIXELFORMAT)) return E_FAIL;
    std::size_t start = kHeaderEnd;
    if ((h.ddspf.flags & DDS_FOURCC) && h.ddspf.fourCC == MakeFourCC('D', 'X', '1', '0')) {
        // This is the check CreateTextureFromDDS relies on when it reads the 20 bytes after the
        // header.
        if (ddsDataSize < kExtendedEnd) return E_FAIL;
        start = kExtendedEnd;
        if (alphaMode) {
            DDS_HEADER_DXT10 ext;
            std::memcpy(&ext, ddsData + kHeaderEnd, sizeof(ext));
            // The alpha mode is in the low three bits; values past DDS_ALPHA_MODE_CUSTOM are
            // reported as UNKNOWN, not as an error.
            const std::uint32_t mode = ext.miscFlags2 & 0x7;
            *alphaMode = mode <= DDS_ALPHA_MODE_CUSTOM ? DDS_ALPHA_MODE(mode) : DDS_ALPHA_MODE_UNKNOWN;
        }
    }
    // The header is passed in place, not as the local copy, because the extended header has to
    // follow it in memory.
    return CreateTextureFromDDS(device, reinterpret_cast<const DDS_HEADER*>(ddsData + kMagicSize), ddsData + start,
                                ddsDataSize - start, maxsize, usage, bindFlags, cpuAccessFlags, miscFlags, forceSRGB,
                                texture, textureView);
}

// Plain shader texture: default usage, no CPU access, no forced sRGB. maxsize comes after the
// outputs here but before usage in the Ex version.
HRESULT CreateDDSTextureFromMemory(ID3D11Device* device, const std::uint8_t* ddsData, std::size_t ddsDataSize,
                                   ID3D11Resource** texture, ID3D11ShaderResourceView** textureView,
                                   std::size_t maxsize, DDS_ALPHA_MODE* alphaMode) {
    return CreateDDSTextureFromMemoryEx(device, ddsData, ddsDataSize, maxsize, D3D11_USAGE_DEFAULT,
                                        D3D11_BIND_SHADER_RESOURCE, 0, 0, false, texture, textureView, alphaMode);
}

}  // namespace DirectX
