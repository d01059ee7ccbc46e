// The stand-in's conversion of a context's commands into indexed vertices:
// one pass counts, so that a buffer too small is found before anything is
// written, the second writes.
#include <stdint.h>
#include <string.h>

#include <initializer_list>

#include "nuklear.h"

namespace {

struct Clip {
    float x, y, w, h;
    bool operator==(const Clip& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
constexpr Clip kNoClip{-8192.0f, -8192.0f, 16384.0f, 16384.0f};

struct Writer {
    // Counting when null.
    nk_draw_vertex* vertices = nullptr;
    nk_draw_index* indices = nullptr;
    nk_draw_command* commands = nullptr;
    size_t numVertices = 0, numIndices = 0, numCommands = 0;
    Clip clip = kNoClip;
    bool clipChanged = true;
    const nk_convert_config* config = nullptr;

    void Begin() {
        if (clipChanged || numCommands == 0) {
            if (commands) {
                nk_draw_command& c = commands[numCommands];
                c.elem_count = 0;
                c.clip_rect = {clip.x, clip.y, clip.w, clip.h};
                c.texture = config->tex_null.texture;
            }
            ++numCommands;
            clipChanged = false;
        }
    }
    void Vertex(float x, float y, nk_color c) {
        if (vertices) {
            nk_draw_vertex& v = vertices[numVertices];
            v.position[0] = x;
            v.position[1] = y;
            v.uv[0] = config->tex_null.uv.x;
            v.uv[1] = config->tex_null.uv.y;
            const float a = float(c.a) * config->global_alpha;
            v.col[0] = c.r;
            v.col[1] = c.g;
            v.col[2] = c.b;
            v.col[3] = nk_byte(a < 0.0f ? 0.0f : a > 255.0f ? 255.0f : a);
        }
        ++numVertices;
    }
    void Index(size_t local) {
        // Relative to this conversion's first vertex: the draw adds its base.
        if (indices) indices[numIndices] = nk_draw_index(local);
        ++numIndices;
        if (commands) ++commands[numCommands - 1].elem_count;
    }
    void Quad(float x, float y, float w, float h, nk_color c) {
        if (w <= 0.0f || h <= 0.0f) return;
        Begin();
        const size_t base = numVertices;
        Vertex(x, y, c);
        Vertex(x + w, y, c);
        Vertex(x + w, y + h, c);
        Vertex(x, y + h, c);
        for (size_t i : {0, 1, 2, 0, 2, 3}) Index(base + i);
    }
    void Triangle(float ax, float ay, float bx, float by, float cx, float cy, nk_color c) {
        Begin();
        const size_t base = numVertices;
        Vertex(ax, ay, c);
        Vertex(bx, by, c);
        Vertex(cx, cy, c);
        for (size_t i : {0, 1, 2}) Index(base + i);
    }

    void Convert(nk_context* ctx) {
        for (const nk_command* cmd = nk__begin(ctx); cmd; cmd = nk__next(ctx, cmd)) {
            switch (cmd->type) {
            case NK_COMMAND_SCISSOR: {
                const auto* s = reinterpret_cast<const nk_command_scissor*>(cmd);
                const Clip next{float(s->x), float(s->y), float(s->w), float(s->h)};
                if (!(next == clip)) clipChanged = true;
                clip = next;
                break;
            }
            case NK_COMMAND_RECT_FILLED: {
                const auto* r = reinterpret_cast<const nk_command_rect_filled*>(cmd);
                Quad(r->x, r->y, r->w, r->h, r->color);
                break;
            }
            case NK_COMMAND_RECT: {
                const auto* r = reinterpret_cast<const nk_command_rect*>(cmd);
                const float t = r->line_thickness ? float(r->line_thickness) : 1.0f;
                const float x = r->x, y = r->y, w = r->w, h = r->h;
                Quad(x, y, w, t, r->color);
                Quad(x, y + h - t, w, t, r->color);
                Quad(x, y + t, t, h - 2.0f * t, r->color);
                Quad(x + w - t, y + t, t, h - 2.0f * t, r->color);
                break;
            }
            case NK_COMMAND_TRIANGLE_FILLED: {
                const auto* t = reinterpret_cast<const nk_command_triangle_filled*>(cmd);
                Triangle(t->ax, t->ay, t->bx, t->by, t->cx, t->cy, t->color);
                break;
            }
            case NK_COMMAND_TEXT: {
                // Without a glyph atlas each printed character is a block of its advance.
                const auto* t = reinterpret_cast<const nk_command_text*>(cmd);
                if (t->length <= 0) break;
                float width = float(t->w);
                if (t->font && t->font->width) width = t->font->width(t->font->userdata, t->height, t->string, t->length);
                const float advance = width / float(t->length);
                for (int i = 0; i < t->length; ++i)
                    if (t->string[i] != ' ') Quad(t->x + advance * float(i), t->y, advance, t->height, t->foreground);
                break;
            }
            default:
                break;
            }
        }
    }
};

size_t Free(const nk_buffer* b) { return b->size > b->allocated ? b->size - b->allocated : 0; }

bool Aligned(const void* p, size_t alignment) { return (reinterpret_cast<uintptr_t>(p) & (alignment - 1)) == 0; }

}  // namespace

extern "C" {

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
    if (!alloc || !alloc->alloc || !alloc->free) return;
    b->pool = *alloc;
    b->has_pool = nk_true;
    b->memory = initial_size ? alloc->alloc(alloc->userdata, nullptr, initial_size) : nullptr;
    b->size = b->memory ? initial_size : 0;
}

void nk_buffer_free(struct nk_buffer* b) {
    if (!b) return;
    if (b->has_pool && b->memory) b->pool.free(b->pool.userdata, b->memory);
    b->memory = nullptr;
    b->size = b->allocated = 0;
}

void* nk_buffer_reserve(struct nk_buffer* b, size_t size) {
    if (!b) return nullptr;
    if (size > Free(b) && b->has_pool) {
        size_t grown = b->size ? b->size : 1024;
        while (grown - b->allocated < size) grown *= 2;
        void* memory = b->pool.alloc(b->pool.userdata, nullptr, grown);
        if (!memory) return nullptr;
        if (b->memory) {
            memcpy(memory, b->memory, b->allocated);
            b->pool.free(b->pool.userdata, b->memory);
        }
        b->memory = memory;
        b->size = grown;
    }
    return size <= Free(b) ? static_cast<char*>(b->memory) + b->allocated : nullptr;
}

void nk_buffer_clear(struct nk_buffer* b) {
    if (b) b->allocated = 0;
}

size_t nk_buffer_total(const struct nk_buffer* b) { return b ? b->allocated : 0; }

nk_flags nk_convert(struct nk_context* ctx, struct nk_buffer* cmds, struct nk_buffer* vertices,
                    struct nk_buffer* elements, const struct nk_convert_config* config) {
    if (!ctx || !cmds || !vertices || !elements || !config || config->vertex_size != sizeof(nk_draw_vertex) ||
        !config->vertex_alignment || alignof(nk_draw_vertex) % config->vertex_alignment != 0)
        return NK_CONVERT_INVALID_PARAM;
    // Each buffer is written as an array of its records from where it stands.
    if (vertices->allocated % sizeof(nk_draw_vertex) || elements->allocated % sizeof(nk_draw_index) ||
        cmds->allocated % sizeof(nk_draw_command) || !Aligned(vertices->memory, alignof(nk_draw_vertex)) ||
        !Aligned(elements->memory, alignof(nk_draw_index)) || !Aligned(cmds->memory, alignof(nk_draw_command)))
        return NK_CONVERT_INVALID_PARAM;

    Writer count;
    count.config = config;
    count.Convert(ctx);
    nk_flags result = NK_CONVERT_SUCCESS;
    if (count.numCommands * sizeof(nk_draw_command) > Free(cmds)) result |= NK_CONVERT_COMMAND_BUFFER_FULL;
    // Indices are 16-bit: a context's vertices past 65535 cannot be drawn.
    if (count.numVertices * sizeof(nk_draw_vertex) > Free(vertices) || count.numVertices > 0x10000)
        result |= NK_CONVERT_VERTEX_BUFFER_FULL;
    if (count.numIndices * sizeof(nk_draw_index) > Free(elements)) result |= NK_CONVERT_ELEMENT_BUFFER_FULL;
    if (result != NK_CONVERT_SUCCESS) return result;

    Writer write;
    write.config = config;
    write.vertices = reinterpret_cast<nk_draw_vertex*>(static_cast<char*>(vertices->memory) + vertices->allocated);
    write.indices = reinterpret_cast<nk_draw_index*>(static_cast<char*>(elements->memory) + elements->allocated);
    write.commands = reinterpret_cast<nk_draw_command*>(static_cast<char*>(cmds->memory) + cmds->allocated);
    write.Convert(ctx);
    vertices->allocated += write.numVertices * sizeof(nk_draw_vertex);
    elements->allocated += write.numIndices * sizeof(nk_draw_index);
    cmds->allocated += write.numCommands * sizeof(nk_draw_command);
    return NK_CONVERT_SUCCESS;
}

const struct nk_draw_command* nk__draw_begin(const struct nk_context*, const struct nk_buffer* cmds) {
    if (!cmds || cmds->allocated < sizeof(nk_draw_command)) return nullptr;
    return static_cast<const nk_draw_command*>(cmds->memory);
}

const struct nk_draw_command* nk__draw_next(const struct nk_draw_command* cmd, const struct nk_buffer* cmds,
                                            const struct nk_context*) {
    if (!cmd || !cmds) return nullptr;
    const nk_draw_command* end = reinterpret_cast<const nk_draw_command*>(static_cast<const char*>(cmds->memory) +
                                                                          cmds->allocated);
    return cmd + 1 < end ? cmd + 1 : nullptr;
}

}  // extern "C"
