// Our nuklear stand-in: its command memory bounds and its input rules.
#include <gtest/gtest.h>

#include "nuklear/nuklear.h"

namespace {

float FixedWidth(nk_handle, float, const char*, int length) { return 8.0f * static_cast<float>(length); }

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
        nk_clear(&ctx);
        nk_input_begin(&ctx);
        nk_input_motion(&ctx, x, y);
        if (click) {
            nk_input_button(&ctx, NK_BUTTON_LEFT, x, y, nk_true);
            nk_input_button(&ctx, NK_BUTTON_LEFT, x, y, nk_false);
        }
        nk_input_end(&ctx);
        ASSERT_TRUE(nk_begin(&ctx, "test", nk_rect(0, 0, 400, 300), 0));
        draw();
        nk_end(&ctx);
    }
    int Commands() {
        int n = 0;
        const nk_command* c;
        nk_foreach(c, &ctx)++ n;
        return n;
    }
};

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
    gui.Pass(100, 100, true, button);
    EXPECT_FALSE(clicked);
    // Pressed outside, released on it.
    nk_clear(&gui.ctx);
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
        config.global_alpha = 1.0f;
        config.vertex_size = sizeof(nk_draw_vertex);
        config.vertex_alignment = alignof(nk_draw_vertex);
    }
    nk_flags Convert(nk_context* ctx) { return nk_convert(ctx, &cmds, &vertices, &elements, &config); }
    size_t Vertices() const { return nk_buffer_total(&vertices) / sizeof(nk_draw_vertex); }
    size_t Indices() const { return nk_buffer_total(&elements) / sizeof(nk_draw_index); }
};

// A button: its background, its four border edges and its four glyphs.
TEST(NuklearConvert, ACommandListBecomesIndexedQuadsWithRealCounts) {
    alignas(16) static char memory[16384];
    Gui gui(memory, sizeof(memory));
    gui.Pass(-100, -100, false, [&] {
        nk_layout_row_dynamic(&gui.ctx, 30, 1);
        nk_button_label(&gui.ctx, "ab c");
    });
    Converted out(4096, 16384, 4096);
    ASSERT_EQ(out.Convert(&gui.ctx), nk_flags(NK_CONVERT_SUCCESS));
    size_t elements = 0;
    const nk_draw_command* cmd;
    nk_draw_foreach(cmd, &gui.ctx, &out.cmds) elements += cmd->elem_count;
    EXPECT_EQ(elements, out.Indices());
    EXPECT_EQ(out.Indices() % 3, 0u);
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
    for (size_t i = 0; i < firstIndex; ++i) EXPECT_EQ(indices[firstIndex + i], indices[i]) << i;
}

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

TEST(NuklearConvert, BuffersTooSmallGiveTheFailureAndWriteNothing) {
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
        EXPECT_EQ(nk_buffer_total(&out.cmds) + nk_buffer_total(&out.vertices) + nk_buffer_total(&out.elements), 0u);
    }
    Converted wrong(4096, 16384, 4096);
    wrong.config.vertex_size = 12;
    EXPECT_EQ(wrong.Convert(&gui.ctx), nk_flags(NK_CONVERT_INVALID_PARAM));
    EXPECT_EQ(nk_convert(nullptr, &wrong.cmds, &wrong.vertices, &wrong.elements, &wrong.config),
              nk_flags(NK_CONVERT_INVALID_PARAM));
}

}  // namespace
