#pragma once
// GPU timing: a pool of timestamp queries and the frame profiler that turns
// the debug markers of one frame on the immediate context into timed GPU
// events for the trace writer.
#include "d3d11/d3d11.h"
#include "tavik/core/thread/futex.h"
#include "tavik/core/types.h"

namespace tavik::gx {

class BaseContextD11;
class GpuDeviceD11;

// One pool entry. Its query object is made on first use and kept for reuse.
struct GpuEventD11 {
    ID3D11Query* query = nullptr;
    BaseContextD11* user = nullptr;  // null while free
    D3D11_QUERY_DESC desc{};

    // Null when the pool is empty.
    static GpuEventD11* OnAlloc(class GpuEventPool& pool, const D3D11_QUERY_DESC& desc, BaseContextD11& context);
    static void OnRelease(GpuEventPool& pool, GpuEventD11* entry);
};

class GpuEventPool {
public:
    GpuEventPool(GpuDeviceD11& device, u32 capacity);
    ~GpuEventPool();
    GpuEventPool(const GpuEventPool&) = delete;
    GpuEventPool& operator=(const GpuEventPool&) = delete;

    u32 Capacity() const { return m_capacity; }
    u32 FreeCount() const { return m_freeCount; }

private:
    friend struct GpuEventD11;
    GpuDeviceD11& m_device;
    Futex m_lock;  // allocation and release
    GpuEventD11* m_entries;
    u16* m_free;
    u32 m_freeCount;
    u32 m_capacity;
};

class FrameProfilerD11 {
public:
    using BeginCallback = void (*)(void* user, int disjoint);
    using EndCallback = void (*)(void* user);
    using EventCallback = void (*)(void* user, int tid, int pid, const char* name, double time, int phase);

    static constexpr u32 kCapacity = 20480;
    static constexpr u32 kMaxNesting = 256;
    static constexpr int kLane = 99;

    struct Event {
        const char* name;
        // The queries until read, then their timestamps.
        union Stamp {
            GpuEventD11* query;
            u64 time;
        } start, end;
        u32 state;  // 0 open, 1 closed, 2 start read, 3 both read
        Event* parent;
    };
    static_assert(sizeof(Event) == 40);

    FrameProfilerD11(GpuEventPool& pool, BaseContextD11& immediate, u32 capacity = kCapacity);
    ~FrameProfilerD11();
    FrameProfilerD11(const FrameProfilerD11&) = delete;
    FrameProfilerD11& operator=(const FrameProfilerD11&) = delete;

    // False (the profiler stays idle) when the pool has no two entries for
    // the frame's timestamps.
    bool BeginFrame(BaseContextD11& context);
    void PushEvent(BaseContextD11& context, const char* name);
    void PopEvent(BaseContextD11& context);
    void EndFrame(BaseContextD11& context);
    // True once the results were read and reported; false while the GPU has
    // not produced them (call again later).
    bool GetResults(BaseContextD11& context);
    bool ReadyToReset() const { return m_state == 4; }
    void Reset();

    GpuEventPool& m_pool;
    u32 m_eventCount = 0;
    Event* m_events;
    Event* m_top = nullptr;
    GpuEventD11* m_startFrameStamp = nullptr;
    GpuEventD11* m_endFrameStamp = nullptr;
    GpuEventD11* m_disjointEvent = nullptr;
    s32 m_state = 0;  // 0 idle, 1 frame open, -n n events open, 3 ended, 4 results read
    u64 m_startFrame = 0;
    u64 m_endFrame = 0;
    bool m_frameRead = false;  // the three frame queries were read
    D3D11_QUERY_DATA_TIMESTAMP_DISJOINT m_disjoint{};
    u32 m_capacity;
    u32 m_dropped = 0;  // pushes past the capacity still open; their pops are dropped too
    BeginCallback m_begin = nullptr;
    EndCallback m_end = nullptr;
    EventCallback m_event = nullptr;
    void* m_user = nullptr;

private:
    void Report();
};

}  // namespace tavik::gx
