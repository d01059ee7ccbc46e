#include "tavik/core/blob/blob_loader.h"
#include "tavik/core/blob/file_pack.h"
#include "tavik/core/log.h"
#include "tavik/core/service_life.h"
#include "tavik/ui/markup_system.h"

namespace tavik {

namespace {

// The pack, or null after logging why not.
FilePack* OpenMarkupPack(BlobLoader& blobs, const char* name) {
    Owner<FilePack> pack = blobs.OpenPack(name);
    FilePack* p = pack.Get();
    pack = nullptr;
    if (!p) tqLogWarn("Markup", "Markup pack \"%s\" not found\n", name);
    return p;
}

void ReleasePack(Owner<FilePack>& pack) {
    FilePack* p = pack.Get();
    pack = nullptr;
    if (p) p->Release();
}

}  // namespace

RocketSystem::RocketSystem(Scope&, Timer& timer, BlobLoader& blobs, gx::GpuDevice& device, AssetScope& assets,
                           const TaskSection& guiThread)
    : m_timer(&timer),
      m_blobs(&blobs),
      m_device(&device),
      m_assets(&assets),
      m_guiThread(TaskSection::FromMask(guiThread.WorkersUsed())) {
    internal::ReportServiceLife("MarkupSystem", this, true);
}

RocketSystem::~RocketSystem() {
    internal::ReportServiceLife("MarkupSystem", this, false);
    ReleasePack(m_documentPack);
    ReleasePack(m_uiPack);
}

void MarkupSystem::LoadPacks() {
    auto& self = *static_cast<RocketSystem*>(this);
    if (!tqVerifyMsg(!self.m_uiPack && !self.m_documentPack, "packs not loaded yet")) return;
    self.m_uiPack = OpenMarkupPack(*self.m_blobs, "uidata");
    self.m_documentPack = OpenMarkupPack(*self.m_blobs, "uidata_mds");
}

FilePack* MarkupSystem::UiPack() const { return static_cast<const RocketSystem*>(this)->m_uiPack.Get(); }
FilePack* MarkupSystem::DocumentPack() const { return static_cast<const RocketSystem*>(this)->m_documentPack.Get(); }

}  // namespace tavik
