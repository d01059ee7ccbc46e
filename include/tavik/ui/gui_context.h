#pragma once
// One script-GUI context on the GUI device: a screen rectangle and the
// virtual size scripts lay out in.
#include "tavik/core/types.h"

struct nk_context;

namespace tavik {

class GuiDevice;

class GuiContext {
public:
    static constexpr float kVirtualHeight = 1080.0f;

    explicit GuiContext(GuiDevice* device) : m_device(device) {}

    // Starts the frame: the rectangle, the virtual size (width by 1080) and
    // an empty drawn flag.
    void BeginFrame(s32 x, s32 y, s32 w, s32 h, float virtualWidth) {
        m_x = x, m_y = y, m_w = w, m_h = h;
        m_virtualWidth = virtualWidth;
        m_virtualHeight = kVirtualHeight;
        m_drawn = false;
        ++m_inputFrame;
    }
    void MarkDrawn() { m_drawn = true; }
    bool WasDrawn() const { return m_drawn; }

    GuiDevice* m_device;
    // The kit context whose commands the GUI renderer converts; none: the
    // context has nothing to draw.
    nk_context* m_kit = nullptr;
    s32 m_x = 0, m_y = 0, m_w = 0, m_h = 0;
    float m_virtualWidth = 0.0f;
    float m_virtualHeight = kVirtualHeight;
    bool m_drawn = false;
    u32 m_inputFrame = 0;
};

}  // namespace tavik
