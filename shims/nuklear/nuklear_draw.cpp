// The stand-in's recorders on a window's command buffer. Every field the
// kit keeps in 16 bits saturates (NaN becomes 0).
#include <string.h>

#include "nuklear/nuklear.h"
#include "nuklear/nuklear_internal.h"

using Rect = struct nk_rect;
using nk_internal::S16;
using nk_internal::U16;

namespace {

// Turns each drawing call into one command on the buffer, for a later reader to draw; nothing is
// rendered here. A call first drops input that would show nothing, then in many cases tests the
// shape against the clip rectangle last set by nk_push_scissor, and only then asks Record for
// space. Record hands back null without a buffer or base, and callers leave quietly on null. Its
// extra bytes follow the struct and hold a variable tail, such as the points of a polygon or the
// characters of a text.
template <class T>
T* Record(nk_command_buffer* b, nk_command_type type, size_t extra = 0) {
    if (!b || !b->base) return nullptr;
    return static_cast<T*>(nk_internal::Push(b->base, 0, type, sizeof(T) + extra));
}

// Strict comparisons make touching edges count as overlap: with a clip from 0 to 100, a shape
// starting at x = 100 is kept and one at 101 is not. A NaN makes every comparison false, so such a
// shape counts as intersecting.
bool Intersects(Rect a, float x, float y, float w, float h) {
    return !(x > a.x + a.w || x + w < a.x || y > a.y + a.h || y + h < a.y);
}

// Outside a clipping buffer's rectangle: not recorded.
bool Culled(const nk_command_buffer* b, float x, float y, float w, float h) {
    // Reads b without a check, so callers must have ruled out null first. With use_clipping off
    // nothing is culled, whatever clip holds.
    return b->use_clipping && !Intersects(b->clip, x, y, w, h);
}

// Both edges are inclusive, so (100, 100) is inside a clip of 0, 0, 100, 100. A NaN coordinate is
// outside, the opposite of how Intersects treats it.
bool InsideClip(Rect r, float x, float y) { return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h; }

nk_vec2i Point(float x, float y) { return {S16(x), S16(y)}; }

// Shared by the polyline, polygon and filled polygon calls: all three are written through
// nk_command_polygon and only type tells them apart. points holds x, y pairs, so it must have 2 *
// count floats.
void Points(nk_command_buffer* b, nk_command_type type, const float* points, int count, float thickness,
            nk_color c) {
    // point_count is an unsigned short, so a longer list is refused whole rather than stored with
    // a truncated count.
    if (!b || !points || count <= 0 || count > 0xFFFF) return;
    // The struct already has room for the first point, so only the rest is extra: 4 points ask for
    // 3 more. The check above keeps count - 1 from going below zero.
    const size_t extra = sizeof(nk_vec2i) * size_t(count - 1);
    auto* cmd = Record<nk_command_polygon>(b, type, extra);
    if (!cmd) return;
    cmd->color = c;
    cmd->line_thickness = U16(thickness);
    cmd->point_count = static_cast<unsigned short>(count);
    for (int i = 0; i < count; ++i) cmd->points[i] = Point(points[2 * i], points[2 * i + 1]);
}

}  // namespace

extern "C" {

void nk_push_scissor(struct nk_command_buffer* b, Rect r) {
    if (!b) return;
    // Set before recording, so later calls are culled against the new rectangle even if the
    // command itself gets no space. The clip keeps the float values; only the command's copy is
    // saturated.
    b->clip = r;
    auto* cmd = Record<nk_command_scissor>(b, NK_COMMAND_SCISSOR);
    if (!cmd) return;
    cmd->x = S16(r.x);
    cmd->y = S16(r.y);
    cmd->w = U16(r.w);
    cmd->h = U16(r.h);
}

void nk_stroke_line(struct nk_command_buffer* b, float x0, float y0, float x1, float y1, float thickness,
                    struct nk_color c) {
    // Written as !(thickness > 0) so that NaN is refused along with zero and negative values.
    // Neither alpha nor the clip is tested here, so a transparent or distant line is still
    // recorded.
    if (!b || !(thickness > 0)) return;
    auto* cmd = Record<nk_command_line>(b, NK_COMMAND_LINE);
    if (!cmd) return;
    cmd->line_thickness = U16(thickness);
    cmd->begin = Point(x0, y0);
    cmd->end = Point(x1, y1);
    cmd->color = c;
}

void nk_stroke_curve(struct nk_command_buffer* b, float ax, float ay, float c0x, float c0y, float c1x, float c1y,
                     float bx, float by, float thickness, struct nk_color c) {
    // The curve is not tested against the clip; only transparency and thickness can drop it.
    if (!b || c.a == 0 || !(thickness > 0)) return;
    auto* cmd = Record<nk_command_curve>(b, NK_COMMAND_CURVE);
    if (!cmd) return;
    cmd->line_thickness = U16(thickness);
    cmd->begin = Point(ax, ay);
    cmd->ctrl[0] = Point(c0x, c0y);
    cmd->ctrl[1] = Point(c1x, c1y);
    cmd->end = Point(bx, by);
    cmd->color = c;
}

void nk_stroke_rect(struct nk_command_buffer* b, Rect r, float rounding, float thickness, struct nk_color c) {
    // Only a size of exactly zero is dropped here; a negative one goes on to the clip test and to
    // U16.
    if (!b || c.a == 0 || r.w == 0 || r.h == 0 || !(thickness > 0)) return;
    if (Culled(b, r.x, r.y, r.w, r.h)) return;
    auto* cmd = Record<nk_command_rect>(b, NK_COMMAND_RECT);
    if (!cmd) return;
    cmd->rounding = U16(rounding);
    cmd->line_thickness = U16(thickness);
    cmd->x = S16(r.x);
    cmd->y = S16(r.y);
    cmd->w = U16(r.w);
    cmd->h = U16(r.h);
    cmd->color = c;
}

void nk_fill_rect(struct nk_command_buffer* b, Rect r, float rounding, struct nk_color c) {
    // Sizes and alpha are tested before the clip, so an invisible rectangle costs no space in the
    // buffer.
    if (!b || c.a == 0 || r.w == 0 || r.h == 0) return;
    if (Culled(b, r.x, r.y, r.w, r.h)) return;
    auto* cmd = Record<nk_command_rect_filled>(b, NK_COMMAND_RECT_FILLED);
    if (!cmd) return;
    cmd->rounding = U16(rounding);
    cmd->x = S16(r.x);
    cmd->y = S16(r.y);
    cmd->w = U16(r.w);
    cmd->h = U16(r.h);
    cmd->color = c;
}

void nk_fill_rect_multi_color(struct nk_command_buffer* b, Rect r, struct nk_color left, struct nk_color top,
                              struct nk_color right, struct nk_color bottom) {
    // Four colours are involved, so no single alpha can show that the rectangle is invisible, and
    // none is tested.
    if (!b || r.w == 0 || r.h == 0) return;
    if (Culled(b, r.x, r.y, r.w, r.h)) return;
    auto* cmd = Record<nk_command_rect_multi_color>(b, NK_COMMAND_RECT_MULTI_COLOR);
    if (!cmd) return;
    cmd->x = S16(r.x);
    cmd->y = S16(r.y);
    cmd->w = U16(r.w);
    cmd->h = U16(r.h);
    cmd->left = left;
    cmd->top = top;
    cmd->right = right;
    cmd->bottom = bottom;
}

void nk_stroke_circle(struct nk_command_buffer* b, Rect r, float thickness, struct nk_color c) {
    // Unlike nk_fill_circle, this has no alpha test: a transparent outline is recorded.
    if (!b || r.w == 0 || r.h == 0 || !(thickness > 0)) return;
    if (Culled(b, r.x, r.y, r.w, r.h)) return;
    auto* cmd = Record<nk_command_circle>(b, NK_COMMAND_CIRCLE);
    if (!cmd) return;
    cmd->line_thickness = U16(thickness);
    cmd->x = S16(r.x);
    cmd->y = S16(r.y);
    // The rectangle bounds the circle; a negative width or height is stored as 0 while x and y
    // stay as given.
    cmd->w = U16(r.w < 0 ? 0 : r.w);
    cmd->h = U16(r.h < 0 ? 0 : r.h);
    cmd->color = c;
}

void nk_fill_circle(struct nk_command_buffer* b, Rect r, struct nk_color c) {
    if (!b || c.a == 0 || r.w == 0 || r.h == 0) return;
    if (Culled(b, r.x, r.y, r.w, r.h)) return;
    auto* cmd = Record<nk_command_circle_filled>(b, NK_COMMAND_CIRCLE_FILLED);
    if (!cmd) return;
    cmd->x = S16(r.x);
    cmd->y = S16(r.y);
    cmd->w = U16(r.w < 0 ? 0 : r.w);
    cmd->h = U16(r.h < 0 ? 0 : r.h);
    cmd->color = c;
}

void nk_stroke_arc(struct nk_command_buffer* b, float cx, float cy, float radius, float a_min, float a_max,
                   float thickness, struct nk_color c) {
    if (!b || c.a == 0 || !(thickness > 0)) return;
    auto* cmd = Record<nk_command_arc>(b, NK_COMMAND_ARC);
    if (!cmd) return;
    cmd->cx = S16(cx);
    cmd->cy = S16(cy);
    cmd->r = U16(radius);
    cmd->line_thickness = U16(thickness);
    // The angles stay floats, unlike the centre and radius, so they are neither rounded nor
    // saturated.
    cmd->a[0] = a_min;
    cmd->a[1] = a_max;
    cmd->color = c;
}

void nk_fill_arc(struct nk_command_buffer* b, float cx, float cy, float radius, float a_min, float a_max,
                 struct nk_color c) {
    // Arcs are recorded without a clip test, even on a clipping buffer.
    if (!b || c.a == 0) return;
    auto* cmd = Record<nk_command_arc_filled>(b, NK_COMMAND_ARC_FILLED);
    if (!cmd) return;
    cmd->cx = S16(cx);
    cmd->cy = S16(cy);
    cmd->r = U16(radius);
    cmd->a[0] = a_min;
    cmd->a[1] = a_max;
    cmd->color = c;
}

void nk_stroke_triangle(struct nk_command_buffer* b, float x0, float y0, float x1, float y1, float x2, float y2,
                        float thickness, struct nk_color c) {
    if (!b || c.a == 0 || !(thickness > 0)) return;
    // One corner inside the clip, edges included, is enough to record the triangle; it is dropped
    // when all three are outside. The test uses the float corners, before Point saturates them.
    if (b->use_clipping && !InsideClip(b->clip, x0, y0) && !InsideClip(b->clip, x1, y1) && !InsideClip(b->clip, x2, y2))
        return;
    auto* cmd = Record<nk_command_triangle>(b, NK_COMMAND_TRIANGLE);
    if (!cmd) return;
    cmd->line_thickness = U16(thickness);
    cmd->a = Point(x0, y0);
    cmd->b = Point(x1, y1);
    cmd->c = Point(x2, y2);
    cmd->color = c;
}

void nk_fill_triangle(struct nk_command_buffer* b, float x0, float y0, float x1, float y1, float x2, float y2,
                      struct nk_color c) {
    if (!b || c.a == 0) return;
    // The same corner test as nk_stroke_triangle, so the outline and fill of one triangle are kept
    // or dropped together by the clip.
    if (b->use_clipping && !InsideClip(b->clip, x0, y0) && !InsideClip(b->clip, x1, y1) && !InsideClip(b->clip, x2, y2))
        return;
    auto* cmd = Record<nk_command_triangle_filled>(b, NK_COMMAND_TRIANGLE_FILLED);
    if (!cmd) return;
    cmd->ax = S16(x0);
    cmd->ay = S16(y0);
    cmd->bx = S16(x1);
    cmd->by = S16(y1);
    cmd->cx = S16(x2);
    cmd->cy = S16(y2);
    cmd->color = c;
}

void nk_stroke_polyline(struct nk_command_buffer* b, float* points, int count, float thickness, struct nk_color c) {
    // Thickness and colour are judged here because Points does not look at them; it checks the
    // list and its count.
    if (!b || c.a == 0 || !(thickness > 0)) return;
    Points(b, NK_COMMAND_POLYLINE, points, count, thickness, c);
}

void nk_stroke_polygon(struct nk_command_buffer* b, float* points, int count, float thickness, struct nk_color c) {
    if (!b || c.a == 0 || !(thickness > 0)) return;
    Points(b, NK_COMMAND_POLYGON, points, count, thickness, c);
}

void nk_fill_polygon(struct nk_command_buffer* b, float* points, int count, struct nk_color c) {
    if (!b || c.a == 0) return;
    // A fill has no outline, so the thickness field is recorded as 0.
    Points(b, NK_COMMAND_POLYGON_FILLED, points, count, 0, c);
}

void nk_draw_image(struct nk_command_buffer* b, Rect r, const struct nk_image* img, struct nk_color c) {
    if (!b || !img) return;
    if (Culled(b, r.x, r.y, r.w, r.h)) return;
    auto* cmd = Record<nk_command_image>(b, NK_COMMAND_IMAGE);
    if (!cmd) return;
    cmd->x = S16(r.x);
    cmd->y = S16(r.y);
    cmd->w = U16(r.w);
    cmd->h = U16(r.h);
    // The nk_image struct is copied into the command, so the caller's own struct may go away after
    // this call.
    cmd->img = *img;
    cmd->col = c;
}

void nk_draw_text(struct nk_command_buffer* b, Rect r, const char* text, int length, const struct nk_user_font* font,
                  struct nk_color bg, struct nk_color fg) {
    // Text is dropped for colour only when both background and foreground are transparent; either
    // one alone is enough to record it.
    if (!b || !text || length <= 0 || !font || (bg.a == 0 && fg.a == 0)) return;
    if (Culled(b, r.x, r.y, r.w, r.h)) return;
    // What does not fit the rectangle's width is cut.
    auto width = [&](int n) { return font->width ? font->width(font->userdata, font->height, text, n) : 0.0f; };
    // Without a width callback the measured width is 0, so text in a rectangle of zero or positive
    // width is kept whole.
    if (width(length) > r.w) {
        int fits = 0, over = length;  // the longest prefix that fits lies in [fits, over)
        // Halves the gap until the two bounds are neighbours. With 10 one-byte characters of 8
        // units each and a width of 50, mid 5 (40) fits, 7 (56) does not, 6 (48) fits, and the
        // length becomes 6. This relies on a longer prefix never measuring narrower.
        while (over - fits > 1) {
            const int mid = fits + (over - fits) / 2;
            (width(mid) > r.w ? over : fits) = mid;
        }
        length = fits;
    }
    // When not even the first byte's prefix fits, fits stays 0 and no command is made.
    if (length <= 0) return;
    // The extra bytes cover the characters; the terminator uses room the struct itself has.
    auto* cmd = Record<nk_command_text>(b, NK_COMMAND_TEXT, size_t(length));
    if (!cmd) return;
    // Only the pointer is kept, so the font must outlive the recorded command. The text below is
    // copied and need not.
    cmd->font = font;
    cmd->background = bg;
    cmd->foreground = fg;
    cmd->x = S16(r.x);
    cmd->y = S16(r.y);
    cmd->w = U16(r.w);
    cmd->h = U16(r.h);
    cmd->height = font->height;
    cmd->length = length;
    memcpy(cmd->string, text, size_t(length));
    cmd->string[length] = 0;
}

}  // extern "C"
