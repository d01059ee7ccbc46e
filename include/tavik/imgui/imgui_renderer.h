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
#include "tavik/core/thread/atomic.h"
#include "tavik/core/thread/futex.h"
#include "tavik/core/thread/task_section.h"
#include "tavik/gx/gpu_device.h"

struct ImGuiContext;
struct ImFont;

namespace tavik {

class AssetScope;
class OsWindow;

namespace internal {
struct ThreadId;
}

class ImGuiRenderer : public Interface<ImGuiRenderer> {
public:
    ImGuiRenderer(Scope& scope, OsWindow& window, gx::GpuDevice& device, const TaskSection& workers, bool hasHeadset);
    // Without window or device, for tools and tests that only build frames:
    // any worker opens them, at the given display size.
    ImGuiRenderer(Scope& scope, u32 width, u32 height);
    ~ImGuiRenderer();

    // Once the asset scope exists: the font texture.
    void LoadAssets(AssetScope& assets, gx::GpuDevice& device);

    // True when this worker opened a frame; it must then call EndFrame.
    bool BeginFrame(internal::ThreadId& thread, float elapsed);
    void EndFrame(internal::ThreadId& thread);
    // Finishes the frame's draw lists for the back buffer.
    void Render(internal::ThreadId& thread, gx::DmaContext& context, TextureId backBuffer);
    // Finishes the frame's draw lists with nothing to draw them into.
    void Render(internal::ThreadId& thread);

    // The layer the window's input reaches the tools through.
    BufferedInputLayer& InputLayer() { return m_input; }
    ImGuiContext* Context() const { return m_context; }
    TextureId FontTexture() const { return m_fontTexture; }
    bool HasHeadset() const { return m_hasHeadset; }
    // Triangles of the last rendered frame.
    u32 LastFrameTriangles() const { return m_lastTriangles; }

    // The renderer whose frame the calling worker has open, or null.
    static ImGuiRenderer* Current();
    // Held by ImGuiLock while a worker draws into the frame.
    void Lock() { m_lock.Lock(); }
    void Unlock() { m_lock.Unlock(); }
    bool dbg_IsLocked() const { return m_lock.dbg_IsLocked(); }

    // The minimal GUI: a few windows that ask for it in place of the
    // developer tools.
    void SetMinimalGui(bool minimal) { m_minimal = minimal ? 1 : 0; }
    bool IsMinimal() const { return int(m_minimal) != 0; }
    // Under the renderer's lock.
    bool MinimalGuiIsOpen() const;

    // A use that wants the GUI to keep the game's inputs: counted under the
    // lock, turned into the input flag at the next frame start.
    void CountUse() { ++m_uses; }
    // Set at a frame start when uses were counted since the previous one,
    // cleared while no developer GUI runs. Read by the mouse decoding and
    // the controller task.
    static bool InputFlag();

    // The Dear ImGui frame counter; -1 before the first frame.
    s32 FrameNumber() const;
    // 1 while the minimal GUI is shown, else 0.
    s32 DisplayMode() const { return IsMinimal() ? 1 : 0; }
    // A font slot (1..5) of the renderer's fonts; null when there is none.
    static ImFont* GetFont(int slot);

private:
    bool IsFrameWorker(const internal::ThreadId& thread) const;
    void CreateContext();

    OsWindow* m_window;
    Ptr<gx::GpuDevice> m_device;
    TaskSection m_workers;
    bool m_hasHeadset;
    bool m_inFrame = false;
    ImGuiContext* m_context = nullptr;
    TextureId m_fontTexture;
    u32 m_lastTriangles = 0;
    u32 m_width = 0, m_height = 0;  // headless display size
    u32 m_uses = 0;
    Atomic m_minimal{0};
    Futex m_lock;
    BufferedInputLayer m_input{true};
};

}  // namespace tavik
