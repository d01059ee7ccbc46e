#pragma once
// Paths of manifests, archives, loose asset files and loose pack files.
#include "tavik/core/types.h"

namespace tavik {

inline constexpr u32 kMaxAssetPath = 260;  // including the terminating zero

// root + [folder "/"] + [folder2 "/"] + name; an absent (null or empty)
// folder is left out. Null, with the buffer holding an empty string, when the
// whole path does not fit.
const char* FullPath(char (&out)[kMaxAssetPath], const char* root, const char* folder, const char* name,
                     const char* folder2);

// Appends `suffix` to the path in `out`; false, leaving `out` unchanged, when
// the result would not fit. A cut-short path would name another file.
bool AppendToPath(char (&out)[kMaxAssetPath], const char* suffix);

// {root}{data}/{data}.local_manifest and {root}{data}.bin.
const char* LocalManifestPath(char (&out)[kMaxAssetPath], const char* root, const char* dataName);
const char* ArchivePath(char (&out)[kMaxAssetPath], const char* root, const char* dataName);

// Names from data and requests become parts of paths: they must be relative
// and free of ".." parts. '/' and '\' both separate parts here.
bool IsSafeRelativeName(const char* name, u32 length);
bool IsSafeRelativeName(const char* name);

// The lookup key of a file in a pack: one leading '/' dropped, ASCII capitals
// made small, '/' turned into '\'. False when it does not fit.
bool NormalisePackFileName(const char* name, char (&out)[kMaxAssetPath]);

}  // namespace tavik
