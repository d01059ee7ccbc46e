/*
 * Turns a font file into a table of coverage bitmaps and paints a recorded nuklear pass into a
 * caller's pixel buffer on the CPU. FreeType is needed only while the font is built; afterwards
 * text is measured and drawn from the stored table. Layout reaches the font through the callback
 * in its nk_user_font, and drawing reaches it through the same userdata pointer, so both use the
 * same advances. The font must therefore outlive any context and any recorded commands that refer
 * to it. Rendering clears the buffer, then walks the commands in list order, blending each one
 * over what is already there.
 */
#include "nuklear/nuklear_pixels.h"

#include <stdlib.h>
#include <string.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "tavik/core/log.h"

namespace {

// Codes 32 to 255 get one slot each, 224 in all; slot i holds code 32 + i.
constexpr int kFirstGlyph = 32;
constexpr int kGlyphCount = 256 - kFirstGlyph;

// One slot of the table. A slot that stays all zero marks a character that could not be rendered.
struct Glyph {
    int left, top;  // bitmap offset from the pen, top above the baseline
    int width, rows;
    int advance;
    uint32_t offset;  // into the coverage bytes
};

}  // namespace

// A single heap block whose user.userdata points back at the block itself, so it must not be
// copied or moved. It owns coverage.
struct NkPixelFont {
    nk_user_font user;
    int ascender;
    Glyph glyphs[kGlyphCount];
    uint8_t* coverage;
};

namespace {

// Never returns null. A control code, or a slot with no advance, falls back to '?'; a space is
// exempt because it has nothing to draw in any case.
const Glyph* Find(const NkPixelFont* font, unsigned char c) {
    const int index = c >= kFirstGlyph ? c - kFirstGlyph : '?' - kFirstGlyph;
    const Glyph* g = &font->glyphs[index];
    if (g->advance == 0 && c != ' ') g = &font->glyphs['?' - kFirstGlyph];
    return g;
}

// The width callback nuklear calls. The requested height is ignored since the font exists at one
// size, and the sum uses the same whole-pixel advances as DrawText's pen.
float TextWidth(nk_handle handle, float, const char* text, int length) {
    const NkPixelFont* font = static_cast<const NkPixelFont*>(handle.ptr);
    int width = 0;
    for (int i = 0; i < length; ++i) width += Find(font, static_cast<unsigned char>(text[i]))->advance;
    return static_cast<float>(width);
}

// Mixes c over dst with alpha from 0 to 255; a larger alpha would wrap inv. Adding 127 rounds to
// nearest: white at alpha 128 over black gives (32640 + 127) / 255 = 128. The top byte of the
// result is 0.
uint32_t Blend(uint32_t dst, nk_color c, unsigned alpha) {
    const unsigned inv = 255 - alpha;
    const unsigned r = (c.r * alpha + ((dst >> 16) & 0xFF) * inv + 127) / 255;
    const unsigned g = (c.g * alpha + ((dst >> 8) & 0xFF) * inv + 127) / 255;
    const unsigned b = (c.b * alpha + (dst & 0xFF) * inv + 127) / 255;
    return (r << 16) | (g << 8) | b;
}

struct Target {
    uint32_t* pixels;
    int width, height, stride;  // stride in pixels

    // The right and bottom edges are exclusive. After clipping, an empty or fully outside
    // rectangle leaves the loops nothing to do.
    void Fill(int x0, int y0, int x1, int y1, nk_color c) {
        if (x0 < 0) x0 = 0;
        if (y0 < 0) y0 = 0;
        if (x1 > width) x1 = width;
        if (y1 > height) y1 = height;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) pixels[y * stride + x] = Blend(pixels[y * stride + x], c, c.a);
    }
};

// Scan-converts row by row, so the corners may come in either winding order.
void DrawTriangle(Target& t, const nk_command_triangle_filled& cmd) {
    const int xs[3] = {cmd.ax, cmd.bx, cmd.cx}, ys[3] = {cmd.ay, cmd.by, cmd.cy};
    int minY = ys[0], maxY = ys[0];
    for (int y : ys) {
        minY = y < minY ? y : minY;
        maxY = y > maxY ? y : maxY;
    }
    for (int y = minY; y <= maxY; ++y) {
        // The span the three edges cut from this row's centre line.
        float lo = 1e9f, hi = -1e9f;
        const float cy = static_cast<float>(y) + 0.5f;
        for (int e = 0; e < 3; ++e) {
            const float ax = static_cast<float>(xs[e]), ay = static_cast<float>(ys[e]);
            const float bx = static_cast<float>(xs[(e + 1) % 3]), by = static_cast<float>(ys[(e + 1) % 3]);
            // Skips an edge that does not cross the centre line. Horizontal edges always end here,
            // which keeps by - ay below from being zero.
            if ((cy < ay) == (cy < by)) continue;
            const float x = ax + (cy - ay) / (by - ay) * (bx - ax);
            lo = x < lo ? x : lo;
            hi = x > hi ? x : hi;
        }
        // Rounding picks the pixels whose centres lie inside the span: lo 2.4 and hi 5.6 fill
        // columns 2 to 5. A row no edge crosses keeps lo above hi and is skipped.
        if (lo <= hi) t.Fill(static_cast<int>(lo + 0.5f), y, static_cast<int>(hi + 0.5f), y + 1, cmd.color);
    }
}

// cmd.y is the top of the text, so the baseline lies one ascender below it. With y 10, ascender 12
// and a glyph top of 9, the first bitmap row lands on row 13.
void DrawText(Target& t, const nk_command_text& cmd) {
    const NkPixelFont* font = static_cast<const NkPixelFont*>(cmd.font->userdata.ptr);
    if (!font) return;
    int pen = cmd.x;
    const int baseline = cmd.y + font->ascender;
    for (int i = 0; i < cmd.length; ++i) {
        const Glyph* g = Find(font, static_cast<unsigned char>(cmd.string[i]));
        const uint8_t* cover = font->coverage + g->offset;
        for (int row = 0; row < g->rows; ++row) {
            const int y = baseline - g->top + row;
            if (y < 0 || y >= t.height) continue;
            for (int col = 0; col < g->width; ++col) {
                const int x = pen + g->left + col;
                if (x < 0 || x >= t.width) continue;
                // Scales the glyph's coverage by the text colour's own alpha, so translucent text
                // keeps its smooth edges.
                const unsigned a = cover[row * g->width + col] * cmd.foreground.a / 255;
                if (a) t.pixels[y * t.stride + x] = Blend(t.pixels[y * t.stride + x], cmd.foreground, a);
            }
        }
        pen += g->advance;
    }
}

}  // namespace

NkPixelFont* nk_pixelfont_create(const char* path, int pixelHeight) {
    FT_Library library;
    if (FT_Init_FreeType(&library) != 0) {
        tqLogError("Launcher", "FreeType cannot start");
        return nullptr;
    }
    FT_Face face;
    if (!path || FT_New_Face(library, path, 0, &face) != 0) {
        tqLogError("Launcher", "Cannot load the font %s", path ? path : "(none)");
        FT_Done_FreeType(library);
        return nullptr;
    }
    // Zeroed memory matters: slots skipped below keep advance 0, which Find reads as missing.
    NkPixelFont* font = static_cast<NkPixelFont*>(calloc(1, sizeof(NkPixelFont)));
    if (font && FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelHeight > 0 ? pixelHeight : 16)) == 0) {
        // Two passes: sizes first, then the coverage in one block.
        size_t total = 0;
        for (int pass = 0; pass < 2 && font; ++pass) {
            uint32_t offset = 0;
            for (int i = 0; i < kGlyphCount; ++i) {
                // Each load overwrites the face's single glyph slot, so the bitmap has to be
                // copied out before the next character.
                if (FT_Load_Char(face, static_cast<FT_ULong>(kFirstGlyph + i), FT_LOAD_RENDER) != 0) continue;
                const FT_GlyphSlot slot = face->glyph;
                const FT_Bitmap& bitmap = slot->bitmap;
                if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.rows != 0) continue;
                Glyph& g = font->glyphs[i];
                g.left = slot->bitmap_left;
                g.top = slot->bitmap_top;
                g.width = static_cast<int>(bitmap.width);
                g.rows = static_cast<int>(bitmap.rows);
                // FreeType gives advances in 1/64 pixel; the shift keeps whole pixels, so 640
                // becomes 10.
                g.advance = static_cast<int>(slot->advance.x >> 6);
                g.offset = offset;
                // Rows are stored tightly packed, while FreeType's rows are pitch bytes apart,
                // hence one copy per row.
                if (pass == 1)
                    for (int row = 0; row < g.rows; ++row)
                        memcpy(font->coverage + offset + row * g.width, bitmap.buffer + row * bitmap.pitch,
                               static_cast<size_t>(g.width));
                offset += static_cast<uint32_t>(g.width * g.rows);
            }
            if (pass == 0) {
                total = offset;
                // The extra byte keeps the request above zero even when no glyph has any pixels.
                font->coverage = static_cast<uint8_t*>(calloc(total + 1, 1));
                if (!font->coverage) {
                    free(font);
                    font = nullptr;
                }
            }
        }
        if (font) {
            font->ascender = static_cast<int>(face->size->metrics.ascender >> 6);
            font->user.userdata.ptr = font;
            // The descender is negative, so subtracting it adds the part below the baseline: 832
            // and -192 give 1024, or 16 pixels.
            font->user.height = static_cast<float>((face->size->metrics.ascender - face->size->metrics.descender) >> 6);
            font->user.width = &TextWidth;
        }
    } else if (font) {
        free(font);
        font = nullptr;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (!font) tqLogError("Launcher", "Cannot render the font %s", path);
    return font;
}

// Accepts null. The pointer from nk_pixelfont_user lies inside this block and dies with it.
void nk_pixelfont_del(NkPixelFont* font) {
    if (!font) return;
    free(font->coverage);
    free(font);
}

const struct nk_user_font* nk_pixelfont_user(const NkPixelFont* font) { return font ? &font->user : nullptr; }

// Stride counts pixels, not bytes, and may exceed width; the extra pixels of each row are left
// untouched. Unusable arguments return before anything is written.
void nk_pixels_render(struct nk_context* ctx, uint32_t* pixels, int width, int height, int stride,
                      struct nk_color clear) {
    if (!ctx || !pixels || width <= 0 || height <= 0 || stride < width) return;
    Target t{pixels, width, height, stride};
    const uint32_t background = (uint32_t{clear.r} << 16) | (uint32_t{clear.g} << 8) | clear.b;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[y * stride + x] = background;
    const nk_command* cmd;
    nk_foreach(cmd, ctx) {
        switch (cmd->type) {
            case NK_COMMAND_RECT_FILLED: {
                const auto& r = *reinterpret_cast<const nk_command_rect_filled*>(cmd);
                t.Fill(r.x, r.y, r.x + r.w, r.y + r.h, r.color);
                break;
            }
            case NK_COMMAND_RECT: {
                const auto& r = *reinterpret_cast<const nk_command_rect*>(cmd);
                const int w = r.line_thickness > 0 ? r.line_thickness : 1;
                t.Fill(r.x, r.y, r.x + r.w, r.y + w, r.color);
                t.Fill(r.x, r.y + r.h - w, r.x + r.w, r.y + r.h, r.color);
                // The side bands start below the top band and end above the bottom one, so a
                // translucent outline does not blend its corners twice.
                t.Fill(r.x, r.y + w, r.x + w, r.y + r.h - w, r.color);
                t.Fill(r.x + r.w - w, r.y + w, r.x + r.w, r.y + r.h - w, r.color);
                break;
            }
            case NK_COMMAND_TRIANGLE_FILLED:
                DrawTriangle(t, *reinterpret_cast<const nk_command_triangle_filled*>(cmd));
                break;
            case NK_COMMAND_TEXT:
                DrawText(t, *reinterpret_cast<const nk_command_text*>(cmd));
                break;
            default:
                break;
        }
    }
}
