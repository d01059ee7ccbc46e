#pragma once
// The markup UI: documents and fonts from the "uidata" and "uidata_mds" file
// packs, laid out on the GUI thread and drawn with the GPU device.
#include "librocket/rocket_core.h"
#include "tavik/core/interface.h"
#include "tavik/core/owner.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/core/thread/task_section.h"
#include "tavik/gx/gpu_device.h"

namespace tavik {

class AssetScope;
class BlobLoader;
class FilePack;
class MarkupDrawList;
class Timer;

class MarkupSystem : public Interface<MarkupSystem> {
public:
    // Once the blob loader is ready: opens the packs unless open, then the
    // fonts; a missing pack is logged and its documents stay unavailable.
    void LoadUiData(BlobLoader& blobs);
    // The five markup faces, the first time only.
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

// Replays a view's markup draw list on the render thread's context.
void DeferredGuiSubmit(gx::GpuContext& context, const MarkupDrawList& list);

// libRocket's clock (the engine timer) and log (channel "LibRocket").
class RocketSystemInterface final : public Rocket::Core::SystemInterface {
public:
    explicit RocketSystemInterface(const Timer* timer) : m_timer(timer) {}
    float GetElapsedTime() override;
    // Every kind at INFO; always true.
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

// libRocket's textures as device textures. Geometry is recorded into the
// frame's draw lists by the markup passes, so what reaches here is dropped.
class RocketRenderInterface final : public Rocket::Core::RenderInterface {
public:
    explicit RocketRenderInterface(gx::GpuDevice* device) : m_device(device) {}
    // Reports and releases textures libRocket did not give back.
    ~RocketRenderInterface();
    void RenderGeometry(Rocket::Core::Vertex* vertices, int numVertices, int* indices, int numIndices,
                        Rocket::Core::TextureHandle texture, const Rocket::Core::Vector2f& translation) override;
    void EnableScissorRegion(bool enable) override;
    void SetScissorRegion(int x, int y, int width, int height) override;
    // Images need a decoder the engine has not got: refused, logged.
    bool LoadTexture(Rocket::Core::TextureHandle& texture, Rocket::Core::Vector2i& dimensions,
                     const Rocket::Core::String& source) override;
    bool GenerateTexture(Rocket::Core::TextureHandle& texture, const Rocket::Core::byte* source,
                         const Rocket::Core::Vector2i& dimensions) override;
    void ReleaseTexture(Rocket::Core::TextureHandle texture) override;
    float GetPixelsPerInch() override { return 100; }

    Ptr<gx::GpuDevice> m_device;
    u32 m_liveTextures = 0;
    u32 m_droppedGeometry = 0;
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
