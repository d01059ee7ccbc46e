#include "forceseatmi/forceseatmi.h"

#include <cstdio>
#include <cstdlib>

#include "tavik/core/log.h"

namespace {

template <class Fn>
bool Resolve(tavik::os::ModuleHandle library, const char* name, Fn& out) {
    out = reinterpret_cast<Fn>(tavik::os::FindModuleSymbol(library, name));
    return out != nullptr;
}

tavik::os::ModuleHandle OpenLibrary() {
    const char* folder = std::getenv(FORCESEATMI_SDK_FOLDER_SETTING);
    if (folder && folder[0]) {
        char path[4096];
        const int n = std::snprintf(path, sizeof(path), "%s/%s", folder, FORCESEATMI_LIBRARY_NAME);
        if (n > 0 && size_t(n) < sizeof(path))
            if (tavik::os::ModuleHandle library = tavik::os::LoadModule(path)) return library;
    }
    return tavik::os::LoadModule(FORCESEATMI_LIBRARY_NAME);
}

}  // namespace

bool ForceSeatMI_LoadApi(ForceSeatApi& api) {
    api = ForceSeatApi();
    api.library = OpenLibrary();
    if (!api.library) return false;
#define tqFSMI_RESOLVE(name) Resolve(api.library, #name, api.name)
    const bool all = tqFSMI_RESOLVE(ForceSeatMI_Create) && tqFSMI_RESOLVE(ForceSeatMI_Delete) &&
                     tqFSMI_RESOLVE(ForceSeatMI_BeginMotionControl) && tqFSMI_RESOLVE(ForceSeatMI_EndMotionControl) &&
                     tqFSMI_RESOLVE(ForceSeatMI_GetPlatformInfoEx) && tqFSMI_RESOLVE(ForceSeatMI_SendTelemetry) &&
                     tqFSMI_RESOLVE(ForceSeatMI_SendTopTablePosLog) && tqFSMI_RESOLVE(ForceSeatMI_SendTopTablePosPhy) &&
                     tqFSMI_RESOLVE(ForceSeatMI_SendTopTableMatrixPhy) &&
                     tqFSMI_RESOLVE(ForceSeatMI_SendTactileFeedbackEffects);
#undef tqFSMI_RESOLVE
    if (all) return true;
    tqLogWarn("motion", "The ForceSeatMI library lacks an entry point; the platform stays idle");
    ForceSeatMI_ReleaseApi(api);
    return false;
}

void ForceSeatMI_ReleaseApi(ForceSeatApi& api) {
    tavik::os::FreeModule(api.library);
    api = ForceSeatApi();
}
