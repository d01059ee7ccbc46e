// Zones, captures and the write-out of a capture.
#include <limits>
#include <memory>

#include "core/profiler/profiler_internal.h"
#include "remotery/remotery.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/core/thread/fifo_mpmc.h"
#include "tavik/core/thread/thread.h"
#include "tavik/core/timer/timer.h"

namespace tavik {

using Event = Profiler::Event;

namespace {

// Set between the thread's own ProfileBegin and ProfileEnd.
constinit thread_local bool t_recording = false;
constinit thread_local Event* t_top = nullptr;

// Threads outside the pools number themselves from 100 in order of their
// first event, clear of the GPU track's 99; OS thread ids do not fit 16 bits.
constexpr s32 kFirstOwnTid = 100;
constinit thread_local s32 t_ownTid = -1;
constinit Atomic s_ownTids{0};

void Identify(Event& e) {
    if (const internal::ThreadId* info = GetCurrentThreadInfo()) {
        e.tid = static_cast<s16>(info->index);
        e.pid = static_cast<s16>(info->poolId);
        return;
    }
    if (t_ownTid < 0) t_ownTid = kFirstOwnTid + (++s_ownTids - 1) % (0x7FFF - kFirstOwnTid);
    e.tid = static_cast<s16>(t_ownTid);
    e.pid = -1;
}

// A stamp of 0 means open: a close always stores a positive time.
double CloseStamp() {
    const double now = Profiler::m_timer ? Profiler::m_timer->Seconds() : 0.0;
    return now > 0.0 ? now : std::numeric_limits<double>::min();
}

[[noreturn]] void StopPushedDuringWrite(const char* message) {
    tqAssertMsg(false, "false");
    tqLogError("Assert", "%s", message);
    tqFatalError("%s", message);
}

void WaitUntilClosed(const Event& e, internal::ThreadId* info) {
    if (double(e.stampEnd) != 0.0) return;
    tqPROFILE_ZONE("Yield");
    BusyWait<0> wait(info);
    while (double(e.stampEnd) == 0.0) wait.Wait();
}

// Runs on the last thread to leave, with m_enabled at -1.
void WriteCapture(Scope& scope) {
    Scope temp(scope, "temp");
    internal::ThreadId* info = GetCurrentThreadInfo();

    // The writer's own open zones would never close while it waits for them:
    // close them here, and their scopes then find nothing left to close.
    if (!tqVerifyMsg(t_top == nullptr, "no zone open on the writer")) {
        for (Event* e = t_top; e; e = e->parent)
            if (double(e->stampEnd) == 0.0) e->stampEnd = CloseStamp();
        t_top = nullptr;
    }

    const ProfilerOutput::EventFunction emit = ProfilerOutput::event;
    void* const user = ProfilerOutput::user;
    if (ProfilerOutput::begin) ProfilerOutput::begin(user, 0);

    FifoMpmc<Event>& events = *Profiler::m_events;
    const u32 capacity = events.Capacity();
    // Without an event function the queue is still drained, so that the next
    // capture starts empty.
    Event discard{};
    Event* buffer = nullptr;
    if (emit) {
        buffer = static_cast<Event*>(temp.Alloc(sizeof(Event) * static_cast<u64>(capacity), alignof(Event)));
        std::uninitialized_value_construct_n(buffer, capacity);
    }

    u32 eventCount = 0;
    while (Event* current = events.Peek()) {
        WaitUntilClosed(*current, info);
        if (eventCount >= capacity) StopPushedDuringWrite("Someone pushed while we're PeekSC'ing :o");
        Event& slot = buffer ? buffer[eventCount] : discard;
        const bool ok = events.TryPop(slot);
        tqAssertMsg(ok && slot == *current, "ok && buffer[eventCount] == *current");
        ++eventCount;
    }
    tqAssertMsg(events.Empty(), "Profiler::m_events->Empty()");

    if (emit) {
        if (eventCount > 1) {
            Event* scratch =
                static_cast<Event*>(temp.Alloc(sizeof(Event) * static_cast<u64>(eventCount), alignof(Event)));
            std::uninitialized_value_construct_n(scratch, eventCount);
            internal::SortProfileEvents(buffer, scratch, eventCount);
        }
        internal::EmitProfileEvents(buffer, eventCount, Profiler::m_captureStart, emit, user);
    }

    if (ProfilerOutput::end) ProfilerOutput::end(user);
    if (!events.Empty()) StopPushedDuringWrite("Someone pushed while we're Peeking :o");
    tqAssertMsg(Profiler::m_enabled == -1, "Profiler::m_enabled == -1");
    Profiler::m_enabled = 0;
    tqLogInfo("Profile", "ProfileEnd");
}

}  // namespace

bool Profiler::PushEvent(const char* name) {
    if (!t_recording) return false;
    FifoMpmc<Event>* events = m_events;
    if (!events || !m_timer) return false;
    Event e{};
    Identify(e);
    e.name = name;
    e.stampBegin = m_timer->Seconds();
    e.parent = t_top;
    Event* stored = events->TryPush(e);
    if (!stored) return false;
    stored->self = stored;
    t_top = stored;
    return true;
}

void Profiler::PopEvent() {
    Event* top = t_top;
    if (!tqVerifyMsg(top, "top")) return;
    if (!tqVerifyMsg(double(top->stampEnd) == 0.0, "top->stampEnd == 0")) return;
    const double now = CloseStamp();
    top->stampEnd = now;
    tqAssertMsg(now >= top->stampBegin, "top->stampEnd >= top->stampBegin");
    t_top = top->parent;
}

ProfileZone::ProfileZone(const char* name, const char* sample, u32* hashCache) : m_scope(name) {
    _rmt_BeginCPUSample(sample, 0, hashCache);
}

ProfileZone::~ProfileZone() { _rmt_EndCPUSample(); }

bool ProfileBegin() {
    tqLogInfo("Profile", "ProfileBegin");
    if (!tqVerifyMsg(Profiler::m_events && Profiler::m_timer, "Profiler::m_events")) return false;
    // A second join would count this thread twice.
    if (!tqVerifyMsg(!t_recording, "!recording")) return false;
    // Joins only from 0 or n > 0: a blind add could turn -1 into 0 while a
    // capture is being written.
    BusyWait<0> wait(GetCurrentThreadInfo());
    for (;;) {
        const int n = Profiler::m_enabled;
        if (n == 0) {
            const double now = Profiler::m_timer->Seconds();
            if (Profiler::m_enabled.SetIfEqual(1, 0)) {
                Profiler::m_captureStart = now;
                t_recording = true;
                return true;
            }
        } else if (n > 0 && Profiler::m_enabled.SetIfEqual(n + 1, n)) {
            t_recording = true;
            return false;
        }
        wait.Wait(150);
    }
}

void ProfileEnd(Scope& scope) {
    if (!tqVerifyMsg(t_recording, "recording")) return;
    t_recording = false;
    BusyWait<0> wait(GetCurrentThreadInfo());
    for (;;) {
        const int before = Profiler::m_enabled;
        if (!tqVerifyMsg(before > 0, "before > 0")) return;
        // The last one out writes. A failed swap means another thread joined
        // in between: try again.
        if (before == 1) {
            if (Profiler::m_enabled.SetIfEqual(-1, 1)) break;
        } else if (Profiler::m_enabled.SetIfEqual(before - 1, before)) {
            return;
        }
        wait.Wait(150);
    }
    WriteCapture(scope);
}

}  // namespace tavik
