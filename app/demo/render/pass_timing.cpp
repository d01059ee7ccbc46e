/*
 * Turns the begin and end stamps of one timed GPU frame into a cost per marker and logs the
 * costliest. MaybeBegin requests the frame and hands the device three static callbacks, which
 * reach this object through the user pointer. They have to run as OnBegin, the events, then OnEnd:
 * events push and pop a stack of open markers, each pop adds to a table, and OnEnd sorts and
 * reports it. m_waiting stays set from the request to OnEnd, which keeps MaybeBegin from starting
 * another frame over the same tables.
 */
#include "render/pass_timing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tavik/core/log.h"
#include "tavik/gx/gpu_device.h"

namespace tavik {

namespace {

constexpr const char* kPassTimingChannel = "GpuProfile";

// Null stands for the top level and matches only null; equal text at two addresses is one name.
bool SamePassName(const char* a, const char* b) {
    if (a == b) return true;
    return a && b && std::strcmp(a, b) == 0;
}

}  // namespace

void PassTiming::MaybeBegin(gx::GpuDevice& device, double now) {
    if (m_waiting || now - m_lastBegin < kIntervalSeconds) return;
    const gx::GpuProfileOutput output = {&PassTiming::OnBegin, &PassTiming::OnEnd, &PassTiming::OnEvent, this};
    // Refused while a capture times the GPU: tried again next frame.
    if (!device.BeginGpuProfile(output)) return;
    m_lastBegin = now;
    m_waiting = true;
}

void PassTiming::OnBegin(void* user, int disjoint) {
    auto& self = *static_cast<PassTiming*>(user);
    self.m_passCount = 0;
    self.m_openCount = 0;
    self.m_deeper = 0;
    self.m_frameStart = self.m_frameEnd = 0.0;
    self.m_disjoint = disjoint != 0;
}

void PassTiming::OnEvent(void* user, int, int, const char* name, double time, int phase) {
    auto& self = *static_cast<PassTiming*>(user);
    switch (phase) {
        case 0:
            // Markers close innermost first, so while m_deeper is above zero the next ends belong
            // to the uncounted ones. Their time stays in the own time of the deepest marker on the
            // stack.
            if (self.m_openCount == kMaxNesting) {
                ++self.m_deeper;
                return;
            }
            self.m_open[self.m_openCount++] = {name, time, 0.0};
            return;
        case 1:
            if (self.m_deeper) {
                --self.m_deeper;
                return;
            }
            self.Close(time);
            return;
        default:
            // The frame's bracket: "Begin Frame" at 0, "End Frame" at its end.
            if (time > 0.0) self.m_frameEnd = time;
            return;
    }
}

// With an outer marker from 0 to 10 ms and an inner one from 2 to 5 ms, the inner closes first,
// books 3 ms and adds them to the outer's nested; the outer then books 10 - 3 = 7 ms.
void PassTiming::Close(double time) {
    if (!tqVerifyMsg(m_openCount > 0, "m_openCount > 0")) return;
    const Open open = m_open[--m_openCount];
    // An end the GPU never stamped reads -1: the pass counts no time.
    const double inclusive = time >= open.start ? time - open.start : 0.0;
    const double own = inclusive > open.nested ? inclusive - open.nested : 0.0;
    const char* parent = m_openCount ? m_open[m_openCount - 1].name : nullptr;
    if (m_openCount) m_open[m_openCount - 1].nested += inclusive;
    Add(parent, open.name, own);
}

// Parent and name together are the key. Both are kept as pointers, so the strings have to outlive
// the report.
void PassTiming::Add(const char* parent, const char* name, double seconds) {
    for (u32 i = 0; i < m_passCount; ++i) {
        Pass& p = m_passes[i];
        if (SamePassName(p.name, name) && SamePassName(p.parent, parent)) {
            p.seconds += seconds;
            ++p.count;
            return;
        }
    }
    if (m_passCount == kMaxPasses) return;  // the rare rest counts in the frame's time only
    m_passes[m_passCount++] = {parent, name, seconds, 1};
}

void PassTiming::OnEnd(void* user) {
    auto& self = *static_cast<PassTiming*>(user);
    std::sort(self.m_passes, self.m_passes + self.m_passCount,
              [](const Pass& a, const Pass& b) { return a.seconds > b.seconds; });
    self.m_waiting = false;
    self.m_haveFrame = true;
    ++self.m_reports;
    self.Log();
}

// Hands out the table itself, which the next timed frame refills.
bool PassTiming::LastFrame(const Pass** passes, u32* count, double* frameSeconds) const {
    if (!m_haveFrame) return false;
    *passes = m_passes;
    *count = m_passCount;
    *frameSeconds = m_frameEnd - m_frameStart;
    return true;
}

void PassTiming::Log() const {
    if (m_disjoint) {
        tqLogInfo(kPassTimingChannel, "The timed frame's GPU clock was disjoint: no pass times");
        return;
    }
    if (m_passCount == 0) return;  // a frame that drew nothing yet
    char line[1024];
    int n = std::snprintf(line, sizeof line, "GPU frame %.1f ms; costliest passes:", (m_frameEnd - m_frameStart) * 1e3);
    // snprintf returns the length it wanted, which may pass the buffer's end; the test on n stops
    // the loop before the remaining size could wrap.
    for (u32 i = 0; i < m_passCount && i < kReported && n > 0 && size_t(n) < sizeof line; ++i) {
        const Pass& p = m_passes[i];
        const char* name = p.name && p.name[0] ? p.name : "(unnamed)";
        char count[16] = "";
        if (p.count > 1) std::snprintf(count, sizeof count, " x%u", p.count);
        n += std::snprintf(line + n, sizeof line - size_t(n), "%s %s%s%s %.2f ms%s", i ? "," : "",
                           p.parent ? p.parent : "", p.parent ? "/" : "", name, p.seconds * 1e3, count);
    }
    tqLogInfo(kPassTimingChannel, "%s", line);
}

}  // namespace tavik
