#pragma once
// The engine's recorder of nested CPU zones and its trace output.
//
// Thread ownership: a thread records only between its own ProfileBegin and
// ProfileEnd, and pushes and closes only its own events (one queue push when
// a zone opens, one store when it closes). The last thread to leave a capture
// drains, sorts and writes it; a new capture waits until it has finished.
// The trace writer's state is guarded by its own lock, so the GPU timing may
// report into the same file from another thread.
#include <atomic>

#include "tavik/core/thread/atomic.h"
#include "tavik/core/types.h"

struct Remotery;

namespace tavik {

class Scope;
class Timer;
template <class T>
class FifoMpmc;

class Profiler {
public:
    // Written by its own thread while the writer may read it.
    class Stamp {
    public:
        constexpr Stamp(double v = 0.0) : m_value(v) {}
        Stamp(const Stamp& o) : m_value(o.m_value.load()) {}
        Stamp& operator=(const Stamp& o) {
            m_value.store(o.m_value.load());
            return *this;
        }
        Stamp& operator=(double v) {
            m_value.store(v);
            return *this;
        }
        operator double() const { return m_value.load(); }

    private:
        std::atomic<double> m_value;
    };

    struct Event {
        s16 tid;            // the worker's index, or the thread's own number outside the pools
        s16 pid;            // the worker's pool id; -1 outside the pools
        const char* name;   // outlives the capture (zone names are literals)
        double stampBegin;  // seconds on m_timer
        Stamp stampEnd;     // 0 while open
        Event* parent;      // the event open on the same thread when this one opened
        Event* self;        // this event's address in the queue

        bool operator==(const Event& o) const {
            return tid == o.tid && pid == o.pid && name == o.name && stampBegin == o.stampBegin &&
                   double(stampEnd) == double(o.stampEnd) && parent == o.parent && self == o.self;
        }
    };

    // One cell always stays free, so a capture keeps at most 10239 events.
    static constexpr u32 kEventCapacity = 10240;

    // False when this thread does not record or the queue is full.
    static bool PushEvent(const char* name);
    // Closes the thread's innermost open event.
    static void PopEvent();

    static inline constinit Timer* m_timer = nullptr;
    static inline constinit FifoMpmc<Event>* m_events = nullptr;
    // 0: no capture, n > 0: n threads in it, -1: being written out.
    static inline constinit Atomic m_enabled{0};
    static inline constinit double m_captureStart = 0.0;
};

// Joins the calling thread to the capture; true only for the thread that
// opened it.
bool ProfileBegin();
// Leaves the capture; the last thread writes it out, with its buffers in a
// child scope "temp" of scope. It must not be called inside the caller's own
// zones.
void ProfileEnd(Scope& scope);

enum ProfilePhase : int { kProfilePhaseBegin = 0, kProfilePhaseEnd = 1, kProfilePhaseInstant = 2 };

// The trace writer of "profile.json" in the working directory. Each begin
// adds a recorder; the file is finished when the last recorder ends.
void BeginTraceFile(void* user, int flags);
void EndTraceFile(void* user);
void RecordEvent(void* user, int tid, int pid, const char* name, double time, int phase);

// Where a capture goes; the GPU timing copies these to report its own events.
struct ProfilerOutput {
    using BeginFunction = void (*)(void* user, int flags);
    using EndFunction = void (*)(void* user);
    using EventFunction = void (*)(void* user, int tid, int pid, const char* name, double time, int phase);

    static inline constinit BeginFunction begin = &BeginTraceFile;
    static inline constinit EndFunction end = &EndTraceFile;
    static inline constinit EventFunction event = &RecordEvent;
    static inline constinit void* user = nullptr;
};

// Recorders writing into the trace file: the CPU capture and, when attached,
// the GPU timing.
extern Atomic g_profileRecorders;
// The profiler kit's instance; null when the kit is not running.
extern Remotery* g_rmt;

// Sets the profiler up in scope (timer, event queue, developer connection,
// kit instance) and tears it down again.
class ProfilerInitializer {
public:
    explicit ProfilerInitializer(Scope& scope);
    ~ProfilerInitializer();
    ProfilerInitializer(const ProfilerInitializer&) = delete;
    ProfilerInitializer& operator=(const ProfilerInitializer&) = delete;

private:
    bool m_active = false;
};

// Names the calling thread in the profiler kit (at most 64 characters kept).
void SetProfilerThreadName(const char* name);

// The kit's input handler: queues the text as a console command.
void ProfilerConsoleInput(const char* text, void* context);

}  // namespace tavik
