/*
 * Turns mouse input and widget calls into two lists of drawing commands, one for the window and
 * one for popups, which a back end then walks. A pass feeds input between nk_input_begin and
 * nk_input_end, opens a window with nk_begin, sets a row, calls widgets, closes with nk_end, reads
 * the commands and finally calls nk_clear. A widget takes its rectangle from the layout on top of
 * the group stack, tests the mouse against it and pushes commands through Push. What lasts between
 * passes (button state, press position, the open popup) lives in nk_context. Widgets have no
 * stored identity: their id is their place in the pass, so an open popup stays with its combo
 * while the same number of widgets precede it.
 */
#include "nuklear/nuklear.h"
#include "nuklear/nuklear_internal.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

// The kit's functions nk_rect and nk_vec2 hide their structs' names.
using Rect = struct nk_rect;
using Vec2 = struct nk_vec2;

namespace {

constexpr size_t kAlign = alignof(max_align_t);

// Rounds up to the next multiple of kAlign; the mask works because an alignment is a power of two.
// With kAlign 16, 52 gives 67 & ~15 = 64, and 64 stays 64.
size_t AlignUp(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

// The left and top edges belong to the rectangle, the right and bottom ones do not, so a point on
// the border between two touching widgets hits one of them, not both.
nk_bool Inside(Rect r, Vec2 p) { return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h; }

using nk_internal::Push;
short S(float v) { return nk_internal::S16(v); }
unsigned short U(float v) { return nk_internal::U16(v); }

void FillRect(nk_context* ctx, int list, Rect r, nk_color c) {
    // Push returns null when the list has no room; the shape is then left out and drawing goes on.
    // The same holds for the other shape helpers.
    if (auto* cmd = static_cast<nk_command_rect_filled*>(
            Push(ctx, list, NK_COMMAND_RECT_FILLED, sizeof(nk_command_rect_filled)))) {
        cmd->x = S(r.x);
        cmd->y = S(r.y);
        cmd->w = U(r.w);
        cmd->h = U(r.h);
        cmd->color = c;
    }
}

void StrokeRect(nk_context* ctx, int list, Rect r, float thickness, nk_color c) {
    if (auto* cmd = static_cast<nk_command_rect*>(Push(ctx, list, NK_COMMAND_RECT, sizeof(nk_command_rect)))) {
        cmd->line_thickness = U(thickness);
        cmd->x = S(r.x);
        cmd->y = S(r.y);
        cmd->w = U(r.w);
        cmd->h = U(r.h);
        cmd->color = c;
    }
}

void Triangle(nk_context* ctx, int list, Rect r, nk_color c) {
    // Pointing down, in the middle of r.
    if (auto* cmd = static_cast<nk_command_triangle_filled*>(
            Push(ctx, list, NK_COMMAND_TRIANGLE_FILLED, sizeof(nk_command_triangle_filled)))) {
        // For r = (0, 0, 20, 20), s is 10 and the centre is (10, 10), which gives the corners (5,
        // 7), (15, 7) and (10, 14).
        const float s = (r.w < r.h ? r.w : r.h) * 0.5f;
        const float cx = r.x + r.w * 0.5f, cy = r.y + r.h * 0.5f;
        cmd->ax = S(cx - s * 0.5f);
        cmd->ay = S(cy - s * 0.3f);
        cmd->bx = S(cx + s * 0.5f);
        cmd->by = S(cy - s * 0.3f);
        cmd->cx = S(cx);
        cmd->cy = S(cy + s * 0.4f);
        cmd->color = c;
    }
}

void Text(nk_context* ctx, int list, Rect r, const char* text, nk_flags align, nk_color fg) {
    const nk_user_font* font = ctx->style.font;
    // Without a font there is nothing to measure or draw with, so text vanishes while boxes and
    // hit tests still work.
    if (!font || !text) return;
    const int length = static_cast<int>(strlen(text));
    if (length == 0) return;
    const float width = font->width ? font->width(font->userdata, font->height, text, length) : 0.f;
    const float pad = ctx->style.text.padding.x;
    float x = r.x + pad;
    if (align & NK_TEXT_ALIGN_CENTERED)
        x = r.x + (r.w - width) * 0.5f;
    else if (align & NK_TEXT_ALIGN_RIGHT)
        x = r.x + r.w - width - pad;
    const float y = r.y + (r.h - font->height) * 0.5f;
    // The command's size already counts one character of string, so adding length leaves exactly
    // the byte the terminator needs.
    if (auto* cmd = static_cast<nk_command_text*>(
            Push(ctx, list, NK_COMMAND_TEXT, sizeof(nk_command_text) + static_cast<size_t>(length)))) {
        // The characters are copied into the command but the font is kept as a pointer, so it must
        // stay alive until the back end has read the list.
        cmd->font = font;
        cmd->foreground = fg;
        cmd->x = S(x);
        cmd->y = S(y);
        cmd->w = U(width);
        cmd->h = U(font->height);
        cmd->height = font->height;
        cmd->length = length;
        memcpy(cmd->string, text, static_cast<size_t>(length));
        cmd->string[length] = 0;
    }
}

// The item's type is not looked at; the union has a colour as its sole member.
nk_color ItemColor(const nk_style_item& item) { return item.data.color; }

nk_layout_state* LayoutOf(nk_context* ctx) { return ctx->depth >= 0 ? &ctx->layout[ctx->depth] : nullptr; }

// The next slot of the current row; false outside a window.
nk_bool NextWidget(nk_context* ctx, Rect* out) {
    nk_layout_state* l = LayoutOf(ctx);
    // nk_begin and nk_group_begin zero the layout, so columns is 0 and widgets are refused until
    // nk_layout_row_dynamic has run at that level.
    if (!l || l->columns <= 0) return nk_false;
    const float spacing = ctx->style.window.spacing.x;
    // A full row wraps to a new one of the same height. The test comes before placing, so a row
    // that is exactly filled adds no empty row after it.
    if (l->index >= l->columns) {
        l->at_y += l->row_height + ctx->style.window.spacing.y;
        l->index = 0;
    }
    // The gaps are taken off first and the rest is shared equally. A width of 212 with 4 columns
    // and a spacing of 4 gives (212 - 12) / 4 = 50, with slots at offsets 0, 54, 108 and 162. The
    // height of bounds is not checked, so rows below the bottom are still handed out.
    const float width = (l->bounds.w - spacing * static_cast<float>(l->columns - 1)) / static_cast<float>(l->columns);
    out->x = l->bounds.x + static_cast<float>(l->index) * (width + spacing);
    out->y = l->at_y;
    out->w = width;
    out->h = l->row_height;
    ++l->index;
    // The new count is the widget's id, starting at 1. Callers read it straight after this call,
    // before another widget can raise it.
    ++ctx->widget_counter;
    return nk_true;
}

// Whether the mouse may act on a widget at r: not when an open popup of
// another widget covers the point.
nk_bool Reachable(const nk_context* ctx, Vec2 p, unsigned id) {
    return !(ctx->popup_open && ctx->popup_owner != id && Inside(ctx->popup, p));
}

nk_bool Hovered(const nk_context* ctx, Rect r, unsigned id) {
    return Inside(r, ctx->input.mouse.pos) && Reachable(ctx, ctx->input.mouse.pos, id);
}

// Released this pass, pressed inside r and still inside it.
nk_bool Clicked(const nk_context* ctx, Rect r, unsigned id) {
    const nk_mouse_button& b = ctx->input.mouse.buttons[NK_BUTTON_LEFT];
    // clicked counts the changes of this pass, so a press and release within one pass (count 2,
    // button up) is still a click, while a release followed by a new press is not. Both the press
    // point and the present one must be reachable, so a press on another widget's popup does not
    // click what lies below while that popup is open.
    return b.clicked && !b.down && Inside(r, b.clicked_pos) && Hovered(ctx, r, id) && Reachable(ctx, b.clicked_pos, id);
}

// Held down after a press inside r.
nk_bool Dragging(const nk_context* ctx, Rect r, unsigned id) {
    const nk_mouse_button& b = ctx->input.mouse.buttons[NK_BUTTON_LEFT];
    // The present mouse position is not tested, so a drag goes on after the mouse has left r.
    return b.down && Inside(r, b.clicked_pos) && Reachable(ctx, b.clicked_pos, id);
}

}  // namespace

namespace nk_internal {

// Appends a zeroed command of the given size and links it to the one before. Fields the caller
// leaves alone, such as rounding, read as 0. The result must be filled in before the next Push,
// since growing the list moves it and leaves older pointers dangling.
void* Push(nk_context* ctx, int list, nk_command_type type, size_t size) {
    nk_command_list& l = ctx->lists[list];
    // Offsets are aligned, not addresses, so the list's memory itself must start at an aligned
    // address.
    const size_t at = AlignUp(l.used);
    if (at + size > l.size && ctx->has_pool && list == 0) {
        size_t grown = l.size ? l.size : 4096;
        while (grown < at + size) grown *= 2;
        // The allocator gets no old block, so copying and freeing are done here. If it returns
        // null the old block is kept, and the new command is dropped below.
        char* memory = static_cast<char*>(ctx->pool.alloc(ctx->pool.userdata, nullptr, grown));
        if (memory) {
            // Commands link by offset, so a copy keeps the list whole.
            if (l.memory) {
                memcpy(memory, l.memory, l.used);
                ctx->pool.free(ctx->pool.userdata, l.memory);
            }
            l.memory = memory;
            l.size = grown;
        }
    }
    if (!l.memory || at + size > l.size) return nullptr;
    nk_command* cmd = reinterpret_cast<nk_command*>(l.memory + at);
    memset(cmd, 0, size);
    cmd->type = type;
    cmd->next = 0;
    // The previous command learns its successor's offset here. The last one keeps next at 0, which
    // is also the offset of the first command, so the end of a list is recognised by last and not
    // by next.
    if (l.has_last) reinterpret_cast<nk_command*>(l.memory + l.last)->next = at;
    l.last = at;
    l.has_last = nk_true;
    l.used = at + size;
    return cmd;
}

}  // namespace nk_internal

extern "C" {

struct nk_color nk_rgba(int r, int g, int b, int a) {
    // Out-of-range channels are clamped rather than wrapped: 300 becomes 255 and -5 becomes 0.
    auto c = [](int v) { return static_cast<nk_byte>(v < 0 ? 0 : v > 255 ? 255 : v); };
    return {c(r), c(g), c(b), c(a)};
}
struct nk_color nk_rgb(int r, int g, int b) {
    return nk_rgba(r, g, b, 255);
}
Rect nk_rect(float x, float y, float w, float h) { return {x, y, w, h}; }
Vec2 nk_vec2(float x, float y) { return {x, y}; }
struct nk_style_item nk_style_item_color(struct nk_color c) {
    nk_style_item item;
    item.type = NK_STYLE_ITEM_COLOR;
    item.data.color = c;
    return item;
}

// Sets colours and sizes but leaves the font alone. Fields not named here keep their value, which
// is zero when called from the init functions because they wipe the context first.
void nk_style_default(struct nk_context* ctx) {
    nk_style& s = ctx->style;
    const nk_color text = nk_rgb(175, 175, 175);
    s.text.color = text;
    s.text.padding = nk_vec2(4, 0);
    s.button.normal = nk_style_item_color(nk_rgb(50, 50, 50));
    s.button.hover = nk_style_item_color(nk_rgb(40, 40, 40));
    s.button.active = nk_style_item_color(nk_rgb(35, 35, 35));
    s.button.border_color = nk_rgb(65, 65, 65);
    s.button.text_normal = s.button.text_hover = s.button.text_active = text;
    s.button.border = 1;
    s.selectable.normal = s.selectable.hover = s.selectable.pressed = nk_style_item_color(nk_rgb(45, 45, 45));
    s.selectable.normal_active = s.selectable.hover_active = s.selectable.pressed_active =
        nk_style_item_color(nk_rgb(35, 35, 35));
    s.selectable.text_normal = s.selectable.text_hover = s.selectable.text_pressed = text;
    s.selectable.text_normal_active = s.selectable.text_hover_active = s.selectable.text_pressed_active = text;
    s.slider.normal = s.slider.hover = s.slider.active = nk_style_item_color(nk_rgba(0, 0, 0, 0));
    s.slider.bar_normal = nk_rgb(38, 38, 38);
    s.slider.bar_filled = nk_rgb(100, 100, 100);
    s.slider.cursor_normal = nk_style_item_color(nk_rgb(100, 100, 100));
    s.slider.cursor_hover = nk_style_item_color(nk_rgb(120, 120, 120));
    s.slider.cursor_active = nk_style_item_color(nk_rgb(150, 150, 150));
    s.slider.cursor_size = nk_vec2(16, 16);
    s.slider.bar_height = 8;
    s.combo.normal = s.combo.hover = s.combo.active = nk_style_item_color(nk_rgb(45, 45, 45));
    s.combo.border_color = nk_rgb(65, 65, 65);
    s.combo.label_normal = s.combo.label_hover = s.combo.label_active = text;
    s.combo.symbol_normal = text;
    s.combo.border = 1;
    s.window.fixed_background = nk_style_item_color(nk_rgb(45, 45, 45));
    s.window.background = nk_rgb(45, 45, 45);
    s.window.border_color = nk_rgb(65, 65, 65);
    s.window.group_border_color = nk_rgb(65, 65, 65);
    s.window.header = nk_style_item_color(nk_rgb(40, 40, 40));
    s.window.header_text = text;
    s.window.padding = nk_vec2(4, 4);
    s.window.group_padding = nk_vec2(4, 4);
    s.window.spacing = nk_vec2(4, 4);
    s.window.border = 1;
}

// Wipes the context without releasing anything it held, so a context set up by nk_init needs
// nk_free first. On too little memory the style is set but the lists stay empty and drawing is
// dropped.
nk_bool nk_init_fixed(struct nk_context* ctx, void* memory, size_t size, const struct nk_user_font* font) {
    if (!ctx) return nk_false;
    memset(ctx, 0, sizeof(*ctx));
    // Zero would mean inside a window, so the wiped value has to be replaced.
    ctx->depth = -1;
    nk_style_default(ctx);
    ctx->style.font = font;
    if (!memory || size < 2 * 256) return nk_false;
    // Three quarters for the window, the rest for popups.
    const size_t first = (size / 4 * 3) & ~(kAlign - 1);
    // The split is rounded down to the alignment so that the second list starts aligned whenever
    // memory does. With kAlign 16, a size of 1000 gives 750 rounded to 736 for the window and 264
    // for popups.
    ctx->lists[0].memory = static_cast<char*>(memory);
    ctx->lists[0].size = first;
    ctx->lists[1].memory = static_cast<char*>(memory) + first;
    ctx->lists[1].size = size - first;
    return nk_true;
}

nk_bool nk_init(struct nk_context* ctx, const struct nk_allocator* alloc, const struct nk_user_font* font) {
    if (!ctx) return nk_false;
    memset(ctx, 0, sizeof(*ctx));
    ctx->depth = -1;
    nk_style_default(ctx);
    ctx->style.font = font;
    if (!alloc || !alloc->alloc || !alloc->free) return nk_false;
    // The allocator struct is copied, so the caller's may go away; its functions and userdata are
    // used until nk_free.
    ctx->pool = *alloc;
    ctx->has_pool = nk_true;
    nk_command_list& l = ctx->lists[0];
    l.memory = static_cast<char*>(alloc->alloc(alloc->userdata, nullptr, 4096));
    // When the first allocation fails the size stays 0 and false is returned, yet the context
    // remains usable: Push asks the allocator again.
    l.size = l.memory ? 4096 : 0;
    return l.memory != nullptr;
}

void nk_free(struct nk_context* ctx) {
    if (!ctx) return;
    // Memory given to nk_init_fixed stays the caller's and is merely forgotten. Emptying the lists
    // makes a second call harmless.
    if (ctx->has_pool && ctx->lists[0].memory) ctx->pool.free(ctx->pool.userdata, ctx->lists[0].memory);
    ctx->lists[0] = {};
    ctx->lists[1] = {};
}

// Ends a frame, so it comes after the commands have been read: the next pushes overwrite them.
// Memory and its grown size are kept for reuse, and an open popup is left open.
void nk_clear(struct nk_context* ctx) {
    if (!ctx) return;
    for (nk_command_list& l : ctx->lists) {
        l.used = 0;
        l.last = 0;
        l.has_last = nk_false;
    }
    ctx->widget_counter = 0;
    // Windows the ending frame did not begin are gone.
    for (nk_window& w : ctx->windows) {
        if (!w.used || w.seq == ctx->seq) continue;
        // The pointer is dropped before the window is wiped, or active would refer to an unused
        // pool entry.
        if (ctx->active == &w) ctx->active = nullptr;
        w = {};
    }
    // Must follow the loop, which recognises the windows of the ending frame by the old number.
    ++ctx->seq;
}

// Clears what belongs to one pass. The down state and press position stay, so a drag can span many
// passes.
void nk_input_begin(struct nk_context* ctx) {
    nk_mouse& m = ctx->input.mouse;
    for (nk_mouse_button& b : m.buttons) b.clicked = 0;
    m.scroll_delta = nk_vec2(0, 0);
    m.prev = m.pos;
}

void nk_input_motion(struct nk_context* ctx, int x, int y) {
    ctx->input.mouse.pos = nk_vec2(static_cast<float>(x), static_cast<float>(y));
}

// Records a change of a button. Its position does not move the mouse: hover tests use the position
// from nk_input_motion, so that must be reported too.
void nk_input_button(struct nk_context* ctx, enum nk_buttons id, int x, int y, nk_bool down) {
    if (id < 0 || id >= NK_BUTTON_MAX) return;
    nk_mouse_button& b = ctx->input.mouse.buttons[id];
    // A repeated report of the same state is ignored; counting it would make a held or idle button
    // look freshly changed.
    if (b.down == (down != 0)) return;
    b.down = down != 0;
    b.clicked++;
    // A release leaves the press position in place, because Clicked compares where the button went
    // down with where the mouse is now.
    if (down) b.clicked_pos = nk_vec2(static_cast<float>(x), static_cast<float>(y));
}

void nk_input_scroll(struct nk_context* ctx, Vec2 val) {
    // Adds up, so several wheel events in one pass are not lost.
    ctx->input.mouse.scroll_delta.x += val.x;
    ctx->input.mouse.scroll_delta.y += val.y;
}

void nk_input_end(struct nk_context* ctx) {
    nk_mouse& m = ctx->input.mouse;
    // Covers the whole pass, not the last motion: starting at x 100 and moving to 110, then 130,
    // gives 30.
    m.delta = nk_vec2(m.pos.x - m.prev.x, m.pos.y - m.prev.y);
}

// Opens the window and starts the widget ids afresh. The name is not used here. After a false
// return nk_end must not be called, since with a window already open it would close that one.
nk_bool nk_begin(struct nk_context* ctx, const char*, Rect bounds, nk_flags flags) {
    if (!ctx || ctx->in_window) return nk_false;
    ctx->in_window = nk_true;
    ctx->depth = 0;
    ctx->widget_counter = 0;
    FillRect(ctx, 0, bounds, ItemColor(ctx->style.window.fixed_background));
    if (flags & NK_WINDOW_BORDER) StrokeRect(ctx, 0, bounds, ctx->style.window.border, ctx->style.window.border_color);
    const Vec2 pad = ctx->style.window.padding;
    nk_layout_state& l = ctx->layout[0];
    // Resetting the layout drops the last pass's row, so widgets need a new nk_layout_row_dynamic.
    l = {};
    l.bounds = nk_rect(bounds.x + pad.x, bounds.y + pad.y, bounds.w - 2 * pad.x, bounds.h - 2 * pad.y);
    l.at_y = l.bounds.y;
    return nk_true;
}

void nk_end(struct nk_context* ctx) {
    if (!ctx || !ctx->in_window) return;
    ctx->in_window = nk_false;
    ctx->current = nullptr;
    // Also leaves any groups still open.
    ctx->depth = -1;
    // A popup whose owner was not drawn this pass is gone.
    if (ctx->popup_open && ctx->popup_owner > ctx->widget_counter) ctx->popup_open = nk_false;
}

void nk_layout_row_dynamic(struct nk_context* ctx, float height, int cols) {
    nk_layout_state* l = LayoutOf(ctx);
    if (!l) return;
    // Moves past the previous row, using its height before that is overwritten; the first row
    // stays at the top. After a 30 high row with a spacing of 4, the next one starts 34 lower.
    if (l->row_started) l->at_y += l->row_height + ctx->style.window.spacing.y;
    l->row_started = nk_true;
    l->row_height = height;
    // At least one column, because NextWidget divides by this.
    l->columns = cols > 0 ? cols : 1;
    l->index = 0;
}

void nk_label(struct nk_context* ctx, const char* text, nk_flags align) {
    Rect r;
    if (!NextWidget(ctx, &r)) return;
    Text(ctx, 0, r, text, align, ctx->style.text.color);
}

void nk_labelf(struct nk_context* ctx, nk_flags align, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 255 characters and a terminator. On a negative result the buffer is
    // not relied on and an empty label takes the slot instead.
    const int n = vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    nk_label(ctx, n < 0 ? "" : text, align);
}

// Takes one slot of the current row and opens a layout of its own inside it. A false return means
// no layout was opened, so nk_group_end must not be called then: it would close the enclosing
// group.
nk_bool nk_group_begin(struct nk_context* ctx, const char* title, nk_flags flags) {
    Rect r;
    // Depth is tested before NextWidget, so a group refused for depth uses up no slot. The five
    // layouts hold the window and four nested groups.
    if (ctx->depth < 0 || ctx->depth + 1 >= static_cast<int>(sizeof(ctx->layout) / sizeof(ctx->layout[0])) ||
        !NextWidget(ctx, &r))
        return nk_false;
    if (flags & NK_WINDOW_BORDER) StrokeRect(ctx, 0, r, 1, ctx->style.window.group_border_color);
    float top = r.y;
    if ((flags & NK_WINDOW_TITLE) && title && ctx->style.font) {
        const float header = ctx->style.font->height + 8;
        FillRect(ctx, 0, nk_rect(r.x, r.y, r.w, header), ItemColor(ctx->style.window.header));
        Text(ctx, 0, nk_rect(r.x, r.y, r.w, header), title, NK_TEXT_LEFT, ctx->style.window.header_text);
        top += header;
    }
    const Vec2 pad = ctx->style.window.group_padding;
    nk_layout_state& l = ctx->layout[++ctx->depth];
    l = {};
    // What remains under the header, less the padding: a 100 high group with a 13 high font has a
    // header of 21 and, with padding 4, 100 - 21 - 8 = 71 left.
    l.bounds = nk_rect(r.x + pad.x, top + pad.y, r.w - 2 * pad.x, r.y + r.h - top - 2 * pad.y);
    l.at_y = l.bounds.y;
    return nk_true;
}

void nk_group_end(struct nk_context* ctx) {
    // Level 0 belongs to the window and is left to nk_end. The outer layout was not touched by the
    // group and carries on at its next slot.
    if (ctx->depth > 0) --ctx->depth;
}

// Returns the index to use from now on: the chosen item, or selected unchanged, even when that is
// outside the items. The caller stores it and passes it back in the next pass.
int nk_combo(struct nk_context* ctx, const char* const* items, int count, int selected, int item_height, Vec2 size) {
    Rect r;
    if (!NextWidget(ctx, &r)) return selected;
    const unsigned id = ctx->widget_counter;
    const nk_style_combo& s = ctx->style.combo;
    const nk_bool hovered = Hovered(ctx, r, id);
    // Taken before the click is handled, so the box is drawn as it was when the pass began.
    const bool open = ctx->popup_open && ctx->popup_owner == id;
    FillRect(ctx, 0, r, ItemColor(open ? s.active : hovered ? s.hover : s.normal));
    StrokeRect(ctx, 0, r, s.border, s.border_color);
    const float button = r.h;
    // An index outside the items has nothing to show.
    const char* label = items && selected >= 0 && selected < count ? items[selected] : "";
    Text(ctx, 0, nk_rect(r.x, r.y, r.w - button, r.h), label, NK_TEXT_LEFT, hovered ? s.label_hover : s.label_normal);
    Triangle(ctx, 0, nk_rect(r.x + r.w - button, r.y, button, r.h), s.symbol_normal);

    const nk_mouse_button& left = ctx->input.mouse.buttons[NK_BUTTON_LEFT];
    const nk_bool released = left.clicked && !left.down;
    if (Clicked(ctx, r, id)) {
        if (open) {
            ctx->popup_open = nk_false;
        } else {
            ctx->popup_open = nk_true;
            // There is one popup for the whole context, so opening this one replaces any other.
            ctx->popup_owner = id;
            ctx->popup = nk_rect(r.x, r.y + r.h, size.x, size.y);
        }
        // Leaving here keeps the release that opened the popup from reaching the code below, which
        // would close it at once. The list is first drawn in the next pass.
        return selected;
    }
    if (!open) return selected;
    const Rect popup = ctx->popup;
    // Popup shapes go to list 1, which is walked after list 0, so they cover widgets drawn later
    // in the window.
    FillRect(ctx, 1, popup, ctx->style.window.background);
    StrokeRect(ctx, 1, popup, 1, s.border_color);
    const float step = static_cast<float>(item_height > 0 ? item_height : 1);
    int chosen = selected;
    for (int i = 0; items && i < count; ++i) {
        const Rect item = nk_rect(popup.x + 2, popup.y + 2 + step * static_cast<float>(i), popup.w - 4, step);
        // Items that do not fit whole are neither drawn nor selectable. In a 100 high popup with
        // 25 high items, the fourth would end at 2 + 100 = 102, so three are shown.
        if (item.y + item.h > popup.y + popup.h) break;
        const nk_bool over = Inside(item, ctx->input.mouse.pos);
        const nk_style_selectable& sel = ctx->style.selectable;
        FillRect(ctx, 1, item, ItemColor(i == selected ? sel.normal_active : over ? sel.hover : sel.normal));
        Text(ctx, 1, item, items[i], NK_TEXT_LEFT, sel.text_normal);
        // Press and release must be on the same item; sliding from one to another keeps the old
        // selection.
        if (released && Inside(item, left.clicked_pos) && over) chosen = i;
    }
    // Any release ends the popup: on an item it chooses, elsewhere it cancels.
    if (released) ctx->popup_open = nk_false;
    return chosen;
}

// Draws the slider and moves the value while it is dragged. The result tells of a change by
// dragging; pulling an out-of-range value into min..max is stored without being reported.
nk_bool nk_slider_float(struct nk_context* ctx, float min, float* val, float max, float step) {
    Rect r;
    if (!val || !NextWidget(ctx, &r)) return nk_false;
    const unsigned id = ctx->widget_counter;
    const nk_style_slider& s = ctx->style.slider;
    const float range = max - min;
    float value = *val < min ? min : *val > max ? max : *val;
    nk_bool changed = nk_false;
    const float cursor = s.cursor_size.x;
    // Inset by half a cursor at both ends, so the cursor stays within r horizontally at min and
    // max.
    const Rect bar = nk_rect(r.x + cursor * 0.5f, r.y, r.w - cursor, r.h);
    const nk_bool dragging = Dragging(ctx, r, id);
    // These tests keep the divisions below from dividing by zero.
    if (dragging && range > 0 && step > 0 && bar.w > 0) {
        // Whole steps from where the value is, towards the mouse.
        const float at = bar.x + (value - min) / range * bar.w;
        const float d = ctx->input.mouse.pos.x - at;
        const float pixelsPerStep = bar.w / (range / step);
        if (fabsf(d) >= pixelsPerStep) {
            // With a range of 0 to 10, step 1 and a 100 wide bar, a step is 10 pixels. From value
            // 3 (at 30) with the mouse at 57, the distance 27 makes 2 whole steps, so the value
            // becomes 5.
            const float steps = floorf(fabsf(d) / pixelsPerStep);
            const float next = value + (d > 0 ? step : -step) * steps;
            // Steps count from the current value, not from min, so an end of the range may be
            // reached by a cut step: 9 plus a step of 3 stops at 10. The mouse may pass the end of
            // the bar to get there.
            value = next < min ? min : next > max ? max : next;
            changed = value != *val;
        }
    }
    const float filled = range > 0 ? (value - min) / range * bar.w : 0;
    const float y = r.y + (r.h - s.bar_height) * 0.5f;
    FillRect(ctx, 0, nk_rect(bar.x, y, bar.w, s.bar_height), s.bar_normal);
    FillRect(ctx, 0, nk_rect(bar.x, y, filled, s.bar_height), s.bar_filled);
    const nk_style_item& c = dragging ? s.cursor_active : Hovered(ctx, r, id) ? s.cursor_hover : s.cursor_normal;
    FillRect(ctx, 0,
             nk_rect(bar.x + filled - cursor * 0.5f, r.y + (r.h - s.cursor_size.y) * 0.5f, cursor, s.cursor_size.y),
             ItemColor(c));
    *val = value;
    return changed;
}

nk_bool nk_selectable_label(struct nk_context* ctx, const char* text, nk_flags align, nk_bool* value) {
    Rect r;
    if (!value || !NextWidget(ctx, &r)) return nk_false;
    const unsigned id = ctx->widget_counter;
    const nk_style_selectable& s = ctx->style.selectable;
    const nk_bool hovered = Hovered(ctx, r, id);
    const nk_bool pressed = Dragging(ctx, r, id);
    const nk_bool clicked = Clicked(ctx, r, id);
    // Toggled before the style is picked, so the new state shows in the same pass.
    if (clicked) *value = !*value;
    const nk_style_item& bg = *value ? (pressed   ? s.pressed_active
                                        : hovered ? s.hover_active
                                                  : s.normal_active)
                                     : (pressed   ? s.pressed
                                        : hovered ? s.hover
                                                  : s.normal);
    FillRect(ctx, 0, r, ItemColor(bg));
    Text(ctx, 0, r, text, align, *value ? s.text_normal_active : s.text_normal);
    return clicked;
}

nk_bool nk_button_label(struct nk_context* ctx, const char* title) {
    Rect r;
    if (!NextWidget(ctx, &r)) return nk_false;
    const unsigned id = ctx->widget_counter;
    const nk_style_button& s = ctx->style.button;
    const nk_bool hovered = Hovered(ctx, r, id);
    // Stays true while the button is held even if the mouse slides off, so it still looks pressed;
    // letting go outside is nevertheless no click.
    const nk_bool pressed = Dragging(ctx, r, id);
    FillRect(ctx, 0, r, ItemColor(pressed ? s.active : hovered ? s.hover : s.normal));
    StrokeRect(ctx, 0, r, s.border, s.border_color);
    Text(ctx, 0, r, title, NK_TEXT_CENTERED, hovered ? s.text_hover : s.text_normal);
    // True in the one pass that sees the release, not while the button is held.
    return Clicked(ctx, r, id);
}

// Starts at the first list that has commands. The first command of a list lies at offset 0, so the
// list's memory is its address. The position is kept in the context, so one walk at a time is
// possible, and nothing may be pushed during it because the list could move.
const struct nk_command* nk__begin(struct nk_context* ctx) {
    for (size_t list = 0; list < 2; ++list) {
        if (ctx->lists[list].has_last) {
            ctx->iterator_list = list;
            return reinterpret_cast<const nk_command*>(ctx->lists[list].memory);
        }
    }
    return nullptr;
}

const struct nk_command* nk__next(struct nk_context* ctx, const struct nk_command* cmd) {
    if (!cmd) return nullptr;
    const nk_command_list& l = ctx->lists[ctx->iterator_list];
    // Any command but the last has a valid next offset. After the last one the walk goes on to the
    // popup list, if that has commands, and then ends with null.
    if (reinterpret_cast<const char*>(cmd) != l.memory + l.last)
        return reinterpret_cast<const nk_command*>(l.memory + cmd->next);
    for (size_t list = ctx->iterator_list + 1; list < 2; ++list) {
        if (ctx->lists[list].has_last) {
            ctx->iterator_list = list;
            return reinterpret_cast<const nk_command*>(ctx->lists[list].memory);
        }
    }
    return nullptr;
}

}  // extern "C"
