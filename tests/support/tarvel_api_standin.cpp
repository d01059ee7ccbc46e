// Stands in for the platform client library in tests: the real table layout
// and entry point, ConfigureGlobal with its checks, and every other export
// returning its failure result. Variants: TAVIK_STANDIN_NO_ENTRY leaves the
// entry point out; TAVIK_STANDIN_VERSION changes the version it reports.
// Loading and unloading are appended to the file named by TAVIK_TARVEL_TRACE.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "tavik/platform/tarvel_api.h"

#ifndef TAVIK_STANDIN_VERSION
#define TAVIK_STANDIN_VERSION 1
#endif

using namespace tavik;

#define tqSTANDIN_EXPORT __attribute__((visibility("default")))

namespace {

TarvelApiCallbacks s_callbacks{};
bool s_configured = false;

void Trace(const char* text) {
    const char* path = getenv("TAVIK_TARVEL_TRACE");
    if (!path || !path[0]) return;
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (write(fd, text, strlen(text)) < 0) {
    }
    close(fd);
}

__attribute__((constructor)) void OnLoad() { Trace("load\n"); }
__attribute__((destructor)) void OnUnload() {
    // The game's log callback must still work while the library goes.
    if (s_configured && s_callbacks.log) s_callbacks.log(0, "TarvelApi unloading");
    Trace("unload\n");
}

}  // namespace

extern "C" {

tqSTANDIN_EXPORT void TarvelApi_ConfigureGlobal(const TarvelApiCallbacks* callbacks) {
    void (*log)(s32, const char*) = s_configured ? s_callbacks.log : (callbacks ? callbacks->log : nullptr);
    if (!callbacks) {
        if (log) log(0, "Called ConfigureGlobal with a null pointer!");
        return;
    }
    if (s_configured) {
        if (log) log(0, "Called ConfigureGlobal more than once!");
        return;
    }
    s_callbacks = *callbacks;
    s_configured = true;
}

tqSTANDIN_EXPORT TarvelApiHandle TarvelApi_Initialize(u32) { return nullptr; }
tqSTANDIN_EXPORT TarvelApiHandle TarvelApi_Initialize_Steam(u32, u64, u32, const void*) { return nullptr; }
tqSTANDIN_EXPORT void TarvelApi_Shutdown(TarvelApiHandle) {}
tqSTANDIN_EXPORT s32 TarvelApi_Ready(TarvelApiHandle, s32*) { return 0; }
tqSTANDIN_EXPORT s32 TarvelApi_IsLoggedIn(TarvelApiHandle) { return -1; }
tqSTANDIN_EXPORT const char* TarvelApi_GetRootDirectory(TarvelApiHandle) { return nullptr; }
tqSTANDIN_EXPORT s32 TarvelApi_Authorize(TarvelApiHandle) { return 0; }
tqSTANDIN_EXPORT s32 TarvelApi_Poll(TarvelApiHandle) { return 0; }
tqSTANDIN_EXPORT const char* TarvelApi_GetCurrentUser(TarvelApiHandle) { return nullptr; }
tqSTANDIN_EXPORT const char* TarvelApi_GetCurrentPersonaName(TarvelApiHandle) { return nullptr; }
tqSTANDIN_EXPORT void TarvelApi_Unused11() {}
tqSTANDIN_EXPORT s32 TarvelApi_GetAllItems(TarvelApiHandle, s32, TarvelApiItem*, s32, const char*) { return -1; }
tqSTANDIN_EXPORT s32 TarvelApi_GetAllItemDefinitions(TarvelApiHandle, TarvelApiTextPair*, s32, const char*) {
    return -1;
}
tqSTANDIN_EXPORT s32 TarvelApi_GetAllItemRam(TarvelApiHandle, TarvelApiTextPair*, s32, const char*) { return -1; }
tqSTANDIN_EXPORT s32 TarvelApi_SetItemRam(TarvelApiHandle handle, const TarvelApiTextPair*, s32, const char*) {
    return handle ? -1 : 0;
}
tqSTANDIN_EXPORT TarvelApiLeaderboard TarvelApi_FindLeaderboard(TarvelApiHandle, const char*) { return nullptr; }
tqSTANDIN_EXPORT s32 TarvelApi_GetLeaderboardData(TarvelApiHandle, TarvelApiLeaderboard, s32, s32,
                                                  TarvelApiLeaderboardCallback, void*) {
    return 0;
}
tqSTANDIN_EXPORT s32 TarvelApi_UploadLeaderboardData(TarvelApiHandle, TarvelApiLeaderboard, const s32*, s32, const s32*,
                                                     s32) {
    return 0;
}
tqSTANDIN_EXPORT s32 TarvelApi_DecodeBase16(void*, s32, const char*, s32) { return 0; }
tqSTANDIN_EXPORT s32 TarvelApi_EncodeBase16(char*, s32, const void*, s32) { return 0; }
tqSTANDIN_EXPORT s32 TarvelApi_DecodeBase64(void*, s32, const char*, s32) { return -1; }
tqSTANDIN_EXPORT s32 TarvelApi_EncodeBase64(char*, s32, const void*, s32) { return -1; }

#ifndef TAVIK_STANDIN_NO_ENTRY
tqSTANDIN_EXPORT const TarvelApiFunctions* TarvelApi_LoadFunctions(u32* version) {
    static const TarvelApiFunctions table = {
#define tqSTANDIN_SLOT(slot, member, name, result, params) &name,
        tqTARVEL_API_SLOTS(tqSTANDIN_SLOT)
#undef tqSTANDIN_SLOT
    };
    if (version) *version = TAVIK_STANDIN_VERSION;
    return &table;
}
#endif

}  // extern "C"
