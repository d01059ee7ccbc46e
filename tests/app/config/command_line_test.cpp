// The option table, the pairing of names and values, and the value parsers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/command_line.h"
#include "support/harness.h"

namespace tavik {
namespace {

// Feeds argument lists to ParseCommandLine and reads the outcome from a new GameAppConfig and from
// the captured log. The first tests cover how names and values pair up and which words are warned
// about. The next two hold the option table to a fixed order and prove that each entry writes its
// own field. The last sends single values through the parsers, where a rejected value must leave
// the default in place and log one warning.
void Parse(GameAppConfig& c, std::vector<const char*> args) {
    // The list goes in from index 0, with no program name put in front. Cases that want one spell
    // it out, and the others show that the first word is parsed like the rest.
    ParseCommandLine(c, static_cast<int>(args.size()), args.data());
}

struct PairingCase {
    const char* name;
    std::vector<const char*> args;
    // Looks at the finished configuration. A case checks both the field it set and, where it
    // matters, the field that must have stayed alone.
    std::function<void(const GameAppConfig&)> check;
};

TEST(CommandLine, PairsNamesWithValues) {
    const PairingCase cases[] = {
        {"dashed value then a flag with none",
         {"Korvo_d11", "-vr", "Oculus", "-vsync"},
         [](const GameAppConfig& c) {
             // The program name matches no option and is passed over without taking "-vr" as a
             // value. Then "-vr" takes "Oculus", and "-vsync" has nothing after it, so it reads as
             // 1.
             EXPECT_EQ(c.vr, VrBackEnd::Oculus);
             EXPECT_TRUE(c.vsync);
         }},
        {"flag last reads 1",
         {"-arcade", "0", "vsync"},
         [](const GameAppConfig& c) {
             // "0" belongs to arcade and is used up by it. The last word is then read as a name
             // although it has no dash.
             EXPECT_FALSE(c.arcade);
             EXPECT_TRUE(c.vsync);
         }},
        {"a bare next name is a value",
         {"launcher", "vr"},
         [](const GameAppConfig& c) {
             // Without a dash, "vr" is taken as the value of launcher even though an option has
             // that name. As a switch value it is neither zero nor false, so launcher turns on and
             // the headset choice keeps its default.
             EXPECT_TRUE(c.launcher);
             EXPECT_EQ(c.vr, VrBackEnd::None);
         }},
        {"a dashed next name is not",
         {"-launcher", "-vr", "FakeVr"},
         [](const GameAppConfig& c) {
             // The dash makes the difference from the case above: a dashed word that names an
             // option ends the pair, so launcher reads 1 and "-vr" starts a pair of its own.
             EXPECT_TRUE(c.launcher);
             EXPECT_EQ(c.vr, VrBackEnd::FakeVr);
         }},
        {"motion is the platform, never the blur",
         {"-motion", "2"},
         [](const GameAppConfig& c) {
             // Names are compared whole, so "motion" does not reach "motionblur", which keeps its
             // default of 1.
             EXPECT_EQ(c.motion, MotionMode::Motum_PipeNoWait);
             EXPECT_EQ(c.render.motionBlur, 1);
         }},
        {"names ignore case",
         {"-PATH", "/games", "SCENE", "Tube A", "-mOdE", "fullscreen"},
         [](const GameAppConfig& c) {
             EXPECT_STREQ(c.blobLoader.rootPath, "/games");
             EXPECT_STREQ(c.sceneConfig.scene.c_str(), "Tube A");
             EXPECT_EQ(c.window.mode, WindowMode::FullScreen);
         }},
        {"a double dash matches nothing",
         {"--path", "/x"},
         [](const GameAppConfig& c) { EXPECT_STREQ(c.blobLoader.rootPath, ""); }},
        {"repeats: the last wins; track and scene share a field",
         {"-track", "a", "-scene", "b", "-width", "640", "-width", "800"},
         [](const GameAppConfig& c) {
             // Pairs are applied from left to right onto the same field: "a" then "b" for the
             // scene, 640 then 800 for the width.
             EXPECT_STREQ(c.sceneConfig.scene.c_str(), "b");
             EXPECT_EQ(c.window.width, 800);
         }},
        {"no value after '='", {"-width=640"}, [](const GameAppConfig& c) { EXPECT_EQ(c.window.width, 0); }},
        {"rules and text pointers",
         {"-rules", "TimeTrial", "-blink", "1", "-ip", "", "-comp", "0"},
         [](const GameAppConfig& c) {
             // An empty value still counts as a value: "-ip" followed by "" replaces the default
             // 127.0.0.1. The "0" for comp is stored as text here, since its meaning of no
             // competition is applied later by CopyAppSettings.
             EXPECT_EQ(c.sceneConfig.raceRules.winCondition, GameRules::TimeTrial);
             EXPECT_STREQ(c.blink, "1");
             EXPECT_STREQ(c.ip.c_str(), "");
             EXPECT_STREQ(c.comp.c_str(), "0");
         }},
    };
    for (const PairingCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        // A new configuration per case, since options add to whatever the object already holds.
        GameAppConfig c;
        Parse(c, tc.args);
        tc.check(c);
    }
}

TEST(CommandLine, UnknownArgumentsAreLoggedAndSkipped) {
    // The capture has to exist before Parse runs, as it can only count lines logged during its
    // lifetime.
    test::LogCapture log;
    GameAppConfig c;
    Parse(c, {"/usr/games/Korvo_d11", "-bogus", "-vsync", "true"});
    // A leading slash does not make a word an option, so a program path is logged as information
    // while "-bogus" gets a warning.
    EXPECT_TRUE(log.Has("INFO : CommandLine : Ignoring command line parameter /usr/games/Korvo_d11"));
    EXPECT_EQ(log.Count("WARN : CommandLine : Ignoring command line parameter -bogus"), 1);
    // Proves that the unknown "-bogus" did not swallow "-vsync" as its value, which would have
    // left the switch off.
    EXPECT_TRUE(c.vsync);
}

// A dashed word no option is named by is still the option's value, with
// one warning; a negative number is a plain value.
TEST(CommandLine, AnUnknownDashedWordAfterAnOptionIsWarnedOf) {
    test::LogCapture log;
    GameAppConfig c;
    // Three pairs: nosteam takes "-bogus", hdr takes "-1" and track takes "-ring". The unknown
    // words are used as values because no option has those names.
    Parse(c, {"Korvo_d11", "nosteam", "-bogus", "-hdr", "-1", "-track", "-ring"});
    EXPECT_TRUE(c.nosteam);
    EXPECT_EQ(c.gpu.hdr, -1);
    EXPECT_STREQ(c.sceneConfig.scene.c_str(), "-ring");
    EXPECT_EQ(log.Count("WARN : CommandLine : Value '-bogus' of option nosteam reads like an option"), 1);
    EXPECT_EQ(log.Count("WARN : CommandLine : Value '-ring' of option track reads like an option"), 1);
    // The total makes sure "-1" raised no warning: two lines for "-bogus" and "-ring", and nothing
    // else.
    EXPECT_EQ(log.Count("WARN : "), 2);
}

TEST(CommandLine, TableHasEveryOptionInOrder) {
    GameAppConfig c;
    CommandLineOptions table;
    // The table holds addresses of fields inside c, so it is of use only while that configuration
    // is alive.
    BuildCommandLineOptions(c, table);
    EXPECT_STREQ(table[0].name, "path");
    EXPECT_EQ(table[0].field, &c.blobLoader.rootPath);
    EXPECT_STREQ(table[12].name, "motion");
    // Comparing addresses ties the entry to this very field. Entries 12 and 28 are checked as a
    // pair because one name begins with the other.
    EXPECT_EQ(table[12].field, &c.motion);
    EXPECT_STREQ(table[28].name, "motionblur");
    EXPECT_EQ(table[28].field, &c.render.motionBlur);
    EXPECT_STREQ(table[kNumCommandLineOptions - 1].name, "ip");
    EXPECT_EQ(table[kNumCommandLineOptions - 1].field, &c.ip);
}

// A field as text, for comparing fields of every type in one table.
std::string Text(bool v) { return v ? "true" : "false"; }
// A text option that was not given can be null, as blink is by default. Building a std::string
// from a null pointer is undefined, so null is shown as empty text.
std::string Text(const char* v) { return v ? v : ""; }
template <class T>
std::string Text(T v) {
    // Takes the numbers and the plain enums, which convert to an integer by themselves. Scoped
    // enums do not, hence the casts in the rows. For bool and text the ordinary overloads win over
    // this template.
    return std::to_string(v);
}

// Every option set once on its own reaches its own field: no name is shadowed
// by an earlier entry of the same name.
TEST(CommandLine, EveryOptionReachesItsField) {
    using Read = std::string (*)(const GameAppConfig&);
    struct Row {
        const char* name;
        const char* value;
        Read read;
        const char* expected;
    };
// Each use makes a lambda that captures nothing, which is what lets it convert to the plain
// function pointer Read.
#define TQ_READ(expr) [](const GameAppConfig& c) -> std::string { return Text(expr); }
    // Values are picked to differ from the defaults, so a switch that starts on is set to 0. The
    // thumbgen value also needs more than 32 bits: cut to 32 it would read 410065408 instead of
    // 9000000000.
    const Row rows[] = {
        {"path", "/games", TQ_READ(c.blobLoader.rootPath), "/games"},
        {"archive", "1", TQ_READ(c.blobLoader.archive), "true"},
        {"rules", "TimeTrial", TQ_READ(static_cast<u32>(c.sceneConfig.raceRules.winCondition)), "4"},
        {"track", "ring", TQ_READ(c.sceneConfig.scene.c_str()), "ring"},
        {"scene", "tube", TQ_READ(c.sceneConfig.scene.c_str()), "tube"},
        {"cars", "a,b", TQ_READ(c.sceneConfig.cars.c_str()), "a,b"},
        {"delayHax", "1", TQ_READ(c.delayHax), "true"},
        {"nosteam", "1", TQ_READ(c.nosteam), "true"},
        {"analytics", "0", TQ_READ(c.analytics), "false"},
        {"vr", "FakeVr", TQ_READ(c.vr), "4"},
        {"vsync", "1", TQ_READ(c.vsync), "true"},
        {"integrated", "1", TQ_READ(c.integrated), "1"},
        {"motion", "ForceSeat", TQ_READ(c.motion), "5"},
        {"mode", "FullScreen", TQ_READ(static_cast<u32>(c.window.mode)), "65538"},
        {"width", "640", TQ_READ(c.window.width), "640"},
        {"height", "480", TQ_READ(c.window.height), "480"},
        {"hdr", "2", TQ_READ(c.gpu.hdr), "2"},
        {"gpudebug", "1", TQ_READ(c.gpu.debug), "true"},
        {"gpuprofile", "1", TQ_READ(c.gpu.profile), "true"},
        {"gpuextensions", "0", TQ_READ(c.gpu.extensions), "false"},
        {"gpureference", "1", TQ_READ(c.gpu.reference), "true"},
        {"featurelevel", "11", TQ_READ(c.gpu.maxFeatureLevel), "32"},
        {"zpp", "0", TQ_READ(c.render.zpp), "false"},
        {"oit", "3", TQ_READ(c.render.oit), "3"},
        {"bloom", "3", TQ_READ(c.render.bloom), "3"},
        {"ssao", "3", TQ_READ(c.render.ssao), "3"},
        {"cas", "3", TQ_READ(c.render.cas), "3"},
        {"taa", "3", TQ_READ(c.render.taa), "3"},
        {"motionblur", "0", TQ_READ(c.render.motionBlur), "0"},
        {"msaa", "4", TQ_READ(c.render.msaa), "4"},
        {"msaahdr", "4", TQ_READ(c.render.msaahdr), "4"},
        {"shadowsize", "2048", TQ_READ(c.render.shadowSize), "2048"},
        {"cascades", "4", TQ_READ(c.render.cascades), "4"},
        {"smaa", "0", TQ_READ(c.render.smaa), "0"},
        {"maxtexturesize", "512", TQ_READ(c.maxtexturesize), "512"},
        {"maxanisotropy", "8", TQ_READ(c.maxanisotropy), "8"},
        {"vrresscale", "1.5", TQ_READ(c.vrresscale), "1.500000"},
        {"vrhands", "0", TQ_READ(c.vrhands), "false"},
        {"psowarming", "0", TQ_READ(c.psowarming), "0"},
        {"drawevery", "4", TQ_READ(c.drawevery), "4"},
        {"tilde", "2", TQ_READ(c.tilde), "2"},
        {"log", "2", TQ_READ(c.log), "2"},
        {"comparison", "1", TQ_READ(c.comparison), "true"},
        {"comp", "cup", TQ_READ(c.comp.c_str()), "cup"},
        {"tutorial", "1", TQ_READ(c.tutorial), "true"},
        {"arcade", "1", TQ_READ(c.arcade), "true"},
        {"expoloadout", "1", TQ_READ(c.expoloadout), "true"},
        {"tuning", "1", TQ_READ(c.tuning), "true"},
        {"blink", "tool", TQ_READ(c.blink), "tool"},
        {"audiocapture", "sink", TQ_READ(c.audiocapture), "sink"},
        {"launcher", "1", TQ_READ(c.launcher), "true"},
        {"version", "1", TQ_READ(c.version), "true"},
        {"pxthreads", "1", TQ_READ(c.pxthreads), "true"},
        {"thumbgen", "9000000000", TQ_READ(c.thumbgen), "9000000000"},
        {"web", "8023", TQ_READ(c.web), "8023"},
        {"ip", "127.0.0.2", TQ_READ(c.ip.c_str()), "127.0.0.2"},
    };
#undef TQ_READ
    // Stops the build when an option is added without a row here, and keeps the loop below, which
    // runs to the option count, inside the array.
    static_assert(std::size(rows) == kNumCommandLineOptions);
    GameAppConfig defaults;
    CommandLineOptions table;
    // Built once for the names alone. The defaults object is never parsed into, so it stays a
    // clean reference for the comparison at the end.
    BuildCommandLineOptions(defaults, table);
    for (u32 i = 0; i < kNumCommandLineOptions; ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        // Rows and table are walked in step, so an entry that moved fails here by name before its
        // value is looked at.
        EXPECT_STREQ(table[i].name, row.name);
        const std::string dashed = std::string("-") + row.name;
        GameAppConfig c;
        Parse(c, {dashed.c_str(), row.value});
        EXPECT_EQ(row.read(c), row.expected);
        // Guards the row itself: if the expected text were also the default, the check above would
        // pass with the option ignored.
        EXPECT_NE(row.read(defaults), row.expected);
    }
}

// One value through one option: the field's text after parsing, or the
// field unchanged with a log line.
struct ValueCase {
    const char* option;
    const char* value;
    // Gives the one field under test as text, so that switches, integers, floats and enums fit in
    // the same table.
    std::function<std::string(const GameAppConfig&)> read;
    const char* expected;
    // True when the value must be refused. The expected text is then the default of the field,
    // such as 0 for width or 82 for featurelevel.
    bool rejected;
};

std::string B(bool v) { return v ? "true" : "false"; }

TEST(CommandLine, ValueParsers) {
    // A switch is off for false in either case and for a number that reads as zero, "0x" included.
    // Other text turns it on, even the empty string.
    auto vsync = [](const GameAppConfig& c) { return B(c.vsync); };
    auto gpuext = [](const GameAppConfig& c) { return B(c.gpu.extensions); };
    auto integrated = [](const GameAppConfig& c) { return std::to_string(c.integrated); };
    // Leading spaces and a sign are accepted and reading stops at the first character that is no
    // digit, so "  -42px" is -42. With no digit at all, or past the 32-bit limits, the value is
    // refused.
    auto width = [](const GameAppConfig& c) { return std::to_string(c.window.width); };
    // The field has 16 bits and the range is checked before storing. Without that, 70000 would
    // wrap to 4464 and pass as a valid port.
    auto web = [](const GameAppConfig& c) { return std::to_string(c.web); };
    // Uses the full signed 64-bit range: the smallest value is accepted, while one past the
    // largest is refused and not wrapped to a negative number.
    auto thumb = [](const GameAppConfig& c) { return std::to_string(c.thumbgen); };
    // The stored number is not the typed one: 11 becomes 32 and 45 becomes 80. A 99 gives 82,
    // which is also the default, so only the missing warning tells it from a refused value.
    auto level = [](const GameAppConfig& c) { return std::to_string(c.gpu.maxFeatureLevel); };
    // Reading stops where the number does: "2e" is 2 because the exponent has no digits, and
    // "0x10" is 0 because hexadecimal is not read. Text without digits, "nan" and a value too
    // large for a float are refused.
    auto scale = [](const GameAppConfig& c) { return std::to_string(c.vrresscale); };
    // Names match in any case and two of them may mean the same value, as steamvr and OpenVr both
    // give 2. The number itself works too.
    auto vr = [](const GameAppConfig& c) { return std::to_string(c.vr); };
    auto mode = [](const GameAppConfig& c) { return std::to_string(static_cast<u32>(c.window.mode)); };
    // The accepted numbers have limits at both ends: 0 and 7 are refused and leave the default of
    // 1.
    auto motion = [](const GameAppConfig& c) { return std::to_string(c.motion); };
    auto rules = [](const GameAppConfig& c) {
        return std::to_string(static_cast<u32>(c.sceneConfig.raceRules.winCondition));
    };
    // The range is 1 to 1000. The long negative number is there because its digits, negated in
    // unsigned 64-bit arithmetic, wrap to 1, which looks valid. As 1 is also the default, the
    // warning is what proves the refusal.
    auto every = [](const GameAppConfig& c) { return std::to_string(c.drawevery); };
    const ValueCase cases[] = {
        {"drawevery", "4", every, "4", false},
        {"drawevery", "1000", every, "1000", false},
        {"drawevery", "0", every, "1", true},
        {"drawevery", "-3", every, "1", true},
        {"drawevery", "-18446744073709551615", every, "1", true},
        {"drawevery", "1001", every, "1", true},
        {"drawevery", "abc", every, "1", true},
        {"vsync", "TRUE", vsync, "true", false},
        {"vsync", "yes", vsync, "true", false},
        {"vsync", "", vsync, "true", false},
        {"vsync", "0", vsync, "false", false},
        {"vsync", "0x", vsync, "false", false},
        {"gpuextensions", "False", gpuext, "false", false},
        {"integrated", "0", integrated, "0", false},
        {"integrated", "true", integrated, "1", false},
        {"width", "  -42px", width, "-42", false},
        {"width", "+7", width, "7", false},
        {"width", "abc", width, "0", true},
        {"width", "", width, "0", true},
        {"width", "-", width, "0", true},
        {"width", "2147483647", width, "2147483647", false},
        {"width", "-2147483648", width, "-2147483648", false},
        {"width", "2147483648", width, "0", true},
        {"width", "99999999999999999999999", width, "0", true},
        {"web", "8022", web, "8022", false},
        {"web", "65535", web, "65535", false},
        {"web", "70000", web, "0", true},
        {"web", "-1", web, "0", true},
        {"thumbgen", "-9223372036854775808", thumb, "-9223372036854775808", false},
        {"thumbgen", "9223372036854775808", thumb, "0", true},
        {"featurelevel", "11", level, "32", false},
        {"featurelevel", "21", level, "33", false},
        {"featurelevel", "25", level, "48", false},
        {"featurelevel", "41", level, "65", false},
        {"featurelevel", "45", level, "80", false},
        {"featurelevel", "99", level, "82", false},
        {"featurelevel", "99999999999", level, "82", true},
        {"featurelevel", "abc", level, "82", true},
        {"vrresscale", "1.5", scale, "1.500000", false},
        {"vrresscale", " -2.5e-1x", scale, "-0.250000", false},
        {"vrresscale", "2e", scale, "2.000000", false},
        {"vrresscale", "nan", scale, "1.000000", true},
        {"vrresscale", ".", scale, "1.000000", true},
        {"vrresscale", "0x10", scale, "0.000000", false},
        {"vrresscale", "1e99", scale, "1.000000", true},
        {"vr", "steamvr", vr, "2", false},
        {"vr", "OpenVr", vr, "2", false},
        {"vr", "auto", vr, "1", false},
        {"vr", "1", vr, "1", false},
        {"vr", "none", vr, "0", false},
        {"vr", "Vive", vr, "0", true},
        {"mode", "window", mode, "65537", false},
        {"mode", "Borderless", mode, "65537", true},
        {"motion", "forceseat", motion, "5", false},
        {"motion", "vJoy_2DOF", motion, "6", false},
        {"motion", "7", motion, "1", true},
        {"motion", "0", motion, "1", true},
        {"rules", "timetrial", rules, "4", false},
        {"rules", "FreeDrive", rules, "0", true},
    };
    for (const ValueCase& tc : cases) {
        SCOPED_TRACE(std::string(tc.option) + " " + tc.value);
        // Created inside the loop so that the counts below belong to this one value.
        test::LogCapture log;
        GameAppConfig c;
        const char* args[] = {tc.option, tc.value};
        ParseCommandLine(c, 2, args);
        EXPECT_EQ(tc.read(c), tc.expected);
        // Checks both ways: a refused value warns exactly once, and an accepted one, even with
        // trailing text, logs no warning.
        EXPECT_EQ(log.Count("WARN : CommandLine : "), tc.rejected ? 1 : 0);
        EXPECT_EQ(log.Has("the setting is unchanged"), tc.rejected);
    }
}

}  // namespace
}  // namespace tavik
