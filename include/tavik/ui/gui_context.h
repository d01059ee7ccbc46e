#pragma once
// One script-GUI context on the GUI device: a kit context into which scripts
// open windows and record drawing commands during a frame, the display
// viewport it is shown in and the layout size (1080 units high) it lays out in.
#include "nuklear/nuklear.h"
#include "tavik/core/types.h"

namespace tavik {

class GuiDevice;
class Scope;

// A window's command buffer: what scripts draw on.
using GuiCanvas = nk_command_buffer;

struct GuiViewportAndLayout {
    u32 x, y, width, height;
    u32 layoutWidth, layoutHeight;
};

// The operations on a context's open window. Scripts receive the context as
// this type from Window, ThinWindow and FullWindow while the window is open.
class CurrentGuiWindow {
public:
    void End();
    struct nk_rect GetBounds() const;
    struct nk_vec2 GetPosition() const;
    struct nk_vec2 GetSize() const;
    float GetWidth() const;
    float GetHeight() const;
    struct nk_rect GetContentRegion() const;
    struct nk_vec2 GetContentRegionMin() const;
    struct nk_vec2 GetContentRegionMax() const;
    struct nk_vec2 GetContentRegionSize() const;
    GuiCanvas* GetCanvas() const;
    bool HasFocus() const;
    bool IsHovered() const;

    // The kit context whose commands the GUI renderer converts; none: the
    // context has nothing to draw.
    nk_context* m_kit = nullptr;

protected:
    // The open window's kit context; null (after an assertion) without one.
    nk_context* Open() const;
};

class GuiContext : public CurrentGuiWindow {
public:
    static constexpr float kVirtualHeight = 1080.0f;

    // A context without a kit context of its own: draws nothing until one
    // is given.
    explicit GuiContext(GuiDevice* device) : m_device(device) {}
    // Its own kit context in scope over the device's global default font.
    GuiContext(Scope& scope, GuiDevice& device);
    ~GuiContext();
    GuiContext(const GuiContext&) = delete;
    GuiContext& operator=(const GuiContext&) = delete;

    GuiDevice* Device() const { return m_device; }

    // Starts the frame: the viewport, the layout size (width by 1080), an
    // empty drawn flag, and no commands or unused windows left from before.
    void BeginFrame(s32 x, s32 y, s32 w, s32 h, float virtualWidth);
    void MarkDrawn() { m_drawn = true; }
    bool WasDrawn() const { return m_drawn; }

    // name: the window's unique name when not empty, else the title.
    CurrentGuiWindow* Window(const char* title, const char* name, float x, float y, float w, float h, u32 flags);
    CurrentGuiWindow* ThinWindow(float x, float y, float w, float h);
    CurrentGuiWindow* FullWindow();
    GuiViewportAndLayout GetDisplayViewportAndLayoutSize() const;

    // The kit buffer the renderer converts this context's commands into.
    nk_buffer* CommandList() { return m_ownKit ? &m_commands : nullptr; }
    u32 WindowCounter() const { return m_windowCounter; }

    GuiDevice* m_device;
    s32 m_x = 0, m_y = 0, m_w = 0, m_h = 0;
    float m_virtualWidth = 0.0f;
    float m_virtualHeight = kVirtualHeight;
    bool m_drawn = false;
    u32 m_inputFrame = 0;

private:
    nk_context* m_ownKit = nullptr;
    nk_buffer m_commands{};
    u32 m_windowCounter = 0;
};

// The canvas operations: coordinates marked +o in the script API are
// relative to the canvas origin, the top-left corner of its clip rectangle.
// Angles are degrees; colours the kit's 32-bit form (red in the low byte).
namespace gui_canvas {

void StrokeLine(GuiCanvas* c, float x0, float y0, float x1, float y1, float thickness, u32 colour);
void StrokeCurve(GuiCanvas* c, float x0, float y0, float cx0, float cy0, float cx1, float cy1, float x1, float y1,
                 float thickness, u32 colour);
void StrokeRect(GuiCanvas* c, float x, float y, float w, float h, float rounding, float thickness, u32 colour);
void StrokeCircle(GuiCanvas* c, float x, float y, float w, float h, float thickness, u32 colour);
void StrokeArc(GuiCanvas* c, float cx, float cy, float radius, float a0, float a1, float thickness, u32 colour);
void StrokeTriangle(GuiCanvas* c, float x0, float y0, float x1, float y1, float x2, float y2, float thickness,
                    u32 colour);
// points: x, y pairs, offset in place; an odd last value is ignored.
void StrokePolyline(GuiCanvas* c, float* points, u32 count, float thickness, u32 colour);
void StrokePolygon(GuiCanvas* c, float* points, u32 count, float thickness, u32 colour);
void FillRect(GuiCanvas* c, float x, float y, float w, float h, float rounding, u32 colour);
void FillRectMultiColor(GuiCanvas* c, float x, float y, float w, float h, u32 left, u32 top, u32 right, u32 bottom);
void FillCircle(GuiCanvas* c, float x, float y, float w, float h, u32 colour);
void FillArc(GuiCanvas* c, float cx, float cy, float radius, float a0, float a1, u32 colour);
void FillTriangle(GuiCanvas* c, float x0, float y0, float x1, float y1, float x2, float y2, u32 colour);
void FillPolygon(GuiCanvas* c, float* points, u32 count, u32 colour);
void DrawImage(GuiCanvas* c, float x, float y, float w, float h, const nk_image* image, u32 colour);
void DrawText(GuiCanvas* c, float x, float y, float w, float h, const char* text, const nk_user_font* font,
              u32 colour);
// alignment 0-8: top, middle, bottom rows of left, centre, right.
void DrawTextAligned(GuiCanvas* c, float x, float y, float w, float h, const char* text, const nk_user_font* font,
                     u32 colour, u32 alignment);
void EnableScissor(GuiCanvas* c, float x, float y, float w, float h);
void DisableScissor(GuiCanvas* c);

}  // namespace gui_canvas

}  // namespace tavik
