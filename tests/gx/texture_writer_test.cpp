// The ".tex" writer: PNG and TGA images to RGBA8 or BC3 DDS files that the
// texture loader reads back, the alpha image, the two-blob form, the names
// that choose BC3, and the images it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "contentpack/texture_writer.h"
#include "ddsloader/dds_texture_loader.h"
#include "gx/shim_device_fixture.h"
#include "support/stb_image_write.h"

namespace tavik {
namespace {

using content::BuildTexture;
using content::TextureBlobs;
using content::TextureSource;

// w x h pixels, each {x * 40, y * 40, x + y, alpha}.
std::vector<u8> Pixels(int w, int h, u8 alpha = 200) {
    std::vector<u8> p;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.insert(p.end(), {u8(x * 40), u8(y * 40), u8(x + y), alpha});
    return p;
}

// The write callback for stb_image_write, which may hand over a file in several pieces; each is
// added to the end of the vector passed as context.
void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<u8>*>(context);
    out->insert(out->end(), static_cast<u8*>(data), static_cast<u8*>(data) + size);
}

std::vector<u8> Png(int w, int h, const std::vector<u8>& pixels) {
    std::vector<u8> file;
    // The last argument is the row stride in bytes. The TGA writer below has none and takes the
    // rows as packed. Both return 0 on failure.
    EXPECT_NE(stbi_write_png_to_func(&Append, &file, w, h, 4, pixels.data(), w * 4), 0);
    return file;
}
std::vector<u8> Tga(int w, int h, const std::vector<u8>& pixels) {
    std::vector<u8> file;
    EXPECT_NE(stbi_write_tga_to_func(&Append, &file, w, h, 4, pixels.data()), 0);
    return file;
}

class TextureWriter : public test::ShimDeviceTest {
protected:
    // The texture the loader makes of the file: its description and mip 0.
    bool Read(const std::vector<u8>& file, D3D11_TEXTURE2D_DESC* desc, std::vector<u8>* texels) {
        ID3D11Resource* resource = nullptr;
        if (DirectX::CreateDDSTextureFromMemory(m_device, file.data(), file.size(), &resource, nullptr) != S_OK)
            return false;
        // The cast relies on the file holding a 2D texture, as those the tests build do.
        static_cast<ID3D11Texture2D*>(resource)->GetDesc(desc);
        d3d11shim::RegionKind kind;
        // The result is kept until after Release, so the texture is let go whether or not the read
        // worked.
        const bool read = d3d11shim::ReadSubresource(resource, 0, 0, texels, &kind);
        resource->Release();
        return read;
    }
};

TEST_F(TextureWriter, PngAndTgaBecomeRgba8) {
    // 5x3 is no multiple of 4, which RGBA8 allows, and unequal sides would reveal swapped
    // dimensions.
    const std::vector<u8> pixels = Pixels(5, 3);
    for (const std::vector<u8>& image : {Png(5, 3, pixels), Tga(5, 3, pixels)}) {
        TextureSource source;
        // Nothing states which format the bytes are in; BuildTexture has to tell PNG from TGA by
        // itself.
        source.colour = image;
        TextureBlobs tex;
        std::string error;
        ASSERT_TRUE(BuildTexture(source, tex, error)) << error;
        ASSERT_EQ(tex.blobs.size(), 1u);
        D3D11_TEXTURE2D_DESC desc{};
        std::vector<u8> texels;
        ASSERT_TRUE(Read(tex.blobs[0], &desc, &texels));
        EXPECT_EQ(desc.Width, 5u);
        EXPECT_EQ(desc.Height, 3u);
        EXPECT_EQ(desc.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
        EXPECT_EQ(texels, pixels);
    }
}

TEST_F(TextureWriter, TheAlphaImagesRedIsTheAlpha) {
    // The candidates for the result differ: this image's own alpha is 255, the colour image's is
    // 200, and the red wanted here runs 0, 40, 80, 120 along a row.
    std::vector<u8> alpha = Pixels(4, 2, 255);
    TextureSource source;
    source.colour = Png(4, 2, Pixels(4, 2));
    source.alpha = Png(4, 2, alpha);
    TextureBlobs tex;
    std::string error;
    ASSERT_TRUE(BuildTexture(source, tex, error)) << error;
    D3D11_TEXTURE2D_DESC desc{};
    std::vector<u8> texels;
    ASSERT_TRUE(Read(tex.blobs[0], &desc, &texels));
    std::vector<u8> expected = Pixels(4, 2);
    // Index i is a pixel's red byte and i + 3 its alpha, so red from one image lands in the alpha
    // of the other.
    for (size_t i = 0; i < expected.size(); i += 4) expected[i + 3] = alpha[i];
    EXPECT_EQ(texels, expected);

    // Also 8 pixels, but in another shape: both sides must match, not just the pixel count.
    source.alpha = Png(2, 4, Pixels(2, 4));
    EXPECT_FALSE(BuildTexture(source, tex, error));
    EXPECT_EQ(error, "the alpha image is 2x4, the colour image 4x2");
}

TEST_F(TextureWriter, Dxt5IsBc3OfWholeBlocks) {
    // One colour, so each block's endpoints are that colour: pure red, half
    // alpha.
    std::vector<u8> pixels;
    for (int i = 0; i < 8 * 4; ++i) pixels.insert(pixels.end(), {255, 0, 0, 128});
    TextureSource source;
    source.colour = Tga(8, 4, pixels);
    source.dxt5 = true;
    TextureBlobs tex;
    std::string error;
    ASSERT_TRUE(BuildTexture(source, tex, error)) << error;
    D3D11_TEXTURE2D_DESC desc{};
    std::vector<u8> blocks;
    ASSERT_TRUE(Read(tex.blobs[0], &desc, &blocks));
    EXPECT_EQ(desc.Format, DXGI_FORMAT_BC3_UNORM);
    EXPECT_EQ(desc.Width, 8u);
    // 8x4 pixels are two 4x4 blocks, and a BC3 block takes 16 bytes.
    ASSERT_EQ(blocks.size(), 2u * 16u);
    for (size_t b = 0; b < blocks.size(); b += 16) {
        SCOPED_TRACE(b / 16);
        // The first 8 bytes of a block hold alpha, starting with its first endpoint. The colour
        // half starts at byte 8 with a 16-bit endpoint, where full red is 31 << 11 = 0xF800.
        EXPECT_EQ(blocks[b], 128) << "alpha endpoint";
        u16 colour;
        memcpy(&colour, &blocks[b + 8], 2);
        EXPECT_EQ(colour, 0xF800) << "red in 5:6:5";
    }
    // Part blocks the device would refuse.
    source.colour = Tga(6, 4, std::vector<u8>(pixels.begin(), pixels.begin() + 6 * 4 * 4));
    // The height of 4 is fine; a width of 6, one and a half blocks, is enough for the refusal.
    EXPECT_FALSE(BuildTexture(source, tex, error));
    EXPECT_EQ(error, "DXT5 textures are a multiple of 4 pixels a side, not 6x4");
}

TEST_F(TextureWriter, TwoBlobsAreTheHeaderAndTheWholeFile) {
    TextureSource source;
    source.colour = Png(4, 4, Pixels(4, 4));
    TextureBlobs one, two;
    std::string error;
    ASSERT_TRUE(BuildTexture(source, one, error));
    // The same source is built again with just this flag changed, so any difference between the
    // results comes from the two-blob form.
    source.twoBlobs = true;
    ASSERT_TRUE(BuildTexture(source, two, error));
    ASSERT_EQ(two.blobs.size(), 2u);
    EXPECT_EQ(two.blobs[1], one.blobs[0]);
    ASSERT_EQ(two.blobs[0].size(), 128u);
    EXPECT_TRUE(std::equal(two.blobs[0].begin(), two.blobs[0].end(), one.blobs[0].begin()));
    // The size is that of both blobs end to end, so the header's 128 bytes count twice.
    EXPECT_EQ(two.File().size(), 128u + one.blobs[0].size());
}

TEST(TextureWriterInput, RefusesWhatIsNotAnImage) {
    TextureBlobs tex;
    std::string error;
    // One input is empty; the other opens with the BMP signature but stops after five bytes.
    for (const std::vector<u8>& bytes : {std::vector<u8>{}, std::vector<u8>{'B', 'M', 1, 2, 3}}) {
        TextureSource source;
        source.colour = bytes;
        EXPECT_FALSE(BuildTexture(source, tex, error));
        // rfind from position 0 can match only at the start, making this a prefix test; the rest
        // of the message is left open.
        EXPECT_EQ(error.rfind("colour image: not", 0), 0u) << error;
    }
}

TEST(TextureWriterInput, Dxt5NamesAreThoseOfGetTextureDxt5) {
    // The ending decides, and it must close the whole path: in the fourth row it ends a folder
    // name and does not count. The ending with no name before it is refused too, while a folder in
    // front of a proper name does no harm.
    const struct {
        const char* name;
        bool dxt5;
    } rows[] = {
        {"rgba=clouds.tga.rgba&dxt5.tex", true},
        {"ui/rgb=a.png.rgb&a=b.png.r&dxt5.tex", true},
        {"rgba=noise.tga.rgba.tex", false},
        {"x&dxt5.tex/rgba=noise.tga.rgba.tex", false},
        {"&dxt5.tex", false},
    };
    for (const auto& r : rows) EXPECT_EQ(content::IsDxt5TextureName(r.name), r.dxt5) << r.name;
}

}  // namespace
}  // namespace tavik
