// The copy of the start-up choices the services read: the web port and the
// competition text rules, and the event window that switches the event mode.
#include <gtest/gtest.h>

#include <ctime>

#include "config/app_settings.h"
#include "config/game_app_config.h"
#include "tavik/vr/vr_system.h"

namespace tavik {
namespace {

TEST(AppSettings, WebPortAndCompetitionRules) {
    struct Case {
        u16 web;
        const char* ip;
        const char* comp;
        u16 port;
        const char* copiedComp;
    };
    const Case cases[] = {
        {0, "127.0.0.1", "", 8022, ""},  // the default run gets the developer host
        {0, "", "", 0, ""},              // no address: no host
        {9000, "127.0.0.1", "local", 9000, "local"},
        {9000, "", "0", 9000, ""},  // "0" means no competition
        {0, "127.0.0.1", "tarvel", 8022, "tarvel"},
    };
    for (const Case& c : cases) {
        GameAppConfig config;
        config.web = c.web;
        config.ip = c.ip;
        config.comp = c.comp;
        const AppSettings s = CopyAppSettings(config);
        EXPECT_EQ(s.web, c.port) << c.web << " " << c.ip;
        EXPECT_STREQ(s.ip, config.ip.c_str());
        EXPECT_STREQ(s.comp.c_str(), c.copiedComp);
    }
}

TEST(AppSettings, VrOptionsReachTheVrParts) {
    GameAppConfig config;
    config.vrresscale = 1.5f;
    config.vrhands = false;
    CopyAppSettings(config);
    EXPECT_EQ(g_vrResolutionScale, 1.5f);
    EXPECT_FALSE(g_vrHandsEnabled);
    // Back to the defaults the other tests see.
    CopyAppSettings(GameAppConfig());
    EXPECT_EQ(g_vrResolutionScale, 1.0f);
    EXPECT_TRUE(g_vrHandsEnabled);
}

time_t Local(int year, int month, int day, int hour, int minute, int second) {
    tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return mktime(&t);
}

TEST(AppSettings, EventWindowComparesWholeTimes) {
    const s64 wrap = s64(1) << 32;
    struct Case {
        const char* what;
        s64 now;
        bool inside;
    };
    const Case cases[] = {
        {"before", s64(Local(2021, 2, 1, 12, 0, 0)), false},
        {"at the start", s64(Local(2021, 2, 3, 17, 0, 0)), false},
        {"just after the start", s64(Local(2021, 2, 3, 17, 0, 1)), true},
        {"inside", s64(Local(2021, 2, 6, 9, 30, 0)), true},
        {"at the end", s64(Local(2021, 2, 9, 18, 0, 0)), false},
        {"after", s64(Local(2024, 6, 1, 0, 0, 0)), false},
        // The same 32-bit value as a time inside, 136 years later.
        {"inside plus 2^32 s", s64(Local(2021, 2, 6, 9, 30, 0)) + wrap, false},
        {"before minus 2^32 s", s64(Local(2021, 2, 6, 9, 30, 0)) - wrap, false},
    };
    for (const Case& c : cases) {
        AppSettings s;
        s.comp = "expo";
        ApplyEventWindow(s, c.now);
        EXPECT_STREQ(s.comp.c_str(), c.inside ? "tarvel" : "expo") << c.what;
    }
}

}  // namespace
}  // namespace tavik
