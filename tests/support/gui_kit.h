#pragma once
// A GUI kit context over its own memory whose one window draws what a test
// asks: what a script GUI context holds once scripts have drawn.
#include <memory>

#include "nuklear/nuklear.h"

namespace tavik::test {

class GuiKit {
public:
    explicit GuiKit(size_t memory = 16u << 10) : m_memory(new char[memory]) {
        m_font.height = 16;
        m_font.width = [](nk_handle, float, const char*, int length) { return 8.0f * float(length); };
        nk_init_fixed(&m_ctx, m_memory.get(), memory, &m_font);
    }
    GuiKit(const GuiKit&) = delete;
    GuiKit& operator=(const GuiKit&) = delete;

    // A window at (x, y, w, h), drawn by draw(ctx).
    template <class Draw>
    void Window(float x, float y, float w, float h, Draw&& draw) {
        nk_clear(&m_ctx);
        nk_input_begin(&m_ctx);
        nk_input_end(&m_ctx);
        if (nk_begin(&m_ctx, "gui", nk_rect(x, y, w, h), 0)) draw(&m_ctx);
        nk_end(&m_ctx);
    }
    // Nothing recorded.
    void Empty() { nk_clear(&m_ctx); }

    nk_context* Context() { return &m_ctx; }

private:
    std::unique_ptr<char[]> m_memory;
    nk_user_font m_font{};
    nk_context m_ctx{};
};

}  // namespace tavik::test
