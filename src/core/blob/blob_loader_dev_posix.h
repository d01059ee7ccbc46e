#pragma once
// The loader over the local manifest or the data archive, reading with
// positioned reads in background-pool jobs.
#include "core/blob/file_pack_posix.h"
#include "core/os/os_file.h"
#include "core/os/os_thread.h"
#include "tavik/core/blob/asset_manifest.h"
#include "tavik/core/blob/asset_path.h"
#include "tavik/core/blob/blob_loader.h"
#include "tavik/core/log.h"
#include "tavik/core/masked_array.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/futex.h"
#include "tavik/core/thread/latent_mpsc.h"

// INFO lines of channel "BlobLoader", behind the loader's log switch.
#define tqBlobLog(...)                                                      \
    do {                                                                    \
        if (::tavik::g_logBlobLoader) tqLogInfo("BlobLoader", __VA_ARGS__); \
    } while (0)

namespace tavik {

// The low word of an address, for the "%x" fields of the read warnings.
inline u32 AddressWord(const void* p) { return static_cast<u32>(reinterpret_cast<uintptr_t>(p)); }

class BlobLoaderDevPosix : public BlobLoader {
public:
    enum PrepareResult { kPrepareNotFinished = 0, kPrepareFailed = 1, kPrepareReady = 2 };
    enum class Pass : int { Measure = 0, Allocate = 1, Load = 2, Parse = 3 };

    BlobLoaderDevPosix(Scope& scope, const BlobLoaderConfig& config, TaskLoop* taskLoop,
                       ArrayView<const char* const> deviceLayers);
    // Waits for every open, read and pack load in flight.
    ~BlobLoaderDevPosix();

    int Prepare();
    void Update(internal::ThreadId& t);
    bool PushRequest(const QueueItem& item);
    bool CancelRequests(u32 token, u32 (*countOutstanding)(void* user), void* user);
    ArrayView<AssetLink> GetDependencies(Scope& scope, AssetName name);
    bool HasAsset(AssetName name) const;
    // Finishes the preparation first. Null when it failed, when the archive
    // has no such pack, or when the name cannot be a folder.
    FilePack* OpenPack(const char* packName);

    bool IsArchive() const { return m_archive; }
    u64 LayerMask() const { return m_layerMask; }
    // Null until prepared.
    const AssetManifest* Manifest() const;

private:
    friend class FilePackLocalPosix;
    friend class FilePackArchivePosix;

    // One blob's read: a pool job reads, then runs this completion.
    struct BlobRead {
        os::Completion completion;
        BlobLoaderDevPosix* loader;
        u64 offset;
        s64 bytesRead;
        s32 error;
        Atomic pending;  // the read is in flight
    };

    // One load slot.
    struct LoadItem {
        BlobRead reads[MAX_BLOBS];
        AssetName name;
        BlobLoadRequest request;
        os::FileHandle file;  // local: the opened loose file; archive: the archive
        u64 fileOffset;       // archive: the first blob's position
        Atomic pass;
        Atomic numAllocated;
        u32 numBuffers;  // 0: failed
        u32 sizes[MAX_BLOBS];
        void* buffers[MAX_BLOBS];
        bool cancelled;  // under the items lock: ends through pfnDropped
    };

    // A cancelled token and how many of its requests have not ended yet.
    struct Cancellation {
        u32 token;
        u32 outstanding;
    };
    static constexpr u32 kMaxCancellations = 16;

    // Opening a loose file on the pool.
    struct OpenHandleJob {
        LoadItem* item;
        BlobLoaderDevPosix* loader;
        AssetFileInfo info;
        char path[kMaxAssetPath];
        AssetName name;
        const char* factoryName;
    };

    struct Counters {
        int allocating = 0, loading = 0, parsing = 0, parsed = 0;
    };

    // A manifest read in flight: a pool job reads, then queues the completion
    // to the preparing thread.
    struct ManifestRead {
        os::Completion completion;
        BlobLoaderDevPosix* loader;
        os::CompletionQueue* queue;
        u8* buffer;
        u64 offset;
        u32 size;
        Atomic pending;  // cleared by the completion
        s64 bytesRead;
        s32 error;
    };

    // Opens the manifest or archive file and takes its size; false, with
    // the reason logged, when it cannot (a null path did not fit).
    bool OpenDataFile(const char* path, const char* what);
    void LoadLocalManifest();
    void OpenArchive();
    int PrepareLocal();
    int PrepareArchive();
    bool StartManifestRead(u8* buffer, u32 size);
    // True once the read finished (successfully or not); it is then freed.
    bool FinishManifestRead(bool* ok);
    int FailPreparation();
    void FreeManifestBuffers();
    void ComputeLayerMask(const AssetManifest& manifest);
    bool CreatePacks();

    static void ManifestReadJob(void* data, internal::ThreadId* thread);
    static void OnManifestComplete(os::Completion* completion);

    bool StartLoad(const QueueItem& request);
    static void MarkFailed(LoadItem& item);
    // Under the items lock: the token's entry, null when not cancelled.
    Cancellation* FindCancellation(u32 token);
    // Ends one cancelled request through its pfnDropped.
    void Drop(const BlobLoadRequest& request);
    // A cancelled slot; true once it has ended (no open or read of it left).
    bool DropCancelled(LoadItem& item);
    // True when the slot is done and may be freed.
    bool UpdateLoad(LoadItem& item, internal::ThreadId& t, bool updateWorker, bool& completedOne, Counters& counters);
    void AllocatePass(LoadItem& item, internal::ThreadId& t);
    void LoadPass(LoadItem& item);
    bool ParsePass(LoadItem& item, internal::ThreadId& t);
    static void OpenHandle(void* data, internal::ThreadId* thread);
    static void BeginRead(void* data, internal::ThreadId* thread);
    static void OnComplete(os::Completion* completion);

    // Jobs of the background pool: counted, so destruction can wait for them.
    void PushJob(void (*fn)(void*, internal::ThreadId*), void* data);
    void JobFinished() { --m_jobsInFlight; }
    void WaitForWorkInFlight();

    const char* RootPath() const { return m_rootPath; }
    const AssetManifestArchivePosix& ArchiveManifest() const { return m_archiveManifest; }
    os::FileHandle ArchiveFile() const { return m_manifestFile; }

    TaskLoop* m_taskLoop;
    bool m_archive;
    // Local: the whole manifest file. Archive: first the 8-byte header, then
    // the manifest.
    u8* m_manifestBuffer = nullptr;
    AssetManifestLocalPosix m_localManifest;
    AssetManifestArchivePosix m_archiveManifest;
    u64 m_layerMask = 0;
    LatentMpsc<QueueItem>* m_queue = nullptr;  // null without a task loop
    Futex m_itemsLock;                         // popping and every load slot
    MaskedArray<LoadItem> m_items;
    Cancellation m_cancellations[kMaxCancellations] = {};  // under m_itemsLock; token 0: free
    const char* m_rootPath;
    u32 m_rootPathLength;
    Atomic m_pendingLoads{0};
    const char* m_dataName;
    TaskSection m_osUpdateTask;
    // Local: the manifest file until read; archive: the archive, open for the
    // loader's whole life.
    os::FileHandle m_manifestFile;
    u64 m_fileSize = 0;
    ManifestRead* m_manifestLoad = nullptr;
    u32 m_manifestSize = 0;  // archive: 0 until the header is read
    os::CompletionQueue* m_prepareQueue = nullptr;
    Atomic m_prepared{kPrepareNotFinished};
    JobPool* m_pool;
    u32 m_numLayers;
    ArrayPtr<u32> m_layerNames;
    FilePackArchivePosix* m_packs = nullptr;
    u32 m_numPacks = 0;
    Atomic m_jobsInFlight{0};
    Atomic dbg_updating{0};
};

template <>
struct Implementation<BlobLoader> {
    using Type = BlobLoaderDevPosix;
};

}  // namespace tavik
