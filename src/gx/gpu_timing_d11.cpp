// GPU timing: the query pool, the frame profiler and its report.
#include "gx/gpu_timing_d11.h"

#include <new>

#include "gx/dxgi_text.h"
#include "gx/gpu_context_d11.h"
#include "gx/gpu_device_d11.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"

namespace tavik::gx {

namespace {

// Times one frame on the GPU with timestamp queries drawn from a shared, locked pool. A capture
// starts in BeginGpuProfile, which stores the callbacks and opens the frame; each push and pop
// then issues one timestamp, and EndFrame closes the bracket. GetResults is called repeatedly
// until the GPU has answered every query, hands entries back to the pool as it reads them, and
// then reports the events in order through the callbacks. Reset makes the profiler ready for
// another capture. The sign and value of m_state enforce this order, while each event's own state
// records how far its two stamps have been read.
constexpr D3D11_QUERY_DESC kTimestamp = {D3D11_QUERY_TIMESTAMP, 0};
constexpr D3D11_QUERY_DESC kDisjoint = {D3D11_QUERY_TIMESTAMP_DISJOINT, 0};

// Event states: the low byte is the progress; flags above it.
constexpr u32 kProgress = 0xFF;
constexpr u32 kNoQueries = 0x100;        // nests, but is not reported
constexpr u32 kChildrenDropped = 0x200;  // nested too deep: its children are not reported

u32 Progress(u32 state) { return state & kProgress; }
// Replaces the low byte and keeps the flags: 0x101 set to progress 2 becomes 0x102, so an event
// without queries stays marked as such while it is closed and read.
void SetProgress(u32& state, u32 progress) { state = (state & ~kProgress) | progress; }

// Reads one query's data; false while the GPU has not produced it.
template <class T>
bool Read(BaseContextD11& context, GpuEventD11* e, T* out) {
    // Only S_OK means the data was written. S_FALSE (not ready) and an error code both give false,
    // so the caller tries again later. Flags of 0 let the runtime flush pending commands, without
    // which a polled query might not finish.
    return context.context->GetData(e->query, out, sizeof(T), 0) == S_OK;
}

}  // namespace

// ---------------------------------------------------------------------------
// The query pool

GpuEventPool::GpuEventPool(GpuDeviceD11& device, u32 capacity) : m_device(device), m_capacity(capacity) {
    m_entries = static_cast<GpuEventD11*>(AlignedMalloc(sizeof(GpuEventD11) * capacity, 16, memory_tags::kGX));
    m_free = static_cast<u16*>(AlignedMalloc(sizeof(u16) * capacity, 16, memory_tags::kGX));
    // The free list is a stack filled backwards, so entry 0 is handed out first: with a capacity
    // of 4 it holds 3, 2, 1, 0 and is popped from the end. Indices are stored as u16, which limits
    // the capacity to 65536 entries.
    for (u32 i = 0; i < capacity; ++i) {
        new (&m_entries[i]) GpuEventD11();
        m_free[i] = u16(capacity - 1 - i);
    }
    m_freeCount = capacity;
}

// All entries must be back by now, so a profiler that uses the pool has to be destroyed first.
// Query objects stay with free entries between uses and are released here.
GpuEventPool::~GpuEventPool() {
    tqAssertMsg(m_freeCount == m_capacity, "m_freeCount == m_capacity");
    for (u32 i = 0; i < m_capacity; ++i)
        if (m_entries[i].query) m_entries[i].query->Release();
    AlignedFree(m_entries);
    AlignedFree(m_free);
}

GpuEventD11* GpuEventD11::OnAlloc(GpuEventPool& pool, const D3D11_QUERY_DESC& desc, BaseContextD11& context) {
    FutexLock lock(pool.m_lock);
    if (pool.m_freeCount == 0) return nullptr;
    GpuEventD11& e = pool.m_entries[pool.m_free[--pool.m_freeCount]];
    // A reused entry may hold a query of another kind, for example a disjoint query where a
    // timestamp is wanted. A query's kind is fixed at creation, so it is replaced; a matching one
    // is reused without a device call.
    if (e.query && (e.desc.Query != desc.Query || e.desc.MiscFlags != desc.MiscFlags)) {
        e.query->Release();
        e.query = nullptr;
    }
    if (!e.query) {
        const HRESULT hr = pool.m_device.m_device->CreateQuery(&desc, &e.query);
        if (FAILED(hr) || !e.query) {
            tqLogError("GpuDevice", "CreateQuery failed (%s)\n", HResultText(hr));
            tqFatalError("newUser.m_owner.m_device->CreateQuery(&desc, &query)");
        }
        e.desc = desc;
    }
    tqAssertMsg(!e.user, "!user");
    // A non-null user marks the entry as taken. The asserts here and in OnRelease rely on it to
    // catch an entry handed out or returned twice.
    e.user = &context;
    return &e;
}

// Null is accepted, so callers can release the stamps of events that got no queries without
// testing them first.
void GpuEventD11::OnRelease(GpuEventPool& pool, GpuEventD11* entry) {
    if (!entry) return;
    FutexLock lock(pool.m_lock);
    tqAssertMsg(entry->user, "user");
    entry->user = nullptr;
    const u32 index = u32(entry - pool.m_entries);
    if (tqVerifyMsg(index < pool.m_capacity && pool.m_freeCount < pool.m_capacity, "index < capacity"))
        pool.m_free[pool.m_freeCount++] = u16(index);
}

// ---------------------------------------------------------------------------
// The frame profiler

FrameProfilerD11::FrameProfilerD11(GpuEventPool& pool, BaseContextD11& immediate, u32 capacity)
    : m_pool(pool), m_capacity(capacity) {
    m_events = static_cast<Event*>(AlignedMalloc(sizeof(Event) * capacity, 16, memory_tags::kGX));
    // This entry is held for the profiler's whole life and reused by each capture. If the pool was
    // empty it is null, and BeginFrame then refuses to start.
    m_disjointEvent = GpuEventD11::OnAlloc(pool, kDisjoint, immediate);
}

FrameProfilerD11::~FrameProfilerD11() {
    // A capture cut short gives its queries back.
    for (GpuEventD11* e : {m_startFrameStamp, m_endFrameStamp, m_disjointEvent}) GpuEventD11::OnRelease(m_pool, e);
    // Once everything was read, the stamp unions hold times and no longer pointers, so nothing may
    // be released from them. In an unfinished capture the progress tells which is which: at 2 the
    // start is already a time, but the end is still a query.
    if (!m_frameRead || m_state != 4) {
        for (u32 i = 0; i < m_eventCount; ++i) {
            Event& e = m_events[i];
            if (Progress(e.state) <= 1) GpuEventD11::OnRelease(m_pool, e.start.query);
            if (Progress(e.state) <= 2) GpuEventD11::OnRelease(m_pool, e.end.query);
        }
    }
    AlignedFree(m_events);
}

bool FrameProfilerD11::BeginFrame(BaseContextD11& context) {
    tqAssertMsg(m_state == 0, "m_state == 0");
    tqAssertMsg(m_startFrameStamp == nullptr && m_endFrameStamp == nullptr,
                "m_startFrameStamp == 0 && m_endFrameStamp == 0");
    if (m_state != 0 || !m_disjointEvent) return false;
    m_startFrameStamp = GpuEventD11::OnAlloc(m_pool, kTimestamp, context);
    m_endFrameStamp = GpuEventD11::OnAlloc(m_pool, kTimestamp, context);
    if (!m_startFrameStamp || !m_endFrameStamp) {
        // Without its own two stamps the frame could not be read: not begun.
        tqLogWarn("GpuDevice", "No free GPU events for a frame profile: the capture is skipped\n");
        GpuEventD11::OnRelease(m_pool, m_startFrameStamp);
        GpuEventD11::OnRelease(m_pool, m_endFrameStamp);
        m_startFrameStamp = m_endFrameStamp = nullptr;
        return false;
    }
    m_state = 1;
    // The disjoint query must enclose every timestamp of the frame, as its frequency and validity
    // apply to the span between its Begin and End. Timestamp queries have no Begin; End alone
    // records the time.
    context.context->Begin(m_disjointEvent->query);
    context.context->End(m_startFrameStamp->query);
    return true;
}

void FrameProfilerD11::PushEvent(BaseContextD11& context, const char* name) {
    tqAssertMsg(m_state == 1 || m_state < 0, "m_state == 1 || m_state < 0");
    if (m_state != 1 && m_state >= 0) return;
    // Open events are counted downwards and 0 is skipped because it means idle: two pushes go 1,
    // -1, -2, and two pops go back -1, 1. Dropped events are counted too, so EndFrame still sees
    // balanced markers.
    m_state = m_state == 1 ? -1 : m_state - 1;
    if (m_dropped || m_eventCount >= m_capacity) {
        // Past the capacity: dropped, and so is its pop.
        tqAssertMsg(m_dropped || m_eventCount < m_capacity, "m_eventCount < m_capacity");
        ++m_dropped;
        return;
    }
    Event& e = m_events[m_eventCount++];
    // Only the pointer is kept, so the string must stay alive until the results are reported.
    e.name = name;
    e.start.query = GpuEventD11::OnAlloc(m_pool, kTimestamp, context);
    // The end query is taken at push time, so a pop cannot run short. An event gets both queries
    // or neither; without them it still takes its place in the parent chain.
    e.end.query = e.start.query ? GpuEventD11::OnAlloc(m_pool, kTimestamp, context) : nullptr;
    if (!e.end.query) {
        GpuEventD11::OnRelease(m_pool, e.start.query);
        e.start.query = nullptr;
    }
    e.state = e.start.query ? 0 : kNoQueries;
    e.parent = m_top;
    m_top = &e;
    if (e.start.query) context.context->End(e.start.query->query);
}

void FrameProfilerD11::PopEvent(BaseContextD11& context) {
    tqAssertMsg(m_state < 0, "m_state < 0");
    if (m_state >= 0) return;
    m_state = m_state == -1 ? 1 : m_state + 1;
    // Markers close in reverse order, so while dropped events are open the pop belongs to the
    // latest of them and m_top must not move.
    if (m_dropped) {
        --m_dropped;
        return;
    }
    if (!tqVerifyMsg(m_top, "m_top")) return;
    Event& e = *m_top;
    tqAssertMsg(Progress(e.state) == 0, "e.state == 0");
    SetProgress(e.state, 1);
    if (e.end.query) context.context->End(e.end.query->query);
    m_top = e.parent;
}

void FrameProfilerD11::EndFrame(BaseContextD11& context) {
    tqAssertMsg(m_state == 1, "m_state == 1");
    if (m_state != 1) return;
    m_state = 3;
    // The end stamp is issued before the disjoint query closes, so that it still lies inside the
    // bracket.
    context.context->End(m_endFrameStamp->query);
    context.context->End(m_disjointEvent->query);
}

bool FrameProfilerD11::GetResults(BaseContextD11& context) {
    tqAssertMsg(m_state == 3 || m_state == 4, "m_state == 3 || m_state == 4");
    if (m_state != 3 && m_state != 4) return false;
    if (!m_frameRead) {
        // The three reads succeed together or are all repeated on the next call; no entry is
        // released before the last of them is in.
        if (!Read(context, m_disjointEvent, &m_disjoint) || !Read(context, m_endFrameStamp, &m_endFrame) ||
            !Read(context, m_startFrameStamp, &m_startFrame))
            return false;
        GpuEventD11::OnRelease(m_pool, m_startFrameStamp);
        GpuEventD11::OnRelease(m_pool, m_endFrameStamp);
        m_startFrameStamp = m_endFrameStamp = nullptr;
        m_frameRead = true;
    }
    tqAssertMsg(m_eventCount <= m_capacity, "m_eventCount <= m_capacity");
    // A query that is not ready ends the call, but the progress already made is kept in each
    // event. The next call skips finished events and goes on at the first unread stamp.
    for (u32 i = 0; i < m_eventCount; ++i) {
        Event& e = m_events[i];
        tqAssertMsg(Progress(e.state) >= 1 && Progress(e.state) <= 3, "e.state >= 1 && e.state <= 3");
        if (Progress(e.state) == 1) {
            GpuEventD11* q = e.start.query;
            u64 t = 0;
            if (q && !Read(context, q, &t)) return false;
            // The pointer goes back before the time is stored, since both share the same union.
            GpuEventD11::OnRelease(m_pool, q);
            e.start.time = t;
            SetProgress(e.state, 2);
        }
        if (Progress(e.state) == 2) {
            GpuEventD11* q = e.end.query;
            u64 t = 0;
            if (q && !Read(context, q, &t)) return false;
            GpuEventD11::OnRelease(m_pool, q);
            e.end.time = t;
            SetProgress(e.state, 3);
        }
    }
    // Calling again after the report returns true without reporting twice.
    if (m_state == 4) return true;
    m_state = 4;
    Report();
    return true;
}

void FrameProfilerD11::Report() {
    // A frequency of 0 cannot place anything in time: the frame counts as
    // disjoint and only its bracket is reported.
    const bool unusable = m_disjoint.Frequency == 0;
    if (m_begin) m_begin(m_user, (m_disjoint.Disjoint || unusable) ? 1 : 0);
    if (m_event && !unusable) {
        const double start = double(m_startFrame);
        const double frequency = double(m_disjoint.Frequency);
        // Ticks become seconds from the frame start: with a start of 1000 and a frequency of
        // 1000000, a stamp of 1500 gives 0.0005.
        auto seconds = [&](u64 t) { return (double(t) - start) / frequency; };
        auto reportEnd = [&](const Event& e) {
            const double t = seconds(e.end.time);
            m_event(m_user, kLane, -1, e.name, t == 0.0 ? -1.0 : t, 1);
        };
        m_event(m_user, kLane, -1, "Begin Frame", 0.0, 2);

        // The open events; those without queries nest but are not reported.
        const Event* stack[kMaxNesting];
        u32 nestCount = 0;
        int parity = 0;
        auto dropped = [](const Event* e) { return e && (e->state & kChildrenDropped); };
        for (u32 i = 0; i < m_eventCount; ++i) {
            Event& e = m_events[i];
            // Events are stored in push order, so a parent comes before its children. Passing the
            // flag on to each skipped child drops the whole subtree, however deep.
            if (dropped(e.parent)) {
                e.state |= kChildrenDropped;
                continue;
            }
            // Closes the open events until this one's parent is on top. For A holding B and C, A
            // stays open across both; a following root event, whose parent is null, empties the
            // stack.
            while (nestCount && stack[nestCount - 1] != e.parent) {
                const Event& open = *stack[--nestCount];
                if (!(open.state & kNoQueries)) {
                    reportEnd(open);
                    --parity;
                }
            }
            const bool reported = !(e.state & kNoQueries);
            if (reported) {
                m_event(m_user, kLane, -1, e.name, seconds(e.start.time), 0);
                ++parity;
            }
            // In push order a first child directly follows its parent, so looking at the next
            // event is enough. Childless events are closed at once and take no stack slot.
            const bool hasChild = i + 1 < m_eventCount && m_events[i + 1].parent == &e;
            if (hasChild && nestCount < kMaxNesting) {
                stack[nestCount++] = &e;
                continue;
            }
            if (hasChild) {
                tqAssertMsg(nestCount < kMaxNesting, "nestCount < 256");
                e.state |= kChildrenDropped;
            }
            if (reported) {
                reportEnd(e);
                --parity;
            }
        }
        while (nestCount) {
            const Event& open = *stack[--nestCount];
            if (!(open.state & kNoQueries)) {
                reportEnd(open);
                --parity;
            }
        }
        tqAssertMsg(parity == 0, "parity == 0");
        m_event(m_user, kLane, -1, "End Frame", (double(m_endFrame) - start) / frequency, 2);
    }
    if (m_end) m_end(m_user);
}

// Allowed only after the report, when the frame and event queries are back in the pool; clearing
// the count earlier would lose them. The disjoint query and the callbacks are kept.
void FrameProfilerD11::Reset() {
    tqAssertMsg(m_state == 4, "m_state == 4");
    m_state = 0;
    m_eventCount = 0;
    m_top = nullptr;
    m_startFrame = m_endFrame = 0;
    m_frameRead = false;
    m_disjoint = {};
    m_dropped = 0;
}

}  // namespace tavik::gx

namespace tavik::gx {

bool GpuDevice::BeginGpuProfile(const GpuProfileOutput& output) {
    auto& self = *static_cast<GpuDeviceD11*>(this);
    GpuContextD11& immediate = self.m_immediate;
    immediate.ValidateThread();
    FrameProfilerD11& profiler = *self.m_profiler;
    // Also refuses while an earlier capture waits for its results or for Reset, since the
    // profiler's events and callbacks are still in use.
    if (immediate.activeProfiler || profiler.m_state != 0) return false;
    profiler.m_begin = output.begin;
    profiler.m_end = output.end;
    profiler.m_event = output.event;
    profiler.m_user = output.user;
    if (!profiler.BeginFrame(immediate)) return false;
    immediate.activeProfiler = &profiler;
    return true;
}

}  // namespace tavik::gx
