#include <algorithm>
#include <cstring>

#include "tavik/core/blob/blob_loader.h"
#include "tavik/core/blob/file_pack.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/timer/timer.h"
#include "tavik/core/service_life.h"
#include "tavik/gx/gpu_marker.h"
#include "tavik/ui/markup_draw_list.h"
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

// What Open hands to libRocket: the pack's file image and a read position.
struct MarkupFileHandle {
    const u8* data;
    u32 size;
    u32 position;
    void* entry;
};

MarkupFileHandle* MarkupHandleOf(Rocket::Core::FileHandle file) { return reinterpret_cast<MarkupFileHandle*>(file); }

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
      m_guiThread(TaskSection::FromMask(guiThread.WorkersUsed())),
      m_systemInterface(&timer),
      m_fileInterface(this) {
    internal::ReportServiceLife("MarkupSystem", this, true);
    Rocket::Core::SetSystemInterface(&m_systemInterface);
    Rocket::Core::SetFileInterface(&m_fileInterface);
    Rocket::Core::Initialise();
}

RocketSystem::~RocketSystem() {
    internal::ReportServiceLife("MarkupSystem", this, false);
    // Every context of the interface is gone by now; the kit reports any left.
    Rocket::Core::Shutdown();
    ReleasePack(m_documentPack);
    ReleasePack(m_uiPack);
}

void MarkupSystem::LoadPacks() {
    auto& self = *static_cast<RocketSystem*>(this);
    if (!tqVerifyMsg(!self.m_uiPack && !self.m_documentPack, "packs not loaded yet")) return;
    self.m_uiPack = OpenMarkupPack(*self.m_blobs, "uidata");
    self.m_documentPack = OpenMarkupPack(*self.m_blobs, "uidata_mds");
}

void MarkupSystem::DeferredGuiSubmit(gx::GpuContext& context, const MarkupDrawList& list) {
    RocketSystem& self = *static_cast<RocketSystem*>(this);
    // The elements' geometry is replayed by the markup renderer; until one
    // exists a view's list is only marked and counted.
    gx::GpuMarkerScope marker(context, "Markup");
    ++self.m_submittedLists;
    self.m_submittedCommands += list.Count();
}

FilePack* MarkupSystem::UiPack() const { return static_cast<const RocketSystem*>(this)->m_uiPack.Get(); }
float RocketSystemInterface::GetElapsedTime() { return m_timer ? float(m_timer->Seconds()) : 0.0f; }

bool RocketSystemInterface::LogMessage(Rocket::Core::Log::Type, const Rocket::Core::String& message) {
    tqLogInfo("LibRocket", "%s", message.c_str());
    return true;
}

Rocket::Core::FileHandle RocketFileInterface::Open(const Rocket::Core::String& path) {
    FilePack* pack = m_system ? m_system->UiPack() : nullptr;
    if (!pack) {
        tqLogWarn("Markup", "No \"uidata\" pack to read %s from\n", path.c_str());
        return 0;
    }
    const u8* data = nullptr;
    u32 size = 0;
    void* entry = pack->OpenRead(path.c_str(), &data, &size, true);
    if (!entry) return 0;
    auto* handle = static_cast<MarkupFileHandle*>(AlignedMalloc(sizeof(MarkupFileHandle), 8, memory_tags::kMarkup));
    if (!handle) {
        pack->Close(entry);
        return 0;
    }
    *handle = MarkupFileHandle{data, size, 0, entry};
    return reinterpret_cast<Rocket::Core::FileHandle>(handle);
}

void RocketFileInterface::Close(Rocket::Core::FileHandle file) {
    MarkupFileHandle* handle = MarkupHandleOf(file);
    if (!handle) return;
    if (FilePack* pack = m_system ? m_system->UiPack() : nullptr) pack->Close(handle->entry);
    AlignedFree(handle);
}

size_t RocketFileInterface::Read(void* buffer, size_t size, Rocket::Core::FileHandle file) {
    MarkupFileHandle* handle = MarkupHandleOf(file);
    if (!handle || handle->position >= handle->size) return 0;
    const size_t count = std::min<size_t>(size, handle->size - handle->position);
    memcpy(buffer, handle->data + handle->position, count);
    handle->position += u32(count);
    return count;
}

bool RocketFileInterface::Seek(Rocket::Core::FileHandle file, long offset, int origin) {
    MarkupFileHandle* handle = MarkupHandleOf(file);
    if (!handle) return false;
    s64 base = 0;
    if (origin == 1)
        base = handle->position;
    else if (origin == 2)
        base = handle->size;
    else
        tqAssertMsg(origin == 0, "false");
    const s64 to = base + s64(offset);
    handle->position = to < 0 ? 0u : to > s64(0xFFFFFFFFu) ? 0xFFFFFFFFu : u32(to);
    return true;
}

size_t RocketFileInterface::Tell(Rocket::Core::FileHandle file) {
    const MarkupFileHandle* handle = MarkupHandleOf(file);
    return handle ? handle->position : 0;
}

size_t RocketFileInterface::Length(Rocket::Core::FileHandle file) {
    const MarkupFileHandle* handle = MarkupHandleOf(file);
    return handle ? handle->size : 0;
}

FilePack* MarkupSystem::DocumentPack() const { return static_cast<const RocketSystem*>(this)->m_documentPack.Get(); }

}  // namespace tavik
