#pragma once
#include "tavik/core/types.h"

namespace tavik {

// "v0.41j " + build date + " " + build hash (%08X) + the build description.
struct AppVersionString {
    AppVersionString();
    char text[84];
    u32 buildHash;
};

extern const AppVersionString g_appVersion;

}  // namespace tavik
