#pragma once
#include "tavik/core/types.h"

namespace tavik {

// "v0.41j " + build date + " " + build hash (%08X) + the build description.
struct AppVersionString {
    AppVersionString();
    char text[84];
    u32 buildHash;
};

inline constexpr const char* kAppBuildDescription = " Steam Demo D3D11 Linux x64";
inline constexpr u32 kAppBuildHashSeed = 191627034u;

// Fnv32a of date + source time stamp + time + function, end to end, from the
// build-hash seed.
constexpr u32 AppBuildHash(const char* date, const char* sourceTimestamp, const char* time, const char* function);
// Writes the version text for a build date and hash.
void FormatAppVersion(char (&text)[84], const char* date, u32 buildHash);

extern const AppVersionString g_appVersion;

}  // namespace tavik

#include "tavik/core/hash.h"

constexpr tavik::u32 tavik::AppBuildHash(const char* date, const char* sourceTimestamp, const char* time,
                                         const char* function) {
    return Fnv32a(function, Fnv32a(time, Fnv32a(sourceTimestamp, Fnv32a(date, kAppBuildHashSeed))));
}
