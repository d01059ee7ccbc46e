/*
 * Checks how a client library is loaded into a TarvelApiBinding and released again, and what state
 * the program is in when it started without one. The fixture names a trace file in an environment
 * variable, loads one library variant by its folder and compares the trace with the load and
 * unload lines it expects. The tests outside the fixture read the globals that start-up left
 * behind, so they depend on no library having been bound to those globals.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "core/os/os_module.h"
#include "support/harness.h"
#include "tavik/core/heap.h"
#include "tavik/platform/tarvel.h"

namespace tavik {
namespace {

// Loading and unloading of the stand-in library are traced into a file.
class TarvelBinding : public ::testing::Test {
protected:
    void SetUp() override {
        m_trace = test::UserFolder() + "tarvel_trace.txt";
        // The file outlives a test, so it is deleted first; lines of an earlier run would
        // otherwise count as loads of this one.
        remove(m_trace.c_str());
        setenv("TAVIK_TARVEL_TRACE", m_trace.c_str(), 1);
    }
    void TearDown() override { unsetenv("TAVIK_TARVEL_TRACE"); }
    std::string Trace() const { return test::ReadFile(m_trace); }
    static std::string Library(const char* variant) {
        return std::string(TAVIK_TARVEL_DIR) + "/" + variant + "/" + kTarvelApiFileName;
    }

    std::string m_trace;
};

TEST_F(TarvelBinding, LibraryWithOurVersionFillsEverySlotWithItsExport) {
    TarvelApiBinding binding;
    LoadTarvelApi(Library("good").c_str(), binding);
    ASSERT_NE(binding.module, nullptr);
    ASSERT_NE(binding.api, nullptr);
    EXPECT_EQ(binding.version, 1u);

    const os::ModuleHandle module{binding.module};
    // Reads the table as an array of pointers, so that slot n is the nth pointer. This needs a
    // table made of function pointers alone, with no other field between them.
    const void* const* slots = reinterpret_cast<const void* const*>(binding.api);
    EXPECT_EQ(slots[0], os::FindModuleSymbol(module, "TarvelApi_ConfigureGlobal"));
    EXPECT_EQ(slots[22], os::FindModuleSymbol(module, "TarvelApi_EncodeBase64"));
// Of the five arguments the index and the name are used; #name turns the name into the text for
// the symbol lookup. The semicolon is part of the macro because the list is expanded without one.
#define tqEXPECT_SLOT(slot, member, name, result, params) \
    EXPECT_EQ(slots[slot], os::FindModuleSymbol(module, #name)) << #name;
    tqTARVEL_API_SLOTS(tqEXPECT_SLOT)
#undef tqEXPECT_SLOT

        ReleaseTarvelApi(binding);
    EXPECT_EQ(binding.module, nullptr);
    EXPECT_EQ(binding.api, nullptr);
    EXPECT_EQ(Trace(), "load\nunload\n");
}

struct UnavailableCase {
    const char* variant;
    u32 version;             // the word after loading
    bool loaded;             // the library stays loaded without a table
    const char* traceAfter;  // after loading and two releases
};

TEST_F(TarvelBinding, LibraryWithoutUsableTableLeavesPlatformUnavailable) {
    // The version word tells the two loaded cases apart: v2 keeps the 2 although its table is
    // refused, noentry stays at 0.
    const UnavailableCase cases[] = {
        {"nolib", 0, false, ""},
        {"noentry", 0, true, "load\nunload\n"},
        {"v2", 2, true, "load\nunload\n"},
    };
    for (const UnavailableCase& c : cases) {
        SCOPED_TRACE(c.variant);
        // SetUp ran once for the whole loop, so the previous case's trace has to go here.
        remove(m_trace.c_str());
        TarvelApiBinding binding;
        LoadTarvelApi(Library(c.variant).c_str(), binding);
        EXPECT_EQ(binding.api, nullptr);
        EXPECT_EQ(binding.version, c.version);
        EXPECT_EQ(binding.module != nullptr, c.loaded);
        ReleaseTarvelApi(binding);
        ReleaseTarvelApi(binding);  // a second unbinding releases nothing
        EXPECT_EQ(binding.module, nullptr);
        EXPECT_EQ(Trace(), c.traceAfter);
    }
}

TEST_F(TarvelBinding, LibraryOnlyConfiguresOnceAndRefusesNull) {
    TarvelApiBinding binding;
    LoadTarvelApi(Library("good").c_str(), binding);
    ASSERT_NE(binding.api, nullptr);
    // Static, because a lambda that becomes a plain function pointer cannot capture a local. It
    // keeps its text between repeated runs, hence the clear.
    static std::string s_lines;
    s_lines.clear();
    const TarvelApiCallbacks callbacks{nullptr, nullptr, [](s32, const char* text) {
                                           s_lines += text;
                                           s_lines += '\n';
                                       }};
    binding.api->ConfigureGlobal(&callbacks);
    // This call comes after a successful one and is still reported as a null pointer, so null is
    // tested before repetition. Both complaints arrive through the callbacks of the first call.
    binding.api->ConfigureGlobal(nullptr);
    binding.api->ConfigureGlobal(&callbacks);
    ReleaseTarvelApi(binding);
    EXPECT_EQ(s_lines,
              "Called ConfigureGlobal with a null pointer!\nCalled ConfigureGlobal more than once!\n"
              "TarvelApi unloading\n");
}

// Nothing beside this test program: start-up reached main with an empty table.
TEST(TarvelStartup, NoLibraryBesideTheProgramLeavesTheTableEmpty) {
    EXPECT_FALSE(TarvelApiAvailable());
    EXPECT_EQ(g_tarvelApi, nullptr);
    EXPECT_EQ(g_tarvelApiVersion, 0u);
    EXPECT_FALSE(g_tarvelLock.dbg_IsLocked());
    const MemoryTag tag = TarvelApiMemoryTag();
    // Ids start at 1 and names are looked up from 0. The assertion stops id 0 from wrapping around
    // to a huge index.
    ASSERT_NE(tag.id, 0u);
    EXPECT_STREQ(GetMemoryTagName(tag.id - 1), "TarvelApi");
}

TEST(TarvelStartup, ExecutableFolderHoldsThisProgram) {
    char folder[4096];
    ASSERT_TRUE(os::GetExecutableFolder(folder, sizeof(folder)));
    const std::string f = folder;
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f.front(), '/');
    EXPECT_EQ(f.back(), '/');
    char tiny[4];
    // Four bytes hold three characters and the terminator, too few for the path. The failure must
    // leave an empty string, not a cut path.
    EXPECT_FALSE(os::GetExecutableFolder(tiny, sizeof(tiny)));
    EXPECT_STREQ(tiny, "");
}

}  // namespace
}  // namespace tavik
