#pragma once
// The pace of a network peer's packets.
#include "tavik/core/types.h"

namespace tavik {

// Paces a peer's packets to the simulation's ticks whatever the frame rate:
// due at most once each kInterval (the inputs' 60 a second), and at once
// after the clock went back.
class PacketPacer {
public:
    static constexpr double kInterval = double(0.016666668f);
    bool Due(double time) {
        if (time < m_last) m_last = -1.0;
        if (m_last >= 0.0 && time < m_last + kInterval) return false;
        m_last = time;
        return true;
    }

private:
    double m_last = -1.0;
};

}  // namespace tavik
