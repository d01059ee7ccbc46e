// The package loader: pack modules first, their messages, reloading after a
// compile error, and search paths that never reach the working directory.
#include <filesystem>
#include <fstream>
#include <map>

#include "blob/blob_support.h"
#include "lua/lua_support.h"
#include "tavik/core/log.h"
#include "tavik/lua/lua_file_pack.h"

namespace tavik::test {
namespace {

// Modules from memory; each load takes the next source of the module's list.
struct MemoryModules {
    std::map<std::string, std::vector<std::string>> sources;
    std::map<std::string, int> loads;
    int outstanding = 0;  // loads not yet given back with done
    PackageLoader loader{this, &Load, &Done, nullptr};

    static PackageData* Load(Scope& scratch, void* user, const char* name) {
        auto* self = static_cast<MemoryModules*>(user);
        auto* data = scratch.Alloc<PackageData>();
        *data = {name, nullptr, 0};
        auto it = self->sources.find(name);
        const int n = self->loads[name]++;
        if (it == self->sources.end() || it->second.empty()) return data;
        const std::string& text = it->second[std::min<size_t>(n, it->second.size() - 1)];
        *data = {name, text.data(), u32(text.size())};
        ++self->outstanding;
        return data;
    }
    static void Done(void* user, PackageData* data) {
        if (data->data) --static_cast<MemoryModules*>(user)->outstanding;
    }
};

class PackageLoaderTest : public LuaFixture {
protected:
    PackageLoaderTest() : LuaFixture(&modules.loader) {}
    MemoryModules modules;
};

TEST_F(PackageLoaderTest, PackModulesLoadAndMissingOnesSayFileNotFound) {
    modules.sources["greet.lua"] = {"greeting = 'hi'; return { n = 1 }"};
    EXPECT_TRUE(LuaRequire(*state, "greet.lua"));
    EXPECT_EQ(Eval("greeting"), "hi");
    EXPECT_EQ(Eval("package.loaded['greet.lua'].n"), "1");

    LogCapture log;
    EXPECT_FALSE(LuaRequire(*state, "absent"));
    EXPECT_TRUE(log.Has("ERROR : Lua : Lua: "));
    const std::string message = Error("require 'absent'");
    EXPECT_NE(message.find("file not found"), std::string::npos) << message;
    // The standard loaders still ran after ours.
    EXPECT_NE(message.find("no field package.preload['absent']"), std::string::npos) << message;
    EXPECT_EQ(modules.outstanding, 0);
}

// A module that gives up by returning nil or false is not taken as loaded:
// require fails naming the script and what it returned. Nothing returned,
// a table or any other value loads as before.
TEST_F(PackageLoaderTest, AModuleReturningNilOrFalseFailsNamingIt) {
    const struct {
        const char* source;
        const char* error;  // null: loads
    } cases[] = {
        {"return nil", "Script mod returned nil"},
        {"defined = 1; return false, 'no vehicles here'", "Script mod returned false: no vehicles here"},
        {"return nil, 7", "Script mod returned nil"},
        {"defined = 1", nullptr},
        {"return", nullptr},
        {"return { n = 2 }", nullptr},
        {"return 0", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        Open(&modules.loader);
        modules.loads.clear();
        modules.sources["mod"] = {c.source};
        LogCapture log;
        EXPECT_EQ(LuaRequire(*state, "mod"), c.error == nullptr);
        if (c.error) {
            EXPECT_EQ(log.Count(c.error), 1) << c.error;
        }
        EXPECT_EQ(modules.outstanding, 0);
    }
}

TEST_F(PackageLoaderTest, PackComesBeforeEveryStandardLoader) {
    modules.sources["m"] = {"return 'pack'"};
    Run("package.preload['m'] = function() return 'preload' end");
    EXPECT_EQ(Eval("require 'm'"), "pack");
    Run("local l = package.loaders; assert(#l == 5)");
}

TEST_F(PackageLoaderTest, SearchPathsNeverReachTheWorkingDirectory) {
    for (const char* field : {"path", "cpath"}) {
        const std::string value = Eval((std::string("package.") + field).c_str());
        SCOPED_TRACE(value);
        for (size_t start = 0; start <= value.size();) {
            size_t end = value.find(';', start);
            if (end == std::string::npos) end = value.size();
            if (end > start) {
                EXPECT_EQ(value[start], '/');
            }
            start = end + 1;
        }
    }
    // A module in the working directory cannot shadow anything.
    const std::string name = "tavik_shadow_" + std::to_string(getpid());
    { std::ofstream(name + ".lua") << "shadowed = true"; }
    EXPECT_NE(Error(("require '" + name + "'").c_str()), "");
    std::filesystem::remove(name + ".lua");
    EXPECT_EQ(Eval("shadowed"), "nil");
}

// A compile error asks the callback: 0 loads the module again (its author may
// have fixed it), 1 gives up. Every chunk's bytes go back either way.
TEST_F(PackageLoaderTest, CompileErrorRetriesWhileTheCallbackAnswersZero) {
    struct Case {
        std::vector<int> answers;
        std::vector<std::string> sources;
        int loads;
        bool loaded;
    } cases[] = {
        {{0, 1}, {"x = (", "x = ("}, 2, false},
        {{0}, {"x = (", "loaded = 7"}, 2, true},
        {{1}, {"x = ("}, 1, false},
    };
    for (const Case& c : cases) {
        Open(&modules.loader);
        errors = {};
        errors.answers = c.answers;
        modules.loads.clear();
        modules.sources["mod"] = c.sources;
        LogCapture log;
        EXPECT_EQ(LuaRequire(*state, "mod"), c.loaded);
        EXPECT_EQ(modules.loads["mod"], c.loads);
        EXPECT_EQ(modules.outstanding, 0);
        for (const std::string& m : errors.messages) EXPECT_EQ(m, "package loader error");
        EXPECT_TRUE(log.Has("ERROR : Lua : Lua: [string \"mod\"]:1:"));
    }
}

// A module that raised while running leaves its marker behind; after
// UnloadAll the fixed module loads, whatever the failed one left.
TEST_F(PackageLoaderTest, UnloadAllLetsAModuleThatRaisedLoadAgain) {
    const char* leftovers[] = {"error('boom')", "package.loaded['mod'] = 5; error('boom')",
                               "package.loaded['mod'] = 'text'; error('boom')"};
    for (const char* broken : leftovers) {
        SCOPED_TRACE(broken);
        Open(&modules.loader);
        modules.loads.clear();
        modules.sources["mod"] = {broken, "fixed = true; return {}"};
        LogCapture log;
        EXPECT_FALSE(LuaRequire(*state, "mod"));
        state->UnloadAll();
        EXPECT_TRUE(LuaRequire(*state, "mod"));
        EXPECT_EQ(Eval("fixed"), "true");
        EXPECT_EQ(modules.loads["mod"], 2);
        EXPECT_FALSE(log.Has("loop or previous error"));
    }
}

TEST_F(PackageLoaderTest, ALoaderWithoutLoadFunctionSaysSo) {
    PackageLoader broken{nullptr, nullptr, nullptr, nullptr};
    Open(&broken);
    EXPECT_EQ(broken.owner, state.get());
    EXPECT_NE(Error("require 'any'").find("package loader initialization error"), std::string::npos);
}

// Modules from a real file pack: the pack's buffers are closed on every path.
class FilePackModulesTest : public ::testing::TestWithParam<bool> {};

TEST_P(FilePackModulesTest, LoadsFixesAndReleases) {
    Watchdog watchdog;
    BlobFixture blobs;
    content::Content c;
    c.packs.push_back({"game",
                       {{"game.lua", Bytes("game_loaded = (game_loaded or 0) + 1")},
                        {"broken.lua", Bytes("x = (")},
                        {"empty.lua", {}}}});
    ASSERT_TRUE(blobs.Write(c, GetParam()));
    FilePack* pack = blobs.Make(Form(GetParam())).OpenPack("game");
    ASSERT_NE(pack, nullptr);
    {
        FilePackModules modules(pack);
        ErrorAnswers errors;
        errors.answers = {0, 1};
        LuaErrorHandler handler{&errors, &ErrorAnswers::OnError};
        LuaState state(modules.Loader(), &handler);
        EXPECT_TRUE(LuaRequire(state, "game.lua"));
        EXPECT_TRUE(LuaRequire(state, "empty.lua"));
        EXPECT_FALSE(LuaRequire(state, "broken.lua"));
        EXPECT_EQ(errors.Calls(), 2);
        state.UnloadAll();
        EXPECT_TRUE(LuaRequire(state, "game.lua"));
        EXPECT_TRUE(LuaDoString(state, "assert(game_loaded == 2)", "check"));
    }
    pack->Release();
}

INSTANTIATE_TEST_SUITE_P(BothForms, FilePackModulesTest, ::testing::Bool(), FormName);

}  // namespace
}  // namespace tavik::test
