// The picture decoder of markup, the script GUI and downloaded thumbnails:
// PNG and JPEG files made by the real encoders (libpng, libjpeg) and TGA by
// stb's writer decode to their pixels; damaged, truncated and over-size
// files are refused with a log line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include "support/harness.h"
#include "support/stb_image_write.h"
#include "tavik/ui/markup_image.h"

namespace tavik {
namespace {

using Bytes = std::vector<u8>;

// w x h pixels of `channels` bytes: 8 x 8 blocks of one colour each (so a
// JPEG keeps them nearly exact), with alpha varying per pixel.
Bytes Card(u32 w, u32 h, u32 channels) {
    Bytes p;
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
            const u8 block[3] = {u8(40 + (x / 8) * 90), u8(200 - (y / 8) * 70), u8(((x / 8) + (y / 8)) * 60)};
            const u8 all[4] = {block[0], block[1], block[2], u8(x * 16 + y)};
            p.insert(p.end(), all, all + channels);
        }
    return p;
}

// The RGBA8 the decoder should give for a card of `channels`.
Bytes AsRgba(const Bytes& card, u32 channels) {
    Bytes rgba;
    for (size_t i = 0; i < card.size(); i += channels) {
        const u8* p = &card[i];
        if (channels == 1)
            rgba.insert(rgba.end(), {p[0], p[0], p[0], 0xFF});
        else
            rgba.insert(rgba.end(), {p[0], p[1], p[2], channels == 4 ? p[3] : u8(0xFF)});
    }
    return rgba;
}

Bytes Png(const Bytes& pixels, u32 w, u32 h, u32 format) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = format;
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_get_memory_size(image, size, 0, pixels.data(), 0, nullptr));
    Bytes file(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, file.data(), &size, 0, pixels.data(), 0, nullptr));
    file.resize(size);
    return file;
}

// Quality 100 with no colour subsampling: a block of one colour comes back
// within a step or two.
Bytes Jpeg(const Bytes& pixels, u32 w, u32 h, u32 channels, bool progressive,
           const std::vector<jpeg_scan_info>* scans = nullptr) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = w;
    info.image_height = h;
    info.input_components = int(channels);
    info.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    for (int c = 0; c < info.num_components; ++c) info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    if (progressive) jpeg_simple_progression(&info);
    if (scans) {
        info.scan_info = scans->data();
        info.num_scans = int(scans->size());
    }
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < h) {
        JSAMPROW row = const_cast<u8*>(pixels.data()) + size_t(info.next_scanline) * w * channels;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    Bytes file(buffer, buffer + size);
    std::free(buffer);
    jpeg_destroy_compress(&info);
    return file;
}

void Append(void* context, void* data, int size) {
    auto* out = static_cast<Bytes*>(context);
    out->insert(out->end(), static_cast<u8*>(data), static_cast<u8*>(data) + size);
}

// stb writes rows bottom first, run-length or not.
Bytes Tga(const Bytes& pixels, u32 w, u32 h, u32 channels, bool runLength) {
    const int saved = stbi_write_tga_with_rle;
    stbi_write_tga_with_rle = runLength;
    Bytes file;
    EXPECT_NE(stbi_write_tga_to_func(&Append, &file, int(w), int(h), int(channels), pixels.data()), 0);
    stbi_write_tga_with_rle = saved;
    return file;
}

// The same RGBA picture uncompressed with its rows top first.
Bytes TgaTopFirst(const Bytes& pixels, u32 w, u32 h) {
    Bytes file = Tga(pixels, w, h, 4, false);
    file.resize(18);  // stb writes no id and no colour map
    file[17] |= 0x20;
    for (size_t i = 0; i < pixels.size(); i += 4)
        file.insert(file.end(), {pixels[i + 2], pixels[i + 1], pixels[i], pixels[i + 3]});
    return file;
}

// A grey progressive script of 137 scans, each a legal step: the DC
// coefficient one bit at a time, every AC coefficient alone, then each of
// those refined.
std::vector<jpeg_scan_info> ManyScans() {
    std::vector<jpeg_scan_info> scans;
    const auto scan = [&](int ss, int se, int ah, int al) { scans.push_back({1, {0, 0, 0, 0}, ss, se, ah, al}); };
    scan(0, 0, 0, 10);
    for (int bit = 10; bit > 0; --bit) scan(0, 0, bit, bit - 1);
    for (int k = 1; k < 64; ++k) scan(k, k, 0, 1);
    for (int k = 1; k < 64; ++k) scan(k, k, 1, 0);
    return scans;
}

// The chunk of `type` in a PNG file, from its length field; npos when absent.
size_t PngChunk(const Bytes& file, const char* type) {
    for (size_t at = 8; at + 12 <= file.size();) {
        const u32 length = u32(file[at] << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3]);
        if (!std::memcmp(&file[at + 4], type, 4)) return at;
        at += 12 + size_t(length);
    }
    return std::string::npos;
}

void PutU32Be(u8* at, u32 v) {
    for (int i = 0; i < 4; ++i) at[i] = u8(v >> (24 - 8 * i));
}

// The PNG with its header claiming w x h, its checksum made good.
Bytes PngClaiming(Bytes file, u32 w, u32 h) {
    const size_t ihdr = PngChunk(file, "IHDR");
    PutU32Be(&file[ihdr + 8], w);
    PutU32Be(&file[ihdr + 12], h);
    PutU32Be(&file[ihdr + 8 + 13], u32(crc32(0, &file[ihdr + 4], 4 + 13)));
    return file;
}

// The offset of the first JPEG marker `code` (0xFF code) after the start.
size_t JpegMarker(const Bytes& file, u8 code) {
    for (size_t at = 2; at + 1 < file.size(); ++at)
        if (file[at] == 0xFF && file[at + 1] == code) return at;
    return std::string::npos;
}

// The JPEG with its frame header claiming w x h.
Bytes JpegClaiming(Bytes file, u16 w, u16 h) {
    size_t sof = JpegMarker(file, 0xC0);
    if (sof == std::string::npos) sof = JpegMarker(file, 0xC2);
    file[sof + 5] = u8(h >> 8);
    file[sof + 6] = u8(h);
    file[sof + 7] = u8(w >> 8);
    file[sof + 8] = u8(w);
    return file;
}

Bytes Base64(const std::string& text) {
    static const std::string kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Bytes out;
    u32 bits = 0, count = 0;
    for (char c : text) {
        const size_t v = kDigits.find(c);
        if (v == std::string::npos) break;
        bits = bits << 6 | u32(v);
        if ((count += 6) >= 8) out.push_back(u8(bits >> (count -= 8)));
    }
    return out;
}

struct Decoded {
    u32 width = 0, height = 0;  // before pixels, which fills them
    u8* pixels = nullptr;
    Decoded(const Bytes& file, u32 maxSide = kMaxMarkupImageSide)
        : pixels(DecodeMarkupImage(file.data(), file.size(), &width, &height, maxSide)) {}
    ~Decoded() { FreeMarkupImage(pixels); }
    Decoded(const Decoded&) = delete;
    Decoded& operator=(const Decoded&) = delete;
};

TEST(MarkupImage, PicturesOfEveryFormatDecodeToTheirPixels) {
    constexpr u32 w = 24, h = 16;
    const Bytes rgba = Card(w, h, 4), rgb = Card(w, h, 3), grey = Card(w, h, 1);
    const struct {
        const char* what;
        Bytes file;
        Bytes expected;
        int tolerance;  // JPEG is lossy
    } cases[] = {
        {"PNG RGBA", Png(rgba, w, h, PNG_FORMAT_RGBA), AsRgba(rgba, 4), 0},
        {"PNG RGB", Png(rgb, w, h, PNG_FORMAT_RGB), AsRgba(rgb, 3), 0},
        {"PNG grey", Png(grey, w, h, PNG_FORMAT_GRAY), AsRgba(grey, 1), 0},
        {"JPEG colour", Jpeg(rgb, w, h, 3, false), AsRgba(rgb, 3), 3},
        {"JPEG progressive", Jpeg(rgb, w, h, 3, true), AsRgba(rgb, 3), 3},
        {"JPEG grey", Jpeg(grey, w, h, 1, false), AsRgba(grey, 1), 2},
        {"TGA 32-bit", Tga(rgba, w, h, 4, false), AsRgba(rgba, 4), 0},
        {"TGA 32-bit runs", Tga(rgba, w, h, 4, true), AsRgba(rgba, 4), 0},
        {"TGA 24-bit runs", Tga(rgb, w, h, 3, true), AsRgba(rgb, 3), 0},
        {"TGA grey", Tga(grey, w, h, 1, false), AsRgba(grey, 1), 0},
        {"TGA top first", TgaTopFirst(rgba, w, h), AsRgba(rgba, 4), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::LogCapture log;
        u32 claimedW = 0, claimedH = 0;
        EXPECT_TRUE(MarkupImageSize(c.file.data(), c.file.size(), &claimedW, &claimedH));
        EXPECT_EQ(claimedW, w);
        EXPECT_EQ(claimedH, h);
        const Decoded d(c.file);
        ASSERT_NE(d.pixels, nullptr);
        ASSERT_EQ(d.width, w);
        ASSERT_EQ(d.height, h);
        int worst = 0;
        size_t worstAt = 0;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const int off = std::abs(int(d.pixels[i]) - int(c.expected[i]));
            if (off > worst) worst = off, worstAt = i;
        }
        EXPECT_LE(worst, c.tolerance) << "pixel " << worstAt / 4 << " channel " << worstAt % 4;
        EXPECT_FALSE(log.Has("Refused"));
    }
}

TEST(MarkupImage, DamagedAndTruncatedPicturesAreRefusedWithALogLine) {
    const Bytes rgb = Card(32, 32, 3);
    const Bytes png = Png(Card(32, 32, 4), 32, 32, PNG_FORMAT_RGBA);
    const Bytes jpeg = Jpeg(rgb, 32, 32, 3, false), progressive = Jpeg(rgb, 32, 32, 3, true);
    const Bytes tga = Tga(rgb, 32, 32, 3, false), tgaRuns = Tga(rgb, 32, 32, 3, true);
    const auto cut = [](const Bytes& file, size_t keep) { return Bytes(file.begin(), file.begin() + keep); };

    // A thumbnail reply that read past a Huffman table of the old decoder,
    // without its first byte (the fuzz driver's choice of reader).
    Bytes found = Base64("Pf///////////////////9j//8TYAgDY2NjYK9gi////AAD/");
    found.erase(found.begin());
    Bytes fromItsStart(found.begin() + 14, found.end());
    ASSERT_EQ(fromItsStart[1], 0xD8);
    // A Huffman table of a good file claiming 16 x 255 codes.
    Bytes manyCodes = jpeg;
    const size_t dht = JpegMarker(manyCodes, 0xC4);
    std::memset(&manyCodes[dht + 5], 0xFF, 16);
    const std::vector<jpeg_scan_info> scans = ManyScans();
    const Bytes manyScans = Jpeg(Card(32, 32, 1), 32, 32, 1, false, &scans);
    // An image chunk with a wrong checksum.
    Bytes badCrc = png;
    badCrc[PngChunk(badCrc, "IDAT") + 8] ^= 0x55;
    // 2 x 2 pixels as one run of five.
    Bytes longRun = Tga(Card(2, 2, 3), 2, 2, 3, true);
    longRun.resize(18);
    longRun.insert(longRun.end(), {0x84, 1, 2, 3});
    // 4096 x 4096 claimed, within the gate, over a few bytes: refused before
    // 64 MiB are made for its pixels.
    Bytes bigClaim = Tga(Card(1, 1, 4), 1, 1, 4, true);
    bigClaim[12] = bigClaim[14] = 0;
    bigClaim[13] = bigClaim[15] = 0x10;

    const struct {
        const char* what;
        Bytes file;
        std::string line;
    } cases[] = {
        {"found reply", found, "Refused picture (35 bytes): not a PNG, JPEG or TGA file"},
        {"found reply from its start", fromItsStart, "Refused JPEG picture"},
        {"Huffman table over 256 codes", manyCodes, "Bogus Huffman table definition"},
        {"JPEG of 137 scans", manyScans, "Refused JPEG picture (" + std::to_string(manyScans.size()) +
                                             " bytes): more scans than a picture needs"},
        {"PNG cut in its pixels", cut(png, png.size() / 2), "Refused PNG picture"},
        {"PNG with a bad checksum", badCrc, "Refused PNG picture"},
        {"PNG signature alone", cut(png, 8), "Refused PNG picture"},
        {"JPEG cut in its pixels", cut(jpeg, jpeg.size() / 2), "Refused JPEG picture"},
        {"JPEG without its end marker", cut(jpeg, jpeg.size() - 2), "Refused JPEG picture"},
        {"progressive JPEG cut", cut(progressive, progressive.size() * 2 / 3), "Refused JPEG picture"},
        {"JPEG start alone", cut(jpeg, 2), "Refused JPEG picture"},
        {"TGA cut in its pixels", cut(tga, tga.size() / 2), "Refused TGA picture (1545 bytes): the file ends inside its pixels"},
        {"TGA runs cut", cut(tgaRuns, tgaRuns.size() - 1), "Refused TGA picture"},
        {"TGA run past its last pixel", longRun, "a run goes past the last pixel"},
        {"TGA claiming more pixels than it holds", bigClaim, "the file ends inside its pixels"},
        {"text", Bytes{'n', 'o', 'p', 'e'}, "Refused picture (4 bytes): not a PNG, JPEG or TGA file"},
        {"nothing", Bytes{}, "Refused picture (0 bytes): not a PNG, JPEG or TGA file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::LogCapture log;
        const Decoded d(c.file);
        EXPECT_EQ(d.pixels, nullptr);
        EXPECT_EQ(d.width, 0u);
        EXPECT_EQ(d.height, 0u);
        EXPECT_EQ(log.Count("Refused"), 1);
        EXPECT_TRUE(log.Has(c.line)) << (log.Lines().empty() ? "" : log.Lines().back());
    }
}

TEST(MarkupImage, OverSizeClaimsAreRefusedBeforeDecoding) {
    const Bytes png = Png(Card(8, 8, 4), 8, 8, PNG_FORMAT_RGBA);
    const Bytes jpeg = Jpeg(Card(8, 8, 3), 8, 8, 3, false), progressive = Jpeg(Card(8, 8, 3), 8, 8, 3, true);
    Bytes tgaHeader = Tga(Card(1, 1, 4), 1, 1, 4, false);
    tgaHeader.resize(18);
    tgaHeader[12] = tgaHeader[14] = 0;
    tgaHeader[13] = tgaHeader[15] = 0x20;  // 8192 x 8192, and no pixels
    // The files carry 64 pixels each: decoding one would fail on its data,
    // with another line than the gate's.
    const struct {
        const char* what;
        Bytes file;
        u32 maxSide;
        const char* line;
    } cases[] = {
        {"PNG", PngClaiming(png, 5000, 5000), kMaxMarkupImageSide,
         "Refused PNG picture of 5000 x 5000 pixels: over 16384 a side or 16777216 pixels"},
        {"PNG, one long side", PngClaiming(png, 20000, 1), kMaxMarkupImageSide, "Refused PNG picture of 20000 x 1"},
        {"JPEG", JpegClaiming(jpeg, 5000, 4000), kMaxMarkupImageSide, "Refused JPEG picture of 5000 x 4000 pixels"},
        {"progressive JPEG", JpegClaiming(progressive, 65000, 65000), kMaxMarkupImageSide,
         "Refused JPEG picture of 65000 x 65000 pixels"},
        {"TGA", tgaHeader, kMaxMarkupImageSide, "Refused TGA picture of 8192 x 8192 pixels"},
        {"a thumbnail's side", PngClaiming(png, 4097, 2), 4096,
         "Refused PNG picture of 4097 x 2 pixels: over 4096 a side"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::LogCapture log;
        const Decoded d(c.file, c.maxSide);
        EXPECT_EQ(d.pixels, nullptr);
        EXPECT_EQ(log.Count("Refused"), 1);
        EXPECT_TRUE(log.Has(c.line)) << (log.Lines().empty() ? "" : log.Lines().back());
        // The claim itself reads, quietly.
        u32 w = 0, h = 0;
        EXPECT_TRUE(MarkupImageSize(c.file.data(), c.file.size(), &w, &h));
        EXPECT_GT(u64(w) * h, 64u);
        EXPECT_EQ(log.Count("Refused"), 1);
    }
}

}  // namespace
}  // namespace tavik
