#pragma once
// The launcher's back end for our nuklear stand-in, in place of the kit's GDI
// one: draws a pass's commands into a 32-bit pixel buffer (0x00RRGGBB) with
// fonts rasterised by FreeType.
//
// [X] nk_pixelfont_create / nk_pixelfont_del: a TrueType font at one pixel height;
//     Latin-1 glyphs are rendered once at creation, others draw as '?'
// [X] nk_pixels_render: clears, then draws filled and outlined rectangles,
//     filled triangles and text, clipped to the buffer
// [ ] images, curves, circles, arcs, polygons, scissors: not drawn
#include "nuklear/nuklear.h"

struct NkPixelFont;

// Null when the file cannot be read as a font (after a log line).
NkPixelFont* nk_pixelfont_create(const char* path, int pixelHeight);
void nk_pixelfont_del(NkPixelFont* font);
// The kit's view of the font: hand it to nk_init_fixed.
const struct nk_user_font* nk_pixelfont_user(const NkPixelFont* font);

void nk_pixels_render(struct nk_context* ctx, uint32_t* pixels, int width, int height, int stride,
                      struct nk_color clear);
