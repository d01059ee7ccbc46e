// Construction, manifest preparation, pack opening and destruction.
#include "core/blob/blob_loader_dev_posix.h"

#include <cstring>
#include <new>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/core/thread/job_pool.h"
#include "tavik/core/thread/task_loop.h"

namespace tavik {

// Takes a loader from construction to a ready manifest, hands out packs and tears it all down. The
// constructor opens the local manifest or the archive and sizes a first buffer; repeated Prepare
// calls then start a pool read, poll for its completion and parse the bytes. An archive needs two
// such rounds, the header and then the whole manifest. m_prepared is what the rest of the loader
// checks, so it turns ready only after the manifest and layer mask are in place. Destruction
// drains the jobs before it frees what they use.
constinit Atomic g_logBlobLoader{0};

MemoryTag AssetMemoryTag() { return memory_tags::kAsset; }
MemoryTag FilePackMemoryTag() { return memory_tags::kFilePack; }

// The scope holds the loader's memory and also runs its destructor on unwind, so the scope's
// lifetime is the loader's lifetime.
BlobLoader* BlobLoader::New(Scope& scope, const BlobLoaderConfig& config, TaskLoop* taskLoop,
                            ArrayView<const char* const> deviceLayers) {
    auto* loader = new (scope.Alloc<BlobLoaderDevPosix>()) BlobLoaderDevPosix(scope, config, taskLoop, deviceLayers);
    scope.OnUnwind(loader, &Interface<BlobLoader>::Instance_Destruct, sizeof(BlobLoaderDevPosix));
    return loader;
}

// A failed open is not reported from here: it leaves m_manifestBuffer null, which Prepare turns
// into kPrepareFailed. The root path and data name are kept as pointers, so the config's strings
// must outlive the loader. m_rootPathLength measures m_rootPath, so the class must keep declaring
// the path first.
BlobLoaderDevPosix::BlobLoaderDevPosix(Scope& scope, const BlobLoaderConfig& config, TaskLoop* taskLoop,
                                       ArrayView<const char* const> deviceLayers)
    : m_taskLoop(taskLoop),
      m_archive(config.archive),
      m_items(scope, config.numLoadSlots),
      m_rootPath(config.rootPath ? config.rootPath : ""),
      m_rootPathLength(static_cast<u32>(strlen(m_rootPath))),
      m_dataName(config.dataName ? config.dataName : ""),
      m_osUpdateTask(TaskSection::FromMask(config.updateTask.WorkersUsed())),
      m_pool(config.backgroundPool) {
    tqAssertMsg(m_pool, "blobConfig.backgroundPool");
    // Without a task loop there is no queue: PushRequest refuses and Update pops nothing, but
    // packs can still be opened.
    if (m_taskLoop) m_queue = scope.New<LatentMpsc<QueueItem>>(scope, config.numLoadSlots, *m_taskLoop);

    // A null name array, or a count of zero or below, means no configured layers.
    const u32 configured = config.numLayerNames > 0 && config.layerNames ? static_cast<u32>(config.numLayerNames) : 0;
    m_numLayers = configured + deviceLayers.Size();
    m_layerNames = ArrayPtr<u32>(scope.Alloc<u32>(m_numLayers), m_numLayers);
    for (u32 i = 0; i < configured; ++i) m_layerNames[i] = Fnv32a(config.layerNames[i]);
    // Device layers follow the configured ones: with 2 configured and 3 device layers, the hashes
    // fill entries 0 to 1 and 2 to 4.
    for (u32 i = 0; i < deviceLayers.Size(); ++i) m_layerNames[configured + i] = Fnv32a(deviceLayers[i]);

    if (m_archive) {
        OpenArchive();
    } else {
        LoadLocalManifest();
    }
}

BlobLoaderDevPosix::~BlobLoaderDevPosix() {
    // Comes first because running jobs still use the file, the slots and the manifest buffer
    // released below.
    WaitForWorkInFlight();
    if (m_manifestLoad) {
        // The wait ends the read but does not collect it, so a read that FinishManifestRead never
        // saw is freed here.
        AlignedFree(m_manifestLoad);
        m_manifestLoad = nullptr;
    }
    // Slots between their open and their completion still hold a loose file.
    for (LoadItem& item : m_items) {
        // Archive slots share m_manifestFile, which is closed once at the end; closing it per slot
        // would close it repeatedly.
        if (!m_archive) os::CloseFile(item.file);
    }
    // The packs were built in place in raw memory, so their destructors must run by hand before
    // that memory goes.
    for (u32 k = 0; k < m_numPacks; ++k) m_packs[k].~FilePackArchivePosix();
    AlignedFree(m_packs);
    FreeManifestBuffers();
    os::CloseFile(m_manifestFile);
}

const AssetManifest* BlobLoaderDevPosix::Manifest() const {
    // Gates lookups on the final state, so callers never get a manifest that is still being read
    // or that failed to parse.
    if (m_prepared != kPrepareReady) return nullptr;
    return m_archive ? static_cast<const AssetManifest*>(&m_archiveManifest) : &m_localManifest;
}

// --- Opening ---

bool BlobLoaderDevPosix::OpenDataFile(const char* path, const char* what) {
    if (!path) {
        tqLogError("BlobLoader", "The %s path of root '%s' and data '%s' is too long", what, m_rootPath, m_dataName);
        return false;
    }
    tqBlobLog("loading %s", path);
    s32 error = 0;
    m_manifestFile = os::OpenFileRead(path, &error);
    // A file whose size cannot be read is closed, which clears the handle and leads into the same
    // failure report as a failed open.
    if (m_manifestFile && !os::GetFileSize(m_manifestFile, &m_fileSize, &error)) os::CloseFile(m_manifestFile);
    if (m_manifestFile) return true;
    tqBlobLog("Error: %s", os::FileErrorText(error));
    tqLogError("BlobLoader", "Cannot read %s: %s", path, os::FileErrorText(error));
    return false;
}

// Only opens the file and allocates the buffer; the bytes arrive through PrepareLocal. An early
// return leaves the buffer null.
void BlobLoaderDevPosix::LoadLocalManifest() {
    char path[kMaxAssetPath];
    if (!OpenDataFile(LocalManifestPath(path, m_rootPath, m_dataName), "manifest")) return;
    // The size has to fit the 32-bit m_manifestSize, and an empty file is turned away before
    // allocating.
    if (m_fileSize > 0xFFFFFFFFull || m_fileSize < 4) {
        tqLogError("BlobLoader", "%s: a manifest of %llu bytes", path, static_cast<unsigned long long>(m_fileSize));
        os::CloseFile(m_manifestFile);
        return;
    }
    tqBlobLog("size %d", static_cast<int>(m_fileSize));
    m_manifestSize = static_cast<u32>(m_fileSize);
    m_manifestBuffer = static_cast<u8*>(AlignedMalloc(m_manifestSize, 8, memory_tags::kAsset));
}

void BlobLoaderDevPosix::OpenArchive() {
    char path[kMaxAssetPath];
    if (!OpenDataFile(ArchivePath(path, m_rootPath, m_dataName), "archive")) return;
    // Zero marks the header stage, which PrepareArchive uses to tell its two reads apart.
    m_manifestSize = 0;
    m_manifestBuffer = static_cast<u8*>(AlignedMalloc(archive::kHeaderSize, 8, memory_tags::kAsset));
}

// --- Preparation ---

int BlobLoaderDevPosix::Prepare() {
    // Ready and failed are final: later calls return them at once, from whichever thread.
    if (const int state = m_prepared; state != kPrepareNotFinished) return state;
    os::CompletionQueue* here = os::CurrentCompletionQueue();
    // The first caller binds the preparation to its thread, since the read's completion is posted
    // to that thread's queue.
    if (!m_prepareQueue) m_prepareQueue = here;
    // Reads complete in this thread's alertable waits.
    if (!tqVerifyMsg(m_prepareQueue == here, "Prepare runs on the thread that began it")) return kPrepareFailed;
    // No buffer means the constructor could not open the file or refused its size.
    if (!m_manifestBuffer) return FailPreparation();
    return m_archive ? PrepareArchive() : PrepareLocal();
}

// One polling step: the first call starts the read, and later calls return kPrepareNotFinished
// until it is done.
int BlobLoaderDevPosix::PrepareLocal() {
    if (!m_manifestLoad && !StartManifestRead(m_manifestBuffer, m_manifestSize)) return FailPreparation();
    // Gives the posted completion a chance to run without blocking; it is what clears the pending
    // flag tested next.
    os::SleepAlertable(0);
    bool ok;
    if (!FinishManifestRead(&ok)) return kPrepareNotFinished;
    if (!ok) return FailPreparation();
    // The whole local manifest is now in memory. The archive branch keeps its file open, because
    // loads read from it.
    os::CloseFile(m_manifestFile);
    if (!m_localManifest.Init(m_manifestBuffer, m_manifestSize)) return FailPreparation();
    ComputeLayerMask(m_localManifest);
    m_prepared = kPrepareReady;
    return kPrepareReady;
}

// Runs the same polling step twice. If the header states 4096 bytes, the first read takes the
// header only, then a 4096-byte buffer replaces it and a second read fills that.
int BlobLoaderDevPosix::PrepareArchive() {
    const u32 readSize = m_manifestSize ? m_manifestSize : archive::kHeaderSize;
    if (!m_manifestLoad && !StartManifestRead(m_manifestBuffer, readSize)) return FailPreparation();
    os::SleepAlertable(0);
    bool ok;
    if (!FinishManifestRead(&ok)) return kPrepareNotFinished;
    if (!ok) return FailPreparation();

    if (m_manifestSize == 0) {
        u32 size = 0;
        if (!AssetManifestArchivePosix::ReadHeader(m_manifestBuffer, &size)) {
            tqLogError("BlobLoader", "Damaged archive manifest: %s (byte 0)",
                       ManifestFaultText(ManifestFault::NotAnArchive));
            return FailPreparation();
        }
        // Checked before the allocation, so a damaged header cannot ask for more memory than the
        // file has bytes.
        if (size > m_fileSize) {
            tqLogError("BlobLoader", "Damaged archive manifest: %s (byte %u)",
                       ManifestFaultText(ManifestFault::ManifestLargerThanFile), archive::kOffsetManifestSize);
            return FailPreparation();
        }
        // The second read starts again at offset 0, so the new buffer holds the header too and the
        // old one is not needed.
        AlignedFree(m_manifestBuffer);
        m_manifestBuffer = static_cast<u8*>(AlignedMalloc(size, 8, memory_tags::kAsset));
        m_manifestSize = size;
        if (!StartManifestRead(m_manifestBuffer, size)) return FailPreparation();
        return kPrepareNotFinished;
    }

    // The packs are counted from the parsed manifest, so Init has to succeed first.
    if (!m_archiveManifest.Init(m_manifestBuffer, m_manifestSize, m_fileSize) || !CreatePacks())
        return FailPreparation();
    ComputeLayerMask(m_archiveManifest);
    tqBlobLog("Data archive ready");
    m_prepared = kPrepareReady;
    return kPrepareReady;
}

bool BlobLoaderDevPosix::StartManifestRead(u8* buffer, u32 size) {
    if (!m_manifestFile || !buffer) return false;
    auto* r =
        static_cast<ManifestRead*>(AlignedMalloc(sizeof(ManifestRead), alignof(ManifestRead), memory_tags::kAsset));
    // Value initialization leaves offset at 0: manifest reads start at the beginning of the file.
    new (r) ManifestRead{};
    r->completion.fn = &OnManifestComplete;
    r->loader = this;
    r->queue = m_prepareQueue;
    r->buffer = buffer;
    r->size = size;
    r->pending = 1;
    // Stored, with pending already set, before the push: without a pool the job runs inside
    // PushJob.
    m_manifestLoad = r;
    PushJob(&ManifestReadJob, r);
    return true;
}

void BlobLoaderDevPosix::ManifestReadJob(void* data, internal::ThreadId*) {
    tqPROFILE_ZONE("ManifestReadJob");
    auto* r = static_cast<ManifestRead*>(data);
    BlobLoaderDevPosix* loader = r->loader;
    r->bytesRead = os::ReadFileAt(loader->m_manifestFile, r->buffer, r->size, r->offset, &r->error);
    // The preparing thread may free r once this is posted, so the results are written before it
    // and the loader pointer was taken out earlier.
    os::PostCompletion(r->queue, &r->completion);
    loader->JobFinished();
}

void BlobLoaderDevPosix::OnManifestComplete(os::Completion* completion) {
    // The cast relies on completion being the first member of ManifestRead.
    auto* r = reinterpret_cast<ManifestRead*>(completion);
    tqAssertMsg(r->pending, "overlapped->hEvent");
    r->pending = 0;
}

// While the read is pending this returns false and leaves ok unset. A short read counts as a
// failure, just like an error.
bool BlobLoaderDevPosix::FinishManifestRead(bool* ok) {
    ManifestRead* r = m_manifestLoad;
    if (!tqVerifyMsg(r, "m_manifestLoad") || r->pending) return false;
    *ok = r->bytesRead == static_cast<s64>(r->size);
    if (!*ok) {
        tqLogWarn("BlobLoaderDevWin32", "%s, %x, %x, %x",
                  r->bytesRead < 0 ? os::FileErrorText(r->error) : "unexpected end of file", AddressWord(r->buffer),
                  r->size, AddressWord(r));
        tqLogError("BlobLoader", "Reading %u bytes at %llu of the %s failed", r->size,
                   static_cast<unsigned long long>(r->offset), m_archive ? "data archive" : "local manifest");
    }
    AlignedFree(r);
    m_manifestLoad = nullptr;
    return true;
}

// Frees the buffer a read would write to, so it may run only with no manifest read in flight.
int BlobLoaderDevPosix::FailPreparation() {
    FreeManifestBuffers();
    os::CloseFile(m_manifestFile);
    m_prepared = kPrepareFailed;
    return kPrepareFailed;
}

void BlobLoaderDevPosix::FreeManifestBuffers() {
    AlignedFree(m_manifestBuffer);
    m_manifestBuffer = nullptr;
}

void BlobLoaderDevPosix::ComputeLayerMask(const AssetManifest& manifest) {
    // The mask is the layer filter passed to the manifest's GetInfo lookups.
    m_layerMask = manifest.EnabledLayers(m_layerNames.Data(), m_numLayers);
}

bool BlobLoaderDevPosix::CreatePacks() {
    const u32 n = m_archiveManifest.NumPacks();
    // An archive without packs is valid; m_packs then stays null.
    if (n == 0) return true;
    m_packs = static_cast<FilePackArchivePosix*>(
        AlignedMalloc(sizeof(FilePackArchivePosix) * u64{n}, alignof(FilePackArchivePosix), memory_tags::kAsset));
    if (!m_packs) return false;
    for (u32 k = 0; k < n; ++k) new (&m_packs[k]) FilePackArchivePosix(this, k);
    // Set after construction, so the destructor loop covers only packs that were built.
    m_numPacks = n;
    return true;
}

// --- Packs ---

FilePack* BlobLoaderDevPosix::OpenPack(const char* packName) {
    // Blocks by polling until the preparation ends. Before that point it must run on the preparing
    // thread, or Prepare answers kPrepareFailed and the caller gets null.
    for (;;) {
        const int state = Prepare();
        if (state == kPrepareReady) break;
        if (state == kPrepareFailed) return nullptr;
    }
    if (!m_archive) return FilePackLocalPosix::Create(this, packName);
    if (!tqVerifyMsg(m_archiveManifest.IsReady(), "m_archiveManifest")) return nullptr;
    const s32 k = m_archiveManifest.FindPack(packName);
    if (k < 0 || !tqVerify(static_cast<u32>(k) < m_numPacks)) return nullptr;
    // Archive packs are shared and live inside the loader; a reference does not keep one alive
    // past the loader's destructor.
    m_packs[k].AddReference();
    return &m_packs[k];
}

// --- Work in flight ---

void BlobLoaderDevPosix::PushJob(void (*fn)(void*, internal::ThreadId*), void* data) {
    // Counted before the job can run, so a quick job cannot lower the count first. The pushed
    // function must end with JobFinished, or destruction waits forever.
    ++m_jobsInFlight;
    if (!m_pool) {
        fn(data, GetCurrentThreadInfo());
        return;
    }
    m_pool->PushJob(JobPool::Job{fn, data});
}

void BlobLoaderDevPosix::WaitForWorkInFlight() {
    // A manifest read completes only in the preparing thread's waits.
    if (m_manifestLoad) {
        tqAssertMsg(m_prepareQueue == os::CurrentCompletionQueue(),
                    "the blob loader is destroyed on the thread that prepared it");
    }
    tqPROFILE_ZONE("Yield");
    BusyWait<0> wait(GetCurrentThreadInfo());
    // The job count alone is not enough: a manifest job may be finished while its completion still
    // sits in this thread's queue.
    while (m_jobsInFlight != 0 || m_pendingLoads != 0 || (m_manifestLoad && m_manifestLoad->pending != 0)) {
        os::RunCompletions();
        wait.Wait(150);
    }
}

}  // namespace tavik
