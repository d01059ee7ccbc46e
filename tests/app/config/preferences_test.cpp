// The preferences file: which files load and what each failure says, the
// saved text byte for byte, and a save that cannot be written.
#include "config/preferences.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/harness.h"

namespace tavik::test {
namespace {

namespace fs = std::filesystem;

// Every test starts with nothing at the preferences path and the log channel on; teardown deletes
// whatever the test left there and switches the channel off.
class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char path[4096];
        ASSERT_TRUE(Preferences::GetPath(path, sizeof path));
        m_path = path;
        // remove_all also takes a folder, which the unwritable-target test puts here, and does not
        // fail when nothing exists.
        fs::remove_all(m_path);
        g_preferencesLog.Set(true);
    }
    void TearDown() override {
        g_preferencesLog.Set(false);
        fs::remove_all(m_path);
    }

    // Marked values, so a load that should change nothing, or should clear a member, shows which
    // it did.
    static Preferences Stored() {
        Preferences p;
        p.builtVehicle = "kept built";
        p.fixedVehicle = "kept fixed";
        p.preDefinedVehicle = "kept predefined";
        return p;
    }

    std::string m_path;
};

TEST_F(PreferencesTest, LivesInTheProductFolderOfTheApplicationData) {
    // getenv gives null for an unset variable, and a std::string built from null is undefined, so
    // the assertion has to come before the comparison.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(xdg, nullptr);
    EXPECT_EQ(m_path, std::string(xdg) + "/Korvo Viraze Zerera/preferences.json");
}

TEST_F(PreferencesTest, LoadTakesThreeStringsOrChangesNothing) {
    // A loading case leaves message null and a failing one leaves the three strings null; the loop
    // reads just the set that belongs to the case.
    struct Case {
        const char* name;
        const char* text;
        bool loads;
        const char* built;  // after the load
        const char* fixed;
        const char* preDefined;
        const char* message;  // logged on failure
    };
    const Case cases[] = {
        {"all three", R"({"builtVehicle": "b", "fixedVehicle": "f", "preDefinedVehicle": "p"})", true, "b", "f", "p",
         nullptr},
        {"any order, other members ignored",
         R"({"x": 1, "preDefinedVehicle": "p", "fixedVehicle": "", "builtVehicle": "b"})", true, "b", "", "p",
         nullptr},
        {"no fixedVehicle", R"({"builtVehicle": "b", "preDefinedVehicle": "p"})", true, "b", "", "p", nullptr},
        {"a null fixedVehicle", R"({"builtVehicle": "", "fixedVehicle": null, "preDefinedVehicle": "p"})", true, "",
         "", "p", nullptr},
        {"a numeric builtVehicle", R"({"builtVehicle": 3, "fixedVehicle": "", "preDefinedVehicle": ""})", false,
         nullptr, nullptr, nullptr, "Preferences JSON error: builtVehicle is not a string"},
        {"no builtVehicle", R"({"fixedVehicle": "", "preDefinedVehicle": ""})", false, nullptr, nullptr, nullptr,
         "Preferences JSON error: builtVehicle is not a string"},
        {"a boolean fixedVehicle", R"({"builtVehicle": "", "fixedVehicle": true, "preDefinedVehicle": ""})", false,
         nullptr, nullptr, nullptr, "Preferences JSON error: fixedVehicle is not a string"},
        {"a null preDefinedVehicle", R"({"builtVehicle": "", "fixedVehicle": "", "preDefinedVehicle": null})", false,
         nullptr, nullptr, nullptr, "Preferences JSON error: preDefinedVehicle is not a string"},
        {"an empty array", "[]", false, nullptr, nullptr, nullptr,
         "Preferences JSON error: Document is not an object"},
        {"an empty file", "", false, nullptr, nullptr, nullptr, "Preferences JSON error in: "},
        {"cut short", R"({"builtVehicle": "b)", false, nullptr, nullptr, nullptr, "(offset "},
    };
    // A player's damaged file says so with the channel's switch off.
    g_preferencesLog.Set(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFile(m_path.c_str(), c.text));
        // Filled afresh for every case: without a fixedVehicle in the file the member must turn
        // from "kept fixed" into an empty string, not keep its old value.
        Preferences p = Stored();
        LogCapture log;
        EXPECT_EQ(p.Load(), c.loads);
        if (c.loads) {
            EXPECT_STREQ(p.builtVehicle.c_str(), c.built);
            EXPECT_STREQ(p.fixedVehicle.c_str(), c.fixed);
            EXPECT_STREQ(p.preDefinedVehicle.c_str(), c.preDefined);
        } else {
            // With a null preDefinedVehicle the other two members are valid empty strings, yet
            // both must still read as kept. A load that assigned members while it checked them
            // would fail here.
            EXPECT_STREQ(p.builtVehicle.c_str(), "kept built");
            EXPECT_STREQ(p.fixedVehicle.c_str(), "kept fixed");
            EXPECT_STREQ(p.preDefinedVehicle.c_str(), "kept predefined");
            // Some cases give just a piece of the message, such as "(offset " for the cut text;
            // the next check pins the level and channel for all failures.
            EXPECT_TRUE(log.Has(c.message)) << c.message;
            EXPECT_TRUE(log.Has("WARN : Preferences : Preferences JSON error"));
        }
    }
}

TEST_F(PreferencesTest, AMissingOrOversizedFileDoesNotLoad) {
    Preferences p = Stored();
    LogCapture quiet;
    // SetUp removed the file. Its absence fails the load but is not reported, even with the
    // channel on.
    EXPECT_FALSE(p.Load());
    EXPECT_EQ(quiet.Count("Preferences"), 0);

    std::string big = R"({"builtVehicle": ")";
    // The x characters alone use up the limit, so the JSON around them takes the file over it. The
    // text is otherwise well formed, which leaves size as the reason for the refusal.
    big.append(Preferences::kMaxFileBytes, 'x');
    big += R"(", "fixedVehicle": "", "preDefinedVehicle": ""})";
    ASSERT_TRUE(WriteFile(m_path.c_str(), big));
    LogCapture log;
    EXPECT_FALSE(p.Load());
    EXPECT_TRUE(log.Has("Cannot read preferences file"));
    EXPECT_STREQ(p.builtVehicle.c_str(), "kept built");
}

TEST_F(PreferencesTest, SaveWritesThePrettyTextAndClearsDirty) {
    Preferences p;
    p.fixedVehicle = "Falcon";
    p.dirty = true;
    ASSERT_TRUE(p.Save());
    EXPECT_FALSE(p.dirty);
    // Empty members are written too, with four spaces of indent and no line break after the
    // closing brace.
    EXPECT_EQ(ReadFile(m_path),
              "{\n    \"builtVehicle\": \"\",\n    \"fixedVehicle\": \"Falcon\",\n    \"preDefinedVehicle\": \"\"\n}");
}

TEST_F(PreferencesTest, EscapedNamesComeBackAsTheyWere) {
    Preferences p;
    p.builtVehicle = "quote \" back\\slash\ttab\nline";
    // A hex escape runs on while hex digits follow. The t is not one, so the bytes are C3 A9 74 C3
    // A9.
    p.preDefinedVehicle = "\xC3\xA9t\xC3\xA9";  // UTF-8
    ASSERT_TRUE(p.Save());
    // Starting from marked values proves that the empty fixedVehicle was really read and replaced
    // "kept fixed".
    Preferences q = Stored();
    ASSERT_TRUE(q.Load());
    EXPECT_STREQ(q.builtVehicle.c_str(), p.builtVehicle.c_str());
    EXPECT_STREQ(q.fixedVehicle.c_str(), "");
    EXPECT_STREQ(q.preDefinedVehicle.c_str(), p.preDefinedVehicle.c_str());
}

TEST_F(PreferencesTest, AnUnwritableTargetKeepsDirty) {
    // A folder in the file's place (root ignores read-only modes).
    fs::create_directories(m_path);
    Preferences p;
    p.builtVehicle = "mine";
    p.dirty = true;
    LogCapture log;
    EXPECT_FALSE(p.Save());
    // The change has not reached the disk, so it must still count as unsaved.
    EXPECT_TRUE(p.dirty);
    EXPECT_TRUE(log.Has("Unable to write preferences file: " + m_path));
    // A failed save may not clear the way by deleting what stands at the path.
    EXPECT_TRUE(fs::is_directory(m_path));
}

}  // namespace
}  // namespace tavik::test
