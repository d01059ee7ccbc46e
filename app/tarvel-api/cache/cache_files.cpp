#include "tarvel-api/cache/cache_files.h"
#include "tarvel-api/web/log_text.h"

#include <cstring>

#include "core/os/os.h"
#include "core/os/os_file.h"
#include "tavik/core/log.h"
#include "tavik/rde/vector.h"

namespace tavik {
namespace {

bool CachePathFits(const rde::string& path) {
    if (path.length() <= kMaxCachePathLength) return true;
    tqLogWarn("Tarvel", "Cache path too long (%d characters) refused", int(path.length()));
    return false;
}

struct CacheListing {
    void (*visit)(void* user, const char* name);
    void* user;
};

}  // namespace

rde::string ResolveCacheRoot() {
    char base[kMaxCachePathLength + 1];
    if (!os::GetApplicationDataFolder(base, sizeof base)) return rde::string();
    rde::string root(base);
    root.append("/");
    root.append(kCacheRootFolder);
    if (!CachePathFits(root) || !os::CreateFolders(root.c_str())) return rde::string();
    return root;
}

bool MakeCacheFolder(const rde::string& root, const char* folder, rde::string& path) {
    path = root;
    path.append(folder);
    return CachePathFits(path) && os::CreateFolders(path.c_str());
}

bool ReadCacheFile(const char* path, rde::string& text) {
    s32 error = 0;
    os::FileHandle file = os::OpenFileRead(path, &error);
    if (!file) return false;
    u64 size = 0;
    bool ok = os::GetFileSize(file, &size, &error);
    if (ok && size > kMaxCacheFileBytes) {
        tqLogWarn("Tarvel", "Cache file %s of %llu bytes refused", path, static_cast<unsigned long long>(size));
        ok = false;
    }
    rde::vector<char> bytes;
    if (ok && size) {
        bytes.resize(u32(size), 0);
        const s64 read = os::ReadFileAt(file, bytes.data(), size, 0, &error);
        ok = read >= 0;
        if (ok) bytes.resize(u32(read), 0);
    }
    os::CloseFile(file);
    if (!ok) return false;
    const void* nul = bytes.empty() ? nullptr : memchr(bytes.data(), 0, bytes.size());
    const u32 length = nul ? u32(static_cast<const char*>(nul) - bytes.data()) : u32(bytes.size());
    text = length ? rde::string(bytes.data(), length) : rde::string();
    return true;
}

bool SaveCacheFile(const rde::string& root, const char* folder, const char* name, const rde::string& text) {
    if (!name || !name[0] || strchr(name, '/') || strstr(name, "..")) {
        tqLogWarn("Tarvel", "Cache file name \"%s\" refused", LogText(name).c_str());
        return false;
    }
    rde::string path = root;
    path.append(folder);
    path.append(name);
    if (!CachePathFits(path)) return false;
    s32 error = 0;
    return os::WriteFileReplacing(path.c_str(), text.c_str(), text.length(), &error);
}

void ListCacheFolder(const rde::string& path, void (*visit)(void* user, const char* name), void* user) {
    CacheListing listing{visit, user};
    s32 error = 0;
    os::ListFolder(
        path.empty() ? "." : path.c_str(),
        [](void* data, const char* name, os::FolderEntryKind) {
            const CacheListing* listing = static_cast<const CacheListing*>(data);
            if (!os::IsTemporaryName(name)) listing->visit(listing->user, name);
        },
        &listing, &error);
}

}  // namespace tavik
