#pragma once
// A lesson module, as the scene script's "InitModule" returns it, and the
// lesson object that holds a vehicle in the air.
#include "tavik/core/math/mat4.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"

namespace tavik {

// Holds its module's vehicle at a fixed pose while active.
class HeldInAir {
public:
    // Wheel points of the held vehicle; the first value of a wheel record
    // lowers its wheel point.
    struct Config {
        TVec4<float> wheelPositions[4] = {};
        float wheelRecords[2][4] = {};
    };

    bool IsActive() const { return m_active; }
    const Mat4& GetHeldPose() const { return m_heldPose; }

    bool m_active = false;
    Mat4 m_heldPose;
    Config* m_config = nullptr;
};

class TutorialModule {
public:
    virtual ~TutorialModule() = default;

    // The held-in-air object while one holds the vehicle; null otherwise.
    HeldInAir* GetActiveHeldInAir() const { return m_heldInAir && m_heldInAir->IsActive() ? m_heldInAir : nullptr; }

    HeldInAir* m_heldInAir = nullptr;  // optional
    bool m_finished = false;
};

}  // namespace tavik
