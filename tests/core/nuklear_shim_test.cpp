// Our nuklear stand-in: its command memory bounds and its input rules.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "nuklear/nuklear.h"

namespace {

// Eight units a byte, whatever the text or height, so expected widths can be worked out by hand:
// "Go" is 16.
float FixedWidth(nk_handle, float, const char*, int length) { return 8.0f * static_cast<float>(length); }

// Runs a context on memory that the caller owns and that cannot grow. The context is given the
// address of font, so both must stay together in one object that is not copied or moved.
struct Gui {
    nk_user_font font{};
    nk_context ctx{};
    explicit Gui(void* memory, size_t size) {
        font.height = 16;
        font.width = &FixedWidth;
        nk_init_fixed(&ctx, memory, size, &font);
    }
    // One pass with the given mouse input: a click is a press and a release.
    template <class Draw>
    void Pass(int x, int y, bool click, Draw&& draw) {
        // Clearing first drops the commands of the pass before, so Commands() counts one pass
        // only.
        nk_clear(&ctx);
        nk_input_begin(&ctx);
        nk_input_motion(&ctx, x, y);
        // Press and release both arrive before anything is drawn, so a widget sees the complete
        // click within this same pass.
        if (click) {
            nk_input_button(&ctx, NK_BUTTON_LEFT, x, y, nk_true);
            nk_input_button(&ctx, NK_BUTTON_LEFT, x, y, nk_false);
        }
        nk_input_end(&ctx);
        // A failed ASSERT_TRUE returns from Pass only, without drawing; the calling test carries
        // on after it.
        ASSERT_TRUE(nk_begin(&ctx, "test", nk_rect(0, 0, 400, 300), 0));
        draw();
        nk_end(&ctx);
    }
    int Commands() {
        int n = 0;
        const nk_command* c;
        // nk_foreach is a loop header, so the ++ behind it is the loop body and increments n.
        nk_foreach(c, &ctx)++ n;
        return n;
    }
};

// The text of 200 labels alone is 200 * 23 = 4,600 characters, far beyond 1,024 bytes. The lower
// bound shows that commands recorded before the memory ran out survive, and the upper bound that
// the rest are left out.
TEST(NuklearShim, FullCommandMemoryDropsCommandsInsteadOfOverrunning) {
    alignas(16) static char memory[1024];
    Gui gui(memory, sizeof(memory));
    gui.Pass(0, 0, false, [&] {
        nk_layout_row_dynamic(&gui.ctx, 20, 1);
        for (int i = 0; i < 200; ++i) nk_label(&gui.ctx, "a label that takes room", NK_TEXT_LEFT);
    });
    EXPECT_GT(gui.Commands(), 1);
    EXPECT_LT(gui.Commands(), 30);
}

// Index 5 names no entry in a list of two and must come back unchanged until an item is clicked.
// The open list is kept in the context between passes, so one pass opens it and the next one
// chooses.
TEST(NuklearShim, ComboKeepsAnIndexItCannotShowAndChoosesFromItsPopup) {
    alignas(16) static char memory[16384];
    Gui gui(memory, sizeof(memory));
    const char* items[] = {"a", "b"};
    int selected = 5;
    auto combo = [&] {
        nk_layout_row_dynamic(&gui.ctx, 30, 1);
        selected = nk_combo(&gui.ctx, items, 2, selected, 20, nk_vec2(200, 100));
    };
    gui.Pass(100, 15, false, combo);
    EXPECT_EQ(selected, 5);
    gui.Pass(100, 15, true, combo);  // opens the list below the box
    EXPECT_EQ(selected, 5);
    // The sum is 66. The list starts at 4 + 30 + 2 = 36 and its items are 20 high, so the second
    // covers 56 to 76 and the click lands in its middle.
    gui.Pass(50, 4 + 30 + 2 + 20 + 10, true, combo);  // the second item
    EXPECT_EQ(selected, 1);
}

TEST(NuklearShim, AButtonClicksOnlyWhenPressedAndReleasedOnIt) {
    alignas(16) static char memory[16384];
    Gui gui(memory, sizeof(memory));
    bool clicked = false;
    auto button = [&] {
        nk_layout_row_dynamic(&gui.ctx, 30, 1);
        clicked = nk_button_label(&gui.ctx, "Go");
    };
    gui.Pass(100, 15, true, button);
    EXPECT_TRUE(clicked);
    // y = 100 lies below the only row, which is 30 high, so both halves of the click miss the
    // button.
    gui.Pass(100, 100, true, button);
    EXPECT_FALSE(clicked);
    // Pressed outside, released on it.
    nk_clear(&gui.ctx);
    // Pass presses and releases at one point, so the input for this case is fed by hand: the press
    // at y = 100, then a move, then the release at y = 15 on the button.
    nk_input_begin(&gui.ctx);
    nk_input_button(&gui.ctx, NK_BUTTON_LEFT, 100, 100, nk_true);
    nk_input_motion(&gui.ctx, 100, 15);
    nk_input_button(&gui.ctx, NK_BUTTON_LEFT, 100, 15, nk_false);
    nk_input_end(&gui.ctx);
    nk_begin(&gui.ctx, "test", nk_rect(0, 0, 400, 300), 0);
    button();
    nk_end(&gui.ctx);
    EXPECT_FALSE(clicked);
}


// ---- Conversion -----------------------------------------------------------------

struct Converted {
    alignas(16) char cmdMemory[4096];
    alignas(16) char vertexMemory[16384];
    alignas(16) char indexMemory[4096];
    nk_buffer cmds{}, vertices{}, elements{};
    nk_convert_config config{};

    Converted(size_t cmdBytes, size_t vertexBytes, size_t indexBytes) {
        nk_buffer_init_fixed(&cmds, cmdMemory, cmdBytes);
        nk_buffer_init_fixed(&vertices, vertexMemory, vertexBytes);
        nk_buffer_init_fixed(&elements, indexMemory, indexBytes);
        // The rest of config is zero. An alpha of 1 keeps the recorded colours as they are, which
        // a later test relies on when it reads a vertex's alpha byte back.
        config.global_alpha = 1.0f;
        config.vertex_size = sizeof(nk_draw_vertex);
        config.vertex_alignment = alignof(nk_draw_vertex);
    }
    // Does not empty the buffers first, so a second call appends to what the first one wrote.
    nk_flags Convert(nk_context* ctx) { return nk_convert(ctx, &cmds, &vertices, &elements, &config); }
    // The count is right only while config.vertex_size equals sizeof(nk_draw_vertex); the test
    // with its own layout compares bytes instead.
    size_t Vertices() const { return nk_buffer_total(&vertices) / sizeof(nk_draw_vertex); }
    size_t Indices() const { return nk_buffer_total(&elements) / sizeof(nk_draw_index); }
};

// A button: its background, its four border edges and its four glyphs.
TEST(NuklearConvert, ACommandListBecomesIndexedQuadsWithRealCounts) {
    alignas(16) static char memory[16384];
    Gui gui(memory, sizeof(memory));
    // The pointer is far outside the window, so the button is drawn in its idle look.
    gui.Pass(-100, -100, false, [&] {
        nk_layout_row_dynamic(&gui.ctx, 30, 1);
        nk_button_label(&gui.ctx, "ab c");
    });
    Converted out(4096, 16384, 4096);
    ASSERT_EQ(out.Convert(&gui.ctx), nk_flags(NK_CONVERT_SUCCESS));
    size_t elements = 0;
    const nk_draw_command* cmd;
    nk_draw_foreach(cmd, &gui.ctx, &out.cmds) elements += cmd->elem_count;
    // The draw commands together must cover each written index exactly once in number, with none
    // left over and none counted twice.
    EXPECT_EQ(elements, out.Indices());
    EXPECT_EQ(out.Indices() % 3, 0u);
    // A quad has 4 vertices and 6 indices. Nine quads, for example, give 36 * 6 = 54 * 4 = 216.
    EXPECT_EQ(out.Vertices() * 6, out.Indices() * 4);  // quads only
    // Every index names a written vertex.
    const auto* indices = reinterpret_cast<const nk_draw_index*>(out.indexMemory);
    for (size_t i = 0; i < out.Indices(); ++i) EXPECT_LT(indices[i], out.Vertices());
    // A second context appends; its indices count from its own first
    // vertex, which the draw reaches through its base vertex.
    const size_t before = out.Vertices();
    const size_t firstIndex = out.Indices();
    ASSERT_EQ(out.Convert(&gui.ctx), nk_flags(NK_CONVERT_SUCCESS));
    EXPECT_EQ(out.Vertices(), 2 * before);
    // Equal halves mean that the second run's indices start again at 0 and were not raised by the
    // number of vertices already there.
    for (size_t i = 0; i < firstIndex; ++i) EXPECT_EQ(indices[firstIndex + i], indices[i]) << i;
}

// No window is begun after the clear, so there are no commands. That counts as success, and a walk
// over the draw commands has to cope with a null start.
TEST(NuklearConvert, AnEmptyContextConvertsToNothing) {
    alignas(16) static char memory[4096];
    Gui gui(memory, sizeof(memory));
    nk_clear(&gui.ctx);
    Converted out(4096, 16384, 4096);
    EXPECT_EQ(out.Convert(&gui.ctx), nk_flags(NK_CONVERT_SUCCESS));
    EXPECT_EQ(nk__draw_begin(&gui.ctx, &out.cmds), nullptr);
    EXPECT_EQ(out.Vertices(), 0u);
    EXPECT_EQ(out.Indices(), 0u);
}

// Each of the first three rows starves one buffer and the last starves all three, where the flags
// must arrive combined. A conversion that stopped looking at the first full buffer would report
// just one of them.
TEST(NuklearConvert, BuffersTooSmallForTheFirstShapeGiveTheFailureAndWriteNothing) {
    alignas(16) static char memory[16384];
    Gui gui(memory, sizeof(memory));
    gui.Pass(-100, -100, false, [&] {
        nk_layout_row_dynamic(&gui.ctx, 30, 1);
        nk_button_label(&gui.ctx, "button");
    });
    const struct {
        size_t cmds, vertices, indices;
        nk_flags result;
    } rows[] = {
        {0, 16384, 4096, NK_CONVERT_COMMAND_BUFFER_FULL},
        {4096, 64, 4096, NK_CONVERT_VERTEX_BUFFER_FULL},
        {4096, 16384, 8, NK_CONVERT_ELEMENT_BUFFER_FULL},
        {0, 0, 0, NK_CONVERT_COMMAND_BUFFER_FULL | NK_CONVERT_VERTEX_BUFFER_FULL | NK_CONVERT_ELEMENT_BUFFER_FULL},
    };
    for (const auto& r : rows) {
        Converted out(r.cmds, r.vertices, r.indices);
        EXPECT_EQ(out.Convert(&gui.ctx), r.result);
        // The totals are unsigned, so a sum of 0 means that each buffer is empty, including those
        // that had room.
        EXPECT_EQ(nk_buffer_total(&out.cmds) + nk_buffer_total(&out.vertices) + nk_buffer_total(&out.elements), 0u);
    }
    Converted wrong(4096, 16384, 4096);
    // 12 bytes cannot hold a position, a texture coordinate and a colour.
    wrong.config.vertex_size = 12;
    EXPECT_EQ(wrong.Convert(&gui.ctx), nk_flags(NK_CONVERT_INVALID_PARAM));
    EXPECT_EQ(nk_convert(nullptr, &wrong.cmds, &wrong.vertices, &wrong.elements, &wrong.config),
              nk_flags(NK_CONVERT_INVALID_PARAM));
}

// One shape on a titled window's canvas; the window draws no background.
template <class Draw>
void Shape(nk_context* ctx, Draw&& draw) {
    // The transparent background has to be in place before the window begins, because that is when
    // a background would be recorded. It is popped after nk_end, so the style is the same before
    // and after and the helper can be called repeatedly on one context.
    nk_clear(ctx);
    nk_style_push_style_item(ctx, &ctx->style.window.fixed_background, nk_style_item_color(nk_rgba(0, 0, 0, 0)));
    ASSERT_TRUE(nk_begin_titled(ctx, "w", "w", nk_rect(0, 0, 400, 300), 0));
    nk_command_buffer* canvas = nk_window_get_canvas(ctx);
    ASSERT_NE(canvas, nullptr);
    draw(canvas);
    nk_end(ctx);
    nk_style_pop_style_item(ctx);
}

// Each shape is recorded once and converted twice, with anti-aliasing off and then on. As the
// commands and segment counts are the same, a difference in the number of vertices can only come
// from the fringes.
TEST(NuklearConvert, EveryShapeBecomesTrianglesOverItsOwnVerticesAndFringesAddVertices) {
    alignas(16) static char memory[16384];
    Gui gui(memory, sizeof(memory));
    const nk_color red = nk_rgba(255, 0, 0, 255);
    // The table below holds plain function pointers, so its lambdas cannot capture. points and
    // image are static so that the lambdas can still use them.
    static float points[] = {10, 10, 60, 10, 60, 40, 10, 40};
    static const nk_image image = nk_image_id(7);
    const struct {
        const char* what;
        void (*draw)(nk_command_buffer*, nk_color);
    } shapes[] = {
        {"line", [](nk_command_buffer* b, nk_color c) { nk_stroke_line(b, 0, 0, 50, 20, 3, c); }},
        {"curve", [](nk_command_buffer* b, nk_color c) { nk_stroke_curve(b, 0, 0, 10, 40, 40, 40, 50, 0, 2, c); }},
        {"rounded rect", [](nk_command_buffer* b, nk_color c) { nk_stroke_rect(b, nk_rect(5, 5, 80, 40), 6, 2, c); }},
        {"filled rounded rect", [](nk_command_buffer* b, nk_color c) { nk_fill_rect(b, nk_rect(5, 5, 80, 40), 6, c); }},
        {"circle", [](nk_command_buffer* b, nk_color c) { nk_stroke_circle(b, nk_rect(5, 5, 40, 40), 2, c); }},
        {"filled circle", [](nk_command_buffer* b, nk_color c) { nk_fill_circle(b, nk_rect(5, 5, 40, 40), c); }},
        {"arc", [](nk_command_buffer* b, nk_color c) { nk_stroke_arc(b, 50, 50, 20, 0, 1.5f, 2, c); }},
        {"filled arc", [](nk_command_buffer* b, nk_color c) { nk_fill_arc(b, 50, 50, 20, 0, 1.5f, c); }},
        {"triangle", [](nk_command_buffer* b, nk_color c) { nk_stroke_triangle(b, 0, 0, 40, 0, 20, 30, 2, c); }},
        {"filled triangle", [](nk_command_buffer* b, nk_color c) { nk_fill_triangle(b, 0, 0, 40, 0, 20, 30, c); }},
        {"polyline", [](nk_command_buffer* b, nk_color c) { nk_stroke_polyline(b, points, 4, 2, c); }},
        {"polygon", [](nk_command_buffer* b, nk_color c) { nk_stroke_polygon(b, points, 4, 2, c); }},
        {"filled polygon", [](nk_command_buffer* b, nk_color c) { nk_fill_polygon(b, points, 4, c); }},
        {"multi-colour rect",
         [](nk_command_buffer* b, nk_color c) { nk_fill_rect_multi_color(b, nk_rect(5, 5, 40, 40), c, c, c, c); }},
        {"image", [](nk_command_buffer* b, nk_color c) { nk_draw_image(b, nk_rect(5, 5, 40, 40), &image, c); }},
        {"text", [](nk_command_buffer* b, nk_color c) {
             // Without captures the lambda cannot reach gui.font, so it takes the font from the
             // context behind the canvas.
             nk_draw_text(b, nk_rect(5, 5, 80, 20), "ab", 2, b->base->style.font, nk_rgba(0, 0, 0, 0), c);
         }},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.what);
        Shape(&gui.ctx, [&](nk_command_buffer* b) { shape.draw(b, red); });
        size_t vertices[2] = {};
        for (int aa = 0; aa < 2; ++aa) {
            // A new output for each run, so the counts of the two runs do not add up.
            Converted out(4096, 16384, 4096);
            out.config.line_AA = out.config.shape_AA = aa ? NK_ANTI_ALIASING_ON : NK_ANTI_ALIASING_OFF;
            // Fixed counts keep the outline of the round shapes equal in both runs.
            out.config.circle_segment_count = out.config.arc_segment_count = out.config.curve_segment_count = 22;
            ASSERT_EQ(out.Convert(&gui.ctx), nk_flags(NK_CONVERT_SUCCESS));
            ASSERT_GT(out.Indices(), 0u);
            EXPECT_EQ(out.Indices() % 3, 0u);
            const auto* indices = reinterpret_cast<const nk_draw_index*>(out.indexMemory);
            for (size_t i = 0; i < out.Indices(); ++i) ASSERT_LT(indices[i], out.Vertices());
            size_t elements = 0;
            const nk_draw_command* cmd;
            nk_draw_foreach(cmd, &gui.ctx, &out.cmds) elements += cmd->elem_count;
            EXPECT_EQ(elements, out.Indices());
            vertices[aa] = out.Vertices();
        }
        // Quads of images and glyphs stay sharp.
        const bool sharp = std::string(shape.what) == "image" || std::string(shape.what) == "text" ||
                           std::string(shape.what) == "multi-colour rect";
        if (!sharp) {
            // Strictly more, so a shape that ignores the anti-aliasing setting fails here.
            EXPECT_GT(vertices[1], vertices[0]);
        }
    }
}

// Follows two shapes into raw bytes. The circle has 22 corners and becomes a fan of 22 - 2 = 20
// triangles; the image is a quad with 4 corners and 2 triangles.
TEST(NuklearConvert, SegmentCountsTextureAndTheConfiguredLayoutShapeTheVertices) {
    alignas(16) static char memory[16384];
    Gui gui(memory, sizeof(memory));
    const nk_image image = nk_image_id(9);
    Shape(&gui.ctx, [&](nk_command_buffer* b) {
        nk_fill_circle(b, nk_rect(0, 0, 40, 40), nk_rgba(1, 2, 3, 4));
        nk_draw_image(b, nk_rect(0, 0, 8, 8), &image, nk_rgba(255, 255, 255, 255));
    });
    // Position, colour, then texture coordinate: 20 bytes.
    const nk_draw_vertex_layout_element layout[] = {
        {NK_VERTEX_POSITION, NK_FORMAT_FLOAT, 0},
        {NK_VERTEX_COLOR, NK_FORMAT_R8G8B8A8, 8},
        {NK_VERTEX_TEXCOORD, NK_FORMAT_FLOAT, 12},
        {NK_VERTEX_LAYOUT_END},
    };
    Converted out(4096, 16384, 4096);
    out.config.vertex_layout = layout;
    // Two floats of position, four colour bytes and two floats of texture coordinate: 8 + 4 + 8 =
    // 20.
    out.config.vertex_size = 20;
    out.config.vertex_alignment = 4;
    out.config.circle_segment_count = 22;
    // Untextured shapes take this coordinate for their vertices, so the unusual pair can be
    // recognised in the circle's output.
    out.config.tex_null.uv = nk_vec2(0.5f, 0.25f);
    ASSERT_EQ(out.Convert(&gui.ctx), nk_flags(NK_CONVERT_SUCCESS));
    EXPECT_EQ(nk_buffer_total(&out.vertices), (22u + 4u) * 20u);
    // 60 indices for the circle and 6 for the image, 66 in all.
    EXPECT_EQ(nk_buffer_total(&out.elements), (20u * 3u + 6u) * sizeof(nk_draw_index));
    const unsigned char* v = reinterpret_cast<const unsigned char*>(out.vertexMemory);
    // The colour starts at byte 8 in the order red, green, blue, alpha, so byte 8 is the red 1 and
    // byte 11 the alpha 4.
    EXPECT_EQ(v[8], 1);
    EXPECT_EQ(v[11], 4);
    float uv[2];
    memcpy(uv, v + 12, sizeof(uv));
    EXPECT_EQ(uv[0], 0.5f);
    EXPECT_EQ(uv[1], 0.25f);
    // The image opens a draw command of its own texture; its quad spans 0..1.
    std::vector<const nk_draw_command*> commands;
    const nk_draw_command* cmd;
    nk_draw_foreach(cmd, &gui.ctx, &out.cmds) commands.push_back(cmd);
    ASSERT_EQ(commands.size(), 2u);
    // The circle is drawn with tex_null's texture, whose id was left at zero.
    EXPECT_EQ(commands[0]->texture.id, 0);
    EXPECT_EQ(commands[1]->texture.id, 9);
    EXPECT_EQ(commands[1]->elem_count, 6u);
    // The circle owns vertices 0 to 21, so the image's third corner is vertex 24. Twelve bytes
    // into it lies the texture coordinate.
    memcpy(uv, v + 24 * 20 + 12, sizeof(uv));  // the image's third corner
    EXPECT_EQ(uv[0], 1.0f);
    EXPECT_EQ(uv[1], 1.0f);

    // A layout the stand-in cannot write is refused.
    const nk_draw_vertex_layout_element wrong[] = {
        {NK_VERTEX_POSITION, NK_FORMAT_R8G8B8A8, 0},
        {NK_VERTEX_COLOR, NK_FORMAT_R8G8B8A8, 8},
        {NK_VERTEX_TEXCOORD, NK_FORMAT_FLOAT, 12},
        {NK_VERTEX_LAYOUT_END},
    };
    out.config.vertex_layout = wrong;
    EXPECT_EQ(out.Convert(&gui.ctx), nk_flags(NK_CONVERT_INVALID_PARAM));
}

// With no rounding each rectangle is one quad of 4 vertices and 6 indices. Whichever buffer fills
// first, the output must end on a whole shape.
TEST(NuklearConvert, AFullBufferKeepsTheShapesConvertedBeforeIt) {
    alignas(16) static char memory[16384];
    Gui gui(memory, sizeof(memory));
    Shape(&gui.ctx, [&](nk_command_buffer* b) {
        for (int i = 0; i < 3; ++i) nk_fill_rect(b, nk_rect(float(10 * i), 0, 8, 8), 0, nk_rgba(255, 0, 0, 255));
    });
    const struct {
        size_t vertices, indices;
        nk_flags result;
        size_t quads;
    } rows[] = {
        {2 * 4 * sizeof(nk_draw_vertex), 4096, NK_CONVERT_VERTEX_BUFFER_FULL, 2},
        {16384, 6 * sizeof(nk_draw_index), NK_CONVERT_ELEMENT_BUFFER_FULL, 1},
        {16384, 4096, NK_CONVERT_SUCCESS, 3},
    };
    for (const auto& r : rows) {
        Converted out(4096, r.vertices, r.indices);
        EXPECT_EQ(out.Convert(&gui.ctx), r.result);
        // In the second row there is vertex room for all three quads but index room for one. Four
        // vertices show that a shape without room for its indices leaves no stray vertices either.
        EXPECT_EQ(out.Vertices(), 4 * r.quads);
        EXPECT_EQ(out.Indices(), 6 * r.quads);
        const nk_draw_command* cmd = nk__draw_begin(&gui.ctx, &out.cmds);
        ASSERT_NE(cmd, nullptr);
        // The quads share one texture, so a single draw command covers them, and its count must
        // leave out the refused ones.
        EXPECT_EQ(cmd->elem_count, 6 * r.quads);
    }
}

}  // namespace

// ---- Script GUI: windows, styles, recorders, fonts ---------------------------------

namespace {

// Heap blocks counted so that a test sees every one returned.
struct CountingAllocator {
    // live is the number of blocks handed out and not yet returned; largest is the biggest single
    // request so far and never goes down.
    int live = 0;
    size_t largest = 0;
    nk_allocator kit{};
    CountingAllocator() {
        // The callbacks are plain functions and find their counters through this pointer, so the
        // object must stay at its address while something uses the kit.
        kit.userdata.ptr = this;
        // The second argument, the old block, is ignored. The result is always a new block, and
        // copying old contents is left to the requester.
        kit.alloc = [](nk_handle h, void*, size_t size) -> void* {
            auto* self = static_cast<CountingAllocator*>(h.ptr);
            ++self->live;
            if (size > self->largest) self->largest = size;
            return ::operator new(size);
        };
        kit.free = [](nk_handle h, void* p) {
            --static_cast<CountingAllocator*>(h.ptr)->live;
            ::operator delete(p);
        };
    }
};

// Unlike Gui, this context takes its memory from an allocator and can grow. heap stands first
// among the members, so it is destroyed last.
struct ScriptGui {
    CountingAllocator heap;
    nk_user_font font{};
    nk_context ctx{};
    ScriptGui() {
        font.height = 16;
        font.width = &FixedWidth;
        EXPECT_TRUE(nk_init(&ctx, &heap.kit, &font));
    }
    ~ScriptGui() {
        // The context is freed in the destructor's body, while heap still exists, so the check
        // that follows sees the final count in every test that uses this type.
        nk_free(&ctx);
        EXPECT_EQ(heap.live, 0);
    }
    // Begins a new frame with no input events, so the pointer stays where it was, at (0, 0) in
    // these tests. The clear is also the moment when windows that went unused in the frame before
    // are dropped.
    void Frame() {
        nk_clear(&ctx);
        nk_input_begin(&ctx);
        nk_input_end(&ctx);
    }
    // A clear window at bounds, no padding: its canvas clips at the bounds.
    nk_command_buffer* Open(const char* name, struct nk_rect bounds) {
        // Written straight into the style and not pushed, so it stays in force for the rest of the
        // test.
        ctx.style.window.padding = nk_vec2(0, 0);
        ctx.style.window.fixed_background = nk_style_item_color(nk_rgba(0, 0, 0, 0));
        // After a null return no window was opened by this call, and the caller must not pair it
        // with nk_end.
        if (!nk_begin_titled(&ctx, name, name, bounds, 0)) return nullptr;
        return nk_window_get_canvas(&ctx);
    }
    // The pointers lead into the context's command memory, which can move when it grows. Fetch
    // them again after recording more.
    std::vector<const nk_command*> Commands() {
        std::vector<const nk_command*> out;
        const nk_command* c;
        nk_foreach(c, &ctx) out.push_back(c);
        return out;
    }
    const nk_command* Last() {
        auto all = Commands();
        return all.empty() ? nullptr : all.back();
    }
};

}  // namespace

TEST(NuklearWindows, NamedWindowsLiveWhileAFrameBeginsThemAndOneIsOpenAtATime) {
    ScriptGui gui;
    gui.Frame();
    ASSERT_TRUE(gui.Open("a", nk_rect(0, 0, 100, 100)));
    // The refused begin leaves a open, so the next nk_end closes a.
    EXPECT_FALSE(nk_begin_titled(&gui.ctx, "b", "b", nk_rect(0, 0, 10, 10), 0)) << "a is still open";
    nk_end(&gui.ctx);
    ASSERT_TRUE(gui.Open("b", nk_rect(10, 10, 50, 50)));
    EXPECT_TRUE(nk_window_has_focus(&gui.ctx)) << "the newest window is in front";
    // b starts at (10, 10), so the pointer at (0, 0) misses it.
    EXPECT_FALSE(nk_window_is_hovered(&gui.ctx)) << "the pointer stays at (0, 0)";
    nk_end(&gui.ctx);
    // Without an open window the queries give zeros and no canvas.
    EXPECT_EQ(nk_window_get_bounds(&gui.ctx).w, 0.0f);
    EXPECT_EQ(nk_window_get_canvas(&gui.ctx), nullptr);
    EXPECT_FALSE(nk_window_has_focus(&gui.ctx));

    gui.Frame();  // a and b were used: both stay
    ASSERT_TRUE(gui.Open("a", nk_rect(0, 0, 100, 100)));
    EXPECT_TRUE(nk_window_is_hovered(&gui.ctx));
    // Beginning a again does not raise it: the front goes by when a window was created, not by the
    // order within the frame.
    EXPECT_FALSE(nk_window_has_focus(&gui.ctx)) << "b is in front";
    nk_end(&gui.ctx);
    // The frame that ends here began only a, so this clear frees b's place in the pool.
    gui.Frame();  // b was not used: gone, so a takes the front once begun again
    ASSERT_TRUE(gui.Open("a", nk_rect(0, 0, 100, 100)));
    EXPECT_TRUE(nk_window_has_focus(&gui.ctx));
    nk_end(&gui.ctx);
    int used = 0;
    for (const nk_window& w : gui.ctx.windows) used += w.used;
    EXPECT_EQ(used, 1);
}

// The limit applies to new names only. A known name is found in its existing slot, so it still
// opens when the pool has no free one.
TEST(NuklearWindows, AFullPoolRefusesANewWindowButNotAKnownOne) {
    ScriptGui gui;
    gui.Frame();
    char name[16];
    for (int i = 0; i < NK_WINDOW_POOL; ++i) {
        snprintf(name, sizeof(name), "w%d", i);
        ASSERT_TRUE(gui.Open(name, nk_rect(0, 0, 10, 10)));
        nk_end(&gui.ctx);
    }
    EXPECT_FALSE(gui.Open("one more", nk_rect(0, 0, 10, 10)));
    EXPECT_TRUE(gui.Open("w3", nk_rect(0, 0, 10, 10)));
    nk_end(&gui.ctx);
}

TEST(NuklearWindows, BoundsAndContentRegionFollowPaddingAndTitle) {
    ScriptGui gui;
    gui.Frame();
    gui.ctx.style.window.padding = nk_vec2(4, 6);
    // Padding counts on both sides: the width is 200 - 2 * 4 = 192 and the height 100 - 24 - 2 * 6
    // = 64.
    ASSERT_TRUE(nk_begin_titled(&gui.ctx, "n", "Title", nk_rect(10, 20, 200, 100), NK_WINDOW_TITLE));
    const struct nk_rect b = nk_window_get_bounds(&gui.ctx), c = nk_window_get_content_region(&gui.ctx);
    EXPECT_EQ(b.x, 10);
    EXPECT_EQ(b.w, 200);
    EXPECT_EQ(c.x, 14);
    EXPECT_EQ(c.y, 20 + 24 + 6) << "below a header of the font's height and 8";
    EXPECT_EQ(c.w, 192);
    EXPECT_EQ(c.h, 100 - 24 - 12);
    nk_end(&gui.ctx);
}

// Each kind of value has a stack of its own, and an entry remembers the address to restore. The
// floats can therefore be popped while the later vec2, colour and style item pushes are still
// waiting.
TEST(NuklearStyle, PopsRestoreInReverseAndFullOrEmptyStacksRefuse) {
    ScriptGui gui;
    nk_style_window& w = gui.ctx.style.window;
    const float border = w.border;
    ASSERT_TRUE(nk_style_push_float(&gui.ctx, &w.border, 7));
    ASSERT_TRUE(nk_style_push_float(&gui.ctx, &w.border, 9));
    ASSERT_TRUE(nk_style_push_vec2(&gui.ctx, &w.spacing, nk_vec2(0, 0)));
    ASSERT_TRUE(nk_style_push_color(&gui.ctx, &w.background, nk_rgba(1, 2, 3, 4)));
    ASSERT_TRUE(nk_style_push_style_item(&gui.ctx, &w.fixed_background, nk_style_item_color(nk_rgba(0, 0, 0, 0))));
    EXPECT_EQ(w.border, 9);
    EXPECT_EQ(w.background.a, 4);
    EXPECT_TRUE(nk_style_pop_float(&gui.ctx));
    EXPECT_EQ(w.border, 7);
    EXPECT_TRUE(nk_style_pop_float(&gui.ctx));
    EXPECT_EQ(w.border, border);
    // Only two floats were pushed. The entries on the other stacks do not count for this pop.
    EXPECT_FALSE(nk_style_pop_float(&gui.ctx));
    EXPECT_TRUE(nk_style_pop_vec2(&gui.ctx));
    EXPECT_EQ(w.spacing.x, 4);
    EXPECT_TRUE(nk_style_pop_color(&gui.ctx));
    EXPECT_TRUE(nk_style_pop_style_item(&gui.ctx));
    EXPECT_EQ(w.fixed_background.data.color.a, 255);

    // Filling the stack exactly works only because the earlier vec2 push has been popped; a
    // leftover entry would make the last push fail.
    for (int i = 0; i < NK_STYLE_STACK_VEC2; ++i) ASSERT_TRUE(nk_style_push_vec2(&gui.ctx, &w.padding, nk_vec2(1, 1)));
    EXPECT_FALSE(nk_style_push_vec2(&gui.ctx, &w.padding, nk_vec2(2, 2)));
    EXPECT_EQ(w.padding.x, 1) << "a refused push changes nothing";
    // The float stack is empty again here, so it is the null address that gets refused and not a
    // lack of room.
    EXPECT_FALSE(nk_style_push_float(&gui.ctx, nullptr, 1));
}

// Fractions are cut towards zero, so -10.7 becomes -10 and not -11. A signed position stops at
// -32768 and 32767, an unsigned size at 65535.
TEST(NuklearRecord, FieldsOutsideSixteenBitsSaturateAndNaNBecomesZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float x, w;
        short wantX;
        unsigned short wantW;
    } cases[] = {
        {10.7f, 20.9f, 10, 20}, {-10.7f, 5, -10, 5},  {1e9f, 1e9f, 32767, 65535},
        {-1e9f, 1e9f, -32768, 65535}, {nan, nan, 0, 0},
    };
    for (const Case& c : cases) {
        ScriptGui gui;
        gui.Frame();
        nk_command_buffer* canvas = gui.Open("w", nk_rect(0, 0, 100, 100));
        ASSERT_TRUE(canvas);
        // With clipping on, the shapes at 1e9 would be dropped before their fields could be
        // examined.
        canvas->use_clipping = nk_false;
        nk_stroke_rect(canvas, nk_rect(c.x, 0, c.w, 10), 0, c.w, nk_rgba(255, 0, 0, 255));
        const auto* r = reinterpret_cast<const nk_command_rect*>(gui.Last());
        // Only a NaN differs from itself, so this picks out the last case. Last() still returns a
        // command then: the scissor recorded when the window opened.
        if (c.w != c.w) {
            EXPECT_NE(r->header.type, NK_COMMAND_RECT) << "a NaN thickness draws nothing";
        } else {
            ASSERT_EQ(r->header.type, NK_COMMAND_RECT) << c.x;
            EXPECT_EQ(r->x, c.wantX);
            EXPECT_EQ(r->w, c.wantW);
            EXPECT_EQ(r->line_thickness, c.wantW);
        }
        // The thickness is a plain 1 here, so the line is recorded even in the NaN case and shows
        // the coordinate turning into 0.
        nk_stroke_line(canvas, c.x, c.x, 0, 0, 1, nk_rgba(0, 0, 0, 255));
        const auto* l = reinterpret_cast<const nk_command_line*>(gui.Last());
        ASSERT_EQ(l->header.type, NK_COMMAND_LINE);
        EXPECT_EQ(l->begin.x, c.wantX);
        nk_end(&gui.ctx);
    }
}

TEST(NuklearRecord, CommandsKeepTheirOrderAndShapesOutsideTheClipAreDropped) {
    ScriptGui gui;
    gui.Frame();
    nk_command_buffer* canvas = gui.Open("w", nk_rect(0, 0, 100, 100));
    ASSERT_TRUE(canvas);
    const nk_color red = nk_rgba(255, 0, 0, 255);
    float points[] = {1, 2, 3, 4, 5, 6};
    nk_fill_rect(canvas, nk_rect(10, 10, 5, 5), 0, red);
    // Dropped while recording: the wanted list below has no entry for it, and the commands around
    // it keep their order.
    nk_fill_rect(canvas, nk_rect(200, 200, 5, 5), 0, red);  // outside
    nk_fill_circle(canvas, nk_rect(10, 10, 5, 5), red);
    nk_stroke_circle(canvas, nk_rect(-50, -50, 5, 5), 1, red);  // outside
    nk_fill_triangle(canvas, 150, 150, 160, 150, 155, 160, red);  // no corner inside
    // Its corners at (150, 150) and (155, 160) are outside, but (50, 50) is inside, and one corner
    // is enough to keep it.
    nk_stroke_triangle(canvas, 150, 150, 50, 50, 155, 160, 1, red);
    nk_stroke_polyline(canvas, points, 3, 2, red);
    nk_fill_arc(canvas, 50, 50, 10, 0, 1.5f, red);
    const nk_image image = nk_image_id(7);
    nk_draw_image(canvas, nk_rect(0, 0, 20, 20), &image, red);
    // Replaces the clip instead of narrowing it. The next rectangle lies outside the window's 100
    // by 100 and is still recorded.
    nk_push_scissor(canvas, nk_rect(200, 200, 10, 10));
    nk_fill_rect(canvas, nk_rect(205, 205, 1, 1), 0, red);  // inside the new clip
    nk_end(&gui.ctx);

    std::vector<nk_command_type> types;
    for (const nk_command* c : gui.Commands()) types.push_back(c->type);
    const std::vector<nk_command_type> want = {
        NK_COMMAND_SCISSOR,  NK_COMMAND_RECT_FILLED, NK_COMMAND_CIRCLE_FILLED, NK_COMMAND_TRIANGLE,
        NK_COMMAND_POLYLINE, NK_COMMAND_ARC_FILLED,  NK_COMMAND_IMAGE,         NK_COMMAND_SCISSOR,
        NK_COMMAND_RECT_FILLED};
    EXPECT_EQ(types, want);
    const auto* poly = reinterpret_cast<const nk_command_polygon*>(gui.Commands()[4]);
    ASSERT_EQ(poly->point_count, 3);
    EXPECT_EQ(poly->points[2].x, 5);
    EXPECT_EQ(poly->points[2].y, 6);
    EXPECT_EQ(reinterpret_cast<const nk_command_image*>(gui.Commands()[6])->img.handle.id, 7);
}

TEST(NuklearRecord, TextIsCutToItsRectangleAndNeedsAFontAndAColour) {
    ScriptGui gui;
    gui.Frame();
    nk_command_buffer* canvas = gui.Open("w", nk_rect(0, 0, 400, 100));
    ASSERT_TRUE(canvas);
    const nk_color white = nk_rgba(255, 255, 255, 255), clear = nk_rgba(0, 0, 0, 0);
    // Opening the window has already recorded something, so the check compares against this count
    // and not against zero.
    const size_t before = gui.Commands().size();
    // These three draws lack one thing each: a font, a visible colour, and any characters.
    nk_draw_text(canvas, nk_rect(0, 0, 100, 20), "abc", 3, nullptr, white, white);
    nk_draw_text(canvas, nk_rect(0, 0, 100, 20), "abc", 3, &gui.font, clear, clear);
    nk_draw_text(canvas, nk_rect(0, 0, 100, 20), "abc", 0, &gui.font, white, white);
    EXPECT_EQ(gui.Commands().size(), before);
    // 8 units a character: 35 units hold four of "abcdefgh".
    nk_draw_text(canvas, nk_rect(5, 6, 35, 20), "abcdefgh", 8, &gui.font, white, white);
    const auto* t = reinterpret_cast<const nk_command_text*>(gui.Last());
    ASSERT_EQ(t->header.type, NK_COMMAND_TEXT);
    // Four characters take 32 units and a fifth would need 40. The string compare below also shows
    // that the command holds its own shortened, terminated copy.
    EXPECT_EQ(t->length, 4);
    EXPECT_STREQ(t->string, "abcd");
    EXPECT_EQ(t->height, 16);
    nk_end(&gui.ctx);
}

TEST(NuklearRecord, CommandMemoryGrowsFromTheAllocatorAndIsAllReturned) {
    ScriptGui gui;
    gui.Frame();
    nk_command_buffer* canvas = gui.Open("w", nk_rect(0, 0, 100, 100));
    ASSERT_TRUE(canvas);
    for (int i = 0; i < 2000; ++i) nk_fill_rect(canvas, nk_rect(1, 1, 1, 1), 0, nk_rgba(1, 1, 1, 255));
    nk_end(&gui.ctx);
    // The 2,000 rectangles and the scissor from opening the window.
    EXPECT_EQ(gui.Commands().size(), 2001u) << "none dropped";
    EXPECT_GT(gui.heap.largest, 4096u);
    // Growing must hand back the smaller block each time, so one block is left however often the
    // memory grew.
    EXPECT_EQ(gui.heap.live, 1);

    nk_buffer buffer;
    nk_buffer_init(&buffer, &gui.heap.kit, 1024);
    ASSERT_TRUE(nk_buffer_reserve(&buffer, 5000));
    EXPECT_GE(buffer.size, 5000u);
    nk_buffer_free(&buffer);
    // The separate buffer used the same allocator, so a block lost while reserving or freeing
    // would show up as a higher count.
    EXPECT_EQ(gui.heap.live, 1);
}

TEST(NuklearRecord, ColoursUnpackFromThirtyTwoBits) {
    // Red is in the lowest byte and alpha in the highest.
    const nk_color c = nk_rgba_u32(0x80402010u);
    EXPECT_EQ(c.r, 0x10);
    EXPECT_EQ(c.g, 0x20);
    EXPECT_EQ(c.b, 0x40);
    EXPECT_EQ(c.a, 0x80);
}

namespace {

// An atlas whose two allocators are the same counting one, so long-lived and temporary blocks go
// into one count. Clearing must return them all, even in a test that never calls
// nk_font_atlas_end.
struct Atlas {
    CountingAllocator heap;
    nk_font_atlas atlas{};
    Atlas() {
        nk_font_atlas_init_custom(&atlas, &heap.kit, &heap.kit);
        nk_font_atlas_begin(&atlas);
    }
    ~Atlas() {
        nk_font_atlas_clear(&atlas);
        EXPECT_EQ(heap.live, 0);
    }
};

}  // namespace

TEST(NuklearFontAtlas, TheBuiltInFaceBakesIntoRgbaWithAWhitePixel) {
    Atlas a;
    const struct nk_font_config config = nk_font_config(16);
    EXPECT_EQ(config.oversample_h, 3);
    EXPECT_EQ(config.oversample_v, 1);
    EXPECT_FALSE(config.pixel_snap);
    EXPECT_EQ(config.fallback_glyph, nk_rune('?'));
    nk_font* small = nk_font_atlas_add_default(&a.atlas, 16, &config);
    nk_font* large = nk_font_atlas_add_default(&a.atlas, 32, &config);
    ASSERT_TRUE(small && large);
    // The first font added stays the default when the second one arrives.
    EXPECT_EQ(a.atlas.default_font, small);
    int w = 0, h = 0;
    const auto* pixels = static_cast<const unsigned char*>(nk_font_atlas_bake(&a.atlas, &w, &h, NK_FONT_ATLAS_RGBA32));
    ASSERT_TRUE(pixels);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    EXPECT_EQ(pixels[3], 255) << "the white pixel";
    size_t covered = 0;
    // Four bytes a pixel with alpha last, so 4 * i + 3 is the coverage of pixel i.
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i) covered += pixels[4 * i + 3] != 0;
    EXPECT_GT(covered, 1000u) << "glyphs were rasterised";

    nk_draw_null_texture null{};
    nk_handle texture;
    texture.id = 42;
    // Comes after baking, because the caller can make a texture only from the baked pixels. It
    // then passes the texture's id on to the fonts and to the null texture.
    nk_font_atlas_end(&a.atlas, texture, &null);
    EXPECT_EQ(null.texture.id, 42);
    EXPECT_EQ(large->texture.id, 42);
    // One pixel is 1 / w wide, so the coordinate lies within the first two columns, where the
    // white pixel is.
    EXPECT_LT(null.uv.x, 2.0f / float(w));

    // Widths are the glyphs' advances at the asked height; a missing glyph
    // measures as '?'.
    const nk_user_font& f = small->handle;
    const float one = f.width(f.userdata, 16, "M", 1);
    EXPECT_GT(one, 4.0f);
    EXPECT_FLOAT_EQ(f.width(f.userdata, 16, "MM", 2), 2 * one);
    // The height asked for decides, not the 16 the font was added with: 32 / 16 doubles the
    // advance.
    EXPECT_FLOAT_EQ(f.width(f.userdata, 32, "M", 1), 2 * one);
    // The three bytes measure as one '?' and not as three, so they are read as a single character.
    EXPECT_FLOAT_EQ(f.width(f.userdata, 16, "\xE2\x82\xAC", 3), f.width(f.userdata, 16, "?", 1));
}

TEST(NuklearFontAtlas, BytesFreeTypeRefusesGiveNoFont) {
    Atlas a;
    const char junk[] = "not a font at all, just some bytes";
    EXPECT_EQ(nk_font_atlas_add_from_memory(&a.atlas, junk, sizeof(junk), 16, nullptr), nullptr);
    EXPECT_EQ(nk_font_atlas_add_default(&a.atlas, 0, nullptr), nullptr);
    // A NaN makes every ordered comparison false, so a test such as height <= 0 alone would let it
    // through.
    EXPECT_EQ(nk_font_atlas_add_default(&a.atlas, std::numeric_limits<float>::quiet_NaN(), nullptr), nullptr);
    // Refused fonts must not leave a half-added entry behind, as the bake below works on whatever
    // the atlas lists.
    EXPECT_EQ(a.atlas.font_num, 0);
    int w = 1, h = 1;
    // Nothing added still bakes: the white pixel alone.
    EXPECT_TRUE(nk_font_atlas_bake(&a.atlas, &w, &h, NK_FONT_ATLAS_ALPHA8));
    EXPECT_GT(w * h, 0);
}
