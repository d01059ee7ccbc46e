#pragma once
// The developer tools: the developer menu and the open developer windows,
// drawn on the window thread inside the ImGui renderer's frame.
#include "tavik/core/interface.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/gx/gpu_device.h"

namespace tavik {

class ImGuiRenderer;

class ImGuiDevTools : public Interface<ImGuiDevTools> {
public:
    // Set by the menu's quit item; read by the frame step.
    bool QuitRequested() const;

protected:
    ImGuiDevTools() = default;
    ~ImGuiDevTools() = default;
};

class ImGuiDevToolsImpl final : public ImGuiDevTools {
public:
    explicit ImGuiDevToolsImpl(Scope& scope);
    ~ImGuiDevToolsImpl();

    void Initialize(ImGuiRenderer& renderer);
    // Inside an open ImGui frame.
    void Draw(float elapsed, gx::GpuDevice& device);

    Atomic m_quitRequested{0};
    ImGuiRenderer* m_renderer = nullptr;
};

// The process-wide screenshot mode: set while the "Screenshot Mode" window
// draws; the pipeline then leaves out the views' markup and HUD composite.
// Written on the GUI's thread, read by the render thread.
bool ImGuiScreenshotModeActive();
void SetImGuiScreenshotMode(bool on);

template <>
struct Implementation<ImGuiDevTools> {
    using Type = ImGuiDevToolsImpl;
};

}  // namespace tavik
