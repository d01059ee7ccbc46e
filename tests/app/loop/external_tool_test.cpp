// The external tool's program and its start without a shell.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/os/os.h"
#include "loop/external_tool.h"
#include "support/harness.h"

namespace tavik::test {
namespace {

TEST(ExternalTool, ProgramFromTheOption) {
    struct Case {
        const char* blink;
        const char* path;
        const char* program;
    };
    const Case cases[] = {
        {"1", "", "tools/blink"},
        {"1", "/opt/korvo/", "/opt/korvo/tools/blink"},
        {"/usr/bin/blink2", "/opt/korvo/", "/usr/bin/blink2"},
        {"11", "", "11"},
    };
    for (const Case& c : cases) {
        char out[256];
        ASSERT_TRUE(ExternalToolProgram(c.blink, c.path, out, sizeof(out))) << c.blink;
        EXPECT_STREQ(out, c.program) << c.blink;
    }
    char small[8];
    EXPECT_FALSE(ExternalToolProgram("1", "/a/long/folder/", small, sizeof(small)));
}

// Arguments reach the program as they are: no shell splits or runs them.
TEST(ExternalTool, StartsWithoutAShell) {
    const std::string folder = UserFolder() + "/spawn";
    ASSERT_TRUE(os::CreateFolders(folder.c_str()));
    // A shell would make "a" and "b" of it.
    const std::string name = folder + "/a;touch b";
    const char* argv[] = {"/usr/bin/touch", name.c_str(), nullptr};
    ASSERT_TRUE(os::StartProcess("/usr/bin/touch", argv));
    struct stat st;
    for (int i = 0; i < 2000 && stat(name.c_str(), &st) != 0; ++i) usleep(1000);
    EXPECT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_NE(stat((folder + "/a").c_str(), &st), 0);
    const char* missing[] = {"/no/such/program", nullptr};
    EXPECT_FALSE(os::StartProcess("/no/such/program", missing));
    EXPECT_FALSE(StartExternalTool("/no/such/program", ""));
}

}  // namespace
}  // namespace tavik::test
