#pragma once
// The markup UI: documents and fonts from the "uidata" and "uidata_mds" file
// packs, laid out on the GUI thread and drawn with the GPU device.
#include "librocket/rocket_core.h"
#include "tavik/core/interface.h"
#include "tavik/core/owner.h"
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
    // Once the blob loader is ready: opens the packs; a missing pack is
    // logged and its documents stay unavailable.
    void LoadPacks();
    // Null until loaded, or when the data has no such pack.
    FilePack* UiPack() const;
    FilePack* DocumentPack() const;
    // The markup recorded for one view, on the render thread's context.
    void DeferredGuiSubmit(gx::GpuContext& context, const MarkupDrawList& list);

protected:
    MarkupSystem() = default;
    ~MarkupSystem() = default;
};

// libRocket's clock (the engine timer) and log (channel "LibRocket").
class RocketSystemInterface final : public Rocket::Core::SystemInterface {
public:
    explicit RocketSystemInterface(const Timer* timer) : m_timer(timer) {}
    float GetElapsedTime() override;
    bool LogMessage(Rocket::Core::Log::Type type, const Rocket::Core::String& message) override;

    const Timer* m_timer;
};

// Documents, style sheets and images come from the "uidata" pack, looked up
// by the path libRocket asks for.
class RocketFileInterface final : public Rocket::Core::FileInterface {
public:
    explicit RocketFileInterface(const MarkupSystem* system) : m_system(system) {}
    // 0 before the packs are loaded or for a file the pack lacks.
    Rocket::Core::FileHandle Open(const Rocket::Core::String& path) override;
    void Close(Rocket::Core::FileHandle file) override;
    // At or past the end nothing is copied.
    size_t Read(void* buffer, size_t size, Rocket::Core::FileHandle file) override;
    // A position before the start is clamped to it.
    bool Seek(Rocket::Core::FileHandle file, long offset, int origin) override;
    size_t Tell(Rocket::Core::FileHandle file) override;
    size_t Length(Rocket::Core::FileHandle file) override;

    const MarkupSystem* m_system;
};

// The markup system over the libRocket kit: installs its interfaces and
// initialises the kit; destruction shuts the kit down.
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
    Owner<FilePack> m_uiPack;        // "uidata"
    Owner<FilePack> m_documentPack;  // "uidata_mds"
    RocketSystemInterface m_systemInterface;
    RocketFileInterface m_fileInterface;
    // Lists and commands handed to DeferredGuiSubmit, render thread only.
    u32 m_submittedLists = 0;
    u32 m_submittedCommands = 0;
};

template <>
struct Implementation<MarkupSystem> {
    using Type = RocketSystem;
};

}  // namespace tavik
