#pragma once
// Shared libraries loaded at run time, and the folder of the running program.
#include "tavik/core/types.h"

namespace tavik::os {

struct ModuleHandle {
    void* handle = nullptr;
    explicit operator bool() const { return handle != nullptr; }
};

// Loads the library at path with every symbol resolved now and none made
// visible to later loads; an empty handle when it cannot be loaded.
ModuleHandle LoadModule(const char* path);
// The address of an exported symbol, null when the module lacks it.
void* FindModuleSymbol(ModuleHandle module, const char* name);
// Releases the module and clears the handle; an empty handle is left alone.
void FreeModule(ModuleHandle& module);

// The running program's own folder, ending in '/'; false (and an empty text)
// when it cannot be read or does not fit.
bool GetExecutableFolder(char* out, u32 capacity);

}  // namespace tavik::os
