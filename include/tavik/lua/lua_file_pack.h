#pragma once
// A package loader that reads modules from a file pack, by the name given to
// require ("game.lua"). The pack's bytes are closed once compiled or refused.
#include "tavik/lua/lua.h"

namespace tavik {

class FilePack;

class FilePackModules {
public:
    explicit FilePackModules(FilePack* pack);
    FilePackModules(const FilePackModules&) = delete;
    FilePackModules& operator=(const FilePackModules&) = delete;

    PackageLoader* Loader() { return &m_loader; }

private:
    static PackageData* Load(Scope& scratch, void* userData, const char* moduleName);
    static void Done(void* userData, PackageData* data);

    FilePack* m_pack;
    PackageLoader m_loader;
};

}  // namespace tavik
