// The stand-in's font atlas: FreeType rasterises each font's glyphs, the bake
// packs them with a white pixel into one texture.
#include <math.h>
#include <string.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "nuklear/nuklear.h"

// Turns font files in memory into one texture and answers text measuring and glyph queries from
// the result. The calls go in order: init_custom sets the allocators, begin opens the atlas, each
// add rasterises a font at once, bake packs all the bitmaps, and end hands over the texture and
// frees the pixels. Fonts and glyph tables live in permanent memory; bitmaps and pixels live in
// temporary memory. The begun and baked flags enforce the order, and clear returns the atlas to
// its state after init_custom.
extern "C" const unsigned char nk_default_face[], nk_default_face_end[];

namespace {

// Inclusive bounds of one range, ended by a zero: 0x20 to 0xFF gives 224 glyph slots.
const nk_rune kLatin1[] = {0x0020, 0x00FF, 0};
// Beyond this a font is refused rather than baked into a texture no GPU takes.
constexpr float kMaxPixelHeight = 512.0f;
// The width starts at 512 and doubles up to this limit; a glyph that is still too wide makes the
// bake fail.
constexpr int kMaxAtlasWidth = 4096;
constexpr int kMaxAtlasHeight = 8192;

// An allocator without a callback gives null, so callers handle it like any failed allocation.
void* Alloc(const nk_allocator& a, size_t size) { return a.alloc ? a.alloc(a.userdata, nullptr, size) : nullptr; }
void Free(const nk_allocator& a, void* p) {
    if (p && a.free) a.free(a.userdata, p);
}

int RangeCount(const nk_rune* range, nk_rune* first) {
    // One contiguous range is what the GUI asks for; later pairs are ignored.
    if (!range || !range[0] || range[1] < range[0]) return 0;
    *first = range[0];
    // Both ends belong to the range, hence the + 1; a pair such as 65, 65 is one glyph.
    return int(range[1] - range[0] + 1);
}

// The table is indexed by distance from first_codepoint: with a range starting at 0x20, 0x41 is
// slot 33. A slot whose codepoint is still 0 was not found in the face and gives the fallback,
// which can itself be null, so callers check.
const nk_font_glyph* FontGlyph(const nk_font* font, nk_rune c) {
    if (c >= font->first_codepoint && c < font->first_codepoint + nk_rune(font->glyph_count)) {
        const nk_font_glyph* g = &font->glyphs[c - font->first_codepoint];
        if (g->codepoint) return g;
    }
    return font->fallback;
}

// The next codepoint of UTF-8 text; a malformed byte is one invalid rune.
nk_rune Decode(const char* text, int length, int* used) {
    // Unsigned bytes are needed for the shifts below, since char may be signed. At least one byte
    // must be available, as s[0] is read before length is looked at.
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    const unsigned char c = s[0];
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A sequence cut off by the end of the text is rejected here, so the loop never reads past
    // length.
    if (n == 0 || n > length) {
        *used = 1;
        return NK_UTF_INVALID;
    }
    // The mask drops the length marker from the lead byte. For E2 82 AC, n is 3 and the mask 0x0F,
    // leaving 2; the next bytes make it 0x82 and then 0x20AC.
    nk_rune r = n == 1 ? c : c & (0x7F >> n);
    for (int i = 1; i < n; ++i) {
        // Only one byte is consumed on a bad continuation, so decoding resumes at the byte after
        // the lead and a valid character there is not lost.
        if ((s[i] & 0xC0) != 0x80) {
            *used = 1;
            return NK_UTF_INVALID;
        }
        r = (r << 6) | (s[i] & 0x3F);
    }
    *used = n;
    return r;
}

// Matches the width callback in nk_user_font, with the nk_font itself passed through the handle.
// Advances are summed at the baked height and scaled once at the end: a sum of 40 baked at 20 and
// asked for at 10 gives 20.
float FontTextWidth(nk_handle handle, float height, const char* text, int length) {
    const auto* font = static_cast<const nk_font*>(handle.ptr);
    if (!font || !text || length <= 0 || font->info.height <= 0) return 0.0f;
    float width = 0.0f;
    for (int at = 0; at < length;) {
        int used = 1;
        const nk_font_glyph* g = FontGlyph(font, Decode(text + at, length - at, &used));
        // Decode consumes at least one byte, so the loop ends on malformed text too.
        at += used;
        if (g) width += g->xadvance;
    }
    return width * height / font->info.height;
}

// A glyph's quad and texture coordinates at the asked height: y from the
// top of the line.
void FontQueryGlyph(nk_handle handle, float height, nk_user_font_glyph* glyph, nk_rune codepoint, nk_rune) {
    const auto* font = static_cast<const nk_font*>(handle.ptr);
    if (!glyph) return;
    *glyph = {};
    // The output has already been zeroed, so an unusable font or a glyph with no fallback yields
    // an empty quad, not stale values.
    if (!font || font->info.height <= 0) return;
    const nk_font_glyph* g = FontGlyph(font, codepoint);
    if (!g) return;
    // Only the geometry is scaled; the texture coordinates are fractions of the atlas and do not
    // depend on the asked height.
    const float scale = height / font->info.height;
    glyph->uv[0] = {g->u0, g->v0};
    glyph->uv[1] = {g->u1, g->v1};
    glyph->offset = {g->x0 * scale, g->y0 * scale};
    glyph->width = g->w * scale;
    glyph->height = g->h * scale;
    glyph->xadvance = g->xadvance * scale;
}

// Can be called again safely for a font whose bitmaps are gone, as the pointers are cleared; both
// the bake and DropFont rely on that. Entries without a bitmap are null and Free skips them.
void FreeBitmaps(nk_font_atlas* atlas, nk_font* font) {
    if (!font->bitmaps) return;
    for (int i = 0; i < font->glyph_count; ++i) Free(atlas->temporary, font->bitmaps[i]);
    Free(atlas->temporary, font->bitmaps);
    Free(atlas->temporary, font->bitmap_w);
    Free(atlas->temporary, font->bitmap_h);
    font->bitmaps = nullptr;
    font->bitmap_w = font->bitmap_h = nullptr;
}

// Renders every glyph of the font's range; false when FreeType refuses the face.
bool Rasterise(nk_font_atlas* atlas, nk_font* font, const void* memory, size_t size) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library)) return false;
    FT_Face face = nullptr;
    // The size is checked before the cast because FT_Long can be 32 bits wide. FreeType returns 0
    // for success, hence the negated calls.
    bool ok = size <= size_t(0x7FFFFFFF) &&
              !FT_New_Memory_Face(library, static_cast<const FT_Byte*>(memory), FT_Long(size), 0, &face) &&
              FT_IS_SCALABLE(face);
    FT_Size_RequestRec request{};
    request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
    // FreeType takes sizes in 64ths of a pixel, so a height of 16 becomes 1024. The REAL_DIM
    // request fits ascender minus descender to that height, rather than the em square.
    request.height = FT_Long(font->config.size * 64.0f);
    ok = ok && !FT_Request_Size(face, &request);
    const int n = font->glyph_count;
    if (ok) {
        font->bitmaps = static_cast<unsigned char**>(Alloc(atlas->temporary, sizeof(void*) * size_t(n)));
        font->bitmap_w = static_cast<int*>(Alloc(atlas->temporary, sizeof(int) * size_t(n)));
        font->bitmap_h = static_cast<int*>(Alloc(atlas->temporary, sizeof(int) * size_t(n)));
        ok = font->bitmaps && font->bitmap_w && font->bitmap_h;
        // Done even if one of the other two arrays failed, because FreeBitmaps walks these
        // pointers when the font is dropped.
        if (font->bitmaps) memset(font->bitmaps, 0, sizeof(void*) * size_t(n));
    }
    if (ok) {
        const int over = font->config.oversample_h ? font->config.oversample_h : 1;
        // Stretches outlines horizontally only, in 16.16 fixed point. Horizontal measures are
        // divided by over again below, so a bitmap may be 30 texels wide while its quad is 10
        // units.
        FT_Matrix stretch{FT_Fixed(over) << 16, 0, 0, 1 << 16};
        FT_Set_Transform(face, &stretch, nullptr);
        font->info.ascent = float(face->size->metrics.ascender) / 64.0f;
        font->info.descent = float(face->size->metrics.descender) / 64.0f;
        for (int i = 0; i < n && ok; ++i) {
            // Zeroed before any continue, so the bake skips a glyph that is missing or has no
            // pixels.
            font->bitmap_w[i] = font->bitmap_h[i] = 0;
            const nk_rune c = font->first_codepoint + nk_rune(i);
            const FT_UInt index = FT_Get_Char_Index(face, c);
            // A missing or failing glyph does not fail the font; its codepoint stays 0 and
            // FontGlyph answers with the fallback.
            if (!index || FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_NO_HINTING)) continue;
            const FT_GlyphSlot slot = face->glyph;
            nk_font_glyph& g = font->glyphs[i];
            g.codepoint = c;
            // Codepoint and advance are set before the bitmap test, so a space, which has no
            // pixels, still takes up width.
            g.xadvance = float(slot->advance.x) / 64.0f / float(over);
            const FT_Bitmap& bm = slot->bitmap;
            if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.width == 0 || bm.rows == 0) continue;
            const int w = int(bm.width), h = int(bm.rows);
            auto* bytes = static_cast<unsigned char*>(Alloc(atlas->temporary, size_t(w) * size_t(h)));
            if (!bytes) {
                ok = false;
                break;
            }
            // Rows are copied one by one because FreeType's pitch can be larger than the width,
            // while the copy is tightly packed.
            for (int y = 0; y < h; ++y) memcpy(bytes + y * w, bm.buffer + y * bm.pitch, size_t(w));
            font->bitmaps[i] = bytes;
            font->bitmap_w[i] = w;
            font->bitmap_h[i] = h;
            g.x0 = float(slot->bitmap_left) / float(over);
            // bitmap_top counts upwards from the baseline and y0 downwards from the top of the
            // line: an ascent of 15 and a top of 11 give 4.
            g.y0 = font->info.ascent - float(slot->bitmap_top);
            g.w = float(w) / float(over);
            g.h = float(h);
            g.x1 = g.x0 + g.w;
            g.y1 = g.y0 + g.h;
        }
    }
    // The face reads from the caller's memory, and it is closed here, so that memory is needed
    // only until the add call returns.
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ok;
}

// Also takes a half-built font: the struct was zeroed at creation, so parts not yet allocated are
// null.
void DropFont(nk_font_atlas* atlas, nk_font* font) {
    FreeBitmaps(atlas, font);
    Free(atlas->permanent, font->glyphs);
    Free(atlas->permanent, font);
}

}  // namespace

extern "C" {

struct nk_font_config nk_font_config(float pixel_height) {
    struct nk_font_config c{};
    c.size = pixel_height;
    c.oversample_h = 3;
    c.oversample_v = 1;
    c.pixel_snap = nk_false;
    c.range = kLatin1;
    c.fallback_glyph = '?';
    return c;
}

void nk_font_atlas_init_custom(struct nk_font_atlas* atlas, const struct nk_allocator* persistent,
                               const struct nk_allocator* transient) {
    // Overwrites the whole atlas without freeing anything, so an atlas that already holds fonts
    // has to go through clear first.
    if (!atlas) return;
    memset(atlas, 0, sizeof(*atlas));
    if (persistent) atlas->permanent = *persistent;
    if (transient) atlas->temporary = *transient;
}

void nk_font_atlas_begin(struct nk_font_atlas* atlas) {
    // Without both alloc callbacks begun stays false, and the later add and bake calls return
    // null.
    if (!atlas || !atlas->permanent.alloc || !atlas->temporary.alloc) return;
    atlas->begun = nk_true;
}

struct nk_font* nk_font_atlas_add_from_memory(struct nk_font_atlas* atlas, const void* memory, size_t size,
                                              float height, const struct nk_font_config* config) {
    // Adding is refused once baked, because the texture is already laid out. The !(height > 0.0f)
    // form also refuses NaN.
    if (!atlas || !atlas->begun || atlas->baked || !memory || !size || !(height > 0.0f) ||
        height > kMaxPixelHeight)
        return nullptr;
    struct nk_font_config c = config ? *config : nk_font_config(height);
    // The height argument wins over any size in the caller's config.
    c.size = height;
    nk_rune first = 0;
    const int count = RangeCount(c.range, &first);
    if (count <= 0) return nullptr;
    auto* font = static_cast<nk_font*>(Alloc(atlas->permanent, sizeof(nk_font)));
    if (!font) return nullptr;
    memset(font, 0, sizeof(*font));
    font->config = c;
    font->info.height = height;
    font->first_codepoint = first;
    font->glyph_count = count;
    font->glyphs = static_cast<nk_font_glyph*>(Alloc(atlas->permanent, sizeof(nk_font_glyph) * size_t(count)));
    // The comma expression clears the glyph table between its allocation and Rasterise and yields
    // false, so the chain goes on. FontGlyph depends on the zeros to recognise missing glyphs.
    if (!font->glyphs || (memset(font->glyphs, 0, sizeof(nk_font_glyph) * size_t(count)), false) ||
        !Rasterise(atlas, font, memory, size)) {
        DropFont(atlas, font);
        return nullptr;
    }
    // Looked up while fallback is still null, so a fallback character the face lacks leaves it
    // null, and unknown characters then add no width.
    font->fallback = FontGlyph(font, c.fallback_glyph);
    font->handle.userdata.ptr = font;
    font->handle.height = height;
    font->handle.width = &FontTextWidth;
    font->handle.query = &FontQueryGlyph;
    // Appended at the end, and only after every step succeeded, so the bake sees complete fonts in
    // the order they were added.
    nk_font** tail = &atlas->fonts;
    while (*tail) tail = &(*tail)->next;
    *tail = font;
    ++atlas->font_num;
    if (!atlas->default_font) atlas->default_font = font;
    return font;
}

struct nk_font* nk_font_atlas_add_default(struct nk_font_atlas* atlas, float height,
                                          const struct nk_font_config* config) {
    // The end symbol marks one past the last byte, so the difference is the size of the face.
    return nk_font_atlas_add_from_memory(atlas, nk_default_face, size_t(nk_default_face_end - nk_default_face),
                                         height, config);
}

const void* nk_font_atlas_bake(struct nk_font_atlas* atlas, int* width, int* height,
                               enum nk_font_atlas_format format) {
    // Cleared first, so every failing path leaves both sizes at 0.
    if (width) *width = 0;
    if (height) *height = 0;
    if (!atlas || !atlas->begun || atlas->baked || !width || !height) return nullptr;
    // Wide enough for the widest glyph.
    int atlasWidth = 512;
    for (nk_font* f = atlas->fonts; f; f = f->next)
        for (int i = 0; i < f->glyph_count; ++i)
            while (f->bitmap_w[i] + 5 > atlasWidth && atlasWidth < kMaxAtlasWidth) atlasWidth *= 2;
    // Shelves from the top left; the white pixel first, each rectangle with
    // a pixel of space around it.
    int x = 4, y = 0, shelf = 3;
    for (nk_font* f = atlas->fonts; f; f = f->next) {
        for (int i = 0; i < f->glyph_count; ++i) {
            // A dry run of the packing to learn the height, with a pixel added to the right and
            // below each glyph. At x = 500 in a 512 wide atlas, a 20 wide bitmap needs 21, so it
            // starts a new shelf at x = 0.
            const int w = f->bitmap_w[i] + 1, h = f->bitmap_h[i] + 1;
            if (w <= 1) continue;
            if (w > atlasWidth) return nullptr;
            if (x + w > atlasWidth) {
                x = 0;
                y += shelf;
                shelf = 0;
            }
            x += w;
            shelf = h > shelf ? h : shelf;
        }
    }
    // Rounds the height up to a multiple of 4: 61 becomes 64.
    const int h = (y + shelf + 3) & ~3;
    if (h > kMaxAtlasHeight) return nullptr;
    const size_t texels = size_t(atlasWidth) * size_t(h);
    const size_t bytes = texels * (format == NK_FONT_ATLAS_RGBA32 ? 4 : 1);
    auto* alpha = static_cast<unsigned char*>(Alloc(atlas->temporary, texels));
    void* pixel = Alloc(atlas->temporary, bytes);
    // Either allocation may have failed and Free ignores null. baked is still false and the
    // bitmaps are untouched, so the bake can be tried again.
    if (!alpha || !pixel) {
        Free(atlas->temporary, alpha);
        Free(atlas->temporary, pixel);
        return nullptr;
    }
    memset(alpha, 0, texels);
    // Fills a 2 by 2 block in the top left corner; packing starts at x = 4 on a shelf of 3, which
    // keeps glyphs off it.
    for (int i = 0; i < 4; ++i) alpha[(i / 2) * atlasWidth + i % 2] = 0xFF;
    atlas->white = {0.5f, 0.5f};
    // Repeats the dry run with real copies. Start values and wrap test must match the first pass
    // exactly, or rows could land beyond the computed height.
    x = 4, y = 0, shelf = 3;
    const float fw = float(atlasWidth), fh = float(h);
    for (nk_font* f = atlas->fonts; f; f = f->next) {
        for (int i = 0; i < f->glyph_count; ++i) {
            const int gw = f->bitmap_w[i], gh = f->bitmap_h[i];
            if (gw <= 0) continue;
            if (x + gw + 1 > atlasWidth) {
                x = 0;
                y += shelf;
                shelf = 0;
            }
            for (int r = 0; r < gh; ++r)
                memcpy(alpha + size_t(y + r) * size_t(atlasWidth) + size_t(x), f->bitmaps[i] + r * gw, size_t(gw));
            nk_font_glyph& g = f->glyphs[i];
            // Coordinates are fractions of the texture: x = 4 and a width of 24 in 512 run from
            // 4/512 to 28/512.
            g.u0 = float(x) / fw;
            g.v0 = float(y) / fh;
            g.u1 = float(x + gw) / fw;
            g.v1 = float(y + gh) / fh;
            x += gw + 1;
            shelf = gh + 1 > shelf ? gh + 1 : shelf;
        }
        // The bitmaps are gone from here on, which is why baked must block a second bake.
        FreeBitmaps(atlas, f);
    }
    if (format == NK_FONT_ATLAS_RGBA32) {
        auto* out = static_cast<unsigned char*>(pixel);
        for (size_t i = 0; i < texels; ++i) {
            // Colour is white throughout and the coverage goes to alpha, so a tint multiplied in
            // gives the text its colour.
            out[4 * i + 0] = out[4 * i + 1] = out[4 * i + 2] = 0xFF;
            out[4 * i + 3] = alpha[i];
        }
    } else {
        memcpy(pixel, alpha, texels);
    }
    Free(atlas->temporary, alpha);
    // The atlas keeps ownership; the returned pointer is valid until nk_font_atlas_end or
    // nk_font_atlas_clear.
    atlas->pixel = pixel;
    atlas->tex_width = atlasWidth;
    atlas->tex_height = h;
    atlas->baked = nk_true;
    *width = atlasWidth;
    *height = h;
    return pixel;
}

void nk_font_atlas_end(struct nk_font_atlas* atlas, nk_handle texture, struct nk_draw_null_texture* null) {
    if (!atlas || !atlas->baked) {
        if (null) *null = {};
        return;
    }
    for (nk_font* f = atlas->fonts; f; f = f->next) f->texture = f->handle.texture = texture;
    if (null) {
        null->texture = texture;
        // Points to the centre of the first white texel, 0.5 / 512 in a 512 wide atlas, so shapes
        // without a texture sample plain white.
        null->uv = {atlas->white.x / float(atlas->tex_width), atlas->white.y / float(atlas->tex_height)};
    }
    // The caller must have uploaded the pixels before this call. Fonts and glyph tables stay,
    // since measuring and queries still use them.
    Free(atlas->temporary, atlas->pixel);
    atlas->pixel = nullptr;
}

void nk_font_atlas_clear(struct nk_font_atlas* atlas) {
    if (!atlas) return;
    for (nk_font* f = atlas->fonts; f;) {
        // Read before DropFont, which frees the node that holds the link.
        nk_font* next = f->next;
        DropFont(atlas, f);
        f = next;
    }
    Free(atlas->temporary, atlas->pixel);
    // The allocators are saved across the wipe so the atlas can be used again, but begun is
    // cleared and nk_font_atlas_begin must come first.
    const nk_allocator permanent = atlas->permanent, temporary = atlas->temporary;
    memset(atlas, 0, sizeof(*atlas));
    atlas->permanent = permanent;
    atlas->temporary = temporary;
}

}  // extern "C"
