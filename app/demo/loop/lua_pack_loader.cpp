/*
 * Reads Lua modules out of a file pack for the package loader. The module name is bounded, turned
 * into a path and checked before the pack is opened; the bytes are then copied to the heap. A
 * failure returns a chunk with null data, and a loaded chunk must go back through LuaPackRelease.
 */
#include "loop/lua_pack_loader.h"

#include <cstring>

#include "loop/game_systems_texts.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/blob/asset_path.h"
#include "tavik/core/blob/file_pack.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"

namespace tavik {

PackageData* LuaPackLoader(Scope& scratch, void* pack, const char* moduleName) {
    using namespace lua_pack_loader;
    auto* chunk = scratch.Alloc<PackageData>();
    *chunk = {nullptr, nullptr, 0};
    auto* filePack = static_cast<FilePack*>(pack);
    if (!filePack || !moduleName) return chunk;

    // The count stops at the buffer size, so a name without an end is not read further. The
    // longest accepted name has 242 characters.
    const size_t length = strnlen(moduleName, kNameBuffer);
    if (!tqVerifyMsg(length < kMaxNameLength, "strlen(name) < 256-13")) {
        tqLogError(game_systems_texts::kChannel, game_systems_texts::kModuleNameTooLong, u32(length), moduleName);
        return chunk;
    }
    char path[kNameBuffer];
    for (size_t i = 0; i <= length; ++i) path[i] = moduleName[i] == ':' ? '/' : moduleName[i];
    // Checked after the replacement, because "a:..:b" only becomes "a/../b" there.
    if (!IsSafeRelativeName(path)) {
        tqLogError(game_systems_texts::kChannel, game_systems_texts::kModuleNameUnsafe, path);
        return chunk;
    }

    const u8* bytes = nullptr;
    u32 size = 0;
    void* file = filePack->OpenRead(path, &bytes, &size, true);
    if (!file) return chunk;
    // Added in 64 bits, so the largest u32 size does not wrap to 0.
    auto* copy = static_cast<char*>(AlignedMalloc(u64(size) + 1, 1, memory_tags::kGame));
    if (size) memcpy(copy, bytes, size);
    copy[size] = 0;
    filePack->Close(file);
    // An empty file is an empty module, not a missing one.
    if (size == 0) {
        copy[0] = '\n';
        size = 1;
    }
    *chunk = {moduleName, copy, size};
    return chunk;
}

void LuaPackRelease(void*, PackageData* chunk) {
    if (!chunk || !chunk->data) return;
    AlignedFree(const_cast<void*>(chunk->data));
    // Makes a second release of the same chunk do nothing.
    chunk->data = nullptr;
}

PackageLoader MakeLuaPackLoader(FilePack* pack) { return {pack, &LuaPackLoader, &LuaPackRelease, nullptr}; }

}  // namespace tavik
