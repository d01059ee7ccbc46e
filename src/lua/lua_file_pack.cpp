/*
 * Serves Lua modules from a file pack: Load opens the named file and passes on its bytes uncopied,
 * and Done closes it once the chunk is compiled.
 */
#include "tavik/lua/lua_file_pack.h"

#include "tavik/core/alloc/scope.h"
#include "tavik/core/blob/file_pack.h"

namespace tavik {

namespace {
struct PackModule {
    PackageData data;  // first: Done gets its address back
    void* handle;
};
}  // namespace

FilePackModules::FilePackModules(FilePack* pack) : m_pack(pack), m_loader{this, &Load, &Done, nullptr} {}

PackageData* FilePackModules::Load(Scope& scratch, void* userData, const char* moduleName) {
    auto* self = static_cast<FilePackModules*>(userData);
    auto* module = scratch.Alloc<PackModule>();
    *module = {{moduleName, nullptr, 0}, nullptr};
    // Null data tells the package loader callback that the file was not found; it still calls
    // Done.
    if (!self->m_pack || !moduleName) return &module->data;
    const u8* bytes = nullptr;
    u32 size = 0;
    module->handle = self->m_pack->OpenRead(moduleName, &bytes, &size, true);
    // An empty file is an empty module, not a missing one.
    static const char kEmptyChunk[] = "\n";
    // The callback refuses numBytes 0, so a file of size 0 goes out as one newline, numBytes 1.
    if (module->handle)
        module->data = size ? PackageData{moduleName, bytes, size} : PackageData{moduleName, kEmptyChunk, 1};
    return &module->data;
}

void FilePackModules::Done(void* userData, PackageData* data) {
    auto* self = static_cast<FilePackModules*>(userData);
    auto* module = reinterpret_cast<PackModule*>(data);
    // Null after a miss, so there is nothing to close.
    if (module->handle) self->m_pack->Close(module->handle);
    module->handle = nullptr;
}

}  // namespace tavik
