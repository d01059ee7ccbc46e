#pragma once
// The markup UI: documents and fonts from the "uidata" and "uidata_mds" file
// packs, laid out on the GUI thread and drawn with the GPU device.
#include <set>

#include "librocket/rocket_core.h"
#include "tavik/core/blob/asset_scope.h"
#include "tavik/core/interface.h"
#include "tavik/core/owner.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/core/thread/task_section.h"
#include "tavik/core/thread/futex.h"
#include "tavik/gx/draw_item.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/shader_pack.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/hash_map.h"
#include "tavik/rde/vector.h"
#include "tavik/ui/markup_draw_list.h"

namespace tavik {

class AssetScope;
class BlobLoader;
class FilePack;
class Timer;

class MarkupSystem : public Interface<MarkupSystem> {
public:
    // Once the blob loader is ready: opens the packs unless open, then the
    // fonts; a missing pack is logged and its documents stay unavailable.
    void LoadUiData(BlobLoader& blobs);
    // The faces of the ui pack's family list (kFontFamiliesFile), or else
    // the five markup faces under their own families; the first time only.
    void LoadFonts();
    // Null until loaded, or when the data has no such pack.
    FilePack* UiPack() const;
    FilePack* DocumentPack() const;
    // The frame's markup recorded for one view, on the render thread.
    void Submit(gx::GpuContext& context, const MarkupDrawList& list);

protected:
    MarkupSystem() = default;
    ~MarkupSystem() = default;
};

// The ui pack's list of the documents' font families: lines of
// "family|weight|file" (weight "normal" or "bold", file in the pack), "#"
// comments; the first face listed draws the families without a face.
inline constexpr const char* kFontFamiliesFile = "fonts.txt";
// Loads the faces the list names; a line out of form is logged and left out.
void LoadFontFamilies(const char* text, u32 size);

// Submits a list's recorded passes on the GPU thread's context, in list order;
// renders that recorded nothing are skipped (their targets not cleared).
void DeferredGuiSubmit(gx::GpuContext& context, const MarkupDrawList& list);

// libRocket's clock (the engine timer) and log (channel "LibRocket").
class RocketSystemInterface final : public Rocket::Core::SystemInterface {
public:
    explicit RocketSystemInterface(const Timer* timer) : m_timer(timer) {}
    float GetElapsedTime() override;
    // Warnings at WARN, every other kind at INFO; always true.
    bool LogMessage(Rocket::Core::Log::Type type, const Rocket::Core::String& message) override;

    const Timer* m_timer;
};

// Documents, style sheets, images and fonts come from the "uidata" pack,
// looked up by the path libRocket asks for.
class RocketFileInterface final : public Rocket::Core::FileInterface {
public:
    RocketFileInterface() = default;
    ~RocketFileInterface();
    // 0 before the pack is loaded or for a file the pack lacks.
    Rocket::Core::FileHandle Open(const Rocket::Core::String& path) override;
    void Close(Rocket::Core::FileHandle file) override;
    // At or past the end nothing is copied.
    size_t Read(void* buffer, size_t size, Rocket::Core::FileHandle file) override;
    // Past the end is allowed; before the start fails and keeps the position.
    bool Seek(Rocket::Core::FileHandle file, long offset, int origin) override;
    size_t Tell(Rocket::Core::FileHandle file) override;
    size_t Length(Rocket::Core::FileHandle file) override;

    Owner<FilePack> m_pack;  // "uidata"
};

// libRocket's render interface: each render of a context between BeginFrame
// and EndFrame becomes the draw items of one "Markup" pass, recorded into the
// frame's scratch memory and a MarkupDrawList; the render task uploads a
// list's geometry once and submits its passes (DeferredGuiSubmit).
//
// Threads: recording runs in the frame's markup pass, one render at a time;
// DeferredGuiSubmit on the GPU thread under m_lock.
class RocketRenderInterface final : public Rocket::Core::RenderInterface {
public:
    static constexpr u32 kMaxVertices = 40960;
    static constexpr u32 kMaxIndices = 61440;
    static constexpr u32 kVertexBytes = 20;
    static constexpr u32 kConstantBytes = 16;
    static constexpr u32 kStreamStateBytes = 64;

    // Loads "pipeline.fxp" and "test.sfmt" into assets; once they are in,
    // workers run InitState and ResolveShaders. Without assets the caller
    // resolves the state itself.
    RocketRenderInterface(Scope& scope, gx::GpuDevice* device, AssetScope* assets, u32 workers);
    // Releases the buffers, and reports and releases textures libRocket did
    // not give back.
    ~RocketRenderInterface();

    // Once "test.sfmt" is loaded: the vertex and index buffers in the
    // "rocket" stream format, 32-bit indices.
    void InitState();
    // The technique "rocket" of "pipeline.fxp"; option bit 0: textured.
    void ResolveShaders(const gx::ShaderPackInfo& info);

    // Starts recording one render into data. Without storage the geometry
    // goes to the interface's own arrays.
    void BeginFrame(Scope& scratch, MarkupDrawData& data, TextureId target, u32 width, u32 height, bool clear,
                    const gx::RenderPassViewport* viewport = nullptr, MarkupVertexStorage* vertices = nullptr,
                    MarkupIndexStorage* indices = nullptr);
    // data's items point into m_drawItems until the next BeginFrame.
    void EndFrame(Scope& scratch, MarkupDrawData& data, MarkupVertexStorage* vertices = nullptr,
                  MarkupIndexStorage* indices = nullptr);
    // GPU thread: one write-discard upload of the list's vertices and indices.
    void PrepareDrawList(gx::GpuContext& context, const MarkupDrawList& list);

    void RenderGeometry(Rocket::Core::Vertex* vertices, int numVertices, int* indices, int numIndices,
                        Rocket::Core::TextureHandle texture, const Rocket::Core::Vector2f& translation) override;
    Rocket::Core::CompiledGeometryHandle CompileGeometry(Rocket::Core::Vertex* vertices, int numVertices,
                                                         int* indices, int numIndices,
                                                         Rocket::Core::TextureHandle texture) override;
    void RenderCompiledGeometry(Rocket::Core::CompiledGeometryHandle geometry,
                                const Rocket::Core::Vector2f& translation) override;
    void ReleaseCompiledGeometry(Rocket::Core::CompiledGeometryHandle geometry) override;
    // Recorded only: no draw item is clipped.
    void EnableScissorRegion(bool enable) override;
    void SetScissorRegion(int x, int y, int width, int height) override;
    // An image of the "uidata" pack, decoded to RGBA8.
    bool LoadTexture(Rocket::Core::TextureHandle& texture, Rocket::Core::Vector2i& dimensions,
                     const Rocket::Core::String& source) override;
    bool GenerateTexture(Rocket::Core::TextureHandle& texture, const Rocket::Core::byte* source,
                         const Rocket::Core::Vector2i& dimensions) override;
    void ReleaseTexture(Rocket::Core::TextureHandle texture) override;
    float GetPixelsPerInch() override { return 100; }

    struct VertexArray {
        Rocket::Core::Vertex* data;
        u32 capacity;
        u32 size;
    };
    struct IndexArray {
        u32* data;
        u32 capacity;
        u32 size;
    };

    Ptr<gx::GpuDevice> m_device;
    gx::RenderPass* m_stage = nullptr;
    u32 m_vbSize = kMaxVertices * kVertexBytes;
    u32 m_ibSize = kMaxIndices * 4;
    OwnId<BufferId> m_vertexBuffer;  // "RenderInterfaceVertexBuffer"
    OwnId<BufferId> m_indexBuffer;   // "RenderInterfaceIndexBuffer"
    VertexArray m_vertices = {};
    IndexArray m_indices = {};
    Rocket::Core::Vertex* m_ownVertices = nullptr;
    u32* m_ownIndices = nullptr;
    gx::StateGroup* m_streamState = nullptr;  // kStreamStateBytes; empty until InitState
    bool m_streamStateBuilt = false;
    const gx::StateGroup* m_technique = nullptr;
    const gx::PassState* m_passState = nullptr;
    gx::ClearCommand* m_clearCommand = nullptr;
    OwnId<ConstantBufferId> m_constantBuffer;  // "RenderInterfaceConstantBuffer"
    gx::ShaderPackAsset m_shaderPack;
    AssetsLoadedCallback* m_loaded = nullptr;
    gx::DrawItemWriter m_writer;
    rde::vector<const gx::DrawItem*> m_drawItems;
    bool m_clear = false;
    Scope* m_frameScratch = nullptr;
    std::set<u16> m_liveTextures;
    rde::hash_map<u32, rde::string> m_textureNames;
    Futex m_lock;
    // The last scissor libRocket asked for.
    bool m_scissorEnabled = false;
    s32 m_scissor[4] = {};
    // Geometry that came outside a render or before the technique: dropped.
    u32 m_droppedGeometry = 0;
    bool m_droppedLogged = false;
};

// The markup system over the libRocket kit: installs its interfaces and
// initialises the kit; destruction shuts the kit down. One at a time.
class RocketSystem final : public MarkupSystem {
public:
    RocketSystem(Scope& scope, Timer& timer, BlobLoader& blobs, gx::GpuDevice& device, AssetScope& assets,
                 const TaskSection& guiThread);
    ~RocketSystem();

    Ptr<Timer> m_timer;
    Ptr<BlobLoader> m_blobs;
    Ptr<gx::GpuDevice> m_device;
    Ptr<AssetScope> m_assets;
    TaskSection m_guiThread;
    RocketSystemInterface m_systemInterface;
    RocketFileInterface m_fileInterface;
    RocketRenderInterface m_renderInterface;
    bool m_fontsLoaded = false;
    Owner<FilePack> m_documentPack;  // "uidata_mds"
    // Lists and commands handed to DeferredGuiSubmit, render thread only.
    u32 m_submittedLists = 0;
    u32 m_submittedCommands = 0;
};

// The single markup system; null when none exists.
extern RocketSystem* g_rocketSystem;
// 1 while a RocketSystem exists.
extern Atomic dbg_rocketInitialized;

template <>
struct Implementation<MarkupSystem> {
    using Type = RocketSystem;
};

}  // namespace tavik
