// Packs of the local form: loose files below {root}{pack}/, read from the
// disk on every uncached open.
#include <cerrno>
#include <cstring>
#include <new>

#include "core/blob/blob_loader_dev_posix.h"

namespace tavik {

namespace {

constexpr u32 kFirstCapacity = 16;
// Marks a block made by an uncached open; Close looks for it before freeing.
constexpr u32 kOwnReadMagic = 0x4E574F52u;  // "ROWN"

// A read of the caller's own: the bytes follow this header.
struct OwnRead {
    u32 magic;
    u32 size;
    u64 padding;
};
// Blocks are 16-byte aligned, so a header of 4 + 4 + 8 = 16 bytes leaves the file's bytes aligned
// too.
static_assert(sizeof(OwnRead) == 16);

// The copy belongs to the caller, who frees it with AlignedFree.
char* CopyText(const char* text, MemoryTag tag) {
    const size_t n = strlen(text) + 1;
    char* copy = static_cast<char*>(AlignedMalloc(n, 16, tag));
    memcpy(copy, text, n);
    return copy;
}

// The whole file, after `header` bytes of a new block. False when it cannot
// be opened or read whole; a missing file is no error of its own.
bool ReadLooseFile(const char* path, u32 header, MemoryTag tag, u8** block, u32* size) {
    s32 error = 0;
    os::FileHandle file = os::OpenFileRead(path, &error);
    if (!file) {
        // A missing file fails silently here; other open errors are logged.
        if (error != ENOENT) tqLogError("FilePack", "Cannot read %s: %s", path, os::FileErrorText(error));
        return false;
    }
    u64 length = 0;
    bool ok = os::GetFileSize(file, &length, &error);
    // Header and length together must fit 32 bits. With a 16-byte header the longest file is
    // 4294967279 bytes. Subtracting the header from the limit avoids a sum that could wrap.
    if (ok && length > 0xFFFFFFFFull - header) {
        tqLogError("FilePack", "%s is too large (%llu bytes)", path, static_cast<unsigned long long>(length));
        ok = false;
    }
    u8* bytes = nullptr;
    if (ok) {
        // One zero byte more, so text files end like texts.
        bytes = static_cast<u8*>(AlignedMalloc(header + length + 1, 16, tag));
        bytes[header + length] = 0;
        const s64 got = os::ReadFileAt(file, bytes + header, length, 0, &error);
        // A file that shrinks after its size was taken gives a short read, which fails like a read
        // error.
        if (got != static_cast<s64>(length)) {
            tqLogError("FilePack", "Reading %s failed: %s", path,
                       got < 0 ? os::FileErrorText(error) : "unexpected end of file");
            AlignedFree(bytes);
            ok = false;
        }
    }
    os::CloseFile(file);
    if (!ok) return false;
    *block = bytes;
    *size = static_cast<u32>(length);
    return true;
}

// The disk path keeps the caller's case; '\' separates folders as '/' does.
bool DiskName(const char* fileName, char (&out)[kMaxAssetPath]) {
    if (fileName[0] == '/') ++fileName;
    const size_t n = strlen(fileName);
    // n leaves out the terminator, so the longest name that fits has kMaxAssetPath - 1 characters.
    if (n >= kMaxAssetPath) return false;
    // Running to i == n copies the terminator as well. "/Tex\A.png" comes out as "Tex/A.png".
    for (size_t i = 0; i <= n; ++i) out[i] = fileName[i] == '\\' ? '/' : fileName[i];
    return true;
}

}  // namespace

FilePackLocalPosix* FilePackLocalPosix::Create(BlobLoaderDevPosix* loader, const char* name) {
    if (!name || !name[0] || !IsSafeRelativeName(name)) {
        tqLogError("FilePack", "'%s' cannot name a pack folder", name ? name : "");
        return nullptr;
    }
    void* memory = AlignedMalloc(sizeof(FilePackLocalPosix), alignof(FilePackLocalPosix), AssetMemoryTag());
    // The pack takes over the copied name, and its destructor frees it.
    return new (memory) FilePackLocalPosix(loader, CopyText(name, AssetMemoryTag()));
}

FilePackLocalPosix::~FilePackLocalPosix() {
    for (u32 i = 0; i < m_numFiles; ++i) {
        AlignedFree(m_files[i].name);
        AlignedFree(m_files[i].data);
    }
    AlignedFree(m_files);
    AlignedFree(m_name);
}

// The object was built by placement new in an AlignedMalloc block, so it is destroyed by hand and
// then freed the same way. Data from cached opens ends with it.
void FilePackLocalPosix::Release() {
    this->~FilePackLocalPosix();
    AlignedFree(this);
}

// The result points into m_files, so it holds only until an Add moves the array. Callers hold
// m_lock.
FilePackLocalPosix::File* FilePackLocalPosix::Find(const char* key) {
    for (u32 i = 0; i < m_numFiles; ++i) {
        if (strcmp(m_files[i].name, key) == 0) return &m_files[i];
    }
    return nullptr;
}

FilePackLocalPosix::File* FilePackLocalPosix::Add(const char* key) {
    if (m_numFiles == m_capacity) {
        // Grows 16, 32, 64 and so on.
        const u32 capacity = m_capacity ? m_capacity * 2 : kFirstCapacity;
        auto* files =
            static_cast<File*>(AlignedMalloc(sizeof(File) * u64{capacity}, alignof(File), FilePackMemoryTag()));
        // Only the entries move. The names and file bytes stay in their own blocks, so data
        // pointers already handed to readers remain valid.
        if (m_numFiles) memcpy(files, m_files, sizeof(File) * m_numFiles);
        AlignedFree(m_files);
        m_files = files;
        m_capacity = capacity;
    }
    File* f = &m_files[m_numFiles++];
    *f = File{CopyText(key, FilePackMemoryTag()), nullptr, 0};
    return f;
}

void* FilePackLocalPosix::OpenRead(const char* fileName, const u8** data, u32* size, bool allowCached) {
    char key[kMaxAssetPath], name[kMaxAssetPath], path[kMaxAssetPath];
    // Two forms of the name are needed: key finds the file in the cache, name goes into the disk
    // path. Spellings with the same key share whichever bytes were cached first.
    if (!fileName || !NormalisePackFileName(fileName, key) || !DiskName(fileName, name)) return nullptr;
    if (!IsSafeRelativeName(name)) {
        tqLogError("FilePack", "'%s' is not a file of pack '%s'", fileName, m_name);
        return nullptr;
    }
    if (!FullPath(path, m_loader->RootPath(), m_name, name, nullptr)) {
        tqAssertMsg(false, "false");
        return nullptr;
    }

    if (!allowCached) {
        // Its own buffer: a cached copy other readers hold stays as it is.
        u8* block;
        u32 length;
        if (!ReadLooseFile(path, sizeof(OwnRead), FilePackMemoryTag(), &block, &length)) return nullptr;
        *reinterpret_cast<OwnRead*>(block) = OwnRead{kOwnReadMagic, length, 0};
        *data = block + sizeof(OwnRead);
        *size = length;
        // The block is its own handle, which lets Close tell it from a cached open, whose handle
        // is the pack.
        return block;
    }

    // Held across the disk read too, so two first opens of one file cannot both add an entry.
    FutexLock lock(m_lock);
    if (const File* f = Find(key)) {
        *data = f->data;
        *size = f->size;
        return this;
    }
    u8* bytes;
    u32 length;
    // The entry is added only after a successful read, so a failed open leaves nothing cached and
    // the next one tries the disk again.
    if (!ReadLooseFile(path, 0, FilePackMemoryTag(), &bytes, &length)) return nullptr;
    File* f = Add(key);
    f->data = bytes;
    f->size = length;
    *data = bytes;
    *size = length;
    return this;
}

void FilePackLocalPosix::Close(void* handle) {
    // Cached bytes stay until Release.
    if (handle == this || !tqVerifyMsg(handle, "handle")) return;
    auto* own = static_cast<OwnRead*>(handle);
    if (!tqVerifyMsg(own->magic == kOwnReadMagic, "a handle of this pack")) return;
    own->magic = 0;
    AlignedFree(own);
}

}  // namespace tavik
