// The pack calls, passed on to the pack's kind.
#include "core/blob/file_pack_posix.h"

namespace tavik {

// The casts here and below hold because each kind hands its own value of m_isArchive to the base
// constructor. The null check is made once here; both kinds write through data and size unchecked.
void* FilePack::OpenRead(const char* fileName, const u8** data, u32* size, bool allowCached, bool reportMissing) {
    if (!tqVerify(data && size)) return nullptr;
    if (m_isArchive)
        return static_cast<FilePackArchivePosix*>(this)->OpenRead(fileName, data, size, allowCached, reportMissing);
    return static_cast<FilePackLocalPosix*>(this)->OpenRead(fileName, data, size, allowCached);
}

void FilePack::Close(void* handle) {
    if (m_isArchive) return static_cast<FilePackArchivePosix*>(this)->Close(handle);
    static_cast<FilePackLocalPosix*>(this)->Close(handle);
}

void FilePack::Release() {
    if (m_isArchive) return static_cast<FilePackArchivePosix*>(this)->Release();
    // This destroys the pack itself, so nothing may touch it afterwards.
    static_cast<FilePackLocalPosix*>(this)->Release();
}

// A local pack reads inside the open call, so it has no load to wait for.
bool FilePack::Ready() const { return !m_isArchive || static_cast<const FilePackArchivePosix*>(this)->Ready(); }

}  // namespace tavik
