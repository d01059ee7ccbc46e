#pragma once
// The frame's GPU passes timed by the device's timestamp queries: with the
// option gpuprofile, one frame every few seconds is timed and its ten
// costliest passes are logged ("GpuProfile"), so a player or a developer
// sees where a frame goes. A pass is named by its marker and the marker
// around it ("Shadows/Depth"); its time is its own, without the passes
// nested in it, so the times add up to the frame's.
//
// Window thread only (the GPU thread): started after a present, read by a
// later present's callbacks.
#include "tavik/core/types.h"

namespace tavik {

namespace gx {
class GpuDevice;
}

class PassTiming {
public:
    static constexpr u32 kMaxPasses = 96;
    static constexpr u32 kMaxNesting = 32;
    static constexpr u32 kReported = 10;
    static constexpr double kIntervalSeconds = 5.0;

    struct Pass {
        const char* parent;  // the marker around it; null at the top
        const char* name;
        double seconds;  // its own time in the frame
        u32 count;       // times it ran in the frame
    };

    // Starts timing the next frame when the interval has passed since the
    // last one began (and no timing is still waiting for its results).
    void MaybeBegin(gx::GpuDevice& device, double now);

    // The profiler's callbacks (gx::GpuProfileOutput), also fed by tests.
    static void OnBegin(void* self, int disjoint);
    static void OnEnd(void* self);
    static void OnEvent(void* self, int tid, int pid, const char* name, double time, int phase);

    // The last timed frame, costliest first; false before one was read.
    bool LastFrame(const Pass** passes, u32* count, double* frameSeconds) const;
    u32 Reports() const { return m_reports; }

private:
    struct Open {
        const char* name;
        double start;
        double nested;  // time of the passes inside it
    };
    void Close(double time);
    void Add(const char* parent, const char* name, double seconds);
    void Log() const;

    Pass m_passes[kMaxPasses] = {};
    u32 m_passCount = 0;
    Open m_open[kMaxNesting] = {};
    u32 m_openCount = 0;
    u32 m_deeper = 0;  // opened past kMaxNesting: their ends are skipped too
    double m_frameStart = 0.0, m_frameEnd = 0.0;
    bool m_disjoint = false;
    bool m_waiting = false;  // begun, its results not read yet
    bool m_haveFrame = false;
    double m_lastBegin = -1e30;
    u32 m_reports = 0;
};

}  // namespace tavik
