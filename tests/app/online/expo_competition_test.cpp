#include <gtest/gtest.h>

#include <string>

#include "online/expo_competition.h"

namespace tavik {
namespace {

TEST(ExpoCompetitionConfig, ModeTextsChooseFlagsServerAndEvent) {
    const struct {
        const char* mode;
        const char* flags;  // '1' per set flag
        const char* server;
        const char* event;
    } cases[] = {
        {"local", "1001110", "", "expo"},
        {"1", "1001110", "", "expo"},
        {"tarvel", "0010001", "", "steam2021"},
        {"expo.example:9000", "0100000", "expo.example:9000", "expo"},
    };
    for (const auto& c : cases) {
        const ExpoCompetitionConfig config = ExpoCompetitionConfig::FromMode(c.mode);
        std::string flags;
        for (bool f : config.flags) flags += f ? '1' : '0';
        EXPECT_EQ(flags, c.flags) << c.mode;
        EXPECT_STREQ(config.server.c_str(), c.server) << c.mode;
        EXPECT_STREQ(config.eventName.c_str(), c.event) << c.mode;
    }
}

}  // namespace
}  // namespace tavik
