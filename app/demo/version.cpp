#include "version.h"

#include <cstdio>
#include <cstring>

#include "tavik/core/assert.h"
#include "tavik/core/hash.h"

// The build stamp comes from the build system, so this unit rebuilds only
// when the build is configured again.
#ifndef TAVIK_BUILD_DATE
#define TAVIK_BUILD_DATE __DATE__
#endif
#ifndef TAVIK_BUILD_TIME
#define TAVIK_BUILD_TIME __TIME__
#endif
#ifndef TAVIK_SOURCE_TIMESTAMP
#define TAVIK_SOURCE_TIMESTAMP __TIMESTAMP__
#endif

namespace tavik {

void FormatAppVersion(char (&text)[84], const char* date, u32 buildHash) {
    snprintf(text, sizeof(text), "v0.41j %s %08X%s", date, buildHash, kAppBuildDescription);
}

AppVersionString::AppVersionString() {
    constexpr const char* kFunction = __PRETTY_FUNCTION__;
    constexpr u32 hash = AppBuildHash(TAVIK_BUILD_DATE, TAVIK_SOURCE_TIMESTAMP, TAVIK_BUILD_TIME, kFunction);
    buildHash = hash;
    FormatAppVersion(text, TAVIK_BUILD_DATE, buildHash);

    char stamp[256];
    snprintf(stamp, sizeof(stamp), "%s%s%s%s", TAVIK_BUILD_DATE, TAVIK_SOURCE_TIMESTAMP, TAVIK_BUILD_TIME, kFunction);
    tqAssertMsg(buildHash == Fnv32a(stamp, kAppBuildHashSeed), "buildHash == Fnv32a(stamp, 191627034)");
}

}  // namespace tavik
