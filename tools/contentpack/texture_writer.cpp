/*
 * Converts PNG or TGA images into DDS files and splits them into the blobs of a texture.
 * BuildTexture drives the path: it decodes the colour image, takes alpha from a second image if
 * there is one, compresses to BC3 or keeps the RGBA bytes, and has WriteDds put a header in front.
 * WriteDds also works alone, filling the file with a computed byte pattern when it gets no texels;
 * the size functions tell it how many bytes that takes.
 */
#include "contentpack/texture_writer.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "ddsloader/dds_texture_loader.h"

// The image decoder and block compressor are third-party single-header code.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STBI_ONLY_PNG
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STB_DXT_STATIC
#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>
#pragma GCC diagnostic pop

namespace tavik::content {

namespace {
// The largest side of a Direct3D 11 2D texture. DecodeImage's message spells the number out, so
// the two change together.
constexpr u32 kMaxSide = 16384;
}  // namespace

// Bytes of one mip level of one array slice or cube face; 0 for a format the table does not know.
u64 DdsMipBytes(const DdsImage& image, u32 mip) {
    const d3d11shim::FormatInfo* f = d3d11shim::FindFormat(image.format);
    if (!f) return 0;
    // A side halves per level but never drops below 1: a width of 5 gives 5, 2, 1, 1.
    auto half = [mip](u32 v) { return (v >> mip) ? (v >> mip) : 1u; };
    const u32 w = half(image.width), h = half(image.height), d = image.volume ? half(image.depth) : 1u;
    // Partial blocks count as whole ones: 5x5 in BC3 is 2 by 2 blocks of 16 bytes, so 64.
    if (f->flags & d3d11shim::kCompressed) return u64((w + 3) / 4) * f->blockBytes * ((h + 3) / 4) * d;
    return u64(w) * f->bits / 8 * h * d;
}

u64 DdsDataBytes(const DdsImage& image) {
    u64 total = 0;
    for (u32 mip = 0; mip < image.mips; ++mip) total += DdsMipBytes(image, mip);
    // arraySize counts whole cubes, not faces. A 4x4 RGBA8 image with three mips has 64 + 16 + 4 =
    // 84 bytes, and as a single cube 504.
    return total * image.arraySize * (image.cube ? 6 : 1);
}

std::vector<u8> WriteDds(const DdsImage& image, const std::vector<u8>* texels) {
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
    // The old header has no way to describe a 1D texture or an array, so those take the DX10
    // extension even if not asked for.
    bool legacy = !image.dx10 && !image.oneD && image.arraySize == 1;
    DDS_PIXELFORMAT& pf = h.ddspf;
    // UNKNOWN sends an image already ruled out to default. Formats without a case here land there
    // too, which switches them to the extension.
    switch (legacy ? image.format : DXGI_FORMAT_UNKNOWN) {
        case DXGI_FORMAT_R8G8B8A8_UNORM:
            pf.flags = DDS_RGB | DDS_ALPHAPIXELS;
            pf.RGBBitCount = 32;
            // The masks apply to a little-endian u32, so the first byte in memory, red, is the
            // lowest.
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
        // With the extension, the dimension and misc flag below describe volumes and cubes, so the
        // bits set earlier are cleared.
        h.caps2 = 0;
        ext.dxgiFormat = image.format;
        // Direct3D 11 resource dimensions; a cube is a 2D texture marked by miscFlag.
        ext.resourceDimension = image.volume ? 4u : image.oneD ? 2u : 3u;
        ext.miscFlag = image.cube ? DDS_RESOURCE_MISC_TEXTURECUBE : 0u;
        ext.arraySize = image.arraySize;
    }
    std::vector<u8> file(4 + sizeof(h) + (legacy ? 0 : sizeof(ext)));
    std::memcpy(file.data(), &DDS_MAGIC, 4);
    std::memcpy(file.data() + 4, &h, sizeof(h));
    if (!legacy) std::memcpy(file.data() + 4 + sizeof(h), &ext, sizeof(ext));
    // The texels are appended as they come; their length is not compared with what the header
    // describes.
    if (texels) {
        file.insert(file.end(), texels->begin(), texels->end());
        return file;
    }
    const u64 bytes = DdsDataBytes(image);
    // Each byte is the low 8 bits of the sum: seed 10 gives 10, 17, 24 and so on, so the same
    // image description yields the same file.
    for (u64 i = 0; i < bytes; ++i) file.push_back(static_cast<u8>(image.seed + i * 7));
    return file;
}

bool DecodeImage(const std::vector<u8>& file, const std::string& what, RgbaImage& out, std::string& error) {
    // stb_image takes the length as an int, so a larger file has to be turned away before the
    // cast.
    if (file.empty() || file.size() > size_t(INT_MAX)) {
        error = what + ": not an image";
        return false;
    }
    int w = 0, h = 0, channels = 0;
    // The last argument asks for four channels whatever the file has; channels receives the file's
    // own count and is not used. Images without alpha come out opaque.
    stbi_uc* pixels = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &channels, 4);
    if (!pixels) {
        error = what + ": not a PNG or TGA image (" + stbi_failure_reason() + ")";
        return false;
    }
    // The decoder's buffer is already owned at this point, so this exit has to free it as well.
    if (w <= 0 || h <= 0 || u32(w) > kMaxSide || u32(h) > kMaxSide) {
        stbi_image_free(pixels);
        error = what + ": images are 1 to 16384 pixels a side";
        return false;
    }
    out.width = u32(w);
    out.height = u32(h);
    out.pixels.assign(pixels, pixels + size_t(w) * size_t(h) * 4);
    stbi_image_free(pixels);
    return true;
}

std::vector<u8> CompressBc3(const RgbaImage& image) {
    const u32 bw = (image.width + 3) / 4, bh = (image.height + 3) / 4;
    std::vector<u8> blocks(size_t(bw) * bh * 16);
    u8 source[64];
    for (u32 by = 0; by < bh; ++by)
        for (u32 bx = 0; bx < bw; ++bx) {
            for (u32 y = 0; y < 4; ++y)
                for (u32 x = 0; x < 4; ++x) {
                    // Past the right or bottom edge the last pixel is repeated: at width 5 the
                    // second block reads column 4 four times. BuildTexture only passes multiples
                    // of 4, so this matters to other callers.
                    const u32 px = std::min(bx * 4 + x, image.width - 1), py = std::min(by * 4 + y, image.height - 1);
                    std::memcpy(source + (y * 4 + x) * 4, image.pixels.data() + (size_t(py) * image.width + px) * 4, 4);
                }
            // The 1 requests alpha, which makes a block 16 bytes, the size the output was
            // allocated for.
            stb_compress_dxt_block(blocks.data() + (size_t(by) * bw + bx) * 16, source, 1, STB_DXT_HIGHQUAL);
        }
    return blocks;
}

bool BuildTexture(const TextureSource& source, TextureBlobs& out, std::string& error) {
    RgbaImage image;
    if (!DecodeImage(source.colour, "colour image", image, error)) return false;
    if (!source.alpha.empty()) {
        RgbaImage alpha;
        if (!DecodeImage(source.alpha, "alpha image", alpha, error)) return false;
        if (alpha.width != image.width || alpha.height != image.height) {
            error = "the alpha image is " + std::to_string(alpha.width) + "x" + std::to_string(alpha.height) +
                    ", the colour image " + std::to_string(image.width) + "x" + std::to_string(image.height);
            return false;
        }
        // Alpha comes from the second image's red channel; a grey image has the same value in all
        // three colours. That image's own alpha is ignored.
        for (size_t i = 0; i < image.pixels.size(); i += 4) image.pixels[i + 3] = alpha.pixels[i];
    }
    // The device takes block-compressed textures in whole blocks only.
    if (source.dxt5 && (image.width % 4 != 0 || image.height % 4 != 0)) {
        error = "DXT5 textures are a multiple of 4 pixels a side, not " + std::to_string(image.width) + "x" +
                std::to_string(image.height);
        return false;
    }
    DdsImage dds;
    dds.format = source.dxt5 ? DXGI_FORMAT_BC3_UNORM : DXGI_FORMAT_R8G8B8A8_UNORM;
    dds.width = image.width;
    dds.height = image.height;
    const std::vector<u8> texels = source.dxt5 ? CompressBc3(image) : image.pixels;
    std::vector<u8> file = WriteDds(dds, &texels);
    out.blobs.clear();
    if (source.twoBlobs) {
        // Whatever precedes the texels is header, so this holds for either header form.
        const size_t headerBytes = file.size() - texels.size();
        // The first blob is a copy of the header, while the second is still the complete file,
        // header included. A 128-byte header with 16 bytes of texels gives blobs of 128 and 144
        // bytes. The copy must be made before file is moved from.
        out.blobs.emplace_back(file.begin(), file.begin() + std::ptrdiff_t(headerBytes));
    }
    out.blobs.push_back(std::move(file));
    return true;
}

std::vector<u8> TextureBlobs::File() const {
    std::vector<u8> file;
    for (const std::vector<u8>& b : blobs) file.insert(file.end(), b.begin(), b.end());
    return file;
}

bool IsDxt5TextureName(const std::string& path) {
    static constexpr char kSuffix[] = "&dxt5.tex";
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t n = sizeof(kSuffix) - 1;
    // Something must stand before the suffix within the last path part: "a/rock&dxt5.tex" matches,
    // "a/&dxt5.tex" does not. Case matters.
    return name.size() > n && name.compare(name.size() - n, n, kSuffix) == 0;
}

}  // namespace tavik::content
