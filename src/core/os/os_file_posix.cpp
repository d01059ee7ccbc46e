/*
 * Wraps the POSIX file calls so that failures come back as a result plus an error code taken from
 * errno. The read and write loops retry after EINTR and go on after short transfers. Whole files
 * are replaced through a synced temporary and a rename, while files written in blocks go through
 * CreateTemporaryFile, WriteFile and SyncAndCloseFile and then get their final name by link or
 * rename. No state is shared between calls; the caller owns each open handle.
 */
#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/os/os_error.h"
#include "core/os/os_file.h"

namespace tavik::os {

// A longer file is cut at capacity - 1 bytes and still counts as success. After a failed read, out
// holds the bytes read so far, terminated, and *length counts them.
bool ReadSmallTextFile(const char* path, char* out, u32 capacity, u32* length) {
    *length = 0;
    if (capacity == 0) return false;
    out[0] = 0;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    u32 used = 0;
    bool ok = true;
    while (used + 1 < capacity) {
        const ssize_t n = read(fd, out + used, capacity - 1 - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        used += static_cast<u32>(n);
    }
    close(fd);
    out[used] = 0;
    *length = used;
    return ok;
}

FileHandle OpenFileRead(const char* path, s32* error) {
    FileHandle file;
    // Non-blocking, so a FIFO does not wait for a writer before fstat refuses it.
    file.fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (file.fd < 0) {
        *error = errno;
        return file;
    }
    // Folders open too; reading one would fail later with a worse message.
    struct stat st;
    if (fstat(file.fd, &st) != 0) {
        *error = errno;
        CloseFile(file);
        return file;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = S_ISDIR(st.st_mode) ? EISDIR : kErrorNotRegularFile;
        CloseFile(file);
        return file;
    }
    // Non-blocking mode was needed only for the open, so that one flag is cleared and the others
    // are kept.
    const int flags = fcntl(file.fd, F_GETFL);
    if (flags < 0 || fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        *error = errno;
        CloseFile(file);
        return file;
    }
    // Only a hint for read-ahead, so its result does not matter.
    posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return file;
}

bool GetFileSize(FileHandle file, u64* size, s32* error) {
    struct stat st;
    if (fstat(file.fd, &st) != 0) {
        *error = errno;
        return false;
    }
    *size = static_cast<u64>(st.st_size);
    return true;
}

bool GetFileTimes(const char* path, FileTimes* times, s32* error) {
    struct stat st;
    if (stat(path, &st) != 0) {
        *error = errno;
        return false;
    }
    times->changed = static_cast<s64>(st.st_ctime);
    times->modified = static_cast<s64>(st.st_mtime);
    return true;
}

s64 ReadFileAt(FileHandle file, void* buffer, u64 size, u64 offset, s32* error) {
    u8* out = static_cast<u8*>(buffer);
    u64 done = 0;
    while (done < size) {
        // Linux moves at most about 2 GiB per call, so requests are capped at 1 GiB: 2.5 GiB is
        // read as 1, 1 and 0.5.
        const u64 chunk = size - done < (u64{1} << 30) ? size - done : (u64{1} << 30);
        const ssize_t n = pread(file.fd, out + done, chunk, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            *error = errno;
            // Bytes read before the error are not reported, though they are already in the buffer.
            return -1;
        }
        if (n == 0) break;  // end of file
        done += static_cast<u64>(n);
    }
    return static_cast<s64>(done);
}

void CloseFile(FileHandle& file) {
    if (file.fd >= 0) close(file.fd);
    // Makes a second call harmless. Other copies of the handle keep the old number and must not be
    // used.
    file.fd = -1;
}

bool IsTemporaryName(const char* name) {
    if (!name || name[0] == '.') return true;
    // The older form, "name.XXXXXX": six letters or digits after the last dot.
    const char* dot = strrchr(name, '.');
    // "world.a1B2c3" goes on to the character check, while "world.json" is refused here.
    if (!dot || strlen(dot + 1) != 6) return false;
    for (const char* c = dot + 1; *c; ++c)
        if (!isalnum(static_cast<unsigned char>(*c))) return false;
    return dot != name;
}

bool WriteFileReplacing(const char* path, const void* data, u64 size, s32* error) {
    // ".name.XXXXXX" beside it: listings skip dot names, so a crash mid-write
    // leaves nothing a loader takes for a file of its own.
    const char* slash = strrchr(path, '/');
    // Length of the folder part with its slash: for "/a/b.txt" it is 3, which gives
    // "/a/.b.txt.XXXXXX". Staying in the same folder keeps the rename within one file system.
    const int folder = slash ? int(slash - path + 1) : 0;
    char temporary[4096];
    const int n = snprintf(temporary, sizeof(temporary), "%.*s.%s.XXXXXX", folder, path, path + folder);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(temporary)) {
        *error = ENAMETOOLONG;
        return false;
    }
    // mkostemp replaces the X's in place, so from here on temporary holds the real name.
    const int fd = mkostemp(temporary, O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    const u8* bytes = static_cast<const u8*>(data);
    u64 done = 0;
    bool ok = true;
    while (ok && done < size) {
        const ssize_t w = write(fd, bytes + done, size - done);
        if (w < 0 && errno == EINTR) continue;
        // A write of 0 bytes sets no errno and would loop forever, so it is turned into EIO.
        if (w <= 0) {
            *error = w < 0 ? errno : EIO;
            ok = false;
        } else {
            done += static_cast<u64>(w);
        }
    }
    // The new bytes must be on disk before the name points at them.
    if (ok && fsync(fd) != 0) {
        *error = errno;
        ok = false;
    }
    // The descriptor is closed even after a failure; testing ok keeps the first error from being
    // overwritten.
    if (close(fd) != 0 && ok) {
        *error = errno;
        ok = false;
    }
    if (ok && rename(temporary, path) != 0) {
        *error = errno;
        ok = false;
    }
    if (!ok) unlink(temporary);
    return ok;
}

FileHandle CreateTemporaryFile(const char* prefix, char* path, u32 capacity, s32* error) {
    FileHandle file;
    const int n = snprintf(path, capacity, "%sXXXXXX", prefix);
    if (n < 0 || static_cast<u32>(n) >= capacity) {
        // snprintf has left a cut name here; it is emptied so nobody takes it for a file.
        if (capacity) path[0] = 0;
        *error = ENAMETOOLONG;
        return file;
    }
    file.fd = mkostemp(path, O_CLOEXEC);
    if (file.fd < 0) {
        *error = errno;
        path[0] = 0;
    }
    return file;
}

// On failure part of the data may already be in the file, and the position has moved on.
bool WriteFile(FileHandle file, const void* data, u64 size, s32* error) {
    const u8* bytes = static_cast<const u8*>(data);
    u64 done = 0;
    while (done < size) {
        const ssize_t w = write(file.fd, bytes + done, size - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            *error = w < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<u64>(w);
    }
    return true;
}

bool SyncAndCloseFile(FileHandle& file, s32* error) {
    bool ok = true;
    if (fsync(file.fd) != 0) {
        *error = errno;
        ok = false;
    }
    // Closes even when fsync failed, and then reports the fsync error.
    if (close(file.fd) != 0 && ok) {
        *error = errno;
        ok = false;
    }
    file.fd = -1;
    return ok;
}

bool LinkFileNew(const char* from, const char* to, s32* error) {
    if (link(from, to) == 0) return true;
    *error = errno;
    return false;
}

bool RenameFile(const char* from, const char* to, s32* error) {
    if (rename(from, to) == 0) return true;
    *error = errno;
    return false;
}

bool RemoveFile(const char* path, s32* error) {
    if (unlink(path) == 0) return true;
    *error = errno;
    return false;
}

const char* FileErrorText(s32 code) {
    // Tested first, because this code is the program's own and no errno value.
    if (code == kErrorNotRegularFile) return "not a regular file";
    const char* text = ErrorText(code);
    return text ? text : "unknown error";
}

bool ListFolder(const char* path, FolderVisitor visit, void* user, s32* error) {
    DIR* dir = opendir(path);
    if (!dir) {
        *error = errno;
        return false;
    }
    // Belongs to dir and is closed by closedir.
    const int fd = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (!strcmp(name, ".") || !strcmp(name, "..")) continue;
        // Links are followed, so a link to a folder lists as a folder.
        struct stat st;
        FolderEntryKind kind = FolderEntryKind::Other;
        // Names are looked up relative to the open folder, so the working directory plays no part.
        // If the lookup fails, as for a broken link, the entry stays Other.
        if (fstatat(fd, name, &st, 0) == 0) {
            if (S_ISREG(st.st_mode))
                kind = FolderEntryKind::File;
            else if (S_ISDIR(st.st_mode))
                kind = FolderEntryKind::Folder;
        }
        // name points into the entry readdir returned and may be overwritten by the next round, so
        // a visitor that keeps it must copy it.
        visit(user, name, kind);
    }
    closedir(dir);
    return true;
}

}  // namespace tavik::os
