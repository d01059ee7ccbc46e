#pragma once
// Our stand-in for the nuklear immediate-mode GUI kit: the subset the
// launcher window draws with, under the kit's names and shapes.
//
// [X] nk_init_fixed, nk_free, nk_clear: one context over caller memory; no heap
// [X] nk_input_begin / motion / button / scroll / end: mouse input of a pass
// [X] nk_begin / nk_end: one window (panel) at a time; a second nk_begin returns 0
// [X] nk_layout_row_dynamic: rows of equal columns, wrapping to a new row
// [X] nk_label, nk_labelf: left, centred, right aligned text
// [X] nk_group_begin / nk_group_end: a bordered, optionally titled group, 4 deep
// [X] nk_combo: a combo box with a drop-down popup; an index outside the items shows nothing
// [X] nk_slider_float: drag in whole steps from the current value
// [X] nk_selectable_label: a toggled selectable with its six style items
// [X] nk_button_label
// [X] nk__begin / nk__next / nk_foreach: the command list for a back end
// [X] nk_buffer_init_fixed, nk_buffer_clear, nk_buffer_total: caller memory only
// [X] nk_convert: every command into triangles of 16-bit indexed vertices in
//     the configured layout (indices from the conversion's first vertex) and
//     draw commands by clip rectangle and texture; anti-aliased fringes and
//     segment counts as configured; a buffer too small (or more than 65536
//     vertices) gives NK_CONVERT_*_FULL and keeps the shapes converted so far
// [X] nk__draw_begin / nk__draw_next / nk_draw_foreach
// [X] nk_allocator, nk_init (command memory from the allocator, growing),
//     nk_buffer_init / nk_buffer_free: growing buffers over an allocator
// [X] nk_begin_titled / nk_end: a pool of NK_WINDOW_POOL named windows, one
//     open at a time; nk_clear drops the windows a frame did not use; a full
//     pool refuses the window
// [X] nk_window_get_bounds, _get_content_region, _has_focus, _is_hovered,
//     _get_canvas: the open window's; zeros (null) without one
// [X] nk_style_push_* / nk_style_pop_* of vectors, floats, colours and style
//     items; a full stack refuses the push, an empty one the pop
// [X] nk_stroke_* / nk_fill_* / nk_draw_image / nk_draw_text / nk_push_scissor
//     on a window's command buffer: coordinates and sizes saturate into the
//     16-bit fields (NaN becomes 0); shapes wholly outside a clipping
//     buffer's rectangle are not recorded
// [X] nk_font_atlas_*: Latin-1 fonts rasterised by FreeType into one RGBA32
//     or alpha texture with a white pixel; a face FreeType refuses gives null;
//     the default face is DejaVu Sans Mono, embedded at build time
// [X] nk_rgba_u32, nk_image_id
// [ ] everything else in the kit: not provided
// When the command memory is full, later commands are dropped (and the pass
// draws incompletely) rather than written past it.
#include <stddef.h>
#include <stdint.h>

#define NK_UTF_INVALID 0xFFFD

typedef int nk_bool;
typedef uint32_t nk_flags;
typedef uint8_t nk_byte;
enum { nk_false = 0, nk_true = 1 };

struct nk_color {
    nk_byte r, g, b, a;
};
struct nk_vec2 {
    float x, y;
};
struct nk_rect {
    float x, y, w, h;
};
typedef union {
    void* ptr;
    int id;
} nk_handle;

typedef void* (*nk_plugin_alloc)(nk_handle, void* old, size_t);
typedef void (*nk_plugin_free)(nk_handle, void* old);
struct nk_allocator {
    nk_handle userdata;
    nk_plugin_alloc alloc;
    nk_plugin_free free;
};

typedef uint32_t nk_rune;

struct nk_image {
    nk_handle handle;
    unsigned short w, h;
    unsigned short region[4];
};

struct nk_user_font_glyph {
    struct nk_vec2 uv[2];  // top-left and bottom-right texture coordinates
    struct nk_vec2 offset;  // of the quad from the pen, top of the line at 0
    float width, height;
    float xadvance;
};

typedef float (*nk_text_width_f)(nk_handle, float h, const char*, int len);
typedef void (*nk_query_font_glyph_f)(nk_handle, float font_height, struct nk_user_font_glyph* glyph,
                                      nk_rune codepoint, nk_rune next_codepoint);
struct nk_user_font {
    nk_handle userdata;
    float height;
    nk_text_width_f width;
    nk_query_font_glyph_f query;  // null: text converts to blocks of its advance
    nk_handle texture;
};

enum nk_buttons { NK_BUTTON_LEFT, NK_BUTTON_MIDDLE, NK_BUTTON_RIGHT, NK_BUTTON_DOUBLE, NK_BUTTON_MAX };

enum nk_text_align {
    NK_TEXT_ALIGN_LEFT = 0x01,
    NK_TEXT_ALIGN_CENTERED = 0x02,
    NK_TEXT_ALIGN_RIGHT = 0x04,
    NK_TEXT_ALIGN_TOP = 0x08,
    NK_TEXT_ALIGN_MIDDLE = 0x10,
    NK_TEXT_ALIGN_BOTTOM = 0x20
};
enum nk_text_alignment {
    NK_TEXT_LEFT = NK_TEXT_ALIGN_MIDDLE | NK_TEXT_ALIGN_LEFT,
    NK_TEXT_CENTERED = NK_TEXT_ALIGN_MIDDLE | NK_TEXT_ALIGN_CENTERED,
    NK_TEXT_RIGHT = NK_TEXT_ALIGN_MIDDLE | NK_TEXT_ALIGN_RIGHT
};

enum nk_panel_flags {
    NK_WINDOW_BORDER = 1 << 0,
    NK_WINDOW_MOVABLE = 1 << 1,
    NK_WINDOW_SCALABLE = 1 << 2,
    NK_WINDOW_CLOSABLE = 1 << 3,
    NK_WINDOW_MINIMIZABLE = 1 << 4,
    NK_WINDOW_NO_SCROLLBAR = 1 << 5,
    NK_WINDOW_TITLE = 1 << 6
};

enum nk_style_item_type { NK_STYLE_ITEM_COLOR, NK_STYLE_ITEM_IMAGE, NK_STYLE_ITEM_NINE_SLICE };
union nk_style_item_data {
    struct nk_color color;
};
struct nk_style_item {
    enum nk_style_item_type type;
    union nk_style_item_data data;
};

struct nk_style_text {
    struct nk_color color;
    struct nk_vec2 padding;
};
struct nk_style_button {
    struct nk_style_item normal, hover, active;
    struct nk_color border_color;
    struct nk_color text_normal, text_hover, text_active;
    float border;
};
struct nk_style_selectable {
    struct nk_style_item normal, hover, pressed;
    struct nk_style_item normal_active, hover_active, pressed_active;
    struct nk_color text_normal, text_hover, text_pressed;
    struct nk_color text_normal_active, text_hover_active, text_pressed_active;
};
struct nk_style_slider {
    struct nk_style_item normal, hover, active;
    struct nk_color bar_normal, bar_filled;
    struct nk_style_item cursor_normal, cursor_hover, cursor_active;
    struct nk_vec2 cursor_size;
    float bar_height;
};
struct nk_style_combo {
    struct nk_style_item normal, hover, active;
    struct nk_color border_color;
    struct nk_color label_normal, label_hover, label_active;
    struct nk_color symbol_normal;
    float border;
};
struct nk_style_window {
    struct nk_style_item fixed_background;
    struct nk_color background;
    struct nk_color border_color;
    struct nk_color group_border_color;
    struct nk_style_item header;
    struct nk_color header_text;
    struct nk_vec2 padding;
    struct nk_vec2 group_padding;
    struct nk_vec2 spacing;
    struct nk_vec2 scrollbar_size;
    float border;
    float rounding;
};
struct nk_style {
    const struct nk_user_font* font;
    struct nk_style_text text;
    struct nk_style_button button;
    struct nk_style_selectable selectable;
    struct nk_style_slider slider;
    struct nk_style_combo combo;
    struct nk_style_window window;
};

struct nk_mouse_button {
    nk_bool down;
    unsigned int clicked;
    struct nk_vec2 clicked_pos;
};
struct nk_mouse {
    struct nk_mouse_button buttons[NK_BUTTON_MAX];
    struct nk_vec2 pos, prev, delta;
    struct nk_vec2 scroll_delta;
};
struct nk_input {
    struct nk_mouse mouse;
};

enum nk_command_type {
    NK_COMMAND_NOP,
    NK_COMMAND_SCISSOR,
    NK_COMMAND_RECT,
    NK_COMMAND_RECT_FILLED,
    NK_COMMAND_TRIANGLE_FILLED,
    NK_COMMAND_TEXT,
    NK_COMMAND_LINE,
    NK_COMMAND_CURVE,
    NK_COMMAND_RECT_MULTI_COLOR,
    NK_COMMAND_CIRCLE,
    NK_COMMAND_CIRCLE_FILLED,
    NK_COMMAND_ARC,
    NK_COMMAND_ARC_FILLED,
    NK_COMMAND_TRIANGLE,
    NK_COMMAND_POLYGON,
    NK_COMMAND_POLYGON_FILLED,
    NK_COMMAND_POLYLINE,
    NK_COMMAND_IMAGE
};
struct nk_command {
    enum nk_command_type type;
    size_t next;  // offset of the next command in its list
};
struct nk_vec2i {
    short x, y;
};
struct nk_command_line {
    struct nk_command header;
    unsigned short line_thickness;
    struct nk_vec2i begin, end;
    struct nk_color color;
};
struct nk_command_curve {
    struct nk_command header;
    unsigned short line_thickness;
    struct nk_vec2i begin, end;
    struct nk_vec2i ctrl[2];
    struct nk_color color;
};
struct nk_command_rect_multi_color {
    struct nk_command header;
    short x, y;
    unsigned short w, h;
    struct nk_color left, top, bottom, right;
};
struct nk_command_circle {
    struct nk_command header;
    short x, y;
    unsigned short line_thickness;
    unsigned short w, h;
    struct nk_color color;
};
struct nk_command_circle_filled {
    struct nk_command header;
    short x, y;
    unsigned short w, h;
    struct nk_color color;
};
struct nk_command_arc {
    struct nk_command header;
    short cx, cy;
    unsigned short r;
    unsigned short line_thickness;
    float a[2];
    struct nk_color color;
};
struct nk_command_arc_filled {
    struct nk_command header;
    short cx, cy;
    unsigned short r;
    float a[2];
    struct nk_color color;
};
struct nk_command_triangle {
    struct nk_command header;
    unsigned short line_thickness;
    struct nk_vec2i a, b, c;
    struct nk_color color;
};
// Polygon, filled polygon and polyline: point_count points follow.
struct nk_command_polygon {
    struct nk_command header;
    struct nk_color color;
    unsigned short line_thickness;
    unsigned short point_count;
    struct nk_vec2i points[1];
};
struct nk_command_image {
    struct nk_command header;
    short x, y;
    unsigned short w, h;
    struct nk_image img;
    struct nk_color col;
};
struct nk_command_scissor {
    struct nk_command header;
    short x, y;
    unsigned short w, h;
};
struct nk_command_rect {
    struct nk_command header;
    unsigned short rounding, line_thickness;
    short x, y;
    unsigned short w, h;
    struct nk_color color;
};
struct nk_command_rect_filled {
    struct nk_command header;
    unsigned short rounding;
    short x, y;
    unsigned short w, h;
    struct nk_color color;
};
struct nk_command_triangle_filled {
    struct nk_command header;
    short ax, ay, bx, by, cx, cy;
    struct nk_color color;
};
struct nk_command_text {
    struct nk_command header;
    const struct nk_user_font* font;
    struct nk_color background, foreground;
    short x, y;
    unsigned short w, h;
    float height;
    int length;
    char string[1];
};

// One command list: the window's, then the popups' drawn over it. Over an
// allocator (nk_init) the first list grows; over caller memory it is fixed.
struct nk_command_list {
    char* memory;
    size_t size, used, last;
    nk_bool has_last;
};

// A window's drawing surface: its commands go to the context's first list.
struct nk_command_buffer {
    struct nk_context* base;
    struct nk_rect clip;
    int use_clipping;
};

#define NK_WINDOW_POOL 64
#define NK_WINDOW_NAME 64
struct nk_window {
    char name[NK_WINDOW_NAME];
    struct nk_rect bounds;
    struct nk_rect content;  // the layout clip rectangle
    nk_flags flags;
    struct nk_command_buffer buffer;
    unsigned seq;  // the frame it was last begun in
    nk_bool used, hidden;
};

#define NK_STYLE_STACK_VEC2 16
#define NK_STYLE_STACK_FLOAT 32
#define NK_STYLE_STACK_COLOR 32
#define NK_STYLE_STACK_ITEM 16
struct nk_style_saved_vec2 {
    struct nk_vec2* address;
    struct nk_vec2 value;
};
struct nk_style_saved_float {
    float* address;
    float value;
};
struct nk_style_saved_color {
    struct nk_color* address;
    struct nk_color value;
};
struct nk_style_saved_item {
    struct nk_style_item* address;
    struct nk_style_item value;
};
struct nk_style_stacks {
    struct nk_style_saved_vec2 vec2s[NK_STYLE_STACK_VEC2];
    struct nk_style_saved_float floats[NK_STYLE_STACK_FLOAT];
    struct nk_style_saved_color colors[NK_STYLE_STACK_COLOR];
    struct nk_style_saved_item items[NK_STYLE_STACK_ITEM];
    int vec2_count, float_count, color_count, item_count;
};

struct nk_layout_state {
    struct nk_rect bounds;  // where rows go
    float at_y;             // top of the current row
    float row_height;
    int columns, index;
    nk_bool row_started;
};

struct nk_context {
    struct nk_input input;
    struct nk_style style;
    struct nk_command_list lists[2];
    struct nk_layout_state layout[5];
    int depth;  // -1 outside a window
    nk_bool in_window;
    // The open popup: its owner's id and rectangle, which block input below it.
    unsigned popup_owner;
    struct nk_rect popup;
    nk_bool popup_open;
    unsigned widget_counter;
    size_t iterator_list;
    // Set by nk_init: command memory comes from (and returns to) it.
    struct nk_allocator pool;
    nk_bool has_pool;
    struct nk_window windows[NK_WINDOW_POOL];
    struct nk_window* current;
    struct nk_window* active;
    unsigned seq;
    struct nk_style_stacks stacks;
};

// Caller memory that conversion fills from the front, or memory from an
// allocator (nk_buffer_init) that grows.
struct nk_buffer {
    void* memory;
    size_t size;       // bytes of memory
    size_t allocated;  // bytes in use
    struct nk_allocator pool;
    nk_bool has_pool;
};

typedef unsigned short nk_draw_index;

// The vertex layout when the configuration names none.
struct nk_draw_vertex {
    float position[2];
    float uv[2];
    nk_byte col[4];
};

enum nk_anti_aliasing { NK_ANTI_ALIASING_OFF, NK_ANTI_ALIASING_ON };
enum nk_draw_vertex_layout_attribute { NK_VERTEX_POSITION, NK_VERTEX_COLOR, NK_VERTEX_TEXCOORD, NK_VERTEX_ATTRIBUTE_COUNT };
// Positions and texture coordinates are NK_FORMAT_FLOAT pairs, colours
// NK_FORMAT_R8G8B8A8; other formats are refused.
enum nk_draw_vertex_layout_format { NK_FORMAT_FLOAT, NK_FORMAT_R8G8B8A8, NK_FORMAT_COUNT };
struct nk_draw_vertex_layout_element {
    enum nk_draw_vertex_layout_attribute attribute;
    enum nk_draw_vertex_layout_format format;
    size_t offset;
};
#define NK_VERTEX_LAYOUT_END NK_VERTEX_ATTRIBUTE_COUNT, NK_FORMAT_COUNT, 0

struct nk_draw_null_texture {
    nk_handle texture;
    struct nk_vec2 uv;
};

struct nk_convert_config {
    float global_alpha;
    enum nk_anti_aliasing line_AA;   // a fading fringe beside strokes
    enum nk_anti_aliasing shape_AA;  // and around filled shapes
    unsigned circle_segment_count;   // 3 to 64
    unsigned arc_segment_count;
    unsigned curve_segment_count;
    struct nk_draw_null_texture tex_null;
    // Ended by NK_VERTEX_LAYOUT_END; null: struct nk_draw_vertex.
    const struct nk_draw_vertex_layout_element* vertex_layout;
    size_t vertex_size;       // holds every attribute
    size_t vertex_alignment;  // a power of two the vertex memory meets
};

struct nk_draw_command {
    unsigned int elem_count;
    struct nk_rect clip_rect;
    nk_handle texture;
};

enum nk_convert_result {
    NK_CONVERT_SUCCESS = 0,
    NK_CONVERT_INVALID_PARAM = 1,
    NK_CONVERT_COMMAND_BUFFER_FULL = 1 << 1,
    NK_CONVERT_VERTEX_BUFFER_FULL = 1 << 2,
    NK_CONVERT_ELEMENT_BUFFER_FULL = 1 << 3
};

struct nk_font_config {
    float size;  // pixel height
    unsigned char oversample_h, oversample_v;
    nk_bool pixel_snap;
    const nk_rune* range;  // pairs of first and last, ended by 0
    nk_rune fallback_glyph;
};

struct nk_font_glyph {
    nk_rune codepoint;
    float xadvance;
    float x0, y0, x1, y1, w, h;  // the quad from the pen, pixels
    float u0, v0, u1, v1;
};

struct nk_baked_font {
    float height;  // pixel height it was baked at
    float ascent, descent;
};

struct nk_font {
    struct nk_font* next;
    struct nk_user_font handle;
    struct nk_baked_font info;
    struct nk_font_glyph* glyphs;  // one per codepoint of its range
    int glyph_count;
    nk_rune first_codepoint;
    const struct nk_font_glyph* fallback;
    nk_handle texture;
    struct nk_font_config config;
    // Coverage of each glyph until the bake: width × height bytes, from the
    // temporary allocator.
    unsigned char** bitmaps;
    int* bitmap_w;
    int* bitmap_h;
};

enum nk_font_atlas_format { NK_FONT_ATLAS_ALPHA8, NK_FONT_ATLAS_RGBA32 };

struct nk_font_atlas {
    void* pixel;
    int tex_width, tex_height;
    struct nk_allocator permanent, temporary;
    struct nk_font* default_font;
    struct nk_font* fonts;
    int font_num;
    nk_bool begun, baked;
    struct nk_vec2 white;  // the white pixel's texel
};

#ifdef __cplusplus
extern "C" {
#endif

struct nk_font_config nk_font_config(float pixel_height);
void nk_font_atlas_init_custom(struct nk_font_atlas*, const struct nk_allocator* persistent,
                               const struct nk_allocator* transient);
void nk_font_atlas_begin(struct nk_font_atlas*);
// Null when FreeType refuses the bytes; the atlas does not own them.
struct nk_font* nk_font_atlas_add_from_memory(struct nk_font_atlas*, const void* memory, size_t size, float height,
                                              const struct nk_font_config*);
struct nk_font* nk_font_atlas_add_default(struct nk_font_atlas*, float height, const struct nk_font_config*);
// Null (and 0 × 0) when nothing can be baked.
const void* nk_font_atlas_bake(struct nk_font_atlas*, int* width, int* height, enum nk_font_atlas_format);
void nk_font_atlas_end(struct nk_font_atlas*, nk_handle tex, struct nk_draw_null_texture*);
void nk_font_atlas_clear(struct nk_font_atlas*);

void nk_buffer_init_fixed(struct nk_buffer*, void* memory, size_t size);
void nk_buffer_init(struct nk_buffer*, const struct nk_allocator*, size_t initial_size);
void nk_buffer_free(struct nk_buffer*);
// Room for size more bytes (growing an allocator's buffer); null when there is none.
void* nk_buffer_reserve(struct nk_buffer*, size_t size);
void nk_buffer_clear(struct nk_buffer*);
size_t nk_buffer_total(const struct nk_buffer*);

// On a full buffer the shapes before the one that did not fit stay
// converted; the result's bits name the buffer.
nk_flags nk_convert(struct nk_context*, struct nk_buffer* cmds, struct nk_buffer* vertices,
                    struct nk_buffer* elements, const struct nk_convert_config*);
const struct nk_draw_command* nk__draw_begin(const struct nk_context*, const struct nk_buffer* cmds);
const struct nk_draw_command* nk__draw_next(const struct nk_draw_command*, const struct nk_buffer* cmds,
                                            const struct nk_context*);
#define nk_draw_foreach(cmd, ctx, b) for ((cmd) = nk__draw_begin(ctx, b); (cmd) != 0; (cmd) = nk__draw_next(cmd, b, ctx))

// Splits memory between the window's commands and the popups'.
nk_bool nk_init_fixed(struct nk_context*, void* memory, size_t size, const struct nk_user_font*);
nk_bool nk_init(struct nk_context*, const struct nk_allocator*, const struct nk_user_font*);
void nk_free(struct nk_context*);
void nk_clear(struct nk_context*);
void nk_style_default(struct nk_context*);
struct nk_color nk_rgb(int r, int g, int b);
struct nk_color nk_rgba(int r, int g, int b, int a);
struct nk_rect nk_rect(float x, float y, float w, float h);
struct nk_vec2 nk_vec2(float x, float y);
struct nk_style_item nk_style_item_color(struct nk_color);
struct nk_color nk_rgba_u32(uint32_t);
struct nk_image nk_image_id(int);

void nk_input_begin(struct nk_context*);
void nk_input_motion(struct nk_context*, int x, int y);
void nk_input_button(struct nk_context*, enum nk_buttons, int x, int y, nk_bool down);
void nk_input_scroll(struct nk_context*, struct nk_vec2 val);
void nk_input_end(struct nk_context*);

nk_bool nk_begin(struct nk_context*, const char* title, struct nk_rect bounds, nk_flags flags);
nk_bool nk_begin_titled(struct nk_context*, const char* name, const char* title, struct nk_rect bounds,
                        nk_flags flags);
struct nk_rect nk_window_get_bounds(const struct nk_context*);
struct nk_rect nk_window_get_content_region(struct nk_context*);
nk_bool nk_window_has_focus(const struct nk_context*);
nk_bool nk_window_is_hovered(struct nk_context*);
struct nk_command_buffer* nk_window_get_canvas(struct nk_context*);

nk_bool nk_style_push_vec2(struct nk_context*, struct nk_vec2*, struct nk_vec2);
nk_bool nk_style_push_float(struct nk_context*, float*, float);
nk_bool nk_style_push_color(struct nk_context*, struct nk_color*, struct nk_color);
nk_bool nk_style_push_style_item(struct nk_context*, struct nk_style_item*, struct nk_style_item);
nk_bool nk_style_pop_vec2(struct nk_context*);
nk_bool nk_style_pop_float(struct nk_context*);
nk_bool nk_style_pop_color(struct nk_context*);
nk_bool nk_style_pop_style_item(struct nk_context*);

void nk_stroke_line(struct nk_command_buffer*, float x0, float y0, float x1, float y1, float line_thickness,
                    struct nk_color);
void nk_stroke_curve(struct nk_command_buffer*, float ax, float ay, float ctrl0x, float ctrl0y, float ctrl1x,
                     float ctrl1y, float bx, float by, float line_thickness, struct nk_color);
void nk_stroke_rect(struct nk_command_buffer*, struct nk_rect, float rounding, float line_thickness, struct nk_color);
void nk_stroke_circle(struct nk_command_buffer*, struct nk_rect, float line_thickness, struct nk_color);
void nk_stroke_arc(struct nk_command_buffer*, float cx, float cy, float radius, float a_min, float a_max,
                   float line_thickness, struct nk_color);
void nk_stroke_triangle(struct nk_command_buffer*, float, float, float, float, float, float, float line_thichness,
                        struct nk_color);
void nk_stroke_polyline(struct nk_command_buffer*, float* points, int point_count, float line_thickness,
                        struct nk_color);
void nk_stroke_polygon(struct nk_command_buffer*, float* points, int point_count, float line_thickness,
                       struct nk_color);
void nk_fill_rect(struct nk_command_buffer*, struct nk_rect, float rounding, struct nk_color);
void nk_fill_rect_multi_color(struct nk_command_buffer*, struct nk_rect, struct nk_color left,
                              struct nk_color top, struct nk_color right, struct nk_color bottom);
void nk_fill_circle(struct nk_command_buffer*, struct nk_rect, struct nk_color);
void nk_fill_arc(struct nk_command_buffer*, float cx, float cy, float radius, float a_min, float a_max,
                 struct nk_color);
void nk_fill_triangle(struct nk_command_buffer*, float x0, float y0, float x1, float y1, float x2, float y2,
                      struct nk_color);
void nk_fill_polygon(struct nk_command_buffer*, float* points, int point_count, struct nk_color);
void nk_draw_image(struct nk_command_buffer*, struct nk_rect, const struct nk_image*, struct nk_color);
void nk_draw_text(struct nk_command_buffer*, struct nk_rect, const char* text, int len, const struct nk_user_font*,
                  struct nk_color bg, struct nk_color fg);
void nk_push_scissor(struct nk_command_buffer*, struct nk_rect);
void nk_end(struct nk_context*);
void nk_layout_row_dynamic(struct nk_context*, float height, int cols);
void nk_label(struct nk_context*, const char*, nk_flags align);
void nk_labelf(struct nk_context*, nk_flags, const char*, ...) __attribute__((format(printf, 3, 4)));
nk_bool nk_group_begin(struct nk_context*, const char* title, nk_flags);
void nk_group_end(struct nk_context*);
int nk_combo(struct nk_context*, const char* const* items, int count, int selected, int item_height,
             struct nk_vec2 size);
nk_bool nk_slider_float(struct nk_context*, float min, float* val, float max, float step);
nk_bool nk_selectable_label(struct nk_context*, const char*, nk_flags align, nk_bool* value);
nk_bool nk_button_label(struct nk_context*, const char* title);

const struct nk_command* nk__begin(struct nk_context*);
const struct nk_command* nk__next(struct nk_context*, const struct nk_command*);
#define nk_foreach(c, ctx) for ((c) = nk__begin(ctx); (c) != 0; (c) = nk__next(ctx, c))

#ifdef __cplusplus
}
#endif
