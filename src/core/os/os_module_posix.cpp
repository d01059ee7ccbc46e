/*
 * Wraps the dynamic loader and finds the program's folder by reading the /proc/self/exe link.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <cstring>

#include "core/os/os_module.h"

namespace tavik::os {

ModuleHandle LoadModule(const char* path) {
    if (!path || !path[0]) return {};
    return ModuleHandle{dlopen(path, RTLD_NOW | RTLD_LOCAL)};
}

void* FindModuleSymbol(ModuleHandle module, const char* name) {
    if (!module || !name) return nullptr;
    return dlsym(module.handle, name);
}

void FreeModule(ModuleHandle& module) {
    if (!module) return;
    dlclose(module.handle);
    module.handle = nullptr;
}

bool GetExecutableFolder(char* out, u32 capacity) {
    if (!out || capacity == 0) return false;
    out[0] = 0;
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    // readlink cuts a long target without saying so, so a full buffer counts as too long. It adds
    // no terminator either.
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof(path) - 1)) return false;
    path[n] = 0;
    char* slash = strrchr(path, '/');
    if (!slash) return false;
    // Counts the slash: "/opt/game/run" gives 10, for "/opt/game/", and needs a capacity of 11.
    const size_t length = static_cast<size_t>(slash - path) + 1;
    if (length + 1 > capacity) return false;
    memcpy(out, path, length);
    out[length] = 0;
    return true;
}

}  // namespace tavik::os
