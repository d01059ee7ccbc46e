// The stand-in's named windows and their style stacks: what a script GUI
// opens each frame.
#include <string.h>

#include "nuklear/nuklear.h"
#include "nuklear/nuklear_internal.h"

using Rect = struct nk_rect;

namespace {

// Compares only as many characters as CreateWindow stores, so longer names that share that prefix
// mean the same window.
nk_window* FindWindow(nk_context* ctx, const char* name) {
    for (nk_window& w : ctx->windows)
        if (w.used && strncmp(w.name, name, NK_WINDOW_NAME - 1) == 0) return &w;
    return nullptr;
}

// Takes the first unused slot and clears it whole, so nothing of an earlier window remains. Null
// when every slot is in use.
nk_window* CreateWindow(nk_context* ctx, const char* name) {
    for (nk_window& w : ctx->windows) {
        if (w.used) continue;
        w = {};
        w.used = nk_true;
        strncpy(w.name, name, NK_WINDOW_NAME - 1);
        return &w;
    }
    return nullptr;
}

// Saves the value at address and then overwrites it. On a null address or a full stack nothing
// changes and the call returns false, so it must not be matched by a pop. The address has to stay
// valid until then.
template <class Saved, class T, int N>
nk_bool PushSaved(Saved (&stack)[N], int& count, T* address, T value) {
    if (!address || count >= N) return nk_false;
    stack[count].address = address;
    stack[count].value = *address;
    ++count;
    *address = value;
    return nk_true;
}

// Restores in reverse order, so two pushes on one address unwind to the first value. An empty
// stack returns false.
template <class Saved, int N>
nk_bool PopSaved(Saved (&stack)[N], int& count) {
    if (count <= 0) return nk_false;
    --count;
    *stack[count].address = stack[count].value;
    return nk_true;
}

}  // namespace

extern "C" {

// The lowest byte is red and the highest is alpha: 0xFF0000FF is opaque red.
struct nk_color nk_rgba_u32(uint32_t c) {
    return {nk_byte(c & 0xFF), nk_byte((c >> 8) & 0xFF), nk_byte((c >> 16) & 0xFF), nk_byte((c >> 24) & 0xFF)};
}

struct nk_image nk_image_id(int id) {
    nk_image image{};
    image.handle.id = id;
    return image;
}

// Opens or reuses the window called name, makes it current and records its frame. A begin inside
// an open window is refused, as is a new name when the table is full.
nk_bool nk_begin_titled(struct nk_context* ctx, const char* name, const char* title, Rect bounds, nk_flags flags) {
    if (!ctx || !name || !title || ctx->in_window) return nk_false;
    nk_window* win = FindWindow(ctx, name);
    if (!win) {
        win = CreateWindow(ctx, name);
        if (!win) return nk_false;
        win->bounds = bounds;
        // A new window comes to the front.
        ctx->active = win;
    } else if (!(flags & (NK_WINDOW_MOVABLE | NK_WINDOW_SCALABLE))) {
        // A fixed window follows the script's bounds each time; a movable or scalable one keeps
        // the bounds it already has.
        win->bounds = bounds;
    }
    if (!ctx->active) ctx->active = win;
    win->flags = flags;
    // Stamps the window with the context's present sequence number.
    win->seq = ctx->seq;
    win->hidden = nk_false;
    ctx->in_window = nk_true;
    ctx->current = win;

    nk_command_buffer* out = &win->buffer;
    out->base = ctx;
    out->use_clipping = nk_true;
    out->clip = nk_rect(-8192.0f, -8192.0f, 16384.0f, 16384.0f);
    const nk_style_window& s = ctx->style.window;
    float header = 0.0f;
    // Without a font there is no height to measure, so the title bar is left out.
    if ((flags & NK_WINDOW_TITLE) && ctx->style.font) header = ctx->style.font->height + 8.0f;
    const Rect b = win->bounds;
    // With padding 4 and a font height of 16 the header is 24, so bounds of 0, 0, 200, 100 leave
    // content at 4, 28 sized 192 by 68.
    win->content = nk_rect(b.x + s.padding.x, b.y + header + s.padding.y, b.w - 2.0f * s.padding.x,
                           b.h - header - 2.0f * s.padding.y);
    if (win->content.w < 0) win->content.w = 0;
    if (win->content.h < 0) win->content.h = 0;
    // Recorded back to front: background, header, title, border. The scissor comes last so that it
    // does not cut the frame itself.
    nk_fill_rect(out, b, s.rounding, s.fixed_background.data.color);
    if (header > 0.0f) {
        nk_fill_rect(out, nk_rect(b.x, b.y, b.w, header), 0, s.header.data.color);
        nk_draw_text(out, nk_rect(b.x + s.padding.x, b.y + 4.0f, b.w - 2.0f * s.padding.x, header - 8.0f), title,
                     int(strlen(title)), ctx->style.font, s.header.data.color, s.header_text);
    }
    if ((flags & NK_WINDOW_BORDER) && s.border > 0.0f) nk_stroke_rect(out, b, s.rounding, s.border, s.border_color);
    nk_push_scissor(out, win->content);
    return nk_true;
}

// With no current window this and the content query below return an empty rectangle at the origin.
Rect nk_window_get_bounds(const struct nk_context* ctx) {
    if (!ctx || !ctx->current) return nk_rect(0, 0, 0, 0);
    return ctx->current->bounds;
}

Rect nk_window_get_content_region(struct nk_context* ctx) {
    if (!ctx || !ctx->current) return nk_rect(0, 0, 0, 0);
    return ctx->current->content;
}

nk_bool nk_window_has_focus(const struct nk_context* ctx) {
    return ctx && ctx->current && ctx->current == ctx->active;
}

// The right and bottom edges are outside: x 10 with width 5 is hit from 10 to just under 15.
nk_bool nk_window_is_hovered(struct nk_context* ctx) {
    if (!ctx || !ctx->current || ctx->current->hidden) return nk_false;
    const Rect b = ctx->current->bounds;
    const struct nk_vec2 p = ctx->input.mouse.pos;
    return p.x >= b.x && p.x < b.x + b.w && p.y >= b.y && p.y < b.y + b.h;
}

// The buffer belongs to the window, so the caller only borrows it.
struct nk_command_buffer* nk_window_get_canvas(struct nk_context* ctx) {
    return ctx && ctx->current ? &ctx->current->buffer : nullptr;
}

// Each value type has its own stack and count, so a push must be undone by the pop of the same
// type; the order between different types is free unless they overlap.
nk_bool nk_style_push_vec2(struct nk_context* ctx, struct nk_vec2* address, struct nk_vec2 value) {
    return ctx && PushSaved(ctx->stacks.vec2s, ctx->stacks.vec2_count, address, value);
}
nk_bool nk_style_push_float(struct nk_context* ctx, float* address, float value) {
    return ctx && PushSaved(ctx->stacks.floats, ctx->stacks.float_count, address, value);
}
nk_bool nk_style_push_color(struct nk_context* ctx, struct nk_color* address, struct nk_color value) {
    return ctx && PushSaved(ctx->stacks.colors, ctx->stacks.color_count, address, value);
}
nk_bool nk_style_push_style_item(struct nk_context* ctx, struct nk_style_item* address, struct nk_style_item value) {
    return ctx && PushSaved(ctx->stacks.items, ctx->stacks.item_count, address, value);
}
nk_bool nk_style_pop_vec2(struct nk_context* ctx) { return ctx && PopSaved(ctx->stacks.vec2s, ctx->stacks.vec2_count); }
nk_bool nk_style_pop_float(struct nk_context* ctx) {
    return ctx && PopSaved(ctx->stacks.floats, ctx->stacks.float_count);
}
nk_bool nk_style_pop_color(struct nk_context* ctx) {
    return ctx && PopSaved(ctx->stacks.colors, ctx->stacks.color_count);
}
nk_bool nk_style_pop_style_item(struct nk_context* ctx) {
    return ctx && PopSaved(ctx->stacks.items, ctx->stacks.item_count);
}

}  // extern "C"
