/*
 * Pairs each queued record with one aligned heap buffer, which is freed just before its entry is
 * popped.
 */
#include "net/input_queue.h"

#include <cstring>

#include "tavik/core/heap.h"

namespace tavik {

void InputQueue::Push(u32 frame, const u8* record, u32 size, u32 bufferBytes) {
    if (bufferBytes < size) bufferBytes = size;
    // With size and bufferBytes both 0 the entry still gets an 8-byte buffer to free, while its
    // recorded length stays 0.
    u8* buffer = static_cast<u8*>(AlignedMalloc(bufferBytes ? bufferBytes : 8, 8, GlobalHeapTag()));
    std::memset(buffer, 0, bufferBytes);
    if (size) std::memcpy(buffer, record, size);
    m_entries.push_back({frame, bufferBytes, buffer});
}

void InputQueue::PopFront() {
    if (m_entries.empty()) return;
    AlignedFree(m_entries.front().buffer);
    m_entries.pop_front();
}

void InputQueue::PopBack() {
    if (m_entries.empty()) return;
    AlignedFree(m_entries.back().buffer);
    m_entries.pop_back();
}

void InputQueue::Clear() {
    while (!m_entries.empty()) PopFront();
}

}  // namespace tavik
