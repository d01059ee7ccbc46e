/*
 * Gives the fixed display names for a driver's thoughts and avoidance kinds, with a fallback for
 * values outside either list.
 */
#include "tutorial/traffic_ai_state.h"

namespace tavik {

const char* TrafficThoughtName(s32 thought) {
    static const char* const kNames[] = {"Driving",      "Slowing For Traffic", "Stop",
                                         "Run Yellow",   "Stop At Yellow",      "Stop At Red",
                                         "Wait For Gap", "Road Rage",           "Slowing For Corner",
                                         "Roundabout",   "Roundabout Entry",    "Roundabout Queue"};
    // The names stand in the order of TrafficThought, so a new thought needs its name at the same
    // index; below 0 or above 11 gives an empty string.
    return thought >= 0 && thought < s32(sizeof(kNames) / sizeof(kNames[0])) ? kNames[thought] : "";
}

const char* TrafficAiState::AvoidKindName(u32 kind) {
    switch (kind) {
        case Behind: return "Behind";
        case NearbyLane: return "NearbyLane";
        case QueueAwareness: return "QueueAwareness";
        case QueueBlocking: return "QueueBlocking";
        case QueueFollow: return "QueueFollow";
        default: return "InFront";
    }
}

}  // namespace tavik
