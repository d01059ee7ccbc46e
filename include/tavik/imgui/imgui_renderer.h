#pragma once
// The developer tools' Dear ImGui context: input from its buffered window
// layer, one frame at a time, drawn into the back buffer.
//
// Threads: Dear ImGui has one global context, so frames are opened, built
// and drawn only on the first worker of the renderer's task section (the
// window thread); the window thread feeds the input layer.
#include "tavik/core/buffered_input_layer.h"
#include "tavik/core/interface.h"
#include "tavik/core/ptr.h"
#include "tavik/core/thread/task_section.h"
#include "tavik/gx/gpu_device.h"

struct ImGuiContext;

namespace tavik {

class AssetScope;
class OsWindow;

namespace internal {
struct ThreadId;
}

class ImGuiRenderer : public Interface<ImGuiRenderer> {
public:
    ImGuiRenderer(Scope& scope, OsWindow& window, gx::GpuDevice& device, const TaskSection& workers, bool hasHeadset);
    ~ImGuiRenderer();

    // Once the asset scope exists: the font texture.
    void LoadAssets(AssetScope& assets, gx::GpuDevice& device);

    // True when this worker opened a frame; it must then call EndFrame.
    bool BeginFrame(internal::ThreadId& thread, float elapsed);
    void EndFrame(internal::ThreadId& thread);
    // Finishes the frame's draw lists for the back buffer.
    void Render(internal::ThreadId& thread, gx::DmaContext& context, TextureId backBuffer);

    // The layer the window's input reaches the tools through.
    BufferedInputLayer& InputLayer() { return m_input; }
    ImGuiContext* Context() const { return m_context; }
    TextureId FontTexture() const { return m_fontTexture; }
    bool HasHeadset() const { return m_hasHeadset; }
    // Triangles of the last rendered frame.
    u32 LastFrameTriangles() const { return m_lastTriangles; }

private:
    bool IsFrameWorker(const internal::ThreadId& thread) const;

    OsWindow* m_window;
    Ptr<gx::GpuDevice> m_device;
    TaskSection m_workers;
    bool m_hasHeadset;
    bool m_inFrame = false;
    ImGuiContext* m_context = nullptr;
    TextureId m_fontTexture;
    u32 m_lastTriangles = 0;
    BufferedInputLayer m_input{true};
};

}  // namespace tavik
