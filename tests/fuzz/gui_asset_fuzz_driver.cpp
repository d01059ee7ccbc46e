/*
 * Decodes the input as an image, then adds the same bytes twice to a font atlas, at heights 13 and
 * 40, and bakes it. CountingHeap supplies both of the atlas's allocators, so its count of live
 * blocks must be back at 0 once the atlas is cleared. Both halves run for each input, and both
 * must hold.
 */
#include "fuzz/gui_asset_fuzz_driver.h"

#include <cstdlib>
#include <initializer_list>

#include "nuklear/nuklear.h"
#include "tavik/ui/markup_image.h"

namespace tavik::fuzz {

namespace {

// The allocator keeps this object's address, so the heap must stay in place while the atlas uses
// it; a copy would still count on the first one.
struct CountingHeap {
    long live = 0;
    nk_allocator kit{};
    CountingHeap() {
        kit.userdata.ptr = this;
        kit.alloc = [](nk_handle h, void*, size_t size) -> void* {
            // malloc may answer null for a size of 0, which would look like a failed allocation,
            // so one byte is asked for instead.
            void* p = std::malloc(size ? size : 1);
            if (p) ++static_cast<CountingHeap*>(h.ptr)->live;
            return p;
        };
        kit.free = [](nk_handle h, void* p) {
            if (!p) return;
            --static_cast<CountingHeap*>(h.ptr)->live;
            std::free(p);
        };
    }
};

bool BakeFont(const u8* data, size_t size) {
    CountingHeap heap;
    nk_font_atlas atlas;
    nk_font_atlas_init_custom(&atlas, &heap.kit, &heap.kit);
    nk_font_atlas_begin(&atlas);
    const struct nk_font_config config = nk_font_config(0);
    bool ok = true;
    nk_font* small = nk_font_atlas_add_from_memory(&atlas, data, size, 13.0f, &config);
    nk_font* large = nk_font_atlas_add_from_memory(&atlas, data, size, 40.0f, &config);
    int w = 0, h = 0;
    const auto* pixels = static_cast<const u8*>(nk_font_atlas_bake(&atlas, &w, &h, NK_FONT_ATLAS_RGBA32));
    if (pixels) {
        // The white pixel, and every glyph inside the texture.
        ok = w > 0 && h > 0 && pixels[3] == 0xFF;
        for (nk_font* f : {small, large}) {
            // A size whose font was refused is null here, while the other may still have baked.
            if (!f) continue;
            for (int i = 0; i < f->glyph_count; ++i) {
                const nk_font_glyph& g = f->glyphs[i];
                ok = ok && g.u0 >= 0 && g.u1 <= 1 && g.v0 >= 0 && g.v1 <= 1;
            }
            // The text is 9 bytes: 6 for the word and its space, 2 for a valid two-byte character,
            // and 0xFF, which is never valid in UTF-8.
            const float width = f->handle.width(f->handle.userdata, f->handle.height, "Hello \xC3\xA9\xFF", 9);
            ok = ok && width >= 0;
        }
        nk_handle texture;
        texture.id = 1;
        nk_draw_null_texture null{};
        nk_font_atlas_end(&atlas, texture, &null);
    } else {
        // A bake that fails must leave no size behind.
        ok = w == 0 && h == 0;
    }
    nk_font_atlas_clear(&atlas);
    return ok && heap.live == 0;
}

}  // namespace

bool RunGuiAssetInput(const u8* data, size_t size) {
    bool ok = true;
    u32 w = 0, h = 0;
    if (u8* pixels = DecodeMarkupImage(data, size, &w, &h)) {
        ok = w > 0 && h > 0;
        FreeMarkupImage(pixels);
    }
    return BakeFont(data, size) && ok;
}

}  // namespace tavik::fuzz
