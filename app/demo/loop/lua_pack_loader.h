#pragma once
// The Lua package loader over the "game" pack: require "ui:menu" reads the
// pack entry ui/menu. Names are copied with a bound and must stay inside the
// pack (no absolute names, no ".." parts).
#include "tavik/lua/lua.h"

namespace tavik {

class FilePack;

namespace lua_pack_loader {
constexpr u32 kNameBuffer = 512;
constexpr u32 kMaxNameLength = 256 - 13;  // longer names are refused
}  // namespace lua_pack_loader

// userData is the FilePack. The chunk is allocated in scratch; its bytes
// (null when the module is not in the pack) come from the heap.
PackageData* LuaPackLoader(Scope& scratch, void* pack, const char* moduleName);
// Frees a chunk's bytes.
void LuaPackRelease(void* pack, PackageData* chunk);

// A loader record over pack, for a LuaState that sets its owner.
PackageLoader MakeLuaPackLoader(FilePack* pack);

}  // namespace tavik
