// Race times and their differences as every HUD panel shows them, times
// that cannot be shown included.
#include "ui/race_time.h"

#include <gtest/gtest.h>

#include <limits>

namespace tavik::test {
namespace {

// Checks the texts for race times, signed differences and sector differences, together with the
// sign the latter two return: 1 for behind, -1 for level or ahead, 0 when only dashes can be
// shown.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(RaceTimeTexts, Times) {
    // Hundredths are cut off, not rounded: 83.456 is 1 minute, 23 seconds and 45 hundredths.
    // Negative times show as zero; NaN, infinity and values too large for the minutes become
    // dashes.
    const struct {
        float t;
        const char* text;
    } cases[] = {{83.456f, "1'23:45"}, {5.5f, "0'05:50"}, {-3.0f, "0'00:00"},
                 {kNaN, "-'--:--"},    {1e20f, "-'--:--"}, {kInf, "-'--:--"}};
    for (const auto& c : cases) {
        char text[32];
        FormatRaceTime(text, sizeof(text), c.t);
        EXPECT_STREQ(text, c.text) << c.t;
    }
}

TEST(RaceTimeTexts, Differences) {
    // Minutes are left out when zero, so 1.25 gives +'01:25 but 60 gives +1'00:00. An exact zero
    // takes the minus sign.
    const struct {
        float d;
        const char* text;
        int sign;
    } cases[] = {{1.25f, "+'01:25", 1},    {-75.5f, "-1'15:50", -1}, {0.0f, "-'00:00", -1},
                 {-0.5f, "-'00:50", -1},   {60.0f, "+1'00:00", 1},   {kNaN, "-'--:--", 0},
                 {-kInf, "-'--:--", 0},    {1e20f, "-'--:--", 0}};
    for (const auto& c : cases) {
        char text[32];
        EXPECT_EQ(FormatRaceTimeDifference(text, sizeof(text), c.d), c.sign) << c.d;
        EXPECT_STREQ(text, c.text) << c.d;
    }
}

TEST(RaceTimeTexts, SectorDifferences) {
    // Own time minus best, unless they are equal: then the second time is subtracted, 70 - 70.5 =
    // -0.5. A time of 0 means none, so a lone holder gets an unsigned zero.
    const struct {
        const char* what;
        float best, own, second;
        const char* text;
        int sign;
    } cases[] = {
        {"behind", 10.0f, 11.25f, 0.0f, "+'01:25", 1},
        {"holding it: the lead", 70.0f, 70.0f, 70.5f, "-'00:50", -1},
        {"holding it alone", 70.0f, 70.0f, 0.0f, "'00:00", -1},
        {"no best", 0.0f, 50.0f, 0.0f, "--:--", 0},
        {"not driven", 70.0f, 0.0f, 0.0f, "--:--", 0},
        {"a NaN own time", 70.0f, kNaN, 0.0f, "--:--", 0},
        {"a difference beyond the minutes", 1e20f, 10.0f, 0.0f, "--:--", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        char text[32];
        EXPECT_EQ(FormatSectorDifference(text, sizeof(text), c.best, c.own, c.second), c.sign);
        EXPECT_STREQ(text, c.text);
    }
}

}  // namespace
}  // namespace tavik::test
