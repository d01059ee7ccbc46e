#pragma once
// The developer tools: the version header, the developer menu and the
// developer windows, drawn on the window thread inside the ImGui
// renderer's frame.
#include "tavik/core/interface.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/gx/gpu_device.h"

namespace tavik {

class ImGuiRenderer;
class ImGuiDevToolsImpl;

// The one developer-tools object, while it lives.
extern ImGuiDevToolsImpl* g_devGui;

// Switches of the built-in one-line windows, written by the GUI's worker and
// read by other tasks, hence atomic: the force-feedback tuning overlay, the
// hidden HUDs (screenshot mode) and the loading screen that never ends.
extern Atomic g_forceFeedbackOverlay;
extern Atomic g_hideHuds;
extern Atomic g_eternalLoading;

class ImGuiDevTools : public Interface<ImGuiDevTools> {
public:
    // Set by the "Quit" window; read by the frame step after Draw.
    bool QuitRequested() const;

protected:
    ImGuiDevTools() = default;
    ~ImGuiDevTools() = default;
};

class ImGuiDevToolsImpl final : public ImGuiDevTools {
public:
    struct BuiltInWindows;

    explicit ImGuiDevToolsImpl(Scope& scope);
    ~ImGuiDevToolsImpl();

    // Reports "!renderer" when one was already set; the new one replaces it.
    void Initialize(ImGuiRenderer& renderer);
    // On the worker whose BeginFrame returned true, inside its frame.
    void Draw(float elapsed, gx::GpuDevice& device);

    Atomic m_quitRequested{0};
    bool m_needsSort = true;
    ImGuiRenderer* m_renderer = nullptr;
    BuiltInWindows* m_builtIn = nullptr;
    // The header's texts: the application version, and the product's web
    // address (none shown when empty).
    const char* m_versionText = "";
    const char* m_website = "";

private:
    void DrawHeader();
    void DrawMenuBar();
};

// The process-wide screenshot mode ("Hide HUDs"): the pipeline then leaves
// out the views' markup and HUD composite, and the header is not drawn.
// Written on the GUI's thread, read by the render thread.
bool ImGuiScreenshotModeActive();
void SetImGuiScreenshotMode(bool on);

template <>
struct Implementation<ImGuiDevTools> {
    using Type = ImGuiDevToolsImpl;
};

}  // namespace tavik
