// The copy of the start-up choices the services read: the web port and the
// competition text rules.
#include <gtest/gtest.h>

#include "config/app_settings.h"
#include "config/game_app_config.h"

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

}  // namespace
}  // namespace tavik
