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

}  // namespace
