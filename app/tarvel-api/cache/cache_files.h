#pragma once
// The library's local cache: a root folder, "Tarvel/" in the application-
// data folder (the current folder when there is none or it cannot be made),
// and one folder per kind of cache in it. A cache file is its text alone, no
// header and no terminator; read back, the text ends at its first NUL.
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

inline constexpr char kCacheRootFolder[] = "Tarvel/";
inline constexpr char kRomCacheFolder[] = "nftdb/";
inline constexpr char kRamCacheFolder[] = "nftramdb/";
inline constexpr char kItemCacheFolder[] = "itemdb/";
inline constexpr char kItemMetadataCacheFolder[] = "itemdb/Zindra/";

// Longer paths are refused rather than handed to the system.
inline constexpr u32 kMaxCachePathLength = 4095;
// Cache texts are small; a larger file is not one of ours.
inline constexpr u64 kMaxCacheFileBytes = 16ull << 20;

// "<application data>/Tarvel/", created; "" when that cannot be had.
rde::string ResolveCacheRoot();
// root + folder, created when missing; false when it cannot be.
bool MakeCacheFolder(const rde::string& root, const char* folder, rde::string& path);

// The file's text up to its first NUL; false when it cannot be read or is
// over the cap (logged).
bool ReadCacheFile(const char* path, rde::string& text);

// Writes text as root + folder + name through a temporary file. A name with
// a "/" or ".." and a path over the limit are refused with a log line; a
// failed write is not reported to the caller (false).
bool SaveCacheFile(const rde::string& root, const char* folder, const char* name, const rde::string& text);

// Calls visit(user, name) for each entry of the folder but the temporary
// names of interrupted writes (os::IsTemporaryName: any name starting with
// "." among them); nothing when it cannot be listed.
void ListCacheFolder(const rde::string& path, void (*visit)(void* user, const char* name), void* user);

}  // namespace tavik
