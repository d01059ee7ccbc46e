#pragma once
// A file pack: a named set of small files read by name ("game", "ois",
// "audio_data", "uidata", "uidata_mds"). The blob loader opens packs. In the
// local form a pack is the folder {root}{pack}/ and reads go to the disk; in
// the archive form it is one byte range of the archive, read whole on the
// first open, restored, and served from memory until its last release.
//
// Threads: each pack has its own lock; OpenRead, Close and Release may run on
// any thread, and several threads may read one pack at once. A reader of an
// archive pack that is still loading waits (running its pool's jobs).
#include "tavik/core/thread/futex.h"
#include "tavik/core/types.h"

namespace tavik {

class BlobLoaderDevPosix;

class FilePack {
public:
    FilePack(const FilePack&) = delete;
    FilePack& operator=(const FilePack&) = delete;

    // Names are looked up normalised: one leading '/' dropped, lower case,
    // '\' separating folders. Non-null on success with the bytes and size;
    // null with the outputs untouched when the pack does not hold the file.
    // allowCached false (local packs) reads the disk again into a buffer of
    // the caller's own, which Close frees. reportMissing false: a file the
    // pack does not hold is no error (a caller that looks elsewhere next).
    void* OpenRead(const char* fileName, const u8** data, u32* size, bool allowCached, bool reportMissing = true);
    // After the caller is done with the bytes of an OpenRead.
    void Close(void* handle);
    // Gives back the reference OpenPack took. A local pack is destroyed.
    void Release();
    // False while an archive pack is still being read.
    bool Ready() const;

    bool IsArchive() const { return m_isArchive; }

protected:
    FilePack(BlobLoaderDevPosix* loader, bool isArchive) : m_loader(loader), m_isArchive(isArchive) {}
    ~FilePack() = default;

    BlobLoaderDevPosix* m_loader;
    mutable Futex m_lock;
    bool m_isArchive;
};

}  // namespace tavik
