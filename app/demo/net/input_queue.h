#pragma once
// A local player's queued input records by frame, oldest first, each in a
// heap buffer of its own that the queue frees. Client and server keep one
// per local player (the server one per slot and local player).
#include <deque>

#include "tavik/core/std_allocator.h"
#include "tavik/core/types.h"

namespace tavik {

struct InputQueueEntry {
    u32 frame = 0;
    u32 bytes = 0;         // the buffer's length
    u8* buffer = nullptr;  // 8-byte aligned, owned by the queue
};

class InputQueue {
public:
    InputQueue() = default;
    ~InputQueue() { Clear(); }
    InputQueue(const InputQueue&) = delete;
    InputQueue& operator=(const InputQueue&) = delete;

    bool Empty() const { return m_entries.empty(); }
    u32 Size() const { return u32(m_entries.size()); }
    const InputQueueEntry& Front() const { return m_entries.front(); }
    const InputQueueEntry& Back() const { return m_entries.back(); }
    const InputQueueEntry& operator[](u32 i) const { return m_entries[i]; }

    // The record's size bytes into a zeroed buffer of bufferBytes (at least
    // size), appended at frame.
    void Push(u32 frame, const u8* record, u32 size, u32 bufferBytes);
    void PopFront();
    void PopBack();
    void Clear();

private:
    std::deque<InputQueueEntry, StdHeapAllocator<InputQueueEntry>> m_entries;
};

}  // namespace tavik
