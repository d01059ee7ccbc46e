// Packs of the archive: one byte range of the archive file, read whole by a
// background-pool job on the first open, restored, then served from memory.
#include <new>

#include "core/blob/blob_loader_dev_posix.h"
#include "tavik/core/thread/busy_wait.h"

namespace tavik {

FilePackArchivePosix::~FilePackArchivePosix() {
    AlignedFree(m_packData);
    m_packData = nullptr;
}

const char* FilePackArchivePosix::Name() const { return m_loader->ArchiveManifest().GetPack(m_packIndex).name.Text(); }

s32 FilePackArchivePosix::RefCountForTest() const {
    FutexLock lock(m_lock);
    return m_refCount;
}

// Only the step from 0 to 1 references starts a load; later callers share its buffer. The load
// runs through LoadPackJob, OnPackComplete and OnPackCompleteJob, and the last of these clears
// m_loading.
void FilePackArchivePosix::AddReference() {
    bool start = false;
    {
        FutexLock lock(m_lock);
        tqAssertMsg(m_refCount >= 0, "handle.refCount >= 0");
        if (m_refCount++ == 0 && m_loading == 0) {
            tqAssertMsg(!m_packData, "!handle.packData");
            tqAssertMsg(dbg_openFiles == 0, "handle.dbg_openFiles == 0");
            tqAssertMsg(m_packSize == 0, "handle.packSize == 0");
            const ArchivePackInfo info = m_loader->ArchiveManifest().GetPack(m_packIndex);
            // An empty pack still gets one byte, so that m_packData is not null, which OpenRead
            // requires.
            m_packData = static_cast<u8*>(AlignedMalloc(info.size ? info.size : 1, 16, AssetMemoryTag()));
            m_packSize = info.size;
            m_failed = false;
            // Set before the job is pushed, so a reader that follows at once waits instead of
            // finding an unread buffer.
            m_loading = 1;
            m_load.completion.fn = &OnPackComplete;
            m_load.pack = this;
            start = true;
        }
    }
    // Outside the lock: a full pool queue runs the job right here.
    if (start) m_loader->PushJob(&LoadPackJob, this);
}

void FilePackArchivePosix::LoadPackJob(void* data, internal::ThreadId*) {
    tqPROFILE_ZONE("LoadPackJob");
    auto* pack = static_cast<FilePackArchivePosix*>(data);
    BlobLoaderDevPosix* loader = pack->m_loader;
    // Nobody else touches the bytes while the load is in flight.
    const u32 offset = loader->ArchiveManifest().GetPack(pack->m_packIndex).offset;
    pack->m_bytesRead =
        os::ReadFileAt(loader->ArchiveFile(), pack->m_packData, pack->m_packSize, offset, &pack->m_readError);
    // Catches errors (negative) as well as short reads: 80 bytes of a 100-byte pack is a failure.
    if (pack->m_bytesRead != static_cast<s64>(pack->m_packSize)) {
        tqLogWarn("BlobLoaderDevWin32", "%s, %x, %x, %x, %x",
                  pack->m_bytesRead < 0 ? os::FileErrorText(pack->m_readError) : "unexpected end of file",
                  AddressWord(pack->m_packData), pack->m_packSize, AddressWord(&pack->m_load),
                  AddressWord(&pack->m_load));
        // A failed read still goes through the completion steps, because they clear m_loading and
        // let the waiting readers go on.
        pack->m_failed = true;
    }
    // The read has finished: complete it here rather than queue it to this
    // thread, whose next alertable wait may never come (a frame worker that
    // helped the pool).
    ++loader->m_jobsInFlight;  // the completion
    OnPackComplete(&pack->m_load.completion);
    loader->JobFinished();
}

void FilePackArchivePosix::OnPackComplete(os::Completion* completion) {
    // The cast relies on completion being the first member of Load, so both have the same address.
    // Keep it first.
    FilePackArchivePosix* pack = reinterpret_cast<Load*>(completion)->pack;
    tqAssertMsg(pack->m_loading, "msg.pack->overlapped.hEvent");
    BlobLoaderDevPosix* loader = pack->m_loader;
    loader->PushJob(&OnPackCompleteJob, pack);
    loader->JobFinished();
}

void FilePackArchivePosix::OnPackCompleteJob(void* data, internal::ThreadId*) {
    tqPROFILE_ZONE("OnPackCompleteJob");
    auto* pack = static_cast<FilePackArchivePosix*>(data);
    BlobLoaderDevPosix* loader = pack->m_loader;
    // Bytes of a failed read are not decoded; a failed decode marks the pack just as a failed read
    // does.
    if (!pack->m_failed && !loader->ArchiveManifest().Decode(pack->m_packIndex, pack->m_packData, pack->m_packSize)) {
        pack->m_failed = true;
    }
    if (pack->m_failed) tqLogError("FilePack", "FilePack '%s' could not be read", pack->Name());
    // Stays after the decode and the write to m_failed: a reader that sees 0 goes straight on to
    // use both.
    pack->m_loading = 0;  // ready
    loader->JobFinished();
}

void FilePackArchivePosix::WaitUntilReady() const {
    if (m_loading == 0) return;
    tqPROFILE_ZONE("Yield");
    // A reader on the loader's own pool thread must run the load's jobs and
    // completions itself.
    BusyWait<0> wait(GetCurrentThreadInfo());
    while (m_loading != 0) {
        os::RunCompletions();
        wait.Wait(150);
    }
}

// The file is looked up in the manifest first, so a missing one is reported without waiting for
// the load. The cache flag is ignored, since reads are served from the loaded pack either way.
void* FilePackArchivePosix::OpenRead(const char* fileName, const u8** data, u32* size, bool, bool reportMissing) {
    char key[kMaxAssetPath];
    if (!fileName || !NormalisePackFileName(fileName, key)) return nullptr;
    u32 begin = 0, length = 0;
    if (!m_loader->ArchiveManifest().FindPackFile(m_packIndex, key, &begin, &length)) {
        if (reportMissing)
            tqLogError("FilePack", "File '%s' (%s) missing from FilePack '%s'", fileName, key, Name());
        return nullptr;
    }
    // Waits before taking m_lock; waiting under it would hold up every AddReference and
    // RefCountForTest for the length of the read.
    WaitUntilReady();
    FutexLock lock(m_lock);
    if (!tqVerifyMsg(m_refCount > 0 && m_packData, "h->refCount > 0") || m_failed) return nullptr;
    const u8* packBegin = m_packData;
    const u8* packEnd = m_packData + m_packSize;
    const u8* fileBegin = m_packData + begin;
    const u8* fileEnd = fileBegin + length;
    // The range comes from the manifest and is checked against the loaded size. In a pack of 100
    // bytes, begin 40 with length 60 ends exactly at packEnd and passes; length 61 fails.
    if (!tqVerifyMsg(fileBegin >= packBegin && fileBegin <= packEnd, "begin >= packBegin && begin <= packEnd") ||
        !tqVerifyMsg(fileEnd >= packBegin && fileEnd <= packEnd, "end >= packBegin && end <= packEnd"))
        return nullptr;
    *data = fileBegin;
    *size = length;
    ++dbg_openFiles;
    // The handle is the pack itself, and the data points into the shared buffer without a copy. It
    // stays valid until the last reference is released, not just until Close.
    return this;
}

void FilePackArchivePosix::Close(void* handle) {
    tqAssertMsg(handle == static_cast<void*>(this), "handle == (void*)this");
    tqAssertMsg(Ready(), "Ready()");
    FutexLock lock(m_lock);
    --dbg_openFiles;
    tqAssertMsg(m_refCount > 0, "h->refCount > 0");
}

// The last release frees the bytes but keeps the object, so a later AddReference can load the pack
// again. Waiting first keeps the buffer from being freed while the load still writes to it.
void FilePackArchivePosix::Release() {
    WaitUntilReady();
    FutexLock lock(m_lock);
    if (!tqVerifyMsg(m_refCount > 0, "h->refCount >= 0")) return;
    if (--m_refCount > 0) return;
    AlignedFree(m_packData);
    m_packData = nullptr;
    m_packSize = 0;
    m_failed = false;
    tqAssertMsg(dbg_openFiles == 0, "h->dbg_openFiles == 0");
}

}  // namespace tavik
