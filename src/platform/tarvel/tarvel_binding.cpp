/*
 * Finds the Tarvel library beside the executable, asks its entry point for the function table and
 * publishes it in g_tarvelApi. BindTarvelApi must run before anything reads the table, and
 * UnbindTarvelApi withdraws the table before unloading the module. If a step fails the table stays
 * null, which TarvelApiAvailable reports as no library.
 */
#include <cstdio>

#include "core/os/os_module.h"
#include "tavik/platform/tarvel.h"

namespace tavik {

const TarvelApiFunctions* g_tarvelApi = nullptr;
u32 g_tarvelApiVersion = 0;

namespace {
constinit TarvelApiBinding g_tarvelBinding;
}  // namespace

bool TarvelApiAvailable() { return g_tarvelApi != nullptr; }

void LoadTarvelApi(const char* path, TarvelApiBinding& binding) {
    os::ModuleHandle module = os::LoadModule(path);
    if (!module) return;
    // Stored before the entry point is looked up, so ReleaseTarvelApi can unload the module even
    // when no usable table comes from it.
    binding.module = module.handle;
    auto entry = reinterpret_cast<TarvelApiLoadFunctions>(os::FindModuleSymbol(module, kTarvelApiEntryPoint));
    if (!entry) return;
    const TarvelApiFunctions* api = entry(&binding.version);
    // A table of another interface version has other slots.
    if (binding.version == kTarvelApiVersion) binding.api = api;
}

void ReleaseTarvelApi(TarvelApiBinding& binding) {
    // Cleared first: nothing may call into a library on its way out.
    binding.api = nullptr;
    os::ModuleHandle module{binding.module};
    binding.module = nullptr;
    os::FreeModule(module);
}

void BindTarvelApi() {
    char folder[4096];
    char path[4096 + 32];
    if (os::GetExecutableFolder(folder, sizeof(folder))) {
        // The parts are joined without a separator, so the folder must end in one. A result of
        // sizeof(path) or more means the path was cut off, and nothing is loaded.
        const int n = snprintf(path, sizeof(path), "%s%s", folder, kTarvelApiFileName);
        if (n > 0 && static_cast<size_t>(n) < sizeof(path)) LoadTarvelApi(path, g_tarvelBinding);
    }
    g_tarvelApi = g_tarvelBinding.api;
    g_tarvelApiVersion = g_tarvelBinding.version;
}

void UnbindTarvelApi() {
    g_tarvelApi = nullptr;
    ReleaseTarvelApi(g_tarvelBinding);
}

}  // namespace tavik
