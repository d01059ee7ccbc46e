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

namespace {
constexpr u32 kBuildHashSeed = 191627034u;
constexpr const char* kBuildDescription = " Linux x64";
}  // namespace

AppVersionString::AppVersionString() {
    constexpr const char* kFunction = __PRETTY_FUNCTION__;
    constexpr u32 hash =
        Fnv32a(kFunction, Fnv32a(TAVIK_BUILD_TIME, Fnv32a(TAVIK_SOURCE_TIMESTAMP, Fnv32a(TAVIK_BUILD_DATE, kBuildHashSeed))));
    buildHash = hash;
    snprintf(text, sizeof(text), "v0.41j %s %08X%s", TAVIK_BUILD_DATE, buildHash, kBuildDescription);

    char stamp[256];
    snprintf(stamp, sizeof(stamp), "%s%s%s%s", TAVIK_BUILD_DATE, TAVIK_SOURCE_TIMESTAMP, TAVIK_BUILD_TIME, kFunction);
    tqAssertMsg(buildHash == Fnv32a(stamp, kBuildHashSeed), "buildHash == Fnv32a(stamp, 191627034)");
}

const AppVersionString g_appVersion;

}  // namespace tavik
