#pragma once
// The markup UI: documents and fonts from the "uidata" and "uidata_mds" file
// packs, laid out on the GUI thread and drawn with the GPU device.
#include "tavik/core/interface.h"
#include "tavik/core/owner.h"
#include "tavik/core/thread/task_section.h"
#include "tavik/gx/gpu_device.h"

namespace tavik {

class AssetScope;
class BlobLoader;
class FilePack;
class Timer;

class MarkupSystem : public Interface<MarkupSystem> {
public:
    // Once the blob loader is ready: opens the packs; a missing pack is
    // logged and its documents stay unavailable.
    void LoadPacks();
    // Null until loaded, or when the data has no such pack.
    FilePack* UiPack() const;
    FilePack* DocumentPack() const;

protected:
    MarkupSystem() = default;
    ~MarkupSystem() = default;
};

// The markup system over the libRocket kit.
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
};

template <>
struct Implementation<MarkupSystem> {
    using Type = RocketSystem;
};

}  // namespace tavik
