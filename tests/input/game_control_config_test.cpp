/*
 * Loads controls configurations from JSON, saves them to the user's file and selects items for the
 * connected devices, checking the results and the log lines. Most tests go through a fixture that
 * writes input into a temporary folder, loads it with a shared scope and joystick database, and
 * reads the saved file back. A refused file must leave the caller's configuration untouched, while
 * a bad entry inside a good file is logged and skipped. The last tests need no files: they cover
 * the merging of several configurations and the 64-bit device keys. The user's file and the
 * logging flag are shared between tests, so the fixture restores both.
 */
#include "tavik/input/game_control_config.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>

#include "support/deep_json.h"
#include "support/harness.h"
#include "tavik/core/json_parse.h"
#include "tavik/core/keys.h"
#include "tavik/input/joystick_database.h"
#include "thread/support.h"

namespace tavik {
namespace {

namespace fs = std::filesystem;

// The vendor goes in the upper 32 bits and the product in the lower. The cast must come before the
// shift, since shifting a 32-bit value by 32 is undefined.
constexpr u64 Key(u32 vendor, u32 product) { return u64(vendor) << 32 | product; }
const std::string kData = TAVIK_INPUT_TEST_DATA "/controls/";

// Input files in a folder of their own; the user's file removed afterwards.
class ControlsConfigTest : public ::testing::Test {
protected:
    ControlsConfigTest() {
        // mkdtemp replaces the X characters in place, so it needs a writable string. The slash
        // added to the result lets the helpers append a file name directly.
        std::string templ = test::UserFolder() + "controls-XXXXXX";
        m_folder = mkdtemp(templ.data()) ? templ + "/" : "";
        m_database = scope.Get().New<JoystickDatabase>(scope, m_folder.c_str());
    }
    ~ControlsConfigTest() override {
        // With an error code, remove_all reports a failure there instead of throwing out of the
        // destructor. It also removes a folder standing in the place of the user's file, which one
        // test creates.
        std::error_code error;
        fs::remove_all(m_folder, error);
        fs::remove_all(UserFile(), error);
        // The logging flag outlives a test, so it is switched back on here for those that check
        // log lines.
        SetControlsConfigLogging(true);
    }
    static std::string UserFile() { return test::UserFolder() + "userControls.json"; }

    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = m_folder + name;
        EXPECT_TRUE(test::WriteFile(path.c_str(), text));
        return path;
    }
    // A pipe with no writer: opening it must not wait for one.
    std::string Fifo(const std::string& name) {
        const std::string path = m_folder + name;
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        return path;
    }
    // A file of size bytes that takes no room on disk.
    std::string Sparse(const std::string& name, u64 size) {
        const std::string path = Write(name, "");
        std::filesystem::resize_file(path, size);
        return path;
    }
    // Each call overwrites the same in.json. A minimum version of 0 accepts text without a
    // version, and the null default for name passes no name for the configuration.
    bool Load(const std::string& text, ControlsConfig& config, u32 minVersion = 0, const char* name = nullptr) {
        return LoadControlsConfig(scope, config, m_database, name, minVersion, Write("in.json", text).c_str());
    }
    // The items of one load of text.
    ControlsConfig Loaded(const std::string& text) {
        ControlsConfig config;
        EXPECT_TRUE(Load(text, config)) << text;
        return config;
    }

    // All loads of one test use this scope, which lives as long as the fixture, so configurations
    // returned by Loaded can still be read after their text is gone.
    test::HeapScope scope{4 << 20};
    JoystickDatabase* m_database;
    std::string m_folder;
};

TEST_F(ControlsConfigTest, LoadSaveLoadMatchesGoldenFiles) {
    for (const char* name : {"desk", "wheel", "vr", "empty"}) {
        SCOPED_TRACE(name);
        const std::string golden = test::ReadFile(kData + name + ".golden.json");
        // A missing golden file would read as empty, so it is caught here before anything is
        // compared with it.
        ASSERT_FALSE(golden.empty());
        ControlsConfig first;
        ASSERT_TRUE(LoadControlsConfig(scope, first, m_database, name, 0, (kData + name + ".in.json").c_str()));
        ASSERT_TRUE(SaveControlsConfig(first, m_database));
        EXPECT_EQ(test::ReadFile(UserFile()), golden);
        // The written file reads back to the same configuration.
        ControlsConfig second;
        // The null path makes the loader find the file by name in the user folder. The minimum of
        // 1 also proves that a saved file carries a version. Saving again must give the same
        // bytes, so a load and save cycle loses nothing.
        ASSERT_TRUE(LoadControlsConfig(scope, second, m_database, "userControls", 1, nullptr));
        EXPECT_STREQ(second.name, "userControls");
        ASSERT_TRUE(SaveControlsConfig(second, m_database));
        EXPECT_EQ(test::ReadFile(UserFile()), golden);
    }
}

TEST_F(ControlsConfigTest, GoldenInputsLoadAsTheFileSays) {
    ControlsConfig desk;
    // The name passed in has a .json ending, which the loader strips to give "Desk".
    ASSERT_TRUE(LoadControlsConfig(scope, desk, m_database, "Desk.json", 0, (kData + "desk.in.json").c_str()));
    EXPECT_STREQ(desk.name, "Desk");
    ASSERT_EQ(desk.items.Size(), 9u);
    EXPECT_EQ(desk.items[1].mapping.keyRange.keyHi, -1) << "keyLo alone";
    EXPECT_EQ(desk.items[1].mapping.keyRange.keyLo, Key::Left);
    EXPECT_EQ(desk.items[6].mapping.gamepad.index, 0x2001000);
    EXPECT_EQ(desk.items[8].mapping.kind, InputMapping::Action) << "action beside range";
    // This compares pointers, not text: two items of one context must share a single stored
    // string.
    EXPECT_EQ(desk.items[0].context, desk.items[1].context) << "names are stored once per load";
    ASSERT_EQ(desk.devices.Size(), 3u);
    // A device class sits in the top three bits of the key, so class 1 gives 0x2000000000000000
    // and class 3 gives 0x6000000000000000.
    EXPECT_EQ(desk.devices[0], 0x2000000000000000u);
    EXPECT_EQ(desk.devices[2], 0x6000000000000000u);
    EXPECT_FLOAT_EQ(desk.forceFeedback.power, 0.5f);

    ControlsConfig wheel;
    ASSERT_TRUE(LoadControlsConfig(scope, wheel, m_database, nullptr, 0, (kData + "wheel.in.json").c_str()));
    EXPECT_EQ(wheel.name, nullptr);
    const u64 key = Key(0xFFFFFFFFu, 0x80000001u);
    ASSERT_EQ(wheel.devices.Size(), 3u);
    EXPECT_EQ(wheel.devices[1], key) << "ids at or above 0x80000000 stay in their half";
    EXPECT_EQ(wheel.items[1].mapping.joystick.input.index, 143);
    EXPECT_EQ(wheel.items[2].mapping.joystick.input.index, 143);
    EXPECT_EQ(wheel.items[1].mapping.VidPid(), key);
    EXPECT_EQ(wheel.items[5].mapping.joystick.input.index, 7) << "axis clamped";
    EXPECT_STREQ(m_database->GetDeviceName(key), "Test Wheel");
    EXPECT_STREQ(m_database->GetButtonName(key, 143), "Paddle");
    EXPECT_STREQ(m_database->GetAxisName(key, 9), "Other");
    EXPECT_FLOAT_EQ(wheel.forceFeedback.airborneEffect, 0.25f);
    EXPECT_EQ(wheel.forceFeedback.algorithm, 2);

    ControlsConfig empty;
    ASSERT_TRUE(LoadControlsConfig(scope, empty, m_database, "x", 0, (kData + "empty.in.json").c_str()));
    EXPECT_TRUE(empty.alternative);
    // The name in the file wins over the "x" passed in.
    EXPECT_STREQ(empty.name, "Nothing");
    // An empty list has a null pointer, so callers must go by the size before they read an item.
    EXPECT_EQ(empty.items.Data(), nullptr);
    EXPECT_EQ(empty.items.Size(), 0u);
}

TEST_F(ControlsConfigTest, ForceFeedbackValues) {
    // Booleans count as 0 and 1, and text falls back to the default of 1. The value 1e39 is a
    // valid double but above the largest float, about 3.4e38, so it also gives the default and not
    // infinity.
    const struct {
        const char* value;
        float airborne;
    } cases[] = {{"0.25", 0.25f}, {"false", 0.0f}, {"true", 1.0f}, {"\"x\"", 1.0f}, {"1e39", 1.0f}, {"-1e39", 1.0f}};
    for (const auto& c : cases) {
        const ControlsConfig config =
            Loaded(std::string("{\"forceFeedback\": {\"airborneEffect\": ") + c.value + ", \"power\": 1e300}}");
        EXPECT_FLOAT_EQ(config.forceFeedback.airborneEffect, c.airborne) << c.value;
        EXPECT_FLOAT_EQ(config.forceFeedback.power, 1.0f) << "not finite as float: the default";
    }
    // The algorithm is cut toward zero, so 2.9 gives 2 and -0.5 gives 0, and larger values are
    // held at the 32-bit limits. Unlike the float fields, false is not taken as 0 here but leaves
    // the default of 1.
    const struct {
        const char* value;
        s32 algorithm;
    } algorithms[] = {{"2.9", 2}, {"-0.5", 0}, {"1e12", INT32_MAX}, {"-1e12", INT32_MIN}, {"false", 1}};
    for (const auto& c : algorithms)
        EXPECT_EQ(Loaded(std::string("{\"forceFeedback\": {\"algorithm\": ") + c.value + "}}").forceFeedback.algorithm,
                  c.algorithm)
            << c.value;

    // Without the object the caller's block stays.
    ControlsConfig prepared;
    prepared.forceFeedback.power = 0.3f;
    ASSERT_TRUE(Load("{}", prepared));
    EXPECT_FLOAT_EQ(prepared.forceFeedback.power, 0.3f);
}

TEST_F(ControlsConfigTest, VersionsAgainstTheMinimum) {
    // A missing or text version counts as 0, and 1.9 is cut to 1. The value is held to the signed
    // 32-bit range but compared as unsigned, so -1 becomes 0xFFFFFFFF and passes a minimum of 5,
    // while 1e12 stops at 0x7FFFFFFF and fails against 0xFFFFFFFF.
    const struct {
        const char* text;
        u32 minimum;
        bool loads;
    } cases[] = {
        {"{}", 1, false},
        {"{\"version\": 0}", 1, false},
        {"{\"version\": \"5\"}", 1, false},
        {"{}", 0, true},
        {"{\"version\": -1}", 5, true},
        {"{\"version\": 1.9}", 2, false},
        {"{\"version\": 1e12}", 0xFFFFFFFFu, false},  // saturates at the signed limit
        {"{\"version\": -1e12}", 0x80000000u, true},
        {"{\"version\": 2}", 2, true},
    };
    for (const auto& c : cases) {
        test::LogCapture log;
        ControlsConfig config;
        // A marker set before the load shows whether a refused file wrote anything into the
        // caller's configuration.
        config.name = "untouched";
        EXPECT_EQ(Load(c.text, config, c.minimum), c.loads) << c.text;
        EXPECT_EQ(log.Has("is from an older version. Ignoring..."), !c.loads) << c.text;
        if (!c.loads) {
            EXPECT_STREQ(config.name, "untouched");
        }
    }
}

TEST_F(ControlsConfigTest, FileFailuresLeaveTheConfigurationAlone) {
    const std::string missing = m_folder + "missing.json";
    // The offset 14 is the length of the cut-off text, so the error is reported where the input
    // ends. The folder and the pipe can exist at the path and must still be refused as unreadable.
    // The sparse file is one byte over the limit, the smallest size that has to fail.
    const struct {
        std::string path;
        std::string line;
    } cases[] = {
        {missing, "Unable to read config file: " + missing},
        {Write("bad.json", "{\"version\": 1,"), "JSON error in: " + m_folder + "bad.json (offset 14) - "},
        {Write("array.json", "[1]"), "JSON error: Document is not an object"},
        {m_folder, "Unable to read config file: " + m_folder},
        {Fifo("pipe.json"), "Unable to read config file: " + m_folder + "pipe.json"},
        {Sparse("big.json", kMaxControlsFileBytes + 1),
         "Controls file " + m_folder + "big.json is over 4194304 bytes. Ignoring..."},
    };
    for (const auto& c : cases) {
        test::LogCapture log;
        ControlsConfig config;
        config.name = "untouched";
        EXPECT_FALSE(LoadControlsConfig(scope, config, m_database, "n", 0, c.path.c_str())) << c.path;
        EXPECT_TRUE(log.Has(c.line)) << c.line;
        EXPECT_STREQ(config.name, "untouched");
    }
}

TEST_F(ControlsConfigTest, DeepNestingIsRefusedAndTheConfigurationLeftAlone) {
    std::vector<test::DeepJsonCase> cases = test::DeepJsonCases(R"({"configName": "read"})", kMaxControlsFileBytes);
    // As a damaged user file had it: the nesting inside a section.
    cases.push_back({"keyboard nested [", "{\"keyboard\": " + std::string(100000, '['), false});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("deep.json", c.text);
        test::LogCapture log;
        ControlsConfig config;
        config.name = "untouched";
        EXPECT_EQ(LoadControlsConfig(scope, config, m_database, "n", 0, path.c_str()), c.valid);
        EXPECT_STREQ(config.name, c.valid ? "read" : "untouched");
        EXPECT_EQ(log.Has("JSON error in: " + path + " (offset "), !c.valid);
        // Each refusal must come from the depth check. The 100000 brackets of the added case are
        // far below the 4194304-byte limit, so the size check cannot refuse them first.
        EXPECT_EQ(log.Has(json_texts::kTooDeep), !c.valid);
    }
}

TEST_F(ControlsConfigTest, NamesFromTheFileName) {
    // The ending is removed whatever its case and as often as it repeats, so pad.json.json becomes
    // pad. A name without the ending is kept as it is.
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {{"Wheel.JSON", "Wheel"}, {"pad.json.json", "pad"}, {"Keys", "Keys"}};
    for (const auto& c : cases) {
        ControlsConfig config;
        ASSERT_TRUE(Load("{}", config, 0, c.name));
        EXPECT_STREQ(config.name, c.expected);
    }
    // Without a path the name is a file of the user folder, and only that.
    ASSERT_TRUE(test::WriteFile(UserFile().c_str(), "{\"version\": 1}"));
    // Here the loader adds .json to the name itself and finds userControls.json in the user
    // folder.
    ControlsConfig user;
    ASSERT_TRUE(LoadControlsConfig(scope, user, m_database, "userControls", 1, nullptr));
    EXPECT_STREQ(user.name, "userControls");
    // Names with a slash, a backslash or two dots must not load, even though the first one
    // resembles a file that does exist.
    for (const char* name : {"../userControls", "sub/x", "..", "a\\b"}) {
        test::LogCapture log;
        ControlsConfig config;
        EXPECT_FALSE(LoadControlsConfig(scope, config, m_database, name, 0, nullptr)) << name;
        EXPECT_TRUE(log.Has("Unable to read config file: ")) << name;
    }
}

TEST_F(ControlsConfigTest, EachRejectedEntryHasItsMessage) {
    // The sections "C" and "V" are markers for the loop below: they wrap the items in a joystick
    // or a VR hands entry. Other sections are used as the JSON key. A button or axis of a joystick
    // must be written as an integer, so 1.0 is refused. An extra axis mode of 1, 3 or even -1
    // demands an extra axis.
    const struct {
        const char* section;
        const char* items;
        const char* line;
    } cases[] = {
        {"keyboard", "[1]", "Invalid entry in keyboard/C"},
        {"keyboard", "[{\"key\": \"A\"}]", "Invalid entry in keyboard/C - item should be an action or a range"},
        {"mouse", "[{\"range\": 3}]", "Invalid entry in mouse/C - range should be a string"},
        {"keyboard", "[{\"action\": \"f\", \"key\": 65}]", "Invalid entry in keyboard/C/f - key should be a string"},
        {"keyboard", "[{\"range\": \"f\"}]", "Invalid entry in keyboard/C/f - keyHi/keyLo missing"},
        {"mouse", "[{\"action\": \"f\", \"button\": 1}]", "Invalid entry in mouse/C/f - button should be a string"},
        {"mouse", "[{\"range\": \"f\", \"axis\": 1.5}]", "Invalid entry in mouse/C/f - axis should be a string"},
        {"gamepad", "[{\"action\": \"f\", \"button\": 1}]", "Invalid entry in gamepad/C/f - button should be a string"},
        {"gamepad", "[{\"action\": \"f\", \"button\": \"\"}]", "Invalid entry in gamepad/C/f - button  not recognised"},
        {"gamepad", "[{\"action\": \"f\", \"button\": \"Turbo\"}]",
         "Invalid entry in gamepad/C/f - button Turbo not recognised"},
        {"gamepad", "[{\"range\": \"f\"}]", "Invalid entry in gamepad/C/f - axis should be a string"},
        {"gamepad", "[{\"range\": \"f\", \"axis\": 0, \"extraAxisMode\": 1}]",
         "Invalid entry in gamepad/C/f - extraAxis should be a string"},
        {"gamepad", "[{\"range\": \"f\", \"axis\": 0, \"extraAxisMode\": -1}]",
         "Invalid entry in gamepad/C/f - extraAxis should be a string"},
        {"C", "[{\"action\": \"f\", \"button\": \"1\"}]", "Invalid entry in joystick/C/f - button should be a number"},
        {"C", "[{\"range\": \"f\", \"axis\": 1.0}]", "Invalid entry in joystick/C/f - axis should be a number"},
        {"C", "[{\"range\": \"f\", \"axis\": 1, \"extraAxisMode\": 3, \"extraAxis\": \"1\"}]",
         "Invalid entry in joystick/C/f - extraAxis should be a number"},
        {"V", "[{\"action\": \"f\", \"button\": \"Vive A\"}]",
         "Invalid entry in vrHands/C/f - button should be a number or valid name"},
        {"V", "[{\"range\": \"f\", \"axis\": true}]",
         "Invalid entry in vrHands/C/f - axis should be a number or valid name"},
        {"V", "[{\"range\": \"f\", \"axis\": 0, \"extraAxisMode\": 1}]",
         "Invalid entry in vrHands/C/f - extraAxis should be a number or a valid name"},
    };
    for (const auto& c : cases) {
        std::string text;
        if (!strcmp(c.section, "C"))
            text = std::string("{\"joysticks\": [{\"pid\": 1, \"vid\": 2, \"C\": ") + c.items + "}]}";
        else if (!strcmp(c.section, "V"))
            text = std::string("{\"vrHands\": [{\"model\": \"Oculus\", \"C\": ") + c.items + "}]}";
        else
            text = std::string("{\"") + c.section + "\": {\"C\": " + c.items + "}}";
        test::LogCapture log;
        // Loaded also expects the load to succeed, so one bad entry must not cost the user the
        // rest of the file.
        const ControlsConfig config = Loaded(text);
        EXPECT_EQ(config.items.Size(), 0u) << text;
        EXPECT_TRUE(log.Has(c.line)) << c.line;
        EXPECT_EQ(config.devices.Size(), 1u) << "the device is listed without items";
    }
}

TEST_F(ControlsConfigTest, EntriesAndContextsThatAreSkipped) {
    // A device that cannot be identified is not listed, but one whose context alone is bad still
    // is. The ids 4294967296 and -2147483649 lie just outside the unsigned and signed 32-bit
    // ranges. A model of 34 characters is refused as missing, not cut short.
    const struct {
        const char* text;
        const char* line;
        u32 devices;
    } cases[] = {
        {"{\"joysticks\": [7]}", "Invalid entry in joysticks - missing pid/vid", 0},
        {"{\"joysticks\": [{\"pid\": 1}]}", "Invalid entry in joysticks - missing pid/vid", 0},
        {"{\"joysticks\": [{\"pid\": 1.5, \"vid\": 1}]}", "Invalid entry in joysticks - missing pid/vid", 0},
        {"{\"joysticks\": [{\"pid\": 4294967296, \"vid\": 1}]}", "Invalid entry in joysticks - missing pid/vid", 0},
        {"{\"joysticks\": [{\"pid\": -2147483649, \"vid\": 1}]}", "Invalid entry in joysticks - missing pid/vid", 0},
        {"{\"vrHands\": [\"Vive\"]}", "Invalid entry in vrHands - missing model", 0},
        {"{\"vrHands\": [{\"model\": \"0123456789012345678901234567890123\"}]}",
         "Invalid entry in vrHands - missing model", 0},
        {"{\"joysticks\": [{\"pid\": 1, \"vid\": 2, \"steering\": 7}]}", "Invalid joysticks context", 1},
        {"{\"keyboard\": {\"Vehicle\": {}}}", "Invalid keyboard context", 1},
    };
    for (const auto& c : cases) {
        test::LogCapture log;
        const ControlsConfig config = Loaded(c.text);
        EXPECT_TRUE(log.Has(c.line)) << c.text;
        EXPECT_EQ(config.devices.Size(), c.devices) << c.text;
    }
    // Members named like an entry's own keys are ignored silently.
    test::LogCapture log;
    // These names match "pid", "name" and "model" by their first letters and without regard to
    // case, so a context whose name begins that way would be skipped without a message too.
    Loaded("{\"joysticks\": [{\"pid\": 1, \"vid\": 2, \"pidValue\": 7, \"NameX\": 1, \"Model\": {}}]}");
    EXPECT_FALSE(log.Has("context"));
    // A model of 31 characters is kept whole.
    const ControlsConfig model = Loaded(
        "{\"vrHands\": [{\"model\": \"0123456789012345678901234567890\", \"C\": [{\"action\": \"a\", \"button\": "
        "1}]}]}");
    ASSERT_EQ(model.items.Size(), 1u);
    EXPECT_STREQ(model.items[0].mapping.VrModel(), "0123456789012345678901234567890");
}

TEST_F(ControlsConfigTest, NumbersThatAreNotFiniteAsFloatReadAsAbsent) {
    const ControlsConfig config = Loaded(
        "{\"gamepad\": {\"C\": [{\"range\": \"f\", \"axis\": 1, \"sensitivity\": 1e39, \"exponent\": -1e300, "
        "\"deadzone\": 0.5, \"extraAxisMode\": 99, \"extraAxis\": 40}]}}");
    // One bad number does not reject the item. The overflowing sensitivity and exponent read as 0,
    // the deadzone beside them is kept, and mode 99 and extra axis 40 are held to their highest
    // values, 2 and 5.
    ASSERT_EQ(config.items.Size(), 1u);
    const InputMapping::Axis& a = config.items[0].mapping.gamepad;
    EXPECT_EQ(a.sensitivity, 0.0f);
    EXPECT_EQ(a.exponent, 0.0f);
    EXPECT_EQ(a.deadzone, 0.5f);
    EXPECT_EQ(a.extraAxisMode, 2);
    EXPECT_EQ(a.extraAxis, 5);
}

TEST_F(ControlsConfigTest, LoggingFollowsTheChannelFlag) {
    SetControlsConfigLogging(false);
    test::LogCapture log;
    ControlsConfig config;
    // The load must fail the same way with logging off: the flag silences the message, not the
    // error.
    EXPECT_FALSE(Load("[]", config));
    EXPECT_EQ(log.Count("ControlsConfig"), 0);
    SetControlsConfigLogging(true);
    EXPECT_FALSE(Load("[]", config));
    EXPECT_TRUE(log.Has("JSON error: Document is not an object"));
}

TEST_F(ControlsConfigTest, SaveOmitsForceFeedbackWithoutJoysticksOrChanges) {
    ControlsConfig config = Loaded(test::ReadFile(kData + "desk.in.json"));
    // Makes sure the input really has a changed power. Otherwise the missing section below could
    // be due to default values and not to the lack of a joystick.
    ASSERT_NE(config.forceFeedback.power, 1.0f);
    ASSERT_TRUE(SaveControlsConfig(config, m_database));
    EXPECT_EQ(test::ReadFile(UserFile()).find("forceFeedback"), std::string::npos);

    // The opposite case: there is a joystick, but no value differs from its default.
    config = Loaded("{\"joysticks\": [{\"pid\": 1, \"vid\": 2, \"C\": [{\"action\": \"a\", \"button\": 1}]}]}");
    ASSERT_TRUE(SaveControlsConfig(config, m_database));
    EXPECT_EQ(test::ReadFile(UserFile()).find("forceFeedback"), std::string::npos) << "all at their defaults";

    // Values that are not finite are never written: the file must stay JSON.
    config.forceFeedback.power = std::numeric_limits<float>::quiet_NaN();
    config.forceFeedback.damping = std::numeric_limits<float>::infinity();
    // One finite change is needed for the section to be written at all, so the test can tell that
    // only the NaN and infinite fields were dropped.
    config.forceFeedback.wetEffect = 0.25f;
    ASSERT_TRUE(SaveControlsConfig(config, m_database));
    const std::string text = test::ReadFile(UserFile());
    EXPECT_EQ(text.find("power"), std::string::npos);
    EXPECT_EQ(text.find("damping"), std::string::npos);
    EXPECT_NE(text.find("\"wetEffect\": 0.25"), std::string::npos);
    ControlsConfig back;
    EXPECT_TRUE(LoadControlsConfig(scope, back, m_database, "userControls", 1, nullptr));
    EXPECT_EQ(back.forceFeedback.wetEffect, 0.25f);
}

TEST_F(ControlsConfigTest, FailedSaveKeepsWhatWasThere) {
    // A folder in the file's place cannot be replaced by a rename.
    fs::create_directories(UserFile() + "/kept");
    test::LogCapture log;
    // The save writes a temporary file beside the target and then renames it. The rename fails
    // because the target is a folder that is not empty, and both the folder and its content must
    // survive.
    EXPECT_FALSE(SaveControlsConfig(ControlsConfig(), m_database));
    EXPECT_TRUE(log.Has("Unable to write config file: " + UserFile()));
    EXPECT_TRUE(fs::is_directory(UserFile() + "/kept"));
    // The dot at the end of the search text matters: without it the folder userControls.json
    // itself would match.
    for (const auto& entry : fs::directory_iterator(test::UserFolder()))
        EXPECT_EQ(entry.path().filename().string().find("userControls.json."), std::string::npos)
            << "no temporary file left";
}

TEST_F(ControlsConfigTest, SaveCopiesNamesWhileTheDatabaseChangesThem) {
    const ControlsConfig config = Loaded(
        "{\"joysticks\": [{\"pid\": 1, \"vid\": 2, \"name\": \"Pad\", \"C\": [{\"action\": \"a\", \"button\": 1}, "
        "{\"range\": \"r\", \"axis\": 2}]}]}");
    // The text gives pid 1 and vid 2, and Key takes the vendor first.
    const u64 key = Key(2, 1);
    std::atomic<bool> stop{false};
    // Renames replace the strings a save reads; the save holds the lock while it copies them.
    std::thread renamer([&] {
        // The limit ends the thread even if the saves are slow, and the stop flag ends it sooner
        // once they are done. Renaming covers the button, the axis and the device, the three kinds
        // of name used by this configuration.
        for (int i = 0; i < 20000 && !stop; ++i) {
            const std::string name = "Name number " + std::to_string(i) + " that is long enough to be allocated";
            m_database->SetButtonNameLocked(key, 1, name.c_str());
            m_database->SetAxisNameLocked(key, 2, name.c_str());
            m_database->SetDeviceName(key, name.c_str());
        }
    });
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(SaveControlsConfig(config, m_database));
    stop = true;
    renamer.join();
    // A name copied while it was being replaced could break the JSON, so the last file written
    // must still load with both items.
    ControlsConfig back;
    ASSERT_TRUE(LoadControlsConfig(scope, back, m_database, "userControls", 1, nullptr));
    EXPECT_EQ(back.items.Size(), 2u);
}

// A key given for a class other than joystick is dropped, so such items always carry 0 there.
ControlsConfig::Item Item(const char* context, const char* name, s32 device, u64 joystick = 0) {
    ControlsConfig::Item item{context, name, InputMapping()};
    item.mapping.device = device;
    item.mapping.joystick.vidPid = device == InputDeviceClass::Joystick ? joystick : 0;
    return item;
}

TEST(SelectControlsConfig, ChoosesItemsForConnectedDevices) {
    const u64 pad = DeviceClassKey(InputDeviceClass::Gamepad);
    const u64 keyboard = DeviceClassKey(InputDeviceClass::Keyboard);
    const u64 wheel = Key(0x046D, 0xC24F);
    const ControlsConfig::Item firstItems[] = {Item("V", "steer", InputDeviceClass::Gamepad),
                                               Item("V", "horn", InputDeviceClass::Keyboard)};
    const ControlsConfig::Item secondItems[] = {Item("V", "brake", InputDeviceClass::Gamepad),
                                                Item("V", "steer", InputDeviceClass::Joystick, wheel)};
    const u64 firstDevices[] = {pad, keyboard};
    const u64 secondDevices[] = {pad, wheel};
    ControlsConfig configs[3];
    configs[0].items = firstItems;
    configs[0].devices = firstDevices;
    configs[0].forceFeedback.power = 0.5f;
    configs[1].items = secondItems;
    configs[1].devices = secondDevices;
    configs[1].forceFeedback.power = 0.25f;
    configs[1].forceFeedback.damping = 0.3f;
    configs[2] = configs[1];
    configs[2].alternative = true;

    EditableControlsConfig none;
    // With nothing connected no item qualifies, whatever the configurations hold.
    EXPECT_EQ(SelectControlsConfig(none, configs, {}), 0u);
    EXPECT_TRUE(none.items.empty());

    // Only the alternative configuration uses the wheel: it never contributes.
    EditableControlsConfig alternative;
    const u64 wheelOnly[] = {wheel};
    EXPECT_EQ(SelectControlsConfig(alternative, {configs + 2, 1}, wheelOnly), 0u);

    EditableControlsConfig editable;
    editable.forceFeedback.steerEffect = std::numeric_limits<float>::quiet_NaN();
    const u64 connected[] = {pad};
    // With only the gamepad connected, "horn" needs the keyboard and the second "steer" needs the
    // wheel, so both are left out. One gamepad item from each of the first two configurations
    // remains, in the order of the configurations.
    EXPECT_EQ(SelectControlsConfig(editable, configs, connected), 2u) << "the alternative copy adds none";
    ASSERT_EQ(editable.items.size(), 2u);
    EXPECT_STREQ(editable.items[0].name, "steer") << "the first configuration's first";
    EXPECT_STREQ(editable.items[1].name, "brake");
    // Each force feedback value is chosen on its own. Power is 0.5 from the first configuration,
    // ahead of 0.25 from the second, but damping is 0.3 from the second because the first left it
    // at its default.
    EXPECT_EQ(editable.forceFeedback.power, 0.5f) << "the first away from its default decides";
    EXPECT_EQ(editable.forceFeedback.damping, 0.3f);
    EXPECT_EQ(editable.forceFeedback.steerEffect, 0.8f) << "NaN counts as the default";

    const ControlsConfig view = editable.GetConfig();
    // The device list is built from the items and names each device once: two gamepad items give
    // one device. Adding the second set brings in the wheel, which makes two.
    ASSERT_EQ(view.devices.Size(), 1u);
    EXPECT_EQ(view.devices[0], pad);
    EXPECT_FALSE(view.alternative);
    editable.AddItems(secondItems);
    EXPECT_EQ(editable.GetConfig().devices.Size(), 2u);
}

TEST(InputMappingKeys, DeviceKeysByClass) {
    EXPECT_EQ(DeviceClassKey(InputDeviceClass::Keyboard), 0x2000000000000000u);
    EXPECT_EQ(DeviceClassKey(InputDeviceClass::Mouse), 0x4000000000000000u);
    EXPECT_EQ(DeviceClassKey(InputDeviceClass::Gamepad), 0x6000000000000000u);
    // The class is shifted left by 29 within the 32-bit vendor half: 7 << 29 is 0xE0000000.
    // DeviceClassKey then moves that half up by another 32 bits.
    EXPECT_EQ(DeviceClassVid(7), 0xE0000000u);
    InputMapping vr;
    vr.device = InputDeviceClass::VrHands;
    strcpy(vr.vr.model, "oculus");
    EXPECT_EQ(vr.VidPid(), (u64(0xA0000000u | 2) << 32) | 0xFEB978B6u);
    // Both ways to reach a VR key must agree, or items could not be matched with the connected
    // hands. The lower half of the key depends on the model text.
    EXPECT_EQ(vr.VidPid(), VrHandsDeviceKey("oculus"));
    InputMapping fresh;
    EXPECT_EQ(fresh.kind, InputMapping::Action);
    EXPECT_EQ(fresh.device, InputDeviceClass::None);
}

TEST(InputMappingDeathTest, ClassOutsideThreeBitsIsFatal) {
    // The threadsafe style runs the test program again for the child instead of only forking it,
    // which matters because other tests here start threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Class 8 needs a fourth bit: 8 << 29 does not fit in 32 bits and would leave 0, so the
    // program must stop instead of returning a key.
    EXPECT_EXIT(DeviceClassVid(8), ::testing::ExitedWithCode(255), "DeviceClassVid 8");
}

}  // namespace
}  // namespace tavik
