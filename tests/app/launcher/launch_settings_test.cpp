// launch.json: the exact text written, reading it back, and damaged files.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "launcher/launcher.h"
#include "support/harness.h"

namespace tavik {
namespace {

// Every test works on the one settings path that GetLaunchSettingsPath fills in, and SetUp and
// TearDown clear it so no test sees another's file. The tests save a config and compare the bytes,
// or plant text with Write and check what LoadLaunchSettings does to a fresh config. Where a call
// is meant to fail, a LogCapture made just before it catches the message.
class LaunchSettings : public ::testing::Test {
protected:
    void SetUp() override {
        GetLaunchSettingsPath(m_path);
        remove(m_path);
    }
    void TearDown() override {
        // The path may hold a file, a FIFO or a folder by now; the result of a call that does not
        // fit is ignored.
        rmdir(m_path);
        remove(m_path);
    }
    // A failed assertion returns from Write only, so the calling test carries on with the failure
    // recorded.
    void Write(const std::string& text) { ASSERT_TRUE(test::WriteFile(m_path, text)); }
    char m_path[4096];
};

TEST_F(LaunchSettings, WritesTheExactLayout) {
    GameAppConfig c;
    c.vr = VrBackEnd::Oculus;
    c.vrresscale = 1.5f;
    c.arcade = true;
    ASSERT_TRUE(SaveLaunchSettings(c));
    EXPECT_EQ(test::ReadFile(m_path),
              "{\n    \"vr\": 3,\n    \"vrResScale\": 1.5,\n    \"vsync\": false,\n    \"arcade\": true\n}");
    // A whole number is written without a decimal point, so this text is two characters shorter
    // than the first one, and bytes left over from the first save would show.
    c.vrresscale = 1.0f;
    c.vr = 0;
    c.vsync = true;
    c.arcade = false;
    ASSERT_TRUE(SaveLaunchSettings(c));
    EXPECT_EQ(test::ReadFile(m_path),
              "{\n    \"vr\": 0,\n    \"vrResScale\": 1,\n    \"vsync\": true,\n    \"arcade\": false\n}");
}

TEST_F(LaunchSettings, RoundTrip) {
    GameAppConfig saved;
    // Each value differs from its default, so a load that did nothing would fail here.
    saved.vr = VrBackEnd::OpenVr;
    saved.vrresscale = 1.25f;
    saved.vsync = true;
    saved.arcade = true;
    ASSERT_TRUE(SaveLaunchSettings(saved));
    GameAppConfig loaded;
    LoadLaunchSettings(loaded);
    EXPECT_EQ(loaded.vr, VrBackEnd::OpenVr);
    EXPECT_FLOAT_EQ(loaded.vrresscale, 1.25f);
    EXPECT_TRUE(loaded.vsync);
    EXPECT_TRUE(loaded.arcade);
}

TEST_F(LaunchSettings, ReadValuesAreClampedAndWrongTypesIgnored) {
    struct Case {
        const char* json;
        // Clamped to 0..4. The long number is 2^64 - 1: narrowed to a signed type before clamping
        // it would be -1 and end as 0, not 4.
        s32 vr;
        // Clamped to 0.5..2, so 9 gives 2 and 0.1 gives 0.5. The string "2" is not converted and
        // leaves 1.
        float scale;
        bool vsync;
    } const cases[] = {
        {R"({"vr": 7})", 4, 1.0f, false},
        {R"({"vr": 4})", 4, 1.0f, false},
        {R"({"vr": -3})", 0, 1.0f, false},
        {R"({"vr": 18446744073709551615})", 4, 1.0f, false},
        {R"({"vr": 2.5, "vsync": 1})", 0, 1.0f, false},
        {R"({"vrResScale": 9})", 0, 2.0f, false},
        {R"({"vrResScale": 0.1})", 0, 0.5f, false},
        {R"({"vrResScale": "2", "vsync": true, "other": [1]})", 0, 1.0f, true},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.json);
        Write(tc.json);
        GameAppConfig c;
        LoadLaunchSettings(c);
        EXPECT_EQ(c.vr, tc.vr);
        EXPECT_FLOAT_EQ(c.vrresscale, tc.scale);
        EXPECT_EQ(c.vsync, tc.vsync);
    }
}

TEST_F(LaunchSettings, DamagedOrMissingFilesChangeNothing) {
    struct Case {
        const char* content;  // null: no file
        const char* logged;   // null: nothing
    } const cases[] = {
        {nullptr, nullptr},
        {R"({"vr": 3,)", "Launcher JSON error in: "},
        {"", "Launcher JSON error in: "},
        {R"([{"vr": 3}])", "Launcher JSON error: Document is not an object"},
        {R"({"vr": 3} trailing)", "Launcher JSON error in: "},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.content ? tc.content : "(no file)");
        remove(m_path);
        if (tc.content) Write(tc.content);
        test::LogCapture log;
        GameAppConfig c;
        // Neither the default 0 nor the 3 in the damaged texts, so both a reset and a half-applied
        // read would show.
        c.vr = 1;
        LoadLaunchSettings(c);
        EXPECT_EQ(c.vr, 1);
        if (tc.logged)
            EXPECT_TRUE(log.Has(tc.logged));
        else
            EXPECT_TRUE(log.Lines().empty());
    }
    // The last case left a file here, and mkfifo fails on a path that exists.
    remove(m_path);
    ASSERT_EQ(mkfifo(m_path, 0600), 0);  // would block a plain open
    test::LogCapture log;
    GameAppConfig c;
    LoadLaunchSettings(c);
    EXPECT_EQ(c.vr, 0);
    EXPECT_TRUE(log.Has("Cannot read launch config file"));
}

TEST_F(LaunchSettings, AFailedWriteIsLoggedAndLeavesNoTemporaryFile) {
    ASSERT_EQ(mkdir(m_path, 0755), 0);  // launch.json is a folder: the rename fails
    test::LogCapture log;
    GameAppConfig c;
    EXPECT_FALSE(SaveLaunchSettings(c));
    EXPECT_TRUE(log.Has(std::string("Unable to write launch config file: ") + m_path));
    // The folder itself bears the name searched for below, so it has to go before the scan.
    rmdir(m_path);
    DIR* dir = opendir(test::UserFolder().c_str());
    ASSERT_NE(dir, nullptr);
    // rfind from position 0 matches only at the start of a name, so a temporary file with any
    // suffix after launch.json is caught.
    while (dirent* entry = readdir(dir))
        EXPECT_NE(std::string(entry->d_name).rfind("launch.json", 0), 0u) << entry->d_name;
    closedir(dir);
}

}  // namespace
}  // namespace tavik
