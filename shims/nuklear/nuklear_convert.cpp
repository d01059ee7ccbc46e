// The stand-in's conversion of a context's commands into indexed triangles.
// Each shape reserves its vertices and indices before writing, so a buffer
// that fills keeps every shape converted before it.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <initializer_list>

#include "nuklear.h"

namespace {

// The kit names a function after the type as well.
using Vec2 = struct nk_vec2;

// A scissor rectangle as floats. Equality compares the fields exactly, so a scissor command that
// repeats the current rectangle does not force a new draw command.
struct Clip {
    float x, y, w, h;
    bool operator==(const Clip& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
// Covers -8192 to 8192 on both axes. A conversion starts with it and keeps it until the first
// scissor command.
constexpr Clip kNoClip{-8192.0f, -8192.0f, 16384.0f, 16384.0f};
// Upper bound for the configured segment counts. The path capacity is derived from it: 4 * 65 + 2
// = 262 points.
constexpr unsigned kMaxSegments = 64;
constexpr float kPi = 3.14159265358979f;
// Paths the shapes build: a rounded rectangle's four corners at most.
constexpr unsigned kMaxPath = 4 * (kMaxSegments + 1) + 2;
constexpr size_t kMaxContextVertices = 0x10000;  // what 16-bit indices reach

// Byte offsets of the three attributes within one vertex, and the stride between vertices. The
// defaults stand when the config names no layout.
struct Layout {
    size_t position = 0, colour = 16, uv = 8;
    size_t size = sizeof(nk_draw_vertex);
};

// The configured layout; false for one the stand-in cannot write.
bool ReadLayout(const nk_convert_config& config, Layout& out) {
    if (!config.vertex_layout) return config.vertex_size >= sizeof(nk_draw_vertex);
    bool seen[NK_VERTEX_ATTRIBUTE_COUNT] = {};
    // The element list has no count. It ends at the entry whose attribute is
    // NK_VERTEX_ATTRIBUTE_COUNT, so a list must carry that terminator.
    for (const nk_draw_vertex_layout_element* e = config.vertex_layout; e->attribute != NK_VERTEX_ATTRIBUTE_COUNT;
         ++e) {
        // The unsigned cast makes a negative attribute fail the range test too, and that test has
        // to come first because the attribute then indexes seen. An attribute named twice is
        // refused.
        if (unsigned(e->attribute) >= NK_VERTEX_ATTRIBUTE_COUNT || seen[e->attribute]) return false;
        const bool colour = e->attribute == NK_VERTEX_COLOR;
        const nk_draw_vertex_layout_format wanted = colour ? NK_FORMAT_R8G8B8A8 : NK_FORMAT_FLOAT;
        const size_t bytes = colour ? 4 : 8;
        // Each attribute has one accepted format and must end inside the vertex. A colour at
        // offset 16 takes 4 bytes, so it needs a vertex_size of at least 20.
        if (e->format != wanted || e->offset + bytes > config.vertex_size) return false;
        seen[e->attribute] = true;
        (e->attribute == NK_VERTEX_POSITION ? out.position : colour ? out.colour : out.uv) = e->offset;
    }
    out.size = config.vertex_size;
    // All three attributes are required, since every vertex written stores all of them. It follows
    // that an accepted stride is never zero, which the divisions by layout.size depend on.
    return seen[NK_VERTEX_POSITION] && seen[NK_VERTEX_COLOR] && seen[NK_VERTEX_TEXCOORD];
}

// Clamps a configured count to 3..64: 0 becomes 3 and 200 becomes 64. The callers divide by the
// result, and the upper end keeps every generated outline within Path.
unsigned Segments(unsigned n) { return n < 3 ? 3 : n > kMaxSegments ? kMaxSegments : n; }

// A point list of fixed capacity, built afresh for each command and then handed to FillPath or
// StrokePath. Points beyond the capacity are dropped without a signal, so a new shape that adds
// more points needs kMaxPath raised.
struct Path {
    Vec2 p[kMaxPath];
    unsigned n = 0;
    void Add(float x, float y) {
        if (n < kMaxPath) p[n++] = {x, y};
    }
    // Adds segments + 1 points, because both end angles are included. segments must not be zero,
    // as it is the divisor. With y growing downwards, rising angles run clockwise on screen.
    void Arc(float cx, float cy, float r, float a0, float a1, unsigned segments) {
        for (unsigned i = 0; i <= segments; ++i) {
            const float a = a0 + (a1 - a0) * float(i) / float(segments);
            Add(cx + cosf(a) * r, cy + sinf(a) * r);
        }
    }
    void Rect(float x, float y, float w, float h, float r, unsigned segments) {
        // The radius is cut to half the shorter side so that opposite corners cannot overlap: a
        // 100 by 20 rectangle with rounding 30 gets 10. A zero or negative side brings the radius
        // to zero or below and so takes the square-cornered path.
        r = fminf(r, fminf(w, h) * 0.5f);
        if (r <= 0.0f) {
            Add(x, y), Add(x + w, y), Add(x + w, y + h), Add(x, y + h);
            return;
        }
        // The count is for a full circle, so each corner gets a quarter of it, and at least one
        // segment. 22 gives 5 segments, or 6 points, per corner; 3 would give 0 and is raised to
        // 1.
        const unsigned s = segments / 4 ? segments / 4 : 1;
        // The corners go top left, top right, bottom right, bottom left, each arc starting where
        // the straight edge from the previous one ends. When the radius is half a side, two
        // neighbouring arcs share a point; Stroke skips the zero-length segment this makes.
        Arc(x + r, y + r, r, kPi, 1.5f * kPi, s);
        Arc(x + w - r, y + r, r, 1.5f * kPi, 2.0f * kPi, s);
        Arc(x + w - r, y + h - r, r, 0.0f, 0.5f * kPi, s);
        Arc(x + r, y + h - r, r, 0.5f * kPi, kPi, s);
    }
};

struct Writer {
    nk_buffer* vertices = nullptr;
    nk_buffer* indices = nullptr;
    nk_buffer* commands = nullptr;
    const nk_convert_config* config = nullptr;
    Layout layout;
    size_t firstVertex = 0;  // of this conversion, in vertices
    // Kept as an offset, not a pointer, because the command buffer may move to new memory when it
    // grows.
    size_t command = SIZE_MAX;  // byte offset of the open draw command
    Clip clip = kNoClip;
    nk_handle texture{};
    bool split = true;  // the next shape opens a draw command
    nk_flags result = NK_CONVERT_SUCCESS;
    // The reserved room of the shape being written.
    char* vertexAt = nullptr;
    nk_draw_index* indexAt = nullptr;
    size_t vertexBase = 0, written = 0;
    Vec2 uv{};

    bool Full() const { return result != NK_CONVERT_SUCCESS; }

    // Room for a shape of nv vertices and ni indices drawn with tex; false
    // (with the buffer's result bit) when one of the buffers has none.
    bool Begin(size_t nv, size_t ni, nk_handle tex, Vec2 texel) {
        if (Full()) return false;
        // Vertices written by this conversion alone. Those already in the buffer do not count
        // towards the index limit, because indices are relative to firstVertex.
        const size_t count = vertices->allocated / layout.size - firstVertex;
        // Indices are 16 bits wide, so vertex 65535 is the last one reachable. With 65533 vertices
        // written, a quad would make 65537 and is refused, where its indices would otherwise wrap
        // round to earlier vertices.
        if (count + nv > kMaxContextVertices) {
            result |= NK_CONVERT_VERTEX_BUFFER_FULL;
            return false;
        }
        // A draw command carries one texture and one clip, so a change of either starts another. A
        // clip change has already set split in Convert.
        if (tex.ptr != texture.ptr) split = true;
        // All three reservations are tried before any allocated count moves, so a failure leaves
        // no part of the shape behind. The bits are combined, and the result names every buffer
        // that had no room.
        if (split && !nk_buffer_reserve(commands, sizeof(nk_draw_command))) result |= NK_CONVERT_COMMAND_BUFFER_FULL;
        if (!nk_buffer_reserve(vertices, nv * layout.size)) result |= NK_CONVERT_VERTEX_BUFFER_FULL;
        if (!nk_buffer_reserve(indices, ni * sizeof(nk_draw_index))) result |= NK_CONVERT_ELEMENT_BUFFER_FULL;
        if (Full()) return false;
        if (split) {
            // Opening the command here, and not at the scissor, means that several scissors in a
            // row with nothing drawn between them leave no empty draw commands.
            command = commands->allocated;
            auto* c = reinterpret_cast<nk_draw_command*>(static_cast<char*>(commands->memory) + command);
            *c = {};
            c->clip_rect = {clip.x, clip.y, clip.w, clip.h};
            c->texture = tex;
            commands->allocated += sizeof(nk_draw_command);
            texture = tex;
            split = false;
        }
        // The pointers are taken after the reservations, since growing a buffer moves its memory.
        // They hold until the next Begin.
        vertexBase = vertices->allocated / layout.size - firstVertex;
        vertexAt = static_cast<char*>(vertices->memory) + vertices->allocated;
        indexAt = reinterpret_cast<nk_draw_index*>(static_cast<char*>(indices->memory) + indices->allocated);
        vertices->allocated += nv * layout.size;
        indices->allocated += ni * sizeof(nk_draw_index);
        // The whole index count is credited now, so the shape must go on to write exactly ni
        // indices through I, and all nv vertices. Fewer would leave the draw command reading
        // unwritten entries.
        reinterpret_cast<nk_draw_command*>(static_cast<char*>(commands->memory) + command)->elem_count +=
            unsigned(ni);
        written = 0;
        uv = texel;
        return true;
    }
    // Untextured shapes use the config's null texture and its texel, so they can share a draw
    // command with one another.
    bool Begin(size_t nv, size_t ni) { return Begin(nv, ni, config->tex_null.texture, config->tex_null.uv); }

    // Vertex i of the shape.
    void V(size_t i, float x, float y, nk_color c, float alpha = 1.0f) { VT(i, x, y, uv, c, alpha); }
    // Writes one vertex by memcpy, which puts no alignment demand on the configured offsets. i
    // counts from the shape's first vertex and must be below the nv given to Begin.
    void VT(size_t i, float x, float y, Vec2 t, nk_color c, float alpha = 1.0f) {
        char* v = vertexAt + i * layout.size;
        const float xy[2] = {x, y}, st[2] = {t.x, t.y};
        memcpy(v + layout.position, xy, sizeof(xy));
        memcpy(v + layout.uv, st, sizeof(st));
        // The colour's alpha is scaled by the global alpha and the caller's factor, then clamped
        // before the cast to a byte. Alpha 200 with a global alpha of 0.5 gives 100, and a fringe
        // factor of 0 gives 0.
        float a = float(c.a) * config->global_alpha * alpha;
        a = a < 0.0f ? 0.0f : a > 255.0f ? 255.0f : a;
        const nk_byte col[4] = {c.r, c.g, c.b, nk_byte(a)};
        memcpy(v + layout.colour, col, sizeof(col));
    }
    // Takes corner numbers within the shape and adds its base: with vertexBase 8, I(0, 2, 3)
    // stores 8, 10, 11.
    void I(size_t a, size_t b, size_t c) {
        indexAt[written++] = nk_draw_index(vertexBase + a);
        indexAt[written++] = nk_draw_index(vertexBase + b);
        indexAt[written++] = nk_draw_index(vertexBase + c);
    }

    void Quad(float x, float y, float w, float h, nk_color c) {
        // Written as a negated test so that a NaN size is refused along with zero and negative
        // ones. An empty quad returns before Begin and claims nothing.
        if (!(w > 0.0f && h > 0.0f) || !Begin(4, 6)) return;
        V(0, x, y, c), V(1, x + w, y, c), V(2, x + w, y + h, c), V(3, x, y + h, c);
        I(0, 1, 2), I(0, 2, 3);
    }
    // t0 is the texture coordinate of the top left corner and t1 that of the bottom right; the
    // other two corners mix them.
    void TexturedQuad(float x, float y, float w, float h, Vec2 t0, Vec2 t1, nk_handle tex, nk_color c) {
        if (!(w > 0.0f && h > 0.0f) || !Begin(4, 6, tex, t0)) return;
        VT(0, x, y, t0, c), VT(1, x + w, y, {t1.x, t0.y}, c), VT(2, x + w, y + h, t1, c),
            VT(3, x, y + h, {t0.x, t1.y}, c);
        I(0, 1, 2), I(0, 2, 3);
    }

    // A filled convex outline of n points (at), as a fan; with shape
    // anti-aliasing a fringe of one unit fades outwards.
    template <class At>
    void FillConvex(unsigned n, At at, nk_color c) {
        if (n < 3 || c.a == 0) return;
        const bool aa = config->shape_AA == NK_ANTI_ALIASING_ON;
        // Four points without anti-aliasing take 4 vertices and 6 indices. With it they take 8 and
        // 30: the fan's 6, plus two triangles for each of the four edges.
        if (!Begin(aa ? 2 * n : n, 3 * (n - 2) + (aa ? 6 * n : 0))) return;
        Vec2 centre{0, 0};
        // The mean of the points serves as the centre the fringe is pushed away from. A point
        // lying exactly on it has no direction, so its outer vertex stays in place.
        for (unsigned i = 0; i < n; ++i) centre.x += at(i).x / float(n), centre.y += at(i).y / float(n);
        for (unsigned i = 0; i < n; ++i) {
            const Vec2 p = at(i);
            V(i, p.x, p.y, c);
            if (aa) {
                float dx = p.x - centre.x, dy = p.y - centre.y;
                const float len = sqrtf(dx * dx + dy * dy);
                if (len > 0.0f) dx /= len, dy /= len;
                V(n + i, p.x + dx, p.y + dy, c, 0.0f);
            }
        }
        // Each triangle shares point 0, which is why the outline has to be convex, or at least
        // fully visible from that point.
        for (unsigned i = 2; i < n; ++i) I(0, i - 1, i);
        if (aa)
            for (unsigned i = 0; i < n; ++i) {
                // The modulo joins the last edge back to point 0. Vertices n to 2n - 1 are the
                // transparent outer ring, so n + j lies outside point j.
                const unsigned j = (i + 1) % n;
                I(i, j, n + j), I(i, n + j, n + i);
            }
    }
    // A stroke of thickness through n points (closed: back to the first).
    template <class At>
    void Stroke(unsigned n, At at, bool closed, float thickness, nk_color c) {
        if (n < 2 || c.a == 0) return;
        const bool aa = config->line_AA == NK_ANTI_ALIASING_ON;
        const float half = (thickness > 0.0f ? thickness : 1.0f) * 0.5f;
        const unsigned segments = closed ? n : n - 1;
        // Each segment reserves its own room, so a stroke that meets a full buffer keeps the whole
        // segments written before it.
        for (unsigned s = 0; s < segments && !Full(); ++s) {
            const Vec2 a = at(s), b = at((s + 1) % n);
            float dx = b.x - a.x, dy = b.y - a.y;
            const float len = sqrtf(dx * dx + dy * dy);
            // Coincident points would divide by zero below. Such a segment is skipped and the rest
            // of the stroke goes on.
            if (!(len > 0.0f)) continue;
            // The unit normal, and the segment lengthened by half its width
            // so that corners close.
            const float nx = -dy / len, ny = dx / len, ex = dx / len * half, ey = dy / len * half;
            // From (0, 0) to (10, 0) with thickness 2, half is 1 and the ends move to x = -1 and x
            // = 11. The four corners are then (-1, 1), (11, 1), (11, -1) and (-1, -1).
            const float ax = a.x - ex, ay = a.y - ey, bx = b.x + ex, by = b.y + ey;
            if (!Begin(aa ? 8 : 4, aa ? 18 : 6)) return;
            V(0, ax + nx * half, ay + ny * half, c), V(1, bx + nx * half, by + ny * half, c);
            V(2, bx - nx * half, by - ny * half, c), V(3, ax - nx * half, ay - ny * half, c);
            I(0, 1, 2), I(0, 2, 3);
            if (aa) {
                // The fringe reaches one unit beyond each long side and fades to alpha 0 there.
                // The two short ends get none.
                const float o = half + 1.0f;
                V(4, ax + nx * o, ay + ny * o, c, 0.0f), V(5, bx + nx * o, by + ny * o, c, 0.0f);
                V(6, bx - nx * o, by - ny * o, c, 0.0f), V(7, ax - nx * o, ay - ny * o, c, 0.0f);
                I(4, 5, 1), I(4, 1, 0), I(3, 2, 6), I(3, 6, 7);
            }
        }
    }
    void FillPath(const Path& p, nk_color c) {
        FillConvex(p.n, [&](unsigned i) { return p.p[i]; }, c);
    }
    void StrokePath(const Path& p, bool closed, float t, nk_color c) {
        Stroke(p.n, [&](unsigned i) { return p.p[i]; }, closed, t, c);
    }
    template <class Cmd>
    static auto Points(const Cmd* cmd) {
        // Reads the points straight from the command instead of copying them to a Path, so a
        // polygon is not bound by kMaxPath. The returned function keeps the pointer and must not
        // outlive the command.
        return [cmd](unsigned i) { return Vec2{float(cmd->points[i].x), float(cmd->points[i].y)}; };
    }

    void Text(const nk_command_text* t) {
        if (t->length <= 0 || t->foreground.a == 0) return;
        const nk_user_font* font = t->font;
        if (!font || !font->query) {
            // Without glyphs each printed character is a block of its advance.
            float width = float(t->w);
            // The command's own width is the fallback when the font cannot measure. A width of 30
            // over 3 characters gives blocks at offsets 0, 10 and 20; a space draws nothing but
            // still takes its place.
            if (font && font->width) width = font->width(font->userdata, t->height, t->string, t->length);
            const float advance = width / float(t->length);
            for (int i = 0; i < t->length && !Full(); ++i)
                if (t->string[i] != ' ') Quad(t->x + advance * float(i), t->y, advance, t->height, t->foreground);
            return;
        }
        float x = t->x;
        // Read as unsigned so that bytes from 128 up stay positive codepoints.
        const auto* s = reinterpret_cast<const unsigned char*>(t->string);
        for (int i = 0; i < t->length && !Full(); ++i) {
            // The stand-in's fonts hold Latin-1: each byte is one codepoint.
            nk_user_font_glyph g{};
            // The font also receives the following codepoint, or 0 after the last. The zeroed
            // glyph has no size, so if the query leaves it untouched nothing is drawn and x does
            // not move.
            font->query(font->userdata, t->height, &g, s[i], i + 1 < t->length ? s[i + 1] : 0);
            TexturedQuad(x + g.offset.x, t->y + g.offset.y, g.width, g.height, g.uv[0], g.uv[1], font->texture,
                         t->foreground);
            x += g.xadvance;
        }
    }

    void Convert(nk_context* ctx) {
        const unsigned circle = Segments(config->circle_segment_count);
        const unsigned arc = Segments(config->arc_segment_count);
        const unsigned curve = Segments(config->curve_segment_count);
        for (const nk_command* cmd = nk__begin(ctx); cmd && !Full(); cmd = nk__next(ctx, cmd)) {
            Path path;
            switch (cmd->type) {
            case NK_COMMAND_SCISSOR: {
                const auto* s = reinterpret_cast<const nk_command_scissor*>(cmd);
                const Clip next{float(s->x), float(s->y), float(s->w), float(s->h)};
                // split is set here but never cleared, so a change still waiting for its first
                // shape is not lost when another scissor follows.
                if (!(next == clip)) split = true;
                clip = next;
                break;
            }
            case NK_COMMAND_LINE: {
                const auto* l = reinterpret_cast<const nk_command_line*>(cmd);
                path.Add(l->begin.x, l->begin.y), path.Add(l->end.x, l->end.y);
                StrokePath(path, false, l->line_thickness, l->color);
                break;
            }
            case NK_COMMAND_CURVE: {
                const auto* q = reinterpret_cast<const nk_command_curve*>(cmd);
                for (unsigned i = 0; i <= curve; ++i) {
                    const float t = float(i) / float(curve), u = 1.0f - t;
                    // The cubic Bézier weights, which sum to 1. At t = 0.5 they are 0.125, 0.375,
                    // 0.375 and 0.125; at t = 0 and t = 1 the curve meets its end points.
                    const float w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
                    path.Add(w0 * q->begin.x + w1 * q->ctrl[0].x + w2 * q->ctrl[1].x + w3 * q->end.x,
                             w0 * q->begin.y + w1 * q->ctrl[0].y + w2 * q->ctrl[1].y + w3 * q->end.y);
                }
                StrokePath(path, false, q->line_thickness, q->color);
                break;
            }
            case NK_COMMAND_RECT: {
                const auto* r = reinterpret_cast<const nk_command_rect*>(cmd);
                path.Rect(r->x, r->y, r->w, r->h, r->rounding, circle);
                StrokePath(path, true, r->line_thickness, r->color);
                break;
            }
            case NK_COMMAND_RECT_FILLED: {
                const auto* r = reinterpret_cast<const nk_command_rect_filled*>(cmd);
                // A plain rectangle needs just one quad. With shape anti-aliasing on it goes
                // through FillPath instead, which adds the fringe.
                if (r->rounding == 0 && config->shape_AA != NK_ANTI_ALIASING_ON) {
                    // Quad does not test alpha, unlike FillConvex and Stroke, so the transparent
                    // case is dropped here.
                    if (r->color.a) Quad(r->x, r->y, r->w, r->h, r->color);
                    break;
                }
                path.Rect(r->x, r->y, r->w, r->h, r->rounding, circle);
                FillPath(path, r->color);
                break;
            }
            case NK_COMMAND_RECT_MULTI_COLOR: {
                const auto* r = reinterpret_cast<const nk_command_rect_multi_color*>(cmd);
                if (!(r->w > 0 && r->h > 0) || !Begin(4, 6)) break;
                const float x = r->x, y = r->y, w = r->w, h = r->h;
                // Colours go to corners, not sides: left to the top left, top to the top right,
                // right to the bottom right and bottom to the bottom left.
                V(0, x, y, r->left), V(1, x + w, y, r->top), V(2, x + w, y + h, r->right),
                    V(3, x, y + h, r->bottom);
                I(0, 1, 2), I(0, 2, 3);
                break;
            }
            case NK_COMMAND_CIRCLE:
            case NK_COMMAND_CIRCLE_FILLED: {
                const bool filled = cmd->type == NK_COMMAND_CIRCLE_FILLED;
                // Both pointers view the same command, and filled decides which of them is read.
                const auto* c = reinterpret_cast<const nk_command_circle*>(cmd);
                const auto* f = reinterpret_cast<const nk_command_circle_filled*>(cmd);
                const float x = filled ? f->x : c->x, y = filled ? f->y : c->y;
                const float rx = (filled ? f->w : c->w) * 0.5f, ry = (filled ? f->h : c->h) * 0.5f;
                for (unsigned i = 0; i < circle; ++i) {
                    // x and y are the top left of the bounding box, so the centre is x + rx, y +
                    // ry. The loop stops before the full turn, because closing the outline already
                    // returns to the first point.
                    const float a = 2.0f * kPi * float(i) / float(circle);
                    path.Add(x + rx + cosf(a) * rx, y + ry + sinf(a) * ry);
                }
                if (filled)
                    FillPath(path, f->color);
                else
                    StrokePath(path, true, c->line_thickness, c->color);
                break;
            }
            case NK_COMMAND_ARC: {
                const auto* a = reinterpret_cast<const nk_command_arc*>(cmd);
                // The centre comes first. The closed stroke therefore draws both radii as well as
                // the curve, and the filled case below gets the centre as the hub of its fan.
                path.Add(a->cx, a->cy);
                path.Arc(a->cx, a->cy, a->r, a->a[0], a->a[1], arc);
                StrokePath(path, true, a->line_thickness, a->color);
                break;
            }
            case NK_COMMAND_ARC_FILLED: {
                const auto* a = reinterpret_cast<const nk_command_arc_filled*>(cmd);
                path.Add(a->cx, a->cy);
                path.Arc(a->cx, a->cy, a->r, a->a[0], a->a[1], arc);
                FillPath(path, a->color);
                break;
            }
            case NK_COMMAND_TRIANGLE: {
                const auto* t = reinterpret_cast<const nk_command_triangle*>(cmd);
                path.Add(t->a.x, t->a.y), path.Add(t->b.x, t->b.y), path.Add(t->c.x, t->c.y);
                StrokePath(path, true, t->line_thickness, t->color);
                break;
            }
            case NK_COMMAND_TRIANGLE_FILLED: {
                const auto* t = reinterpret_cast<const nk_command_triangle_filled*>(cmd);
                path.Add(t->ax, t->ay), path.Add(t->bx, t->by), path.Add(t->cx, t->cy);
                FillPath(path, t->color);
                break;
            }
            case NK_COMMAND_POLYGON:
            case NK_COMMAND_POLYLINE: {
                const auto* p = reinterpret_cast<const nk_command_polygon*>(cmd);
                // The two types differ here only in closing: a polygon gets a last segment back to
                // its first point, a polyline does not.
                Stroke(p->point_count, Points(p), cmd->type == NK_COMMAND_POLYGON, p->line_thickness, p->color);
                break;
            }
            case NK_COMMAND_POLYGON_FILLED: {
                const auto* p = reinterpret_cast<const nk_command_polygon*>(cmd);
                FillConvex(p->point_count, Points(p), p->color);
                break;
            }
            case NK_COMMAND_IMAGE: {
                const auto* i = reinterpret_cast<const nk_command_image*>(cmd);
                if (i->col.a == 0) break;
                Vec2 t0{0, 0}, t1{1, 1};
                const nk_image& img = i->img;
                // The zero tests guard the divisions below. Without a usable region the whole
                // texture is shown. In a 256 by 256 image, region 64, 0, 128, 128 gives t0 (0.25,
                // 0) and t1 (0.75, 0.5).
                if (img.w && img.h && (img.region[2] || img.region[3])) {
                    t0 = {float(img.region[0]) / img.w, float(img.region[1]) / img.h};
                    t1 = {float(img.region[0] + img.region[2]) / img.w, float(img.region[1] + img.region[3]) / img.h};
                }
                TexturedQuad(i->x, i->y, i->w, i->h, t0, t1, img.handle, i->col);
                break;
            }
            case NK_COMMAND_TEXT:
                Text(reinterpret_cast<const nk_command_text*>(cmd));
                break;
            default:
                break;
            }
        }
    }
};

// Gives 0 instead of wrapping round if allocated should exceed size.
size_t FreeBytes(const nk_buffer* b) { return b->size > b->allocated ? b->size - b->allocated : 0; }

// The mask works for powers of two only, which nk_convert checks before it calls this. A null
// pointer counts as aligned, so an empty buffer passes.
bool Aligned(const void* p, size_t alignment) { return (reinterpret_cast<uintptr_t>(p) & (alignment - 1)) == 0; }

}  // namespace

extern "C" {

// The memory stays the caller's. With has_pool clear, nk_buffer_reserve cannot grow the buffer and
// nk_buffer_free does not release it. Null memory gives a buffer of size 0.
void nk_buffer_init_fixed(struct nk_buffer* b, void* memory, size_t size) {
    if (!b) return;
    *b = {};
    b->memory = memory;
    b->size = memory ? size : 0;
    b->allocated = 0;
}

void nk_buffer_init(struct nk_buffer* b, const struct nk_allocator* alloc, size_t initial_size) {
    if (!b) return;
    *b = {};
    // An incomplete allocator leaves an empty buffer without a pool, in which no room can be
    // reserved.
    if (!alloc || !alloc->alloc || !alloc->free) return;
    b->pool = *alloc;
    b->has_pool = nk_true;
    // If this allocation fails, or the initial size is 0, the pool is still set and the first
    // reservation tries again.
    b->memory = initial_size ? alloc->alloc(alloc->userdata, nullptr, initial_size) : nullptr;
    b->size = b->memory ? initial_size : 0;
}

void nk_buffer_free(struct nk_buffer* b) {
    if (!b) return;
    if (b->has_pool && b->memory) b->pool.free(b->pool.userdata, b->memory);
    b->memory = nullptr;
    b->size = b->allocated = 0;
}

// Returns room for size bytes at the current end, or null. It does not advance allocated; the
// caller does that once all it needs is reserved. Growth moves the memory, so earlier pointers
// into a pool buffer may no longer hold.
void* nk_buffer_reserve(struct nk_buffer* b, size_t size) {
    if (!b) return nullptr;
    if (size > FreeBytes(b) && b->has_pool) {
        // Doubles until the request fits behind what is in use. With size 1024, 1000 bytes used
        // and 100 wanted, 24 are free, so it grows to 2048.
        size_t grown = b->size ? b->size : 1024;
        while (grown - b->allocated < size) grown *= 2;
        void* memory = b->pool.alloc(b->pool.userdata, nullptr, grown);
        // The old memory is still in place at this point, so a failed growth loses nothing already
        // written.
        if (!memory) return nullptr;
        if (b->memory) {
            memcpy(memory, b->memory, b->allocated);
            b->pool.free(b->pool.userdata, b->memory);
        }
        b->memory = memory;
        b->size = grown;
    }
    return size <= FreeBytes(b) ? static_cast<char*>(b->memory) + b->allocated : nullptr;
}

// Forgets the contents but keeps the memory and its size for the next use.
void nk_buffer_clear(struct nk_buffer* b) {
    if (b) b->allocated = 0;
}

size_t nk_buffer_total(const struct nk_buffer* b) { return b ? b->allocated : 0; }

nk_flags nk_convert(struct nk_context* ctx, struct nk_buffer* cmds, struct nk_buffer* vertices,
                    struct nk_buffer* elements, const struct nk_convert_config* config) {
    Layout layout;
    // The order matters: config is tested for null before ReadLayout reads it. An alignment must
    // be a nonzero power of two; 12 is refused because 12 & 11 is 8.
    if (!ctx || !cmds || !vertices || !elements || !config || !ReadLayout(*config, layout) ||
        !config->vertex_alignment || (config->vertex_alignment & (config->vertex_alignment - 1)))
        return NK_CONVERT_INVALID_PARAM;
    // Each buffer is written as an array of its records from where it stands.
    if (vertices->allocated % layout.size || elements->allocated % sizeof(nk_draw_index) ||
        cmds->allocated % sizeof(nk_draw_command) || !Aligned(vertices->memory, config->vertex_alignment) ||
        !Aligned(elements->memory, alignof(nk_draw_index)) || !Aligned(cmds->memory, alignof(nk_draw_command)))
        return NK_CONVERT_INVALID_PARAM;
    Writer w;
    w.vertices = vertices;
    w.indices = elements;
    w.commands = cmds;
    w.config = config;
    w.layout = layout;
    // Conversion appends to what the buffers hold. The new indices start at 0 for this vertex, so
    // a caller that keeps several conversions in one buffer has to add the offset when drawing.
    w.firstVertex = vertices->allocated / layout.size;
    w.texture = config->tex_null.texture;
    w.Convert(ctx);
    // Either NK_CONVERT_SUCCESS or the bits of the buffers that ran out.
    return w.result;
}

const struct nk_draw_command* nk__draw_begin(const struct nk_context*, const struct nk_buffer* cmds) {
    // Null when not even one whole command is recorded, so a draw loop simply does not run.
    if (!cmds || cmds->allocated < sizeof(nk_draw_command)) return nullptr;
    return static_cast<const nk_draw_command*>(cmds->memory);
}

const struct nk_draw_command* nk__draw_next(const struct nk_draw_command* cmd, const struct nk_buffer* cmds,
                                            const struct nk_context*) {
    if (!cmd || !cmds) return nullptr;
    // Commands lie back to back, and allocated marks their end. cmd must point into this buffer's
    // present memory, so cmds must not be written to during the walk.
    const nk_draw_command* end = reinterpret_cast<const nk_draw_command*>(static_cast<const char*>(cmds->memory) +
                                                                          cmds->allocated);
    return cmd + 1 < end ? cmd + 1 : nullptr;
}

}  // extern "C"
