#pragma once
// The developer tools' Dear ImGui context. Every worker of the renderer's
// users section adds to one ImGui frame: each begins its share near the
// start of its frame work and ends it at the end; the last one to end closes
// the frame. ImGui runs one frame in three game frames.
//
// Threads: all ImGui calls are serialised by the renderer's lock, which
// BeginFrame, EndFrame, Render and every ImGuiLock take. The window thread
// feeds the input layer under the layer's own lock.
#include <string>

#include <vector>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/buffered_input_layer.h"
#include "tavik/core/interface.h"
#include "tavik/core/ptr.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/core/thread/futex.h"
#include "tavik/core/thread/task_section.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/shader_pack.h"
#include "tavik/imgui/imgui_settings.h"

struct ImGuiContext;
struct ImFont;

namespace tavik {

class AssetScope;
class JobPool;
class OsWindow;

namespace internal {
struct ThreadId;
}
namespace gx {
struct DrawItem;
struct RenderPass;
struct StateGroup;
}  // namespace gx

// Whether a minimal developer GUI was on screen in the last ImGui frame;
// the game's input update reads it.
extern Atomic g_minimalGuiShown;

// The 64-bit reference ImGui carries for images: TextureId in bits 0-15,
// the shown channels (ImGuiTextureView) in 16-19, the kind in 20 and up.
namespace ImGuiTextureRef {
inline constexpr u64 kViewShift = 16;
inline constexpr u64 kKindShift = 20;
inline constexpr u64 kFontView = 14;  // alpha only
inline constexpr u64 kFontKind = 1;   // alpha texture
constexpr u64 Make(u16 texture, u32 view, u32 kind) {
    return u64(texture) | (u64(view & 0xF) << kViewShift) | (u64(kind) << kKindShift);
}
// The "imgui" technique's 6 option bits for a reference.
u32 ShaderOptions(u64 ref);
}  // namespace ImGuiTextureRef

// A clip edge as a 16-bit scissor coordinate: below 0 or not a number is 0,
// above 65535 is 65535.
u16 ImGuiScissorEdge(float edge);

class ImGuiRenderer : public Interface<ImGuiRenderer> {
public:
    enum Mode : s32 { Off = 0, Minimal = 1, Full = 2 };
    static constexpr int kToggleKey = 96;  // grave accent
    static constexpr u32 kMaxCharactersPerFrame = 16;
    static constexpr const char* kSettingsType = "Tavik";
    static constexpr const char* kSettingsFile = "imgui.ini";

    // users: every worker that begins and ends ImGui frames. "imgui.ini" is
    // read from the user folder.
    ImGuiRenderer(Scope& scope, OsWindow& window, gx::GpuDevice& device, const TaskSection& users, bool fixedSize);
    // Without window or device, for tools and tests that only build frames:
    // worker 0 alone is the user, at the given display size; no settings file.
    ImGuiRenderer(Scope& scope, u32 width, u32 height);
    ~ImGuiRenderer();

    // Once the asset scope exists: "pipeline.fxp" and "test.sfmt"; the
    // "imgui" technique is looked up once the pack has loaded.
    void LoadAssets(AssetScope& assets, gx::GpuDevice& device);
    // The shader pack the technique comes from (tests hand in a built one).
    void SetShaderPack(gx::ShaderPackAsset pack) { m_shaderPacks = pack; }

    // True when an ImGui frame is open on this worker afterwards; it must
    // then call EndFrame within the same game frame.
    bool BeginFrame(internal::ThreadId& thread, float elapsed);
    void EndFrame(internal::ThreadId& thread);
    // Finishes the frame's draw lists for the back buffer: the first call
    // of a user one game frame after an ImGui frame was closed.
    void Render(internal::ThreadId& thread, gx::GpuContext& context, TextureId target);
    void Render(internal::ThreadId& thread);

    // The layer the window's input reaches the tools through.
    BufferedInputLayer& InputLayer() { return m_input; }
    ImGuiContext* Context() const { return m_context; }
    TextureId FontTexture() const { return m_fontTexture; }
    bool HasHeadset() const { return m_fixedSize; }
    // Triangles of the last rendered frame.
    u32 LastFrameTriangles() const { return m_lastTriangles; }
    // Workers of the users section: the highest worker index + 1.
    u32 NumUsers() const;

    // The renderer whose frame the calling worker has open, or null.
    static ImGuiRenderer* Current();
    // Held by ImGuiLock while a worker draws into the frame.
    void Lock() { m_lock.Lock(); }
    void Unlock() { m_lock.Unlock(); }
    bool dbg_IsLocked() const { return m_lock.dbg_IsLocked(); }

    // Modes change at an ImGui frame start, by the toggle key; "Hide ImGui"
    // sets the closed mode.
    Mode GetMode() const { return Mode(int(m_mode)); }
    void SetMode(Mode mode) { m_mode = mode; }
    Mode GetOpenMode() const { return Mode(int(m_openMode)); }
    Mode GetClosedMode() const { return Mode(int(m_closedMode)); }
    void SetOpenMode(Mode mode) { m_openMode = mode; }
    void SetClosedMode(Mode mode) { m_closedMode = mode; }
    // Tests and tools: Minimal or Full at once.
    void SetMinimalGui(bool minimal) { m_mode = minimal ? Minimal : Full; }
    bool IsMinimal() const { return GetMode() == Minimal; }
    // Under the renderer's lock: counts one minimal GUI shown this frame.
    bool MinimalGuiIsOpen();

    // A use that wants the GUI to keep the game's inputs at the next frame.
    void CountUse() { ++m_minimalGuiCount; }
    // g_minimalGuiShown.
    static bool InputFlag();

    // The Dear ImGui frame counter; -1 before the first frame.
    s32 FrameNumber() const;
    // 1 while the minimal GUI is shown, else 0.
    s32 DisplayMode() const { return IsMinimal() ? 1 : 0; }
    // The ImFont of a slot of the calling worker's current renderer.
    static ImFont* GetFont(int slot);

    // The open developer windows, read from "imgui.ini" and rebuilt by the
    // developer menu; under the renderer's lock.
    ImGuiNameList& OpenWindows() { return m_openWindows; }
    // The settings text as ImGui would save it, and its reading; under the
    // renderer's lock.
    std::string SaveSettings();
    void LoadSettings(const char* text, size_t size);
    // Where "imgui.ini" is read from and saved to (empty: nowhere), and the
    // pool whose jobs save it; without a pool it is saved at destruction.
    void SetSettingsFile(const char* path, JobPool* jobs);
    // Waits for a save job in flight.
    void WaitForSave();

    // The pass of the latest conversion and its draw items.
    const gx::RenderPass* Pass() const { return m_pass; }
    const std::vector<const gx::DrawItem*>& DrawItems() const { return m_drawItems; }
    BufferId VertexBuffer() const { return m_vertexBuffer; }
    BufferId IndexBuffer() const { return m_indexBuffer; }

    // Frame counters, for tests and the statistics.
    u32 WorkingFrame() const { return m_workingFrame; }
    u32 Begun() const { return m_begun; }
    u32 Ended() const { return m_ended; }

private:
    struct ThreadData {
        u32 frame;  // this worker's BeginFrame calls
    };

    void CreateContext();
    void RegisterSettingsHandler();
    void ReadSettingsFile();
    void QueueSave();
    static void SaveJob(void* data, internal::ThreadId* thread);
    bool IsUser(const internal::ThreadId& thread) const;
    void DisplaySize(float& width, float& height) const;
    void StartImGuiFrame(u32 frame, float elapsed, u32 previous);
    void CreateGpuResources();
    void FindTechnique();
    void GetDrawData(gx::GpuContext& ctx, TextureId target);
    // The buffer is recreated at exactly size bytes when it is smaller.
    void EnsureBuffer(BufferId& buffer, u32& capacity, const char* name, u32 size, u32 bindFlags);

    Futex m_lock;
    OsWindow* m_window;
    Ptr<gx::GpuDevice> m_device;
    BufferId m_vertexBuffer;
    BufferId m_indexBuffer;
    u32 m_vertexCapacity = 0, m_indexCapacity = 0;  // bytes
    TextureId m_fontTexture;
    const gx::StateGroup* m_technique = nullptr;
    gx::ShaderPackAsset m_shaderPacks;
    ConstantBufferId m_constantBuffer;
    u32 m_streamFormat = 0;
    bool m_techniqueMissing = false;
    ImFont* m_fonts[6] = {};  // ImGuiFont slots; 0 is ImGui's first font
    bool m_toggleKeyWasDown = false;
    Atomic m_mode{Minimal};
    Atomic m_openMode{Full};
    Atomic m_closedMode{Minimal};
    bool m_fixedSize;
    u32 m_lastFrame = 0;
    u32 m_workingFrame = 0;
    u32 m_begun = 0;
    u32 m_ended = 0;
    u32 m_minimalGuiCount = 0;
    TaskSection m_users;
    static constexpr u32 kMaxUsers = 32;
    ThreadData m_threadData[kMaxUsers] = {};
    LocalScope<4096> m_scope{"ImGui"};
    gx::RenderPass* m_pass = nullptr;
    std::vector<const gx::DrawItem*> m_drawItems;
    ImGuiNameList m_openWindows;
    bool m_dockspaceOpen = false;
    BufferedInputLayer m_input{true};

    ImGuiContext* m_context = nullptr;
    u32 m_lastTriangles = 0;
    u32 m_width = 0, m_height = 0;  // headless display size
    std::string m_settingsPath;
    JobPool* m_saveJobs = nullptr;
    std::string m_saveText;  // the text a save job writes
    Atomic m_saving{0};
};

}  // namespace tavik
