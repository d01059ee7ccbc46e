// Every JSON reader of the game against texts nested a million deep: each is
// refused with the reader's own error line and fallback, and the reader's
// valid text is still read.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "camera/hero_shots.h"
#include "config/preferences.h"
#include "launcher/launcher.h"
#include "online/expo_competition_replies.h"
#include "online/inventory.h"
#include "online/twitch_reply.h"
#include "support/deep_json.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/json_parse.h"

namespace tavik::test {
namespace {

// Runs the game's JSON readers through one table, each wrapped in a lambda that tells whether it
// took a text. The single test expands a reader's valid text into a set of cases, valid and too
// deeply nested, and compares the answer with what the case expects. Readers with an error line
// must also log it, together with the nesting message, exactly when they refuse. Two readers work
// from files, so their lambdas write the text to disk before loading it.
struct JsonReader {
    const char* name;
    size_t maxBytes;                               // the reader's size cap
    std::string valid;                             // a text it reads
    const char* errorLine;                         // its usual error line; null when it logs none
    std::function<bool(const std::string&)> read;  // true when the text was taken
};

std::string PreferencesPath() {
    char path[4096];
    // An empty string stands for a path that could not be built; writing or removing under that
    // name simply fails.
    return Preferences::GetPath(path, sizeof path) ? path : "";
}

std::string LaunchSettingsPath() {
    char path[4096];
    GetLaunchSettingsPath(path);
    return path;
}

// Turns on the log switches these readers use, since the test looks for their messages, and turns
// them off again. It also removes the two settings files afterwards, so a nested text does not
// stay behind for later tests.
class JsonReaders : public ::testing::Test {
protected:
    void SetUp() override {
        for (LogSwitch* s : kSwitches) s->Set(true);
    }
    void TearDown() override {
        for (LogSwitch* s : kSwitches) s->Set(false);
        // The result is ignored because the file may not exist.
        std::remove(PreferencesPath().c_str());
        std::remove(LaunchSettingsPath().c_str());
    }
    static constexpr LogSwitch* kSwitches[] = {&g_preferencesLog, &g_twitchLog, &camera::motion::g_heroCamsLog};
};

TEST_F(JsonReaders, DeepNestingIsRefusedWithTheReadersErrorValidTextsAreRead) {
    const JsonReader readers[] = {
        {"preferences.json", Preferences::kMaxFileBytes,
         R"({"builtVehicle": "b", "fixedVehicle": "", "preDefinedVehicle": "p"})", "Preferences JSON error in: ",
         [](const std::string& text) {
             // Requires the value as well as a successful Load, so a load that reported success
             // without reading the field would still fail.
             Preferences p;
             return WriteFile(PreferencesPath().c_str(), text) && p.Load() && p.builtVehicle == "b";
         }},
        {"launch.json", 64 * 1024, R"({"vsync": true})", "Launcher JSON error in: ",
         [](const std::string& text) {
             GameAppConfig config;
             // Cleared first, so a true value can have come only from the file. On refused text
             // the setting stays false, which is the fallback being tested.
             config.vsync = false;
             if (!WriteFile(LaunchSettingsPath().c_str(), text)) return false;
             LoadLaunchSettings(config);
             return config.vsync;
         }},
        {"video list", kJsonMaxBytes, R"({"data": [{"title": "t", "url": "u"}]})", " document has pass error: ",
         [](const std::string& text) {
             rde::vector<TwitchVideoEntry> videos;
             ParseTwitchVideoList(text.c_str(), text.size(), videos);
             // The outcome is judged by the list: one video when the text was read, another count
             // when it was refused.
             return videos.size() == 1;
         }},
        {"inventory.json", Inventory::kMaxCacheBytes, R"([{"type": "Part", "definition": 7}])", "JSON error in: cache",
         [](const std::string& text) {
             rde::vector<InventoryItem> items;
             return ReadInventoryCache(text.c_str(), text.size(), "cache", items) && items.size() == 1;
         }},
        {"item definition", kJsonMaxBytes, R"({"display_type_english": "Vehicle", "parts": [4]})", nullptr,
         [](const std::string& text) {
             InventoryItem item;
             // This reader's outcome shows only in the item, whose type becomes Vehicle when the
             // text was accepted.
             FillInventoryItemFromDefinition(text.c_str(), item);
             return item.m_type == InventoryItemType::Vehicle;
         }},
        {"competition player", kJsonMaxBytes, R"({"pin": "1234", "name": "Ann"})", nullptr,
         [](const std::string& text) {
             rde::string name;
             // The pin passed in equals the one in the valid text, so a refusal here comes from
             // the document rather than from a mismatch.
             return ParseExpoPlayerInfo(text.c_str(), text.size(), "1234", name);
         }},
        {"competition board", kJsonMaxBytes, R"([{"name": "Ann", "time": 6000}])", nullptr,
         [](const std::string& text) {
             rde::vector<ExpoLeaderboardEntry> rows;
             return ParseExpoLeaderboard(text.c_str(), text.size(), rows) && rows.size() == 1;
         }},
        {"hero cams", kJsonMaxBytes,
         R"([{"Position": [1.0, 2.0, 3.0, 0.0], "Offset": [0.0, 0.0, 0.0, 0.0], "TargetA": [0.0, 0.0, 1.0, 0.0],
              "TargetB": [0.0, 0.0, -1.0, 0.0], "Up": [0.0, 1.0, 0.0, 0.0], "FOV": 50.0, "ShotDuration": 6.0}])",
         "JSON error in: HeroCams",
         [](const std::string& text) {
             // The shots are parsed into this scope and end with it, so the lambda returns only
             // whether there was a result and never the pointer.
             LocalScope<1024> scope("hero cams");
             return camera::motion::ParseHeroCams(scope, "HeroCams", reinterpret_cast<const u8*>(text.data()),
                                                  u32(text.size())) != nullptr;
         }},
    };
    for (const JsonReader& reader : readers) {
        // The cases are built from the reader's own valid text and size cap, so a new reader needs
        // just a table row.
        for (const DeepJsonCase& c : DeepJsonCases(reader.valid, reader.maxBytes)) {
            SCOPED_TRACE(std::string(reader.name) + ", " + c.name);
            // A fresh capture for each case, so a line logged for an earlier text cannot count for
            // this one.
            LogCapture log;
            EXPECT_EQ(reader.read(c.text), c.valid);
            // Readers without an error line are judged by their result alone; the nesting message
            // is not checked for them either.
            if (!reader.errorLine) continue;
            // Checked in both directions: the line must appear on refusal and must be absent when
            // the text is valid.
            EXPECT_EQ(log.Has(reader.errorLine), !c.valid);
            EXPECT_EQ(log.Has(json_texts::kTooDeep), !c.valid);
        }
    }
}

}  // namespace
}  // namespace tavik::test
