/*
 * Loads font faces through FreeType, draws their ASCII glyphs into an atlas per family, weight and
 * pixel size, and measures text with the resulting advances. LoadFace fills a shared list of
 * faces; FindFont looks in the cached sizes first, then picks a face and has RasteriseSize build
 * the missing size. MeasureText goes through FindFont, so measuring text may rasterise a font.
 * MakeFontTexture is a separate step that hands a finished atlas to the renderer. ReleaseFontSizes
 * drops the cached sizes alone, while ReleaseFonts also closes the faces and the library.
 */
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "librocket/rocket_internal.h"

namespace Rocket::Core {

namespace {

struct LoadedFace {
    String family;
    bool bold = false;
    // FreeType does not copy this memory, so it must stay unchanged and in place until
    // FT_Done_Face.
    String data;  // FreeType reads the memory face from here
    FT_Face face = nullptr;
};

struct FontKit {
    FT_Library library = nullptr;
    // Held by pointer, so a growing list moves neither the faces nor the bytes FreeType reads.
    std::vector<std::unique_ptr<LoadedFace>> faces;
    std::vector<std::unique_ptr<FontSize>> sizes;
    StringList warned;
};

FontKit& Fonts() {
    static FontKit fonts;
    return fonts;
}

// Compares without regard to ASCII case. The sizes are tested first because std::equal reads as
// many characters of b as a has, and the casts keep negative chars out of tolower.
bool SameFamily(const String& a, const String& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

LoadedFace* FindFace(const String& family, bool bold) {
    LoadedFace* any = nullptr;
    for (const auto& face : Fonts().faces) {
        if (!SameFamily(face->family, family)) continue;
        if (face->bold == bold) return face.get();
        // Remembers the first face of the family in the other weight: bold text of a family loaded
        // in regular alone is drawn regular.
        if (!any) any = face.get();
    }
    return any;
}

// The default face's family: the first face loaded.
const String* DefaultFamily() {
    const FontKit& fonts = Fonts();
    return fonts.faces.empty() ? nullptr : &fonts.faces.front()->family;
}

// Rasterises ' ' to '~' into one atlas.
void RasteriseSize(FontSize& font, FT_Face face) {
    constexpr int kAtlasWidth = 512;
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(font.size));
    // FreeType metrics are in 1/64 pixel and the descender is normally negative: 960 and -256 give
    // an ascender of 15 and a line height of 1216 >> 6 = 19.
    font.ascender = int(face->size->metrics.ascender >> 6);
    font.lineHeight = int((face->size->metrics.ascender - face->size->metrics.descender) >> 6);
    struct Bitmap {
        std::vector<byte> cover;
        int x = 0, y = 0;
    } bitmaps[96];
    int penX = 1, penY = 1, rowHeight = 0;
    for (int i = 0; i < 96; ++i) {
        FontGlyph& g = font.glyphs[i];
        if (FT_Load_Char(face, FT_ULong(32 + i), FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        // Set before the bitmap test, so a space, which has no pixels, still moves the pen.
        g.advance = int(slot->advance.x >> 6);
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.width == 0 || bitmap.rows == 0) continue;
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        // Leaves a free column on both sides: a glyph of 510 at x 1 just fits, as 1 + 510 + 1 is
        // 512.
        g.width = std::min(int(bitmap.width), kAtlasWidth - 2);
        g.rows = int(bitmap.rows);
        Bitmap& b = bitmaps[i];
        b.cover.resize(std::size_t(g.width) * std::size_t(g.rows));
        // Copied now because the next FT_Load_Char reuses the slot, and row by row because pitch
        // may differ from the width.
        for (int row = 0; row < g.rows; ++row)
            std::memcpy(b.cover.data() + std::size_t(row) * std::size_t(g.width),
                        bitmap.buffer + std::ptrdiff_t(row) * bitmap.pitch, std::size_t(g.width));
        // Starts a new row with a one pixel gap, which keeps neighbours from bleeding into a
        // glyph. At penX 500 a glyph of 20 needs 521, so with penY 1 and rowHeight 14 it goes to x
        // 1, y 16.
        if (penX + g.width + 1 > kAtlasWidth) {
            penX = 1;
            penY += rowHeight + 1;
            rowHeight = 0;
        }
        b.x = penX;
        b.y = penY;
        penX += g.width + 1;
        rowHeight = std::max(rowHeight, g.rows);
    }
    // The height is known only once the glyphs are packed, hence the second pass that copies them
    // into the atlas.
    font.atlasSize = {kAtlasWidth, penY + rowHeight + 1};
    font.atlas.assign(std::size_t(font.atlasSize.x) * std::size_t(font.atlasSize.y) * 4, 255);
    // Clears alpha but leaves the colour white, so filtered glyph edges do not darken.
    for (std::size_t p = 3; p < font.atlas.size(); p += 4) font.atlas[p] = 0;
    for (int i = 0; i < 96; ++i) {
        FontGlyph& g = font.glyphs[i];
        const Bitmap& b = bitmaps[i];
        if (b.cover.empty()) continue;
        for (int row = 0; row < g.rows; ++row)
            for (int col = 0; col < g.width; ++col)
                font.atlas[(std::size_t(b.y + row) * std::size_t(font.atlasSize.x) + std::size_t(b.x + col)) * 4 + 3] =
                    b.cover[std::size_t(row) * std::size_t(g.width) + std::size_t(col)];
        g.u0 = float(b.x) / float(font.atlasSize.x);
        g.v0 = float(b.y) / float(font.atlasSize.y);
        g.u1 = float(b.x + g.width) / float(font.atlasSize.x);
        g.v1 = float(b.y + g.rows) / float(font.atlasSize.y);
    }
}

bool LoadFace(const String& path, const String* family, bool bold) {
    FontKit& fonts = Fonts();
    bool ok = false;
    auto loaded = std::make_unique<LoadedFace>();
    loaded->data = ReadKitFile(path, ok);
    // The library is created at the first file read successfully; when that fails it stays null
    // and the next load tries again.
    if (ok && !fonts.library && FT_Init_FreeType(&fonts.library) != 0) fonts.library = nullptr;
    if (!ok || !fonts.library || loaded->data.empty() ||
        FT_New_Memory_Face(fonts.library, reinterpret_cast<const FT_Byte*>(loaded->data.data()),
                           FT_Long(loaded->data.size()), 0, &loaded->face) != 0) {
        Log::Message(Log::LT_ERROR, "Failed to load font face from %s.", path.c_str());
        return false;
    }
    FT_Face face = loaded->face;
    if (!face->family_name || !(face->face_flags & FT_FACE_FLAG_SCALABLE)) {
        // LoadedFace has no destructor that closes the face, so it is closed here before its
        // memory goes.
        FT_Done_Face(face);
        Log::Message(Log::LT_ERROR, "Failed to load font face from %s.", path.c_str());
        return false;
    }
    // A family given by the caller replaces both the name and the weight found in the font file.
    loaded->family = family ? *family : String(face->family_name);
    loaded->bold = family ? bold : (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    fonts.faces.push_back(static_cast<std::unique_ptr<LoadedFace>&&>(loaded));
    return true;
}

}  // namespace

bool FontDatabase::LoadFontFace(const String& path) { return LoadFace(path, nullptr, false); }

bool FontDatabase::LoadFontFace(const String& path, const String& family, Font::Style, Font::Weight weight) {
    return LoadFace(path, &family, weight == Font::WEIGHT_BOLD);
}

int FontDatabase::GetNumFontFaces() { return int(Fonts().faces.size()); }

FontSize* FindFont(const String& family, bool bold, float size) {
    FontKit& fonts = Fonts();
    // Larger sizes would take tens of megabytes of glyph texture.
    const int pixels = std::clamp(int(std::lround(std::min(size, 1e6f))), 1, 160);
    for (const auto& f : fonts.sizes)
        if (f->size == pixels && f->bold == bold && SameFamily(f->family, family)) return f.get();
    LoadedFace* face = FindFace(family, bold);
    if (!face) {
        const String* fallback = DefaultFamily();
        if (!family.empty() && std::find(fonts.warned.begin(), fonts.warned.end(), family) == fonts.warned.end()) {
            fonts.warned.push_back(family);
            if (fallback)
                Log::Message(Log::LT_WARNING, "No font face for family '%s': its text is drawn with '%s'.",
                             family.c_str(), fallback->c_str());
            else
                Log::Message(Log::LT_WARNING, "No font face for family '%s': its text is not drawn.", family.c_str());
        }
        // Its sizes are the default face's own.
        return fallback ? FindFont(*fallback, bold, size) : nullptr;
    }
    auto font = std::make_unique<FontSize>();
    font->family = family;
    font->bold = bold;
    font->size = pixels;
    RasteriseSize(*font, face->face);
    fonts.sizes.push_back(static_cast<std::unique_ptr<FontSize>&&>(font));
    return fonts.sizes.back().get();
}

float MeasureText(std::string_view text, const String& family, bool bold, float size) {
    FontSize* font = FindFont(family, bold, size);
    float width = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) == 0x80) continue;  // one advance per code point
        if (!font) {
            width += std::round(size) / 2;
            continue;
        }
        // Maps a code point to its glyph by its first byte: 'A' is 65 - 32 = 33, the UTF-8
        // no-break space C2 A0 counts as a space, and the rest take the advance of '?'.
        const int index = c >= 32 && c <= 126 ? c - 32 : (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xA0) ? 0 : '?' - 32;
        width += float(font->glyphs[index].advance);
    }
    return width;
}

void MakeFontTexture(FontSize& font, RenderInterface& render) {
    // Set before the attempt, so a refused texture is marked as made too, with handle 0.
    font.textureMade = true;
    if (!render.GenerateTexture(font.texture, font.atlas.data(), font.atlasSize)) {
        Log::Message(Log::LT_ERROR, "Failed to generate the glyph texture of '%s' at %d px.", font.family.c_str(),
                     font.size);
        font.texture = 0;
        return;
    }
    RocketKit().generated.push_back(font.texture);
}

// Pointers obtained from FindFont dangle after this. The next FindFont rasterises again from the
// faces that stay loaded.
void ReleaseFontSizes() { Fonts().sizes.clear(); }

void ReleaseFonts() {
    FontKit& fonts = Fonts();
    fonts.sizes.clear();
    // Faces are closed before their memory is freed by the clear below and before the library,
    // which would otherwise close them itself.
    for (const auto& face : fonts.faces) FT_Done_Face(face->face);
    fonts.faces.clear();
    fonts.warned.clear();
    if (fonts.library) FT_Done_FreeType(fonts.library);
    fonts.library = nullptr;
}

}  // namespace Rocket::Core
