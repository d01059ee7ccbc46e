// The game's package loader over a real "game" pack: module names with ':'
// folders, missing modules, names too long for its buffer and names that
// would leave the pack.
#include <algorithm>
#include <string>

#include "blob/blob_support.h"
#include "loop/lua_pack_loader.h"
#include "lua/lua_support.h"
#include "tavik/core/blob/asset_path.h"
#include "tavik/core/blob/file_pack.h"

namespace tavik::test {
namespace {

// Writes a small pack, opens it and loads modules from it, first by calling the loader directly
// and then through a Lua state's require. The bool parameter picks the form in which the pack is
// written and opened, so each test runs on both. Every chunk is given back with LuaPackRelease
// while the pack is still open; TearDown then releases the pack.
class LuaPackLoaderTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        content::Content c;
        c.packs.push_back({"game",
                           {{"game.lua", Bytes("loaded_game = true")},
                            {"ui/menu", Bytes("menu_loaded = (menu_loaded or 0) + 1")},
                            {"empty.lua", {}}}});
        ASSERT_TRUE(blobs.Write(c, GetParam()));
        pack = blobs.Make(Form(GetParam())).OpenPack("game");
        ASSERT_NE(pack, nullptr);
    }
    void TearDown() override {
        // TearDown also runs after a failed ASSERT in SetUp, when the pack may still be null.
        if (pack) pack->Release();
    }

    Watchdog watchdog;
    BlobFixture blobs;
    FilePack* pack = nullptr;
};

TEST_P(LuaPackLoaderTest, ReadsModulesAndRefusesNamesOutsideThePack) {
    struct Case {
        std::string name;
        bool found;
        const char* expectedLog;  // null: none
    };
    // A ':' stands for a folder separator, so "ui:menu" and "ui/menu" both find the same entry.
    // "ui:..:game.lua" would lead back to a module that exists, yet it is refused for its "..".
    // The limit is 256 - 13 = 243, so a name of 243 characters is the shortest one that is too
    // long.
    const Case cases[] = {
        {"game.lua", true, nullptr},
        {"ui:menu", true, nullptr},
        {"ui/menu", true, nullptr},
        {"empty.lua", true, nullptr},
        {"absent.lua", false, nullptr},
        {"ui:..:game.lua", false, "Lua module name refused"},
        {"..:secret", false, "Lua module name refused"},
        {"/etc/passwd", false, "Lua module name refused"},
        // Long but allowed; kept short enough that the full path fits however
        // deep the checkout lies (a longer one is the pack's own assertion).
        {std::string(std::min<size_t>(100, kMaxAssetPath - 1 - blobs.Root().size() - 32), 'a'), false, nullptr},
        {std::string(243, 'a'), false, "Lua module name too long"},
        {std::string(600, 'a'), false, "Lua module name too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 40));
        LogCapture log;
        std::unique_ptr<ExpectAssertions> expect;
        if (c.name.size() >= lua_pack_loader::kMaxNameLength) expect = std::make_unique<ExpectAssertions>();
        LocalScope<256> scratch;
        PackageData* chunk = LuaPackLoader(scratch, pack, c.name.c_str());
        // A failed load still returns a chunk; its null data is what marks the failure.
        ASSERT_NE(chunk, nullptr);
        EXPECT_EQ(chunk->data != nullptr, c.found);
        if (c.found) {
            EXPECT_EQ(chunk->filename, c.name.c_str());
            // This holds for "empty.lua" too, although that file was written with no bytes.
            EXPECT_GT(chunk->numBytes, 0u);
        }
        if (c.expectedLog) {
            EXPECT_TRUE(log.Has(c.expectedLog));
        }
        if (expect) {
            EXPECT_TRUE(expect->Saw("strlen(name) < 256-13"));
        }
        // Release is also called for chunks that were not found, so it has to accept null data.
        LuaPackRelease(pack, chunk);
        EXPECT_EQ(chunk->data, nullptr);
    }
}

TEST_P(LuaPackLoaderTest, RequireGoesThroughThePack) {
    // The state is given the addresses of loader and handler, so both are declared first and
    // outlive it.
    PackageLoader loader = MakeLuaPackLoader(pack);
    ErrorAnswers errors;
    LuaErrorHandler handler{&errors, &ErrorAnswers::OnError};
    LuaState state(&loader, &handler);
    EXPECT_EQ(loader.owner, &state);
    EXPECT_TRUE(LuaRequire(state, "game.lua"));
    EXPECT_TRUE(LuaRequire(state, "ui:menu"));
    // menu_loaded goes up with each run of its module, so 1 proves that the chunk was executed
    // exactly once.
    EXPECT_TRUE(LuaDoString(state, "assert(loaded_game and menu_loaded == 1)", "check"));
    LogCapture log;
    EXPECT_FALSE(LuaRequire(state, "missing"));
    EXPECT_TRUE(log.Has("file not found"));
}

INSTANTIATE_TEST_SUITE_P(BothForms, LuaPackLoaderTest, ::testing::Bool(), FormName);

}  // namespace
}  // namespace tavik::test
