#pragma once
// The driver's cockpit animation state of one vehicle: indicator and head
// pan. Made by the cockpit code; the vehicle row only resets it.
#include "tavik/core/hash.h"
#include "tavik/core/ptr.h"
#include "tavik/core/types.h"
#include "tavik/rde/vector.h"

namespace tavik {

struct DriverHeadPan {
    float headPan = 0.0f;
};

// The tag name "rage" as its hash.
inline constexpr u32 tag_rage = Fnv32a("rage");

// A driver's timed tags, each on for its remaining seconds; at most one per
// name while only Raise adds them.
struct Tags {
    struct Tag {
        float value = 0.0f;  // seconds left
        u32 name = 0;        // Fnv32a of the name
    };
    // The "rage" tag on for at least another second.
    void Raise() {
        for (Tag& t : list) {
            if (t.name != tag_rage) continue;
            t.value = t.value >= 1.0f ? t.value : 1.0f;  // NaN becomes 1 too
            return;
        }
        // Full: twice the room, or 16 from none (the vector's own growth).
        list.push_back(Tag{1.0f, tag_rage});
    }
    // Every tag's time less the seconds; a tag whose time has run out goes,
    // the last one moved into its place and decayed in the same pass.
    void Decay(float seconds) {
        for (u32 i = 0; i < list.size();) {
            const float left = list[i].value - seconds;
            if (left > 0.0f) {
                list[i].value = left;
                ++i;
            } else {
                list.erase_unordered(list.begin() + i);
            }
        }
    }
    rde::vector<Tag> list;
};

struct VehicleDriverWidgets {
    s32 indicator = 0;  // -1 left, 0 off, +1 right
    s32 lastIndicatorSign = 0;
    s32 mode = 0;  // 0, 1 or 2
    s32 previousModeButton = 0;
    s32 heldButton = 0;
    s32 armedIndicator = 0;  // the indicator once the steering has turned far enough
    Ptr<DriverHeadPan> headPan;
    float steering = 0.0f;  // the car's steering angle over its maximum
    s32 lights = 0;         // 1: lights on
    Tags tags;
    float rageTimer = 0.0f;  // seconds; runs down while a traffic driver rages at this vehicle
};

}  // namespace tavik
