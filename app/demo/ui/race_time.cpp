/*
 * Turns float seconds into text for times and signed differences. SplitSectorTime does the range
 * check and arithmetic for both formatters, and FormatSectorDifference picks the two times to
 * compare before handing their difference on.
 */
#include "ui/race_time.h"

#include <cstdio>

namespace tavik {

namespace {
constexpr float kOneOverSixty = 0.016666668f;  // the float nearest 1/60
}  // namespace

// Fractions are cut, not rounded: 85.25 gives 1 minute, leaves 25.25, and so 25 seconds and 25
// hundredths.
bool SplitSectorTime(float t, SectorTimeSplit& out) {
    out = SectorTimeSplit();
    // Times come from replicated state and from the network: converting NaN
    // or a minute count beyond int would be undefined.
    const float m = t * kOneOverSixty;
    // Both tests are negated so that NaN, which fails every ordered comparison, is refused too.
    if (!(t >= 0.0f) || !(m < 2147483648.0f)) return false;
    out.minutes = int(m);
    float r = t - 60.0f * float(out.minutes);
    if (r < 0.0f) r = 0.0f;  // rounding at huge times
    // Keeps the seconds field at 59 or less when the minute count was rounded down.
    if (r >= 60.0f) r = 59.99f;
    out.seconds = int(r);
    out.hundredths = int((r - float(out.seconds)) * 100.0f);
    return true;
}

void FormatRaceTime(char* out, size_t size, float t) {
    if (!out || !size) return;
    SectorTimeSplit split;
    // NaN passes this test unchanged and ends as kNoRaceTime.
    if (t < 0.0f) t = 0.0f;
    if (SplitSectorTime(t, split))
        snprintf(out, size, "%d'%.2d:%.2d", split.minutes, split.seconds, split.hundredths);
    else
        snprintf(out, size, "%s", kNoRaceTime);
}

int FormatRaceTimeDifference(char* out, size_t size, float d) {
    if (!out || !size) return 0;
    SectorTimeSplit split;
    if (!SplitSectorTime(d < 0.0f ? -d : d, split)) {
        snprintf(out, size, "%s", kNoRaceTime);
        return 0;
    }
    const bool behind = d > 0.0f;
    const char* prefix = behind ? "+" : "-";
    if (split.minutes > 0)
        snprintf(out, size, "%s%d'%.2d:%.2d", prefix, split.minutes, split.seconds, split.hundredths);
    else
        snprintf(out, size, "%s'%.2d:%.2d", prefix, split.seconds, split.hundredths);
    return behind ? 1 : -1;
}

int FormatSectorDifference(char* out, size_t size, float best, float own, float second) {
    if (!out || !size) return 0;
    if (best > 0.0f && own > 0.0f) {
        float d = own - best;
        // Equal times mean own is the best, so the runner-up is the reference: best 80, own 80,
        // second 81.5 gives "-'01:50" and -1.
        if (d == 0.0f) {
            if (!(second > 0.0f)) {
                snprintf(out, size, "%s", kSectorHeldAlone);
                return -1;
            }
            d = own - second;
        }
        // A zero sign falls through, and kNoSectorDifference replaces the text already written.
        if (const int sign = FormatRaceTimeDifference(out, size, d)) return sign;
    }
    snprintf(out, size, "%s", kNoSectorDifference);
    return 0;
}

}  // namespace tavik
