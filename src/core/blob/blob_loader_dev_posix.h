#pragma once
// The loader over the local manifest or the data archive, reading with
// positioned reads in background-pool jobs.
#include <span>

#include "core/blob/file_pack_posix.h"
#include "core/os/os_file.h"
#include "core/os/os_thread.h"
#include "tavik/core/blob/asset_manifest.h"
#include "tavik/core/blob/asset_path.h"
#include "tavik/core/blob/blob_loader.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"

// INFO lines of channel "BlobLoader", behind the loader's log switch.
#define tqBlobLog(...)                                                      \
    do {                                                                    \
        if (::tavik::g_logBlobLoader) tqLogInfo("BlobLoader", __VA_ARGS__); \
    } while (0)

namespace tavik {

class BlobLoaderDevPosix {
public:
    static constexpr u32 MAX_BLOBS = 4;
    enum PrepareResult { kPrepareNotFinished = 0, kPrepareFailed = 1, kPrepareReady = 2 };

    BlobLoaderDevPosix(Scope& scope, const BlobLoaderConfig& config, std::span<const char* const> deviceLayers);
    // Waits for every read and job in flight.
    ~BlobLoaderDevPosix();
    BlobLoaderDevPosix(const BlobLoaderDevPosix&) = delete;
    BlobLoaderDevPosix& operator=(const BlobLoaderDevPosix&) = delete;

    // One preparation step: 0 not finished, 1 failed, 2 ready.
    int Prepare();

    // Finishes the preparation first. Null when it failed, when the archive
    // has no such pack, or when the name cannot be a folder.
    FilePack* OpenPack(const char* packName);

    bool IsArchive() const { return m_archive; }
    u64 LayerMask() const { return m_layerMask; }
    const AssetManifest* Manifest() const;

private:
    friend class FilePackLocalPosix;
    friend class FilePackArchivePosix;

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

    // Jobs of the background pool: counted, so destruction can wait for them.
    void PushJob(void (*fn)(void*, internal::ThreadId*), void* data);
    void JobFinished() { --m_jobsInFlight; }
    void WaitForWorkInFlight();

    const char* RootPath() const { return m_rootPath; }
    const AssetManifestArchivePosix& ArchiveManifest() const { return m_archiveManifest; }
    os::FileHandle ArchiveFile() const { return m_manifestFile; }

    bool m_archive;
    // Local: the whole manifest file. Archive: first the 8-byte header, then
    // the manifest.
    u8* m_manifestBuffer = nullptr;
    AssetManifestLocalPosix m_localManifest;
    AssetManifestArchivePosix m_archiveManifest;
    u64 m_layerMask = 0;
    const char* m_rootPath;
    u32 m_rootPathLength;
    const char* m_dataName;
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
    u32* m_layerNames;
    FilePackArchivePosix* m_packs = nullptr;
    u32 m_numPacks = 0;
    Atomic m_jobsInFlight{0};
};

}  // namespace tavik
