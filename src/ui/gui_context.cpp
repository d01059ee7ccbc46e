/*
 * Wraps the Nuklear immediate-mode library for windows and drawing. BeginFrame clears the previous
 * frame's state, Window or ThinWindow opens a window and returns the context itself as the current
 * window, and End closes it. The gui_canvas functions draw into the canvas of the open window,
 * with coordinates relative to the corner of its clip rectangle. Without a default font m_kit is
 * not set by the constructor, and the window calls return null as long as it is null.
 */
#include "tavik/ui/gui_context.h"

#include <cstdio>
#include <cstring>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/ui/gui_device.h"

namespace tavik {

namespace {

// Pi / 180, for turning degrees into radians: 90 becomes about 1.5708.
constexpr float kDegrees = 0.017453292519943295f;

struct nk_rect Rect(float x, float y, float w, float h) { return nk_rect(x, y, w, h); }

// The canvas, or null after the assertion: nothing is written through it.
GuiCanvas* Checked(GuiCanvas* c) { return tqVerifyMsg(c && c->base, "canvas") ? c : nullptr; }

// Moves x, y pairs from clip-relative to canvas coordinates, in place, so the caller's array is
// changed. An odd last float has no partner and is left alone: a count of 7 moves three points.
void OffsetPoints(const GuiCanvas* c, float* points, u32 count) {
    for (u32 i = 0; i + 1 < count; i += 2) {
        points[i] += c->clip.x;
        points[i + 1] += c->clip.y;
    }
}

// The count is in floats, two for each point, while Nuklear takes an int number of points.
int PointCount(u32 count) { return count / 2 > 0x7FFFFFFFu ? 0x7FFFFFFF : int(count / 2); }

}  // namespace

// ---- Open window ------------------------------------------------------------

nk_context* CurrentGuiWindow::Open() const {
    // Nuklear sets current while a window is being built, between its begin and end. The getters
    // go through this test and give zeros, null or false when no window is open.
    const bool open = m_kit && m_kit->current;
    return tqVerifyMsg(open, "window open") ? m_kit : nullptr;
}

void CurrentGuiWindow::End() {
    if (nk_context* ctx = Open()) nk_end(ctx);
}

struct nk_rect CurrentGuiWindow::GetBounds() const {
    nk_context* ctx = Open();
    return ctx ? nk_window_get_bounds(ctx) : Rect(0, 0, 0, 0);
}
struct nk_vec2 CurrentGuiWindow::GetPosition() const {
    const struct nk_rect b = GetBounds();
    return nk_vec2(b.x, b.y);
}
struct nk_vec2 CurrentGuiWindow::GetSize() const {
    const struct nk_rect b = GetBounds();
    return nk_vec2(b.w, b.h);
}
float CurrentGuiWindow::GetWidth() const { return GetBounds().w; }
float CurrentGuiWindow::GetHeight() const { return GetBounds().h; }

struct nk_rect CurrentGuiWindow::GetContentRegion() const {
    nk_context* ctx = Open();
    return ctx ? nk_window_get_content_region(ctx) : Rect(0, 0, 0, 0);
}
struct nk_vec2 CurrentGuiWindow::GetContentRegionMin() const {
    const struct nk_rect r = GetContentRegion();
    return nk_vec2(r.x, r.y);
}
// The corner opposite to the minimum: a region at (10, 20) of size 300 by 200 gives (310, 220).
struct nk_vec2 CurrentGuiWindow::GetContentRegionMax() const {
    const struct nk_rect r = GetContentRegion();
    return nk_vec2(r.x + r.w, r.y + r.h);
}
struct nk_vec2 CurrentGuiWindow::GetContentRegionSize() const {
    const struct nk_rect r = GetContentRegion();
    return nk_vec2(r.w, r.h);
}

GuiCanvas* CurrentGuiWindow::GetCanvas() const {
    nk_context* ctx = Open();
    return ctx ? nk_window_get_canvas(ctx) : nullptr;
}

bool CurrentGuiWindow::HasFocus() const {
    nk_context* ctx = Open();
    return ctx && nk_window_has_focus(ctx);
}

bool CurrentGuiWindow::IsHovered() const {
    nk_context* ctx = Open();
    return ctx && nk_window_is_hovered(ctx);
}

// ---- Context ----------------------------------------------------------------

GuiContext::GuiContext(Scope& scope, GuiDevice& device) : m_device(&device) {
    m_ownKit = scope.New<nk_context>();
    tqPROFILE_ZONE("GuiContext");
    const nk_font* font = device.m_fonts.DefaultFont();
    // Without the global font the context keeps no kit context: it draws nothing.
    if (!tqVerifyMsg(font, "m_dev.m_fonts.DefaultFont()")) {
        // A null m_ownKit also tells the destructor that neither the kit nor the command buffer
        // was initialised.
        m_ownKit = nullptr;
        return;
    }
    // Nuklear keeps the pointer to the font handle, so the device's default font must outlive this
    // context.
    nk_init(m_ownKit, &GuiAllocator(), &font->handle);
    nk_buffer_init(&m_commands, &GuiAllocator(), 1024);
    // m_kit is the context the windows are built in and m_ownKit the one freed by the destructor;
    // BeginFrame compares them before it clears anything.
    m_kit = m_ownKit;
}

GuiContext::~GuiContext() {
    if (!m_ownKit) return;
    nk_free(m_ownKit);
    nk_buffer_free(&m_commands);
}

// Stores the viewport and the layout size for this frame, then resets the kit. It must come before
// the frame's windows, as nk_clear drops what was built earlier. The virtual height is fixed, so
// the caller controls the layout's proportions through the width.
void GuiContext::BeginFrame(s32 x, s32 y, s32 w, s32 h, float virtualWidth) {
    tqPROFILE_ZONE("BeginFrame");
    // Cleared here and set by a window that begins, so it tells whether this frame has opened one.
    m_drawn = false;
    m_x = x, m_y = y, m_w = w, m_h = h;
    m_virtualWidth = virtualWidth;
    m_virtualHeight = kVirtualHeight;
    ++m_inputFrame;
    if (!m_ownKit || m_kit != m_ownKit) return;
    nk_clear(m_kit);
    // The script GUI takes no input: the pointer stays at (0, 0).
    nk_input_begin(m_kit);
    nk_input_end(m_kit);
}

CurrentGuiWindow* GuiContext::Window(const char* title, const char* name, float x, float y, float w, float h,
                                     u32 flags) {
    if (!tqVerifyMsg(m_kit, "m_ctx") || !title) return nullptr;
    // Nuklear tells windows apart by name and shows the title. Two windows with one title need
    // different names; without a name the title serves as both.
    const char* unique = name && name[0] ? name : title;
    const bool began = nk_begin_titled(m_kit, unique, title, nk_rect(x, y, w, h), flags);
    m_drawn |= began;
    // A refused window was never opened in the kit: nothing to end.
    return began ? this : nullptr;
}

// Opens a window without border, padding, rounding or background, so its content can fill the
// given rectangle. The style is changed only around the begin call and does not affect later
// windows.
CurrentGuiWindow* GuiContext::ThinWindow(float x, float y, float w, float h) {
    if (!tqVerifyMsg(m_kit, "m_ctx")) return nullptr;
    nk_style_window& s = m_kit->style.window;
    const nk_color clear = nk_rgba(0, 0, 0, 0);
    nk_style_push_vec2(m_kit, &s.spacing, nk_vec2(0, 0));
    nk_style_push_vec2(m_kit, &s.padding, nk_vec2(0, 0));
    nk_style_push_vec2(m_kit, &s.scrollbar_size, nk_vec2(0, 0));
    nk_style_push_float(m_kit, &s.border, 0);
    nk_style_push_float(m_kit, &s.rounding, 0);
    nk_style_push_color(m_kit, &s.background, clear);
    nk_style_push_style_item(m_kit, &s.fixed_background, nk_style_item_color(clear));
    char name[32];
    // The running counter gives the window a name of its own, such as _full_0 and then _full_1.
    // The longest name has 16 characters, which fits the buffer.
    std::snprintf(name, sizeof(name), "_full_%u", m_windowCounter++);
    const bool began = nk_begin_titled(m_kit, name, name, nk_rect(x, y, w, h), 0);
    m_drawn |= began;
    // Nuklear keeps a separate stack for each style type, so the pops must match the pushes by
    // type: one style item, one colour, two floats and three vectors. They run even if the window
    // was refused, which keeps the stacks balanced.
    nk_style_pop_style_item(m_kit);
    nk_style_pop_color(m_kit);
    nk_style_pop_float(m_kit);
    nk_style_pop_float(m_kit);
    nk_style_pop_vec2(m_kit);
    nk_style_pop_vec2(m_kit);
    nk_style_pop_vec2(m_kit);
    return began ? this : nullptr;
}

// Covers the whole layout in virtual units, so the size follows the width last given to
// BeginFrame.
CurrentGuiWindow* GuiContext::FullWindow() { return ThinWindow(0, 0, m_virtualWidth, m_virtualHeight); }

// Gives the viewport first and the layout size after it; the casts cut off a fraction in the
// virtual size.
GuiViewportAndLayout GuiContext::GetDisplayViewportAndLayoutSize() const {
    return {u32(m_x), u32(m_y), u32(m_w), u32(m_h), u32(m_virtualWidth), u32(m_virtualHeight)};
}

// ---- Canvas -----------------------------------------------------------------

namespace gui_canvas {

void StrokeLine(GuiCanvas* c, float x0, float y0, float x1, float y1, float thickness, u32 colour) {
    if (!(c = Checked(c))) return;
    // Adding the clip corner makes the coordinates relative to it: with the corner at (100, 50),
    // the point (10, 10) lands at (110, 60). The other shapes do the same.
    const float ox = c->clip.x, oy = c->clip.y;
    nk_stroke_line(c, x0 + ox, y0 + oy, x1 + ox, y1 + oy, thickness, nk_rgba_u32(colour));
}

void StrokeCurve(GuiCanvas* c, float x0, float y0, float cx0, float cy0, float cx1, float cy1, float x1, float y1,
                 float thickness, u32 colour) {
    if (!(c = Checked(c))) return;
    const nk_color col = nk_rgba_u32(colour);
    // Nothing visible would come of a transparent colour or a line without thickness. Written as a
    // negated test, it also turns away a NaN thickness, which a test for <= 0 would let through.
    if (col.a == 0 || !(thickness > 0)) return;
    const float ox = c->clip.x, oy = c->clip.y;
    nk_stroke_curve(c, x0 + ox, y0 + oy, cx0 + ox, cy0 + oy, cx1 + ox, cy1 + oy, x1 + ox, y1 + oy, thickness, col);
}

void StrokeRect(GuiCanvas* c, float x, float y, float w, float h, float rounding, float thickness, u32 colour) {
    if (!(c = Checked(c))) return;
    nk_stroke_rect(c, Rect(x + c->clip.x, y + c->clip.y, w, h), rounding, thickness, nk_rgba_u32(colour));
}

void StrokeCircle(GuiCanvas* c, float x, float y, float w, float h, float thickness, u32 colour) {
    if (!(c = Checked(c))) return;
    // A negative width or height becomes 0, while the position is kept.
    nk_stroke_circle(c, Rect(x + c->clip.x, y + c->clip.y, w < 0 ? 0 : w, h < 0 ? 0 : h), thickness,
                     nk_rgba_u32(colour));
}

void StrokeArc(GuiCanvas* c, float cx, float cy, float radius, float a0, float a1, float thickness, u32 colour) {
    if (!(c = Checked(c))) return;
    const nk_color col = nk_rgba_u32(colour);
    if (col.a == 0 || !(thickness > 0)) return;
    // Angles arrive in degrees and Nuklear wants radians.
    nk_stroke_arc(c, cx + c->clip.x, cy + c->clip.y, radius, a0 * kDegrees, a1 * kDegrees, thickness, col);
}

void StrokeTriangle(GuiCanvas* c, float x0, float y0, float x1, float y1, float x2, float y2, float thickness,
                    u32 colour) {
    if (!(c = Checked(c))) return;
    const nk_color col = nk_rgba_u32(colour);
    if (col.a == 0 || !(thickness > 0)) return;
    const float ox = c->clip.x, oy = c->clip.y;
    nk_stroke_triangle(c, x0 + ox, y0 + oy, x1 + ox, y1 + oy, x2 + ox, y2 + oy, thickness, col);
}

void StrokePolyline(GuiCanvas* c, float* points, u32 count, float thickness, u32 colour) {
    if (!(c = Checked(c)) || !points) return;
    // Done before the early return below, so the points are shifted whether or not a line is
    // drawn.
    OffsetPoints(c, points, count);
    const nk_color col = nk_rgba_u32(colour);
    if (col.a == 0 || !(thickness > 0)) return;
    nk_stroke_polyline(c, points, PointCount(count), thickness, col);
}

void StrokePolygon(GuiCanvas* c, float* points, u32 count, float thickness, u32 colour) {
    if (!(c = Checked(c)) || !points) return;
    OffsetPoints(c, points, count);
    const nk_color col = nk_rgba_u32(colour);
    if (col.a == 0 || !(thickness > 0)) return;
    nk_stroke_polygon(c, points, PointCount(count), thickness, col);
}

void FillRect(GuiCanvas* c, float x, float y, float w, float h, float rounding, u32 colour) {
    if (!(c = Checked(c))) return;
    nk_fill_rect(c, Rect(x + c->clip.x, y + c->clip.y, w, h), rounding, nk_rgba_u32(colour));
}

void FillRectMultiColor(GuiCanvas* c, float x, float y, float w, float h, u32 left, u32 top, u32 right, u32 bottom) {
    if (!(c = Checked(c))) return;
    nk_fill_rect_multi_color(c, Rect(x + c->clip.x, y + c->clip.y, w, h), nk_rgba_u32(left), nk_rgba_u32(top),
                             nk_rgba_u32(right), nk_rgba_u32(bottom));
}

void FillCircle(GuiCanvas* c, float x, float y, float w, float h, u32 colour) {
    if (!(c = Checked(c))) return;
    nk_fill_circle(c, Rect(x + c->clip.x, y + c->clip.y, w, h), nk_rgba_u32(colour));
}

void FillArc(GuiCanvas* c, float cx, float cy, float radius, float a0, float a1, u32 colour) {
    if (!(c = Checked(c))) return;
    const nk_color col = nk_rgba_u32(colour);
    // A filled shape has no thickness to test, so transparency alone ends it early.
    if (col.a == 0) return;
    nk_fill_arc(c, cx + c->clip.x, cy + c->clip.y, radius, a0 * kDegrees, a1 * kDegrees, col);
}

void FillTriangle(GuiCanvas* c, float x0, float y0, float x1, float y1, float x2, float y2, u32 colour) {
    if (!(c = Checked(c))) return;
    const float ox = c->clip.x, oy = c->clip.y;
    nk_fill_triangle(c, x0 + ox, y0 + oy, x1 + ox, y1 + oy, x2 + ox, y2 + oy, nk_rgba_u32(colour));
}

void FillPolygon(GuiCanvas* c, float* points, u32 count, u32 colour) {
    if (!(c = Checked(c)) || !points) return;
    // Shifts the caller's array as the stroked versions do, again before the colour is tested.
    OffsetPoints(c, points, count);
    const nk_color col = nk_rgba_u32(colour);
    if (col.a == 0) return;
    nk_fill_polygon(c, points, PointCount(count), col);
}

void DrawImage(GuiCanvas* c, float x, float y, float w, float h, const nk_image* image, u32 colour) {
    if (!(c = Checked(c))) return;
    if (!image) {
        tqLogError("GuiContext", "Tried to draw null image");
        return;
    }
    nk_draw_image(c, Rect(x + c->clip.x, y + c->clip.y, w, h), image, nk_rgba_u32(colour));
}

void DrawText(GuiCanvas* c, float x, float y, float w, float h, const char* text, const nk_user_font* font,
              u32 colour) {
    if (!(c = Checked(c)) || !text) return;
    if (!font) {
        tqLogError("GuiContext", "Tried to draw text with null font (%s)", text);
        return;
    }
    // Passed below as both background and text colour.
    const nk_color col = nk_rgba_u32(colour);
    const size_t length = std::strlen(text);
    // Nuklear takes the length as an int, so a longer text is cut at the largest int value.
    nk_draw_text(c, Rect(x + c->clip.x, y + c->clip.y, w, h), text, length > 0x7FFFFFFF ? 0x7FFFFFFF : int(length),
                 font, col, col);
}

// Shifts the rectangle by the space left around the text and passes it to DrawText, which handles
// a null canvas, text or font. The width and height stay as given.
void DrawTextAligned(GuiCanvas* c, float x, float y, float w, float h, const char* text, const nk_user_font* font,
                     u32 colour, u32 alignment) {
    float tw = 0, th = 0;
    // Alignment 0 is the upper left corner and needs no measuring.
    if (font && text && alignment != 0) {
        tw = font->width ? font->width(font->userdata, font->height, text, int(std::strlen(text))) : 0.0f;
        th = font->height;
    }
    // The values form a grid of three columns and three rows: the remainder by 3 picks left,
    // centre or right, and the quotient picks top, middle or bottom. Alignment 4 is the centre:
    // with w = 200 and a text 80 wide, x moves by 60, and with h = 40 and a height of 20, y moves
    // by 10. Values above 8 move nothing.
    if (alignment == 1 || alignment == 4 || alignment == 7) x += (w - tw) * 0.5f;
    if (alignment == 2 || alignment == 5 || alignment == 8) x += w - tw;
    if (alignment == 3 || alignment == 4 || alignment == 5) y += (h - th) * 0.5f;
    if (alignment == 6 || alignment == 7 || alignment == 8) y += h - th;
    DrawText(c, x, y, w, h, text, font, colour);
}

// Takes the rectangle as it is, without adding the clip corner. Nuklear stores it as the canvas's
// clip, so the shapes drawn afterwards are placed relative to this new corner.
void EnableScissor(GuiCanvas* c, float x, float y, float w, float h) {
    if (!(c = Checked(c))) return;
    nk_push_scissor(c, Rect(x, y, w, h));
}

void DisableScissor(GuiCanvas* c) {
    if (!(c = Checked(c))) return;
    // Replaces the clip with one from (0, 0) instead of restoring the earlier one, so later
    // coordinates count from the canvas origin. 65535 is the largest size Nuklear's scissor
    // command can hold.
    nk_push_scissor(c, Rect(0, 0, 65535, 65535));
}

}  // namespace gui_canvas

}  // namespace tavik
