#pragma once
// What this machine has played of a race's start: the music, each second of
// the countdown and the start itself (its event, the race HUDs, the lap
// recorders). Each plays once per race, keyed on the race's start time and
// never on the replicated race state, which a network correction rewinds: a
// client re-running its frames across the start, or taking the server's
// start time over its own, plays nothing a second time. Not replicated.
#include <cmath>

#include "tavik/core/types.h"

namespace tavik {

class RaceStartCues {
public:
    // Start times this close are one race: a client's own guess and the
    // server's value differ by its clock's error, a race started again
    // lies seconds later.
    static constexpr double kSameRace = 1.0;

    // The race that starts at startTime; false when none is scheduled
    // (startTime not above 0). Another race plays its cues afresh.
    bool Follow(double startTime) {
        if (!(startTime > 0.0)) return false;
        if (m_start < 0.0 || std::fabs(startTime - m_start) > kSameRace) *this = RaceStartCues();
        m_start = startTime;
        return true;
    }
    // Each true once per race followed.
    bool TakeMusic() { return Take(m_music); }
    bool TakeStart() { return Take(m_started); }
    // True for a second of 3, 2 or 1 below every second played so far, and
    // never once the race has started.
    bool TakeCountdown(s32 secs) {
        if (m_started || secs > 3 || secs >= m_countdown) return false;
        m_countdown = secs;
        return true;
    }

private:
    static bool Take(bool& played) {
        if (played) return false;
        played = true;
        return true;
    }

    double m_start = -1.0;
    s32 m_countdown = 4;  // the lowest second played; 4: none yet
    bool m_music = false;
    bool m_started = false;
};

}  // namespace tavik
