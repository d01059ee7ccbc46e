#pragma once
// Race times as the screens and boards show them: "%d'%.2d:%.2d" (minutes,
// seconds, hundredths), computed in 32-bit floats; and differences between
// two times, signed.
#include <cstddef>

namespace tavik {

// The text of a time that cannot be shown.
inline constexpr const char* kNoRaceTime = "-'--:--";
// A sector difference without a time on one side.
inline constexpr const char* kNoSectorDifference = "--:--";
// Holding a sector's best with no runner-up.
inline constexpr const char* kSectorHeldAlone = "'00:00";

// A time as minutes, seconds and hundredths; false for a time that is
// negative, not finite or too large for an int minute count.
struct SectorTimeSplit {
    int minutes = 0;
    int seconds = 0;
    int hundredths = 0;
};
bool SplitSectorTime(float t, SectorTimeSplit& out);

// The race-time text of t seconds into out; a negative time shows as 0, one
// that cannot be split as kNoRaceTime.
void FormatRaceTime(char* out, size_t size, float t);

// The text of a difference d = own - reference into out: "+" when d > 0,
// else "-" (0 counts as ahead), the minutes only when there are any
// ("+'01:25", "-1'15:50"). Returns the sign, 1 or -1; a difference that
// cannot be split gives kNoRaceTime and 0.
int FormatRaceTimeDifference(char* out, size_t size, float d);

// A sector time against the sector's best (second: the runner-up's time, 0
// for none): holding the best shows the lead over the runner-up, or
// kSectorHeldAlone with sign -1 without one. No best, no own time or a
// difference that cannot be shown: kNoSectorDifference and 0.
int FormatSectorDifference(char* out, size_t size, float best, float own, float second);

}  // namespace tavik
