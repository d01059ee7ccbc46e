#pragma once
// What the stand-in lets tests observe: live object counts and an error
// callback that records what it is told.
#include <atomic>

#include "physx/px_foundation.h"

namespace physx::shim {

struct LiveCounts {
    int foundations, physics, cooking, profileZoneManagers, extensions;
    int scenes, materials, triangleMeshes, actors, shapes;
};
LiveCounts GetLiveCounts();

// Keeps the last kMaxReports reports. Safe from several
// threads (a spin flag: reports are rare).
class RecordingErrorCallback : public PxErrorCallback {
public:
    static constexpr int kMaxReports = 64;
    static constexpr int kMaxMessage = 256;
    struct Report {
        PxErrorCode::Enum code;
        char message[kMaxMessage];
    };

    void reportError(PxErrorCode::Enum code, const char* message, const char* file, int line) override;
    // Reports ever received.
    int Count() const;
    // Held reports of this code.
    int Count(PxErrorCode::Enum code) const;
    // The report `index` places from the newest (0 = newest); null when gone.
    const Report* Recent(int index = 0) const;
    // A held report of this code whose message contains text.
    bool Contains(PxErrorCode::Enum code, const char* text) const;
    void Clear();
    // Also passes every report on (for example to the engine's log).
    PxErrorCallback* forward = nullptr;

private:
    mutable std::atomic_flag m_lock = ATOMIC_FLAG_INIT;
    Report m_reports[kMaxReports] = {};
    int m_total = 0;
};

}  // namespace physx::shim
