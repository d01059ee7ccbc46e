#pragma once
// Reading files: opened read-only, read with positioned reads that block the
// calling thread (the blob loader runs them in background-pool jobs).
// Writing user files: whole, through a temporary file and a rename.
#include "tavik/core/types.h"

namespace tavik::os {

struct FileHandle {
    s32 fd = -1;
    explicit operator bool() const { return fd >= 0; }
};

// The error code of a path that names something other than a regular file
// or a folder (a FIFO, a device, a socket).
constexpr s32 kErrorNotRegularFile = -1;

// An existing regular file, for sequential reading; anything else is refused
// without waiting (opening a FIFO would wait for a writer). On failure the
// handle is closed and *error holds the system's error code, EISDIR or
// kErrorNotRegularFile.
FileHandle OpenFileRead(const char* path, s32* error);
bool GetFileSize(FileHandle file, u64* size, s32* error);
// A file's status change and last modification times, in whole seconds
// since 1970; false with *error.
struct FileTimes {
    s64 changed = 0;
    s64 modified = 0;
};
bool GetFileTimes(const char* path, FileTimes* times, s32* error);
// Reads size bytes at offset, going on after short reads, until done or the
// end of the file. Returns the bytes read, or -1 with *error.
s64 ReadFileAt(FileHandle file, void* buffer, u64 size, u64 offset, s32* error);
void CloseFile(FileHandle& file);

// Reads a small text file (system and kernel files) whole, up to
// capacity - 1 bytes, and zero-terminates it; false when it cannot be opened
// or a read fails.
bool ReadSmallTextFile(const char* path, char* out, u32 capacity, u32* length);

// Files the program writes for the user: the bytes go to a temporary file
// beside path, which is then renamed over it, so path holds either the old or
// the whole new content. The temporary's name starts with "." (see
// IsTemporaryName). False with *error; the temporary file is removed.
bool WriteFileReplacing(const char* path, const void* data, u64 size, s32* error);
// True for a file name WriteFileReplacing may have left behind: a name
// starting with ".", or one ending in "." and six letters or digits (the
// form of older temporaries). Loaders of a folder skip such names.
bool IsTemporaryName(const char* name);

// Files written a block at a time (records): a new file named prefix plus six
// random characters, for writing; path receives its name. Closed handle and
// *error on failure.
FileHandle CreateTemporaryFile(const char* prefix, char* path, u32 capacity, s32* error);
// Writes all size bytes at the file's position, going on after short writes;
// false with *error.
bool WriteFile(FileHandle file, const void* data, u64 size, s32* error);
// Flushes the file to disk and closes it; false with *error when either
// fails (the handle is closed in every case).
bool SyncAndCloseFile(FileHandle& file, s32* error);
// Gives the file from a second name to; fails with EEXIST instead of
// replacing a file that is already there.
bool LinkFileNew(const char* from, const char* to, s32* error);

// Renames from over to (same file system); false with *error.
bool RenameFile(const char* from, const char* to, s32* error);
// Removes a file; false with *error.
bool RemoveFile(const char* path, s32* error);

// Folder listing. Other: anything that is neither a regular file nor a
// folder (FIFOs, devices, sockets, broken links).
enum class FolderEntryKind { File, Folder, Other };
using FolderVisitor = void (*)(void* user, const char* name, FolderEntryKind kind);
// Visits the entries of path except "." and "..", in the order the system
// lists them; false with *error when the folder cannot be opened.
bool ListFolder(const char* path, FolderVisitor visit, void* user, s32* error);

// The system's text for an error code (or for kErrorNotRegularFile), never null.
const char* FileErrorText(s32 code);

}  // namespace tavik::os
