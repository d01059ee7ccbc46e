#pragma once
// The two kinds of file pack.
#include "core/os/os_thread.h"
#include "tavik/core/blob/file_pack.h"
#include "tavik/core/thread/job_pool.h"

namespace tavik {

// A folder below the root path. Each OpenPack makes one; Release destroys it.
class FilePackLocalPosix : public FilePack {
public:
    // Null when the name cannot be a folder of the root.
    static FilePackLocalPosix* Create(BlobLoaderDevPosix* loader, const char* name);

    void* OpenRead(const char* fileName, const u8** data, u32* size, bool allowCached);
    void Close(void* handle);
    void Release();

private:
    struct File {
        char* name;  // normalised
        u8* data;
        u32 size;
    };

    FilePackLocalPosix(BlobLoaderDevPosix* loader, char* name) : FilePack(loader, false), m_name(name) {}
    ~FilePackLocalPosix();
    File* Find(const char* key);
    File* Add(const char* key);

    char* m_name;
    File* m_files = nullptr;
    u32 m_numFiles = 0;
    u32 m_capacity = 0;
};

// One pack of the archive. The loader makes one per pack when the archive is
// prepared; it lives as long as the loader, loaded while referenced.
class FilePackArchivePosix : public FilePack {
public:
    FilePackArchivePosix(BlobLoaderDevPosix* loader, u32 packIndex) : FilePack(loader, true), m_packIndex(packIndex) {}
    ~FilePackArchivePosix();

    // One more reference; the first starts reading the pack.
    void AddReference();
    void* OpenRead(const char* fileName, const u8** data, u32* size, bool allowCached, bool reportMissing);
    void Close(void* handle);
    void Release();
    bool Ready() const { return m_loading == 0; }

    s32 RefCountForTest() const;

private:
    struct Load {
        os::Completion completion;
        FilePackArchivePosix* pack;
    };
    static void LoadPackJob(void* data, internal::ThreadId* thread);
    static void OnPackComplete(os::Completion* completion);
    static void OnPackCompleteJob(void* data, internal::ThreadId* thread);
    void WaitUntilReady() const;
    const char* Name() const;

    u32 m_packIndex;
    u8* m_packData = nullptr;  // while referenced
    s32 m_refCount = 0;
    u32 m_packSize = 0;  // 0 when not loaded
    s32 dbg_openFiles = 0;
    bool m_failed = false;  // the read failed: reads of the pack fail until it is loaded again
    Atomic m_loading{0};    // a read or its restore is in flight
    Load m_load{};
    s64 m_bytesRead = 0;
    s32 m_readError = 0;
};

}  // namespace tavik
