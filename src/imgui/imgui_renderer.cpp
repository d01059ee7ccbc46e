/*
 * Runs one ImGui context shared by several workers and turns its output into GPU draw items. Each
 * worker must call BeginFrame once per game frame; in every third one the first arrival opens an
 * ImGui frame, the workers draw into it under the renderer's lock, and the last EndFrame closes
 * it. One game frame later the first Render converts the geometry, and the stored items are
 * submitted until the next conversion. Per-thread frame counters and the begun and ended counts
 * keep these steps in order. Window settings are loaded from a file, saved by a background job and
 * written once more on destruction.
 */
#include "tavik/imgui/imgui_renderer.h"

#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/os/os.h"
#include "core/os/os_file.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/os_window.h"
#include "tavik/core/service_life.h"
#include "tavik/core/thread/job_pool.h"
#include "tavik/core/thread/thread.h"
#include "tavik/gx/dma_context.h"
#include "tavik/gx/draw_item.h"
#include "gx/gpu_device_d11.h"
#include "tavik/gx/render_pass.h"
#include "tavik/gx/state_group.h"
#include "tavik/rendering/pipeline_assets.h"
#include "tavik/imgui/imgui_widgets.h"

namespace tavik {

// Written when an ImGui frame starts and when a renderer is destroyed; InputFlag() reads it
// without taking the renderer's lock.
constinit Atomic g_minimalGuiShown{0};

namespace {

constexpr const char* kChannel = "ImGui";
// "imgui.ini" is a few kilobytes; anything far larger is not one.
constexpr u64 kMaxSettingsFile = 1 << 20;

// ImGui keeps its allocator functions globally, so this one and ImGuiMemFree must stay a matching
// pair for the life of every context.
void* ImGuiMemAlloc(size_t size, void*) { return AlignedMalloc(size, 8, memory_tags::kImGui); }
void ImGuiMemFree(void* p, void*) {
    if (p) AlignedFree(p);
}

// Tells ImGui where in KeysDown to find each key it knows. StartImGuiFrame fills KeysDown by the
// engine's key codes, so those codes serve directly as the indices.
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
    {ImGuiKey_Delete, Key::Delete},
    {ImGuiKey_Backspace, Key::Backspace},
    {ImGuiKey_Space, Key::Space},
    {ImGuiKey_Enter, Key::Enter},
    {ImGuiKey_Escape, Key::Escape},
    {ImGuiKey_A, 'A'},
    {ImGuiKey_C, 'C'},
    {ImGuiKey_V, 'V'},
    {ImGuiKey_X, 'X'},
    {ImGuiKey_Y, 'Y'},
    {ImGuiKey_Z, 'Z'},
};
static_assert(BufferedInput::kKeys <= 512, "ImGuiIO::KeysDown holds 512 keys");

// The developer GUI's colours; slots not listed keep the library's own.
constexpr struct {
    ImGuiCol slot;
    float rgba[4];
} kTheme[] = {
    {ImGuiCol_Text, {0.90f, 0.90f, 0.90f, 1.00f}},
    {ImGuiCol_TextDisabled, {0.50f, 0.50f, 0.50f, 1.00f}},
    {ImGuiCol_WindowBg, {0.06f, 0.06f, 0.06f, 0.94f}},
    {ImGuiCol_ChildBg, {1.00f, 1.00f, 1.00f, 0.00f}},
    {ImGuiCol_PopupBg, {0.08f, 0.08f, 0.08f, 0.94f}},
    {ImGuiCol_Border, {0.43f, 0.43f, 0.50f, 0.50f}},
    {ImGuiCol_BorderShadow, {0.00f, 0.00f, 0.00f, 0.00f}},
    {ImGuiCol_FrameBg, {0.32f, 0.33f, 0.38f, 0.54f}},
    {ImGuiCol_FrameBgHovered, {0.59f, 0.68f, 0.80f, 0.40f}},
    {ImGuiCol_FrameBgActive, {0.49f, 0.66f, 0.86f, 0.70f}},
    {ImGuiCol_TitleBg, {0.04f, 0.04f, 0.04f, 1.00f}},
    {ImGuiCol_TitleBgActive, {0.21f, 0.27f, 0.35f, 1.00f}},
    {ImGuiCol_TitleBgCollapsed, {0.00f, 0.00f, 0.00f, 0.51f}},
    {ImGuiCol_MenuBarBg, {0.14f, 0.14f, 0.14f, 1.00f}},
    {ImGuiCol_ScrollbarBg, {0.02f, 0.02f, 0.02f, 0.53f}},
    {ImGuiCol_ScrollbarGrab, {0.31f, 0.31f, 0.31f, 1.00f}},
    {ImGuiCol_ScrollbarGrabHovered, {0.41f, 0.41f, 0.41f, 1.00f}},
    {ImGuiCol_ScrollbarGrabActive, {0.51f, 0.51f, 0.51f, 1.00f}},
    {ImGuiCol_CheckMark, {0.26f, 0.59f, 0.98f, 1.00f}},
    {ImGuiCol_SliderGrab, {0.26f, 0.59f, 0.98f, 1.00f}},
    {ImGuiCol_SliderGrabActive, {0.26f, 0.59f, 0.98f, 1.00f}},
    {ImGuiCol_Button, {0.26f, 0.59f, 0.98f, 0.40f}},
    {ImGuiCol_ButtonHovered, {0.26f, 0.59f, 0.98f, 1.00f}},
    {ImGuiCol_ButtonActive, {0.06f, 0.53f, 0.98f, 1.00f}},
    {ImGuiCol_Header, {0.26f, 0.59f, 0.98f, 0.31f}},
    {ImGuiCol_HeaderHovered, {0.26f, 0.59f, 0.98f, 0.80f}},
    {ImGuiCol_HeaderActive, {0.26f, 0.59f, 0.98f, 1.00f}},
    {ImGuiCol_Separator, {0.43f, 0.43f, 0.50f, 0.50f}},
    {ImGuiCol_SeparatorHovered, {0.10f, 0.40f, 0.75f, 0.78f}},
    {ImGuiCol_SeparatorActive, {0.10f, 0.40f, 0.75f, 1.00f}},
    {ImGuiCol_ResizeGrip, {0.26f, 0.59f, 0.98f, 0.25f}},
    {ImGuiCol_ResizeGripHovered, {0.26f, 0.59f, 0.98f, 0.67f}},
    {ImGuiCol_ResizeGripActive, {0.26f, 0.59f, 0.98f, 0.95f}},
    {ImGuiCol_PlotLines, {0.61f, 0.61f, 0.61f, 1.00f}},
    {ImGuiCol_PlotLinesHovered, {1.00f, 0.43f, 0.35f, 1.00f}},
    {ImGuiCol_PlotHistogram, {0.90f, 0.70f, 0.00f, 1.00f}},
    {ImGuiCol_PlotHistogramHovered, {1.00f, 0.60f, 0.00f, 1.00f}},
    {ImGuiCol_TextSelectedBg, {0.26f, 0.59f, 0.98f, 0.35f}},
    {ImGuiCol_DragDropTarget, {1.00f, 1.00f, 0.00f, 0.90f}},
    {ImGuiCol_NavHighlight, {0.26f, 0.59f, 0.98f, 1.00f}},
    {ImGuiCol_NavWindowingHighlight, {1.00f, 1.00f, 1.00f, 0.70f}},
    {ImGuiCol_ModalWindowDimBg, {0.80f, 0.80f, 0.80f, 0.35f}},
};
// StartImGuiFrame indexes the key arrays with the toggle key.
static_assert(ImGuiRenderer::kToggleKey < BufferedInput::kKeys);

// The faces embedded at build time (imgui_fonts.S).
extern "C" const unsigned char tavik_face_icons[], tavik_face_icons_end[];
extern "C" const unsigned char tavik_face_pirulen[], tavik_face_pirulen_end[];
extern "C" const unsigned char tavik_face_roboto[], tavik_face_roboto_end[];
extern "C" const unsigned char tavik_face_cousine[], tavik_face_cousine_end[];
extern "C" const unsigned char tavik_face_digital[], tavik_face_digital_end[];

// ImGui reads glyph ranges as inclusive pairs ended by 0 and keeps the pointer until the atlas is
// built, so the array needs static lifetime.
constexpr ImWchar kIconRange[] = {0xF000, 0xF2E0, 0};

// The atlas order of the faces; each slot's font is one of them.
constexpr struct {
    const char* name;
    const unsigned char* data;
    const unsigned char* end;
    float size;
    float iconSize;  // 0: no icons merged
    // Index into m_fonts, independent of the position in this table.
    int slot;
} kFaces[] = {
    {"Pirulen", tavik_face_pirulen, tavik_face_pirulen_end, 14, 14, ImGuiFont::Pirulen14},
    {"Pirulen", tavik_face_pirulen, tavik_face_pirulen_end, 28, 28, ImGuiFont::Pirulen28},
    {"Roboto", tavik_face_roboto, tavik_face_roboto_end, 16, 14, ImGuiFont::Roboto16},
    {"Cousine", tavik_face_cousine, tavik_face_cousine_end, 16, 0, ImGuiFont::Cousine16},
    {"Digital", tavik_face_digital, tavik_face_digital_end, 16, 0, ImGuiFont::Digital16},
};

ImFont* AddFace(ImFontAtlas& atlas, const char* name, const unsigned char* data, const unsigned char* end, float size,
                const ImWchar* ranges, bool merge) {
    ImFontConfig config;
    // The embedded bytes stay where they are.
    config.FontDataOwnedByAtlas = false;
    config.OversampleH = 3;
    config.OversampleV = 1;
    // A merged face adds its glyphs to the font added just before it instead of making a new one,
    // so the icons for a face have to be added right after that face.
    config.MergeMode = merge;
    std::snprintf(config.Name, sizeof config.Name, "%s", name);
    return atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(data), int(end - data), size, &config, ranges);
}

// The renderer whose frame this worker has open.
thread_local ImGuiRenderer* tq_currentImGui = nullptr;

// Makes ctx current for the scope and restores the previous one.
class ContextScope {
public:
    explicit ContextScope(ImGuiContext* ctx) : m_previous(ImGui::GetCurrentContext()) { ImGui::SetCurrentContext(ctx); }
    ~ContextScope() { ImGui::SetCurrentContext(m_previous); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    ImGuiContext* m_previous;
};

}  // namespace

// Unpacks a texture reference: the low 16 bits are the texture id, four bits from kViewShift
// select the view, and the bits from kKindShift on give the kind. An id of 0 yields 0. Kind 0 with
// view 3 takes a = 1 and ORs in 0x1C, giving 0x1D; kind 2 with view 0 takes b = 2 and adds 0x20,
// giving 0x22.
u32 ImGuiTextureRef::ShaderOptions(u64 ref) {
    if ((ref & 0xFFFF) == 0) return 0;
    const u32 view = u32(ref >> kViewShift) & 0xF;
    const u32 kind = u32(ref >> kKindShift);
    const u32 a = kind == 1 ? 3 : 1;
    const u32 b = kind == 1 ? 3 : 2;
    // Per view: which of A or B, and the hidden-channel bits.
    static constexpr struct {
        bool useA;
        u32 bits;
    } kViews[16] = {{false, 0},    {true, 0},     {false, 0x1C}, {true, 0x1C}, {false, 0x18}, {true, 0x18},
                    {false, 0x04}, {true, 0x04},  {false, 0x14}, {true, 0x14}, {false, 0x08}, {true, 0x08},
                    {false, 0x0C}, {true, 0x0C},  {true, 0x10},  {false, 0}};
    u32 options = (kViews[view].useA ? a : b) | kViews[view].bits;
    if (kind == 2) options |= 0x20;
    // Must stay within the 0x3F mask that GetDrawData passes to SetShaderOptions().
    return options & 0x3F;
}

// Truncates toward zero, so 12.9 becomes 12. The bounds come first because converting a float
// outside the range of u16 is undefined.
u16 ImGuiScissorEdge(float edge) {
    if (!(edge >= 0.0f)) return 0;  // also not a number
    if (edge >= 65535.0f) return 65535;
    return u16(edge);
}

ImGuiRenderer::ImGuiRenderer(Scope&, OsWindow& window, gx::GpuDevice& device, const TaskSection& users,
                             bool fixedSize)
    : m_window(&window),
      m_device(&device),
      m_fixedSize(fixedSize),
      m_users(TaskSection::FromMask(users.WorkersUsed())) {
    tqAssertMsg(users.WorkersUsed() != 0, "value != 0");
    CreateGpuResources();
    // The context has to exist before ReadSettingsFile(), which loads the text into it.
    CreateContext();
    char folder[kUserFolderMax];
    GetUserFolder(folder);
    m_settingsPath = std::string(folder) + kSettingsFile;
    ReadSettingsFile();
    internal::ReportServiceLife("ImGuiRenderer", this, true);
}

// Works without a window or device: worker 0 is the one user, the display has the given size, and
// no settings file is read or written until SetSettingsFile() names one.
ImGuiRenderer::ImGuiRenderer(Scope&, u32 width, u32 height)
    : m_window(nullptr), m_fixedSize(false), m_users(TaskSection::FromMask(1)), m_width(width), m_height(height) {
    CreateContext();
    internal::ReportServiceLife("ImGuiRenderer", this, true);
}

void ImGuiRenderer::CreateContext() {
    // Set before CreateContext(), because the context itself is allocated through these functions.
    ImGui::SetAllocatorFunctions(&ImGuiMemAlloc, &ImGuiMemFree, nullptr);
    ImGuiContext* previous = ImGui::GetCurrentContext();
    m_context = ImGui::CreateContext();
    // CreateContext() does not replace a context that is already current, so the switch is made
    // explicitly and undone at the end.
    ImGui::SetCurrentContext(m_context);
    ImGuiIO& io = ImGui::GetIO();
    // The renderer reads and writes "imgui.ini" itself, off the frame.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.FontAllowUserScaling = false;
    // Draw commands carry their vertex offset, so a frame may pass 64K vertices.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    for (const auto& k : kKeyMap) io.KeyMap[k.imgui] = k.key;
    float width = 0, height = 0;
    DisplaySize(width, height);
    io.DisplaySize = ImVec2(width, height);
    for (const auto& face : kFaces) {
        m_fonts[face.slot] =
            AddFace(*io.Fonts, face.name, face.data, face.end, face.size, io.Fonts->GetGlyphRangesDefault(), false);
        if (face.iconSize > 0)
            AddFace(*io.Fonts, "Font Awesome", tavik_face_icons, tavik_face_icons_end, face.iconSize, kIconRange, true);
    }
    // Chosen before GetTexDataAsAlpha8(), which builds the atlas on its first call.
    io.Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    // The atlas is built on the CPU now; its texture comes with the assets.
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    ImGuiStyle& style = ImGui::GetStyle();
    for (const auto& c : kTheme) style.Colors[c.slot] = ImVec4(c.rgba[0], c.rgba[1], c.rgba[2], c.rgba[3]);
    // Registered before any settings are loaded, as ImGui skips sections for which it has no
    // handler.
    RegisterSettingsHandler();
    ImGui::SetCurrentContext(previous);
}

void ImGuiRenderer::RegisterSettingsHandler() { AddOpenWindowsSettings(*m_context, m_openWindows); }

ImGuiRenderer::~ImGuiRenderer() {
    internal::ReportServiceLife("ImGuiRenderer", this, false);
    // A queued job still uses this object, its path and its text.
    WaitForSave();
    // The last state, even when background saves ran: ImGui asks for one
    // only some seconds after a change.
    if (!m_settingsPath.empty()) {
        m_saveText = SaveSettings();
        // SaveJob runs directly on the calling thread here. The flag is raised as for a queued
        // save, and SaveJob lowers it again.
        m_saving = 1;
        SaveJob(this, nullptr);
    }
    // Clears the calling thread's pointer only, so the other workers must have ended their frames
    // before the renderer is destroyed.
    if (tq_currentImGui == this) tq_currentImGui = nullptr;
    // No developer GUI runs any more.
    g_minimalGuiShown = 0;
    // The pass and its state groups live in this scope and refer to the buffers released below, so
    // they go first.
    m_scope.Get().Unwind();
    if (m_device) {
        if (m_fontTexture.IsValid()) m_device->ReleaseTexture(m_fontTexture);
        if (m_vertexBuffer.IsValid()) m_device->ReleaseBuffer(m_vertexBuffer);
        if (m_indexBuffer.IsValid()) m_device->ReleaseBuffer(m_indexBuffer);
        if (m_constantBuffer.IsValid()) m_device->ReleaseConstantBuffer(m_constantBuffer);
    }
    if (ImGui::GetCurrentContext() == m_context) ImGui::SetCurrentContext(nullptr);
    ImGui::DestroyContext(m_context);
}

ImGuiRenderer* ImGuiRenderer::Current() { return tq_currentImGui; }

// The position of the highest set bit plus one, not a count of the bits: the masks 0b0111 and
// 0b0101 both give 3. The test n < 32 comes first because a shift by 32 is undefined.
u32 ImGuiRenderer::NumUsers() const {
    const u32 mask = m_users.WorkersUsed();
    u32 n = 0;
    while (n < 32 && (mask >> n) != 0) ++n;
    return n;
}

// Checked before each access to m_threadData. The comparison with NumUsers() also keeps the shift
// below 32.
bool ImGuiRenderer::IsUser(const internal::ThreadId& thread) const {
    // An outsider's index would reach past the per-worker data.
    return thread.index >= 0 && u32(thread.index) < kMaxUsers && u32(thread.index) < NumUsers() &&
           (m_users.WorkersUsed() & (1u << thread.index)) != 0;
}

// Counts the minimal windows asked for in the running ImGui frame. StartImGuiFrame takes the count
// and resets it, so g_minimalGuiShown describes the ImGui frame before.
bool ImGuiRenderer::MinimalGuiIsOpen() {
    tqAssertMsg(m_lock.dbg_IsLocked(), "m_lock.dbg_IsLocked()");
    ++m_minimalGuiCount;
    return IsMinimal();
}

bool ImGuiRenderer::InputFlag() { return int(g_minimalGuiShown) != 0; }

// A fixed-size renderer lays out for 1280 by 720 whatever the window measures; GetDrawData scales
// the clip rectangles to the real target.
void ImGuiRenderer::DisplaySize(float& width, float& height) const {
    if (m_fixedSize) {
        width = 1280.0f;
        height = 720.0f;
        return;
    }
    const int w = m_window ? m_window->GetWidth() : int(m_width);
    const int h = m_window ? m_window->GetHeight() : int(m_height);
    // ImGui refuses a frame without a display.
    width = float(w > 0 ? w : 1);
    height = float(h > 0 ? h : 1);
}

namespace {
// 10 MiB each; a larger frame recreates them at its size.
constexpr u32 kGeometryBufferSize = 0xA00000;
constexpr u32 kGeometryUsage = 0x164;
constexpr u32 kGrownGeometryUsage = 0xE4;
constexpr u32 kConstantUsage = 0xC4;
// At 20 bytes a vertex, a buffer of 10485760 bytes holds 524288 vertices; at 2 bytes an index, the
// index buffer holds 5242880.
constexpr u32 kVertexSize = 20;
// GetDrawData copies ImGui's vertices byte for byte and uses this size as the stride, so the
// layout must match exactly, with the texture coordinates at byte 8 and the colour at byte 16.
static_assert(sizeof(ImDrawVert) == kVertexSize && offsetof(ImDrawVert, uv) == 8 && offsetof(ImDrawVert, col) == 16);
static_assert(sizeof(ImDrawIdx) == 2, "16-bit indices");
}  // namespace

void ImGuiRenderer::CreateGpuResources() {
    gx::GpuDevice& device = *m_device;
    // The 8 bytes hold two floats, the inverse display width and height that GetDrawData writes.
    m_constantBuffer = device.CreateConstantBuffer({"ImGui"}, nullptr, 8, kConstantUsage);
    m_vertexBuffer = device.CreateBuffer({"ImGuiVerts"}, nullptr, kGeometryBufferSize,
                                         gx::BufferBindFlags::VertexBuffer, kGeometryUsage);
    m_indexBuffer = device.CreateBuffer({"ImGuiIndices"}, nullptr, kGeometryBufferSize,
                                        gx::BufferBindFlags::IndexBuffer16, kGeometryUsage);
    // A failed creation leaves a capacity of 0, so EnsureBuffer() tries again with the first frame
    // that has geometry.
    m_vertexCapacity = m_vertexBuffer.IsValid() ? kGeometryBufferSize : 0;
    m_indexCapacity = m_indexBuffer.IsValid() ? kGeometryBufferSize : 0;
}

void ImGuiRenderer::LoadAssets(AssetScope& assets, gx::GpuDevice& device) {
    if (!tqVerifyMsg(&device == m_device.Get(), "device == m_device")) return;
    m_shaderPacks = device.GetShaderPackPool().Load(assets, kPipelineEffectAsset);
    static_cast<gx::GpuDeviceD11&>(device).m_streams.Load(assets, kTestShaderFormatAsset);
    // The packs are loaded on each call but the font texture just once, since the atlas was
    // finished in CreateContext().
    if (m_fontTexture.IsValid()) return;
    ContextScope context(m_context);
    ImGuiIO& io = ImGui::GetIO();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
    m_fontTexture = device.CreateTexture(nullptr, {"ImGui Font"}, gx::TextureFlags::GpuRead,
                                         u32(width), u32(height), 1, 1, gx::TextureFormat::A8, pixels);
    // Text commands carry this packed value as their texture id, and GetDrawData unpacks it again.
    // The ImGui font atlas belongs to m_context, so that context must be current here.
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(uintptr_t(
        ImGuiTextureRef::Make(u16(m_fontTexture.Value()), ImGuiTextureRef::kFontView, ImGuiTextureRef::kFontKind))));
}

// Looks the technique up on demand, because frames may run before the packs are there. While the
// slot is below 0 the question stays open and the next conversion asks again; a failed lookup is
// final.
void ImGuiRenderer::FindTechnique() {
    if (m_technique || m_techniqueMissing || m_shaderPacks.Slot() < 0) return;
    const gx::ShaderPackInfo* info = m_shaderPacks.Reflect(*m_device);
    const s32 sidx = info ? info->GraphicsTechniqueIndex("imgui") : -1;
    if (!tqVerifyMsg(sidx >= 0, "sidx >= 0")) {
        m_techniqueMissing = true;  // reported once
        return;
    }
    m_technique = info->GraphicsTechniqueState(u32(sidx));
    m_streamFormat = m_device->FindStreamFormat(Fnv32a("imgui"));
}

// A true result means the caller may draw and owes one EndFrame(). If a worker leaves it out,
// m_ended never reaches the number of users and the ImGui frame stays open.
bool ImGuiRenderer::BeginFrame(internal::ThreadId& thread, float elapsed) {
    if (!tqVerifyMsg(IsUser(thread), "m_users.IsCurrent()")) {
        if (tq_currentImGui == this) tq_currentImGui = nullptr;
        return false;
    }
    FutexLock lock(m_lock);
    ThreadData& data = m_threadData[thread.index];
    // Each worker counts its own game frames, so two workers may reach the same number at
    // different times.
    const u32 frame = ++data.frame;
    // The frame number of whichever worker came here before; StartImGuiFrame uses it to handle the
    // toggle key once per game frame.
    const u32 previous = m_lastFrame;
    m_lastFrame = frame;
    const u32 numUsers = NumUsers();
    if (frame < m_workingFrame)
        tqAssertMsg(m_workingFrame <= frame || (m_begun > 0 && m_begun < numUsers),
                    "m_workingFrame <= threadData.frame || (m_begun > 0 && m_begun < numUsers)");
    tqAssertMsg(m_begun <= numUsers, "m_begun <= numUsers");
    tqAssertMsg(m_ended <= m_begun, "m_ended <= m_begun");

    // ImGui runs in frames 3, 6, 9 and so on. In the two frames between, the pointer is cleared,
    // so an ImGuiLock finds no renderer and its windows draw nothing.
    if (frame % 3 != 0) {
        tq_currentImGui = nullptr;
        return false;
    }
    // Opens the ImGui frame for the first worker of a round: either nobody has begun yet, or the
    // former round is complete.
    if (m_begun == 0 || (m_begun == numUsers && m_ended == numUsers)) StartImGuiFrame(frame, elapsed, previous);

    // Read after StartImGuiFrame, which may just have switched the mode.
    if (GetMode() == Off) {
        tq_currentImGui = nullptr;
        return false;
    }
    tqAssertMsg(m_workingFrame == frame, "m_workingFrame == threadData.frame");
    ++m_begun;
    tq_currentImGui = this;
    return true;
}

// Runs with m_lock held and takes the input lock inside it, so code that needs both must not take
// them in the reverse order.
void ImGuiRenderer::StartImGuiFrame(u32 frame, float elapsed, u32 previous) {
    ImGui::SetCurrentContext(m_context);
    ImGuiIO& io = ImGui::GetIO();
    const u32 shown = m_minimalGuiCount;
    m_minimalGuiCount = 0;
    float width = 0, height = 0;
    DisplaySize(width, height);
    io.DisplaySize = ImVec2(width, height);
    // ImGui asserts a positive time step, so an elapsed time of 0 becomes 0.0001.
    io.DeltaTime = elapsed > 0.0001f ? elapsed : 0.0001f;

    m_input.Lock();
    BufferedInput& in = m_input.Input();
    // The key is left alone while the keyboard is captured. The frame test matters in mode Off,
    // where m_begun does not grow and each worker calls this function for the same game frame:
    // with workers in step at frame 6, the first sees previous = 5 and the next sees 6 and skips
    // the toggle.
    if (!m_input.CaptureKeyboard() && frame > previous) {
        const bool down = in.keys[kToggleKey] != 0 || in.keyPresses[kToggleKey] != 0;
        // Acts on the change from up to down, so a key that is held toggles once.
        if (down && !m_toggleKeyWasDown) m_mode = GetMode() == GetOpenMode() ? GetClosedMode() : GetOpenMode();
        m_toggleKeyWasDown = down;
    }
    const Mode mode = GetMode();
    if (mode != Off) {
        const u32 numUsers = NumUsers();
        // A complete round starts over at zero, and BeginFrame then counts its caller as the first
        // of the new one.
        if (m_begun == numUsers && m_ended == numUsers) m_begun = m_ended = 0;
        m_workingFrame = frame;
        // ImGui takes -FLT_MAX as having no mouse position.
        io.MousePos = in.mouseX < 0 ? ImVec2(-FLT_MAX, -FLT_MAX) : ImVec2(float(in.mouseX), float(in.mouseY));
        // The recorded presses are ORed in, so a click that began and ended between two ImGui
        // frames still registers. The keys below are treated the same way.
        for (int b = 0; b < 5; ++b) io.MouseDown[b] = in.buttons[b] != 0 || in.buttonPresses[b] != 0;
        io.MouseWheel = float(in.wheelDelta);
        for (int k = 0; k < BufferedInput::kKeys; ++k) io.KeysDown[k] = in.keys[k] != 0 || in.keyPresses[k] != 0;
        io.KeyShift = in.keys[Key::LeftShift] || in.keys[Key::RightShift];
        io.KeyCtrl = in.keys[Key::LeftControl] || in.keys[Key::RightControl];
        io.KeyAlt = in.keys[Key::LeftAlt] || in.keys[Key::RightAlt];
        // Stops at kMaxCharactersPerFrame even if the count says more.
        for (u32 i = 0; i < in.characterCount && i < kMaxCharactersPerFrame; ++i)
            io.AddInputCharacterUTF16(in.characters[i]);
        in.characterCount = 0;
        ImGui::NewFrame();
        // shown comes from the ImGui frame before, as no window has been submitted to this one
        // yet.
        g_minimalGuiShown = shown != 0 ? 1 : 0;
        // In minimal mode with no minimal window counted, neither cursor is shown. Otherwise a
        // fixed-size renderer has ImGui draw the cursor, and any other shows the system's.
        const bool quiet = mode == Minimal && shown == 0;
        io.MouseDrawCursor = quiet ? false : m_fixedSize;
        m_input.SetShowSystemCursor(quiet ? false : !m_fixedSize);
        // NewFrame() has just updated the WantCapture flags, so this must come after it. They are
        // passed on only in full mode with no minimal window shown; otherwise nothing is captured.
        if (mode == Minimal || shown != 0)
            m_input.SetCaptures(false, false, false);
        else
            m_input.SetCaptures(io.WantCaptureMouse, io.WantCaptureKeyboard, io.WantTextInput);
    } else {
        g_minimalGuiShown = 0;
        io.MouseDrawCursor = false;
        m_input.SetShowSystemCursor(false);
        m_input.SetCaptures(false, false, false);
    }
    m_input.ResetFrame();

    if (mode == Full) {
        tq_currentImGui = this;
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        // Begin() uses both values while it sets up this window, so they can be popped straight
        // after it and do not reach the windows drawn later.
        ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(0, 0));
        // Debian's ImGui has no docking: the window is begun without the
        // dock space "Desktop".
        ImGui::Begin("Dockspace", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse |
                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_MenuBar |
                         ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoBackground);
        // Tells the last EndFrame() that this window is still open and has to be ended there.
        m_dockspaceOpen = true;
        ImGui::PopStyleVar(2);
    }
    m_input.Unlock();
}

void ImGuiRenderer::EndFrame(internal::ThreadId& thread) {
    if (!tqVerifyMsg(IsUser(thread), "m_users.IsCurrent()")) return;
    FutexLock lock(m_lock);
    const u32 numUsers = NumUsers();
    tqAssertMsg(m_workingFrame == m_threadData[thread.index].frame, "m_workingFrame == threadData.frame");
    tqAssertMsg(m_begun <= numUsers, "m_begun <= NumUsers()");
    tqAssertMsg(m_ended <= m_begun, "m_ended <= m_begun");
    ++m_ended;
    if (tq_currentImGui == this) tq_currentImGui = nullptr;
    // Other workers may still be drawing, so all but the last stop here and leave the ImGui frame
    // open.
    if (m_ended != numUsers) return;
    ImGui::SetCurrentContext(m_context);
    if (m_dockspaceOpen) {
        // Windows begun in the frame are ended by their scopes; the dock
        // window is the last one on the stack.
        if (m_context->CurrentWindowStack.Size > 0) ImGui::End();
        m_dockspaceOpen = false;
    }
    ImGui::EndFrame();
    // With IniFilename null, ImGui writes no file itself but raises this flag some time after a
    // change.
    if (m_context->IO.WantSaveIniSettings) QueueSave();
}

void ImGuiRenderer::Render(internal::ThreadId& thread, gx::GpuContext& ctx, TextureId target) {
    if (!IsUser(thread)) return;
    FutexLock lock(m_lock);
    if (GetMode() == Off || m_workingFrame == 0) return;
    // For working frame 6, the first user to render in its frame 7 converts. ImGui::Render() then
    // makes FrameCountRendered equal to FrameCount, so the other users skip this and only submit.
    // The same items serve frames 7, 8 and 9, until frame 10 replaces them.
    if (m_threadData[thread.index].frame == m_workingFrame + 1 && m_ended == NumUsers()) {
        ImGui::SetCurrentContext(m_context);
        if (m_context->FrameCountRendered != m_context->FrameCount) GetDrawData(ctx, target);
    }
    if (m_pass && !m_drawItems.empty())
        ctx.Submit(*m_pass, gx::DrawList{u32(m_drawItems.size()), sizeof(m_drawItems[0]), m_drawItems.data()});
}

// The variant without a GPU context: it lets ImGui finish its draw data and records the triangle
// count, so 36 indices give 12, but submits nothing.
void ImGuiRenderer::Render(internal::ThreadId& thread) {
    if (!IsUser(thread)) return;
    FutexLock lock(m_lock);
    if (GetMode() == Off || m_workingFrame == 0) return;
    // Converted once: by the first user one game frame after the frame closed.
    if (m_threadData[thread.index].frame != m_workingFrame + 1 || m_ended != NumUsers()) return;
    ImGui::SetCurrentContext(m_context);
    if (m_context->FrameCountRendered == m_context->FrameCount) return;
    ImGui::Render();
    const ImDrawData* data = ImGui::GetDrawData();
    m_lastTriangles = data && data->Valid ? u32(data->TotalIdxCount / 3) : 0;
}

// The new buffer has exactly the size asked for, and the old content is not carried over, so this
// must run before the buffer is mapped or bound. If creation fails, the capacity becomes 0 and the
// next call tries again.
void ImGuiRenderer::EnsureBuffer(BufferId& buffer, u32& capacity, const char* name, u32 size, u32 bindFlags) {
    if (capacity >= size) return;
    tqAssertMsg(false, "false");
    if (buffer.IsValid()) m_device->ReleaseBuffer(buffer);
    buffer = m_device->CreateBuffer({name}, nullptr, size, bindFlags, kGrownGeometryUsage);
    capacity = buffer.IsValid() ? size : 0;
}

void ImGuiRenderer::GetDrawData(gx::GpuContext& ctx, TextureId target) {
    FindTechnique();
    // Returns before ImGui::Render(), so the frame still counts as not rendered and the next user
    // can try again.
    if (!m_technique) return;
    tqAssertMsg(m_device.Get() == &ctx.Device(), "&m_gpu == &ctx.Device()");
    ImGui::Render();
    ImDrawData* data = ImGui::GetDrawData();
    if (!data || !data->Valid) return;
    m_lastTriangles = u32(data->TotalIdxCount / 3);

    float width = 0, height = 0;
    DisplaySize(width, height);
    gx::TextureInfo targetInfo{};
    if (target.IsValid()) targetInfo = m_device->GetTextureInfo(target);
    // Leads from display units to target pixels: a display 1280 wide on a target 1920 wide gives
    // sx = 1.5, which moves a clip edge from 100 to 150.
    const float sx = width >= 1 ? float(targetInfo.width) / width : 0.0f;
    const float sy = height >= 1 ? float(targetInfo.height) / height : 0.0f;
    // A target or display without area converts nothing; the last pass stays.
    if (int(width * sx) == 0 || int(height * sy) == 0) return;
    for (int n = 0; n < data->CmdListsCount; ++n) {
        // Scales ImGui's own commands in place. That holds only because an ImGui frame is
        // converted once; a second run over the same data would scale it twice.
        for (ImDrawCmd& cmd : data->CmdLists[n]->CmdBuffer) {
            cmd.ClipRect.x *= sx;
            cmd.ClipRect.z *= sx;
            cmd.ClipRect.y *= sy;
            cmd.ClipRect.w *= sy;
        }
    }

    {
        gx::ResourceLock lock;
        ctx.Map(lock, gx::MapMode::WriteDiscard, m_constantBuffer);
        if (lock.data) {
            const float inverse[2] = {1.0f / width, 1.0f / height};
            std::memcpy(lock.data, inverse, sizeof inverse);
            ctx.Unmap(lock, m_constantBuffer);
        }
    }
    // Both buffers get their final size before they are mapped, and before their ids go into the
    // vertex streams below, since growing replaces the id.
    EnsureBuffer(m_vertexBuffer, m_vertexCapacity, "ImGuiVerts", u32(data->TotalVtxCount) * kVertexSize, gx::BufferBindFlags::VertexBuffer);
    EnsureBuffer(m_indexBuffer, m_indexCapacity, "ImGuiIndices", u32(data->TotalIdxCount) * sizeof(ImDrawIdx),
                 gx::BufferBindFlags::IndexBuffer16);
    if (data->TotalVtxCount > 0) {
        gx::ResourceLock vertices, indices;
        ctx.Map(vertices, gx::MapMode::WriteDiscard, m_vertexBuffer);
        ctx.Map(indices, gx::MapMode::WriteDiscard, m_indexBuffer);
        // The lists are packed one after another, and nothing is copied unless both maps
        // succeeded. Each buffer that did map is still unmapped below.
        if (vertices.data && indices.data) {
            u8* v = static_cast<u8*>(vertices.data);
            u8* i = static_cast<u8*>(indices.data);
            for (int n = 0; n < data->CmdListsCount; ++n) {
                const ImDrawList& list = *data->CmdLists[n];
                std::memcpy(v, list.VtxBuffer.Data, size_t(list.VtxBuffer.Size) * kVertexSize);
                std::memcpy(i, list.IdxBuffer.Data, size_t(list.IdxBuffer.Size) * sizeof(ImDrawIdx));
                v += size_t(list.VtxBuffer.Size) * kVertexSize;
                i += size_t(list.IdxBuffer.Size) * sizeof(ImDrawIdx);
            }
        }
        if (vertices.data) ctx.Unmap(vertices, m_vertexBuffer);
        if (indices.data) ctx.Unmap(indices, m_indexBuffer);
    }

    // Unwind() frees the memory of the former pass, so m_pass and m_drawItems must not keep
    // pointers into it. The early returns above come before this point and leave the last picture
    // ready to submit.
    Scope& scope = m_scope.Get();
    scope.Unwind();
    m_pass = nullptr;
    m_drawItems.clear();

    // A pass's own states come before its items': blending, no depth and
    // both windings belong to the pass, or the device's opaque, back-culling
    // defaults hide every window.
    gx::StateGroupWriter writer;
    writer.Begin(*m_device, &scope);
    gx::BlendDesc blend;
    blend.blendEnable = true;
    blend.src = blend.srcAlpha = 4;     // source alpha
    blend.dest = blend.destAlpha = 5;   // inverse source alpha
    writer.SetBlend(blend);
    writer.SetDepthStencil(gx::NoDepthDesc());
    writer.SetRaster(gx::CullNoneDesc());
    const gx::StateGroup* passStates = writer.End();

    // One group shared by all commands of the frame, holding the geometry buffers and the display
    // constants; what differs per command gets a group of its own in the loop.
    writer.Begin(*m_device, &scope);
    gx::VertexStreamsDesc streams;
    streams.streamFormat = m_streamFormat;
    streams.buffers[0] = m_vertexBuffer.Value();
    streams.strides[0] = kVertexSize;
    streams.numBuffers = 1;
    streams.indexBuffer = m_indexBuffer.Value();
    writer.SetVertices(streams);
    writer.SetConstantBuffer(0, m_constantBuffer);
    const gx::StateGroup* base = writer.End();

    tqAssertMsg(target.IsValid(), "target != TextureId(0) || depthStencil != TextureId(0)");
    gx::RenderPassWriter passes;
    passes.Begin(*m_device, scope);
    m_pass = passes.Create("ImGui", 0, passes.CreatePassState(passStates, nullptr), target, TextureId());
    passes.End();
    // Without a pass the item list stays empty, and Render submits nothing.
    if (!m_pass) return;

    gx::DrawItemWriter items;
    items.Begin(*m_device, &scope);
    items.BeginPass(*m_pass);
    // Where the current list starts in the joined buffers. After a list of 300 indices and 100
    // vertices, a command with IdxOffset 6 and VtxOffset 0 starts at index 306 and vertex 100.
    // Indices count from their own list, so the vertex base saves rewriting them.
    u32 indexOffset = 0;
    s32 vertexBase = 0;
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList* list = data->CmdLists[n];
        const char* name = list->_OwnerName ? list->_OwnerName : "?";
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback) {
                cmd.UserCallback(list, &cmd);
            } else {
                // Packed as in ImGuiTextureRef: the low 16 bits name the texture, and the whole
                // value selects the shader options.
                const u64 ref = u64(uintptr_t(cmd.TextureId));
                writer.Begin(*m_device, &scope);
                const TextureId texture(u16(ref & 0xFFFF));
                if (texture.IsValid()) writer.SetResourceList(0, texture);
                writer.SetShaderOptions(ImGuiTextureRef::ShaderOptions(ref), 0x3F);
                writer.SetScissor({ImGuiScissorEdge(cmd.ClipRect.x), ImGuiScissorEdge(cmd.ClipRect.y),
                                   ImGuiScissorEdge(cmd.ClipRect.z), ImGuiScissorEdge(cmd.ClipRect.w)});
                const gx::StateGroup* command = writer.End();
                tqAssertMsg(cmd.ElemCount % 3 == 0, "(pcmd->ElemCount % 3) == 0");
                gx::DrawDesc desc;
                desc.type = gx::DrawType::Indexed;
                desc.primitive = gx::Primitive::TriangleList;
                // Counts triangles, not indices: 36 elements become 12.
                desc.count = s32(cmd.ElemCount / 3);
                desc.ibOffset = indexOffset + cmd.IdxOffset;
                desc.vbOffset = vertexBase + s32(cmd.VtxOffset);
                const gx::StateGroup* groups[3] = {command, base, m_technique};
                if (const gx::DrawItem* item = items.Add(name, desc, 3, groups)) m_drawItems.push_back(item);
            }
        }
        indexOffset += u32(list->IdxBuffer.Size);
        vertexBase += list->VtxBuffer.Size;
    }
    items.EndPass();
    items.End();
}

// Counts from 0: the first NewFrame() raises ImGui's FrameCount to 1, and before that the result
// is -1, as it is without a context.
s32 ImGuiRenderer::FrameNumber() const { return m_context ? s32(m_context->FrameCount) - 1 : -1; }

// Works only on a thread that has a frame open, because the font is taken from the renderer
// current there. Otherwise, or with a slot out of range, the result is null, which
// ImGuiWindow::Begin treats as not visible.
ImFont* ImGuiRenderer::GetFont(int slot) {
    ImGuiRenderer* renderer = Current();
    if (!tqVerifyMsg(renderer, "renderer") ||
        !tqVerifyMsg(slot >= 0 && slot < ImGuiFont::COUNT, "t>=0 && t <ImGuiFont::COUNT"))
        return nullptr;
    return renderer->m_fonts[slot];
}

ImFont* ImGuiFont::Get(int slot) { return ImGuiRenderer::GetFont(slot); }

std::string ImGuiRenderer::SaveSettings() {
    ContextScope context(m_context);
    size_t size = 0;
    const char* text = ImGui::SaveIniSettingsToMemory(&size);
    // Copied, because the returned buffer belongs to the ImGui context and is reused by the next
    // save.
    return std::string(text, size);
}

void ImGuiRenderer::LoadSettings(const char* text, size_t size) {
    // ImGui would read a size of 0 up to a zero byte the text may not have.
    if (!text || size == 0) return;
    // Works on a copy, since damaged sections are removed from the text in place.
    std::string checked(text, size);
    if (const u32 dropped = DropDamagedTableSections(checked))
        tqLogWarn(kChannel, "Dropped %u damaged table sections of %s", dropped,
                  m_settingsPath.empty() ? "imgui.ini" : m_settingsPath.c_str());
    // Dropping sections may leave nothing, and a size of 0 must not reach ImGui here either.
    if (checked.empty()) return;
    ContextScope context(m_context);
    ImGui::LoadIniSettingsFromMemory(checked.data(), checked.size());
}

void ImGuiRenderer::SetSettingsFile(const char* path, JobPool* jobs) {
    // A running save still reads m_settingsPath on another thread, so it has to finish before the
    // path changes.
    WaitForSave();
    // Taken over even when the path stays the same. With null the settings are saved only on
    // destruction.
    m_saveJobs = jobs;
    // The file the constructor read already: read once, warned of once.
    const std::string chosen = path ? path : "";
    if (chosen == m_settingsPath) return;
    m_settingsPath = chosen;
    ReadSettingsFile();
}

void ImGuiRenderer::ReadSettingsFile() {
    if (m_settingsPath.empty()) return;
    s32 error = 0;
    os::FileHandle file = os::OpenFileRead(m_settingsPath.c_str(), &error);
    if (!file) {
        // A file that does not exist yet is an ordinary case and is not logged.
        if (error != ENOENT)
            tqLogInfo(kChannel, "Cannot read %s: %s", m_settingsPath.c_str(), os::FileErrorText(error));
        return;
    }
    u64 size = 0;
    std::string text;
    // At most 1048576 bytes are accepted, so an oversized file is refused before any memory is
    // reserved for it.
    if (os::GetFileSize(file, &size, &error) && size <= kMaxSettingsFile) {
        text.resize(size);
        const s64 read = os::ReadFileAt(file, text.data(), size, 0, &error);
        // Cuts the text to what was really read; a failed read leaves it empty, and then nothing
        // is loaded.
        text.resize(read > 0 ? size_t(read) : 0);
    } else {
        tqLogInfo(kChannel, "Ignoring %s: unreadable or over %llu bytes", m_settingsPath.c_str(),
                  (unsigned long long)kMaxSettingsFile);
    }
    os::CloseFile(file);
    // Entries from an earlier file must not mix with the new ones. When the file cannot be opened,
    // the function has already returned and they are kept.
    m_openWindows.Clear();
    if (!text.empty()) LoadSettings(text.data(), text.size());
}

// Called from EndFrame() under m_lock. The text is made here because it needs the ImGui context;
// only the file write is left to the job.
void ImGuiRenderer::QueueSave() {
    if (m_settingsPath.empty() || !m_saveJobs) {
        // Saved at destruction, or nowhere.
        m_context->IO.WantSaveIniSettings = false;
        return;
    }
    // One save at a time; a later frame asks again.
    if (!m_saving.SetIfEqual(1, 0)) return;
    m_saveText = SaveSettings();
    m_context->IO.WantSaveIniSettings = false;
    m_saveJobs->PushJob(JobPool::Job{&ImGuiRenderer::SaveJob, this});
}

void ImGuiRenderer::SaveJob(void* data, internal::ThreadId*) {
    auto* self = static_cast<ImGuiRenderer*>(data);
    s32 error = 0;
    if (!os::WriteFileReplacing(self->m_settingsPath.c_str(), self->m_saveText.data(), self->m_saveText.size(),
                                &error))
        tqLogInfo(kChannel, "Cannot write %s: %s", self->m_settingsPath.c_str(), os::FileErrorText(error));
    // Must be the last access: once the flag reads 0, the destructor may go on to free the object
    // and QueueSave() may replace the text.
    self->m_saving = 0;
}

// Returns only after SaveJob has lowered the flag, so the job pool must still be running its jobs
// when the destructor or SetSettingsFile() waits here.
void ImGuiRenderer::WaitForSave() {
    // A save is one small file write.
    while (int(m_saving) != 0) os::SleepMs(1);
}

}  // namespace tavik
