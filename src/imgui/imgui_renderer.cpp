#include "tavik/imgui/imgui_renderer.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>

#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/os_window.h"
#include "tavik/core/service_life.h"
#include "tavik/core/thread/thread.h"
#include "tavik/imgui/imgui_widgets.h"
#include "tavik/gx/dma_context.h"

namespace tavik {

namespace {

void* ImGuiAlloc(size_t size, void*) { return AlignedMalloc(size, 16, memory_tags::kImGui); }
void ImGuiFree(void* p, void*) {
    if (p) AlignedFree(p);
}

constexpr struct {
    ImGuiKey imgui;
    int key;
} kKeyMap[] = {
    {ImGuiKey_Tab, Key::Tab},
    {ImGuiKey_LeftArrow, Key::Left},
    {ImGuiKey_RightArrow, Key::Right},
    {ImGuiKey_UpArrow, Key::Up},
    {ImGuiKey_DownArrow, Key::Down},
    {ImGuiKey_PageUp, Key::PageUp},
    {ImGuiKey_PageDown, Key::PageDown},
    {ImGuiKey_Home, Key::Home},
    {ImGuiKey_End, Key::End},
    {ImGuiKey_Insert, Key::Insert},
    {ImGuiKey_Delete, Key::Delete},
    {ImGuiKey_Backspace, Key::Backspace},
    {ImGuiKey_Space, Key::Space},
    {ImGuiKey_Enter, Key::Enter},
    {ImGuiKey_Escape, Key::Escape},
    {ImGuiKey_KeyPadEnter, Key::NumpadEnter},
    {ImGuiKey_A, 'A'},
    {ImGuiKey_C, 'C'},
    {ImGuiKey_V, 'V'},
    {ImGuiKey_X, 'X'},
    {ImGuiKey_Y, 'Y'},
    {ImGuiKey_Z, 'Z'},
};
static_assert(BufferedInput::kKeys <= 512, "ImGuiIO::KeysDown holds 512 keys");

// The lowest worker of a mask.
u32 LowestBit(u32 mask) { return mask & (0u - mask); }

// The renderer whose frame this worker has open.
thread_local ImGuiRenderer* tq_currentImGui = nullptr;
constinit Atomic s_inputFlag{0};

}  // namespace

ImGuiRenderer::ImGuiRenderer(Scope&, OsWindow& window, gx::GpuDevice& device, const TaskSection& workers,
                             bool hasHeadset)
    : m_window(&window),
      m_device(&device),
      m_workers(TaskSection::FromMask(workers.WorkersUsed())),
      m_hasHeadset(hasHeadset) {
    CreateContext();
    internal::ReportServiceLife("ImGuiRenderer", this, true);
}

ImGuiRenderer::ImGuiRenderer(Scope&, u32 width, u32 height)
    : m_window(nullptr), m_hasHeadset(false), m_width(width), m_height(height) {
    CreateContext();
    internal::ReportServiceLife("ImGuiRenderer", this, true);
}

void ImGuiRenderer::CreateContext() {
    ImGui::SetAllocatorFunctions(&ImGuiAlloc, &ImGuiFree, nullptr);
    ImGuiContext* previous = ImGui::GetCurrentContext();
    m_context = ImGui::CreateContext();
    ImGui::SetCurrentContext(m_context);
    ImGuiIO& io = ImGui::GetIO();
    // The layout file belongs in the user folder; until the tools save one,
    // nothing is written to the working folder.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    for (const auto& k : kKeyMap) io.KeyMap[k.imgui] = k.key;
    // The atlas is built on the CPU now; its texture comes with the assets.
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    ImGui::SetCurrentContext(previous);
}

ImGuiRenderer::~ImGuiRenderer() {
    internal::ReportServiceLife("ImGuiRenderer", this, false);
    if (tq_currentImGui == this) tq_currentImGui = nullptr;
    // No developer GUI runs any more.
    s_inputFlag = 0;
    if (m_fontTexture.IsValid()) m_device->ReleaseTexture(m_fontTexture);
    if (ImGui::GetCurrentContext() == m_context) ImGui::SetCurrentContext(nullptr);
    ImGui::DestroyContext(m_context);
}

ImGuiRenderer* ImGuiRenderer::Current() { return tq_currentImGui; }

bool ImGuiRenderer::MinimalGuiIsOpen() const {
    tqAssertMsg(m_lock.dbg_IsLocked(), "lock.dbg_IsLocked()");
    return IsMinimal();
}

bool ImGuiRenderer::InputFlag() { return int(s_inputFlag) != 0; }

void ImGuiRenderer::LoadAssets(AssetScope&, gx::GpuDevice& device) {
    if (!tqVerifyMsg(&device == m_device.Get(), "device == m_device") || m_fontTexture.IsValid()) return;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(m_context);
    ImGuiIO& io = ImGui::GetIO();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    m_fontTexture = device.CreateTexture(nullptr, {"ImGui font"}, gx::TextureFlags::GpuRead, u32(width), u32(height), 1,
                                         1, gx::TextureFormat::RGBA8, pixels);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(uintptr_t(m_fontTexture.Value())));
    ImGui::SetCurrentContext(previous);
}

bool ImGuiRenderer::IsFrameWorker(const internal::ThreadId& thread) const {
    if (!m_window) return true;
    return (thread.mask & LowestBit(m_workers.WorkersUsed())) != 0;
}

bool ImGuiRenderer::BeginFrame(internal::ThreadId& thread, float elapsed) {
    if (!IsFrameWorker(thread)) return false;
    if (!tqVerifyMsg(!m_inFrame, "!m_inFrame")) return false;
    ImGui::SetCurrentContext(m_context);
    ImGuiIO& io = ImGui::GetIO();
    const int width = m_window ? m_window->GetWidth() : int(m_width);
    const int height = m_window ? m_window->GetHeight() : int(m_height);
    io.DisplaySize = ImVec2(float(width > 0 ? width : 1), float(height > 0 ? height : 1));
    io.DeltaTime = elapsed > 0.0f ? elapsed : 1.0f / 60.0f;

    m_input.Lock();
    const BufferedInput& in = m_input.Input();
    io.MousePos = in.mouseX < 0 ? ImVec2(-FLT_MAX, -FLT_MAX) : ImVec2(float(in.mouseX), float(in.mouseY));
    for (int b = 0; b < 5; ++b) io.MouseDown[b] = in.buttons[b] != 0 || in.buttonPresses[b] != 0;
    io.MouseWheel = float(in.wheelDelta);
    for (int k = 0; k < BufferedInput::kKeys; ++k) io.KeysDown[k] = in.keys[k] != 0 || in.keyPresses[k] != 0;
    io.KeyShift = in.keys[Key::LeftShift] || in.keys[Key::RightShift];
    io.KeyCtrl = in.keys[Key::LeftControl] || in.keys[Key::RightControl];
    io.KeyAlt = in.keys[Key::LeftAlt] || in.keys[Key::RightAlt];
    for (u32 i = 0; i < in.characterCount && i < BufferedInput::kMaxCharacters; ++i)
        io.AddInputCharacter(in.characters[i]);
    // The last frame's wishes decide what this layer keeps from the layers
    // behind it.
    m_input.EndFrame(io.WantCaptureMouse, io.WantCaptureKeyboard, io.WantTextInput);
    m_input.Unlock();

    {
        FutexLock lock(m_lock);
        s_inputFlag = m_uses != 0 ? 1 : 0;
        m_uses = 0;
    }

    ImGui::NewFrame();
    m_inFrame = true;
    tq_currentImGui = this;
    return true;
}

void ImGuiRenderer::EndFrame(internal::ThreadId& thread) {
    if (!IsFrameWorker(thread) || !m_inFrame) return;
    ImGui::SetCurrentContext(m_context);
    ImGui::EndFrame();
    m_inFrame = false;
    if (tq_currentImGui == this) tq_currentImGui = nullptr;
}

void ImGuiRenderer::Render(internal::ThreadId& thread, gx::DmaContext&, TextureId) { Render(thread); }

void ImGuiRenderer::Render(internal::ThreadId& thread) {
    if (!IsFrameWorker(thread) || !m_inFrame) return;
    ImGui::SetCurrentContext(m_context);
    ImGui::Render();
    const ImDrawData* data = ImGui::GetDrawData();
    m_lastTriangles = data && data->Valid ? u32(data->TotalIdxCount / 3) : 0;
}

s32 ImGuiRenderer::FrameNumber() const { return m_context ? s32(m_context->FrameCount) - 1 : -1; }

ImFont* ImGuiRenderer::GetFont(int slot) { return ImGuiFontSlot(slot); }

}  // namespace tavik
