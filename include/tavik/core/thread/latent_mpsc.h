#pragma once
// A frame-latent pipe from every main worker to one consumer. Each worker
// owns four queues, one per frame number mod 4: what it pushes in frame N
// lands in the queue that the consumer reads in frame N + 2, when no worker
// can still be in frame N (the task loop runs at most two frames at once).
// The consumer takes the newest element of the lowest-numbered worker's
// non-empty queue first. No atomics: each queue has one writer and, two
// frames later, one reader; the task loop's waits order them.
#include <new>
#include <type_traits>

#include "tavik/core/thread/task_loop.h"

namespace tavik {

class BaseLatentPipe {
public:
    static constexpr u32 kLatency = 2;
    static constexpr u32 kFrameSlots = 4;

    BaseLatentPipe(const BaseLatentPipe&) = delete;
    BaseLatentPipe& operator=(const BaseLatentPipe&) = delete;

    u32 Capacity() const { return m_capacity; }
    // The calling worker's pool size.
    static s32 PoolSize();

protected:
    struct Queue {
        u32 count;  // the elements follow at m_elementOffset
    };

    BaseLatentPipe(Scope& scope, u32 capacity, u32 elementSize, u32 elementAlign, const TaskLoop& loop);

    // A worker's queue for a frame number; null for a worker outside the pipe's pool.
    Queue* GetTailQueue(s32 worker, u32 frame);
    // Where the calling worker pushes in its current frame.
    Queue* PushQueue();
    // The queue whose newest element the calling consumer takes now; null when none holds one.
    Queue* PopQueue();
    void* Element(Queue* queue, u32 i) const {
        return reinterpret_cast<u8*>(queue) + m_elementOffset + static_cast<u64>(i) * m_elementSize;
    }

    u32 m_capacity = 0;

private:
    const TaskLoop* m_loop;
    u32 m_elementSize;
    u32 m_elementOffset;
    u64 m_queueStride;
    s32 m_poolSize = 0;
    u8** m_workers = nullptr;  // per worker of the creating pool: its four queues
};

template <class T>
class LatentMpsc : public BaseLatentPipe {
    // Elements are copied in and dropped by count alone.
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    // Created on a main worker; capacity elements per worker and frame.
    LatentMpsc(Scope& scope, u32 capacity, const TaskLoop& loop)
        : BaseLatentPipe(scope, capacity, sizeof(T), alignof(T), loop) {}

    // False when this frame's queue is full (the element is not stored).
    bool Push(const T& element) {
        Queue* queue = PushQueue();
        if (!queue || queue->count >= m_capacity) return false;
        new (Element(queue, queue->count)) T(element);
        ++queue->count;
        return true;
    }
    // The element Pop takes, in place; null when none is due this frame.
    T* Peek() {
        Queue* queue = PopQueue();
        return queue ? std::launder(static_cast<T*>(Element(queue, queue->count - 1))) : nullptr;
    }
    // Drops the element Peek shows; false (and a report) when there is none.
    bool Pop() {
        Queue* queue = PopQueue();
        if (!tqVerifyMsg(queue, "false")) return false;
        --queue->count;
        return true;
    }
};

}  // namespace tavik
