// The built library as the game loads it: its table, its exports and its
// log file.
#include <elf.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/os/os_module.h"
#include "support/harness.h"
#include "tavik/platform/tarvel.h"

// Checks the built library from outside, first as an ELF file and then as a loaded module. The
// symbol test parses the file's bytes without loading it. The binding test loads it and compares
// each table slot with the export of the same name. The layout test compares sizes and offsets
// seen by C++ with those TarvelApiCLayout returns, so its index must follow the order of the array
// there. The log test loads the library in a child process and reports through exit status and
// stderr.
extern "C" size_t TarvelApiCLayout(int which);

namespace tavik {
namespace {

// The names of the symbols the file defines in its dynamic symbol table.
std::vector<std::string> DefinedDynamicSymbols(const std::string& path) {
    const std::string file = test::ReadFile(path);
    std::vector<std::string> names;
    // A file too short for an ELF header gives an empty list, which then fails the caller's count
    // check.
    if (file.size() < sizeof(Elf64_Ehdr)) return names;
    Elf64_Ehdr header;
    // Copied out rather than cast, since the string's bytes carry no alignment promise for the ELF
    // structs.
    memcpy(&header, file.data(), sizeof header);
    for (u32 i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr table;
        const u64 at = header.e_shoff + u64(i) * header.e_shentsize;
        if (at + sizeof table > file.size()) return names;
        memcpy(&table, file.data() + at, sizeof table);
        if (table.sh_type != SHT_DYNSYM) continue;
        Elf64_Shdr strings;
        // For a dynamic symbol table, sh_link is the index of the section holding its names.
        const u64 stringsAt = header.e_shoff + u64(table.sh_link) * header.e_shentsize;
        if (stringsAt + sizeof strings > file.size()) return names;
        memcpy(&strings, file.data() + stringsAt, sizeof strings);
        // Each Elf64_Sym takes 24 bytes, so a 72-byte section gives three passes; a partial entry
        // at the end is left out.
        for (u64 s = table.sh_offset; s + sizeof(Elf64_Sym) <= table.sh_offset + table.sh_size;
             s += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol;
            memcpy(&symbol, file.data() + s, sizeof symbol);
            // Undefined symbols are imports from other libraries; the table's reserved first entry
            // is skipped here too.
            if (symbol.st_shndx == SHN_UNDEF || symbol.st_name == 0) continue;
            names.push_back(file.c_str() + strings.sh_offset + symbol.st_name);
        }
    }
    return names;
}

TEST(TarvelLibrary, OnlyTheExportsLeaveTheLibrary) {
    const std::vector<std::string> names = DefinedDynamicSymbols(TAVIK_TARVEL_LIBRARY);
    // One export for each table slot, plus the entry point that hands out the table.
    EXPECT_EQ(names.size(), kTarvelApiSlotCount + 1);
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    for (const std::string& name : names) EXPECT_EQ(name.rfind("TarvelApi_", 0), 0u) << name;
}

TEST(TarvelLibrary, TheGamesBindingGetsTheTableInExportOrder) {
    TarvelApiBinding binding;
    LoadTarvelApi(TAVIK_TARVEL_LIBRARY, binding);
    ASSERT_NE(binding.api, nullptr);
    EXPECT_EQ(binding.version, 1u);
    const os::ModuleHandle module{binding.module};
    auto entry = reinterpret_cast<TarvelApiLoadFunctions>(os::FindModuleSymbol(module, kTarvelApiEntryPoint));
    ASSERT_NE(entry, nullptr);
    // Asking the entry point again gives the same table, not a second copy.
    EXPECT_EQ(entry(nullptr), binding.api);

    // Reading the table as an array works only while its members are pointers laid out in slot
    // order, ending in a null.
    const void* const* slots = reinterpret_cast<const void* const*>(binding.api);
#define tqEXPECT_SLOT(slot, member, name, result, params) \
    EXPECT_EQ(slots[slot], os::FindModuleSymbol(module, #name)) << #name;
    tqTARVEL_API_SLOTS(tqEXPECT_SLOT)
#undef tqEXPECT_SLOT
        EXPECT_EQ(slots[kTarvelApiSlotCount], nullptr);

    // The library's codecs answer through the table.
    char text[16] = {};
    // Two bytes make four digits, and the count of 5 includes the terminator.
    EXPECT_EQ(binding.api->EncodeBase16(text, sizeof text, "\x01\xab", 2), 5);
    EXPECT_STREQ(text, "01AB");

    ReleaseTarvelApi(binding);
}

// A C caller of the header sees the records and the table as C++ does.
TEST(TarvelLibrary, TheHeaderReadsTheSameAsC) {
    const size_t layouts[] = {sizeof(TarvelApiCallbacks),     sizeof(TarvelApiItem),
                              sizeof(TarvelItemDefinition),   sizeof(TarvelApiTextPair),
                              sizeof(TarvelLeaderboardEntry), offsetof(TarvelLeaderboardEntry, tags),
                              sizeof(TarvelApiFunctions),     offsetof(TarvelApiFunctions, EncodeBase64)};
    for (int i = 0; i < int(sizeof layouts / sizeof layouts[0]); ++i) EXPECT_EQ(TarvelApiCLayout(i), layouts[i]) << i;
}

// The library stays in a process once loaded, so its first load is watched
// in a fresh process.
TEST(TarvelLibrary, LogsIntoItsOwnFileOfTheApplicationDataFolder) {
    // The threadsafe style starts the test binary anew for the child, so no earlier test's load
    // carries over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The old log and txdb folder are removed before the load, so what is found afterwards comes
    // from this load. The results are read before the release and printed, so a failure shows
    // which of the three was missing.
    EXPECT_EXIT(
        {
            const std::string root = std::string(getenv("XDG_DATA_HOME")) + "/Tarvel/";
            const std::string log = root + "tarvel_log.txt";
            remove(log.c_str());
            // The transaction cache's folder is made by the load.
            std::filesystem::remove_all(root + "txdb");
            TarvelApiBinding binding;
            LoadTarvelApi(TAVIK_TARVEL_LIBRARY, binding);
            const bool loaded = binding.api != nullptr;
            const bool logged = test::ReadFile(log).find("Platform library loaded") != std::string::npos;
            const bool txdb = std::filesystem::is_directory(root + "txdb");
            ReleaseTarvelApi(binding);
            fprintf(stderr, "loaded %d logged %d txdb %d\n", loaded, logged, txdb);
            _exit(loaded && logged && txdb ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "loaded 1 logged 1 txdb 1");
}

}  // namespace
}  // namespace tavik
