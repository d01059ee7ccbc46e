// Launch URLs: schemes, decoding, splitting, and what a web page may set.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "config/command_line.h"
#include "core/os/os.h"
#include "support/harness.h"

namespace tavik {
namespace {

// Runs ParseLaunchUrl on a copy of the arguments and returns what it left.
struct UrlRun {
    // The parser takes writable char pointers, so the constructor's texts are copied into members,
    // which also live as long as the result does.
    std::string program, url;
    LaunchUrlArguments result;
    std::vector<std::string> args;

    UrlRun(const char* programPath, const char* launchUrl, int extra = 0) : program(programPath), url(launchUrl) {
        // Three slots are filled but argc decides how many count: 2 normally, 3 when extra is 1.
        char* argv0[] = {program.data(), url.data(), program.data()};
        int argc = 2 + extra;
        // A separate pointer, because the parser may point argv at a list of its own and change
        // argc to match.
        char** argv = argv0;
        result = ParseLaunchUrl(&argc, &argv);
        // Copied into strings at once, so the tests do not depend on memory that the destructor
        // hands back.
        for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    }
    ~UrlRun() { FreeLaunchUrlArguments(result); }
};

struct Folder {
    char saved[4096];
    // The current folder belongs to the whole process, so it is saved here and put back by the
    // destructor, also when an ASSERT leaves the test early.
    Folder() { os::GetCurrentFolder(saved, sizeof(saved)); }
    ~Folder() {
        s32 error;
        os::SetCurrentFolder(saved, &error);
    }
    static std::string Now() {
        char now[4096];
        os::GetCurrentFolder(now, sizeof(now));
        return now;
    }
};

using Args = std::vector<std::string>;

TEST(LaunchUrl, SplitsTheQueryIntoPlayerOptionPairs) {
    struct Case {
        const char* url;
        bool launched;
        Args args;
    } const cases[] = {
        {"lanewise://play?track=x&arcade=1", true, {"track", "x", "arcade", "1"}},
        {"mervanesim://?vsync", true, {"vsync", "1"}},
        {"vrenna://launch?scene%3Dtube%20a", true, {"scene", "tube a"}},
        {"vrenna://?cars=a+b&mode=FullScreen", true, {"cars", "a b", "mode", "FullScreen"}},
        {"vrenna://?%73cene=%2a%zz", true, {"scene", "*%zz"}},
        {"vrenna://?path=C:\\&track=x", true, {"track", "x"}},
        {"vrenna://?web&blink=evil.exe&track=x", true, {"track", "x"}},
        {"vrenna://?tilde=2&-path=/x&ip=0.0.0.0", true, {}},
        {"vrenna://?track=-path&width=640", true, {"width", "640"}},
        {"vrenna://?track=a=b&vsync", true, {"track", "a", "vsync", "1"}},
        {"vrenna://?track=", true, {"track", ""}},
        {"vrenna://no-separators", true, {}},
        {"vrenna://?track=x%00&path=/etc", true, {}},
        {"http://?track=x", false, {"Korvo_d11", "http://?track=x"}},
        {"VRENNA://?track=x", false, {"Korvo_d11", "VRENNA://?track=x"}},
    };
    // Decoding comes before the split at '=', so "scene%3Dtube%20a" gives scene and "tube a",
    // while a broken "%zz" stays as typed. Only the first '=' divides and what follows a second is
    // dropped: "track=a=b" gives "a". A name without a value gets "1". An encoded zero byte
    // discards the whole query. An unknown or upper-case scheme is no launch and leaves the
    // arguments alone.
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.url);
        UrlRun run("Korvo_d11", tc.url);
        EXPECT_EQ(run.result.launched, tc.launched);
        EXPECT_EQ(run.args, tc.args);
    }
}

TEST(LaunchUrl, OnlyTwoArgumentsAreALaunch) {
    // The same URL with one more argument after it must be left untouched, all three words of it.
    UrlRun run("Korvo_d11", "vrenna://?track=x", 1);
    EXPECT_FALSE(run.result.launched);
    EXPECT_EQ(run.args.size(), 3u);
}

TEST(LaunchUrl, DroppedOptionsAreLoggedAndTheirValuesNeverBecomeOptions) {
    test::LogCapture log;
    // Pairs are dropped whole. If only the name blink went, its value "-path" would remain and
    // could be read as an option by the command line parser.
    UrlRun run("Korvo_d11", "vrenna://?blink=-path&path=/tmp&vsync=-log&arcade=1");
    EXPECT_TRUE(log.Has("Launch URL option blink is not a player option"));
    EXPECT_TRUE(log.Has("Launch URL option path is not a player option"));
    EXPECT_TRUE(log.Has("Launch URL value of option vsync names an option"));
    EXPECT_EQ(run.args, (Args{"arcade", "1"}));

    GameAppConfig c;
    // Passes on the pair checked just above, to show that the parser sets arcade and that nothing
    // of the dropped options comes through.
    ParseCommandLine(c, static_cast<int>(run.args.size()), std::vector<const char*>{"arcade", "1"}.data());
    EXPECT_TRUE(c.arcade);
    EXPECT_STREQ(c.blobLoader.rootPath, "");
    EXPECT_EQ(c.blink, nullptr);
}

// The folder is the one the system names for the running program, whatever
// argv[0] says: a desktop entry's bare name, a link's path, another system's.
TEST(LaunchUrl, ChangesToTheProgramFolder) {
    Folder restore;
    char exe[PATH_MAX];
    // readlink does not end the text with a zero, so one byte is kept free for the line that adds
    // it.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = 0;
    const std::string expected = std::string(exe).substr(0, std::string(exe).rfind('/'));
    for (const char* program : {"Korvo_d11", "/nowhere/Korvo_d11", "C:\\Games\\Korvo\\Korvo_d11.exe"}) {
        // Declared before run, so it is destroyed after it and undoes the folder change of each
        // round.
        Folder back;
        s32 error = 0;
        // Starts each round somewhere else, so that a launch which changed no folder cannot pass
        // by already being in the right one.
        ASSERT_TRUE(os::SetCurrentFolder("/", &error));
        UrlRun run(program, "vrenna://?track=x");
        EXPECT_EQ(Folder::Now(), expected) << program;
    }
}

// Desktops hand the URL over as the one argument ("%u") of the schemes we read.
TEST(LaunchUrl, DesktopEntryRegistersEveryScheme) {
    const std::string entry = test::ReadFile(TAVIK_DESKTOP_FILE);
    EXPECT_NE(entry.find("Exec=Korvo_d11 %u\n"), std::string::npos);
    for (const char* scheme : {"lanewise", "mervanesim", "vrenna"}) {
        // The closing semicolon is part of the search, so a longer scheme name that merely begins
        // the same does not count.
        EXPECT_NE(entry.find(std::string("x-scheme-handler/") + scheme + ";"), std::string::npos) << scheme;
        // The joined text is a temporary, which is fine because UrlRun copies it before the
        // statement ends.
        UrlRun run("Korvo_d11", (std::string(scheme) + "://?vsync").c_str());
        EXPECT_TRUE(run.result.launched) << scheme;
    }
}

}  // namespace
}  // namespace tavik
