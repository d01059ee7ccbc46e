#pragma once
// Race times as the screens and boards show them: "%d'%.2d:%.2d" (minutes,
// seconds, hundredths), computed in 32-bit floats.
#include <cstddef>

namespace tavik {

// The text of a time that cannot be shown.
inline constexpr const char* kNoRaceTime = "-'--:--";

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

}  // namespace tavik
